#include "XShmPresenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "media/VideoRenderer.h"

namespace {

constexpr unsigned long kRedMask = 0xFF0000, kGreenMask = 0x00FF00, kBlueMask = 0x0000FF;

// What the error handlers note on a presenter's connection for its own thread to find.
struct TConnectionState {
  std::atomic<bool> Failed{false};  // an X error since the last look
  // The connection is lost for good. Xlib leaves a lost connection locked for the thread
  // that met the loss: any other thread that touches it waits for ever, so nothing does.
  std::atomic<bool> Broken{false};
};

// The presenters' connections. Their X errors (a window that went away between the target
// and the put, a server that cannot reach the shared memory) are expected: each is noted on
// its connection and dropped; errors of other connections go to the handler there was.
struct TConnections {
  std::mutex Mutex;
  std::vector<std::pair<Display*, TConnectionState*>> List;
  std::vector<Display*> Lost;  // lost connections, never closed (see TConnectionState)
  XErrorHandler PreviousHandler = nullptr;
  XIOErrorHandler PreviousIOHandler = nullptr;
};

// Never destroyed: when the X server ends, the toolkit calls exit() on the user-interface
// thread, and the static objects go while streaming threads still put frames.
TConnections& Connections() {
  union TStorage {
    TConnections Value;
    TStorage() : Value() {}
    ~TStorage() {}
  };
  static TStorage storage;
  return storage.Value;
}

// The state of a presenter's connection, else nullptr and the handler there was before.
template <typename THandler>
TConnectionState* StateOf(Display* display, THandler TConnections::*previous, THandler& before) {
  TConnections& connections = Connections();
  std::lock_guard lock(connections.Mutex);
  for (const auto& [own, state] : connections.List)
    if (own == display) return state;
  before = connections.*previous;
  return nullptr;
}

int OnXError(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  if (TConnectionState* state = StateOf(display, &TConnections::PreviousHandler, previous)) {
    state->Failed.store(true);
    return 0;
  }
  return previous ? previous(display, error) : 0;
}

// A presenter's connection that breaks (the X server ended) must not end the process: Xlib
// would call exit() on the streaming thread that put the frame, while the user-interface
// thread ends the program for its own connection, and the two would wait for each other in
// the teardown. The connection is noted as lost and frames go nowhere until the presenter
// is closed; the program's own connection still ends it as before.
int OnXIOError(Display* display) {
  XIOErrorHandler previous = nullptr;
  if (TConnectionState* state = StateOf(display, &TConnections::PreviousIOHandler, previous)) {
    state->Broken.store(true);
    state->Failed.store(true);
    return 0;  // the connection's own exit handler, which ends nothing, comes next
  }
  return previous ? previous(display) : 0;
}

void KeepRunningOnLostConnection(Display*, void*) {}

bool FramesFit(const Visual* visual) {
  return visual && visual->c_class == TrueColor && visual->red_mask == kRedMask && visual->green_mask == kGreenMask &&
         visual->blue_mask == kBlueMask;
}

}  // namespace

struct TXShmPresenter::TDisplay {
  Display* X = nullptr;
  Visual* FrameVisual = nullptr;
  int Depth = 0;
  GC Gc = nullptr;
  XImage* Image = nullptr;
  XShmSegmentInfo Shm{};
  bool Attached = false;
  TConnectionState State;

  // True when no X error came since the last look.
  bool Sync() {
    if (State.Broken) return false;
    XSync(X, False);
    return !State.Failed.exchange(false);
  }
  ~TDisplay() {
    if (!X) return;
    {
      TConnections& connections = Connections();
      std::lock_guard lock(connections.Mutex);
      std::erase_if(connections.List, [this](const auto& c) { return c.first == X; });
      if (State.Broken) {
        connections.Lost.push_back(X);
        return;
      }
    }
    if (Gc) XFreeGC(X, Gc);
    XCloseDisplay(X);
  }
};

std::unique_ptr<TXShmPresenter> TXShmPresenter::Open() {
  auto display = std::make_unique<TDisplay>();
  display->X = XOpenDisplay(nullptr);
  if (!display->X) return nullptr;
  {
    TConnections& connections = Connections();
    std::lock_guard lock(connections.Mutex);
    if (connections.List.empty()) {
      const XErrorHandler previous = XSetErrorHandler(&OnXError);
      if (previous != &OnXError) connections.PreviousHandler = previous;
      const XIOErrorHandler previousIO = XSetIOErrorHandler(&OnXIOError);
      if (previousIO != &OnXIOError) connections.PreviousIOHandler = previousIO;
    }
    connections.List.emplace_back(display->X, &display->State);
  }
  XSetIOErrorExitHandler(display->X, &KeepRunningOnLostConnection, nullptr);
  const int screen = DefaultScreen(display->X);
  display->FrameVisual = DefaultVisual(display->X, screen);
  display->Depth = DefaultDepth(display->X, screen);
  if (!XShmQueryExtension(display->X) || display->Depth != 24 || !FramesFit(display->FrameVisual)) return nullptr;
  std::unique_ptr<TXShmPresenter> presenter(new TXShmPresenter(std::move(display)));
  // A server on another machine knows the extension but cannot reach this one's memory.
  std::lock_guard lock(presenter->mutex_);
  if (!presenter->EnsureImage(16, 16)) return nullptr;
  return presenter;
}

