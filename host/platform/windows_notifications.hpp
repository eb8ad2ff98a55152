// Desktop notifications on Windows: a balloon of the app's icon in the
// notification area (Shell_NotifyIconW, NIIF_INFO). A balloon needs no app
// identity: it works for the .exe started from anywhere, installed or not.
// Windows 10 and 11 show it as a toast under the program's name, with the
// system's notification sound, and keep it in the notification centre. A
// toast of our own would need an AppUserModelID carried by a Start-menu
// shortcut, which only the installer makes.
//
// Threads: the UI thread (the window's).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

namespace tovra::win {

// The balloon's fields hold this many UTF-16 units, their terminating null
// included (NOTIFYICONDATAW's szInfoTitle, szInfo and szTip).
inline constexpr std::size_t kBalloonTitleUnits = 64;
inline constexpr std::size_t kBalloonTextUnits = 256;
inline constexpr std::size_t kTipUnits = 128;

// A notification's texts as the balloon takes them: UTF-16 (bytes that are
// not UTF-8 become U+FFFD), each line led by U+200F so that Persian lines
// read right to left even on a left-to-right system, cut to fit its field
// with its null: between characters (never inside a surrogate pair), an
// ellipsis marking the cut.
struct BalloonText {
  std::wstring title;
  std::wstring text;
};
BalloonText balloonText(std::string_view titleUtf8, std::string_view bodyUtf8);

// At most `units` UTF-16 units of `text`, cut as balloonText cuts.
std::wstring fitUnits(std::wstring_view text, std::size_t units);

// The data that shows a balloon on the icon `id` of `window`: NIF_INFO with
// the texts and NIIF_INFO (the system's information icon; without
// NIIF_NOSOUND, the system's notification sound).
NOTIFYICONDATAW balloonData(HWND window, UINT id, const BalloonText& balloon);

// The app's icon in the notification area, added at the first balloon and
// removed with this object. Its messages come to `window` as `message`, with
// NOTIFYICON_VERSION_4's meaning (the event in LOWORD(lParam)).
class TrayIcon {
 public:
  TrayIcon(HWND window, UINT message, HICON icon, std::wstring tip);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Shows a balloon, adding the icon first when it is not there; false when
  // the notification area refused.
  bool show(const BalloonText& balloon);
  // The taskbar was made again (Explorer restarted): the icon is added again.
  void taskbarCreated();

 private:
  bool add();

  HWND window_;
  UINT message_;
  HICON icon_;
  std::wstring tip_;
  bool added_ = false;
};

}  // namespace tovra::win
