// News alerts on the host's side. The page plans them and hands over the next
// day's (hjAlerts); the host shows each one when it is due, from a timer of
// its own UI loop, because a hidden or minimised page's timers may run once a
// minute or not at all. Every alert shown is reported back to the page, which
// keeps the record across restarts.
//
// Threads: everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.hpp"
#include "result.hpp"

namespace tovra {

// One alert as the page planned it.
struct Alert {
  std::vector<std::string> keys;  // the event and lead of each alert it shows ("2026-06-16|CPI m/m|5")
  std::int64_t at = 0;            // when it is due, Unix milliseconds
  std::string title;              // plain text
  std::string body;               // plain text, lines separated by "\n"
  std::string day;                // the date key a click on it opens
};

// An alert more than this late is dropped: a clock put forward or a machine
// waking from sleep brings no burst of stale alerts.
inline constexpr std::int64_t kAlertLateMs = 60'000;
// The longest wait between two looks at the wall clock. The loop's timers run
// on a clock that stops while the machine sleeps, and know nothing of the
// wall clock being set: the alerts are checked against it at least this often.
inline constexpr std::int64_t kAlertLookMs = 10'000;

// What a schedule may hold: the page plans a day at most, a few alerts an hour,
// and keeps its plan within these (page/js/alerts.js).
inline constexpr std::size_t kAlertsTextLimit = 1 << 20;
inline constexpr std::size_t kAlertsMax = 500;
inline constexpr std::size_t kAlertKeysMax = 50;
inline constexpr std::size_t kAlertKeyLimit = 600;
inline constexpr std::size_t kAlertTitleLimit = 1024;
inline constexpr std::size_t kAlertBodyLimit = 4096;
// `at` runs from 0 to the largest integer the page's numbers hold exactly: no
// time the page makes is outside, and the lateness sums stay far from overflow.
inline constexpr std::int64_t kAlertLatestMs = (std::int64_t{1} << 53) - 1;

// The page's schedule: a JSON array of {keys: [text], at: integer (0 to
// kAlertLatestMs), title, body, day: date key}, sorted here by `at`. Anything
// else, or past the limits above, is refused whole: "invalid alerts".
Result<std::vector<Alert>> parseAlerts(std::string_view text);

// The pending alerts and the keys shown in this run; no clock or shell of its own.
class AlertSchedule {
 public:
  // Puts the page's new schedule in place of the old. An alert one of whose
  // keys has been shown already is dropped: the page may send its plan again
  // before it has heard of an alert just shown.
  void replace(std::vector<Alert> alerts);
  // The alerts due at `now`, in time order, each key now counted as shown:
  // those due at or before `now` and no more than kAlertLateMs late. Those
  // later than that are dropped unshown.
  std::vector<Alert> takeDue(std::int64_t now);
  // How long until the next alert is due (0 when one is), at most
  // kAlertLookMs; nothing when none is pending.
  std::optional<std::int64_t> wait(std::int64_t now) const;
  std::size_t pending() const { return pending_.size(); }

 private:
  std::vector<Alert> pending_;                 // by `at`
  std::map<std::string, std::int64_t> shown_;  // key to when its alert was due
};

// The schedule on a running host: shows what is due through the bridge's
// shell, reports it to the page (window.__hjAlertShown) and opens its day on
// a click (window.__hjAlertOpen). Keep it no longer than the bridge.
class Alerts {
 public:
  explicit Alerts(Bridge& bridge) : bridge_(bridge) {}
  ~Alerts();
  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;

  // hjAlerts(json): the page's new schedule; refused whole when it does not read.
  Result<> set(std::string_view schedule);

 private:
  void arm();
  void ring();

  Bridge& bridge_;
  AlertSchedule schedule_;
};

// Binds hjAlerts(json) to `alerts`.
void bindAlerts(Bridge& bridge, Alerts& alerts);

}  // namespace tovra
