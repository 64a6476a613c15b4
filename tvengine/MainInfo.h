#pragma once
// The TV program's activity (live view, preview mosaic, recording, time shift, playback,
// teletext, idle), the device identity and the viewing and recording settings that
// "TDVBS.cfg" keeps. SetMode is the only way from one activity to another.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class TActivityMode : uint8_t {
  Live = 0,
  ChannelPreview = 1,
  Capture = 2,
  ScheduledCapture = 3,
  TimeShift = 4,
  TimeShiftPlayback = 5,
  Teletext = 6,
  Idle = 7,
};
inline constexpr int32_t kActivityModeCount = 8;

// Selects the tuner driver's property set for DiSEqC and LNB power.
enum class TTunerFamily : uint8_t {
  None = 0,
  Pci = 1,      // the maker's PCI tuners
  Usb = 3,      // the maker's USB tuners
  Default = 4,  // every other tuner
};

// The bus identifiers (8 hexadecimal digits) of the maker's tuners: product id + USB vendor
// id for the USB tuners, subsystem id + PCI vendor id for the PCI tuners.
struct TTunerIdentifier {
  const char* Id;
  TTunerFamily Family;
};
extern const std::array<TTunerIdentifier, 15> kTunerIdentifiers;

// The family of a tuner by its bus identifier; Default for an unknown or empty one.
TTunerFamily TunerFamilyOfDeviceId(std::string_view deviceId);

// The engine side of an activity change: live view, recordings, time shift and teletext.
class IActivityEngine {
 public:
  virtual ~IActivityEngine() = default;
  // full: build the graph (coming from Idle); otherwise restart the existing one.
  virtual bool StartLiveView(bool full) = 0;
  virtual bool StopLiveView() = 0;
  virtual bool StartCaptureRecording() = 0;
  virtual bool StopCaptureRecording() = 0;
  virtual bool StartScheduledRecording() = 0;
  virtual bool StopScheduledRecording() = 0;
  virtual bool StartTimeShift() = 0;
  // Ends the buffer recording and, when it runs, the playback.
  virtual bool StopTimeShift() = 0;
  virtual bool StartTimeShiftPlayback() = 0;
  // True when teletext is now shown, or no longer shown.
  virtual bool EnterTeletextMode() = 0;
  virtual bool LeaveTeletextMode() = 0;
};

// The window side of an activity change: the preview mosaic and the channel panel.
class IActivityWindow {
 public:
  virtual ~IActivityWindow() = default;
  virtual bool EnterChannelPreview() = 0;
  virtual bool LeaveChannelPreview() = 0;
  virtual void HideChannelPanel() = 0;
  // Shows the channel panel again where the application mode has one.
  virtual void ShowChannelPanel() = 0;
};

// What the media layer tells about the device and what the decoder keeps in its settings.
struct TMediaHooks {
  // The bus identifier of the tuner with this friendly name; nothing when it is not found.
  std::function<std::optional<std::string>(std::string_view tunerName)> GetDeviceID;
  // Whether a VMR9 renderer can be made and added to a graph.
  std::function<bool()> ProbeVMR9;
  // The decoder's renderer and acceleration switches.
  std::function<bool(bool on)> SetDecoderVMR;
  std::function<bool(bool on)> SetDecoderHVA;
};

class TMainInfo {
 public:
  explicit TMainInfo(TMediaHooks media = {});
  TMainInfo(const TMainInfo&) = delete;
  TMainInfo& operator=(const TMainInfo&) = delete;

  void DetectTunerFamily();
  void ProbeVMR9();
  void SetDefaults();
  void SetUseVMR(bool flag);
  void SetUseHardwareAcceleration(bool flag);
  bool HasTunerFamily() const { return TunerFamily != TTunerFamily::None; }

  TActivityMode Mode() const { return mode_; }
  // Leaves the current activity and enters the new one. A failed leave step changes
  // nothing; a failed enter step keeps the old Mode although the old activity was left
  // (an activity that does not start from live view returns to it, and the channel panel
  // that its step hid is shown again). OnModeChanged follows a successful change. Ready
  // reads false while the change runs.
  void SetMode(TActivityMode newMode);

  // Both are set once at start-up; without them the steps that need them fail (the
  // channel panel is then simply not there to hide).
  void SetActivityEngine(IActivityEngine* engine) { engine_ = engine; }
  void SetActivityWindow(IActivityWindow* window) { window_ = window; }

  int32_t DeviceNumber = 0;   // product index + 1
  std::string DevicePrefix;   // first part of recording file names
  uint8_t DeviceKind = 1;     // 1 and 3 run the DVB-S engine steps
  TTunerFamily TunerFamily = TTunerFamily::Default;
  bool VMR9Available = true;
  bool TransportStreamAllowed = true;
  bool AC3OverSPDIF = false;
  bool CarriedFlag = false;   // only "TDVBS.cfg" carries it
  bool AlwaysOnTop = false;
  std::string RecordFolder;
  std::string CapturePrefix;
  int32_t Brightness = 0;
  int32_t Contrast = 0;
  int32_t Saturation = 0;
  int32_t Hue = 0;
  int32_t SecondHue = 0;
  bool UseVMR = false;
  bool UseHardwareAcceleration = false;
  bool CaptureOneChannelForTS = false;
  bool AC3Mode = false;
  std::function<void(TMainInfo& sender, TActivityMode mode)> OnModeChanged;
  bool Ready = false;

 private:
  static bool HidesChannelPanel(TActivityMode mode);
  bool LeaveStep(TActivityMode from, TActivityMode to);
  bool EnterStep(TActivityMode from, TActivityMode to);

  TMediaHooks media_;
  TActivityMode mode_ = TActivityMode::Idle;
  IActivityEngine* engine_ = nullptr;
  IActivityWindow* window_ = nullptr;
};

// True for the device kinds that run the DVB-S engine steps.
inline bool IsDvbDeviceKind(uint8_t kind) { return kind == 1 || kind == 3; }

extern std::unique_ptr<TMainInfo> TheMainInfo;
