#pragma once
// Bringing the running instance to the front when a second one starts: the second instance
// broadcasts a registered message, and the procedure that the main window puts in front of
// its own answers it.
#include <cstdint>
#include <functional>
#include <string_view>

#include "Messaging.h"

class QWidget;

// Raises the window and gives it the input focus; true when it is shown and was brought
// to the front.
bool ForceForegroundWindow(QWidget* window);

// The procedure for the activation message: a minimised main form becomes normal and the
// application is restored, then an existing main form is brought to the front
// (ForceForegroundWindow); the message returns 0. Every other message goes to previous.
platform::TWindowProc MainWindowProc(platform::UINT activationMessage, std::function<QWidget*()> mainForm,
                                     platform::TWindowProc previous);

// Registers the message named messageName and puts MainWindowProc in front of the
// window's procedure. Returns the message number.
platform::UINT InstallMainWindowProc(platform::TWindowHandle& window, std::string_view messageName,
                                     std::function<QWidget*()> mainForm);

// Activations served in this process. Each is also written as a line to the file that
// TAVELO_ACTIVATION_LOG names, when it is set, so tests see them from outside.
int32_t ActivationCount();
