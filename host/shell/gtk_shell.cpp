#include "gtk_shell.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_texts.hpp"
#include "gtk_file_dialog.hpp"
#include "page_scripts.hpp"
#include "platform/linux_notifications.hpp"

namespace tovra {

struct GtkShell::Parts {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string baseUri;
  GtkShell* owner = nullptr;
  std::string closeScript;
  int closeLimitMs = 0;
  bool closing = false;      // the page is finishing its work before the window closes
  int ownLoads = 0;          // documents load() asked for whose navigation has not been decided yet
  bool droppingFiles = false;  // a drop of file addresses is waiting for its data
  int dropX = 0, dropY = 0;    // where it was dropped, in the view
  guint closeTimer = 0;
  // Key presses handed to the engine since the document loaded. The engine
  // passes them to the page one at a time, each after the page has taken the
  // last, so at a close some may still be on their way: the close script is
  // told how many were sent and waits until the page has seen them all.
  guint keyPresses = 0;
  guint closeKeysSeen = 0;  // how many of them the page had seen at the last look during a close
  int closeExtraMs = 0;     // time a close has been given beyond its limit for keys still arriving
  // Clipboard reads and file dialogs under way hold it weakly: ended with the
  // window, so that none answers once the shell is gone.
  std::shared_ptr<int> life = std::make_shared<int>(0);
  // Made at the first notification.
  std::unique_ptr<DesktopNotifications> notifications;
  guint alarmSource = 0;
  std::function<void()> alarm;

  // Signal handlers that report to the shell's client (members, so they may).
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean onWakeIdle(gpointer data);
  static gboolean onAlarm(gpointer data);
  // Files dropped on the window: kept as the drop the host may read, then told to the page.
  static void onFilesDropped(Parts& parts, const std::vector<std::string>& files);
};

namespace {

GdkPixbuf* pixbufFromPng(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Our document's address, fragments aside.
bool isOwnAddress(const GtkShell::Parts& parts, const char* uri) {
  if (!uri) return false;
  std::string_view address(uri);
  return address.substr(0, address.find('#')) == parts.baseUri;
}

// Only our own document may call the host: a page the view was navigated to
// (its address is no longer ours) is not heard.
bool showsOwnDocument(const GtkShell::Parts& parts) {
  return isOwnAddress(parts, parts.view ? webkit_web_view_get_uri(parts.view) : nullptr);
}

// No popup windows: links that would open one are routed by the page instead.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Only our own document is ever shown: the navigations load() started. Any
// other (a file dropped on the window, a link the page did not catch, a
// script's redirect) and every new window is refused, so the page is never
// replaced. Answers to our own loads take WebKit's default.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // Ours: one load() asked for, and to the address it loads at.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && parts->ownLoads > 0 &&
      isOwnAddress(*parts, webkit_uri_request_get_uri(webkit_navigation_action_get_request(
                               webkit_navigation_policy_decision_get_navigation_action(
                                   WEBKIT_NAVIGATION_POLICY_DECISION(decision)))))) {
    --parts->ownLoads;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// WebKitGTK hands the page a file manager's drag as addresses it may not
// read, so the window takes such a drop itself: the files' file: URIs go to
// the page with the point they were dropped at, and the page decides (a drop
// on the journal form adds the images through hjImgFile, a statement goes to
// the import through hjDropFile, which reads only this drop's files). Any
// other drag (text, a page's own element) is WebKit's as usual.
gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  bool offersUris = false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    offersUris = offersUris || GDK_POINTER_TO_ATOM(t->data) == uriList;
  if (!offersUris) return FALSE;
  parts->droppingFiles = true;
  parts->dropX = x;
  parts->dropY = y;
  gtk_drag_get_data(widget, context, uriList, time);
  return TRUE;
}

void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                        guint time, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  // Data WebKit asked for while the drag moved over the page is its own.
  if (!parts->droppingFiles || gtk_selection_data_get_target(selection) != gdk_atom_intern_static_string("text/uri-list"))
    return;
  parts->droppingFiles = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> files;
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u)
      if (g_str_has_prefix(*u, "file:")) files.emplace_back(*u);
    g_strfreev(uris);
  }
  if (!files.empty() && showsOwnDocument(*parts)) GtkShell::Parts::onFilesDropped(*parts, files);
  gtk_drag_finish(context, !files.empty(), FALSE, time);
}

