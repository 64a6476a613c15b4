/*
 * Holds the TV program's device identity, viewing defaults and activity mode. The constructor
 * finds the tuner family from the product's tuner name through the media hooks, then applies
 * defaults that push the renderer and acceleration switches to the decoder. SetMode makes each
 * activity change in two steps, LeaveStep on the old mode and then EnterStep on the new one,
 * through the engine and window interfaces set at start-up.
 */
#include "MainInfo.h"

#include "DataFolder.h"
#include "OEMInfo.h"

#include <algorithm>
#include <cctype>

std::unique_ptr<TMainInfo> TheMainInfo;

// The maker's device identifiers, supplied with the product.
const std::array<TTunerIdentifier, 15> kTunerIdentifiers = {{
    {"7A01A7E0", TTunerFamily::Usb},
    {"7A02A7E0", TTunerFamily::Usb},
    {"7A03A7E0", TTunerFamily::Usb},
    {"7A04A7E0", TTunerFamily::Usb},
    {"7A05A7E0", TTunerFamily::Usb},
    {"7A06A7E0", TTunerFamily::Usb},
    {"7A07A7E0", TTunerFamily::Usb},
    {"7A08A7E0", TTunerFamily::Usb},
    {"7A09A7E0", TTunerFamily::Usb},
    {"7A0AA7E0", TTunerFamily::Usb},
    {"7A0BA7E0", TTunerFamily::Usb},
    {"5C01A7E1", TTunerFamily::Pci},
    {"5C02A7E1", TTunerFamily::Pci},
    {"5C03A7E1", TTunerFamily::Pci},
    {"5C04A7E1", TTunerFamily::Pci},
}};

