/*
 * Puts the current language's caption on a widget or action, choosing the text property by widget
 * kind, and sets its hint as tool tip on request; a key the language lacks leaves everything
 * untouched.
 */
#include "AgentCaptions.h"

#include "MultiLangInfo.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

void SetCaption(QWidget* widget, std::string_view key, bool withHint) {
  if (!widget) return;
  QString caption;
  QString hint;
  if (!GetLangCaptionHint(key, caption, hint)) return;
  // A top-level window takes the title first; a widget of none of these kinds gets only the tool
  // tip and the language font.
  if (widget->isWindow())
    widget->setWindowTitle(caption);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(caption);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(caption);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(caption);
  if (withHint) widget->setToolTip(hint);
  ApplyLangFont(*widget);
}

void SetCaption(QAction* item, std::string_view key, bool withHint) {
  QString caption;
  QString hint;
  if (!item || !GetLangCaptionHint(key, caption, hint)) return;
  item->setText(caption);
  if (withHint) item->setToolTip(hint);
}

QString CaptionOr(std::string_view key, const QString& fallback) {
  const QString caption = GetLangCaption(key);
  return caption.isEmpty() ? fallback : caption;
}
