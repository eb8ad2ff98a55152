#include "feed_client.hpp"

#include <gtest/gtest.h>

#include "http_test_server.hpp"

namespace tovra {
namespace {

using test::Answer;
using test::HttpTestServer;

TEST(FeedPath, OnlyMonthlyFilesAndTheCalendar) {
  for (const char* ok : {"calendar.json", "monthly/2024-05.json", "monthly/0000-99.json"})
    EXPECT_TRUE(isFeedPath(ok)) << ok;
  for (const char* bad : {"", "monthly/2024-5.json", "/calendar.json", "calendar.json?x=1", "../calendar.json",
                          "calendar.json\n", "monthly/2024-05.json\n", "monthly/2024_05.json", "monthly/２０２４-05.json",
                          "CALENDAR.JSON", "monthly/2024-05.jsonx", "news/calendar.json"})
    EXPECT_FALSE(isFeedPath(bad)) << bad;
}

struct FeedClientTest : ::testing::Test {
  HttpTestServer server;
};

TEST_F(FeedClientTest, AnswersBecomeBodiesOrStatusErrors) {
  server.answer("/calendar.json", {200, "[{\"a\":1}]", {}, -1});
  server.answer("/monthly/2024-05.json", {404, "gone", {}, -1});
  server.answer("/monthly/2024-06.json", {204, "", {}, -1});
  server.answer("/monthly/2024-07.json", {500, "oops", {}, -1});
  server.answer("/monthly/2024-08.json", {302, "", {"Location: /moved/file"}, -1});
  server.answer("/moved/file", {200, "moved body", {}, -1});
  server.answer("/monthly/2024-09.json", {302, "", {}, -1});  // a redirect without an address
  FeedClient client(server.base());
  struct Case {
    const char* path;
    bool ok;
    std::string text;
  } cases[] = {
      {"calendar.json", true, "[{\"a\":1}]"},
      {"monthly/2024-05.json", false, "http 404"},
      {"monthly/2024-06.json", false, "http 204"},
      {"monthly/2024-07.json", false, "http 500"},
      {"monthly/2024-08.json", true, "moved body"},
      {"monthly/2024-09.json", false, "http 302"},
      {"../calendar.json", false, "path not allowed"},
  };
  for (const auto& c : cases) {
    FeedResult r = client.fetch(c.path);
    EXPECT_EQ(r.ok, c.ok) << c.path;
    EXPECT_EQ(r.text, c.text) << c.path;
  }
  // The refused path never reached the server.
  for (const auto& head : server.requests()) EXPECT_EQ(head.find(".."), std::string::npos);
}

TEST_F(FeedClientTest, SendsTheTwoHeadersAndNoCookies) {
  server.answer("/monthly/2024-05.json", {200, "[]", {"Set-Cookie: k=v"}, -1});
  FeedClient client(server.base());
  ASSERT_TRUE(client.fetch("monthly/2024-05.json").ok);
  ASSERT_TRUE(client.fetch("monthly/2024-05.json").ok);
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
  FeedResult a = client.fetch("monthly/2024-01.json");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text.size(), FeedClient::kBodyLimit);
  FeedResult b = client.fetch("monthly/2024-02.json");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.text, exact);
}

TEST_F(FeedClientTest, StalledBodyFailsAtTheTimeLimit) {
  server.answer("/calendar.json", {200, "[1,2,3]", {}, 2});
  FeedClient client(server.base(), 700);
  auto started = std::chrono::steady_clock::now();
  FeedResult r = client.fetch("calendar.json");
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.text.find("timed out"), std::string::npos) << r.text;
  EXPECT_GE(took, std::chrono::milliseconds(600));
}

TEST_F(FeedClientTest, UnreachableServerGivesTheClientsError) {
  FeedClient client("http://127.0.0.1:1/");
  FeedResult r = client.fetch("calendar.json");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.text.empty());
}

}  // namespace
}  // namespace tovra
