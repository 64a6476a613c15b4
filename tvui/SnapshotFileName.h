#pragma once
// The save dialog of the snapshot windows: a name proposed from the product and the time,
// JPEG and bitmap filters, and the extension of the chosen filter added on request.
#include <QDateTime>
#include <functional>
#include <string>
#include <string_view>

class QWidget;

inline constexpr const char* kSnapshotJpegFilter = "Jpeg files (*.jpg *.jpeg)";
inline constexpr const char* kSnapshotBitmapFilter = "Bitmap files (*.bmp)";

// The product type name + "_yyyymmdd_hhmmss".
std::string ProposedSnapshotFileName(const QDateTime& now);
// With addExtension and a name without an extension: ".jpg" for the JPEG filter, else ".bmp".
std::string CompleteSnapshotFileName(std::string_view name, bool jpegFilter, bool addExtension);
// The chosen name; empty when cancelled.
std::string AskSnapshotFileName(QWidget* owner, bool addExtension);
// Tests answer the dialog here instead (owner, add extension).
extern std::function<std::string(QWidget*, bool)> SnapshotFileNameAsker;
