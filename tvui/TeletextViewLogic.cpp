/*
 * Holds the teletext view's state and its helpers: a global pointer to the current view, the
 * country code in the registry, the split width and a page scaler. ShowTeletext builds the
 * renderer and its two timers on first use and reuses them later; each page operation stops both
 * timers around its call on the renderer and starts them again afterwards. The three-character
 * page edit collects digits through EditKey and TeletextDigit, and TeletextGotoPage turns it into
 * a page number. Each method that changes visible state ends in Changed, which calls OnChanged so
 * the widget looks again.
 */
#include "TeletextViewLogic.h"

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "EPGDataGatherer.h"
#include "OSDText.h"
#include "Registry.h"
#include "TeletextUtility.h"

#include <algorithm>

namespace {
TTeletextViewLogic* TheTeletextView = nullptr;

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kKeyDelete = 46;
}  // namespace

QImage ScaleTeletextPage(const QImage& page, QSize size) {
  // A null page, an empty target or a page already at the target size is returned unchanged.
  if (page.isNull() || size.isEmpty() || page.size() == size) return page;
  // Ceiling division, at least 1: for 600 over 400 it gives (600 + 399) / 400 = 2, for 300 over
  // 400 it gives 1.
  const auto repeat = [](int target, int source) { return std::max(1, (target + source - 1) / source); };
  const QSize repeated(page.width() * repeat(size.width(), page.width()),
                       page.height() * repeat(size.height(), page.height()));
  // For 400 x 288 drawn at 600 x 432 both factors are 2, so the page is first repeated to 800 x
  // 576 and then smoothed down to 600 x 432; at 300 x 200 both factors are 1, this step is skipped
  // and only the smooth scale runs.
  const QImage whole = repeated == page.size() ? page : page.scaled(repeated, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return whole.size() == size ? whole : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TTeletextViewLogic* TeletextView() { return TheTeletextView; }
void SetTeletextView(TTeletextViewLogic* view) { TheTeletextView = view; }

int32_t ReadTeletextCountryCode() {
  return platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kTeletextSettingKey, kTeletextCountryCodeValue)
      .value_or(0);
}

bool WriteTeletextCountryCode(int32_t code) {
  if (code < 1) return false;
  // Registry failures are ignored, as for every setting of this program.
  platform::Registry::WriteInteger(platform::RootKey::CurrentUser, kTeletextSettingKey, kTeletextCountryCodeValue, code);
  return true;
}

// Integer halving truncates: a client width of 1025 with the frame on and a 4-pixel border gives
// 512 - 4 = 508.
int32_t TeletextSplitWidth(int32_t clientWidth, bool skinFrame, int32_t leftBorderWidth) {
  return clientWidth / 2 - (skinFrame ? leftBorderWidth : 0);
}

// Only hooks left empty get defaults; the defaults that read program-wide objects check them first
// and fall back to false, -1 or the default OSD colour while they are absent.
TTeletextViewLogic::TTeletextViewLogic(THooks hooks) : Hooks(std::move(hooks)) {
  if (!Hooks.CreateTimer) Hooks.CreateTimer = [] { return platform::CreateTimer(); };
  if (!Hooks.CreatePages)
    Hooks.CreatePages = [](TTeletextInfo::TShowHandler onShow) { return std::make_unique<TTeletextInfo>(std::move(onShow)); };
  if (!Hooks.StartOutput) Hooks.StartOutput = [] { return TeletextStart(); };
  if (!Hooks.StopOutput) Hooks.StopOutput = [] { return TeletextStop(); };
  if (!Hooks.GuideGathering) Hooks.GuideGathering = [] { return TheEPGDataGatherer && TheEPGDataGatherer->IsGathering(); };
  if (!Hooks.StopGuide) Hooks.StopGuide = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StopGathering(); };
  if (!Hooks.StartGuide) Hooks.StartGuide = [] { return TheEPGDataGatherer && TheEPGDataGatherer->StartGathering(); };
  if (!Hooks.AppMode) Hooks.AppMode = [] { return TheAppModeInfo ? CurrentAppMode() : -1; };
  if (!Hooks.OSDColor) Hooks.OSDColor = [] { return TheOSDText ? TheOSDText->Color : kOSDDefaultColor; };
}

void TTeletextViewLogic::Changed() {
  if (OnChanged) OnChanged();
}

void TTeletextViewLogic::StopTimers() {
  if (flash_) flash_->Stop();
  if (refresh_) refresh_->Stop();
}

