// The Windows file dialogs under Wine: what the item dialog is given, and,
// with a display, the real dialog worked through its own controls.
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../host/temp_dir.hpp"
#include "platform/windows_text.hpp"
#include "shell/windows_file_dialog.hpp"

namespace tovra {
namespace {

using win::narrow;
using win::widen;

// Dialogs as the app asks for them: Persian titles (one with a zero-width
// non-joiner inside a word), a suggested name, one file type.
const FileDialog backupDialog{FileDialog::Kind::Save, "پشتیبان\u200cگیری", "tovra-journal-2026-12-16.zip", "ZIP", {"*.zip"}};
const FileDialog restoreDialog{FileDialog::Kind::Open, "بازیابی", "", "ZIP", {"*.zip"}};
const FileDialog csvDialog{FileDialog::Kind::Save, "خروجی CSV", "tovra-journal-2026-12-16.csv", "CSV", {"*.csv"}};

TEST(FileDialog, WhatTheItemDialogIsGiven) {
  struct Case {
    FileDialog dialog;
    const wchar_t* title;
    const wchar_t* fileName;
    const wchar_t* filterName;
    const wchar_t* patterns;
    const wchar_t* extension;
    bool save;
  } cases[] = {
      {backupDialog, L"\u067e\u0634\u062a\u06cc\u0628\u0627\u0646\u200c\u06af\u06cc\u0631\u06cc",
       L"tovra-journal-2026-12-16.zip", L"ZIP (*.zip)", L"*.zip", L"zip", true},
      {restoreDialog, L"\u0628\u0627\u0632\u06cc\u0627\u0628\u06cc", L"", L"ZIP (*.zip)", L"*.zip", L"", false},
      {FileDialog{FileDialog::Kind::Save, "t", "n", "Text", {"*.txt", "*.text"}}, L"t", L"n", L"Text (*.txt;*.text)",
       L"*.txt;*.text", L"txt", true},
      {FileDialog{FileDialog::Kind::Open, "t", "ignored", "", {}}, L"t", L"", L"", L"", L"", false},
  };
  for (const auto& c : cases) {
    win::FileDialogTexts t = win::fileDialogTexts(c.dialog);
    SCOPED_TRACE(c.dialog.title);
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.fileName, c.fileName);
    EXPECT_EQ(t.filterName, c.filterName);
    EXPECT_EQ(t.filterPatterns, c.patterns);
    EXPECT_EQ(t.extension, c.extension);
    // Real files only, in a folder that exists; a Save asks before replacing
    // one and never returns a read-only one; an Open takes existing files only.
    EXPECT_EQ(t.options & (FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST), unsigned{FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST});
    EXPECT_EQ((t.options & FOS_OVERWRITEPROMPT) != 0, c.save);
    EXPECT_EQ((t.options & FOS_NOREADONLYRETURN) != 0, c.save);
    EXPECT_EQ((t.options & FOS_FILEMUSTEXIST) != 0, !c.save);
  }
}

// What the timer does to the dialog once it is up: the text typed into its
// file name box, then the button pressed.
struct Drive {
  std::wstring title;
  std::wstring typed;
  int button = IDOK;
  bool found = false;
  int ticks = 0;
};
Drive* drive = nullptr;

HWND dialogOfThread(const std::wstring& title) {
  struct Look {
    const std::wstring* title;
    HWND found;
  } look{&title, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* l = reinterpret_cast<Look*>(data);
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (!IsWindowVisible(window) || *l->title != text) return TRUE;
        l->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&look));
  return look.found;
}

HWND firstEdit(HWND dialog) {
  HWND found = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        if (lstrcmpiW(name, L"Edit") != 0 || !IsWindowVisible(child)) return TRUE;
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A thread timer: the dialog's own modal loop dispatches it.
void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!drive || drive->found) return;
  HWND dialog = dialogOfThread(drive->title);
  if (!dialog) {
    // Never up under our title after 60 s: close whatever this thread shows,
    // so the test fails instead of hanging.
    if (++drive->ticks > 600)
      EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM) -> BOOL { return PostMessageW(w, WM_CLOSE, 0, 0), TRUE; }, 0);
    return;
  }
  drive->found = true;
  if (HWND edit = firstEdit(dialog)) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(drive->typed.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(drive->button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, drive->button)));
}

std::optional<std::string> driven(const FileDialog& dialog, const std::wstring& typed, int button) {
  Drive d{widen(dialog.title), typed, button};
  drive = &d;
  UINT_PTR timer = SetTimer(nullptr, 0, 100, &onTick);
  auto chosen = win::showFileDialog(nullptr, dialog);
  KillTimer(nullptr, timer);
  drive = nullptr;
  EXPECT_TRUE(d.found) << "no dialog titled " << dialog.title;
  return chosen;
}

// Wine without a display cannot make windows: these run in the test that has one.
bool canShowWindows() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

TEST(FileDialog, TheRealDialogGivesThePathChosenOrNothing) {
  if (!canShowWindows()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  test::TempDir dir;
  std::wstring folder = std::filesystem::path(widen(dir.path())).make_preferred().wstring();
  test::writeAll(dir / "kept.zip", "PK");

  // A Save adds the extension to a name typed without one.
  auto saved = driven(backupDialog, folder + L"\\\u0646\u0633\u062e\u0647", IDOK);
  EXPECT_EQ(saved, narrow(folder + L"\\\u0646\u0633\u062e\u0647.zip"));
  auto opened = driven(restoreDialog, folder + L"\\kept.zip", IDOK);
  EXPECT_EQ(opened, narrow(folder + L"\\kept.zip"));
  EXPECT_EQ(driven(csvDialog, folder + L"\\x.csv", IDCANCEL), std::nullopt);
  CoUninitialize();
}

}  // namespace
}  // namespace tovra
