#pragma once
// Captions of the agent's windows from the current language: a key that is missing keeps
// the built-in text. Fonts take the language's size.
#include <QString>
#include <string_view>

class QWidget;
class QAction;

// The widget's text (window title for a top-level window, text for labels, buttons, check
// boxes and group boxes) and, with withHint, its tool tip.
void SetCaption(QWidget* widget, std::string_view key, bool withHint = false);
void SetCaption(QAction* item, std::string_view key, bool withHint = false);
// The caption of key, or fallback when the language lacks it.
QString CaptionOr(std::string_view key, const QString& fallback);
