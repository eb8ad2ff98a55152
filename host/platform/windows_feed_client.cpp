// The feed client on Windows: WinHTTP, with the same request, limits and
// rules as the libcurl client (feed_client.cpp).
//
// WinHTTP runs in its asynchronous mode: each step (send, answer, asking how
// much body is there, reading it) completes through a callback on one of
// WinHTTP's threads while the downloading thread waits in short slices. That
// is what lets a download stop at the whole exchange's time limit (WinHTTP's
// own limits count per step) and at once when it is cancelled.
//
// Redirects are followed here, not by WinHTTP, so that the rules are the
// libcurl client's on every Windows: at most 10; from https only to https; a
// 3xx answer without an address is the answer.
#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "../feed_client.hpp"
#include "windows_text.hpp"

namespace tovra {

// The session is WinHTTP's client: it keeps connections for reuse between
// downloads and is safe to use from several threads.
struct FeedClient::Shared {
  HINTERNET session = nullptr;
  DWORD sessionError = 0;
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxRedirects = 10;

// WinHTTP's own texts where the system has them; a plain one otherwise (Wine
// ships no message table for WinHTTP's codes).
std::string winhttpError(DWORD code) {
  std::string text = win::messageText(code, GetModuleHandleW(L"winhttp.dll"));
  if (!text.empty()) return text;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "a connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection with the server was reset or ended";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer could not be read";
    case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate could not be trusted";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "cancelled";
    default: return "winhttp error " + std::to_string(code);
  }
}

// One request's meeting point with WinHTTP's callbacks. The downloading thread
// and the request handle each hold it; the handle lets go in its closing
// callback, after which WinHTTP writes nothing more into it, so the read
// buffer stays valid even for a read that a cancel cut short.
struct Exchange {
  HANDLE signal = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // one completion at a time
  std::atomic<int> holders{1};
  // Written by the callback before `signal` is set, read after the wait.
  DWORD status = 0;  // the callback's status code
  DWORD count = 0;   // bytes available, or bytes read
  DWORD error = 0;   // the error of a failed step
  std::vector<char> buffer = std::vector<char>(65536);

  ~Exchange() { CloseHandle(signal); }
  void release() {
    if (--holders == 0) delete this;
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* x = reinterpret_cast<Exchange*>(context);
  if (!x) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      x->status = status;
      SetEvent(x->signal);
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      x->status = status;
      x->count = *static_cast<DWORD*>(info);
      SetEvent(x->signal);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      x->status = status;
      x->count = length;
      SetEvent(x->signal);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      x->status = status;
      x->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      SetEvent(x->signal);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      x->release();
      break;
    default:
      break;
  }
}

// An answer: its final status, the address it redirects to, and for 200 its body.
struct Response {
  DWORD status = 0;
  std::optional<std::wstring> location;
  std::string retryAfter;  // the Retry-After header's value, as sent
  std::string body;
};

// One GET of one address, on handles of its own.
class Request {
 public:
  Request(Clock::time_point deadline, long limitMs, const std::atomic<bool>* cancel)
      : deadline_(deadline), limitMs_(limitMs), cancel_(cancel) {}
  ~Request() {
    // Closing ends whatever step is still under way. WinHTTP may hold on to a
    // step that waits on the network until its own limit (Wine does), so the
    // handles are closed on a thread of their own and nobody waits for it.
    if (request_ || connection_)
      std::thread([request = request_, connection = connection_] {
        if (request) WinHttpCloseHandle(request);
        if (connection) WinHttpCloseHandle(connection);
      }).detach();
    if (x_) x_->release();
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Result<Response> get(HINTERNET session, const std::wstring& url);

 private:
  Result<> wait();
  Result<> fail(DWORD code) { return Error{winhttpError(code)}; }

  Clock::time_point deadline_;
  long limitMs_;
  const std::atomic<bool>* cancel_;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  Exchange* x_ = nullptr;
};

// Waits for the step under way; an error text when it failed, ran past the
// time limit or was cancelled.
Result<> Request::wait() {
  for (;;) {
    if (cancel_ && cancel_->load()) return Error{"cancelled"};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) return Error{"operation timed out after " + std::to_string(limitMs_) + " milliseconds"};
    if (WaitForSingleObject(x_->signal, static_cast<DWORD>(std::min<long long>(left, 100))) != WAIT_OBJECT_0) continue;
    if (x_->status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return fail(x_->error);
    return {};
  }
}

Result<Response> Request::get(HINTERNET session, const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || parts.dwHostNameLength == 0)
    return Error{"cannot make the request: the address " + win::narrow(url) + " does not parse"};
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";

  connection_ = WinHttpConnect(session, host.c_str(), parts.nPort, 0);
  if (!connection_) return Error{winhttpError(GetLastError())};
  request_ = WinHttpOpenRequest(connection_, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request_) return Error{winhttpError(GetLastError())};

