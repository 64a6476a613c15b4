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

// The presenters' connections. Their X errors (a window that went away between the target
// and the put, a server that cannot reach the shared memory) are expected: each is noted on
// its connection and dropped; errors of other connections go to the handler there was.
std::mutex connectionsMutex;
std::vector<std::pair<Display*, std::atomic<bool>*>> connections;
XErrorHandler previousHandler = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  {
    std::lock_guard lock(connectionsMutex);
    for (const auto& [own, failed] : connections)
      if (own == display) {
        failed->store(true);
        return 0;
      }
  }
  return previousHandler ? previousHandler(display, error) : 0;
}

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
  std::atomic<bool> Failed{false};

  // True when no X error came since the last look.
  bool Sync() {
    XSync(X, False);
    return !Failed.exchange(false);
  }
  ~TDisplay() {
    if (!X) return;
    {
      std::lock_guard lock(connectionsMutex);
      std::erase_if(connections, [this](const auto& c) { return c.first == X; });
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
    std::lock_guard lock(connectionsMutex);
    if (connections.empty()) {
      const XErrorHandler previous = XSetErrorHandler(&OnXError);
      if (previous != &OnXError) previousHandler = previous;
    }
    connections.emplace_back(display->X, &display->Failed);
  }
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
  if (!target_ || target_->Area.isEmpty() || target_->Visible.isEmpty()) return false;
  TDisplay& d = *display_;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d.X, target_->Window, &attributes) || attributes.depth != d.Depth ||
      !FramesFit(attributes.visual)) {
    d.Failed = false;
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
  if (d.Attached) {
    XShmDetach(d.X, &d.Shm);
    d.Sync();
    d.Attached = false;
  }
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