// The browser's own context menu is off.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// A web process that dies leaves a dead window behind: end the app, as the
// browser runtime's late failures do.
void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) { _exit(1); }

// WebKit reports some failures of its helper processes, after the window was
// made, as fatal log errors that would abort with a trap. End with status 1,
// like any late failure of the browser engine; other messages go on as usual.
void onLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  if (level & G_LOG_LEVEL_ERROR) {
    g_printerr("tovra journal: %s\n", message);
    _exit(1);
  }
  g_log_default_handler(domain, level, message, data);
}

// Start-up tracing for the benchmark (TOVRA_TRACE_STARTUP set): the moment the
// document has loaded, its script has run and drawn the calendar, on the
// monotonic clock, so a timer outside the process can set it against its exec.
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "load-finished %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

gboolean onKeyPress(GtkWidget*, GdkEvent*, gpointer data) {
  ++static_cast<GtkShell::Parts*>(data)->keyPresses;
  return FALSE;  // the engine handles the key as always
}

// The page's own count of keys starts with the document.
void onLoadChangedKeys(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShell::Parts*>(data)->keyPresses = 0;
}

gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  if (parts->view) gtk_widget_grab_focus(GTK_WIDGET(parts->view));
  return FALSE;
}

void closeNow(GtkShell::Parts* parts) {
  if (parts->closeTimer) g_source_remove(parts->closeTimer);
  parts->closeTimer = 0;
  if (parts->window) gtk_widget_destroy(parts->window);
}

void onCloseScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  // Whatever the page answered (even an error), its work is over.
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  g_clear_error(&error);
  closeNow(static_cast<GtkShell::Parts*>(data));
}

gboolean onCloseTimeout(gpointer data);

// A close waits for keys that are still reaching the page for as long as they
// keep arriving (a busy machine can take seconds for a burst), up to this much
// beyond its limit; a page that takes none in a second is not waited for.
// Once all have arrived, the page's writes get a moment of their own; a page
// that does not even answer the look is closed a second later.
constexpr int kCloseKeysMaxMs = 20000;
constexpr guint kCloseKeysLookMs = 1000;
constexpr guint kCloseWritesMs = 1500;

gboolean onCloseGiveUp(gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  parts->closeTimer = 0;  // this source ends by returning G_SOURCE_REMOVE
  closeNow(parts);
  return G_SOURCE_REMOVE;
}

void onCloseKeysSeen(GObject* view, GAsyncResult* result, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  GError* error = nullptr;
  guint seen = 0;
  bool answered = false;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    if (jsc_value_is_number(value)) {
      seen = static_cast<guint>(jsc_value_to_int32(value));
      answered = true;
    }
    g_object_unref(value);
  }
  g_clear_error(&error);
  // The close script may have finished meanwhile and closed the window.
  if (!parts->window || !parts->closing) return;
  if (parts->closeTimer) g_source_remove(parts->closeTimer);  // the fallback armed with the look
  parts->closeTimer = 0;
  if (answered && seen >= parts->keyPresses) {
    // Every key is in: the close script now stores them; it closes the window when done.
    parts->closeKeysSeen = seen;
    parts->closeTimer = g_timeout_add(kCloseWritesMs, &onCloseGiveUp, parts);
    return;
  }
  if (answered && seen > parts->closeKeysSeen && parts->closeExtraMs < kCloseKeysMaxMs) {
    parts->closeKeysSeen = seen;
    parts->closeExtraMs += static_cast<int>(kCloseKeysLookMs);
    parts->closeTimer = g_timeout_add(kCloseKeysLookMs, &onCloseTimeout, parts);
    return;
  }
  closeNow(parts);
}

gboolean onCloseTimeout(gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  parts->closeTimer = 0;  // this source ends by returning G_SOURCE_REMOVE
  // Keys handed to the page that it has not all seen: look whether they are
  // still arriving, and close anyway if the page does not answer the look.
  if (parts->view && parts->keyPresses > parts->closeKeysSeen) {
    static constexpr char kSeen[] = "typeof window.__hjKeysSeen === 'function' ? window.__hjKeysSeen() : 0";
    webkit_web_view_evaluate_javascript(parts->view, kSeen, -1, nullptr, nullptr, nullptr, &onCloseKeysSeen, parts);
    parts->closeTimer = g_timeout_add(kCloseKeysLookMs, &onCloseGiveUp, parts);
    return G_SOURCE_REMOVE;
  }
  closeNow(parts);
  return G_SOURCE_REMOVE;
}