void TTeletextViewLogic::StartTimers() {
  if (refresh_) refresh_->Start(kTeletextRefreshMilliseconds);
  if (flash_) flash_->Start(kTeletextFlashMilliseconds);
}

// The first call fills the picture with the no-page colour until the renderer's first page
// arrives; later calls keep the renderer and timers and only start the renderer again.
void TTeletextViewLogic::ShowTeletext(int32_t frequency, int32_t pid) {
  if (!pages_) {
    ImageCreated = true;
    ImageVisible = false;
    Picture = QImage(kTeletextPageWidth, kTeletextPageHeight, QImage::Format_RGB32);
    Picture.fill(ToQRgb(kTeletextNoPageColor));
    pages_ = Hooks.CreatePages([this](const QImage& page) {
      Picture = page;
      Changed();
    });
    pages_->ReadCountryCode = [] { return ReadTeletextCountryCode(); };
    refresh_ = Hooks.CreateTimer();
    refresh_->OnTimer = [this] { RefreshTick(); };
    flash_ = Hooks.CreateTimer();
    flash_->OnTimer = [this] { FlashTick(); };
  }
  // The OSD colour is read again on every show, so a colour change reaches the renderer at the
  // next show.
  pages_->OSDColor = Hooks.OSDColor();
  pages_->Start(frequency, pid);
  Shown = true;
  // Shown must already be true here, because SetTeletextLayout ignores every call while it is
  // false.
  if (Layout == 0) SetTeletextLayout(1);
  ImageVisible = true;
  StartTimers();
  Changed();
}

// The renderer and timers stay alive for the next show; clearing Layout and Bounds makes that show
// return to the split layout.
void TTeletextViewLogic::HideTeletext() {
  if (pages_) {
    StopTimers();
    ImageVisible = false;
  }
  Layout = 0;
  Bounds.reset();
  Shown = false;
  Changed();
}

bool TTeletextViewLogic::SetTeletextVisible(bool show) {
  // A call for the current state returns at once, without touching the output or the gatherer and
  // without Changed.
  if (show == Shown) return Shown;
  if (show) {
    // The gatherer counts as paused only when it was gathering and stopping it succeeded; if the
    // output then fails to start, it is restarted and the flag is cleared only when that restart
    // succeeds.
    if (Hooks.GuideGathering() && Hooks.StopGuide()) GuideGatheringPaused = true;
    Shown = Hooks.StartOutput();
    if (!Shown && GuideGatheringPaused && Hooks.StartGuide()) GuideGatheringPaused = false;
  } else {
    // Shown stays true when stopping the output fails.
    Shown = !Hooks.StopOutput();
    const int32_t appMode = Hooks.AppMode();
    // Mode 5 restarts a paused gatherer; any other known mode forgets the pause without
    // restarting; -1 (no mode information) keeps the flag.
    if (appMode == 5) {
      if (GuideGatheringPaused && Hooks.StartGuide()) GuideGatheringPaused = false;
    } else if (appMode >= 0) {
      GuideGatheringPaused = false;
    }
  }
  Changed();
  return Shown;
}

void TTeletextViewLogic::SetTeletextLayout(int32_t layout) {
  // Only layout 1 is accepted, and only while shown; hiding goes through HideTeletext instead.
  // Entering it clears Bounds so the page is right-aligned again.
  if (!Shown || layout == Layout || layout != 1) return;
  Bounds.reset();
  Layout = 1;
  Changed();
}

void TTeletextViewLogic::SetTeletextBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Bounds sent before the first show made the picture are dropped.
  if (!ImageCreated) return;
  Bounds = QRect(left, top, width, height);
  Changed();
}

template <typename Operation>
void TTeletextViewLogic::PageOperation(Operation operation) {
  // Before the first show there is no renderer, and the timers are left as they are.
  if (!pages_) return;
  StopTimers();
  operation(*pages_);
  StartTimers();
}

void TTeletextViewLogic::TeletextHomePage() { PageOperation([](TTeletextInfo& p) { p.Home(); }); }
void TTeletextViewLogic::TeletextNextPage() { PageOperation([](TTeletextInfo& p) { p.NextPage(); }); }
void TTeletextViewLogic::TeletextPreviousPage() { PageOperation([](TTeletextInfo& p) { p.PreviousPage(); }); }
void TTeletextViewLogic::TeletextNextSubPage() { PageOperation([](TTeletextInfo& p) { p.NextSubPage(); }); }
void TTeletextViewLogic::TeletextPreviousSubPage() { PageOperation([](TTeletextInfo& p) { p.PreviousSubPage(); }); }
// As the refresh timer's handler, a reload also stops and restarts the flash timer.
void TTeletextViewLogic::RefreshTick() { PageOperation([](TTeletextInfo& p) { p.Refresh(); }); }

