// Text between the core's UTF-8 and the UTF-16 that Windows speaks, and the
// system's wording of an error code. For the Windows back-ends only.
#pragma once

#include <string>
#include <string_view>

namespace tovra::win {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// The system's text for an error code (GetLastError), without the line break
// it ends in; from `module`'s message table when given (WinHTTP keeps its own),
// else from the system's. Empty when neither has a text for it.
std::string messageText(unsigned long code, void* module = nullptr);

// messageText, or "error N" when there is none.
std::string errorText(unsigned long code, void* module = nullptr);

}  // namespace tovra::win
