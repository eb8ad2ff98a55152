/*
 * Exercises Bridge without a window: a JSON request goes in, the bound function is looked up and
 * its arguments decoded, and the outcome comes back as script text that settles the page's pending
 * call. The fixture binds two functions that record their arguments, so a test can tell a refusal
 * from a call that ran. reply hands the script back at once, while handleMessage and dispatch
 * queue work that runs when the shell's wake is served or drain is called. The PageScripts tests
 * pin the text of the completion scripts and need no Bridge.
 */
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "error_of.hpp"
#include "fake_shell.hpp"
#include "json_text.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

using nlohmann::json;

// The tests compare the whole text, including the statement that clears the entry once it is
// settled. valueJson goes in as it stands, so callers pass finished JSON: for id 7 and "hi" with
// its quotes, the first statement is window._rpc[7].resolve("hi").
std::string resolves(long long id, const std::string& valueJson) {
  auto n = std::to_string(id);
  return "window._rpc[" + n + "].resolve(" + valueJson + "); window._rpc[" + n + "] = undefined";
}
// errorJson must already carry its quotes, as with resolves; a bare word would turn into a script
// identifier.
std::string rejects(long long id, const std::string& errorJson) {
  auto n = std::to_string(id);
  return "window._rpc[" + n + "].reject(" + errorJson + "); window._rpc[" + n + "] = undefined";
}

struct BridgeTest : ::testing::Test {
  test::FakeShell shell;
  // bridge is built from shell, so shell has to be declared first: members are constructed in
  // order and destroyed in reverse, which keeps shell alive for as long as bridge.
  Bridge bridge{shell};
  // Filled by echo and pair just before they answer, so it stays empty when a request is refused
  // while its arguments are decoded.
  std::vector<Args> calls;

  BridgeTest() {
    (void)bridge.bind("echo", {{ParamKind::Text}, [this](const Args& a) -> Reply {
                        // a[0] needs no size check here: a request with too few or too many
                        // arguments is rejected before the function runs.
                        calls.push_back(a);
                        return json(std::get<std::string>(a[0]));
                      }});
    (void)bridge.bind("pair", {{ParamKind::Integer, ParamKind::Text}, [this](const Args& a) -> Reply {
                        calls.push_back(a);
                        return json(nullptr);
                      }});
  }
};

TEST_F(BridgeTest, DecodesRequestsByTheProtocolRules) {
  // 9223372036854775807 is the largest signed 64-bit value and is still answered; one more counts
  // as an id that cannot be read. That call names a function nobody bound, so it resolves with
  // null and its two arguments are not held against it.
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
      {R"({"id":4,"id":5,"method":"echo","params":["last id wins"]})", resolves(5, "\"last id wins\"")},
      // No id can be read: reported, never answered.
      {"not json", std::nullopt},
      {R"({"id":"1","method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":1.5,"method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":9223372036854775808,"method":"echo","params":["x"]})", std::nullopt},
      {R"({"id":[1],"method":"echo","params":["x"]})", std::nullopt},
      {R"([1,"echo",["x"]])", std::nullopt},
      {R"({"id":1,"method":"echo","params":["x"])", std::nullopt},
      // An id is known: the call is answered with the reason it cannot be made.
      {R"({"id":1,"method":5,"params":["x"]})", rejects(1, "\"cannot decode number into string method\"")},
      {R"({"id":1,"method":"echo","params":"x"})", rejects(1, "\"cannot decode string into array params\"")},
      // A plain null is a request with no members: id 0, a name nobody bound.
      {"null", resolves(0, "null")},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge.reply(c.message), c.reply) << c.message;
}

