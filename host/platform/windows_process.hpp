// Starting a program on Windows without a shell: the command line is built
// from separate arguments, each quoted by the rules that CommandLineToArgvW
// and the C runtime use to split it again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra::win {

// One argument as it must appear on a command line so that it is read back
// unchanged: as it is when it holds no blank, tab, line break or quotation
// mark and is not empty; otherwise in quotation marks, with each quotation
// mark and the backslashes before it (or before the closing mark) escaped.
std::wstring quoteArgument(std::wstring_view argument);

// The command line for `program` and its arguments.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Starts `program` (a full path) with the arguments and its window hidden,
// and does not wait for it. False when it could not be started.
bool startHidden(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The system's own program `name` (for example L"rundll32.exe"), by its full
// path in the system folder, so no other folder can stand in for it.
std::wstring systemProgram(const wchar_t* name);

}  // namespace tovra::win
