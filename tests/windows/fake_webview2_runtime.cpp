// A stand-in for the WebView2 runtime, for the Windows window's tests under
// Wine (which has no WebView2): a DLL with both entries the app may call, the
// runtime DLL's (as EBWebView\x64\EmbeddedBrowserWebView.dll in a registered
// runtime folder) and Microsoft's loader's (copied beside the app as
// WebView2Loader.dll). Either hands out a pretend environment, controller and browser. It plays a page that talks
// to the host through the real message channel, and records what the window
// asked of it, one line per event, in the file TOVRA_FAKE_RECORD names.
//
// It shares the window's own declarations of the COM interfaces, so it tests
// the window's logic, not whether those declarations match the real runtime.
//
// TOVRA_FAKE_RUNTIME picks its behaviour:
//   absent   the entry fails at once, as when no runtime is installed
//   fails    the environment's creation fails later, on the message loop
//   works    the page sends three requests (hjLoad, hjSave, hjFetch with a
//            refused path), waits for their answers and the download's
//            completion, tries to navigate away, then asks the window to close
//   crashes  the browser process exits once the document is loaded
//   stays    as works, but the window stays open until the test closes it
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/windows_text.hpp"
#include "shell/webview2_api.hpp"

using namespace tovra::webview2;

namespace {

// GetEnvironmentVariableW returns the length without the terminator on success, the size needed
// when the buffer is too small, and 0 when the variable is unset. A value of 1023 characters gives
// n = 1023 and is kept; one of 1024 gives n = 1025 and comes back empty, just like an unset
// variable.
std::wstring setting(const wchar_t* name) {
  wchar_t value[1024];
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// Opens, appends and closes for each event, so a line is in the file as soon as the call returns,
// even if the process is killed right after. FILE_APPEND_DATA makes the write land at the end of
// the file. Without a file name, or when the file cannot be opened, the event is dropped and the
// caller is not told.
void record(const std::string& line) {
  std::wstring file = setting(L"TOVRA_FAKE_RECORD");
  if (file.empty()) return;
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Takes null as empty text, so pointers handed in by the host can be recorded without a check at
// each call.
std::string narrow(const wchar_t* text) { return text ? tovra::win::narrow(text) : std::string(); }

// COM's rule for returned strings: the caller frees them with CoTaskMemFree, so the memory has to
// come from CoTaskMemAlloc. The added 1 is room for the terminator that wcscpy writes.
LPWSTR copyForCaller(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(out, text.c_str());
  return out;
}

// IUnknown for objects that live as long as the process.
template <class Interface>
struct Lasting : Interface {
  // IUnknown is the one interface answered. A request for anything else, even the interface the
  // object implements, gets null and E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: neither call changes anything, and Release never reports 0 or deletes. That lets
  // the objects be statics, members or locals, and lets them be handed out without an AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Runs `work` on the window's thread once its message loop comes round again.
void later(UINT delayMs, TIMERPROC work) { SetTimer(nullptr, 0, delayMs, work); }
// A SetTimer timer repeats until it is killed, so each callback calls this first and its work runs
// once, even if that work pumps messages itself. With no window, Windows picks the timer's id and
// passes it as the callback's third argument. TIMERPROC is a plain function pointer, so these
// callbacks cannot capture and reach their state through view() and the globals.
void stop(UINT_PTR id) { KillTimer(nullptr, id); }

// What the host's message handler is given. View::post fills the same object again for each
// message, so a handler has to copy the text out before Invoke returns.
struct Message : Lasting<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring text;
  bool isString = true;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = copyForCaller(L"about:blank");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = copyForCaller(L"\"" + text + L"\"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    // A page can post something other than a string. The host then gets a failure and a null
    // pointer, and must look at the result before using the text.
    if (!isString) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    *out = copyForCaller(text);
    return S_OK;
  }
};

// Carries no state: whoever asks is told that the browser process exited, which in WebView2 means
// the control can no longer be used.
struct Failure : Lasting<ICoreWebView2ProcessFailedEventArgs> {
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    return S_OK;
  }
};

struct Navigation : Lasting<ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  // The host's verdict. It starts as FALSE, so a handler that does nothing allows the navigation;
  // put_Cancel changes it during Invoke, and View::navigate reads it afterwards.
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = copyForCaller(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = 1;
    return S_OK;
  }
};

// Two setters record their value, as in "setting devtools 0" for FALSE. The other members fail
// with E_NOTIMPL and leave their outputs unwritten, so a host that starts to use one needs it
// filled in here.
struct Settings : Lasting<ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override {
    record("setting devtools " + std::to_string(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override {
    record("setting context-menus " + std::to_string(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
};

// Declared ahead because the timer callbacks inside View call view(), whose static instance needs
// the finished type.
struct View;
View& view();
HWND parentWindow = nullptr;  // the window the control was made in

// The pretend page has no script engine: the host's own calls move it on. NavigateToString starts
// the requests, ExecuteScript reads the replies from the script text, and timers send the page's
// next step.
struct View : Lasting<ICoreWebView2> {
  Settings settings;
  // One slot for each event, filled by the add_ methods. A second registration replaces the first,
  // and an event raised while its slot is null reaches nobody.
  ICoreWebView2WebMessageReceivedEventHandler* onMessage = nullptr;
  ICoreWebView2ProcessFailedEventHandler* onFailure = nullptr;
  ICoreWebView2NavigationStartingEventHandler* onNavigation = nullptr;
  // What the pretend page has seen of the host's answers.
  int answers = 0;
  // Kept apart from the answers because a download's completion arrives as a script of its own,
  // before or after the third answer.
  bool fetchDone = false;
  // Set once the closing step is scheduled, so that later scripts do not schedule it again.
  bool closeAsked = false;

  // The handler runs inside this call, on the window's thread, so a host that answers at once is
  // already back in ExecuteScript before post returns.
  void post(const std::wstring& text, bool isString = true) {
    static Message message;
    message.text = text;
    message.isString = isString;
    if (onMessage) onMessage->Invoke(this, &message);
  }
  void navigate(const std::wstring& uri) {
    // A local object is enough because the event is raised synchronously; a handler must not keep
    // the pointer after Invoke.
    Navigation navigation;
    navigation.uri = uri;
    if (onNavigation) onNavigation->Invoke(this, &navigation);
    // Written after the handler has run, so the line shows its decision. With no handler it says
    // "allowed". Nothing is loaded in either case.
    record("navigation " + narrow(uri.c_str()) + (navigation.cancel ? " cancelled" : " allowed"));
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    *out = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    std::wstring document(html);
    // The length counts UTF-16 units, not bytes. Only the first 15 characters follow, which keeps
    // a large document from filling the record.
    record("document " + std::to_string(document.size()) + " " + narrow(document.substr(0, 15).c_str()));
    // Raised for the host's own document too, so a window that blocks foreign addresses has to let
    // about:blank through. The answer is recorded but does not hold back the steps below.
    navigate(L"about:blank");
    std::wstring mode = setting(L"TOVRA_FAKE_RUNTIME");
    // The delay lets NavigateToString return before the first message, so the host is called from
    // its message loop and not from inside its own call. A mode named in neither test loads the
    // document and then stays quiet.
    if (mode == L"works" || mode == L"stays") later(50, [](HWND, UINT, UINT_PTR id, DWORD) {
        stop(id);
        View& v = view();
        v.post(L"{\"id\":1,\"method\":\"hjLoad\",\"params\":[]}");
        // The second parameter is JSON text inside a JSON string, hence the double escaping. After
        // the host parses the message, the value is the string {"r":"win"}, not an object.
        v.post(L"{\"id\":2,\"method\":\"hjSave\",\"params\":[\"j-2024-05-01\",\"{\\\"r\\\":\\\"win\\\"}\"]}");
        // The path climbs out of its folder. A refusal still has to be answered, since the page
        // waits for three answers and for the download's completion before it closes.
        v.post(L"{\"id\":3,\"method\":\"hjFetch\",\"params\":[3,\"../calendar.json\"]}");
        // Goes out as a non-string message, so TryGetWebMessageAsString fails. It has no id and is
        // not among the three answers waited for.
        v.post(L"not a string", false);
      });
    if (mode == L"crashes") later(50, [](HWND, UINT, UINT_PTR id, DWORD) {
        stop(id);
        static Failure failure;
        // Recorded before the handler is called, so whatever the window does about the failure
        // comes after this line.
        record("browser process exits");
        if (view().onFailure) view().onFailure->Invoke(&view(), &failure);
      });
    return S_OK;
  }
  // Nothing is executed and the completion argument is ignored: the script is recorded, then
  // matched by its text to see which step the host has reached.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, void*) override {
    std::wstring text(script);
    std::wstring oneLine;
    // A line break in the script becomes a backslash and an n, which keeps the record at one line
    // per event.
    for (wchar_t c : text) oneLine += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    record("script " + narrow(oneLine.c_str()));
    // Searching backwards from position 0 matches at the start of the text only. A script
    // beginning with window._rpc[2] counts as one answer, whatever its id and whether it reports
    // success or an error.
    if (text.rfind(L"window._rpc[", 0) == 0) ++answers;
    if (text.rfind(L"window.__hjFetchDone(", 0) == 0) fetchDone = true;
    // Looked for anywhere in the text, since the marker may sit inside a longer script. The reply
    // waits for a timer so that ExecuteScript returns first, and the early return keeps this
    // script from reaching the closing test below.
    if (text.find(L"tovra:close-done") != std::wstring::npos) {
      // The page runs the close step and reports back.
      later(20, [](HWND, UINT, UINT_PTR id, DWORD) {
        stop(id);
        view().post(L"tovra:close-done");
      });
      return S_OK;
    }
    // Tested after each script, so the last of the four events sets it off. With three answers and
    // no completion nothing happens; when the completion script arrives, the test holds and
    // closing is scheduled. In the other order the third answer does it.
    if (answers == 3 && fetchDone && !closeAsked && setting(L"TOVRA_FAKE_RUNTIME") != L"stays") {
      closeAsked = true;
      later(20, [](HWND, UINT, UINT_PTR id, DWORD) {
        stop(id);
        // Goes before the close so that the window's verdict on a foreign address is recorded
        // while it is still fully running. WM_CLOSE is posted, not sent, and so is handled after
        // this callback has returned.
        view().navigate(L"https://elsewhere.example/");
        // The user closes the window.
        PostMessageW(parentWindow, WM_CLOSE, 0, 0);
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    // The caller may release its own reference once it has registered, so the view takes one. It
    // is not given back, because the view lasts as long as the process.
    handler->AddRef();
    onMessage = handler;
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    handler->AddRef();
    onFailure = handler;
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    handler->AddRef();
    onNavigation = handler;
    token->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler*,
                                                   EventRegistrationToken* token) override {
    // The handler is not stored, because the pretend page opens no windows; the record shows only
    // that the host registered one.
    record("new windows handled");
    token->value = 4;
    return S_OK;
  }
  // The members from here on fail without touching their outputs. They are here to complete the
  // interface; its declaration, not the order here, decides the vtable layout.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override { return E_NOTIMPL; }
};

// One view for the whole process, built on first use. Its handlers and counters are not reset, so
// each run of the window needs a fresh process.
View& view() {
  static View instance;
  return instance;
}

struct Controller : Lasting<ICoreWebView2Controller> {
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // Only the size is recorded. A rectangle from (10, 20) to (810, 620) gives "bounds 800x600".
    record("bounds " + std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    record("focus");
    return S_OK;
  }
  // Succeeds without a record line, so moving the window does not add events that a test would
  // have to skip.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only recorded: the view keeps its handlers, and timers already set still fire.
    record("closed");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    *out = &view();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("visible " + std::to_string(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
};

Controller controller;
// The handlers waiting for their timer. There is one slot of each kind, so a second request made
// before the first is answered would take its place.
ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerDone = nullptr;
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentDone = nullptr;

struct Environment : Lasting<ICoreWebView2Environment> {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    wchar_t name[64];
    GetClassNameW(parent, name, 64);
    // Visibility is read at the moment of the call, so the record tells whether the host showed
    // its window before or after asking for the control.
    record("controller in " + narrow(name) + (IsWindowVisible(parent) ? " shown" : " hidden"));
    parentWindow = parent;
    // Holds the handler until the timer has called it; the matching Release follows Invoke.
    handler->AddRef();
    controllerDone = handler;
    // The host sees S_OK first and gets the controller later from its message loop, as with the
    // real runtime. A thread that does not pump messages would not get it.
    later(20, [](HWND, UINT, UINT_PTR id, DWORD) {
      stop(id);
      controllerDone->Invoke(S_OK, &controller);
      controllerDone->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};

Environment environment;

// This DLL's own path, so a test can tell which copy was started.
std::string ownPath() {
  HMODULE self = nullptr;
  // Finds the module by the address of a function inside it, because a null module would give the
  // program's path and not the DLL's. The second flag leaves the DLL's reference count alone, so
  // there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownPath), &self);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  return narrow(std::wstring(path, n).c_str());
}

// Both exported entries end here. After this come the environment, the controller, the view and
// NavigateToString, each asked for by the host from the callback or object before it.
HRESULT start(PCWSTR userDataFolder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::wstring mode = setting(L"TOVRA_FAKE_RUNTIME");
  // Recorded before the mode is looked at, so an attempt that fails at once leaves its line too.
  record("environment " + narrow(userDataFolder));
  // Fails before the handler is stored, so the host has only the return value to go by and gets no
  // callback.
  if (mode == L"absent") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  handler->AddRef();
  environmentDone = handler;
  if (mode == L"fails") {
    later(20, [](HWND, UINT, UINT_PTR id, DWORD) {
      stop(id);
      // Here the call itself has already returned S_OK; the failure comes through the handler,
      // with a null environment that the host must not use.
      environmentDone->Invoke(E_FAIL, nullptr);
      environmentDone->Release();
    });
    return S_OK;
  }
  // Taken for every other mode, also when the variable is unset; those modes differ only once the
  // document is loaded.
  later(20, [](HWND, UINT, UINT_PTR id, DWORD) {
    stop(id);
    environmentDone->Invoke(S_OK, &environment);
    environmentDone->Release();
  });
  return S_OK;
}

}  // namespace

// Microsoft's loader's entry.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Notes only whether a browser folder was passed, not which one. The next record line is the one
  // from start, with the user data folder.
  record(std::string("entry loader") + (browserFolder ? " with a browser folder" : ""));
  return start(userDataFolder, handler);
}

// The runtime DLL's entry.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL checkRunningInstance, int runtimeType, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The path tells which copy of the DLL was loaded, and the other two arguments are written as
  // plain numbers. They do not affect what happens next.
  record("entry runtime " + ownPath() + " type " + std::to_string(runtimeType) + " check " +
         std::to_string(checkRunningInstance));
  return start(userDataFolder, handler);
}

