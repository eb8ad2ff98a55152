// The app's window with its browser, as start-up uses it on every OS. Each
// OS's back-end defines createDesktopShell and browserMissingText:
// gtk_desktop.cpp (GTK and WebKitGTK), webview2_shell.cpp (Win32 and WebView2).
#pragma once

#include <memory>
#include <string>

#include "shell.hpp"

namespace tovra {

struct DesktopWindow {
  std::string title;
  int width = 0;  // initial outer size, centred on the primary screen
  int height = 0;
  std::string webDataFolder;  // the browser's own profile, storage and caches
  std::string closeScript;    // body of an async function the page finishes before the window closes
  int closeLimitMs = 3000;    // how long a close waits for it at most
};

class DesktopShell : public Shell {
 public:
  virtual void maximize() = 0;
  // The smallest outer size the user can drag the window to; the largest is not limited.
  virtual void setMinSize(int width, int height) = 0;
  // Closes the window; nothing happens when it is already gone.
  virtual void destroy() = 0;
};

// UI thread: the window with its browser, shown, or nothing when the browser
// engine cannot be started.
std::unique_ptr<DesktopShell> createDesktopShell(const DesktopWindow& window);

// What to tell the user when createDesktopShell gave nothing: which browser
// engine to install, and where to get it.
const char* browserMissingText();

}  // namespace tovra
