// ASCII character classes shared by the core's hand-written scanners. Locale
// free on purpose: std::isdigit and friends depend on the C locale.
#pragma once

namespace tovra::chars {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace tovra::chars
