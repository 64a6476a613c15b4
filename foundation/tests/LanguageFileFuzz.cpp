// Language files as bytes: one file, or two separated by a NUL byte. Every language is
// selected and every key found is looked up again.
#include "MultiLangInfo.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto info = TMultiLangInfo::CreateFromFile("");
  // Without a NUL, split is npos, so the whole input becomes one file and the second call is
  // skipped.
  const size_t split = text.find('\0');
  info->AddLanguageText(text.substr(0, split));
  if (split != std::string_view::npos) info->AddLanguageText(text.substr(split + 1));
  size_t selected = 0;
  for (const std::string& name : info->Languages) {
    // At most 16 languages and 64 lines per language are checked, which bounds the time each input
    // takes.
    if (++selected > 16) break;
    info->SelectLanguage(name);
    // Selecting a name taken from Languages must give a valid index.
    if (info->CurrentIndex < 0) __builtin_trap();
    for (size_t i = 0; i < info->CurrentLines.size() && i < 64; ++i) {
      const std::string& line = info->CurrentLines[i];
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      std::string caption;
      std::string hint;
      info->GetRawText(std::string_view(line).substr(0, equals), caption, hint);
      // The caption is the text before the first '@', so it can never contain one.
      if (caption.find('@') != std::string::npos) __builtin_trap();
      QString wideCaption;
      QString wideHint;
      info->GetText(std::string_view(line).substr(0, equals), wideCaption, wideHint);
    }
  }
  info->SelectLanguage("no such language");
  // size % 5 - 1 ranges from -1 to 3, so the index can be -1 or past the end of a short list.
  info->SelectLanguageIndex(static_cast<int32_t>(size % 5) - 1);
  return 0;
}
