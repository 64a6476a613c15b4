#include "SnapshotFileName.h"

#include <QFileDialog>
#include <cstdio>

#include "DataFolder.h"
#include "OEMInfo.h"
#include "SnapshotInfo.h"

std::function<std::string(QWidget*, bool)> SnapshotFileNameAsker;

std::string ProposedSnapshotFileName(const QDateTime& now) {
  const QDate d = now.date();
  const QTime t = now.time();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "_%4d%02d%02d_%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                t.second());
  return GetProductTypeName() + stamp;
}

std::string CompleteSnapshotFileName(std::string_view name, bool jpegFilter, bool addExtension) {
  std::string result(name);
  if (result.empty() || !addExtension) return result;
  const size_t slash = result.find_last_of('/');
  const size_t dot = result.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!hasExtension) result += jpegFilter ? ".jpg" : ".bmp";
  return result;
}

std::string AskSnapshotFileName(QWidget* owner, bool addExtension) {
  if (SnapshotFileNameAsker) return SnapshotFileNameAsker(owner, addExtension);
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({kSnapshotJpegFilter, kSnapshotBitmapFilter});
  // The dialog starts in the snapshot folder, not in the process's working folder; a
  // snapshot folder not there yet is made, one level, as a snapshot in a centre mode makes it
  // (the dialog would start in the working folder otherwise).
  if (TheSnapshotInfo && !TheSnapshotInfo->SaveFolder.empty()) {
    EnsureFolder(TheSnapshotInfo->SaveFolder);
    dialog.setDirectory(QString::fromLocal8Bit(TheSnapshotInfo->SaveFolder.c_str()));
  }
  dialog.selectFile(QString::fromStdString(ProposedSnapshotFileName(QDateTime::currentDateTime())));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return CompleteSnapshotFileName(dialog.selectedFiles().front().toStdString(),
                                  dialog.selectedNameFilter() == kSnapshotJpegFilter, addExtension);
}
