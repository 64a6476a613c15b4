#pragma once
// Keys a dialog answers beyond its own controls. A dialog whose only ways out are its
// buttons and its system menu stays open on Escape (Qt would close it as cancelled).
class QDialog;

namespace platform {

void KeepOpenOnEscape(QDialog& dialog);

}  // namespace platform
