/*
 * Each identifier is an inline constexpr TGUID, so one constant is shared by every translation
 * unit and Guid must turn its braced text into the value during constant evaluation. Interface
 * identifiers are the keys an object is asked for an interface by. Class identifiers name objects
 * to create, or are handed to a filter's base, as the tee's constructor does with CLSID_InfTee.
 * Category, type and format identifiers are matched against values carried in device lists and
 * media types.
 */
#pragma once
// Class, interface, category, media-type and format identifiers of the media layer.
// Standard ones keep their well-known values; the product's filters keep theirs.

#include "media/GUID.h"

namespace platform::media {

// Interfaces.
inline constexpr TGUID IID_IUnknown = Guid("{00000000-0000-0000-C000-000000000046}");
// A pin has a direction and, once connected, a peer pin on another filter, as TBasePin's Direction
// and Peer show in the tee; filters expose their pins, and connections always run pin to pin.
inline constexpr TGUID IID_IPin = Guid("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IBaseFilter = Guid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IMediaFilter = Guid("{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IReferenceClock = Guid("{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IFilterGraph = Guid("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IGraphBuilder = Guid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IMediaControl = Guid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IMediaEvent = Guid("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
// Positions and durations through this interface are in the units named by TIME_FORMAT_MEDIA_TIME
// below, the same REFERENCE_TIME that the GStreamer runtime's position, duration and seek calls
// take.
inline constexpr TGUID IID_IMediaSeeking = Guid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
inline constexpr TGUID IID_ICaptureGraphBuilder2 = Guid("{93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}");
// Device discovery runs in steps: the system device enumerator (CLSID_SystemDeviceEnum) lists
// monikers for one category below, and each moniker's property bag gives the device's properties
// before the moniker is bound to its filter.
inline constexpr TGUID IID_ICreateDevEnum = Guid("{29840822-5B84-11D0-BD3B-00A0C911CE86}");
inline constexpr TGUID IID_IMoniker = Guid("{0000000F-0000-0000-C000-000000000046}");
inline constexpr TGUID IID_IPropertyBag = Guid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr TGUID IID_IFileSourceFilter = Guid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}");
inline constexpr TGUID IID_IFileSinkFilter = Guid("{A2104830-7C70-11CF-8BCE-00AA00A3F1A6}");
// The demultiplexer's output pins are made through IMpeg2Demultiplexer, and IMPEG2PIDMap then maps
// transport-stream packet identifiers to each such pin.
inline constexpr TGUID IID_IMpeg2Demultiplexer = Guid("{436EEE9C-264F-4242-90E1-4E330C107512}");
inline constexpr TGUID IID_IMPEG2PIDMap = Guid("{AFB6C2A1-2C41-11D3-8A60-0000F81E0E4A}");
// Its Get and Set report E_PROP_SET_UNSUPPORTED or E_PROP_ID_UNSUPPORTED from HResult.h when a
// property set, or one id within it, is not known.
inline constexpr TGUID IID_IKsPropertySet = Guid("{31EFAC30-515C-11D0-A9AA-00AA0061BE93}");
inline constexpr TGUID IID_IMixerPinConfig2 = Guid("{EBF47182-8764-11D1-9E69-00C04FD7C15B}");

// Vendor interfaces of the product's filters, called by IID and method number.
inline constexpr TGUID IID_ITAParserFilter = Guid("{6A2E268E-07E9-4FF6-8CFB-DE4F1DA1E59C}");
inline constexpr TGUID IID_IStreamOnOff = Guid("{B16D8C9E-93FE-42A0-80F5-67F76E83D410}");
inline constexpr TGUID IID_IVideoSet = Guid("{509C4001-13C5-11D5-8F2A-0080C84E9C39}");
inline constexpr TGUID IID_IDecoderProperty = Guid("{E972830F-9A57-49D4-90A0-D3D289C71CF2}");
inline constexpr TGUID IID_IDecoderAcceleration = Guid("{FC8869C0-D263-49FE-BF43-4682BF7EA183}");
inline constexpr TGUID IID_IqdVideoDecodeColorControl = Guid("{87B76B57-7ADF-46E6-8C94-436B2513C3D9}");
inline constexpr TGUID IID_IMpgMuxer = Guid("{4D3DD460-6F79-11D3-B1AB-0080C84E9C15}");

// System objects.
inline constexpr TGUID CLSID_FilterGraph = Guid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
// Created as an object of its own and asked for IID_ICaptureGraphBuilder2; it builds capture
// graphs on top of a filter graph made from CLSID_FilterGraph.
inline constexpr TGUID CLSID_CaptureGraphBuilder2 = Guid("{BF87B6E1-8C27-11D0-B3F0-00AA003761C5}");
inline constexpr TGUID CLSID_SystemDeviceEnum = Guid("{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}");

// Device categories walked by the system device enumerator.
inline constexpr TGUID CLSID_LegacyAmFilterCategory = Guid("{083863F1-70DE-11D0-BD40-00A0C911CE86}");
inline constexpr TGUID CLSID_AudioRendererCategory = Guid("{E0F158E1-CB04-11D0-BD4E-00A0C911CE86}");
// The BDA categories name the stages of a digital TV receiving chain, from network provider and
// tuner to receiver components and transport information.
inline constexpr TGUID KSCATEGORY_BDA_NETWORK_PROVIDER = Guid("{71985F4B-1CA1-11D3-9CC8-00C04F7971E0}");
inline constexpr TGUID KSCATEGORY_BDA_NETWORK_TUNER = Guid("{71985F48-1CA1-11D3-9CC8-00C04F7971E0}");
inline constexpr TGUID KSCATEGORY_BDA_RECEIVER_COMPONENT = Guid("{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}");
inline constexpr TGUID KSCATEGORY_BDA_TRANSPORT_INFORMATION = Guid("{A2E3074F-6C3D-11D3-B653-00C04F79498E}");
inline constexpr TGUID KSCATEGORY_CAPTURE = Guid("{65E8773D-8F56-11D0-A3B9-00A0C9223196}");
// The analog capture categories: crossbar, TV audio and TV tuner devices that sit ahead of a
// capture filter (KSCATEGORY_CAPTURE).
inline constexpr TGUID AM_KSCATEGORY_CROSSBAR = Guid("{A799A801-A46D-11D0-A18C-00A02401DCD4}");
inline constexpr TGUID AM_KSCATEGORY_TVAUDIO = Guid("{A799A802-A46D-11D0-A18C-00A02401DCD4}");
inline constexpr TGUID AM_KSCATEGORY_TVTUNER = Guid("{A799A800-A46D-11D0-A18C-00A02401DCD4}");

// Standard filters.
inline constexpr TGUID CLSID_MPEG2Demultiplexer = Guid("{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
// Passed by TInfTee's constructor to its base; that tee copies each received buffer to every
// connected output and, in a pipeline, becomes a GStreamer tee with a queue on each branch that
// needs one.
inline constexpr TGUID CLSID_InfTee = Guid("{F8388A40-D5BB-11D0-BE5A-0080C706568E}");
inline constexpr TGUID CLSID_DSoundRender = Guid("{79376820-07D0-11CF-A24D-0020AFD79767}");
inline constexpr TGUID CLSID_VideoRenderer = Guid("{70E102B0-5556-11CE-97C0-00AA0055595A}");
inline constexpr TGUID CLSID_VideoMixingRenderer9 = Guid("{51B4ABF3-748F-4E3B-A276-C828330E926A}");
inline constexpr TGUID CLSID_SampleGrabber = Guid("{C1F400A0-3F08-11D3-9F0B-006008039E37}");
inline constexpr TGUID CLSID_MPEG2TransportInformationFilter = Guid("{FC772AB0-0C7F-11D3-8FF2-00A0C9224CF4}");

// The product's filters.
inline constexpr TGUID CLSID_TAParserFilter = Guid("{52E663AD-DE0C-4677-996B-95C4EDB83CB8}");
inline constexpr TGUID CLSID_StreamOnOffControl = Guid("{87EDF04E-55BC-4A34-8B84-615B77A54897}");
// Decoder family 0.
inline constexpr TGUID CLSID_CLVideoDecoder = Guid("{9BB7C73D-EC42-4288-8006-D5D8350B1DF3}");
inline constexpr TGUID CLSID_CLAudioDecoder = Guid("{35374CEB-B547-469A-80B8-AF996BB41528}");
inline constexpr TGUID CLSID_CLMuxer = Guid("{4DF35815-79C5-44C8-8753-847D5C9C3CF5}");
inline constexpr TGUID CLSID_CLDump = Guid("{182B93E1-748A-46F3-8453-A5E278EA3D48}");
inline constexpr TGUID CLSID_CLTimeShiftSource = Guid("{BCBD8DEF-7A0F-4D54-9339-6B2AB81F788A}");
inline constexpr TGUID CLSID_CLSplitter = Guid("{3A1B5C2E-9D4F-4E61-8B07-52C6A9E0D413}");
// Decoder family 2.
inline constexpr TGUID CLSID_QDVideoDecoder = Guid("{4DCE9512-7473-4938-B4E1-240762CDBBE5}");
inline constexpr TGUID CLSID_QDAudioDecoder = Guid("{6851D13E-3F69-414C-8D50-2E71EC5AF5D7}");
inline constexpr TGUID CLSID_QDMuxer = Guid("{AF5E3166-734E-4ABD-9541-BD0E66334ACB}");
inline constexpr TGUID CLSID_QDDump = Guid("{FDFCC7ED-7CA5-4008-90B1-36CE3F5D9829}");
inline constexpr TGUID CLSID_QDTimeShiftSource = Guid("{BEC6C404-5F69-4D86-A4D9-CFBD7863EA18}");
// Our transport-stream file source (tests and tools).
inline constexpr TGUID CLSID_TsFileSource = Guid("{7C1E0B52-3E8A-4F0D-9B6C-1D2E3F405162}");

// Major types.
inline constexpr TGUID MEDIATYPE_Video = Guid("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIATYPE_Audio = Guid("{73647561-0000-0010-8000-00AA00389B71}");
// Major type of an unparsed byte stream such as a file or transport stream, whose subtype then
// tells which (MEDIASUBTYPE_MPEG2_TRANSPORT, MEDIASUBTYPE_MPEG2_PROGRAM).
inline constexpr TGUID MEDIATYPE_Stream = Guid("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
inline constexpr TGUID MEDIATYPE_MPEG2_SECTIONS = Guid("{455F176C-4B06-47CE-9AEF-8CAEF73DF7B5}");
inline constexpr TGUID MEDIATYPE_MPEG2_PES = Guid("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}");
// Subtypes.
inline constexpr TGUID MEDIASUBTYPE_MPEG2_VIDEO = Guid("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}");
// A subtype is meaningful only together with its major type; the tee's outputs, for one, accept a
// media type only when both match its input's.
inline constexpr TGUID MEDIASUBTYPE_MPEG2_AUDIO = Guid("{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr TGUID MEDIASUBTYPE_DOLBY_AC3 = Guid("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr TGUID MEDIASUBTYPE_DOLBY_AC3_SPDIF = Guid("{00000092-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_MPEG1AudioPayload = Guid("{00000050-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_MPEG2_TRANSPORT = Guid("{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr TGUID MEDIASUBTYPE_MPEG2_PROGRAM = Guid("{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}");
// A second identifier for transport-stream data, as delivered by BDA receivers; it is not equal to
// MEDIASUBTYPE_MPEG2_TRANSPORT, so a check against one does not accept the other.
inline constexpr TGUID KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT = Guid("{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}");
inline constexpr TGUID MEDIASUBTYPE_MPEG2DATA = Guid("{C892E55B-252D-42B5-A316-D997E7A5D995}");
inline constexpr TGUID MEDIASUBTYPE_PCM = Guid("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_IEEE_FLOAT = Guid("{00000003-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_YUY2 = Guid("{32595559-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_UYVY = Guid("{59565955-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_I420 = Guid("{30323449-0000-0010-8000-00AA00389B71}");
inline constexpr TGUID MEDIASUBTYPE_RGB24 = Guid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr TGUID MEDIASUBTYPE_RGB32 = Guid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
// Format types.
inline constexpr TGUID FORMAT_None = Guid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
// The format type says which structure a media type's format block holds: VIDEOINFOHEADER,
// VIDEOINFOHEADER2, MPEG2VIDEOINFO or WAVEFORMATEX, in the order below.
inline constexpr TGUID FORMAT_VideoInfo = Guid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr TGUID FORMAT_VideoInfo2 = Guid("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
inline constexpr TGUID FORMAT_MPEG2Video = Guid("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");
inline constexpr TGUID FORMAT_WaveFormatEx = Guid("{05589F81-C356-11CE-BF01-00AA0055595A}");

// Time format of media seeking: 100-ns units.
inline constexpr TGUID TIME_FORMAT_MEDIA_TIME = Guid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");

}  // namespace platform::media