// A close request (the title bar's button, the window manager) first lets the
// page store what the user typed last; a page that never answers is not
// waited for longer than the limit. A second request while waiting changes nothing.
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  if (parts->closeScript.empty() || !parts->view) return FALSE;
  if (parts->closing) return TRUE;
  parts->closing = true;
  // The script sees `keys`: how many key presses the page should have seen.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "keys", g_variant_new_uint32(parts->keyPresses));
  webkit_web_view_call_async_javascript_function(parts->view, parts->closeScript.c_str(),
                                                 static_cast<gssize>(parts->closeScript.size()), g_variant_dict_end(&args),
                                                 nullptr,
                                                 nullptr, nullptr, &onCloseScriptDone, parts);
  parts->closeTimer = g_timeout_add(static_cast<guint>(parts->closeLimitMs), &onCloseTimeout, parts);
  return TRUE;
}

void onDestroy(GtkWidget*, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  parts->window = nullptr;
  parts->view = nullptr;
  if (gtk_main_level() > 0) gtk_main_quit();
}

// One read of the clipboard under way: who gets the answer, and what is still
// to try, best first.
struct ClipboardRead {
  std::function<void(ClipboardContent)> done;
  std::weak_ptr<int> life;      // the shell's: expired, nothing is answered
  std::vector<GdkAtom> images;  // offered image kinds not tried yet
  bool uris = false;            // a text/uri-list is offered and not tried yet
};

// Ends a read: its answer, unless the shell is gone. Nothing may escape into GTK.
void finishRead(ClipboardRead* read, ClipboardContent content) {
  std::unique_ptr<ClipboardRead> owned(read);
  if (owned->life.expired()) return;
  try {
    owned->done(std::move(content));
  } catch (...) {
  }
}

// Refuses, in the middle of decoding, an image whose size is past the
// clipboard limits: a size of 0 x 0 asked for here makes the decoder stop
// before it allocates the pixels, so a small file that claims a huge image
// costs nothing.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  if (width >= 1 && height >= 1 && static_cast<std::uint64_t>(width) <= kClipboardImageMaxSide &&
      static_cast<std::uint64_t>(height) <= kClipboardImageMaxSide &&
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kClipboardImageMaxPixels)
    return;
  *static_cast<bool*>(data) = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// An image of another kind (JPEG, BMP, ...) as PNG, or "" when it cannot be
// decoded or is past the limits. The PNG is compressed lightly: the page
// scales it and stores a JPEG anyway.
std::string pngOfImage(const guchar* bytes, gsize length, const char* mimeType) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(mimeType, nullptr);
  if (!loader) return {};
  bool tooBig = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &tooBig);
  std::string png;
  // A failed write closes the loader itself.
  if (gdk_pixbuf_loader_write(loader, bytes, length, nullptr) && gdk_pixbuf_loader_close(loader, nullptr) && !tooBig) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    gchar* buffer = nullptr;
    gsize size = 0;
    if (pixbuf && gdk_pixbuf_get_width(pixbuf) <= static_cast<int>(kClipboardImageMaxSide) &&
        gdk_pixbuf_get_height(pixbuf) <= static_cast<int>(kClipboardImageMaxSide) &&
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "1", nullptr)) {
      if (size <= kClipboardImageLimit) png.assign(buffer, size);
      g_free(buffer);
    }
  }
  g_object_unref(loader);
  return png;
}

void readNext(GtkClipboard* clipboard, ClipboardRead* read);

void onClipboardImage(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  auto* read = static_cast<ClipboardRead*>(data);
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
  GdkAtom target = gtk_selection_data_get_target(selection);
  if (bytes && length > 0) {
    ClipboardContent content;
    if (target == gdk_atom_intern_static_string("image/png")) {
      // As it is: the core checks its header and size, the page decodes it.
      content.png.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    } else {
      gchar* name = gdk_atom_name(target);
      content.png = pngOfImage(bytes, static_cast<gsize>(length), name);
      g_free(name);
    }
    if (!content.png.empty()) return finishRead(read, std::move(content));
  }
  readNext(clipboard, read);
}

// The addresses stay GTK's: it frees them after this returns.
void onClipboardUris(GtkClipboard*, gchar** uris, gpointer data) {
  ClipboardContent content;
  for (gchar** u = uris; u && *u; ++u)
    if (g_str_has_prefix(*u, "file:")) content.uris.emplace_back(*u);
  finishRead(static_cast<ClipboardRead*>(data), std::move(content));
}

