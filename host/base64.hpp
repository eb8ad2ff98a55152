// Standard Base64 (RFC 4648 section 4, "=" fill), strict about its alphabet
// and fill, as the image functions need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra::base64 {

// Decodes text in whole four-character groups; line feeds and carriage returns
// anywhere are skipped. Any other character outside the alphabet, or missing or
// misplaced "=" fill, gives nothing.
std::optional<std::string> decode(std::string_view text);

std::string encode(std::string_view bytes);

}  // namespace tovra::base64
