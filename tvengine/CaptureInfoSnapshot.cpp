// The engine's frame grabs: the frame grabber, GrabFrame for the preview mosaic and the
// snapshots into the list or a file.
#include <QBuffer>
#include <algorithm>
#include <cstring>

#include "CaptureInfo.h"
#include "SampleGrabberEx.h"
#include "SnapshotInfo.h"
#include "VideoWindow.h"
#include "media/VideoRenderer.h"

using namespace platform::media;

namespace {

constexpr int32_t kMethodCurrentImage = 15;  // IVideoSet: the current picture as a bitmap
constexpr size_t kFileHeaderSize = 14;
constexpr int32_t kLargestBitmap = 64 * 1024 * 1024;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The decoder's current picture: its size first, then the bitmap behind a file header of
// our own, read as a BMP file. Null when the decoder has no such interface or no picture.
QImage DecoderPicture(const std::shared_ptr<IBaseFilter>& decoder) {
  auto videoSet = QueryInterface<IVendorInterface>(decoder, IID_IVideoSet);
  if (!videoSet) return {};
  int32_t size = 0;
  if (FAILED(videoSet->Invoke(kMethodCurrentImage, {&size, std::span<uint8_t>()})) || size <= 0 ||
      size > kLargestBitmap)
    return {};
  std::vector<uint8_t> block(static_cast<size_t>(size) + kFileHeaderSize);
  int32_t written = size;
  if (FAILED(videoSet->Invoke(kMethodCurrentImage, {&written, std::span<uint8_t>(block).subspan(kFileHeaderSize)})))
    return {};
  block[0] = 'B';
  block[1] = 'M';
  Put32(&block[2], static_cast<uint32_t>(block.size()));
  Put32(&block[6], 0);  // two reserved words
  Put32(&block[10], 54);
  QImage image;
  if (!image.loadFromData(block.data(), static_cast<int>(block.size()), "BMP")) return {};
  return image;
}

// The renderer's last frame (32-bit rows, top first) as a picture.
QImage RendererPicture(const std::shared_ptr<TVideoWindow>& window) {
  if (!window) return {};
  auto renderer = std::dynamic_pointer_cast<TVideoRenderer>(window->Renderer());
  if (!renderer) return {};
  const auto frame = renderer->LastFrame();
  if (!frame || frame->Width <= 0 || frame->Height <= 0 || frame->Stride < frame->Width * 4) return {};
  if (frame->Pixels.size() / static_cast<size_t>(frame->Stride) < static_cast<size_t>(frame->Height)) return {};
  const QImage view(frame->Pixels.data(), frame->Width, frame->Height, frame->Stride, QImage::Format_RGB32);
  return view.convertToFormat(QImage::Format_RGB888);  // a deep copy
}

}  // namespace

void TCaptureInfo::CreateFrameGrabber() {
  if (FrameGrabber && Graph) Graph->RemoveFilter(FrameGrabber);
  FrameGrabber = nullptr;
  FrameGrabberSource = nullptr;
  if (!Graph) return;
  try {
    auto source = std::make_shared<TSampleGrabberEx>(TSampleGrabberEx::YUY2);
    const std::string name = "Snapshot" + std::to_string(++GrabberFilterCounter);
    if (FAILED(Graph->AddFilter(source->Filter(), name))) return;
    FrameGrabber = source->Filter();
    FrameGrabberSource = std::move(source);
  } catch (const std::exception&) {
    // No grabber on this system: frames come from the decoder.
  }
}

// The picture as GrabFrame takes it; null when there is none.
static QImage CurrentPicture(TCaptureInfo& engine) {
  if (engine.FrameGrabberSource) {
    int32_t width = 0, height = 0;
    QImage image;
    if (engine.GetVideoSize(width, height) && engine.FrameGrabberSource->GetBitmap(width, height, image)) return image;
    return {};
  }
  QImage image = DecoderPicture(engine.VideoDecoder);
  if (image.isNull()) image = RendererPicture(engine.VideoWindow);
  return image;
}

bool TCaptureInfo::GrabFrame() {
  SnapshotImage = nullptr;
  try {
    QImage image = CurrentPicture(*this);
    const bool grabbed = !image.isNull();
    SnapshotImage = std::make_shared<QImage>(std::move(image));
    return grabbed;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCaptureInfo::SnapshotToFile(std::string_view name) {
  try {
    QImage image = CurrentPicture(*this);
    if (image.isNull()) {
      image = QImage(640, 480, QImage::Format_RGB888);
      image.fill(Qt::black);
    }
    if (!name.empty()) return SavePicture(image, name, name.size() >= 4 && name.substr(name.size() - 4) == ".jpg");
    if (!TheSnapshotInfo) return false;
    TheSnapshotInfo->Pictures.insert(TheSnapshotInfo->Pictures.begin(), std::move(image));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCaptureInfo::SnapshotToList() { return SnapshotToFile({}); }

void TCaptureInfo::SnapshotTimerTick() {
  if (SnapshotTimer) SnapshotTimer->Stop();
  ContinueSnapshotBurst();
}
