// Start to picture: from starting the launcher panel as the README's main command does (the
// panel starts Norvale on the virtual satellite) to the first frame of the stored channel on
// a real X screen.
//
// The bench runs its own Xvfb and gives the programs a private home and XDG folders. The
// first start on fresh folders (the panel lays its preset, GStreamer builds its registry) is
// reported apart from the later starts in the same folders, which are what a user sees every
// day; their median is the figure. The picture counts as shown when a band of the picture,
// read back from the X screen inside Norvale's window, has the stored service's colour.
// Between starts Norvale is closed as the panel closes it and the panel is ended.
//
// Where the time goes comes from the programs' own start marks (TAVELO_START_TRACE): each
// stage is printed as the milliseconds from the panel's start, with the design's waits of
// the tune summed apart.
//
//   start_bench [later starts = 5] [fresh starts = 1] [--against <program folder>]
// With --against the starts of this build and of the programs in that folder (another
// build's bin folder) alternate in one run, each build in its own folders.
//
//   start_bench --live [--time-shift [--buffer seconds = 8]] [rounds = 9] [slice seconds = 10]
// Starts the panel once and measures the CPU time of Norvale in its real window against a
// plain pipeline doing the same pixel work on the same X server, in rounds (see RunLive);
// beside it the frames a second that reach the screen on each side (the changes of the
// picture's noise band, read back from the X server), the longest time each picture stood
// still, and in Norvale's window the pictures of the stream skipped and shown damaged (read
// from the test pictures' moving square); also Norvale's resident memory. With --time-shift each round
// also measures Norvale while it plays back its time-shift buffer, against the round's live
// view. Playback starts after that many seconds of time shift and so runs as far behind the
// recording; a slice longer than the buffer plays past the length the buffer had when the
// player opened it (see RunLive).
//
//   start_bench --soak [minutes = 30] [seconds between channel changes = 20]
// Norvale's resident memory over a long use in its real window (see RunSoak).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ChannelRecord.h"
#include "PlainSide.h"
#include "ScreenChanges.h"
#include "ScreenPictureSequence.h"
#include "StreamLayout.h"
#include "VirtualSkyPreset.h"

extern char** environ;

namespace fs = std::filesystem;
using bench::Median;