// The next thing the clipboard offers, best first: its image kinds, then its
// file addresses; nothing when all are tried.
void readNext(GtkClipboard* clipboard, ClipboardRead* read) {
  if (read->life.expired()) return finishRead(read, {});
  if (!read->images.empty()) {
    GdkAtom target = read->images.front();
    read->images.erase(read->images.begin());
    gtk_clipboard_request_contents(clipboard, target, &onClipboardImage, read);
  } else if (read->uris) {
    read->uris = false;
    gtk_clipboard_request_uris(clipboard, &onClipboardUris, read);
  } else {
    finishRead(read, {});
  }
}

// What the clipboard offers: PNG first (taken as it is), then the other image
// kinds in the owner's order (vector drawings aside: not a screenshot, and
// costly to draw), then a text/uri-list of copied files.
void onClipboardTargets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  auto* read = static_cast<ClipboardRead*>(data);
  GdkAtom png = gdk_atom_intern_static_string("image/png");
  GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  for (gint i = 0; i < count; ++i) {
    if (targets[i] == png) {
      read->images.insert(read->images.begin(), png);
    } else if (targets[i] == uriList) {
      read->uris = true;
    } else {
      gchar* name = gdk_atom_name(targets[i]);
      if (name && g_str_has_prefix(name, "image/") && !g_str_has_prefix(name, "image/svg")) read->images.push_back(targets[i]);
      g_free(name);
    }
  }
  readNext(clipboard, read);
}

GdkRectangle primaryMonitorArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

}  // namespace

void GtkShell::Parts::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  if (!showsOwnDocument(*parts)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  parts->owner->deliverMessage(text);
  g_free(text);
}

void GtkShell::Parts::onFilesDropped(Parts& parts, const std::vector<std::string>& files) {
  parts.owner->noteDrop(files);
  parts.owner->evaluate(dropFilesScript(files, parts.dropX, parts.dropY));
}

gboolean GtkShell::Parts::onWakeIdle(gpointer data) {
  static_cast<GtkShell::Parts*>(data)->owner->deliverWake();
  return G_SOURCE_REMOVE;
}

