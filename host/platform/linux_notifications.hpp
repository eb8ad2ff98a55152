// Desktop notifications on Linux: plain GDBus calls to the freedesktop
// notification service (org.freedesktop.Notifications on the session bus),
// which every notification daemon serves. GNotification would need a
// GApplication and an installed .desktop file to work everywhere, and
// libnotify would be one more library doing the same few calls.
//
// Threads: the UI thread only (GLib's default main context).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tovra {

// The text as the service's body markup reads it: & < > ' " as entities.
// Only for a service that says it reads markup ("body-markup").
std::string escapeNotificationMarkup(std::string_view text);

class DesktopNotifications {
 public:
  // `appName` names the sender, `icon` is an icon theme name, `desktopEntry`
  // the .desktop file's name without ".desktop", `openLabel` the click's name.
  DesktopNotifications(std::string appName, std::string icon, std::string desktopEntry, std::string openLabel);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Sends a notification and returns at once (every call is asynchronous, so
  // a service that is slow or missing never holds the window up); one that
  // cannot be sent is dropped, noted once on standard error. `clicked` runs
  // when the user clicks it, with the activation token the service gave for
  // it ("" when none); never once this object is gone.
  void show(std::string title, std::string body, std::function<void(const std::string& token)> clicked);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tovra