namespace {

// Norvale's window frame around its video (the main window's borders and panels).
constexpr int kFrameLeft = 11, kFrameRight = 11, kFrameTop = 67, kFrameBottom = 25;
constexpr int kStreamWidth = 720, kStreamHeight = 576;
// A band of the test pictures that holds only their background colour: below the channel
// text that the window shows over the top of the picture at a channel change, above the
// caption (y 200 to 330).
constexpr int kBandX = 60, kBandY = 140, kBandWidth = 600, kBandHeight = 48;
// A band of the test pictures' grey noise, which is new in every frame: its changes on the
// screen count the frames shown.
constexpr int kNoiseX = 60, kNoiseY = 390, kNoiseWidth = 600, kNoiseHeight = 40;
constexpr int kColourTolerance = 24;
constexpr double kPictureShare = 0.9;  // of the sample area's pixels in the service's colour
constexpr auto kPictureTimeout = std::chrono::seconds(40);
constexpr auto kPoll = std::chrono::milliseconds(2);

int64_t NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A run that cannot go on; main reports it after the programs and the X server are ended.
[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// Starts a program with this environment; the descriptors that are not close-on-exec stay open
// in it.
pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Waits for a child or, for another process, for its pid to go; false on timeout.
bool WaitGone(pid_t pid, bool child, std::chrono::milliseconds timeout) {
  const auto end = bench::TClock::now() + timeout;
  while (bench::TClock::now() < end) {
    if (child) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    } else if (!Alive(pid)) {
      return true;
    } else {
      // A process that ended but is not yet reaped by its parent counts as gone.
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const size_t close = text.rfind(')');
      if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// --- The X server and the screen. --------------------------------------------------------

class TXServer {
 public:
  ~TXServer() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      WaitGone(pid_, true, std::chrono::seconds(5));
    }
  }

  void Start() {
    int fds[2];
    if (pipe(fds) != 0) Fail("no pipe");
    // Its notes on the displays it passes over go nowhere.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp"},
                 quiet, quiet);
    ::close(quiet);
    ::close(fds[1]);
    if (pid_ < 0) Fail("Xvfb does not start");
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) Fail("Xvfb reported no display");
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) Fail("cannot open the display " + name_);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
  }

  const std::string& Name() const { return name_; }

  // The viewable top-level windows, bottom first, and whether each is Norvale's.
  struct TTopLevel {
    Window Id = 0;
    XWindowAttributes Attributes{};
    bool Norvale = false;
  };
  std::vector<TTopLevel> TopLevels() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<TTopLevel> found;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      TTopLevel w{children[i]};
      if (!XGetWindowAttributes(display_, w.Id, &w.Attributes) || w.Attributes.map_state != IsViewable) continue;
      XClassHint hint{};
      if (XGetClassHint(display_, w.Id, &hint)) {
        w.Norvale = (hint.res_class && strcasecmp(hint.res_class, "Norvale") == 0) ||
                    (hint.res_name && strcasecmp(hint.res_name, "Norvale") == 0);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
      }
      found.push_back(w);
    }
    if (children) XFree(children);
    return found;
  }

  // The TV window: the largest viewable top-level window of class Norvale.
  std::optional<XWindowAttributes> TVWindow() {
    std::optional<XWindowAttributes> best;
    for (const TTopLevel& w : TopLevels())
      if (w.Norvale && (!best || w.Attributes.width * w.Attributes.height > best->width * best->height))
        best = w.Attributes;
    return best;
  }

  // The plain pipeline's window (its X image sink's): a viewable top-level window of the
  // picture's size that is not Norvale's.
  std::optional<TTopLevel> PlainWindow(int width, int height) {
    for (const TTopLevel& w : TopLevels())
      if (!w.Norvale && w.Attributes.width == width && w.Attributes.height == height) return w;
    return std::nullopt;
  }

  // Puts a window on top of the others, or under them.
  void Stack(Window window, bool top) {
    if (top) XRaiseWindow(display_, window);
    else XLowerWindow(display_, window);
    XSync(display_, False);
  }

  // The share of the pixels of the screen's rectangle within the tolerance of the colour.
  double ShareOf(int x, int y, int width, int height, uint32_t rgb) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return 0;
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int64_t near = 0;
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        const int pr = static_cast<int>((p >> 16) & 0xFF), pg = static_cast<int>((p >> 8) & 0xFF),
                  pb = static_cast<int>(p & 0xFF);
        if (std::abs(pr - r) < kColourTolerance && std::abs(pg - g) < kColourTolerance &&
            std::abs(pb - b) < kColourTolerance)
          ++near;
      }
    XDestroyImage(image);
    return static_cast<double>(near) / (static_cast<double>(width) * height);
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// --- What the picture is. -----------------------------------------------------------------

struct TExpectedPicture {
  std::string Service;
  uint32_t Rgb = 0;
};

TExpectedPicture StoredChannelPicture(const std::string& programDir) {
  setenv("TAVELO_PROGRAM_DIR", programDir.c_str(), 1);
  const TVirtualSkyPreset preset = TVirtualSkyPreset::FromProgramFolder();
  unsetenv("TAVELO_PROGRAM_DIR");
  const auto& channels = preset.Channels();
  const int32_t current = preset.CurrentChannel();
  if (current < 1 || current > static_cast<int32_t>(channels.size())) Fail("the preset selects no channel");
  const TChannelRecord& channel = channels[static_cast<size_t>(current - 1)];
  std::ifstream in(programDir + "/" + kStreamLayoutName);
  const std::string json((std::istreambuf_iterator<char>(in)), {});
  const streamgen::TStreamLayout layout = streamgen::ParseStreamLayout(json);
  for (const auto& stream : layout.Streams)
    for (const auto& service : stream.Services)
      if (service.ServiceId == channel.ServiceId && service.Video && service.Video->Rgb)
        return {channel.Name, *service.Video->Rgb};
  Fail("the stored channel " + channel.Name + " has no picture colour");
  return {};
}

// Where a rectangle of the stream's picture lies on the screen when the picture is shown
// at (left, top) with that size.
testsupport::TScreenArea PictureArea(int left, int top, int videoWidth, int videoHeight, int x, int y, int width,
                                     int height) {
  return {left + videoWidth * x / kStreamWidth, top + videoHeight * y / kStreamHeight,
          std::max(1, videoWidth * width / kStreamWidth), std::max(1, videoHeight * height / kStreamHeight)};
}

// The TV window's picture: at the frame's inner top left, with the window's size less the frame.
testsupport::TScreenArea TVPictureArea(const XWindowAttributes& window, int x, int y, int width, int height) {
  return PictureArea(window.x + kFrameLeft, window.y + kFrameTop, window.width - kFrameLeft - kFrameRight,
                     window.height - kFrameTop - kFrameBottom, x, y, width, height);
}

