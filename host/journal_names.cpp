/*
 * Checks names by form alone, character by character; both public tests build on the same date-key
 * prefix check, so 2024-99-99 passes in either.
 */
#include "journal_names.hpp"

#include "chars.hpp"

namespace tovra {
namespace {

bool digitsAt(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (i >= s.size() || !chars::isDigit(s[i])) return false;
  return true;
}

// The date-key part of both patterns: DDDD-DD-DD (form only, not a real date).
bool startsWithDateKey(std::string_view s) {
  return s.size() >= 10 && digitsAt(s, 0, 4) && s[4] == '-' && digitsAt(s, 5, 2) && s[7] == '-' &&
         digitsAt(s, 8, 2);
}

}  // namespace

// The exact size matters, because the prefix check alone accepts longer text.
bool isDateKey(std::string_view s) { return s.size() == 10 && startsWithDateKey(s); }

bool isImageName(std::string_view s) {
  // DDDD-DD-DD-<1..20 digits>.jpg
  constexpr std::string_view ext = ".jpg";
  if (!startsWithDateKey(s) || s.size() < 10 + 1 + 1 + ext.size() || s[10] != '-') return false;
  if (s.substr(s.size() - ext.size()) != ext) return false;
  // 11 is the date key and its hyphen: 2024-01-05-7.jpg has 16 characters, leaving 1 digit. The
  // minimum size tested above keeps this unsigned subtraction from wrapping.
  std::size_t digits = s.size() - 11 - ext.size();
  return digits >= 1 && digits <= 20 && digitsAt(s, 11, digits);
}

}  // namespace tovra
