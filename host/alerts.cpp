/*
 * Reads the page's schedule from JSON, all or nothing, and keeps it in due order until a timer
 * finds an alert due. Data passes from parseAlerts through replace, which swaps the pending list,
 * to takeDue, which empties its due front. An accepted schedule and a ring both lead to arm, which
 * sets the next alarm from wait. takeDue records the shown keys and replace checks against them,
 * so a plan sent again does not repeat an alert.
 */
#include "alerts.hpp"

#include <algorithm>

#include "journal_names.hpp"
#include "json_text.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

// Shown keys are kept this long after their alert was due: the page never
// plans an alert for an event more than a few hours past.
constexpr std::int64_t kShownKeptMs = 2 * 86'400'000;

bool text(const nlohmann::json& v, std::size_t limit) { return v.is_string() && v.get_ref<const std::string&>().size() <= limit; }

std::optional<Alert> alertOf(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto keys = v.find("keys");
  auto at = v.find("at");
  auto title = v.find("title");
  auto body = v.find("body");
  auto day = v.find("day");
  if (keys == v.end() || at == v.end() || title == v.end() || body == v.end() || day == v.end()) return std::nullopt;
  if (!keys->is_array() || keys->empty() || keys->size() > kAlertKeysMax) return std::nullopt;
  if (!at->is_number_integer() || !text(*title, kAlertTitleLimit) || !text(*body, kAlertBodyLimit) || !day->is_string() ||
      !isDateKey(day->get_ref<const std::string&>()))
    return std::nullopt;
  // An unsigned value is compared as unsigned first: 2^63 read as a signed 64-bit integer would
  // turn negative and slip under the upper bound.
  if (at->is_number_unsigned() ? at->get<std::uint64_t>() > static_cast<std::uint64_t>(kAlertLatestMs)
                                : at->get<std::int64_t>() < 0 || at->get<std::int64_t>() > kAlertLatestMs)
    return std::nullopt;
  Alert alert;
  for (const auto& key : *keys) {
    if (!text(key, kAlertKeyLimit) || key.get_ref<const std::string&>().empty()) return std::nullopt;
    alert.keys.push_back(key.get<std::string>());
  }
  alert.at = at->get<std::int64_t>();
  alert.title = title->get<std::string>();
  alert.body = body->get<std::string>();
  alert.day = day->get<std::string>();
  return alert;
}

}  // namespace

Result<std::vector<Alert>> parseAlerts(std::string_view text) {
  const Error invalid{"invalid alerts"};
  // Our own scanner first: no nesting the page sends can make the library recurse deeply.
  if (text.size() > kAlertsTextLimit || !json::isValid(text, json::kMaxDepth)) return invalid;
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array() || value.size() > kAlertsMax) return invalid;
  std::vector<Alert> alerts;
  alerts.reserve(value.size());
  for (const auto& item : value) {
    auto alert = alertOf(item);
    if (!alert) return invalid;
    alerts.push_back(std::move(*alert));
  }
  // Stable, so alerts due at the same moment keep the page's order, which decides the one shown
  // when they share a key.
  std::stable_sort(alerts.begin(), alerts.end(), [](const Alert& a, const Alert& b) { return a.at < b.at; });
  return alerts;
}

void AlertSchedule::replace(std::vector<Alert> alerts) {
  std::erase_if(alerts, [this](const Alert& a) {
    return std::any_of(a.keys.begin(), a.keys.end(), [this](const std::string& k) { return shown_.count(k) > 0; });
  });
  // takeDue and wait rely on this order, and a caller may pass a list that never went through
  // parseAlerts.
  std::stable_sort(alerts.begin(), alerts.end(), [](const Alert& a, const Alert& b) { return a.at < b.at; });
  pending_ = std::move(alerts);
}

std::vector<Alert> AlertSchedule::takeDue(std::int64_t now) {
  std::erase_if(shown_, [now](const auto& entry) { return entry.second < now - kShownKeptMs; });
  std::vector<Alert> due;
  auto end = std::find_if(pending_.begin(), pending_.end(), [now](const Alert& a) { return a.at > now; });
  for (auto it = pending_.begin(); it != end; ++it) {
    // Due at 100'000, an alert is still shown at 160'000 and dropped at 160'001. Its keys are not
    // recorded as shown.
    if (now - it->at > kAlertLateMs) continue;
    // Two alerts of one schedule naming the same key: the first one shows it.
    if (std::any_of(it->keys.begin(), it->keys.end(), [this](const std::string& k) { return shown_.count(k) > 0; })) continue;
    // The keys are copied before the move below empties the alert.
    for (const auto& key : it->keys) shown_[key] = it->at;
    due.push_back(std::move(*it));
  }
  // Removes the whole due front: alerts taken, too late or repeated.
  pending_.erase(pending_.begin(), end);
  return due;
}

std::optional<std::int64_t> AlertSchedule::wait(std::int64_t now) const {
  if (pending_.empty()) return std::nullopt;
  // An alert 25 s away gives 10'000, so that ring may find nothing due and just arms again; an
  // overdue one gives 0.
  return std::clamp<std::int64_t>(pending_.front().at - now, 0, kAlertLookMs);
}

// The alarm's callback captures this, so it must not outlast the object.
Alerts::~Alerts() { bridge_.setAlarm(0, nullptr); }

Result<> Alerts::set(std::string_view schedule) {
  auto alerts = parseAlerts(schedule);
  // A refused schedule leaves the old one and its alarm in place.
  if (!alerts) return Error{alerts.error()};
  schedule_.replace(std::move(alerts).value());
  arm();
  return {};
}

void Alerts::arm() {
  auto wait = schedule_.wait(bridge_.clockMs());
  if (!wait) return bridge_.setAlarm(0, nullptr);
  bridge_.setAlarm(*wait, [this] { ring(); });
}

void Alerts::ring() {
  // Called from the shell's loop, where nothing may escape.
  try {
    for (Alert& alert : schedule_.takeDue(bridge_.clockMs())) {
      // The click may come after this loop has ended, so the callback owns its script and refers
      // only to the bridge.
      bridge_.notify({alert.title, alert.body},
                     [&bridge = bridge_, script = alertOpenScript(alert.day)] { bridge.evaluate(script); });
      bridge_.evaluate(alertShownScript(alert.keys));
    }
  } catch (...) {
  }
  // A separate try, so a failure while showing alerts does not stop the timer for those still
  // pending.
  try {
    arm();
  } catch (...) {
  }
}

void bindAlerts(Bridge& bridge, Alerts& alerts) {
  (void)bridge.bind("hjAlerts", {{ParamKind::Text}, [&alerts](const Args& a) -> Reply {
                                  auto set = alerts.set(std::get<std::string>(a[0]));
                                  if (!set) return Error{set.error()};
                                  return nlohmann::json(nullptr);
                                }});
}

}  // namespace tovra
