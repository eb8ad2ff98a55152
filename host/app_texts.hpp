// Texts of the boxes shown before the page exists. The page shows everything
// after that, in Persian.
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

}  // namespace tovra::texts
