// The host's side of the news alerts: the schedule the page hands over, read
// strictly; alerts shown when due by the shell's clock and alarm, never twice
// and never more than a minute late; the page told of each, and a click
// opening its day.
#include "alerts.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fake_shell.hpp"
#include "page_scripts.hpp"

namespace tovra {
namespace {

using nlohmann::json;

json alert(std::vector<std::string> keys, std::int64_t at, std::string title = "t", std::string day = "2026-06-16") {
  return json{{"keys", keys}, {"at", at}, {"title", title}, {"body", "b"}, {"day", day}};
}

TEST(AlertsParse, ReadsTheScheduleSortedAndRefusesAnythingElseWhole) {
  auto ok = parseAlerts(json::array({alert({"k2"}, 2000), alert({"k1", "k1b"}, 1000)}).dump());
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].keys, (std::vector<std::string>{"k1", "k1b"}));
  EXPECT_EQ((*ok)[0].at, 1000);
  EXPECT_EQ((*ok)[1].day, "2026-06-16");
  EXPECT_TRUE(parseAlerts("[]"));

  auto with = [](const char* member, json value) {
    json a = alert({"k"}, 1000);
    a[member] = std::move(value);
    return json::array({a}).dump();
  };
  auto without = [](const char* member) {
    json a = alert({"k"}, 1000);
    a.erase(member);
    return json::array({a}).dump();
  };
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"not JSON", "[{"},
      {"an object", R"({"keys":["k"]})"},
      {"an alert that is no object", "[1]"},
      {"no keys", without("keys")},
      {"no time", without("at")},
      {"no title", without("title")},
      {"no body", without("body")},
      {"no day", without("day")},
      {"empty keys", with("keys", json::array())},
      {"a key that is no text", with("keys", json::array({1}))},
      {"an empty key", with("keys", json::array({""}))},
      {"a key too long", with("keys", json::array({std::string(kAlertKeyLimit + 1, 'k')}))},
      {"too many keys", with("keys", json(std::vector<std::string>(kAlertKeysMax + 1, "k")))},
      {"a time with a fraction", with("at", 1000.5)},
      {"a time as text", with("at", "1000")},
      {"a time past 64 bits", R"([{"keys":["k"],"at":18446744073709551615,"title":"t","body":"b","day":"2026-06-16"}])"},
      // Either would overflow the lateness sums: the lowest one was shown as if on time.
      {"a time before 1970", with("at", std::numeric_limits<std::int64_t>::min())},
      {"a time past the page's numbers", with("at", kAlertLatestMs + 1)},
      {"a title too long", with("title", std::string(kAlertTitleLimit + 1, 't'))},
      {"a body too long", with("body", std::string(kAlertBodyLimit + 1, 'b'))},
      {"a day that is no date key", with("day", "16/06/2026")},
      {"a lone surrogate", R"([{"keys":["k"],"at":1,"title":"\ud800","body":"b","day":"2026-06-16"}])"},
      {"invalid UTF-8", "[{\"keys\":[\"k\"],\"at\":1,\"title\":\"\xC3\",\"body\":\"b\",\"day\":\"2026-06-16\"}]"},
      {"too deep", std::string(600, '[') + std::string(600, ']')},
      {"too many alerts", json(std::vector<json>(kAlertsMax + 1, alert({"k"}, 1))).dump()},
  };
  for (const auto& [what, text] : refused) {
    auto r = parseAlerts(text);
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error(), "invalid alerts") << what;
  }
  // At the limits: accepted.
  EXPECT_TRUE(parseAlerts(with("title", std::string(kAlertTitleLimit, 't'))));
  EXPECT_TRUE(parseAlerts(with("keys", json(std::vector<std::string>(kAlertKeysMax, "k")))));
  EXPECT_TRUE(parseAlerts(with("at", 0)));
  EXPECT_TRUE(parseAlerts(with("at", kAlertLatestMs)));
}

// What takeDue gives at each moment, as the first key of each alert.
std::vector<std::string> firstKeys(const std::vector<Alert>& alerts) {
  std::vector<std::string> out;
  for (const auto& a : alerts) out.push_back(a.keys.front());
  return out;
}

std::vector<Alert> parsed(const json& list) { return parseAlerts(list.dump()).value(); }