// Unlike PageOperation, a flash restarts only the flash timer and leaves the reload timer running.
void TTeletextViewLogic::FlashTick() {
  if (!pages_ || !flash_) return;
  flash_->Stop();
  pages_->Flash();
  flash_->Start(kTeletextFlashMilliseconds);
}

void TTeletextViewLogic::ClearEdit() {
  EditText.assign(kTeletextEditLength, kTeletextEditBlank);
  Caret = 0;
  EditColor = Hooks.OSDColor();
}

void TTeletextViewLogic::ClickGotoImage() {
  // While the edit is already open a click keeps the digits typed so far.
  if (EditVisible) return;
  KeyPreview = false;
  EditVisible = true;
  EnterEdit();
}

void TTeletextViewLogic::EnterEdit() {
  ClearEdit();
  Changed();
}

void TTeletextViewLogic::LeaveEdit() {
  // Returns early only when the edit is already closed with key preview on; any other state is
  // reset and reported.
  if (!EditVisible && KeyPreview) return;
  EditVisible = false;
  KeyPreview = true;
  Changed();
}

void TTeletextViewLogic::EditKey(int32_t virtualKey, char ch) {
  // These three keys clear the whole edit rather than one digit.
  if (virtualKey == kKeyEscape || virtualKey == kKeyBackspace || virtualKey == kKeyDelete) {
    EnterEdit();
    return;
  }
  if (virtualKey == kKeyEnter) {
    TeletextGotoPage();
    return;
  }
  // After three digits the caret is at 3 and further digits are ignored.
  if (ch < '0' || ch > '9' || Caret >= kTeletextEditLength) return;
  EditText[static_cast<size_t>(Caret)] = ch;
  ++Caret;
  Changed();
}

// "123" gives page 123; "12_" meets a blank, so the edit is cleared and stays open. Without a
// renderer the number is not used and the edit stays open.
void TTeletextViewLogic::TeletextGotoPage() {
  int32_t page = 0;
  for (const char c : EditText) {
    if (c < '0' || c > '9') {
      EnterEdit();
      return;
    }
    page = page * 10 + (c - '0');
  }
  if (!pages_) return;
  pages_->GotoPage(page);
  LeaveEdit();
}

void TTeletextViewLogic::TeletextDigit(char ch) {
  if (ch == kKeyEnter) {
    TeletextGotoPage();
    return;
  }
  if (ch < '0' || ch > '9') return;
  // The edit opens before the first-digit check: typing 9, 1, 2, 3 opens it, drops the 9 and
  // leaves "123". A 0 later in the number, as in "105", is typed.
  ClickGotoImage();
  // A page number starts with 1 to 8.
  if (Caret == 0 && (ch == '0' || ch == '9')) return;
  // Virtual key 0 matches none of EditKey's control keys, so only the character is used.
  EditKey(0, ch);
}

void TTeletextViewLogic::ClickPage(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (pages_) pages_->ClickPage(x, y, width, height);
}

void TTeletextViewLogic::SetTeletextCountryCode(int32_t code) {
  WriteTeletextCountryCode(code);
  // The code is written even while hidden. A code below 1 is not stored, so the character set
  // below is read from the code stored before.
  if (!pages_ || !Shown) return;
  // Both timers exist whenever the renderer does, since ShowTeletext creates all three together.
  const bool refreshing = refresh_->Active();
  const bool flashing = flash_->Active();
  StopTimers();
  pages_->SetCharacterSet(ReadTeletextCountryCode());
  // Only the timers that were running are restarted, unlike PageOperation, which starts both.
  if (refreshing) refresh_->Start(kTeletextRefreshMilliseconds);
  if (flashing) flash_->Start(kTeletextFlashMilliseconds);
}

bool HandleTeletextMessage(uint32_t message) {
  switch (message) {
    case MsgTeletextShow:
    case MsgTeletextShow2: TeletextStart(); return true;
    case MsgTeletextHide: TeletextStop(); return true;
    case MsgTeletextClose:
      TeletextClose();
      DeleteTeletextCache();
      return true;
    default: return false;
  }
}
