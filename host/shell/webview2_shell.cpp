// The app's window on Windows: one top-level Win32 window holding the
// Microsoft Edge WebView2 browser control.
//
// Threads: everything here runs on the UI thread (the process's main thread, a
// single-threaded COM apartment), except wake(), which posts a message to the
// window and may be called from any thread.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app_texts.hpp"
#include "desktop_shell.hpp"
#include "platform/windows_notifications.hpp"
#include "platform/windows_text.hpp"
#include "webview2_api.hpp"
#include "webview2_runtime.hpp"
#include "windows_file_dialog.hpp"

namespace tovra {
namespace {

using namespace webview2;

constexpr const wchar_t* kWindowClass = L"webview";
constexpr int kIconResource = 2;
// Posted to the window, not to the thread: modal loops (moving or sizing the
// window) dispatch window messages but drop thread messages.
constexpr UINT kWakeMessage = WM_APP + 1;
// Closes the window from the loop, outside the browser control's own event handlers.
constexpr UINT kCloseNowMessage = WM_APP + 2;
// Shows the next file dialog asked for, from the loop: the dialog runs a
// modal loop of its own, which must not run inside a native function (nor
// inside the browser control's event handlers, which must not be re-entered).
constexpr UINT kFileDialogMessage = WM_APP + 3;
constexpr UINT_PTR kCloseTimer = 1;
// The alarm the core sets (setAlarm), and the messages of the app's icon in
// the notification area, which shows the alerts' balloons.
constexpr UINT_PTR kAlarmTimer = 2;
constexpr UINT kTrayMessage = WM_APP + 4;
// What the close step posts when the page has finished; never a request,
// which is always a JSON object.
constexpr const wchar_t* kCloseDone = L"tovra:close-done";

// A COM object that forwards one handler interface's Invoke to a function.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Interface::iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  std::atomic<ULONG> refs_{1};
  std::function<HRESULT(Args...)> fn_;
};

// Makes a handler and hands it to `subscribe`, which takes its own reference.
template <class Interface, class... Args, class Subscribe>
HRESULT withHandler(std::function<HRESULT(Args...)> fn, Subscribe subscribe) {
  auto* handler = new Handler<Interface, Args...>(std::move(fn));
  HRESULT hr = subscribe(static_cast<Interface*>(handler));
  handler->Release();
  return hr;
}

// Text the runtime allocated, freed after use.
std::string takeText(LPWSTR text) {
  if (!text) return {};
  std::string out = win::narrow(text);
  CoTaskMemFree(text);
  return out;
}

class WebView2Shell final : public DesktopShell {
 public:
  static std::unique_ptr<DesktopShell> create(const DesktopWindow& settings);
  ~WebView2Shell() override { destroy(); }

