#include "LiveGraphElements.h"

#include "Mpeg2Decoder.h"

std::vector<std::string> LiveGraphElementFactories(std::string_view decoderVendor) {
  const bool family2 = DecoderFamilyOf(decoderVendor).Family == 2;
  // Demultiplexer outputs, tees, the decoders' chains, the window's renderer and the audio
  // chain up to its sink (the sink is chosen when the graph is built).
  return {"appsrc",
          "queue",
          "tee",
          "mpegvideoparse",
          family2 ? "mpeg2dec" : "avdec_mpeg2video",
          "videoconvert",
          "videobalance",
          "capsfilter",
          "appsink",
          "mpegaudioparse",
          family2 ? "mpg123audiodec" : "avdec_mp2float",
          "audioconvert",
          "audioresample",
          "volume"};
}
