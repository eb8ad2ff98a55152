#include "gtk_file_dialog.hpp"

#include "file_dialog.hpp"

namespace tovra {
namespace {

struct DialogRun {
  std::function<void(std::optional<std::string>)> done;
  std::weak_ptr<int> life;
};

void onResponse(GtkNativeDialog* chooser, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A file chosen outside the local file system (a network place GTK
    // cannot map to a path) has no file name: taken as a cancel.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = name;
      g_free(name);
    }
  }
  // The emission holds its own reference; this drops the one made with it.
  g_object_unref(chooser);
  if (run->life.expired()) return;
  // Called from the loop, where nothing may escape.
  try {
    run->done(std::move(path));
  } catch (...) {
  }
}

}  // namespace

void showGtkFileDialog(GtkWindow* parent, const FileDialog& dialog,
                       std::function<void(std::optional<std::string>)> done, std::weak_ptr<int> life) {
  bool save = dialog.kind == FileDialog::Kind::Save;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(dialog.title.c_str(), parent,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    if (!dialog.suggestedName.empty()) gtk_file_chooser_set_current_name(files, dialog.suggestedName.c_str());
  }
  if (!dialog.patterns.empty()) {
    // Floating until added: the chooser takes it.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, dialog.filterName.c_str());
    for (const auto& pattern : dialog.patterns) gtk_file_filter_add_pattern(filter, anyCasePattern(pattern).c_str());
    gtk_file_chooser_add_filter(files, filter);
  }
  auto* run = new DialogRun{std::move(done), std::move(life)};
  g_signal_connect(chooser, "response", G_CALLBACK(onResponse), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tovra
