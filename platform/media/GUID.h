#pragma once
// A 128-bit class, interface or format identifier, written as text in the usual
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::media {

struct TGUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};

  // Parses "{...}" (braces optional, hex digits of either case); nullopt for anything else.
  static std::optional<TGUID> Parse(std::string_view text);
  // Like Parse for texts known to be valid (constants); a malformed text gives the null GUID.
  static TGUID FromString(std::string_view text);
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  std::string ToString() const;
  bool IsNull() const { return *this == TGUID{}; }

  friend auto operator<=>(const TGUID&, const TGUID&) = default;
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

inline constexpr TGUID GUID_NULL{};

namespace detail {
constexpr uint32_t HexDigit(char c) {
  return c >= '0' && c <= '9' ? uint32_t(c - '0')
         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                : throw "not a hex digit";
}
constexpr uint32_t Hex(const char* s, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = v << 4 | HexDigit(s[i]);
  return v;
}
}  // namespace detail

// Compile-time GUID from its "{...}" text: Guid("{79376820-07D0-11CF-A24D-0020AFD79767}").
consteval TGUID Guid(const char (&s)[39]) {
  const char* p = s + 1;
  return TGUID{detail::Hex(p, 8),
               uint16_t(detail::Hex(p + 9, 4)),
               uint16_t(detail::Hex(p + 14, 4)),
               {uint8_t(detail::Hex(p + 19, 2)), uint8_t(detail::Hex(p + 21, 2)),
                uint8_t(detail::Hex(p + 24, 2)), uint8_t(detail::Hex(p + 26, 2)),
                uint8_t(detail::Hex(p + 28, 2)), uint8_t(detail::Hex(p + 30, 2)),
                uint8_t(detail::Hex(p + 32, 2)), uint8_t(detail::Hex(p + 34, 2))}};
}

struct TGUIDHash {
  size_t operator()(const TGUID& g) const noexcept {
    uint64_t h = (uint64_t{g.Data1} << 32) ^ (uint64_t{g.Data2} << 16) ^ g.Data3;
    for (uint8_t b : g.Data4) h = h * 1099511628211ULL ^ b;
    return std::hash<uint64_t>{}(h);
  }
};

}  // namespace platform::media
