#pragma once
// Loads GStreamer and the plugins of named element factories on a thread of its own, so that
// a graph built later finds them loaded and ready instead of loading them on the thread that
// builds it.
#include <string>
#include <thread>
#include <vector>

namespace platform::media {

class TGstPreload {
 public:
  // Starts at once; a factory that does not exist is passed over.
  explicit TGstPreload(std::vector<std::string> factories);
  // Waits for the thread.
  ~TGstPreload();
  TGstPreload(const TGstPreload&) = delete;
  TGstPreload& operator=(const TGstPreload&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform::media
