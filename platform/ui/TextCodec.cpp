#include "TextCodec.h"

#include <QByteArray>
#include <QTextCodec>

namespace platform {

QString FromSingleByte(std::string_view text, const char* codePage) {
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  QTextCodec* codec = QTextCodec::codecForName(codePage);
  return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

std::string ToSingleByte(const QString& text, const char* codePage) {
  QTextCodec* codec = QTextCodec::codecForName(codePage);
  // A letter typed or pasted as a base letter and a combining accent is one character of
  // the code page; composed first, it is stored as that byte and not as the letter and "?".
  const QString composed = text.normalized(QString::NormalizationForm_C);
  const QByteArray bytes = codec ? codec->fromUnicode(composed) : composed.toLatin1();
  return bytes.toStdString();
}

}  // namespace platform
