/*
 * Derives a default extension and a glob for either letter case from a dialog's patterns.
 */
#include "file_dialog.hpp"

#include "../chars.hpp"

namespace tovra {

std::string defaultExtension(const FileDialog& dialog) {
  if (dialog.patterns.empty()) return "";
  std::string_view pattern = dialog.patterns.front();
  // Shorter than three characters, nothing follows the "*.".
  if (pattern.size() < 3 || pattern.substr(0, 2) != "*.") return "";
  std::string_view ext = pattern.substr(2);
  for (char c : ext)
    if (!chars::isDigit(c) && !chars::isAlpha(c)) return "";
  return std::string(ext);
}

std::string anyCasePattern(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if (!chars::isAlpha(c)) {
      out += c;
      continue;
    }
    // Only bit 0x20 separates an ASCII letter's two cases: 'Z' is 0x5A, 'z' is 0x7A.
    char lower = static_cast<char>(c | 0x20);
    out += '[';
    out += lower;
    out += static_cast<char>(lower & ~0x20);
    out += ']';
  }
  return out;
}

}  // namespace tovra
