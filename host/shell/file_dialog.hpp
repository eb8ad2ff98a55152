// What the back-ends make of a FileDialog's patterns; no toolkit headers.
#pragma once

#include <string>
#include <string_view>

#include "shell.hpp"

namespace tovra {

// The extension a Save adds to a name typed without one: "zip" when the first
// pattern is "*.zip" (letters and digits only after the dot); else "".
std::string defaultExtension(const FileDialog& dialog);

// The pattern with each ASCII letter matching either case ("*.zip" becomes
// "*.[zZ][iI][pP]"), for toolkits whose patterns are case-sensitive globs:
// a file saved as BACKUP.ZIP elsewhere is still offered.
std::string anyCasePattern(std::string_view pattern);

}  // namespace tovra
