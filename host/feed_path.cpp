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

}  // namespace tovra
