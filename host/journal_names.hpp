// The forms of the names a journal's records use: a day's date key and a
// screenshot's file name. Shared by the natives, which take them from the
// page, and the backups, which take them from an archive.
#pragma once

#include <string_view>

namespace tovra {

// DDDD-DD-DD: the form only, not a real date.
bool isDateKey(std::string_view s);

// DDDD-DD-DD-<1..20 digits>.jpg: a screenshot in images/.
bool isImageName(std::string_view s);

}  // namespace tovra
