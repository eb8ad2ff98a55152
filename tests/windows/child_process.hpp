// Starting test programs under Windows: a child with its own environment,
// current folder and pipes, and waiting on it with time limits.
#pragma once

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tovra::test {

// The folder the running test program lies in.
inline std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// This process's environment with some variables replaced (a value) or
// removed (nothing), as a block for CreateProcessW.
inline std::wstring environmentWith(const std::map<std::wstring, std::optional<std::wstring>>& changes) {
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    std::wstring item(entry);
    std::wstring name = item.substr(0, item.find(L'=', 1));
    bool changed = false;
    for (const auto& change : changes) changed = changed || _wcsicmp(change.first.c_str(), name.c_str()) == 0;
    if (!changed) block += item + L'\0';
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : changes)
    if (value) block += name + L"=" + *value + L'\0';
  block += L'\0';
  return block;
}

class Child {
 public:
  // Starts `commandLine`; with `pipes`, its standard input and output are
  // pipes to this process. Empty `environment` or `folder`: this process's.
  Child(const std::wstring& commandLine, const std::wstring& environment = {}, const std::wstring& folder = {},
        bool pipes = false) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (pipes) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      HANDLE childIn = nullptr, childOut = nullptr;
      CreatePipe(&childIn, &input_, &inherit, 0);
      CreatePipe(&output_, &childOut, &inherit, 0);
      SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
      SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = childIn;
      startup.hStdOutput = childOut;
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      started_ = create(commandLine, environment, folder, startup, true);
      CloseHandle(childIn);
      CloseHandle(childOut);
    } else {
      started_ = create(commandLine, environment, folder, startup, false);
    }
  }
  ~Child() {
    if (process_.hProcess && !ended(0)) TerminateProcess(process_.hProcess, 99);
    closeInput();
    if (output_) CloseHandle(output_);
    if (process_.hThread) CloseHandle(process_.hThread);
    if (process_.hProcess) CloseHandle(process_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }

  // One line of its output, without the line end; nothing when none came in time.
  std::optional<std::string> readLine(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      DWORD available = 0;
      if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
      if (available == 0) {
        Sleep(10);
        continue;
      }
      char buf[256];
      DWORD n = 0;
      if (!ReadFile(output_, buf, available < sizeof buf ? available : sizeof buf, &n, nullptr)) return std::nullopt;
      pending_.append(buf, n);
    }
    return std::nullopt;
  }

  // Ends its standard input, which the claiming helper waits for.
  void closeInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
  }
  bool ended(DWORD waitMs) { return WaitForSingleObject(process_.hProcess, waitMs) == WAIT_OBJECT_0; }
  // Ends it at once, as a crash would.
  void kill() {
    TerminateProcess(process_.hProcess, 1);
    ended(INFINITE);
  }
  std::optional<DWORD> exitCode() {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.hProcess, &code) || code == STILL_ACTIVE) return std::nullopt;
    return code;
  }

 private:
  bool create(const std::wstring& commandLine, const std::wstring& environment, const std::wstring& folder,
              STARTUPINFOW& startup, bool inherit) {
    std::wstring line = commandLine;
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &process_) != 0;
  }

  PROCESS_INFORMATION process_{};
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::string pending_;
  bool started_ = false;
};

}  // namespace tovra::test
