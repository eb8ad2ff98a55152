// Opens a web address in the user's default browser. Per OS; never waits and
// never reports: the caller has nothing to show for a failure.
#pragma once

#include <string>

namespace tovra::platform {

void openUrl(const std::string& url);

}  // namespace tovra::platform
