// How openUrl starts the Windows shell's URL handler, with the program open to
// tests (a stand-in that records what it was given).
#pragma once

#include <string>

namespace tovra::win {

// Starts `program` (a full path) as openUrl starts rundll32: hidden, not
// waited for, with the two arguments "url.dll,FileProtocolHandler" and the
// address, each quoted by the command-line rules. False when it could not start.
bool startUrlHandler(const std::wstring& program, const std::string& url);

}  // namespace tovra::win
