/*
 * Runs a GStreamer chain of parser, decoder, audioconvert and audioresample behind a filter with
 * one compressed audio input and a 16-bit stereo 48 kHz PCM output. BuildElements picks the AC-3
 * or MPEG-audio parser from the input connection's subtype and the decoder from family_, maps the
 * two pins to the chain's ends and keeps a reference to the chain's head. HoldInput gates input
 * through a buffer probe on the head's sink pad and through entryHold_ on that head.
 */
#include "media/MpegAudioDecoder.h"

namespace platform::media {

TMpegAudioDecoder::TMpegAudioDecoder(const TGUID& clsid, int32_t family) : TGstFilter(clsid), family_(family) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Audio In",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3_SPDIF)}));
  AddPin(std::make_unique<TBasePin>(
      *this, PINDIR_OUTPUT, "Audio Out",
      std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
                                               MakeWaveFormatEx(1, 2, 48000, 192000, 4, 16, 0))}));
}

TMpegAudioDecoder::~TMpegAudioDecoder() { OnRelease(); }

bool TMpegAudioDecoder::BuildElements(TGstBuildContext& ctx) {
  const auto pins = Pins();
  AM_MEDIA_TYPE input;
  pins[0]->ConnectionMediaType(input);
  const bool ac3 = input.subtype == MEDIASUBTYPE_DOLBY_AC3 || input.subtype == MEDIASUBTYPE_DOLBY_AC3_SPDIF;
  const char* parser = ac3 ? "ac3parse" : "mpegaudioparse";
  // family_ 2 selects a52dec or mpg123audiodec; any other value selects the avdec decoders.
  const char* decoder = ac3 ? (family_ == 2 ? "a52dec" : "avdec_ac3") : (family_ == 2 ? "mpg123audiodec" : "avdec_mp2float");
  const TChain chain = MakeDecoderChain(ctx, pins[0], {parser, decoder, "audioconvert", "audioresample"});
  if (!chain.First) return false;
  GstPad* sink = StaticPad(chain.First, "sink");
  GstPad* src = StaticPad(chain.Last, "src");
  ctx.MapPin(pins[0].get(), sink);
  ctx.MapPin(pins[1].get(), src);
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, &TMpegAudioDecoder::OnStreamPiece, this, nullptr);
  gst_object_unref(sink);
  gst_object_unref(src);
  std::lock_guard lock(headMutex_);
  // A rebuild drops the previous head's reference before taking the new one.
  if (head_) gst_object_unref(head_);
  head_ = GST_ELEMENT(gst_object_ref(chain.First));
  return true;
}

void TMpegAudioDecoder::HoldInput(bool hold) {
  // Set before the lock, so the probe, which reads held_ on the streaming thread without
  // headMutex_, starts dropping pieces at once.
  held_ = hold;
  std::lock_guard lock(headMutex_);
  hold ? entryHold_.Hold(head_) : entryHold_.Release();
}

void TMpegAudioDecoder::OnRelease() {
  entryHold_.Release();
  std::lock_guard lock(headMutex_);
  if (head_) gst_object_unref(head_);
  head_ = nullptr;
}

GstPadProbeReturn TMpegAudioDecoder::OnStreamPiece(GstPad*, GstPadProbeInfo*, gpointer self) {
  return static_cast<TMpegAudioDecoder*>(self)->held_ ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

}  // namespace platform::media
