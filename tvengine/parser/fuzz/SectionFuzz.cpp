// Section readers and text conversion on arbitrary bytes, and the section reassembly on
// arbitrary payloads.
#include <cstdint>
#include <span>

#include "DvbText.h"
#include "PsiTables.h"
#include "SectionAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)ParsePat(bytes);
  (void)ParsePmt(bytes);
  (void)ParseSdt(bytes);
  (void)ParseEit(bytes);
  (void)DvbTextToCp1252(bytes);

  // The same bytes cut into packet payloads; a payload's first byte decides whether it
  // starts a unit, and sections are read as they complete.
  TSectionAssembler assembler;
  size_t pos = 0;
  while (pos < size) {
    const size_t n = std::min<size_t>(184, size - pos);
    const bool unitStart = (data[pos] & 0x01) != 0;
    assembler.Feed(bytes.subspan(pos, n), unitStart, [](std::span<const uint8_t> section) {
      (void)ParsePat(section);
      (void)ParsePmt(section);
      (void)ParseSdt(section);
      (void)ParseEit(section);
    });
    pos += n;
  }
  return 0;
}