// True once the TV window shows the picture's background colour in the band.
bool PictureOnScreen(TXServer& x, const TExpectedPicture& expected) {
  const auto window = x.TVWindow();
  if (!window || window->width <= kFrameLeft + kFrameRight || window->height <= kFrameTop + kFrameBottom) return false;
  const testsupport::TScreenArea band = TVPictureArea(*window, kBandX, kBandY, kBandWidth, kBandHeight);
  return x.ShareOf(band.X, band.Y, band.Width, band.Height, expected.Rgb) >= kPictureShare;
}

// --- One start. ---------------------------------------------------------------------------

struct TMark {
  double Ms;  // from the panel's start
  std::string Program;
  pid_t Pid;
  std::string Stage;
};

struct TStart {
  double PictureMs = -1;
  std::vector<TMark> Marks;  // up to the picture
  int DesignWaits = 0;
  double DesignWaitMs = 0;
};

std::vector<TMark> ReadMarks(const std::string& path, int64_t t0) {
  std::vector<TMark> marks;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int64_t us = 0;
    TMark m;
    if (!(fields >> us >> m.Program >> m.Pid)) continue;
    std::getline(fields >> std::ws, m.Stage);
    m.Ms = static_cast<double>(us - t0) / 1000.0;
    marks.push_back(std::move(m));
  }
  return marks;
}

pid_t NorvalePid(const std::vector<TMark>& marks) {
  for (const auto& m : marks)
    if (m.Program == "Norvale") return m.Pid;
  return -1;
}

// Norvale is closed as the panel closes it (it saves its settings), then the panel (our
// child; -1 when it has ended) is ended.
// A remote command to the running Norvale through the panel's --send (message 4024).
void SendCommand(const std::string& programDir, int command, int out) {
  const pid_t send = Spawn({programDir + "/Deckhouse", "--send", "4024", std::to_string(command), "0"}, out, out);
  if (send > 0) WaitGone(send, true, std::chrono::seconds(10));
}

void EndPrograms(const std::string& programDir, pid_t panel, pid_t tv, int out) {
  SendCommand(programDir, 1, out);
  if (tv > 0 && !WaitGone(tv, false, std::chrono::seconds(15))) {
    std::fprintf(stderr, "start_bench: Norvale did not close; ended\n");
    ::kill(tv, SIGKILL);
    WaitGone(tv, false, std::chrono::seconds(5));
  }
  if (panel > 0) {
    ::kill(panel, SIGTERM);
    if (!WaitGone(panel, true, std::chrono::seconds(5))) {
      ::kill(panel, SIGKILL);
      WaitGone(panel, true, std::chrono::seconds(5));
    }
  }
  ::close(out);
}

// Programs started for one start: the panel (our child), Norvale (-1 when unknown) and the
// log descriptor they write to.
struct TRunning {
  pid_t Panel = -1;
  pid_t TV = -1;
  int Out = -1;
};

// Starts the panel and waits for the stored channel's picture; the programs go on running.
TStart StartOnce(TXServer& x, const std::string& programDir, const std::string& root, int index,
                 const TExpectedPicture& expected, TRunning& running) {
  const std::string trace = root + "/trace-" + std::to_string(index) + ".txt";
  const std::string log = root + "/output-" + std::to_string(index) + ".txt";
  setenv("TAVELO_START_TRACE", trace.c_str(), 1);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  TStart start;
  const int64_t t0 = NowMicroseconds();
  const pid_t panel = Spawn({programDir + "/Deckhouse"}, out, out);
  if (panel < 0) Fail("Deckhouse does not start");
  const auto deadline = bench::TClock::now() + kPictureTimeout;
  bool panelEnded = false;
  while (bench::TClock::now() < deadline && !panelEnded) {
    if (PictureOnScreen(x, expected)) {
      start.PictureMs = static_cast<double>(NowMicroseconds() - t0) / 1000.0;
      break;
    }
    panelEnded = waitpid(panel, nullptr, WNOHANG) == panel;
    std::this_thread::sleep_for(kPoll);
  }

  auto marks = ReadMarks(trace, t0);
  const pid_t tv = NorvalePid(marks);
  unsetenv("TAVELO_START_TRACE");
  if (start.PictureMs < 0) {
    EndPrograms(programDir, panelEnded ? -1 : panel, tv, out);
    Fail((panelEnded ? "Deckhouse ended early" : "no picture of " + expected.Service + " within the time") +
         "; see " + log);
  }
  for (auto& m : marks) {
    if (m.Ms > start.PictureMs) continue;
    if (m.Stage.rfind("design wait ", 0) == 0) {
      ++start.DesignWaits;
      start.DesignWaitMs += std::atof(m.Stage.c_str() + 12);
      continue;
    }
    start.Marks.push_back(std::move(m));
  }
  running = {panel, tv, out};
  return start;
}