  void evaluate(const std::string& script) override {
    if (view_) view_->ExecuteScript(win::widen(script).c_str(), nullptr);
  }
  void wake() override {
    if (HWND window = window_.load()) PostMessageW(window, kWakeMessage, 0, 0);
  }
  void load(const std::string& html) override {
    if (!view_) return;
    ++ownLoads_;
    view_->NavigateToString(win::widen(html).c_str());
  }
  // No image to give: WebView2 hands a pasted image to the page itself, as a
  // file of the paste event, so the page never needs to ask for one here.
  void readClipboardImage(std::function<void(ClipboardContent)> done) override { done({}); }
  // Shown from the loop once the native has returned; requests still waiting
  // when the window closes are dropped with it.
  void chooseFile(const FileDialog& dialog, std::function<void(std::optional<std::string>)> done) override {
    HWND window = window_.load();
    if (!window) return done(std::nullopt);
    dialogs_.emplace_back(dialog, std::move(done));
    PostMessageW(window, kFileDialogMessage, 0, 0);
  }
  // A balloon of the app's icon in the notification area; a click on it
  // brings the window back and runs `clicked`. Windows shows one balloon at a
  // time: a new one takes the place, and the click, of the one before.
  void notify(const Notification& note, std::function<void()> clicked) override {
    HWND window = window_.load();
    if (!window) return;
    if (!tray_) tray_ = std::make_unique<win::TrayIcon>(window, kTrayMessage, smallIcon_, L"tovra journal");
    if (tray_->show(win::balloonText(note.title, note.body))) balloonClicked_ = std::move(clicked);
  }
  // A window timer: served by the window's own loop, modal ones included.
  void setAlarm(std::int64_t ms, std::function<void()> ring) override {
    HWND window = window_.load();
    alarm_ = std::move(ring);
    if (!window) return;
    if (!alarm_) {
      KillTimer(window, kAlarmTimer);
      return;
    }
    // The core waits at most seconds at a time; a day bounds anything else.
    UINT wait = ms <= 0 ? USER_TIMER_MINIMUM : static_cast<UINT>(std::min<std::int64_t>(ms, 86'400'000));
    SetTimer(window, kAlarmTimer, wait, nullptr);
  }
  void run() override {
    MSG msg;
    while (window_.load() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  void maximize() override {
    if (HWND window = window_.load()) ShowWindow(window, SW_MAXIMIZE);
  }
  void setMinSize(int width, int height) override {
    HWND window = window_.load();
    if (!window) return;
    minSize_ = {width, height};
    // Resizable, with a maximize box; the size itself does not change.
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, style | WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  void destroy() override {
    if (HWND window = window_.load()) DestroyWindow(window);
  }

 private:
  explicit WebView2Shell(const DesktopWindow& settings)
      : closeScript_(win::widen(settings.closeScript)), closeLimitMs_(settings.closeLimitMs) {}

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool startBrowser(const std::wstring& userDataFolder);
  void onControllerReady(ICoreWebView2Controller* controller);
  void fitBrowser();
  void requestClose();
  void releaseBrowser();
  void showNextDialog();
  void present();

  std::atomic<HWND> window_{nullptr};
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* view_ = nullptr;
  POINT minSize_{0, 0};
  std::wstring closeScript_;
  int closeLimitMs_;
  bool closing_ = false;  // the page is finishing its work before the window closes
  int ownLoads_ = 0;      // documents loaded by load() whose navigation has not started yet
  bool creating_ = true;  // the browser control is not ready yet
  bool minimized_ = false;  // the control is hidden while the window is minimised
  std::deque<std::pair<FileDialog, std::function<void(std::optional<std::string>)>>> dialogs_;
  bool dialogOpen_ = false;
  HICON smallIcon_ = nullptr;
  std::unique_ptr<win::TrayIcon> tray_;
  std::function<void()> balloonClicked_;
  std::function<void()> alarm_;
  // Sent to every top-level window when Explorer makes the taskbar again.
  UINT taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
};

LRESULT CALLBACK WebView2Shell::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(window, message, wParam, lParam);
}

LRESULT WebView2Shell::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kWakeMessage:
      deliverWake();
      return 0;
    case kCloseNowMessage:
      DestroyWindow(window);
      return 0;
    case kFileDialogMessage:
      showNextDialog();
      return 0;
    case WM_SIZE:
      // Minimised, the control is hidden so the page rests; it shows again,
      // at the new client size, when the window comes back.
      if (controller_ && (wParam == SIZE_MINIMIZED) != minimized_) {
        minimized_ = wParam == SIZE_MINIMIZED;
        controller_->put_IsVisible(minimized_ ? FALSE : TRUE);
      }
      if (wParam != SIZE_MINIMIZED) fitBrowser();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_SETFOCUS:
      if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO:
      if (minSize_.x > 0 || minSize_.y > 0) {
        // The minimum is given for 96 dpi and grows with the monitor's scale,
        // so the page keeps the room it needs on a high-density screen.
        UINT dpi = GetDpiForWindow(window);
        if (dpi == 0) dpi = USER_DEFAULT_SCREEN_DPI;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {MulDiv(minSize_.x, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
                                MulDiv(minSize_.y, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      // Per-monitor awareness: take the size Windows suggests for the new monitor.
      auto* suggested = reinterpret_cast<RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // While the control is being made there is nothing to close yet.
      if (!creating_) requestClose();
      return 0;
    case WM_TIMER:
      if (wParam == kCloseTimer) DestroyWindow(window);
      if (wParam == kAlarmTimer) {
        KillTimer(window, kAlarmTimer);
        auto ring = std::move(alarm_);
        alarm_ = nullptr;
        // Called from the loop, where nothing may escape.
        try {
          if (ring) ring();
        } catch (...) {
        }
      }
      return 0;
    case kTrayMessage:
      // NOTIFYICON_VERSION_4: the event in LOWORD(lParam).
      switch (LOWORD(lParam)) {
        case NIN_BALLOONUSERCLICK: {
          present();
          auto clicked = std::move(balloonClicked_);
          balloonClicked_ = nullptr;
          try {
            if (clicked) clicked();
          } catch (...) {
          }
          break;
        }
        case NIN_SELECT:
        case NIN_KEYSELECT:
          present();
          break;
        default:
          break;
      }
      return 0;
    case WM_DESTROY:
      KillTimer(window, kCloseTimer);
      KillTimer(window, kAlarmTimer);
      alarm_ = nullptr;
      balloonClicked_ = nullptr;
      tray_.reset();
      releaseBrowser();
      dialogs_.clear();
      window_.store(nullptr);
      PostQuitMessage(0);
      return 0;
    default:
      if (message == taskbarCreated_ && taskbarCreated_ != 0 && tray_) tray_->taskbarCreated();
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A close request first lets the page store what the user typed last; a page
// that never answers is not waited for longer than the limit. A second request
// while waiting changes nothing.
void WebView2Shell::requestClose() {
  HWND window = window_.load();
  if (!window) return;
  if (closeScript_.empty() || !view_) {
    DestroyWindow(window);
    return;
  }
  if (closing_) return;
  closing_ = true;
  std::wstring script = L"(async () => {\n" + closeScript_ + L"\n})().catch(() => {}).finally(() => "
                        L"window.chrome.webview.postMessage('" + std::wstring(kCloseDone) + L"'))";
  view_->ExecuteScript(script.c_str(), nullptr);
  SetTimer(window, kCloseTimer, static_cast<UINT>(closeLimitMs_), nullptr);
}

// One dialog at a time: a request that arrives while one is open (its loop
// dispatches our messages too) waits until it closes.
void WebView2Shell::showNextDialog() {
  if (dialogOpen_ || dialogs_.empty()) return;
  auto [dialog, done] = std::move(dialogs_.front());
  dialogs_.pop_front();
  dialogOpen_ = true;
  std::optional<std::string> path = win::showFileDialog(window_.load(), dialog);
  dialogOpen_ = false;
  // Called from the loop, where nothing may escape.
  try {
    done(std::move(path));
  } catch (...) {
  }
  if (HWND window = window_.load(); window && !dialogs_.empty()) PostMessageW(window, kFileDialogMessage, 0, 0);
}

// Brings the window back from the taskbar and to the front: the user just
// clicked our balloon, which lets the process take the foreground.
void WebView2Shell::present() {
  HWND window = window_.load();
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

void WebView2Shell::fitBrowser() {
  HWND window = window_.load();
  if (!controller_ || !window) return;
  RECT client;
  GetClientRect(window, &client);
  controller_->put_Bounds(client);
}

void WebView2Shell::releaseBrowser() {
  if (controller_) controller_->Close();
  if (view_) view_->Release();
  if (controller_) controller_->Release();
  view_ = nullptr;
  controller_ = nullptr;
}

void WebView2Shell::onControllerReady(ICoreWebView2Controller* controller) {
  controller_ = controller;
  controller_->AddRef();
  if (FAILED(controller_->get_CoreWebView2(&view_)) || !view_) {
    view_ = nullptr;
    return;
  }
  ICoreWebView2Settings* settings = nullptr;
  if (SUCCEEDED(view_->get_Settings(&settings)) && settings) {
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->Release();
  }
  EventRegistrationToken token{};

  withHandler<ICoreWebView2WebMessageReceivedEventHandler>(
      std::function<HRESULT(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)>(
          [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR raw = nullptr;
            // Only string messages are requests; anything else is not ours.
            if (FAILED(args->TryGetWebMessageAsString(&raw)) || !raw) return S_OK;
            if (closing_ && std::wstring_view(raw) == kCloseDone) {
              CoTaskMemFree(raw);
              if (HWND window = window_.load()) PostMessageW(window, kCloseNowMessage, 0, 0);
              return S_OK;
            }
            deliverMessage(takeText(raw));
            return S_OK;
          }),
      [&](auto* handler) { return view_->add_WebMessageReceived(handler, &token); });

  // The browser or the page's process ended under a running window: the page
  // is gone for good, so the app ends, as on any late failure of the runtime.
  withHandler<ICoreWebView2ProcessFailedEventHandler>(
      std::function<HRESULT(ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)>(
          [](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            args->get_ProcessFailedKind(&kind);
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
                kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
              ExitProcess(1);
            return S_OK;
          }),
      [&](auto* handler) { return view_->add_ProcessFailed(handler, &token); });

  // No popup windows: the page routes its links to the host instead.
  withHandler<ICoreWebView2NewWindowRequestedEventHandler>(
      std::function<HRESULT(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*)>(
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);
            return S_OK;
          }),
      [&](auto* handler) { return view_->add_NewWindowRequested(handler, &token); });

  // Only our own document is shown: a navigation that load() did not start
  // (a link the page did not catch, a script's redirect) is cancelled, so no
  // other page ever gets the message channel to the host.
  withHandler<ICoreWebView2NavigationStartingEventHandler>(
      std::function<HRESULT(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*)>(
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (ownLoads_ > 0) {
              --ownLoads_;
              return S_OK;
            }
            args->put_Cancel(TRUE);
            return S_OK;
          }),
      [&](auto* handler) { return view_->add_NavigationStarting(handler, &token); });

  fitBrowser();
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// Starts the runtime for the user-data folder and makes the control in the
// window, serving window messages until it is ready. False when no usable
// runtime is found or it cannot be started.
bool WebView2Shell::startBrowser(const std::wstring& userDataFolder) {
  // Shared with the completion handlers, which the runtime may still call after
  // a start that failed here: then they find it abandoned and touch nothing.
  enum class State { Waiting, Ready, Failed };
  struct Creation {
    State state = State::Waiting;
    bool abandoned = false;
  };
  auto creation = std::make_shared<Creation>();
  HWND window = window_.load();
  HRESULT started = withHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
          [this, window, creation](HRESULT result, ICoreWebView2Environment* environment) {
            if (creation->abandoned) return S_OK;
            if (FAILED(result) || !environment) {
              creation->state = State::Failed;
              return S_OK;
            }
            HRESULT made = withHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>(
                    [this, creation](HRESULT result, ICoreWebView2Controller* controller) {
                      if (creation->abandoned) return S_OK;
                      if (FAILED(result) || !controller) {
                        creation->state = State::Failed;
                        return S_OK;
                      }
                      onControllerReady(controller);
                      creation->state = view_ ? State::Ready : State::Failed;
                      return S_OK;
                    }),
                [&](auto* handler) { return environment->CreateCoreWebView2Controller(window, handler); });
            if (FAILED(made)) creation->state = State::Failed;
            return S_OK;
          }),
      [&](auto* handler) { return startEnvironment(userDataFolder, handler); });
  if (FAILED(started)) return false;

  MSG msg;
  while (creation->state == State::Waiting) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // A quit request during start-up belongs to the loop that follows.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (creation->state == State::Ready) return true;
  creation->abandoned = true;
  return false;
}

std::unique_ptr<DesktopShell> WebView2Shell::create(const DesktopWindow& settings) {
  // The UI thread is a single-threaded apartment, as the control requires.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return nullptr;

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WebView2Shell::windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  RegisterClassExW(&windowClass);

  std::unique_ptr<WebView2Shell> shell(new WebView2Shell(settings));
  shell->smallIcon_ = windowClass.hIconSm;
  // The size is given for 96 dpi and grows with the screen's scale, as the
  // minimum does, so the restored window is never smaller than its minimum.
  int dpi = static_cast<int>(GetDpiForSystem());
  if (dpi <= 0) dpi = USER_DEFAULT_SCREEN_DPI;
  int width = MulDiv(settings.width, dpi, USER_DEFAULT_SCREEN_DPI);
  int height = MulDiv(settings.height, dpi, USER_DEFAULT_SCREEN_DPI);
  int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(0, kWindowClass, win::widen(settings.title).c_str(), WS_OVERLAPPEDWINDOW, left, top,
                                width, height, nullptr, nullptr, instance, shell.get());
  if (!window) return nullptr;
  shell->window_.store(window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetFocus(window);

  if (!shell->startBrowser(win::widen(settings.webDataFolder))) {
    // The empty window goes before the box that says why; its quit message
    // goes too, or the box's own loop would end at once on it.
    shell->destroy();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return nullptr;
  }
  shell->creating_ = false;
  return shell;
}

}  // namespace

std::unique_ptr<DesktopShell> createDesktopShell(const DesktopWindow& window) { return WebView2Shell::create(window); }

const char* browserMissingText() { return texts::kWebView2Missing; }

}  // namespace tovra
