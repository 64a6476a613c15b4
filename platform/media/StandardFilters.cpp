/*
 * Fills the filter registry with the classes and filters this platform offers. Each table entry is
 * registered twice. It is registered as a class id with a factory, so it can be created by id. It
 * is also registered as a filter of its category, with its friendly name and merit, so enumerating
 * that category finds it. The graph manager, the capture graph builder and the device enumerator,
 * and the dump and time-shift classes at the end, are registered by class id only and appear in no
 * category.
 */
#include "media/AsyncFileSource.h"
#include "media/AudioRenderer.h"
#include "media/CaptureGraphBuilder.h"
#include "media/FileWriterFilter.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/InfTee.h"
#include "media/Mpeg2Demultiplexer.h"
#include "media/MpegAudioDecoder.h"
#include "media/MpegMuxFilter.h"
#include "media/MpegVideoDecoder.h"
#include "media/StreamOnOffFilter.h"
#include "media/SystemDeviceEnum.h"
#include "media/TransportInformationFilter.h"
#include "media/TsFileSource.h"
#include "media/VideoRenderer.h"

namespace platform::media {

namespace {

// The constructor arguments are captured by value, so each call of the returned factory builds a
// new, separate object with the same arguments, handed out as IBaseFilter.
template <class T, class... Args>
TClassFactory Factory(Args... args) {
  return [=] { return std::static_pointer_cast<IBaseFilter>(std::make_shared<T>(args...)); };
}

}  // namespace

void RegisterStandardFilters(TFilterRegistry& registry) {
  // The graph manager comes from its own Create function rather than make_shared, and is handed
  // out as IGraphBuilder.
  registry.RegisterClass(CLSID_FilterGraph,
                         [] { return std::static_pointer_cast<IGraphBuilder>(TFilterGraphManager::Create()); });
  registry.RegisterClass(CLSID_CaptureGraphBuilder2, [] { return std::make_shared<TCaptureGraphBuilder>(); });
  registry.RegisterClass(CLSID_SystemDeviceEnum, [] { return std::make_shared<TSystemDeviceEnum>(); });

  struct TEntry {
    TGUID Category;
    const char* Name;
    TGUID Clsid;
    uint32_t Merit;
    TClassFactory Make;
  };
  // One implementation class serves several ids. The video and audio decoders take their class id
  // and a family number (0 or 2). The muxers, demultiplexers, renderers and dump and time-shift
  // classes take the id they are created under. The decoders get normal merit and the default
  // renderers preferred merit; every other entry gets MERIT_DO_NOT_USE.
  const TEntry entries[] = {
      // Decoder family 0.
      {CLSID_LegacyAmFilterCategory, "CyberLink Video/SP Decoder(Tavelo)", CLSID_CLVideoDecoder, MERIT_NORMAL,
       Factory<TMpegVideoDecoder>(CLSID_CLVideoDecoder, 0)},
      {CLSID_LegacyAmFilterCategory, "CyberLink Audio Decoder(Tavelo)", CLSID_CLAudioDecoder, MERIT_NORMAL,
       Factory<TMpegAudioDecoder>(CLSID_CLAudioDecoder, 0)},
      {CLSID_LegacyAmFilterCategory, "CyberLink MPEG Muxer", CLSID_CLMuxer, MERIT_DO_NOT_USE,
       Factory<TMpegMuxFilter>(CLSID_CLMuxer)},
      {CLSID_LegacyAmFilterCategory, "Tavelo MPEG-2 Splitter", CLSID_CLSplitter, MERIT_DO_NOT_USE,
       Factory<TMpeg2Demultiplexer>(CLSID_CLSplitter)},
      // Decoder family 2.
      {CLSID_LegacyAmFilterCategory, "QD MPEG Video Decoder (DTV)", CLSID_QDVideoDecoder, MERIT_NORMAL,
       Factory<TMpegVideoDecoder>(CLSID_QDVideoDecoder, 2)},
      {CLSID_LegacyAmFilterCategory, "QD MPEG Audio Decoder (DTV)", CLSID_QDAudioDecoder, MERIT_NORMAL,
       Factory<TMpegAudioDecoder>(CLSID_QDAudioDecoder, 2)},
      {CLSID_LegacyAmFilterCategory, "QD MPEG Multiplex (DTV)", CLSID_QDMuxer, MERIT_DO_NOT_USE,
       Factory<TMpegMuxFilter>(CLSID_QDMuxer)},
      // System filters.
      {CLSID_LegacyAmFilterCategory, "MPEG-2 Demultiplexer", CLSID_MPEG2Demultiplexer, MERIT_DO_NOT_USE,
       Factory<TMpeg2Demultiplexer>(CLSID_MPEG2Demultiplexer)},
      {CLSID_LegacyAmFilterCategory, "Infinite Pin Tee Filter", CLSID_InfTee, MERIT_DO_NOT_USE, Factory<TInfTee>()},
      {CLSID_LegacyAmFilterCategory, "Stream OnOff Control", CLSID_StreamOnOffControl, MERIT_DO_NOT_USE,
       Factory<TStreamOnOffFilter>()},
      {CLSID_LegacyAmFilterCategory, "Video Renderer", CLSID_VideoRenderer, MERIT_PREFERRED,
       Factory<TVideoRenderer>(CLSID_VideoRenderer)},
      {CLSID_LegacyAmFilterCategory, "Video Mixing Renderer 9", CLSID_VideoMixingRenderer9, MERIT_DO_NOT_USE,
       Factory<TVideoRenderer>(CLSID_VideoMixingRenderer9)},
      {CLSID_AudioRendererCategory, "Default DirectSound Device", CLSID_DSoundRender, MERIT_PREFERRED,
       Factory<TAudioRenderer>()},
      {KSCATEGORY_BDA_TRANSPORT_INFORMATION, "BDA MPEG2 Transport Information Filter",
       CLSID_MPEG2TransportInformationFilter, MERIT_DO_NOT_USE, Factory<TTransportInformationFilter>()},
  };
  // The entries are registered in table order, each as a class before its filter record.
  for (const TEntry& e : entries) {
    registry.RegisterClass(e.Clsid, e.Make);
    registry.RegisterFilter({e.Category, e.Name, "", e.Clsid, e.Merit, {}});
  }
  // Created by class id only.
  registry.RegisterClass(CLSID_CLDump, Factory<TFileWriterFilter>(CLSID_CLDump));
  registry.RegisterClass(CLSID_QDDump, Factory<TFileWriterFilter>(CLSID_QDDump));
  registry.RegisterClass(CLSID_CLTimeShiftSource, Factory<TAsyncFileSource>(CLSID_CLTimeShiftSource));
  registry.RegisterClass(CLSID_QDTimeShiftSource, Factory<TAsyncFileSource>(CLSID_QDTimeShiftSource));
  registry.RegisterClass(CLSID_TsFileSource, Factory<TTsFileSource>());
}

}  // namespace platform::media
