/*
 * Turns dotted text into four-number versions and back. Both parsers cut their text with split and
 * read each part with number, so they accept the same digits; they differ in where the four parts
 * may stand.
 */
#include "runtime_version.hpp"

#include <vector>

namespace tovra {

namespace {

std::optional<std::uint32_t> number(std::string_view part) {
  // Nine digits reach at most 999999999, which fits 32 bits, so the sum below cannot overflow.
  if (part.empty() || part.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  // The rest after the last separator is kept even when empty: "1." gives "1" and "", and empty
  // text gives one empty part.
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

std::string RuntimeVersion::text() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
  auto parts = split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  RuntimeVersion version;
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = number(parts[i]);
    if (!value) return std::nullopt;
    version.parts[i] = *value;
  }
  return version;
}

std::optional<RuntimeVersion> versionOfFolder(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  std::size_t cut = path.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  auto parts = split(name, '.');
  std::optional<RuntimeVersion> found;
  for (std::size_t first = 0; first + 4 <= parts.size(); ++first) {
    RuntimeVersion version;
    bool all = true;
    for (std::size_t i = 0; i < 4 && all; ++i) {
      auto value = number(parts[first + i]);
      all = value.has_value();
      if (all) version.parts[i] = *value;
    }
    if (all) found = version;
  }
  return found;
}

}  // namespace tovra