TStart RunOnce(TXServer& x, const std::string& programDir, const std::string& root, int index,
               const TExpectedPicture& expected) {
  TRunning running;
  const TStart start = StartOnce(x, programDir, root, index, expected, running);
  EndPrograms(programDir, running.Panel, running.TV, running.Out);
  return start;
}

// Points the environment at the private folders of a root made by FreshFolders.
void UseFolders(const std::string& root) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
    setenv(name, (root + "/" + name).c_str(), 1);
  setenv("TAVELO_DIALOG_LOG", (root + "/dialogs.log").c_str(), 1);
}

// A fresh private home and XDG folders (cache included: the GStreamer registry lives there).
std::string FreshFolders() {
  const std::string root = bench::MakeIsolatedRun("start-bench");
  if (root.empty()) Fail("cannot make the private folders");
  fs::create_directories(root + "/XDG_CACHE_HOME");
  UseFolders(root);
  return root;
}

// One build's programs and its starts.
struct TSide {
  TSide(std::string label, std::string programDir) : Label(std::move(label)), ProgramDir(std::move(programDir)) {}
  std::string Label;
  std::string ProgramDir;
  std::string Root;
  int Runs = 0;
  std::vector<TStart> Fresh, Later;
};

std::string Key(const TMark& m) { return m.Program + " " + m.Stage; }

// The stages of the starts, each by its median time, in the order of those medians.
void PrintStages(const char* title, const std::vector<TStart>& starts) {
  std::map<std::string, std::vector<double>> times;
  for (const auto& s : starts) {
    std::map<std::string, double> first;
    for (const auto& m : s.Marks) first.emplace(Key(m), m.Ms);
    for (const auto& [key, ms] : first) times[key].push_back(ms);
  }
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [key, values] : times) rows.emplace_back(Median(values), key);
  std::sort(rows.begin(), rows.end());
  std::vector<double> waits, waitCounts, pictures;
  for (const auto& s : starts) {
    waits.push_back(s.DesignWaitMs);
    waitCounts.push_back(s.DesignWaits);
    pictures.push_back(s.PictureMs);
  }
  std::printf("%s (median ms from the panel's start):\n", title);
  double previous = 0;
  for (const auto& [ms, key] : rows) {
    std::printf("  %8.0f  (+%5.0f)  %s\n", ms, ms - previous, key.c_str());
    previous = ms;
  }
  const double picture = Median(pictures);
  std::printf("  %8.0f  (+%5.0f)  picture on the screen\n", picture, picture - previous);
  std::printf("  the tune's design waits before the picture: %.0f waits, %.0f ms\n", Median(waitCounts), Median(waits));
}

// The programs see only the bench's X server, their own folders and no session bus.
void UseServer(const TXServer& x) {
  setenv("DISPLAY", x.Name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("TAVELO_PROGRAM_DIR");
  unsetenv("GST_REGISTRY");
  unsetenv("GST_REGISTRY_UPDATE");
}

// User and system CPU seconds of a process so far (all its threads); -1 when it is gone.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 13 && fields >> field; ++i) {
  }
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ResidentMB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// One side's slices: CPU time as the share of one core, the frames a second that reached
// the screen and the longest time the picture stood still (seconds), and Norvale's resident
// memory after each of its slices.
// Also, for Norvale's slices, the pictures of the stream skipped and shown damaged, read on
// the screen from the test pictures' moving square.
struct TSlices {
  std::vector<double> Cpu, Frames, Still, Resident, Skipped, Damaged;
  void AddScreen(const testsupport::TScreenChanges::TResult& screen) {
    Frames.push_back(screen.PerSecond());
    Still.push_back(screen.LongestStill);
  }
  void AddPictures(const picturesequence::TScreenPictureSequence::TResult& pictures) {
    Skipped.push_back(static_cast<double>(pictures.Skipped));
    Damaged.push_back(static_cast<double>(pictures.Damaged));
  }
};

