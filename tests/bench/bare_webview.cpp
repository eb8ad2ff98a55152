// The start-up benchmark's yardstick: a bare GTK 3 window with a WebKitGTK
// view loading a one-line document, nothing else. On the load's end it
// prints "load-finished <CLOCK_MONOTONIC ns>" on standard error, the same
// line the app writes under TOVRA_TRACE_STARTUP, so both are timed alike.
// Given a file, it loads that document instead (at the app's address): the
// app's own document in a bare view shows what the document costs apart from
// the rest of the app's start-up.
#include <glib.h>
#include <gtk/gtk.h>
#include <cstdio>
#include <ctime>
#include <webkit2/webkit2.h>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "load-finished %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 860);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gchar* html = nullptr;
  if (argc > 1 && !g_file_get_contents(argv[1], &html, nullptr, nullptr)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (html)
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "https://app.tovra-journal.invalid/");
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><p>bare web view</p>", "https://bare.invalid/");
  g_free(html);
  gtk_main();
  return 0;
}
