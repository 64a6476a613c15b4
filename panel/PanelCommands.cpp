/*
 * Supplies the table of launcher messages the panel offers, turns the words after "--send" into a
 * message with two parameters, and walks the panel's command line into options. ParsePanelOptions
 * hands each run of up to three non-option words after "--send" to ParseSendRequest, which checks
 * every word with ParseNumber against the range of the field it fills. The first bad or unknown
 * argument stops the walk, with Valid false and Error set.
 */
#include "PanelCommands.h"

#include <charconv>
#include <limits>

namespace {

// Each entry pairs a message number with a display name and a hint for its parameters, in
// ascending number order.
constexpr TPanelCommand kCommands[] = {
    {4024, "MsgRemoteCommand", "wParam command code, lParam argument"},
    {10327, "MsgLockWindow", "wParam, lParam"},
    {10331, "MsgTimeShiftAllowed", "wParam 1 allows"},
    {10333, "MsgTimeShiftSeek", "wParam percentage"},
    {10336, "MsgSetMute", "wParam 1 sound on, 0 off"},
    {10337, "MsgScanControl", "wParam 0 scan, 1 abort"},
    {10338, "MsgVideoColor", "wParam property 0-4 or 10, lParam percentage"},
    {10339, "MsgRecordNow", "wParam 20"},
    {10340, "MsgStorageFoldersChanged", ""},
    {10344, "MsgEPGGatherer", "(1,0) notices on, (0,1) off, (0,0) guide read"},
    {10347, "MsgSetAspect", "wParam 1-4"},
    {10349, "MsgLanguageChanged", ""},
    {10352, "MsgOpenSetup", ""},
    {10353, "MsgAudio", "wParam volume, lParam 0 mute, 1 unmute, 2 volume"},
    {10354, "MsgSnapshotFormatChanged", ""},
    {10356, "MsgSetAppMode", "wParam 1-5"},
    {10357, "MsgSetAlwaysOnTop", "wParam 1 on top"},
    {10362, "MsgSnapshotSettings", "wParam shot count, lParam interval ms"},
};

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  int64_t value = 0;
  // from_chars rejects a leading '+', so one is dropped here; "+5" then reads as 5, while a lone
  // "+" leaves an empty text that fails below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Parsing into a 64-bit value first lets a number beyond T be refused instead of wrapping: for
  // uint32_t, "4294967296" parses but exceeds the maximum, and "-1" falls below the minimum of 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters fail too: "12x" stops at 'x', so end falls short of the text's end.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(value);
}

}  // namespace

std::span<const TPanelCommand> PanelCommands() { return kCommands; }

std::optional<TSendRequest> ParseSendRequest(std::span<const std::string> values) {
  // One to three words: the message number is required, and wParam and lParam keep TSendRequest's
  // 0 when left out.
  if (values.empty() || values.size() > 3) return std::nullopt;
  TSendRequest request;
  const auto message = ParseNumber<uint32_t>(values[0]);
  // A message number of 0 is refused even though it parses.
  if (!message || *message == 0) return std::nullopt;
  request.Message = *message;
  if (values.size() > 1) {
    // The parameters are checked against the signed 32-bit range, so "-1" is accepted and
    // "4294967295" is not.
    const auto w = ParseNumber<int32_t>(values[1]);
    if (!w) return std::nullopt;
    request.WParam = *w;
  }
  if (values.size() > 2) {
    const auto l = ParseNumber<int32_t>(values[2]);
    if (!l) return std::nullopt;
    request.LParam = *l;
  }
  return request;
}

TPanelOptions ParsePanelOptions(std::span<const std::string> arguments) {
  TPanelOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Help does not end the walk: a later unknown option still marks the options invalid.
    if (a == "--help" || a == "-h") {
      options.Help = true;
    } else if (a == "--no-start") {
      options.StartTV = false;
    } else if (a == "--no-preset") {
      options.LayPreset = false;
    } else if (a == "--send") {
      size_t n = 0;
      while (n < 3 && i + 1 + n < arguments.size() && arguments[i + 1 + n].rfind("--", 0) != 0) ++n;
      options.Send = ParseSendRequest(arguments.subspan(i + 1, n));
      if (!options.Send) {
        options.Valid = false;
        options.Error = "--send needs a message number and up to two 32-bit parameters";
        return options;
      }
      // Skips the consumed words, so that the loop's increment lands on the next option.
      i += n;
    } else {
      options.Valid = false;
      options.Error = "unknown option " + a;
      return options;
    }
  }
  return options;
}

std::string PanelUsage() {
  return "Usage: Deckhouse [--no-start] [--no-preset]\n"
         "       Deckhouse --send MESSAGE [WPARAM [LPARAM]]\n"
         "The launcher panel: lays down what Norvale needs in the data folder of the application\n"
         "mode in force, shows its window and starts Norvale (again with its \"Start Norvale\" button).\n"
         "\n"
         "  --no-start    start the panel alone\n"
         "  --no-preset   leave out the virtual satellites' dish and channel list (Norvale's\n"
         "                setup wizard then sets a fresh data folder up)\n"
         "  --send N [W [L]]\n"
         "                post message N with wParam W and lParam L (default 0) to the running\n"
         "                Norvale and exit; 3 when Norvale is not running, 2 for bad numbers\n"
         "  -h, --help    show this text and exit\n"
         "\n"
         "The application mode is the registry value CurrentAppMode (1 to 5, 2 when the panel first\n"
         "seeds it), read at each start of Norvale:\n"
         "  tavreg write HKCU 'Software\\Tavelo Multimedia\\Setting' CurrentAppMode dword 3\n"
         "Modes 3 to 5 are the centre modes, where the panel places Norvale's window.\n";
}
