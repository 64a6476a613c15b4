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
  const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
  return bytes.toStdString();
}

}  // namespace platform
