#include "linux_notifications.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <deque>
#include <map>

namespace tovra {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The clicks kept for notifications still on screen; the oldest go first.
constexpr std::size_t kClicksKept = 64;
// The freedesktop sound naming's sound for a new message: a service that
// plays sounds plays the theme's own, so the app ships no sound file.
constexpr const char* kSound = "message-new-instant";

using Clicked = std::function<void(const std::string&)>;

}  // namespace

std::string escapeNotificationMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct DesktopNotifications::State : std::enable_shared_from_this<DesktopNotifications::State> {
  std::string appName, icon, desktopEntry, openLabel;
  GCancellable* cancel = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  enum class Phase { Idle, Connecting, Ready, Failed } phase = Phase::Idle;
  bool markup = false;  // the service reads the body as markup
  bool capsKnown = false;  // the service has said what it reads (no service yet: asked again later)
  bool asking = false;     // GetCapabilities is under way
  bool told = false;    // a failure was noted on standard error
  struct Waiting {
    std::string title, body;
    Clicked clicked;
  };
  std::deque<Waiting> waiting;  // shown before the bus and the service's capabilities were known
  std::map<guint32, Clicked> clicks;
  std::map<guint32, std::string> tokens;

  ~State() {
    g_cancellable_cancel(cancel);
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus) g_object_unref(bus);
    g_object_unref(cancel);
  }

  void fail(const char* what, GError* error) {
    if (!told && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      std::fprintf(stderr, "tovra journal: no desktop notification (%s: %s)\n", what, error ? error->message : "?");
    told = true;
  }
  void send(Waiting w);
  void askCapabilities();
};

namespace {

using Weak = std::weak_ptr<DesktopNotifications::State>;

// Each asynchronous call carries a weak hold on the state: a reply that comes
// after the notifications are gone finds nothing to touch.
struct Call {
  Weak state;
  Clicked clicked;
};

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto state = call->state.lock();
  if (!reply) {
    if (state) state->fail("Notify", error);
    g_clear_error(&error);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (!state || id == 0) return;
  state->clicks[id] = std::move(call->clicked);
  while (state->clicks.size() > kClicksKept) state->clicks.erase(state->clicks.begin());
}

void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto state = call->state.lock();
  bool answered = reply != nullptr;
  bool markup = false;
  if (reply) {
    GVariantIter* caps = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_loop(caps, "&s", &cap)) markup = markup || g_strcmp0(cap, "body-markup") == 0;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  if (!state) return;
  // A service that does not answer this may still show notifications: each is
  // tried, unescaped (no service has said it reads markup), and the next
  // notification asks again, so one started later is asked before it is sent to.
  state->markup = markup;
  state->capsKnown = answered;
  state->asking = false;
  state->phase = DesktopNotifications::State::Phase::Ready;
  while (!state->waiting.empty()) {
    auto w = std::move(state->waiting.front());
    state->waiting.pop_front();
    state->send(std::move(w));
  }
}

// The service's signals: a click (ActionInvoked), the activation token sent
// just before it, and a notification's end.
void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* params,
              gpointer data) {
  auto state = static_cast<Weak*>(data)->lock();
  if (!state) return;
  guint32 id = 0;
  if (g_strcmp0(signal, "ActivationToken") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const gchar* token = nullptr;
    g_variant_get(params, "(u&s)", &id, &token);
    if (state->clicks.count(id)) state->tokens[id] = token;
  } else if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    auto click = state->clicks.find(id);
    if (click == state->clicks.end() || g_strcmp0(action, "default") != 0) return;
    Clicked clicked = std::move(click->second);
    std::string token = state->tokens.count(id) ? state->tokens[id] : std::string();
    state->clicks.erase(click);
    state->tokens.erase(id);
    // Called from the loop, where nothing may escape.
    try {
      if (clicked) clicked(token);
    } catch (...) {
    }
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    state->clicks.erase(id);
    state->tokens.erase(id);
  }
}

void freeWeak(gpointer data) { delete static_cast<Weak*>(data); }

void onBus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  auto state = call->state.lock();
  if (!state) {
    if (bus) g_object_unref(bus);
    g_clear_error(&error);
    return;
  }
  if (!bus) {
    state->fail("session bus", error);
    g_clear_error(&error);
    state->phase = DesktopNotifications::State::Phase::Failed;
    state->waiting.clear();
    return;
  }
  state->bus = bus;
  // Only the service's own signals: no other program on the bus can click for the user.
  state->subscription = g_dbus_connection_signal_subscribe(bus, kService, kService, nullptr, kPath, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, new Weak(state), &freeWeak);
  state->askCapabilities();
}

/** Valid UTF-8, as a D-Bus string must be. */
std::string valid(const std::string& text) {
  gchar* made = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(made);
  g_free(made);
  return out;
}

}  // namespace

void DesktopNotifications::State::askCapabilities() {
  asking = true;
  g_dbus_connection_call(bus, kService, kPath, kService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, cancel, &onCapabilities, new Call{weak_from_this(), {}});
}

void DesktopNotifications::State::send(Waiting w) {
  if (phase == Phase::Failed || !bus) return;
  // The summary is plain text for every service; the body is markup for those that say so.
  std::string body = valid(w.body);
  if (markup) body = escapeNotificationMarkup(body);
  std::string title = valid(w.title);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", openLabel.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktopEntry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(kSound));
  GVariant* params = g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, icon.c_str(), title.c_str(), body.c_str(),
                                   &actions, &hints, -1);
  g_dbus_connection_call(bus, kService, kPath, kService, "Notify", params, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                         10000, cancel, &onNotified, new Call{weak_from_this(), std::move(w.clicked)});
}

DesktopNotifications::DesktopNotifications(std::string appName, std::string icon, std::string desktopEntry,
                                           std::string openLabel)
    : state_(std::make_shared<State>()) {
  state_->appName = std::move(appName);
  state_->icon = std::move(icon);
  state_->desktopEntry = std::move(desktopEntry);
  state_->openLabel = std::move(openLabel);
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(std::string title, std::string body, std::function<void(const std::string&)> clicked) {
  State::Waiting w{std::move(title), std::move(body), std::move(clicked)};
  switch (state_->phase) {
    case State::Phase::Failed:
      return;
    case State::Phase::Ready:
      if (state_->capsKnown) return state_->send(std::move(w));
      state_->waiting.push_back(std::move(w));
      if (!state_->asking) state_->askCapabilities();
      return;
    case State::Phase::Idle:
      state_->phase = State::Phase::Connecting;
      g_bus_get(G_BUS_TYPE_SESSION, state_->cancel, &onBus, new Call{state_, {}});
      [[fallthrough]];
    case State::Phase::Connecting:
      state_->waiting.push_back(std::move(w));
  }
}

}  // namespace tovra