// Where a picture's row through its square lies on the screen.
struct TSquareRow {
  int32_t X = 0, Y = 0, Width = 0;
};
TSquareRow SquareRowOf(int left, int top, int videoWidth, int videoHeight) {
  return {left, top + picturesequence::SquareRow(videoHeight), videoWidth};
}

// Norvale's CPU share over a slice of that many seconds (all its threads), the frames a
// second its picture's noise band changed on the screen, and its resident memory after it;
// false when Norvale has ended.
bool MeasureNorvale(const TXServer& x, const testsupport::TScreenArea& noise, const TSquareRow& square, pid_t tv,
                    int seconds, TSlices& into) {
  const double before = ProcessCpuSeconds(tv);
  const auto wallBefore = bench::TClock::now();
  testsupport::TScreenChanges screen(x.Name(), noise);
  picturesequence::TScreenPictureSequence pictures(x.Name(), square.X, square.Y, square.Width);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double after = ProcessCpuSeconds(tv);
  const double wall = std::chrono::duration<double>(bench::TClock::now() - wallBefore).count();
  into.AddScreen(screen.Stop());
  into.AddPictures(pictures.Stop());
  if (before < 0 || after < 0) return false;
  into.Cpu.push_back((after - before) / wall);
  into.Resident.push_back(ResidentMB(tv));
  return true;
}

std::string RangeText(const std::vector<double>& v, double scale) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f .. %.2f", scale * *std::min_element(v.begin(), v.end()),
                scale * *std::max_element(v.begin(), v.end()));
  return text;
}

void PrintSide(const char* what, const TSlices& s) {
  std::printf("%s: median %.1f %% of one core (slices %s)", what, 100 * Median(s.Cpu), RangeText(s.Cpu, 100).c_str());
  if (!s.Frames.empty())
    std::printf(", %.1f frames/s on the screen (slices %s), longest still picture median %.0f ms (most %.0f ms)",
                Median(s.Frames), RangeText(s.Frames, 1).c_str(), 1000 * Median(s.Still),
                1000 * *std::max_element(s.Still.begin(), s.Still.end()));
  if (!s.Skipped.empty())
    std::printf(", pictures skipped median %.0f (most %.0f), damaged median %.0f (most %.0f)", Median(s.Skipped),
                *std::max_element(s.Skipped.begin(), s.Skipped.end()), Median(s.Damaged),
                *std::max_element(s.Damaged.begin(), s.Damaged.end()));
  if (!s.Resident.empty())
    std::printf("; Norvale's resident memory median %.1f MB, most %.1f MB", Median(s.Resident),
                *std::max_element(s.Resident.begin(), s.Resident.end()));
  std::printf("\n");
}

void PrintRatio(const char* what, const std::vector<double>& ratios) {
  std::printf("%s: median %.2f (rounds %s)\n", what, Median(ratios), RangeText(ratios, 1).c_str());
}

