// Local files named by file: URIs, as a desktop hands them over when files are
// dragged from a file manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// The local path a file: URI names: "file:///home/a%20b.png" gives
// "/home/a b.png". The host part must be empty or "localhost"; escapes are
// decoded, and a NUL, a bad escape, a query or anything but an absolute path
// gives nothing. With `windows`, "file:///C:/x/y.png" gives "C:\x\y.png" and a
// path without a drive letter gives nothing.
std::optional<std::string> pathOfFileUri(std::string_view uri, bool windows);

}  // namespace tovra
