#pragma once
// Helpers of the snapshot tests: an activity engine that allows every change, the store
// and the mode object for a test, the first bytes of a file and a decode with libjpeg.
#include <QImage>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "AllowingActivity.h"
#include "AppModeInfo.h"
#include "MainInfo.h"
#include "SnapshotInfo.h"

namespace snapshottest {

using ::TAllowingActivity;

// The snapshot store and the application mode for one test.
class TSnapshotScope {
 public:
  explicit TSnapshotScope(uint8_t appMode) {
    TheSnapshotInfo = std::make_unique<TSnapshotInfo>();
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = appMode;
  }
  ~TSnapshotScope() {
    TheSnapshotInfo.reset();
    TheAppModeInfo.reset();
    SnapshotHooks = {};
  }
};

inline std::string FirstBytes(const std::filesystem::path& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// A JPEG file decoded by libjpeg into RGB888 (null on any error).
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

inline QImage DecodeJpeg(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  jpeg_decompress_struct cinfo{};
  TJpegError error{};
  cinfo.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1); };
  // Only plain data lives across the jump.
  static thread_local QImage image;
  image = QImage();
  if (setjmp(error.Jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), QImage::Format_RGB888);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return image;
}

}  // namespace snapshottest
