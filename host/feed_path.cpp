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
