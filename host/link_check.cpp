#include "link_check.hpp"

#include "chars.hpp"

namespace tovra {
namespace {

using chars::isAlpha;
using chars::isDigit;
using chars::isHex;

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// True when every character is one of RFC 3986's unreserved, sub-delims or
// `extra` characters, or part of a two-digit "%" escape. No raw space, quote,
// non-ASCII byte or second "#" gets through.
bool onlyUriChars(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> allowedLink(std::string_view address) {
  // scheme ":" "//" authority path-abempty [ "?" query ] [ "#" fragment ]
  auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(address[0])) return std::nullopt;
  std::string scheme;
  for (char c : address.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (scheme != "https") return std::nullopt;

  std::string_view rest = address.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  std::string_view tail = rest.substr(2);
  std::size_t authEnd = tail.find_first_of("/?#");
  std::string_view authority = tail.substr(0, authEnd);
  std::string_view after = authEnd == std::string_view::npos ? std::string_view{} : tail.substr(authEnd);

  // User information may stand before the host; it holds no "@" of its own.
  std::string_view host = authority;
  if (auto at = authority.find('@'); at != std::string_view::npos) {
    if (!onlyUriChars(authority.substr(0, at), ":")) return std::nullopt;
    host = authority.substr(at + 1);
  }
  // The host as written, compared exactly: a port or another spelling is not ours.
  bool known = false;
  for (auto allowed : kLinkHosts) known = known || host == allowed;
  if (!known) return std::nullopt;

  std::size_t hash = after.find('#');
  std::string_view beforeHash = after.substr(0, hash);
  std::size_t question = beforeHash.find('?');
  std::string_view path = beforeHash.substr(0, question);
  if (!onlyUriChars(path, ":@/")) return std::nullopt;
  if (question != std::string_view::npos && !onlyUriChars(beforeHash.substr(question + 1), ":@/?")) return std::nullopt;
  if (hash != std::string_view::npos && !onlyUriChars(after.substr(hash + 1), ":@/?")) return std::nullopt;

  return scheme + ":" + std::string(rest);
}

}  // namespace tovra
