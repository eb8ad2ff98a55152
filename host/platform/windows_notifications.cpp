/*
 * Turns UTF-8 texts into balloons on a single notification-area icon. Texts are converted and cut
 * first, then copied into the fixed fields the shell takes. The added_ flag links the icon's
 * calls: show adds the icon while it is false, and the destructor and taskbarCreated act only once
 * it is true.
 */
#include "windows_notifications.hpp"

#include <cwchar>

#include "windows_text.hpp"

namespace tovra::win {
namespace {

// Makes a Persian line right to left whatever the system's own direction.
constexpr wchar_t kRightToLeftMark = 0x200F;
constexpr wchar_t kEllipsis = 0x2026;
// The app's one icon in the notification area.
constexpr UINT kIconId = 1;

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Copies text that fits (fitUnits made it so) into a fixed field, with its null.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
  // Balloon texts arrive already cut and pass unchanged; the tip is cut only here.
  std::wstring fitted = fitUnits(text, N - 1);
  std::wmemcpy(field, fitted.c_str(), fitted.size() + 1);
}

}  // namespace

std::wstring fitUnits(std::wstring_view text, std::size_t units) {
  if (text.size() <= units) return std::wstring(text);
  if (units == 0) return {};
  // One unit is kept for the ellipsis: "abcdef" cut to 4 units gives "abc" and the ellipsis.
  // Dropping a split pair's first half leaves the result one unit shorter.
  std::size_t cut = units - 1;
  if (cut > 0 && isHighSurrogate(text[cut - 1])) --cut;
  return std::wstring(text.substr(0, cut)) + kEllipsis;
}

BalloonText balloonText(std::string_view titleUtf8, std::string_view bodyUtf8) {
  std::wstring title = widen(titleUtf8);
  for (auto& c : title)
    if (c == L'\n' || c == L'\r') c = L' ';
  std::wstring text;
  std::wstring body = widen(bodyUtf8);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = body.find(L'\n', start);
    if (start > 0) text += L'\n';
    // An empty body still gets its mark, so szInfo is not empty, which the shell would take as
    // removing the balloon.
    text += kRightToLeftMark;
    text += body.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return {fitUnits(kRightToLeftMark + title, kBalloonTitleUnits - 1), fitUnits(text, kBalloonTextUnits - 1)};
}

NOTIFYICONDATAW balloonData(HWND window, UINT id, const BalloonText& balloon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  copyField(data.szInfoTitle, balloon.title);
  copyField(data.szInfo, balloon.text);
  return data;
}

TrayIcon::TrayIcon(HWND window, UINT message, HICON icon, std::wstring tip)
    : window_(window), message_(message), icon_(icon), tip_(std::move(tip)) {}

TrayIcon::~TrayIcon() {
  if (!added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

bool TrayIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = message_;
  data.hIcon = icon_;
  copyField(data.szTip, tip_);
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  added_ = true;
  // The version belongs to the added icon, so it is set after each successful NIM_ADD.
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  return true;
}

bool TrayIcon::show(const BalloonText& balloon) {
  if (!added_ && !add()) return false;
  NOTIFYICONDATAW data = balloonData(window_, kIconId, balloon);
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void TrayIcon::taskbarCreated() {
  if (!added_) return;
  // Cleared before adding, so that if add fails the next show tries again.
  added_ = false;
  add();
}

}  // namespace tovra::win
