// File dialogs on Linux: GtkFileChooserNative, which goes through the desktop
// portal when there is one and is GTK's own dialog otherwise.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell.hpp"

namespace tovra {

// Shows the dialog, modal and transient for `parent`, and returns at once:
// GTK answers through the loop, never a nested one. `done` gets the chosen
// local path, or nothing when the dialog was cancelled; it is not called once
// `life` has expired.
void showGtkFileDialog(GtkWindow* parent, const FileDialog& dialog,
                       std::function<void(std::optional<std::string>)> done, std::weak_ptr<int> life);

}  // namespace tovra
