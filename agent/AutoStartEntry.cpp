/*
 * Keeps the desktop autostart file in step with the Run value. If the value is absent, the file is
 * removed. If it is present, the entry text is built with the executable as one escaped Exec
 * argument, the autostart folder is created, and the file is written atomically. ExecArgument
 * escapes in two passes: first for the quoted string, then for the value as a whole.
 */
#include "AutoStartEntry.h"

#include "Folders.h"
#include "Registry.h"
#include "ScheduledInfo.h"

#include <QtGlobal>
#include <filesystem>
#include <system_error>

using platform::Registry;
using platform::RootKey;

namespace {

// One argument of an Exec line: quoted, with the characters that are special inside the
// quotes escaped, then the value's own escapes (a backslash doubles) and "%" doubled.
std::optional<std::string> ExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // Control characters cannot be carried in the entry, so the whole argument is refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // The second pass also doubles the backslashes that the first pass added. For example, a"b
  // becomes "a\"b" and then "a\\"b".
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    // A percent sign doubles, so 50% becomes 50%%.
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

}  // namespace

std::string TAutoStartEntry::Path() { return platform::ConfigFolder() + "/autostart/tavelo-scheduled.desktop"; }

std::optional<std::string> TAutoStartEntry::Text(std::string_view executable) {
  const auto exec = ExecArgument(executable);
  // An empty executable is refused as well, although ExecArgument would quote it as "".
  if (!exec || executable.empty()) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Scheduled\n"
         "Comment=Starts the scheduled recordings\n"
         "Exec=" + *exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool TAutoStartEntry::SyncWithRunValue() {
  const std::string path = Path();
  const auto executable = Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName);
  if (!executable) {
    std::error_code error;
    // With an error_code, a file that is already missing counts as removed and is not an error.
    std::filesystem::remove(path, error);
    if (error) qWarning("The autostart entry %s cannot be removed: %s", path.c_str(), error.message().c_str());
    return !error;
  }
  const auto text = Text(*executable);
  if (!text) {
    qWarning("The autostart entry cannot start \"%s\"", executable->c_str());
    return false;
  }
  // The folder is everything before the last slash of the entry's path.
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!platform::ForceDirectories(folder) || !platform::WriteFileAtomically(path, *text)) {
    qWarning("The autostart entry %s cannot be written", path.c_str());
    return false;
  }
  return true;
}
