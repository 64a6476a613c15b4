#pragma once
// The audio decoder of a decoder family, for MPEG audio and AC-3: family 0 decodes with
// libav (avdec_mp2float, avdec_ac3), family 2 with mpg123audiodec and a52dec. Output is PCM.

#include "media/GstFilter.h"

namespace platform::media {

class TMpegAudioDecoder : public TGstFilter {
 public:
  TMpegAudioDecoder(const TGUID& clsid, int32_t family);
  bool BuildElements(TGstBuildContext& ctx) override;

 private:
  const int32_t family_;
};

}  // namespace platform::media
