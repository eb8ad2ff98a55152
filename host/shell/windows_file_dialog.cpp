#include "windows_file_dialog.hpp"

#include "file_dialog.hpp"
#include "platform/windows_text.hpp"

namespace tovra::win {

FileDialogTexts fileDialogTexts(const FileDialog& dialog) {
  bool save = dialog.kind == FileDialog::Kind::Save;
  FileDialogTexts t;
  t.title = widen(dialog.title);
  if (save) t.fileName = widen(dialog.suggestedName);
  std::string joined;
  for (const auto& pattern : dialog.patterns) joined += (joined.empty() ? "" : ";") + pattern;
  t.filterPatterns = widen(joined);
  t.filterName = widen(dialog.filterName + (joined.empty() ? "" : " (" + joined + ")"));
  if (save) t.extension = widen(defaultExtension(dialog));
  // Only real files (no library or virtual folder) in a folder that exists; a
  // Save asks before it replaces a file and refuses a read-only one.
  t.options = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
              (save ? FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN : FOS_FILEMUSTEXIST);
  return t;
}

namespace {

// Releases a COM interface when it goes.
template <class T>
struct Owned {
  T* p = nullptr;
  ~Owned() {
    if (p) p->Release();
  }
};

std::optional<std::string> chosenPath(IFileDialog* dialog) {
  Owned<IShellItem> item;
  if (FAILED(dialog->GetResult(&item.p)) || !item.p) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(item.p->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
  std::string out = narrow(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::optional<std::string> showFileDialog(HWND owner, const FileDialog& dialog) {
  bool save = dialog.kind == FileDialog::Kind::Save;
  FileDialogTexts t = fileDialogTexts(dialog);
  // Both dialogs are an IFileDialog, which is all that is used here.
  Owned<IFileDialog> d;
  HRESULT made = save ? CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileSaveDialog),
                                         reinterpret_cast<void**>(&d.p))
                      : CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                         reinterpret_cast<void**>(&d.p));
  if (FAILED(made) || !d.p) return std::nullopt;
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(d.p->GetOptions(&options)) || FAILED(d.p->SetOptions(options | t.options))) return std::nullopt;
  d.p->SetTitle(t.title.c_str());
  if (!t.filterPatterns.empty()) {
    COMDLG_FILTERSPEC type{t.filterName.c_str(), t.filterPatterns.c_str()};
    d.p->SetFileTypes(1, &type);
    d.p->SetFileTypeIndex(1);
  }
  if (!t.extension.empty()) d.p->SetDefaultExtension(t.extension.c_str());
  if (!t.fileName.empty()) d.p->SetFileName(t.fileName.c_str());
  // Cancelled: HRESULT_FROM_WIN32(ERROR_CANCELLED); any failure is a cancel too.
  if (FAILED(d.p->Show(owner))) return std::nullopt;
  return chosenPath(d.p);
}

}  // namespace tovra::win