TEST(AlertSchedule, ShowsWhatIsDueOnceAndDropsWhatIsMoreThanAMinuteLate) {
  AlertSchedule s;
  s.replace(parsed(json::array({alert({"a"}, 10'000), alert({"b"}, 20'000), alert({"c"}, 100'000), alert({"d"}, 200'000)})));
  EXPECT_EQ(s.wait(0), kAlertLookMs);  // never longer than the look at the wall clock
  EXPECT_EQ(s.wait(7'000), 3'000);
  EXPECT_TRUE(firstKeys(s.takeDue(9'999)).empty());
  EXPECT_EQ(firstKeys(s.takeDue(10'000)), std::vector<std::string>{"a"});
  EXPECT_TRUE(firstKeys(s.takeDue(10'000)).empty());
  // A jump (sleep, a clock put forward): "b" is 80 s late and dropped, "c" is exactly a minute late.
  EXPECT_EQ(firstKeys(s.takeDue(160'000)), std::vector<std::string>{"c"});
  EXPECT_EQ(s.pending(), 1u);
  EXPECT_EQ(s.wait(300'000), 0);
  EXPECT_TRUE(firstKeys(s.takeDue(300'000)).empty());  // "d": 100 s late
  EXPECT_EQ(s.wait(300'000), std::nullopt);

  // The page sends its plan again before it heard of "a" and "c": they are not shown twice,
  // nor is an alert sharing a key with one shown ("c" with "c2").
  s.replace(parsed(json::array({alert({"a"}, 10'000), alert({"x", "c"}, 160'000), alert({"e"}, 160'500)})));
  EXPECT_EQ(s.pending(), 1u);
  EXPECT_EQ(firstKeys(s.takeDue(161'000)), std::vector<std::string>{"e"});
}

TEST(AlertSchedule, TwoAlertsNamingOneKeyShowItOnce) {
  AlertSchedule s;
  s.replace(parsed(json::array({alert({"k", "k2"}, 1'000), alert({"k"}, 1'000), alert({"j"}, 1'000)})));
  EXPECT_EQ(firstKeys(s.takeDue(1'000)), (std::vector<std::string>{"k", "j"}));
}

struct AlertsTest : ::testing::Test {
  test::FakeShell shell;
  Bridge bridge{shell};
};

TEST_F(AlertsTest, TheShellShowsEachAlertWhenDueTellsThePageAndAClickOpensItsDay) {
  Alerts alerts(bridge);
  shell.now = 1'000'000;
  const std::string hostile = "\")</script>\n\xE2\x80\xA8";
  ASSERT_TRUE(alerts.set(json::array({alert({"CPI|5", hostile}, 1'030'000, "۵ دقیقه تا CPI", "2026-06-17")}).dump()));
  EXPECT_EQ(shell.alarmMs, kAlertLookMs);
  shell.now = 1'010'000;
  shell.alarm();
  EXPECT_TRUE(shell.notes.empty());
  EXPECT_EQ(shell.alarmMs, kAlertLookMs);
  shell.now = 1'025'000;
  shell.alarm();
  EXPECT_EQ(shell.alarmMs, 5'000);
  shell.now = 1'030'000;
  shell.alarm();
  ASSERT_EQ(shell.notes.size(), 1u);
  EXPECT_EQ(shell.notes[0].note.title, "۵ دقیقه تا CPI");
  EXPECT_EQ(shell.notes[0].note.body, "b");
  EXPECT_EQ(shell.alarmMs, -1);  // nothing left to wait for
  ASSERT_EQ(shell.scripts.size(), 1u);
  EXPECT_EQ(shell.scripts[0], alertShownScript({"CPI|5", hostile}));
  EXPECT_EQ(shell.scripts[0], R"(window.__hjAlertShown&&window.__hjAlertShown(["CPI|5","\")\u003c/script\u003e\n\u2028"]))");

  shell.notes[0].clicked();
  ASSERT_EQ(shell.scripts.size(), 2u);
  EXPECT_EQ(shell.scripts[1], R"(window.__hjAlertOpen&&window.__hjAlertOpen("2026-06-17"))");

  // The same plan again (the page had not heard yet): nothing more.
  ASSERT_TRUE(alerts.set(json::array({alert({"CPI|5"}, 1'030'000)}).dump()));
  EXPECT_EQ(shell.alarmMs, -1);
}

TEST_F(AlertsTest, ARefusedScheduleKeepsTheOneBeforeAndTheEndCancelsTheAlarm) {
  {
    Alerts alerts(bridge);
    ASSERT_TRUE(alerts.set(json::array({alert({"k"}, 5'000)}).dump()));
    EXPECT_EQ(shell.alarmMs, 5'000);
    EXPECT_FALSE(alerts.set("[{}]"));
    shell.now = 5'000;
    shell.alarm();
    EXPECT_EQ(shell.notes.size(), 1u);
    ASSERT_TRUE(alerts.set(json::array({alert({"j"}, 9'000)}).dump()));
    EXPECT_EQ(shell.alarmMs, 4'000);
  }
  EXPECT_FALSE(shell.alarm);
}

TEST_F(AlertsTest, TheNativeAnswersNullOrTheError) {
  Alerts alerts(bridge);
  bindAlerts(bridge, alerts);
  auto call = [&](const json& params) { return bridge.reply(json{{"id", 1}, {"method", "hjAlerts"}, {"params", params}}.dump()); };
  EXPECT_EQ(call(json::array({"[]"})), resolveScript(1, nullptr));
  EXPECT_EQ(call(json::array({"[1]"})), rejectScript(1, "invalid alerts"));
}

}  // namespace
}  // namespace tovra
