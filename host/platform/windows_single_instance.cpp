#include <windows.h>

#include "files.hpp"
#include "single_instance.hpp"
#include "windows_text.hpp"

namespace tovra::platform {

Instance claimSingleInstance() {
  // "Local\": one per signed-in session's desktop. The handle is never closed,
  // so the mutex lives exactly as long as this process, however it ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TovraJournalSingleInstance");
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return Instance::AlreadyRunning;
  return Instance::First;
}

Instance claimDataFolder(const std::string& folder) {
  // Shared opening, exclusive byte lock: a second process can open the file
  // but never lock it. The handle is never closed; the system drops the lock
  // when the process ends.
  // Read access is enough for LockFileEx, so a lock file left read-only still serves.
  HANDLE file = CreateFileW(win::widen(fs::join(folder, "instance.lock")).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Instance::Unusable;
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    bool held = GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);
    return held ? Instance::AlreadyRunning : Instance::First;
  }
  return Instance::First;
}

}  // namespace tovra::platform