// Norvale in its real window against the plain pipeline doing the same pixel work (one
// decoder thread, scaled to Norvale's picture size first, an X image sink on the same X
// server), in rounds. Each round measures Norvale's live view over a slice, then stops
// Norvale (SIGSTOP) while the plain pipeline plays its slice, and lets Norvale go on
// (SIGCONT) with a pause to settle. With timeShift the round goes on in Norvale alone:
// time shift (remote command 2000), its playback once the buffer is playable (3000), a
// slice of playback, and back to live view (1002). The ratios are taken round by round.
// The playback slice starts a few seconds after Play; a slice longer than the buffer plays
// past the length the buffer had when the player opened it.
// Norvale is never stopped while it plays back: a clock that jumps by the stopped seconds
// would have the player drop every late frame and flatter it.
int RunLive(const std::vector<int>& counts, bool timeShift, int bufferSeconds) {
  const int rounds = counts.size() > 0 ? counts[0] : 9;
  const int sliceSeconds = counts.size() > 1 ? counts[1] : 10;
  constexpr auto kSettle = std::chrono::seconds(3);
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  const std::string programDir =
      dir && *dir ? std::string(dir) : fs::read_symlink("/proc/self/exe").parent_path().string();
  const TExpectedPicture expected = StoredChannelPicture(programDir);
  // The plain pipeline plays this service of this stream file.
  if (expected.Service != "Alpha One") Fail("the stored channel is " + expected.Service + ", not Alpha One");
  TXServer x;
  x.Start();
  UseServer(x);
  std::printf("Norvale in its real window against a plain pipeline (load%s)\n", bench::LoadAverageText().c_str());
  const std::string root = FreshFolders();
  TRunning running;
  const TStart start = StartOnce(x, programDir, root, 0, expected, running);
  std::printf("first picture %.0f ms after the panel's start\n", start.PictureMs);
  const auto window = x.TVWindow();
  if (running.TV < 0 || !window) {
    EndPrograms(programDir, running.Panel, running.TV, running.Out);
    Fail("Norvale's process or window is not known");
  }
  const int videoWidth = window->width - kFrameLeft - kFrameRight, videoHeight = window->height - kFrameTop - kFrameBottom;
  bench::TPlainSide plain(programDir + "/live_bench", programDir + "/streams/A1_10744H.ts", videoWidth, videoHeight, "x");
  // The plain pipeline's window shows its picture from its top left corner; it lies under
  // Norvale's window except while the plain pipeline plays.
  std::optional<TXServer::TTopLevel> plainWindow;
  const auto plainDeadline = bench::TClock::now() + kPictureTimeout;
  while (!(plainWindow = x.PlainWindow(videoWidth, videoHeight)) && bench::TClock::now() < plainDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!plainWindow) {
    EndPrograms(programDir, running.Panel, running.TV, running.Out);
    Fail("the plain pipeline shows no window");
  }
  x.Stack(plainWindow->Id, false);
  const testsupport::TScreenArea tvNoise = TVPictureArea(*window, kNoiseX, kNoiseY, kNoiseWidth, kNoiseHeight);
  const TSquareRow tvSquare = SquareRowOf(window->x + kFrameLeft, window->y + kFrameTop, videoWidth, videoHeight);
  const testsupport::TScreenArea plainNoise = PictureArea(plainWindow->Attributes.x, plainWindow->Attributes.y, videoWidth,
                                                          videoHeight, kNoiseX, kNoiseY, kNoiseWidth, kNoiseHeight);
  std::printf("%d rounds of %d s slices; Norvale's picture %dx%d, the plain pipeline's the same; frames on the screen "
              "counted by the changes of the picture's noise band, read 300 times a second\n",
              rounds, sliceSeconds, videoWidth, videoHeight);
  std::fflush(stdout);
  TSlices live, plainSlices, shifted;
  std::vector<double> liveRatios, shiftRatios;
  bool ok = true;
  std::this_thread::sleep_for(kSettle);
  for (int round = 1; round <= rounds && ok; ++round) {
    ok = MeasureNorvale(x, tvNoise, tvSquare, running.TV, sliceSeconds, live);
    if (!ok) break;
    ::kill(running.TV, SIGSTOP);
    x.Stack(plainWindow->Id, true);
    testsupport::TScreenChanges plainScreen(x.Name(), plainNoise);
    const double plainSeconds = plain.Run(sliceSeconds);
    plainSlices.AddScreen(plainScreen.Stop());
    x.Stack(plainWindow->Id, false);
    ::kill(running.TV, SIGCONT);
    if (plainSeconds < 0) {
      std::fprintf(stderr, "start_bench: the plain pipeline failed\n");
      ok = false;
      break;
    }
    plainSlices.Cpu.push_back(plainSeconds / sliceSeconds);
    liveRatios.push_back(live.Cpu.back() / plainSlices.Cpu.back());
    std::printf("round %d: live view %.1f %% of one core, %.1f frames/s on the screen, still at most %.0f ms, %.0f "
                "pictures skipped, %.0f damaged (resident %.1f MB), plain %.1f %%, %.1f frames/s, still at most %.0f ms, "
                "ratio %.2f",
                round, 100 * live.Cpu.back(), live.Frames.back(), 1000 * live.Still.back(), live.Skipped.back(),
                live.Damaged.back(), live.Resident.back(), 100 * plainSlices.Cpu.back(), plainSlices.Frames.back(),
                1000 * plainSlices.Still.back(), liveRatios.back());
    std::this_thread::sleep_for(kSettle);
    if (timeShift) {
      SendCommand(programDir, 2000, running.Out);
      std::this_thread::sleep_for(std::chrono::seconds(bufferSeconds));
      SendCommand(programDir, 3000, running.Out);
      std::this_thread::sleep_for(kSettle);
      ok = MeasureNorvale(x, tvNoise, tvSquare, running.TV, sliceSeconds, shifted);
      SendCommand(programDir, 1002, running.Out);
      if (!ok) break;
      shiftRatios.push_back(shifted.Cpu.back() / live.Cpu.back());
      std::printf("; time-shift playback %.1f %%, %.1f frames/s, still at most %.0f ms, %.0f pictures skipped, %.0f "
                  "damaged (resident %.1f MB), against live view %.2f",
                  100 * shifted.Cpu.back(), shifted.Frames.back(), 1000 * shifted.Still.back(), shifted.Skipped.back(),
                  shifted.Damaged.back(), shifted.Resident.back(), shiftRatios.back());
      std::this_thread::sleep_for(kSettle);
    }
    std::printf(" (load%s)\n", bench::LoadAverageText().c_str());
    std::fflush(stdout);
  }
  EndPrograms(programDir, running.Panel, running.TV, running.Out);
  if (!ok) {
    std::fprintf(stderr, "start_bench: Norvale ended\n");
    return 1;
  }
  PrintSide("live view, Norvale", live);
  PrintSide("live view, plain pipeline", plainSlices);
  PrintRatio("live view, Norvale / plain pipeline", liveRatios);
  if (timeShift) {
    PrintSide("time-shift playback, Norvale", shifted);
    PrintRatio("time-shift playback / live view, Norvale's CPU time", shiftRatios);
  }
  std::printf("(load%s)\n", bench::LoadAverageText().c_str());
  return 0;
}

