#include "DialogSupport.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include "MultiLangInfo.h"

void ApplyDialogFont(QWidget& dialog) {
  if (TheMultiLangInfo) ApplyLangFont(dialog);
}

QString CaptionOr(std::string_view key, const QString& fallback) {
  const QString caption = GetLangCaption(key);
  return caption.isEmpty() ? fallback : caption;
}

void ApplyCaption(QWidget* control, std::string_view key, bool withHint) { ApplyLangToControl(control, key, withHint); }

void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton("OK", &dialog);
  cancel = new QPushButton("Cancel", &dialog);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