  DWORD noCookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(request_, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  // WinHTTP's limits count per step; none may end the exchange before its own limit does.
  int limit = static_cast<int>(limitMs_);
  WinHttpSetTimeouts(request_, limit, limit, limit, limit);

  x_ = new Exchange;
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(x_);
  if (WinHttpSetStatusCallback(request_, &onStatus, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK ||
      !WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
    return Error{winhttpError(GetLastError())};
  // From here the request handle holds the exchange too, until its closing callback.
  ++x_->holders;

  if (!WinHttpSendRequest(request_, L"Cache-Control: no-cache", static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0,
                          0, context))
    return Error{winhttpError(GetLastError())};
  if (auto sent = wait(); !sent) return Error{sent.error()};

  // WinHTTP reads interim blocks (100 Continue) itself: the status is the final answer's.
  if (!WinHttpReceiveResponse(request_, nullptr)) return Error{winhttpError(GetLastError())};
  if (auto answered = wait(); !answered) return Error{answered.error()};
  Response response;
  DWORD statusSize = sizeof response.status;
  if (!WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &response.status, &statusSize, WINHTTP_NO_HEADER_INDEX))
    return Error{winhttpError(GetLastError())};

  if (response.status >= 300 && response.status < 400) {
    DWORD size = 0;
    WinHttpQueryHeaders(request_, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
      std::wstring location(size / sizeof(wchar_t), L'\0');
      if (WinHttpQueryHeaders(request_, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        location.resize(size / sizeof(wchar_t));
        // A Location with no address is no redirect: the answer fails at once.
        while (!location.empty() && (location.back() == L'\0' || iswspace(location.back()))) location.pop_back();
        std::size_t start = 0;
        while (start < location.size() && iswspace(location[start])) ++start;
        if (start < location.size()) response.location = location.substr(start);
      }
    }
  }
  if (response.status != 200) {
    wchar_t value[64];
    DWORD size = sizeof value;
    if (WinHttpQueryHeaders(request_, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                            WINHTTP_NO_HEADER_INDEX)) {
      // Digits and spaces are all a usable value holds; anything else is dropped by statusError.
      for (DWORD i = 0; i < size / sizeof(wchar_t); ++i)
        response.retryAfter.push_back(value[i] < 128 ? static_cast<char>(value[i]) : '?');
    }
  }
  // Only a 200 answer's body is read; any other is dropped with the handle.
  if (response.status != 200) return response;

  while (response.body.size() < FeedClient::kBodyLimit) {
    // Ask how much is there, then read exactly that much (at most what room is
    // left): a read never waits for more than the server has sent.
    if (!WinHttpQueryDataAvailable(request_, nullptr)) return Error{winhttpError(GetLastError())};
    if (auto ready = wait(); !ready) return Error{ready.error()};
    if (x_->count == 0) break;
    std::size_t room = FeedClient::kBodyLimit - response.body.size();
    DWORD want = static_cast<DWORD>(std::min<std::size_t>({x_->count, x_->buffer.size(), room}));
    if (!WinHttpReadData(request_, x_->buffer.data(), want, nullptr)) return Error{winhttpError(GetLastError())};
    if (auto read = wait(); !read) return Error{read.error()};
    if (x_->count == 0) break;
    response.body.append(x_->buffer.data(), x_->count);
  }
  // At the limit the rest is left unread, as the libcurl client does.
  return response;
}

// The address a Location value names, resolved against the address it came from.
std::optional<std::wstring> resolve(const std::wstring& base, const std::wstring& location) {
  std::wstring out(2048, L'\0');
  DWORD size = static_cast<DWORD>(out.size());
  HRESULT hr = UrlCombineW(base.c_str(), location.c_str(), out.data(), &size, 0);
  // Too small: `size` now says how much is needed.
  if (hr == E_POINTER) {
    out.resize(size + 1);
    size = static_cast<DWORD>(out.size());
    hr = UrlCombineW(base.c_str(), location.c_str(), out.data(), &size, 0);
  }
  if (hr != S_OK) return std::nullopt;
  out.resize(size);
  return out;
}

bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

}  // namespace

FeedClient::FeedClient(std::string base, long timeLimitMs, std::string caFile, std::string weeklyExport)
    : base_(std::move(base)),
      weeklyExport_(std::move(weeklyExport)),
      timeLimitMs_(timeLimitMs),
      caFile_(std::move(caFile)),
      shared_(std::make_unique<Shared>()) {
  // The system's proxy settings, as the browser uses them.
  shared_->session = WinHttpOpen(win::widen(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  // Before Windows 8.1 the automatic kind does not exist.
  if (!shared_->session)
    shared_->session = WinHttpOpen(win::widen(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (!shared_->session) shared_->sessionError = GetLastError();
}

FeedClient::~FeedClient() {
  if (shared_->session) WinHttpCloseHandle(shared_->session);
}

Result<std::string> FeedClient::fetch(std::string_view path, const std::atomic<bool>* cancel) const {
  auto address = feedAddress(path, base_, weeklyExport_);
  if (!address) return Error{"path not allowed"};
  // WinHTTP trusts the system's certificate store only.
  if (!caFile_.empty()) return Error{"a certificate file of its own is not supported on Windows"};
  if (!shared_->session) return Error{"cannot make the request: " + winhttpError(shared_->sessionError)};

  const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs_);
  std::wstring url = win::widen(*address);
  for (int redirects = 0;; ++redirects) {
    Request request(deadline, timeLimitMs_, cancel);
    auto response = request.get(shared_->session, url);
    if (!response) return Error{response.error()};
    if (response->status == 200) return std::move(response->body);
    bool redirect = response->status >= 300 && response->status < 400 && response->status != 304 &&
                    response->location.has_value();
    if (!redirect) return Error{statusError(response->status, response->retryAfter)};
    if (redirects == kMaxRedirects) return Error{"maximum (" + std::to_string(kMaxRedirects) + ") redirects followed"};
    auto next = resolve(url, *response->location);
    if (!next || !(startsWithNoCase(*next, L"http://") || startsWithNoCase(*next, L"https://")))
      return Error{"redirect to an address that is not http or https"};
    // A download that starts on https stays on https.
    if (startsWithNoCase(url, L"https://") && !startsWithNoCase(*next, L"https://"))
      return Error{"redirect from https to http refused"};
    url = *next;
  }
}

}  // namespace tovra