// No conversion is tried: the text "1" is not taken as an integer and 1.5 is not rounded. pair
// also shows that one bad argument is enough, whichever position it has.
TEST_F(BridgeTest, ArgumentsOfTheWrongKindRejectWithoutCalling) {
  for (const char* message : {R"({"id":2,"method":"pair","params":["1","calendar.json"]})",
                              R"({"id":2,"method":"pair","params":[1.5,"calendar.json"]})",
                              R"({"id":2,"method":"pair","params":[1,2]})",
                              R"({"id":2,"method":"echo","params":[true]})"}) {
    auto reply = bridge.reply(message);
    ASSERT_TRUE(reply) << message;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(reply->rfind("window._rpc[2].reject(\"cannot decode", 0), 0u) << *reply;
  }
  EXPECT_TRUE(calls.empty());

  // null fits either kind and arrives as that kind's empty value, 0 for the integer and "" for the
  // text.
  EXPECT_EQ(bridge.reply(R"({"id":3,"method":"pair","params":[null,null]})"), resolves(3, "null"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(calls[0][0]), 0);
  EXPECT_EQ(std::get<std::string>(calls[0][1]), "");
}

// Requests a careless or hostile page could send: each with an id is answered
// once, and none may crash the host or leave the page's call waiting.
TEST_F(BridgeTest, HostileRequestsWithAnIdAreAnsweredWithAnError) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The params array is itself one level, so kMaxDepth - 1 brackets inside it land exactly on the
  // limit. That case gets past the depth check and fails later, because an array is not text.
  std::string limit = std::string(tovra::json::kMaxDepth - 1, '[') + std::string(tovra::json::kMaxDepth - 1, ']');
  struct Case {
    std::string message;
    std::string replyStart;
  } cases[] = {
      {R"({"id":3,"method":"echo","params":[")" "\\ud800" R"("]})", "window._rpc[3].reject(\"[json.exception.parse_error"},
      {R"({"id":4,"method":"echo","params":[)" + deep + "]}", "window._rpc[4].reject(\"params nested deeper than 512"},
      {R"({"id":5,"method":"echo","params":[)" + limit + "]}", "window._rpc[5].reject(\"cannot decode array into text"},
      {R"({"id":6,"method":"\ud800","params":[]})", "window._rpc[6].reject(\"[json.exception.parse_error"},
  };
  for (const auto& c : cases) {
    auto reply = bridge.reply(c.message);
    ASSERT_TRUE(reply) << c.message.substr(0, 80);
    EXPECT_EQ(reply->rfind(c.replyStart, 0), 0u) << *reply;
  }
  EXPECT_TRUE(calls.empty());
}

// Whatever a function throws must end as a rejection, or the page's call would never settle. An
// exception derived from std::exception adds its what() text; a thrown int has none, so just the
// general words remain.
TEST_F(BridgeTest, AFunctionThatThrowsBecomesARejection) {
  (void)bridge.bind("boom", {{}, [](const Args&) -> Reply { throw std::bad_alloc(); }});
  (void)bridge.bind("odd", {{}, [](const Args&) -> Reply { throw 7; }});
  EXPECT_EQ(bridge.reply(R"({"id":1,"method":"boom","params":[]})"), rejects(1, "\"internal error: std::bad_alloc\""));
  EXPECT_EQ(bridge.reply(R"({"id":2,"method":"odd","params":[]})"), rejects(2, "\"internal error\""));
}

TEST_F(BridgeTest, BindingRulesAndReplacement) {
  // A refused bind leaves the name unbound, which is why the next call resolves with null like any
  // unknown method.
  EXPECT_EQ(test::errorOf(bridge.bind("x", {{}, nullptr})), "only functions can be bound");
  EXPECT_EQ(bridge.reply(R"({"id":1,"method":"x","params":[]})"), resolves(1, "null"));
  // Binding a name again replaces the parameter list along with the function: echo now accepts an
  // empty params array, and pair is untouched.
  EXPECT_EQ(test::errorOf(bridge.bind("echo", {{}, [](const Args&) -> Reply { return json("again"); }})), std::nullopt);
  EXPECT_EQ(bridge.reply(R"({"id":2,"method":"echo","params":[]})"), resolves(2, "\"again\""));
  EXPECT_EQ(bridge.reply(R"({"id":3,"method":"pair","params":[1,"x"]})"), resolves(3, "null"));
}