TXShmPresenter::TXShmPresenter(std::unique_ptr<TDisplay> display) : display_(std::move(display)) {}

TXShmPresenter::~TXShmPresenter() {
  std::lock_guard lock(mutex_);
  ReleaseImage();
}

void TXShmPresenter::SetTarget(std::optional<TTarget> target) {
  std::lock_guard lock(mutex_);
  if (target == target_) return;
  target_ = std::move(target);
  targetUsable_ = ApplyTarget();
}

// The window's pixels must be the frames' (a window of another depth or visual refuses the
// image); the clip leaves out what lies over the window.
bool TXShmPresenter::ApplyTarget() {
  if (display_->State.Broken) return false;
  if (!target_ || target_->Area.isEmpty() || target_->Visible.isEmpty()) return false;
  TDisplay& d = *display_;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d.X, target_->Window, &attributes) || attributes.depth != d.Depth ||
      !FramesFit(attributes.visual)) {
    d.State.Failed = false;
    return false;
  }
  if (d.Gc) XFreeGC(d.X, d.Gc);
  d.Gc = XCreateGC(d.X, target_->Window, 0, nullptr);
  XSetGraphicsExposures(d.X, d.Gc, False);
  std::vector<XRectangle> rectangles;
  for (const QRect& r : target_->Visible)
    rectangles.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()), static_cast<unsigned short>(r.width()),
                          static_cast<unsigned short>(r.height())});
  XSetClipRectangles(d.X, d.Gc, 0, 0, rectangles.data(), static_cast<int>(rectangles.size()), Unsorted);
  return d.Sync();
}

bool TXShmPresenter::EnsureImage(int32_t width, int32_t height) {
  TDisplay& d = *display_;
  if (d.Image && d.Image->width == width && d.Image->height == height) return true;
  ReleaseImage();
  d.Image = XShmCreateImage(d.X, d.FrameVisual, static_cast<unsigned>(d.Depth), ZPixmap, nullptr, &d.Shm,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!d.Image) return false;
  if (d.Image->bits_per_pixel != 32 || d.Image->byte_order != LSBFirst || d.Image->bytes_per_line < width * 4) {
    ReleaseImage();
    return false;
  }
  d.Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(d.Image->bytes_per_line) * static_cast<size_t>(height),
                       IPC_CREAT | 0600);
  if (d.Shm.shmid < 0) {
    ReleaseImage();
    return false;
  }
  void* memory = shmat(d.Shm.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(d.Shm.shmid, IPC_RMID, nullptr);
    d.Shm.shmid = -1;
    ReleaseImage();
    return false;
  }
  d.Shm.shmaddr = d.Image->data = static_cast<char*>(memory);
  d.Shm.readOnly = True;
  XShmAttach(d.X, &d.Shm);
  d.Attached = d.Sync();
  // Gone from the system once both sides let go of it, even if this process dies.
  shmctl(d.Shm.shmid, IPC_RMID, nullptr);
  if (!d.Attached) {
    ReleaseImage();
    return false;
  }
  return true;
}

void TXShmPresenter::ReleaseImage() {
  TDisplay& d = *display_;
  if (d.Attached && !d.State.Broken) {
    XShmDetach(d.X, &d.Shm);
    d.Sync();
  }
  d.Attached = false;
  if (d.Shm.shmaddr) shmdt(d.Shm.shmaddr);
  if (d.Image) {
    d.Image->data = nullptr;  // the shared memory is not the image's to free
    XDestroyImage(d.Image);
  }
  d.Image = nullptr;
  d.Shm = {};
}

bool TXShmPresenter::Put(const platform::media::TVideoFrame& frame) {
  std::lock_guard lock(mutex_);
  if (!targetUsable_ || !target_) return false;
  const QRect area = target_->Area;
  if (frame.Width != area.width() || frame.Height != area.height() || frame.Stride < frame.Width * 4 ||
      frame.Pixels.size() < static_cast<size_t>(frame.Stride) * static_cast<size_t>(frame.Height))
    return false;
  if (!EnsureImage(frame.Width, frame.Height)) return false;
  TDisplay& d = *display_;
  const size_t row = static_cast<size_t>(frame.Width) * 4;
  for (int32_t y = 0; y < frame.Height; ++y)
    std::memcpy(d.Image->data + static_cast<ptrdiff_t>(y) * d.Image->bytes_per_line,
                frame.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.Stride), row);
  XShmPutImage(d.X, target_->Window, d.Gc, d.Image, 0, 0, area.x(), area.y(), static_cast<unsigned>(frame.Width),
               static_cast<unsigned>(frame.Height), False);
  // The server has read the image before the next frame is written into it.
  if (!d.Sync()) {
    targetUsable_ = false;
    return false;
  }
  return true;
}
