// File dialogs on Windows: the shell's common item dialogs (IFileSaveDialog,
// IFileOpenDialog). For the Windows back-end only.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "shell.hpp"

namespace tovra::win {

// A FileDialog as the item dialog takes it, in UTF-16.
struct FileDialogTexts {
  std::wstring title;
  std::wstring fileName;    // Save only: the name it starts with
  std::wstring filterName;  // with its patterns in brackets, as Windows lists file types
  std::wstring filterPatterns;  // the patterns joined by ";"; empty when there are none
  std::wstring extension;   // Save: added to a name typed without one
  FILEOPENDIALOGOPTIONS options = 0;  // added to the dialog's own
};
FileDialogTexts fileDialogTexts(const FileDialog& dialog);

// Shows the dialog, modal to `owner`, and returns when it closes: the chosen
// file's path as UTF-8, or nothing when it was cancelled or could not be
// shown. It runs the dialog's own message loop, so never call it while a
// native function runs. The thread must be in a single-threaded apartment.
std::optional<std::string> showFileDialog(HWND owner, const FileDialog& dialog);

}  // namespace tovra::win
