#include "feed_client.hpp"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>

#include <mutex>

namespace tovra {

// Connections and name look-ups are shared between downloads, as one client
// would; libcurl asks for a lock around each kind of shared data.
struct FeedClient::Shared {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }
};

namespace {

std::once_flag curlInit;

struct Transfer {
  CURL* curl;
  std::string body;
  bool cut = false;        // stopped at the size limit
  bool notOk = false;      // stopped because the status was not 200
  bool redirecting = false;  // the current answer names a Location to follow
  std::string retryAfter;    // the current answer's Retry-After value, as sent
};

// Looks at each header line; at the end of an answer's headers, stops the
// transfer when the answer is neither 200 nor a redirect that will be followed,
// so the body of such an answer is never read. A proxy's reply to CONNECT never
// comes here (CURLOPT_SUPPRESS_CONNECT_HEADERS).
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") {
    t->redirecting = false;
    t->retryAfter.clear();
  } else if (line.size() > 12 && strncasecmp(line.data(), "retry-after:", 12) == 0) {
    t->retryAfter = std::string(line.substr(12));
  } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    // A Location with no address is no redirect: the answer fails at once.
    t->redirecting = line.substr(9).find_first_not_of(" \t\r\n") != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // An interim block (100 Continue, 103 Early Hints) comes ahead of the answer and is not it.
    if (status >= 100 && status < 200) return n;
    bool followed = status >= 300 && status < 400 && t->redirecting;
    if (status != 200 && !followed) {
      t->notOk = true;
      return 0;
    }
  }
  return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Only a 200 answer gets this far: onHeader stops every other one.
  std::size_t room = FeedClient::kBodyLimit - t->body.size();
  t->body.append(data, std::min(n, room));
  // At the limit the transfer ends at once, whatever more the server promises
  // or holds back: the first kBodyLimit bytes are the result.
  if (t->body.size() == FeedClient::kBodyLimit) {
    t->cut = true;
    return 0;
  }
  return n;
}

}  // namespace

FeedClient::FeedClient(std::string base, long timeLimitMs, std::string caFile, std::string weeklyExport)
    : base_(std::move(base)),
      weeklyExport_(std::move(weeklyExport)),
      timeLimitMs_(timeLimitMs),
      caFile_(std::move(caFile)),
      shared_(std::make_unique<Shared>()) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  shared_->share = curl_share_init();
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

FeedClient::~FeedClient() { curl_share_cleanup(shared_->share); }

namespace {

// A download that starts on https must not be redirected to plain http.
const char* redirectProtocolsFor(const std::string& address) {
  const char* protocols = "http,https";
  CURLU* url = curl_url();
  char* scheme = nullptr;
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    if (std::string_view(scheme) == "https") protocols = "https";
    curl_free(scheme);
  }
  curl_url_cleanup(url);
  return protocols;
}

// Called by libcurl about once a second and on every chunk; a non-zero answer
// ends the transfer, so the app never waits on a download it no longer wants.
int onProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return cancel && static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

}  // namespace

Result<std::string> FeedClient::fetch(std::string_view path, const std::atomic<bool>* cancel) const {
  auto address = feedAddress(path, base_, weeklyExport_);
  if (!address) return Error{"path not allowed"};
  const std::string& url = *address;
  CURL* curl = curl_easy_init();
  if (!curl) return Error{"cannot make the request"};
  Transfer t{curl, {}, false, false, false, {}};
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeLimitMs_);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocolsFor(url));
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for time-outs
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  if (!caFile_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  if (t.notOk || (rc == CURLE_OK && status != 200)) return Error{statusError(status, t.retryAfter)};
  if (t.cut || rc == CURLE_OK) return std::move(t.body);
  if (rc == CURLE_ABORTED_BY_CALLBACK) return Error{"cancelled"};
  return Error{errbuf[0] ? errbuf : curl_easy_strerror(rc)};
}

}  // namespace tovra