TEST_F(BridgeTest, ErrorsRejectWithThePlainText) {
  (void)bridge.bind("fails", {{}, [](const Args&) -> Reply { return Error{"invalid document"}; }});
  EXPECT_EQ(bridge.reply(R"({"id":8,"method":"fails","params":[]})"), rejects(8, "\"invalid document\""));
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
  // Three messages but two wakes: the garbage has no id, so no reply is queued for it.
  EXPECT_EQ(shell.wakes, 2);
  shell.serveWake();
  EXPECT_EQ(shell.scripts, (std::vector<std::string>{resolves(1, "\"a\""), resolves(2, "\"b\"")}));
  // The first wake emptied the queue, so a second one must not run any script again.
  shell.serveWake();
  EXPECT_EQ(shell.scripts.size(), 2u);
}

TEST_F(BridgeTest, DispatchFromManyThreadsRunsEveryClosureOnceInOrderPerThread) {
  constexpr int kThreads = 4, kEach = 2000;
  // Sized before the threads start, so the outer vector never moves. Its inner vectors are touched
  // just by the closures, which run on this thread inside drain, and so need no lock.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t and i are copied because the closure may run after the loop has moved on; seen is taken
      // by reference and outlives the final drain.
      for (int i = 0; i < kEach; ++i) bridge.dispatch([&, t, i] { seen[t].push_back(i); });
    });
  // Drain while the others are still queueing, as the UI thread would.
  for (int k = 0; k < 50; ++k) bridge.drain();
  for (auto& th : threads) th.join();
  // Once the threads are joined nothing more can be queued, so this last drain must pick up all
  // that the earlier ones missed.
  bridge.drain();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
  // Wakes are not merged while work is waiting: each dispatch counts one, 4 * 2000 = 8000 in all.
  EXPECT_EQ(shell.wakes, kThreads * kEach);
}

TEST(PageScripts, FetchCompletionHasTheExactForm) {
  EXPECT_EQ(fetchDoneScript(1, true, "[1]"), R"(window.__hjFetchDone(1,true,"[1]"))");
  EXPECT_EQ(fetchDoneScript(-2, false, "http 404"), R"(window.__hjFetchDone(-2,false,"http 404"))");
  EXPECT_EQ(fetchDoneScript(3, true, "\"\n<>&\xE2\x80\xA8\xC3"),
            R"(window.__hjFetchDone(3,true,"\"\n\u003c\u003e\u0026\u2028\ufffd"))");
}

TEST(PageScripts, ClipboardCompletionHasTheExactForm) {
  // The && guard turns the script into a no-op on a page that has not defined the function; the
  // fetch script has no such guard.
  EXPECT_EQ(clipDoneScript(7, ""), R"(window.__hjClipDone&&window.__hjClipDone(7,""))");
  EXPECT_EQ(clipDoneScript(-1, "data:image/png;base64,iVBO+/=="),
            R"(window.__hjClipDone&&window.__hjClipDone(-1,"data:image/png;base64,iVBO+/=="))");
  // Whatever the text, it stays one string literal.
  EXPECT_EQ(clipDoneScript(8, "\")</script>\n\xE2\x80\xA8\xC3"),
            R"(window.__hjClipDone&&window.__hjClipDone(8,"\")\u003c/script\u003e\n\u2028\ufffd"))");
}

TEST(PageScripts, TaskCompletionHasTheExactForm) {
  // The result object travels as a string literal holding JSON, hence the escaped inner quotes:
  // the page receives text, not an object.
  EXPECT_EQ(taskDoneScript(3, true, R"({"file":"/x/a.csv"})"),
            R"(window.__hjTaskDone&&window.__hjTaskDone(3,true,"{\"file\":\"/x/a.csv\"}"))");
  EXPECT_EQ(taskDoneScript(-4, false, "cancelled"), R"(window.__hjTaskDone&&window.__hjTaskDone(-4,false,"cancelled"))");
  // A chosen path can hold anything a file name may: it stays one string literal.
  EXPECT_EQ(taskDoneScript(5, false, "write: open /t/\")</script>\n\xE2\x80\xA8\xC3.csv.tmp"),
            R"(window.__hjTaskDone&&window.__hjTaskDone(5,false,"write: open /t/\")\u003c/script\u003e\n\u2028\ufffd.csv.tmp"))");
}

}  // namespace
}  // namespace tovra
