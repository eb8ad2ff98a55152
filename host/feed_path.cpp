#include "chars.hpp"
#include "feed_client.hpp"

namespace tovra {

bool isFeedPath(std::string_view path) {
  if (path == "calendar.json") return true;
  // monthly/DDDD-DD.json
  constexpr std::string_view form = "monthly/0000-00.json";
  if (path.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '0' ? !chars::isDigit(path[i]) : path[i] != form[i]) return false;
  }
  return true;
}

std::string statusError(long status, std::string_view retryAfter) {
  std::string text = "http " + std::to_string(status);
  auto first = retryAfter.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return text;
  auto last = retryAfter.find_last_not_of(" \t\r\n");
  std::string_view seconds = retryAfter.substr(first, last - first + 1);
  // Delta-seconds only, and no more digits than any sane wait has (an HTTP
  // date is left out: the page then backs off by its own rule).
  if (seconds.size() > 9) return text;
  for (char c : seconds)
    if (!chars::isDigit(c)) return text;
  return text + " (Retry-After: " + std::string(seconds) + ")";
}

std::optional<std::string> feedAddress(std::string_view path, const std::string& base,
                                       const std::string& weeklyExport) {
  if (path == kWeeklyExportPath) {
    if (weeklyExport.empty()) return std::nullopt;
    return weeklyExport;
  }
  if (!isFeedPath(path)) return std::nullopt;
  return base + std::string(path);
}

}  // namespace tovra
