#pragma once
// The GStreamer element factories that the live graph's filters make, for the decoder family
// of a vendor word. The TV program loads them while it starts (platform::media::TGstPreload):
// the graph is built right after the first start-up stage, and loading the decoders' plugins
// there would hold the user-interface thread.
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> LiveGraphElementFactories(std::string_view decoderVendor);
