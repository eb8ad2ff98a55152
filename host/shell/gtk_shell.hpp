// The desktop window on Linux: a GTK 3 window holding one WebKitGTK web view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_shell.hpp"

namespace tovra {

struct WindowSettings {
  std::string title;
  int width = 0;   // initial size, centred on the primary monitor
  int height = 0;
  std::vector<std::string_view> iconPngs;  // the window icon at several sizes
  std::string webDataFolder;               // the browser's storage and cache
  std::string channelScript;               // runs at document start in every page
  std::string closeScript;                 // body of an async function the page finishes before the window closes
  int closeLimitMs = 3000;                 // how long a close waits for it at most
  std::string baseUri;                     // gives the loaded document its origin
};

class GtkShell : public DesktopShell {
 public:
  // The window with its web view, shown, or nothing when it cannot be made.
  static std::unique_ptr<GtkShell> create(const WindowSettings& settings);
  ~GtkShell() override;

  void maximize() override;
  void setMinSize(int width, int height) override;

  void evaluate(const std::string& script) override;
  void wake() override;
  void load(const std::string& html) override;
  void run() override;
  void destroy() override;
  // Reads GTK's CLIPBOARD selection through the loop: an image (PNG as it
  // is, another kind decoded and encoded as PNG), else a text/uri-list.
  void readClipboardImage(std::function<void(ClipboardContent)> done) override;
  // GtkFileChooserNative, modal to the window (gtk_file_dialog.cpp).
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override;
  // Through the freedesktop notification service (linux_notifications.cpp);
  // a click presents the window, with the service's activation token.
  void notify(const Notification& note, std::function<void()> clicked) override;
  // A GLib timeout on the default main context.
  void setAlarm(std::int64_t ms, std::function<void()> ring) override;

  struct Parts;

 private:
  explicit GtkShell(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tovra
