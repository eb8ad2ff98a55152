// Texts the host shows itself: the boxes shown before the page exists, and
// the titles of its file dialogs. The page shows everything else, in Persian.
#pragma once

namespace tovra::texts {

inline constexpr const char* kAlreadyRunning = "tovra journal از قبل باز است.";
// Followed by the data folder's path.
inline constexpr const char* kDataFolderFailed = "پوشه‌ی ذخیره‌ی اطلاعات ساخته نشد:\n";
// The browser engine is missing: what to install and where to get it (Linux).
inline constexpr const char* kWebKitMissing =
    "برای اجرای برنامه باید WebKitGTK (libwebkit2gtk-4.1) روی لینوکس نصب باشد.\n\nآن را از نشانی زیر نصب کن (بسته‌ی libwebkit2gtk-4.1-0) و برنامه را دوباره باز کن:\n"
    "https://webkitgtk.org/";
// The browser control is missing (Windows): the Evergreen runtime and its download page.
inline constexpr const char* kWebView2Missing =
    "برای اجرای برنامه باید Microsoft Edge WebView2 Runtime روی ویندوز نصب باشد.\n\nآن را از نشانی زیر نصب کن (Evergreen Bootstrapper) و برنامه را دوباره باز کن:\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// File dialog titles (\u200c: the zero-width non-joiner inside the word).
inline constexpr const char* kBackupTitle = "پشتیبان\u200cگیری از ژورنال";
inline constexpr const char* kRestoreTitle = "بازیابی از پشتیبان";
inline constexpr const char* kCsvTitle = "خروجی CSV";

// A news alert's click, where the notification service shows one by name.
inline constexpr const char* kAlertOpenDay = "نمایش روز";

}  // namespace tovra::texts
