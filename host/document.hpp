// The user interface as one HTML text: a fixed head, the bridge shim, the
// page, joined in memory from the pieces the build placed in the executable.
#pragma once

#include <string>
#include <string_view>

namespace tovra {

namespace embedded {
std::string_view head();  // 283 bytes, ends with the shim's opening script tag
std::string_view shim();
std::string_view page();
}  // namespace embedded

// head + shim + "</script>" + page + "</body></html>"
std::string assembleDocument(std::string_view head, std::string_view shim, std::string_view page);

// The document from the embedded pieces.
std::string builtDocument();

}  // namespace tovra
