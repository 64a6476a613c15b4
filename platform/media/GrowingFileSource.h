#pragma once
// A GStreamer source element that reads a file which may still be being written (a
// time-shift buffer): at the end of what the file holds it waits for more while the file
// was written to lately, and ends its stream only once the file has stood unchanged for a
// while. It offers push mode only, with byte seeks, so that a demultiplexer behind it reads
// the file as a stream and never fixes the file's length when it starts.

#include <gst/gst.h>

#include <chrono>
#include <string>

namespace platform::media {

// How long a file must have stood unchanged before its end is the end of the stream.
inline constexpr std::chrono::milliseconds kGrowingFileQuietTime{3000};

// The element's factory name (registered with the process's registry on first use).
inline constexpr const char* kGrowingFileSourceFactory = "tavelogrowingfilesrc";

// Registers the element once; true when it can be made by its factory name.
bool RegisterGrowingFileSource();

// Sets the file the element reads (before it starts).
void SetGrowingFileLocation(GstElement* element, const std::string& location);

}  // namespace platform::media
