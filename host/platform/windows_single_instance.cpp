#include <windows.h>

#include "single_instance.hpp"

namespace tovra::platform {

Instance claimSingleInstance() {
  // "Local\": one per signed-in session's desktop. The handle is never closed,
  // so the mutex lives exactly as long as this process, however it ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\TovraJournalSingleInstance");
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return Instance::AlreadyRunning;
  return Instance::First;
}

}  // namespace tovra::platform
