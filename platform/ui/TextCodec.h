#pragma once
// Single-byte text of the system (Windows code pages) at the Qt boundary.
#include <QString>
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 unless another code page is named ("windows-1251", "GBK", ...). Every text
// the user types goes into stored single-byte text through ToSingleByte, so that
// FromSingleByte shows it again as typed; a character the code page lacks becomes "?".
QString FromSingleByte(std::string_view text, const char* codePage = "windows-1252");
std::string ToSingleByte(const QString& text, const char* codePage = "windows-1252");

}  // namespace platform
