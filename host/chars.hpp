// ASCII character classes shared by the core's hand-written scanners. Locale
// free on purpose: std::isdigit and friends depend on the C locale.
#pragma once

#include <string_view>

namespace tovra::chars {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// A hex digit's value; -1 for any other character.
constexpr int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether UTF-8 text holds a letter of the Arabic script (U+0600 to U+06FF and
// U+0750 to U+077F, where Persian's letters are): such a text reads right to left.
constexpr bool hasArabicScript(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    auto lead = static_cast<unsigned char>(text[i]);
    auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    if ((lead >= 0xD8 && lead <= 0xDB) || (lead == 0xDD && next >= 0x90)) return true;
  }
  return false;
}

}  // namespace tovra::chars
