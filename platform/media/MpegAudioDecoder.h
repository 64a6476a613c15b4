#pragma once
// The audio decoder of a decoder family, for MPEG audio and AC-3: family 0 decodes with
// libav (avdec_mp2float, avdec_ac3), family 2 with mpg123audiodec and a52dec. Output is PCM.

#include <atomic>

#include "media/BranchHold.h"
#include "media/GstFilter.h"

namespace platform::media {

class TMpegAudioDecoder : public TGstFilter {
 public:
  TMpegAudioDecoder(const TGUID& clsid, int32_t family);
  ~TMpegAudioDecoder() override;
  bool BuildElements(TGstBuildContext& ctx) override;
  // Held, the decoder drops the coded stream instead of decoding it (for sound that nobody
  // hears); released, the stream parser finds the next frame and decoding goes on.
  void HoldInput(bool hold);
  void OnRelease() override;

 private:
  static GstPadProbeReturn OnStreamPiece(GstPad* pad, GstPadProbeInfo* info, gpointer self);

  const int32_t family_;
  std::atomic<bool> held_{false};
  std::mutex headMutex_;
  GstElement* head_ = nullptr;  // the chain's first element while built
  TBranchHold entryHold_;
};

}  // namespace platform::media
