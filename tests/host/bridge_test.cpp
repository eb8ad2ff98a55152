#include "bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_shell.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

using nlohmann::json;

std::string resolves(long long id, const std::string& valueJson) {
  auto n = std::to_string(id);
  return "window._rpc[" + n + "].resolve(" + valueJson + "); window._rpc[" + n + "] = undefined";
}
std::string rejects(long long id, const std::string& errorJson) {
  auto n = std::to_string(id);
  return "window._rpc[" + n + "].reject(" + errorJson + "); window._rpc[" + n + "] = undefined";
}

struct BridgeTest : ::testing::Test {
  test::FakeShell shell;
  Bridge bridge{shell};
  std::vector<std::vector<Arg>> calls;

  BridgeTest() {
    bridge.bind("echo", {{ParamKind::Text}, 1, [this](auto& a) {
                  calls.push_back(a);
                  return Results{Result::of(std::get<std::string>(a[0]))};
                }});
    bridge.bind("pair", {{ParamKind::Integer, ParamKind::Text}, 0, [this](auto& a) {
                  calls.push_back(a);
                  return Results{};
                }});
  }
};

TEST_F(BridgeTest, DecodesRequestsByTheProtocolRules) {
  struct Case {
    const char* message;
    std::optional<std::string> reply;  // nothing: not answered
  } cases[] = {
      {R"({"id":7,"method":"echo","params":["hi"]})", resolves(7, "\"hi\"")},
      {R"({"method":"echo","params":["no id"],"extra":{"x":1}})", resolves(0, "\"no id\"")},
      {R"({"id":-3,"method":"echo","params":[null]})", resolves(-3, "\"\"")},
      {R"({"id":9223372036854775807,"method":"nobody","params":[1,2]})", resolves(9223372036854775807LL, "null")},
      {R"({"id":1,"method":"echo"})", rejects(1, "\"function arguments mismatch\"")},
      {R"({"id":1,"method":"echo","params":null})", rejects(1, "\"function arguments mismatch\"")},
      {R"({"id":1,"method":"echo","params":["a","b"]})", rejects(1, "\"function arguments mismatch\"")},
      {"not json", std::nullopt},
      {R"({"id":"1","method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":1.5,"method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":9223372036854775808,"method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":1,"method":5,"params":["x"]})", std::nullopt},
      {R"({"id":1,"method":"echo","params":"x"})", std::nullopt},
      {R"([1,"echo",["x"]])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge.reply(c.message), c.reply) << c.message;
}

TEST_F(BridgeTest, ArgumentsOfTheWrongKindRejectWithoutCalling) {
  for (const char* message : {R"({"id":2,"method":"pair","params":["1","calendar.json"]})",
                              R"({"id":2,"method":"pair","params":[1.5,"calendar.json"]})",
                              R"({"id":2,"method":"pair","params":[1,2]})",
                              R"({"id":2,"method":"echo","params":[true]})"}) {
    auto reply = bridge.reply(message);
    ASSERT_TRUE(reply) << message;
    EXPECT_EQ(reply->rfind("window._rpc[2].reject(\"cannot decode", 0), 0u) << *reply;
  }
  EXPECT_TRUE(calls.empty());

  EXPECT_EQ(bridge.reply(R"({"id":3,"method":"pair","params":[null,null]})"), resolves(3, "null"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(calls[0][0]), 0);
  EXPECT_EQ(std::get<std::string>(calls[0][1]), "");
}

TEST(ResultShaping, FollowsTheTable) {
  using R = Result;
  struct Case {
    Results results;
    std::variant<json, std::string> shaped;
  } cases[] = {
      {{}, json(nullptr)},
      {{R::of("v")}, json("v")},
      {{R::err("bad")}, std::string("bad")},
      {{R::err(std::nullopt)}, json(nullptr)},
      {{R::of("v"), R::err(std::nullopt)}, json("v")},
      {{R::of("v"), R::err("bad")}, std::string("bad")},
      {{R::of("v"), R::of("w")}, std::string("second return value must be an error")},
      {{R::of(1), R::err(std::nullopt), R::of(2)}, std::string("unexpected number of return values")},
  };
  for (const auto& c : cases) EXPECT_EQ(shapeResults(c.results), c.shaped);
}

TEST_F(BridgeTest, BindingRulesAndReplacement) {
  EXPECT_EQ(bridge.bind("x", {{}, 0, nullptr}), "only functions can be bound");
  EXPECT_EQ(bridge.bind("x", {{}, 3, [](auto&) { return Results{}; }}),
            "function may only return a value or a value+error");
  EXPECT_EQ(bridge.reply(R"({"id":1,"method":"x","params":[]})"), resolves(1, "null"));
  EXPECT_EQ(bridge.bind("echo", {{}, 1, [](auto&) { return Results{Result::of("again")}; }}), std::nullopt);
  EXPECT_EQ(bridge.reply(R"({"id":2,"method":"echo","params":[]})"), resolves(2, "\"again\""));
}

TEST_F(BridgeTest, RepliesAreEscapedForScripts) {
  const std::string hostile = "</script>\"\\\n\xE2\x80\xA8&";
  auto reply = bridge.reply(json{{"id", 4}, {"method", "echo"}, {"params", {hostile}}}.dump());
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, resolves(4, R"("\u003c/script\u003e\"\\\n\u2028\u0026")"));
  EXPECT_EQ(rejectScript(5, "a\"<"), rejects(5, R"("a\"\u003c")"));
  EXPECT_EQ(scriptJson(json{{"k", "<&>"}}), R"({"k":"\u003c\u0026\u003e"})");
}

TEST_F(BridgeTest, RepliesTravelThroughTheQueueInOrder) {
  bridge.handleMessage(R"({"id":1,"method":"echo","params":["a"]})");
  bridge.handleMessage("garbage");
  bridge.handleMessage(R"({"id":2,"method":"echo","params":["b"]})");
  EXPECT_TRUE(shell.scripts.empty());  // nothing is evaluated inside the message event
  EXPECT_EQ(shell.wakes, 2);
  shell.onWake();
  EXPECT_EQ(shell.scripts, (std::vector<std::string>{resolves(1, "\"a\""), resolves(2, "\"b\"")}));
  shell.onWake();
  EXPECT_EQ(shell.scripts.size(), 2u);
}

TEST_F(BridgeTest, DispatchFromManyThreadsRunsEveryClosureOnceInOrderPerThread) {
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) bridge.dispatch([&, t, i] { seen[t].push_back(i); });
    });
  // Drain while the others are still queueing, as the UI thread would.
  for (int k = 0; k < 50; ++k) bridge.drain();
  for (auto& th : threads) th.join();
  bridge.drain();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
  EXPECT_EQ(shell.wakes, kThreads * kEach);
}

TEST(PageScripts, FetchCompletionHasTheExactForm) {
  EXPECT_EQ(fetchDoneScript(1, true, "[1]"), R"(window.__hjFetchDone(1,true,"[1]"))");
  EXPECT_EQ(fetchDoneScript(-2, false, "http 404"), R"(window.__hjFetchDone(-2,false,"http 404"))");
  EXPECT_EQ(fetchDoneScript(3, true, "\"\n<>&\xE2\x80\xA8\xC3"),
            R"(window.__hjFetchDone(3,true,"\"\n\u003c\u003e\u0026\u2028\ufffd"))");
}

}  // namespace
}  // namespace tovra
