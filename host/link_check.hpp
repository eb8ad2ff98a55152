// Which web addresses the page may hand to the user's browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// The hosts of the page's own links (calendar site, Telegram, Instagram),
// compared exactly: no other case, no port, no trailing dot.
inline constexpr std::string_view kLinkHosts[] = {"www.forexfactory.com", "t.me", "www.instagram.com"};

// Parses the address strictly as an RFC 3986 absolute URI. When it parses, its
// scheme is https in any case and its host (as written, port included, user
// information left out) is one of kLinkHosts, returns the address with the
// scheme written in lower case. Anything a strict parse refuses (raw spaces,
// quotes or non-ASCII bytes, a second "@" or "#", a broken "%" escape) is refused,
// so the address the browser gets is exactly the one checked.
std::optional<std::string> allowedLink(std::string_view address);

}  // namespace tovra
