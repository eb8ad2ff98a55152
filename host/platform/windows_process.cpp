#include "windows_process.hpp"

#include <windows.h>

namespace tovra::win {

std::wstring quoteArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quotation mark follows them: then each
    // is doubled, and the mark itself escaped.
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing mark follows: the backslashes before it are doubled.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = quoteArgument(program);
  for (const auto& argument : arguments) {
    line += L' ';
    line += quoteArgument(argument);
  }
  return line;
}

bool startHidden(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = commandLine(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // The program's own path is given, so nothing is looked up on the search
  // path; the command line is only the program's arguments.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::wstring systemProgram(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  std::wstring path = n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring(L"C:\\Windows\\System32");
  return path + L"\\" + name;
}

}  // namespace tovra::win