// A linear scan that checks length first and then compares each character through toupper, so a
// lower-case form of an entry matches it; no match gives Default.
TTunerFamily TunerFamilyOfDeviceId(std::string_view deviceId) {
  const auto sameText = [deviceId](std::string_view id) {
    return id.size() == deviceId.size() &&
           std::equal(id.begin(), id.end(), deviceId.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
  };
  for (const TTunerIdentifier& entry : kTunerIdentifiers) {
    if (sameText(entry.Id)) return entry.Family;
  }
  return TTunerFamily::Default;
}

TMainInfo::TMainInfo(TMediaHooks media) : media_(std::move(media)) {
  mode_ = TActivityMode::Idle;
  Ready = false;
  DetectTunerFamily();
  // SetDefaults sets VMR9Available to true and then pushes UseVMR to the decoder, so a probed
  // result holds only when ProbeVMR9 runs after construction.
  SetDefaults();
}

void TMainInfo::DetectTunerFamily() {
  DeviceKind = 1;
  TransportStreamAllowed = true;
  AC3OverSPDIF = false;
  TunerFamily = TTunerFamily::Default;
  const int32_t index = GetProductIndex();
  // An absent TheOEMInfo, an index outside 0..kMaxProducts-1, a missing hook or an unknown tuner
  // each leave TunerFamily at Default.
  if (TheOEMInfo && index >= 0 && index < kMaxProducts && media_.GetDeviceID) {
    if (const auto id = media_.GetDeviceID(TheOEMInfo->Products[index].TunerName)) {
      TunerFamily = TunerFamilyOfDeviceId(*id);
    }
  }
  // Index -1 gives 0 and index 0 gives 1, both with "DVB_"; index 1 gives 2 with "DVBS_".
  DeviceNumber = index + 1;
  DevicePrefix = DeviceNumber <= 1 ? "DVB_" : "DVBS_";
}

void TMainInfo::ProbeVMR9() {
  VMR9Available = false;
  if (media_.ProbeVMR9) VMR9Available = media_.ProbeVMR9();
}

void TMainInfo::SetDefaults() {
  AlwaysOnTop = false;
  RecordFolder = GetMyDocumentsFolder();
  CapturePrefix = "Scapture";
  Brightness = Contrast = Saturation = Hue = SecondHue = 0;
  CaptureOneChannelForTS = false;
  AC3Mode = false;
  CarriedFlag = false;
  VMR9Available = true;
  SetUseVMR(true);
  SetUseHardwareAcceleration(false);
}

void TMainInfo::SetUseVMR(bool flag) {
  // The decoder gets the renderer only when VMR9 is available, while UseVMR keeps the request.
  if (media_.SetDecoderVMR) media_.SetDecoderVMR(flag && VMR9Available);
  UseVMR = flag;
}

void TMainInfo::SetUseHardwareAcceleration(bool flag) {
  if (media_.SetDecoderHVA) media_.SetDecoderHVA(flag);
  UseHardwareAcceleration = flag;
}

void TMainInfo::SetMode(TActivityMode newMode) {
  if (newMode == mode_) return;
  const bool wasReady = Ready;
  Ready = false;
  // The guard restores Ready on every return, so it reads false through both steps and through
  // OnModeChanged.
  struct RestoreReady {
    TMainInfo& info;
    bool value;
    ~RestoreReady() { info.Ready = value; }
  } restore{*this, wasReady};

  const TActivityMode from = mode_;
  if (!LeaveStep(from, newMode)) return;
  if (!EnterStep(from, newMode)) {
    // EnterStep hid the panel before trying. Coming from Live, the panel had been shown, so it
    // comes back; other starting modes leave it hidden.
    if (from == TActivityMode::Live && HidesChannelPanel(newMode) && window_) window_->ShowChannelPanel();
    return;
  }
  // Mode() already returns newMode when OnModeChanged runs.
  mode_ = newMode;
  if (OnModeChanged) OnModeChanged(*this, newMode);
}

bool TMainInfo::LeaveStep(TActivityMode from, TActivityMode to) {
  using enum TActivityMode;
  switch (from) {
    case Live:
      // The preview mosaic and teletext show the running live view.
      if (to == ChannelPreview || to == Teletext) return true;
      return engine_ && engine_->StopLiveView();
    case ChannelPreview:
      return window_ && window_->LeaveChannelPreview();
    case Capture:
      return engine_ && engine_->StopCaptureRecording();
    case ScheduledCapture:
      return engine_ && engine_->StopScheduledRecording();
    case TimeShift:
      // Playback reads the buffer that the time shift goes on recording.
      if (to == TimeShiftPlayback) return true;
      return engine_ && engine_->StopTimeShift();
    // Even when going back to TimeShift, this stops the buffer recording along with the playback.
    case TimeShiftPlayback:
      return engine_ && engine_->StopTimeShift();
    case Teletext:
      return engine_ && engine_->LeaveTeletextMode();
    case Idle:
      return true;
  }
  return false;
}

bool TMainInfo::HidesChannelPanel(TActivityMode mode) {
  using enum TActivityMode;
  return mode == ChannelPreview || mode == Capture || mode == ScheduledCapture || mode == TimeShift ||
         mode == TimeShiftPlayback;
}

bool TMainInfo::EnterStep(TActivityMode from, TActivityMode to) {
  using enum TActivityMode;
  if (HidesChannelPanel(to) && window_) window_->HideChannelPanel();
  switch (to) {
    case Live:
      // The live view kept running under these modes, because LeaveStep left it running.
      if (from == ChannelPreview || from == Teletext) return true;
      // The graph is built only when coming from Idle; from other modes it is restarted.
      return engine_ && engine_->StartLiveView(from == Idle);
    case ChannelPreview:
      return window_ && window_->EnterChannelPreview();
    case Capture:
      return engine_ && engine_->StartCaptureRecording();
    case ScheduledCapture:
      if (!engine_) return false;
      if (engine_->StartScheduledRecording()) return true;
      // A failed scheduled start falls back to live view without a full build. The result of that
      // fallback is ignored, and the mode stays unchanged.
      engine_->StartLiveView(false);
      return false;
    case TimeShift:
      return engine_ && engine_->StartTimeShift();
    case TimeShiftPlayback:
      return engine_ && engine_->StartTimeShiftPlayback();
    case Teletext:
      return engine_ && engine_->EnterTeletextMode();
    case Idle:
      return true;
  }
  return false;
}
