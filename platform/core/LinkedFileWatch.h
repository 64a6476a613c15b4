#pragma once
// Whether a file that the program writes still has its name. A file removed while it is
// written, alone or with its folder, lives on without a name: the writer hears nothing, and
// everything written is lost when it closes the file. Held open here, the file's link
// count shows the removal.
#include <string>
#include <string_view>

namespace platform {

class TLinkedFileWatch {
 public:
  TLinkedFileWatch() = default;
  ~TLinkedFileWatch();
  TLinkedFileWatch(const TLinkedFileWatch&) = delete;
  TLinkedFileWatch& operator=(const TLinkedFileWatch&) = delete;

  // Watches the file at the path from now on (an earlier watch ends). A file that does not
  // exist yet is opened by the first check that finds it.
  void Watch(std::string_view path);
  // Ends the watch and closes the file.
  void Clear();
  bool Watching() const { return !path_.empty(); }
  // False when the watched file has lost its last name or its folder is no longer there;
  // true while nothing is watched.
  bool StillLinked();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
