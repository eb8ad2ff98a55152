// Starting the WebView2 runtime for the window, with or without Microsoft's
// loader DLL beside the executable.
#pragma once

#include <string>

#include "webview2_api.hpp"

namespace tovra::webview2 {

// Starts the runtime's environment for the user-data folder. S_OK: the
// handler will get the environment (or the runtime's error) later, on this
// thread's message loop. A failure: no usable runtime was found or it could
// not be started, and the handler is never called.
HRESULT startEnvironment(const std::wstring& userDataFolder,
                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tovra::webview2
