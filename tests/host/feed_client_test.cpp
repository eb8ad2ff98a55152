#include "feed_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "http_test_server.hpp"
#ifdef _WIN32
#include <windows.h>
#else
#include "connect_test_proxy.hpp"
#include "tls_test_server.hpp"
#endif

namespace tovra {
namespace {

// A fetch's outcome as one record, for tables: the body, or the error's text.
struct Fetched {
  bool ok;
  std::string text;
};
Fetched fetched(const FeedClient& client, std::string_view path) {
  auto r = client.fetch(path);
  if (!r) return {false, r.error()};
  return {true, std::move(r).value()};
}

// One row of a table of downloads: the path and its expected outcome.
struct Expected {
  const char* path;
  bool ok;
  std::string text;  // the body when ok, the error's text when not
};
void expectOutcomes(const FeedClient& client, const std::vector<Expected>& cases) {
  for (const auto& c : cases) {
    Fetched r = fetched(client, c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path;
    EXPECT_EQ(r.text, c.text) << c.path;
  }
}

using test::Answer;
using test::HttpTestServer;

// The https tests need a server whose certificate the client is told to trust
// and a proxy named by https_proxy: libcurl takes both, WinHTTP neither (it
// trusts the system's certificate store and uses the system's proxy settings).
#ifndef _WIN32
using test::ConnectTestProxy;
using test::TlsTestServer;

// Sets (or, with nullopt, clears) environment variables for one test and puts
// the old values back at its end.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::vector<std::pair<std::string, std::optional<std::string>>> values) {
    for (auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set(it->first, it->second);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
#endif

TEST(FeedPath, OnlyMonthlyFilesAndTheCalendar) {
  for (const char* ok : {"calendar.json", "monthly/2024-05.json", "monthly/0000-99.json"})
    EXPECT_TRUE(isFeedPath(ok)) << ok;
  for (const char* bad : {"", "monthly/2024-5.json", "/calendar.json", "calendar.json?x=1", "../calendar.json",
                          "calendar.json\n", "monthly/2024-05.json\n", "monthly/2024_05.json", "monthly/２０２４-05.json",
                          "CALENDAR.JSON", "monthly/2024-05.jsonx", "news/calendar.json"})
    EXPECT_FALSE(isFeedPath(bad)) << bad;
}

TEST(FeedPath, TheWeeklyExportHasItsOwnFixedAddress) {
  const std::string base = "https://feed.example/news/", weekly = "https://export.example/thisweek.json";
  struct Case {
    std::string_view path;
    std::string weekly;
    std::optional<std::string> address;
  } cases[] = {
      {"weekly-export", weekly, weekly},
      {"weekly-export", "", std::nullopt},  // no address set: not allowed
      {"calendar.json", weekly, base + "calendar.json"},
      {"monthly/2024-05.json", weekly, base + "monthly/2024-05.json"},
      {"weekly-export\n", weekly, std::nullopt},
      {"weekly-export/../x", weekly, std::nullopt},
      {"WEEKLY-EXPORT", weekly, std::nullopt},
      {"news/weekly-export", weekly, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(feedAddress(c.path, base, c.weekly), c.address) << c.path;
}

struct FeedClientTest : ::testing::Test {
  HttpTestServer server;
};

// The weekly export is downloaded from its own address with the same request
// and the same answers' rules as a feed file; its site's refusals (a rate
// limit) are failures, and a client without the address refuses the path.
TEST_F(FeedClientTest, TheWeeklyExportComesFromItsOwnAddress) {
  server.answer("/ff/thisweek.json", {200, "[{\"title\":\"CPI m/m\"}]", {}, -1});
  server.answer("/ff/limited.json", {429, "Too Many Requests", {"Retry-After: 300"}, -1});
  server.answer("/ff/limited-date.json", {429, "", {"Retry-After: Wed, 16 Dec 2026 09:00:00 GMT"}, -1});
  server.answer("/ff/unavailable.json", {503, "", {"retry-after:  7 "}, -1});
  server.answer("/ff/moved.json", {301, "", {"Location: /ff/thisweek.json"}, -1});
  server.answer("/ff/big.json", {200, std::string(FeedClient::kBodyLimit + 5, ' '), {}, -1});
  struct Case {
    std::string address;
    bool ok;
    std::string text;
  } cases[] = {
      {server.base() + "ff/thisweek.json", true, "[{\"title\":\"CPI m/m\"}]"},
      // The wait the server asks for travels with the error; a date form does not.
      {server.base() + "ff/limited.json", false, "http 429 (Retry-After: 300)"},
      {server.base() + "ff/limited-date.json", false, "http 429"},
      {server.base() + "ff/unavailable.json", false, "http 503 (Retry-After: 7)"},
      {server.base() + "ff/moved.json", true, "[{\"title\":\"CPI m/m\"}]"},
      {server.base() + "ff/big.json", true, std::string(FeedClient::kBodyLimit, ' ')},
      {"", false, "path not allowed"},
  };
  for (const auto& c : cases) {
    FeedClient client(server.base() + "news/", FeedClient::kTimeLimitMs, {}, c.address);
    Fetched r = fetched(client, "weekly-export");
    EXPECT_EQ(r.ok, c.ok) << c.address;
    EXPECT_EQ(r.text.size(), c.text.size()) << c.address;
    EXPECT_TRUE(r.text == c.text) << c.address << ": " << r.text.substr(0, 80);
  }
  auto heads = server.requests();
  ASSERT_FALSE(heads.empty());
  EXPECT_EQ(heads.front().rfind("GET /ff/thisweek.json HTTP/1.1\r\n", 0), 0u) << heads.front();
  for (const auto& head : heads) {
    EXPECT_NE(head.find("\r\nUser-Agent: halvek-journal/1.0"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache"), std::string::npos) << head;
    EXPECT_EQ(head.find("/news/"), std::string::npos) << head;
  }
}

TEST_F(FeedClientTest, AnswersBecomeBodiesOrStatusErrors) {
  server.answer("/calendar.json", {200, "[{\"a\":1}]", {}, -1});
  server.answer("/monthly/2024-05.json", {404, "gone", {}, -1});
  server.answer("/monthly/2024-06.json", {204, "", {}, -1});
  server.answer("/monthly/2024-07.json", {500, "oops", {}, -1});
  server.answer("/monthly/2024-08.json", {302, "", {"Location: /moved/file"}, -1});
  server.answer("/moved/file", {200, "moved body", {}, -1});
  server.answer("/monthly/2024-09.json", {302, "", {}, -1});  // a redirect without an address
  // A Location with nothing in it names no address either: failed at once,
  // neither the page taken as the body nor waited on when it stalls.
  server.answer("/monthly/2024-11.json", {301, "moved...", {"Location: \t "}, 3});
#ifndef _WIN32
  // A redirect page past the size limit. (Not against WinHTTP: it leaves the
  // page unread on a connection the one-at-a-time test server then never gets back.)
  server.answer("/monthly/2024-10.json", {302, std::string(FeedClient::kBodyLimit + 1024, 'r'), {"Location: "}, -1});
#endif
  FeedClient client(server.base());
  expectOutcomes(client, {
                             {"calendar.json", true, "[{\"a\":1}]"},
                             {"monthly/2024-05.json", false, "http 404"},
                             {"monthly/2024-06.json", false, "http 204"},
                             {"monthly/2024-07.json", false, "http 500"},
                             {"monthly/2024-08.json", true, "moved body"},
                             {"monthly/2024-09.json", false, "http 302"},
                             {"monthly/2024-11.json", false, "http 301"},
#ifndef _WIN32
                             {"monthly/2024-10.json", false, "http 302"},
#endif
                             {"../calendar.json", false, "path not allowed"},
                         });
  // The refused path never reached the server.
  for (const auto& head : server.requests()) EXPECT_EQ(head.find(".."), std::string::npos);
}

#ifdef _WIN32
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
#endif

// Interim (1xx) blocks ahead of the answer are not the answer: the status that
// counts is the final one.
TEST_F(FeedClientTest, InterimBlocksAreNotTheAnswer) {
#ifdef _WIN32
  // Windows' WinHTTP reads them itself; Wine's (8.0) cannot: it fails on 100
  // Continue and takes 103 for the answer. This case needs a real Windows.
  if (underWine()) GTEST_SKIP() << "Wine's WinHTTP does not read interim blocks";
#endif
  const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload; as=style\r\n\r\n";
  server.answer("/monthly/2024-01.json", {200, "after continue", {}, -1, cont});
  server.answer("/monthly/2024-02.json", {200, "after hints", {}, -1, hints});
  server.answer("/monthly/2024-03.json", {200, "after both", {}, -1, cont + hints});
  server.answer("/monthly/2024-04.json", {404, "gone", {}, -1, hints});
  server.answer("/monthly/2024-05.json", {302, "", {"Location: /moved/file"}, -1, hints});
  server.answer("/moved/file", {200, "moved body", {}, -1, hints});
  FeedClient client(server.base());
  expectOutcomes(client, {
                             {"monthly/2024-01.json", true, "after continue"},
                             {"monthly/2024-02.json", true, "after hints"},
                             {"monthly/2024-03.json", true, "after both"},
                             {"monthly/2024-04.json", false, "http 404"},
                             {"monthly/2024-05.json", true, "moved body"},
                         });
}

#ifndef _WIN32
// Through an https proxy the proxy's own reply to CONNECT is not the answer.
TEST(FeedClientProxy, HttpsThroughAConnectProxy) {
  TlsTestServer tls;
  tls.answer("/calendar.json", {200, "[\"tunnelled\"]", {}, -1});
  tls.answer("/monthly/2024-05.json", {404, "gone", {}, -1});
  ConnectTestProxy proxy;
  ScopedEnv env({{"https_proxy", proxy.address()}, {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}});
  FeedClient client(tls.base(), FeedClient::kTimeLimitMs, tls.caFile());
  Fetched a = fetched(client, "calendar.json");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "[\"tunnelled\"]");
  Fetched b = fetched(client, "monthly/2024-05.json");
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.text, "http 404");
  // Both downloads went through the proxy (the server closes after each answer).
  std::string target = tls.base().substr(8, tls.base().size() - 9);
  EXPECT_EQ(proxy.targets(), std::vector<std::string>(2, target));
}

// A download that starts on https stays on https; one that starts on http may
// move to https.
TEST_F(FeedClientTest, RedirectsNeverLeaveHttps) {
  TlsTestServer tls;
  tls.answer("/calendar.json", {200, "secure body", {}, -1});
  tls.answer("/monthly/2024-05.json", {302, "", {"Location: " + server.base() + "calendar.json"}, -1});
  tls.answer("/monthly/2024-06.json", {302, "", {"Location: " + tls.base() + "calendar.json"}, -1});
  server.answer("/calendar.json", {200, "plain body", {}, -1});
  server.answer("/monthly/2024-07.json", {302, "", {"Location: " + tls.base() + "calendar.json"}, -1});
  FeedClient secure(tls.base(), FeedClient::kTimeLimitMs, tls.caFile());
  FeedClient plain(server.base(), FeedClient::kTimeLimitMs, tls.caFile());
  struct Case {
    const FeedClient& client;
    const char* path;
    bool ok;
    std::string body;  // when ok
  } cases[] = {
      {secure, "monthly/2024-05.json", false, ""},
      {secure, "monthly/2024-06.json", true, "secure body"},
      {plain, "monthly/2024-07.json", true, "secure body"},
  };
  for (const auto& c : cases) {
    Fetched r = fetched(c.client, c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path << ": " << r.text;
    if (c.ok) {
      EXPECT_EQ(r.text, c.body) << c.path;
    } else {
      EXPECT_FALSE(r.text.empty()) << c.path;
    }
  }
  // The refused redirect never reached the plain server.
  for (const auto& head : server.requests()) EXPECT_EQ(head.find("calendar.json"), std::string::npos) << head;
}

#endif

// Redirects are followed up to ten; the eleventh is not.
TEST_F(FeedClientTest, RedirectsAreFollowedUpToTen) {
  for (int hops : {10, 11}) {
    std::string prefix = "/hops" + std::to_string(hops) + "-";
    server.answer("/monthly/2024-" + std::to_string(hops) + ".json", {302, "", {"Location: " + prefix + "1"}, -1});
    for (int i = 1; i < hops; ++i)
      server.answer(prefix + std::to_string(i), {302, "", {"Location: " + prefix + std::to_string(i + 1)}, -1});
    server.answer(prefix + std::to_string(hops), {200, "arrived", {}, -1});
  }
  FeedClient client(server.base());
  Fetched ten = fetched(client, "monthly/2024-10.json");
  EXPECT_TRUE(ten.ok) << ten.text;
  EXPECT_EQ(ten.text, "arrived");
  Fetched eleven = fetched(client, "monthly/2024-11.json");
  EXPECT_FALSE(eleven.ok);
  EXPECT_NE(eleven.text, "arrived");
  // The eleventh address is never asked for.
  for (const auto& head : server.requests()) EXPECT_EQ(head.find("/hops11-11 "), std::string::npos) << head;
}

TEST_F(FeedClientTest, SendsTheTwoHeadersAndNoCookies) {
  server.answer("/monthly/2024-05.json", {200, "[]", {"Set-Cookie: k=v"}, -1});
  FeedClient client(server.base());
  ASSERT_TRUE(client.fetch("monthly/2024-05.json").ok());
  ASSERT_TRUE(client.fetch("monthly/2024-05.json").ok());
  auto heads = server.requests();
  ASSERT_EQ(heads.size(), 2u);
  for (const auto& head : heads) {
    EXPECT_EQ(head.rfind("GET /monthly/2024-05.json HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: halvek-journal/1.0"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache"), std::string::npos) << head;
    EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
  }
}

TEST_F(FeedClientTest, BodyIsCutAtTheLimitAndStillSucceeds) {
  std::string exact(FeedClient::kBodyLimit, 'x');
  std::string over = exact + "y";
  server.answer("/monthly/2024-01.json", {200, exact, {}, -1});
  server.answer("/monthly/2024-02.json", {200, over, {}, -1});
  FeedClient client(server.base());
  Fetched a = fetched(client, "monthly/2024-01.json");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text.size(), FeedClient::kBodyLimit);
  Fetched b = fetched(client, "monthly/2024-02.json");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.text, exact);
  // The server sends exactly the limit and holds back the rest its length
  // promises: the first kBodyLimit bytes are the result, without waiting
  // for the time limit (which would fail the download).
  server.answer("/monthly/2024-03.json", {200, over + "more", {}, static_cast<long>(FeedClient::kBodyLimit)});
  Fetched c = fetched(client, "monthly/2024-03.json");
  EXPECT_TRUE(c.ok) << c.text.substr(0, 200);
  EXPECT_EQ(c.text, exact);
}

TEST_F(FeedClientTest, StalledBodyFailsAtTheTimeLimit) {
  server.answer("/calendar.json", {200, "[1,2,3]", {}, 2});
  FeedClient client(server.base(), 700);
  auto started = std::chrono::steady_clock::now();
  Fetched r = fetched(client, "calendar.json");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find("timed out"), std::string::npos) << r.text;
  EXPECT_GE(took, std::chrono::milliseconds(600));
}

// Closing the app stops downloads under way instead of waiting out their time limit.
TEST_F(FeedClientTest, CancelStopsAStalledTransfer) {
  server.answer("/calendar.json", {200, "[1,2,3]", {}, 2});
  FeedClient client(server.base());  // 25 s limit
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  auto started = std::chrono::steady_clock::now();
  auto r = client.fetch("calendar.json", &cancel);
  auto took = std::chrono::steady_clock::now() - started;
  stopper.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cancelled");
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(FeedClientTest, UnreachableServerGivesTheClientsError) {
  FeedClient client("http://127.0.0.1:1/");
  Fetched r = fetched(client, "calendar.json");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.text.empty());
}

}  // namespace
}  // namespace tovra
