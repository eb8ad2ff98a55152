#include "link_check.hpp"

namespace tovra {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every "%" must start a two-digit hex escape.
bool escapesValid(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

// RFC 3986 user information: unreserved, sub-delims, ":" and escapes.
bool userinfoValid(std::string_view s) {
  for (char c : s) {
    if (isAlpha(c) || isDigit(c)) continue;
    if (std::string_view("-._~!$&'()*+,;=:%@").find(c) == std::string_view::npos) return false;
  }
  return escapesValid(s);
}

}  // namespace

std::optional<std::string> allowedLink(std::string_view address) {
  for (char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;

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

  std::string_view host = authority;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    if (!userinfoValid(authority.substr(0, at))) return std::nullopt;
    host = authority.substr(at + 1);
  }
  bool known = false;
  for (auto allowed : kLinkHosts) known = known || host == allowed;
  if (!known) return std::nullopt;

  // Path and fragment must carry well-formed escapes; the query is free text.
  std::size_t hash = after.find('#');
  std::string_view beforeHash = after.substr(0, hash);
  std::string_view path = beforeHash.substr(0, beforeHash.find('?'));
  if (!escapesValid(path)) return std::nullopt;
  if (hash != std::string_view::npos && !escapesValid(after.substr(hash + 1))) return std::nullopt;

  return scheme + ":" + std::string(rest);
}

}  // namespace tovra