gboolean GtkShell::Parts::onAlarm(gpointer data) {
  auto* parts = static_cast<GtkShell::Parts*>(data);
  parts->alarmSource = 0;  // this source ends by returning G_SOURCE_REMOVE
  auto ring = std::move(parts->alarm);
  parts->alarm = nullptr;
  // Called from the loop, where nothing may escape.
  try {
    if (ring) ring();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

GtkShell::GtkShell(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) { parts_->owner = this; }

GtkShell::~GtkShell() { destroy(); }

std::unique_ptr<GtkShell> GtkShell::create(const WindowSettings& s) {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  g_log_set_default_handler(&onLog, nullptr);
  auto parts = std::make_unique<Parts>();
  parts->baseUri = s.baseUri;
  parts->closeScript = s.closeScript;
  parts->closeLimitMs = s.closeLimitMs;

  // Local storage and caches live in the data folder, so they survive a restart.
  std::string cache = s.webDataFolder + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", s.webDataFolder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context) return nullptr;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* channel = webkit_user_script_new(s.channelScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, channel);
  webkit_user_script_unref(channel);
  if (!webkit_user_content_manager_register_script_message_handler(content, "tovra")) {
    g_object_unref(content);
    g_object_unref(context);
    return nullptr;
  }

  GtkWidget* viewWidget = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  if (!viewWidget) return nullptr;
  parts->view = WEBKIT_WEB_VIEW(viewWidget);

  WebKitSettings* settings = webkit_web_view_get_settings(parts->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(content, "script-message-received::tovra", G_CALLBACK(&Parts::onScriptMessage), parts.get());
  g_signal_connect(parts->view, "create", G_CALLBACK(onCreate), nullptr);
  g_signal_connect(parts->view, "decide-policy", G_CALLBACK(onDecidePolicy), parts.get());
  g_signal_connect(parts->view, "drag-drop", G_CALLBACK(onDragDrop), parts.get());
  g_signal_connect(parts->view, "drag-data-received", G_CALLBACK(onDragDataReceived), parts.get());
  g_signal_connect(parts->view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(parts->view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
  g_signal_connect(parts->view, "key-press-event", G_CALLBACK(onKeyPress), parts.get());
  g_signal_connect(parts->view, "load-changed", G_CALLBACK(onLoadChangedKeys), parts.get());
  if (std::getenv("TOVRA_TRACE_STARTUP")) g_signal_connect(parts->view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);

  parts->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(parts->window);
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, s.width, s.height);
  GdkRectangle area = primaryMonitorArea();
  gtk_window_move(window, area.x + (area.width - s.width) / 2, area.y + (area.height - s.height) / 2);

  GList* icons = nullptr;
  for (auto png : s.iconPngs)
    if (GdkPixbuf* pixbuf = pixbufFromPng(png)) icons = g_list_append(icons, pixbuf);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);

  gtk_container_add(GTK_CONTAINER(window), viewWidget);
  g_signal_connect(parts->window, "focus-in-event", G_CALLBACK(onFocusIn), parts.get());
  g_signal_connect(parts->window, "delete-event", G_CALLBACK(onDeleteEvent), parts.get());
  g_signal_connect(parts->window, "destroy", G_CALLBACK(onDestroy), parts.get());
  gtk_widget_show_all(parts->window);
  gtk_widget_grab_focus(viewWidget);
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(parts)));
}

void GtkShell::maximize() {
  if (parts_->window) gtk_window_maximize(GTK_WINDOW(parts_->window));
}

void GtkShell::setMinSize(int width, int height) {
  if (!parts_->window) return;
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(parts_->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void GtkShell::evaluate(const std::string& script) {
  if (!parts_->view) return;
  webkit_web_view_evaluate_javascript(parts_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::wake() {
  // The default main context serves idle sources in every state of the loop,
  // nested loops of modal dialogs included; adding one is safe from any thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, &Parts::onWakeIdle, parts_.get(), nullptr);
}

void GtkShell::load(const std::string& html) {
  if (!parts_->view) return;
  ++parts_->ownLoads;
  webkit_web_view_load_html(parts_->view, html.c_str(), parts_->baseUri.c_str());
}

void GtkShell::run() {
  if (parts_->window) gtk_main();
}

void GtkShell::readClipboardImage(std::function<void(ClipboardContent)> done) {
  if (!parts_->window || !parts_->life) return done({});
  // gtk_clipboard_wait_* would run a nested loop inside the native, where
  // other page calls could start: every step is a request answered by the loop.
  auto* read = new ClipboardRead{std::move(done), parts_->life, {}, false};
  gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &onClipboardTargets, read);
}

void GtkShell::chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) {
  if (!parts_->window || !parts_->life) return done(std::nullopt);
  showGtkFileDialog(GTK_WINDOW(parts_->window), dialog, std::move(done), parts_->life);
}

void GtkShell::notify(const Notification& note, std::function<void()> clicked) {
  if (!parts_->window) return;
  if (!parts_->notifications)
    parts_->notifications = std::make_unique<DesktopNotifications>("tovra journal", "tovra-journal", "tovra-journal",
                                                                   texts::kAlertOpenDay);
  Parts* parts = parts_.get();
  std::weak_ptr<int> life = parts_->life;
  parts_->notifications->show(note.title, note.body, [parts, life, clicked = std::move(clicked)](const std::string& token) {
    if (life.expired() || !parts->window) return;
    // The service's token lets the window take the focus the click gave it;
    // a minimised window is shown again.
    if (!token.empty()) gtk_window_set_startup_id(GTK_WINDOW(parts->window), token.c_str());
    gtk_window_present(GTK_WINDOW(parts->window));
    if (clicked) clicked();
  });
}

void GtkShell::setAlarm(std::int64_t ms, std::function<void()> ring) {
  if (parts_->alarmSource) g_source_remove(parts_->alarmSource);
  parts_->alarmSource = 0;
  parts_->alarm = std::move(ring);
  if (!parts_->alarm || !parts_->window) return;
  // The core waits at most seconds at a time; a day bounds anything else.
  guint wait = ms <= 0 ? 0 : static_cast<guint>(std::min<std::int64_t>(ms, 86'400'000));
  parts_->alarmSource = g_timeout_add(wait, &Parts::onAlarm, parts_.get());
}

void GtkShell::destroy() {
  parts_->life.reset();
  if (parts_->alarmSource) g_source_remove(parts_->alarmSource);
  parts_->alarmSource = 0;
  parts_->alarm = nullptr;
  if (parts_->closeTimer) g_source_remove(parts_->closeTimer);
  parts_->closeTimer = 0;
  if (parts_->window) gtk_widget_destroy(parts_->window);
}

}  // namespace tovra
