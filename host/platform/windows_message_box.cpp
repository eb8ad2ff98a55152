#include <windows.h>

#include "../chars.hpp"
#include "message_box.hpp"
#include "windows_message_box.hpp"
#include "windows_text.hpp"

namespace tovra::platform {

bool canOpenDisplay() { return true; }

unsigned boxFlags(const std::string& text, BoxIcon icon) {
  UINT flags = MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION);
  // A Persian text is read right to left and aligned to the right.
  if (chars::hasArabicScript(text)) flags |= MB_RTLREADING | MB_RIGHT;
  return flags;
}

bool messageBox(const std::string& text, BoxIcon icon) {
  return MessageBoxW(nullptr, win::widen(text).c_str(), L"tovra journal", boxFlags(text, icon)) != 0;
}

}  // namespace tovra::platform
