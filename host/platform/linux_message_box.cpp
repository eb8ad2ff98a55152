/*
 * Shows a modal GTK box and waits until the user closes it, or writes the text to standard error
 * when no display can be opened.
 */
#include <gtk/gtk.h>

#include <cstdio>

#include "../chars.hpp"
#include "message_box.hpp"

namespace tovra::platform {

// Unlike gtk_init, this returns false instead of ending the program.
bool canOpenDisplay() { return gtk_init_check(nullptr, nullptr); }

bool messageBox(const std::string& text, BoxIcon icon) {
  if (!canOpenDisplay()) {
    std::fprintf(stderr, "tovra journal: %s\n", text.c_str());
    return false;
  }
  // A Persian text is laid out right to left, the button where its reader looks for it.
  GtkTextDirection before = gtk_widget_get_default_direction();
  // The default direction is process-wide, so it is restored before returning.
  if (chars::hasArabicScript(text)) gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  // Passed through "%s", a percent sign in the text stays literal.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             icon == BoxIcon::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "tovra journal");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  gtk_widget_set_default_direction(before);
  return true;
}

}  // namespace tovra::platform
