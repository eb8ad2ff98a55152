#include <windows.h>

#include "message_box.hpp"
#include "windows_text.hpp"

namespace tovra::platform {

bool canOpenDisplay() { return true; }

bool messageBox(const std::string& text, BoxIcon icon) {
  UINT flags = icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION;
  return MessageBoxW(nullptr, win::widen(text).c_str(), L"tovra journal", MB_OK | flags) != 0;
}

}  // namespace tovra::platform
