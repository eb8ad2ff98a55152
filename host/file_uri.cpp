/*
 * Turns a file: URI into a local path: prefix and host are checked first, then the rest is
 * percent-decoded byte by byte, and the Windows form is reshaped last. A failed check gives
 * nothing, never a partial path.
 */
#include "file_uri.hpp"

#include "chars.hpp"

namespace tovra {

namespace {

// The prefix must be given in lower case, since only the text's letters are folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> pathOfFileUri(std::string_view uri, bool windows) {
  if (!startsWithNoCase(uri, "file://")) return std::nullopt;
  uri.remove_prefix(7);
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return std::nullopt;
  std::string_view encoded = uri.substr(slash);
  // Tested before decoding, so a file name may still hold these characters as %3F and %23.
  if (encoded.find_first_of("?#") != std::string_view::npos) return std::nullopt;

  std::string path;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size()) return std::nullopt;
      int high = chars::hexValue(encoded[i + 1]);
      int low = chars::hexValue(encoded[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so %00 is refused like a raw NUL.
    if (c == '\0') return std::nullopt;
    path += c;
  }
  if (!windows) return path;
  // "/C:/x" → "C:\x"
  if (path.size() < 4 || !chars::isAlpha(path[1]) || path[2] != ':' || path[3] != '/') return std::nullopt;
  path.erase(0, 1);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace tovra