// Norvale's resident memory over a long use in its real window: a channel change (remote
// command 4001, the next channel) every changeSeconds, and every fifth minute a time shift
// with half a minute of its playback and back to live view. The memory is read every 30 s;
// flat means the last five minutes' median lies within a few MB of the median of minutes
// 5 to 10 (after the first time shift has made its buffers).
int RunSoak(const std::vector<int>& counts) {
  const int minutes = counts.size() > 0 ? counts[0] : 30;
  const int changeSeconds = counts.size() > 1 ? counts[1] : 20;
  constexpr int kSampleSeconds = 30;
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  const std::string programDir =
      dir && *dir ? std::string(dir) : fs::read_symlink("/proc/self/exe").parent_path().string();
  const TExpectedPicture expected = StoredChannelPicture(programDir);
  TXServer x;
  x.Start();
  UseServer(x);
  std::printf("Norvale's memory over %d minutes in its real window, a channel change every %d s (load%s)\n", minutes,
              changeSeconds, bench::LoadAverageText().c_str());
  const std::string root = FreshFolders();
  TRunning running;
  const TStart start = StartOnce(x, programDir, root, 0, expected, running);
  std::printf("first picture %.0f ms after the panel's start; resident %.1f MB\n", start.PictureMs,
              ResidentMB(running.TV));
  std::fflush(stdout);
  const auto begin = bench::TClock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(bench::TClock::now() - begin).count(); };
  std::vector<std::pair<double, double>> samples;  // minutes, MB
  int changes = 0, timeShifts = 0;
  double nextChange = changeSeconds, nextSample = kSampleSeconds, timeShiftAt = 60;
  // A time shift's steps, in seconds from its start: time shift, playback, back to live.
  constexpr std::array<std::pair<double, int>, 3> kTimeShiftSteps{{{0, 2000}, {10, 3000}, {40, 1002}}};
  size_t timeShiftStep = 0;
  bool ok = true;
  while (elapsed() < minutes * 60.0) {
    if (!Alive(running.TV)) {
      ok = false;
      break;
    }
    const double now = elapsed();
    if (now >= timeShiftAt + kTimeShiftSteps[timeShiftStep].first) {
      SendCommand(programDir, kTimeShiftSteps[timeShiftStep].second, running.Out);
      if (++timeShiftStep == kTimeShiftSteps.size()) {
        timeShiftStep = 0;
        ++timeShifts;
        timeShiftAt += 300;
        nextChange = elapsed() + changeSeconds;
      }
    } else if (timeShiftStep == 0 && now >= nextChange) {
      SendCommand(programDir, 4001, running.Out);
      ++changes;
      nextChange += changeSeconds;
    }
    if (elapsed() >= nextSample) {
      samples.emplace_back(elapsed() / 60, ResidentMB(running.TV));
      std::printf("  %5.1f min: %.1f MB (%d channel changes, %d time shifts; load%s)\n", samples.back().first,
                  samples.back().second, changes, timeShifts, bench::LoadAverageText().c_str());
      std::fflush(stdout);
      nextSample += kSampleSeconds;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EndPrograms(programDir, running.Panel, running.TV, running.Out);
  if (!ok || samples.empty()) {
    std::fprintf(stderr, "start_bench: Norvale ended during the run\n");
    return 1;
  }
  const auto medianBetween = [&](double from, double to) {
    std::vector<double> v;
    for (const auto& [m, mb] : samples)
      if (m >= from && m < to) v.push_back(mb);
    return Median(v);
  };
  double most = 0;
  for (const auto& s : samples) most = std::max(most, s.second);
  const double total = samples.back().first;
  std::printf("resident memory: minutes 5 to 10 median %.1f MB, last five minutes median %.1f MB, most %.1f MB\n",
              medianBetween(5, 10), medianBetween(total - 5, total + 1), most);
  std::printf("%d channel changes and %d time shifts with playback in %.1f minutes (load%s)\n", changes, timeShifts,
              total, bench::LoadAverageText().c_str());
  return 0;
}

// The bench itself; Fail ends it.
int Run(int argc, char** argv) {
  std::vector<int> counts;
  std::string againstDir;
  bool live = false, timeShift = false, soak = false;
  int bufferSeconds = 8;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--against" && i + 1 < argc) againstDir = argv[++i];
    else if (std::string_view(argv[i]) == "--live") live = true;
    else if (std::string_view(argv[i]) == "--time-shift") timeShift = true;
    else if (std::string_view(argv[i]) == "--buffer" && i + 1 < argc) bufferSeconds = std::max(4, std::atoi(argv[++i]));
    else if (std::string_view(argv[i]) == "--soak") soak = true;
    else counts.push_back(std::max(1, std::atoi(argv[i])));
  }
  if (live) return RunLive(counts, timeShift, bufferSeconds);
  if (soak) return RunSoak(counts);
  const int laterRuns = counts.size() > 0 ? counts[0] : 5;
  const int freshRuns = counts.size() > 1 ? counts[1] : 1;
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  std::vector<TSide> sides;
  sides.emplace_back("this build", dir && *dir ? std::string(dir) : fs::read_symlink("/proc/self/exe").parent_path().string());
  if (!againstDir.empty()) sides.emplace_back("against", againstDir);
  for (const TSide& side : sides)
    if (!fs::exists(side.ProgramDir + "/Deckhouse") || !fs::exists(side.ProgramDir + "/Norvale"))
      Fail("no Deckhouse and Norvale in " + side.ProgramDir);
  const TExpectedPicture expected = StoredChannelPicture(sides.front().ProgramDir);

  TXServer x;
  x.Start();
  UseServer(x);

  std::printf("start to picture of %s (load%s)\n", expected.Service.c_str(), bench::LoadAverageText().c_str());
  // With two builds their starts alternate, each pair in the other order than the last.
  const auto inTurn = [&](int round, const std::function<void(TSide&)>& run) {
    for (size_t k = 0; k < sides.size(); ++k) run(sides[round % 2 ? sides.size() - 1 - k : k]);
  };
  for (int i = 0; i < freshRuns; ++i)
    inTurn(i, [&](TSide& side) {
      side.Root = FreshFolders();
      side.Fresh.push_back(RunOnce(x, side.ProgramDir, side.Root, side.Runs++, expected));
      std::printf("  %s: fresh folders, start %d: %.0f ms\n", side.Label.c_str(), i + 1, side.Fresh.back().PictureMs);
      std::fflush(stdout);
    });
  for (int i = 0; i < laterRuns; ++i)
    inTurn(i, [&](TSide& side) {
      UseFolders(side.Root);
      side.Later.push_back(RunOnce(x, side.ProgramDir, side.Root, side.Runs++, expected));
      std::printf("  %s: later start %d: %.0f ms\n", side.Label.c_str(), i + 1, side.Later.back().PictureMs);
      std::fflush(stdout);
    });
  for (const TSide& side : sides) {
    std::vector<double> freshMs, laterMs;
    for (const auto& s : side.Fresh) freshMs.push_back(s.PictureMs);
    for (const auto& s : side.Later) laterMs.push_back(s.PictureMs);
    std::printf("\n%s (%s)\n", side.Label.c_str(), side.ProgramDir.c_str());
    std::printf("first start on fresh folders (median of %d): %.0f ms\n", freshRuns, Median(freshMs));
    std::printf("later starts (median of %d): %.0f ms  [min %.0f, max %.0f]\n", laterRuns, Median(laterMs),
                *std::min_element(laterMs.begin(), laterMs.end()), *std::max_element(laterMs.begin(), laterMs.end()));
    PrintStages("first start on fresh folders", side.Fresh);
    PrintStages("later starts", side.Later);
  }
  std::printf("(load%s)\n", bench::LoadAverageText().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "start_bench: %s\n", e.what());
    return 1;
  }
}
