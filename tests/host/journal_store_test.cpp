#include "journal_store.hpp"
#include "daily_copies.hpp"
#include "json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "error_of.hpp"
#include "temp_dir.hpp"

namespace tovra {
namespace {

using test::exists;
using test::readAll;
using test::writeAll;

std::tm localTime(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  ::localtime_s(&tm, &t);
#else
  ::localtime_r(&t, &tm);
#endif
  return tm;
}

struct JournalStoreTest : ::testing::Test {
  test::TempDir dir;
  std::string path = dir / "journal.json";
};

TEST_F(JournalStoreTest, MissingFileOpensEmptyAndFirstSetCreatesIt) {
  JournalStore store(path);
  EXPECT_EQ(store.all(), "{}");
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(test::errorOf(store.set("settings", " { \"startBal\" :  1000 } ")), std::nullopt);
  EXPECT_EQ(readAll(path), "{\n \"settings\": {\n  \"startBal\": 1000\n }\n}");
  EXPECT_EQ(store.all(), R"({"settings":{"startBal":1000}})");
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(path), 0600u);
  }
  EXPECT_FALSE(exists(path + ".tmp"));
}

TEST_F(JournalStoreTest, IdsAreWrittenInByteOrderAndScriptCharactersEscaped) {
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("settings", "{}")), std::nullopt);
  ASSERT_EQ(test::errorOf(store.set("j-2024-02-01", "\"<b>\"")), std::nullopt);
  ASSERT_EQ(test::errorOf(store.set("j-2024-01-31", "[]")), std::nullopt);
  EXPECT_EQ(store.all(), R"({"j-2024-01-31":[],"j-2024-02-01":"\u003cb\u003e","settings":{}})");
  EXPECT_EQ(readAll(path), "{\n \"j-2024-01-31\": [],\n \"j-2024-02-01\": \"\\u003cb\\u003e\",\n \"settings\": {}\n}");
  EXPECT_EQ(nlohmann::json::parse(store.all())["j-2024-02-01"], "<b>");
}

// A save lays out again only the members from the changed one on; whatever the
// order of saves, the file must equal the whole store laid out afresh.
TEST_F(JournalStoreTest, FileAlwaysHoldsTheWholeStoreLaidOut) {
  writeAll(path, R"({"j-2024-03-01": {"t": "x"}, "settings": {"startBal": 5}})");
  JournalStore store(path);
  struct Step {
    const char* id;
    const char* doc;
  } steps[] = {
      {"j-2024-03-02", "[1, 2]"},              // first save after opening, in the middle
      {"a", "{}"},                             // before every other member
      {"j-2024-03-01", "{\"t\": \"a much longer text than before\"}"},  // replaced, grows
      {"zz", "null"},                          // after every other member
      {"j-2024-03-01", "1"},                   // replaced, shrinks
      {"a", "{\"k\": [{}, []]}"},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(test::errorOf(store.set(step.id, step.doc)), std::nullopt) << step.id;
    std::string expected;
    json::layout(store.all(), 0, expected);
    ASSERT_EQ(readAll(path), expected) << "after " << step.id;
  }
}

TEST_F(JournalStoreTest, SetRefusesBadIdsAndDocumentsWithoutTouchingAnything) {
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("settings", "1")), std::nullopt);
  std::string before = readAll(path);
  struct Case {
    std::string id, doc;
  } cases[] = {
      {"", "{}"},
      {std::string(65, 'a'), "{}"},
      {"a b", "{}"},
      {"a/b", "{}"},
      {"j-2024-05-01\n", "{}"},
      {"\xd8\xb3", "{}"},
      {"j-2024-05-01", ""},
      {"j-2024-05-01", "  \n"},
      {"j-2024-05-01", "{"},
      {"j-2024-05-01", "{} {}"},
      {"j-2024-05-01", "\"\xFF\""},
  };
  for (const auto& c : cases) EXPECT_EQ(test::errorOf(store.set(c.id, c.doc)), "invalid document") << c.id << " " << c.doc;
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(store.all(), R"({"settings":1})");
  // The widest id accepted: 64 characters of every allowed kind.
  std::string widest = "Az09_.:-" + std::string(56, 'x');
  EXPECT_EQ(test::errorOf(store.set(widest, "null")), std::nullopt);
  EXPECT_EQ(test::errorOf(store.set("j-2024-05-01", "null")), std::nullopt);
  EXPECT_NE(store.all().find("\"j-2024-05-01\":null"), std::string::npos);
}

TEST_F(JournalStoreTest, ValidFileIsBackedUpAtEveryOpen) {
  writeAll(path, "{\"a\": 1}");
  writeAll(path + ".bak", "old backup");
  JournalStore store(path);
  EXPECT_EQ(store.all(), R"({"a":1})");
  EXPECT_EQ(readAll(path + ".bak"), "{\"a\": 1}");
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(path + ".bak"), 0600u);
  }

  writeAll(path, "{}");
  JournalStore again(path);
  EXPECT_EQ(again.all(), "{}");
  EXPECT_EQ(readAll(path + ".bak"), "{}");
}

// A journal cut short is set aside and a new one begun; the starts after that
// must not overwrite the last whole copy, which only the backup still holds.
TEST_F(JournalStoreTest, TheLastWholeCopySurvivesASetAsideAndTheStartsAfter) {
  std::string whole = "{";
  for (int day = 1; day <= 28; ++day)
    whole += std::string(day > 1 ? "," : "") + "\"j-2024-02-" + (day < 10 ? "0" : "") + std::to_string(day) +
             "\": {\"note\": \"a day of trading\"}";
  whole += "}";
  writeAll(path, whole);
  { JournalStore first(path); }
  ASSERT_EQ(readAll(path + ".bak"), whole);

  writeAll(path, whole.substr(0, whole.size() / 2));  // cut short
  {
    JournalStore cut(path);
    EXPECT_EQ(cut.all(), "{}");
    ASSERT_EQ(test::errorOf(cut.set("j-2024-03-01", "{}")), std::nullopt);
  }
  EXPECT_EQ(readAll(path + ".bak"), whole);
  std::string small = readAll(path);

  // Three more starts on the small journal: the whole one is kept as .bak.1.
  for (int start = 0; start < 3; ++start) {
    JournalStore again(path);
    EXPECT_EQ(again.all(), R"({"j-2024-03-01":{}})");
    EXPECT_EQ(readAll(path + ".bak"), small);
    EXPECT_EQ(readAll(path + ".bak.1"), whole) << "start " << start;
  }

  // A journal that grows or shrinks a little leaves .bak.1 alone.
  writeAll(path, R"({"j-2024-03-01": {}, "j-2024-03-02": {}})");
  { JournalStore grown(path); }
  EXPECT_EQ(readAll(path + ".bak.1"), whole);

  // Soon after a loss the journal halves easily again (a long note written,
  // then shortened): the larger whole copy in .bak.1 is still kept.
  writeAll(path, "{\"j-2024-03-01\": {\"note\": \"" + std::string(whole.size() / 3, 'n') + "\"}}");
  { JournalStore longNote(path); }
  writeAll(path, R"({"j-2024-03-01": {"note": "n"}})");
  { JournalStore shortNote(path); }
  EXPECT_EQ(readAll(path + ".bak.1"), whole);
  EXPECT_EQ(readAll(path + ".bak"), R"({"j-2024-03-01": {"note": "n"}})");
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(path + ".bak.1"), 0600u);
  }
}

// When the backup should move to .bak.1 and cannot, it is not overwritten either.
TEST_F(JournalStoreTest, ABackupThatCannotMoveAsideIsKept) {
  const std::string whole = "{\"a\": \"" + std::string(200, 'x') + "\"}";
  writeAll(path + ".bak", whole);
  ASSERT_TRUE(std::filesystem::create_directories(path + ".bak.1/in-the-way"));
  writeAll(path, "{}");
  JournalStore store(path);
  EXPECT_EQ(store.all(), "{}");
  EXPECT_EQ(readAll(path + ".bak"), whole);
  EXPECT_FALSE(store.writeBlocked());
}

TEST_F(JournalStoreTest, UnparsableFileIsSetAsideAndNeverOverwritten) {
  for (std::string bad : {std::string(), std::string("\xEF\xBB\xBF{}"), std::string("null"), std::string("[1]"),
                          std::string("{\"a\":1} x"), std::string("\"text\"")}) {
    test::TempDir d;
    std::string p = d / "journal.json";
    writeAll(p, bad);
    JournalStore store(p);
    EXPECT_EQ(store.all(), "{}");
    EXPECT_FALSE(store.writeBlocked());
    EXPECT_FALSE(exists(p));
    auto aside = test::namesStartingWith(d.path(), "journal.json.unreadable-");
    ASSERT_EQ(aside.size(), 1u) << bad;
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(journal\.json\.unreadable-\d{8}-\d{6})")));
    EXPECT_EQ(readAll(d / aside[0]), bad);
    EXPECT_FALSE(exists(p + ".bak"));

    ASSERT_EQ(test::errorOf(store.set("j-2024-05-01", "{}")), std::nullopt);
    EXPECT_EQ(readAll(d / aside[0]), bad);
  }
}

TEST_F(JournalStoreTest, DuplicateNamesInTheFileKeepTheLaterMember) {
  writeAll(path, "{\"a\": 1, \"a\": [2]}");
  JournalStore store(path);
  EXPECT_EQ(store.all(), R"({"a":[2]})");
}

// When journal.json exists but cannot be read, or cannot be moved aside, a
// write would replace the whole journal with the few documents set since.
TEST_F(JournalStoreTest, UnreadableJournalBlocksEveryWriteAndKeepsFiles) {
  ASSERT_TRUE(std::filesystem::create_directory(path));  // a folder where the file should be
  JournalStore store(path);
  EXPECT_EQ(store.all(), "{}");
  ASSERT_TRUE(store.writeBlocked());
  auto err = test::errorOf(store.set("j-2024-05-01", "{}"));
  ASSERT_TRUE(err);
  EXPECT_NE(err->find("not saved"), std::string::npos);
  EXPECT_TRUE(test::isDir(path));
  EXPECT_FALSE(exists(path + ".tmp"));
  EXPECT_EQ(test::errorOf(store.set("bad id", "{}")), "invalid document");
}

TEST_F(JournalStoreTest, JournalThatCannotBeSetAsideBlocksWrites) {
  writeAll(path, "not json");
  // Folders in the way of the set-aside names of the next few seconds make the move fail.
  std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    std::tm tm = localTime(now + s);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    ASSERT_TRUE(std::filesystem::create_directory(path + ".unreadable-" + stamp));
  }
  JournalStore store(path);
  EXPECT_TRUE(store.writeBlocked());
  EXPECT_TRUE(test::errorOf(store.set("settings", "{}")));
  EXPECT_EQ(readAll(path), "not json");
  EXPECT_FALSE(exists(path + ".tmp"));
}

#ifndef _WIN32
// Files under the journal's names that are not plain files.
TEST_F(JournalStoreTest, AFifoUnderTheJournalsNameIsNeverWaitedOn) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  JournalStore store(path);  // would wait for a writer forever if opened for a blocking read
  EXPECT_EQ(store.all(), "{}");
  ASSERT_TRUE(store.writeBlocked());
  EXPECT_NE(store.writeBlocked()->find("not a regular file"), std::string::npos);
  EXPECT_TRUE(test::errorOf(store.set("settings", "{}")));
}

TEST_F(JournalStoreTest, SavesNeverWriteThroughALinkLeftAsTheTemporaryFile) {
  std::string victim = dir / "elsewhere.txt";
  writeAll(victim, "not the journal");
  std::filesystem::create_symlink(victim, path + ".tmp");
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("a", "1")), std::nullopt);
  EXPECT_EQ(readAll(victim), "not the journal");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(readAll(path), "{\n \"a\": 1\n}");
  EXPECT_FALSE(exists(path + ".tmp"));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(path + ".tmp")));

  // A journal that is itself a link is read through it, and a save puts a
  // plain file in its place; the link's target is left as it was.
  std::string target = dir / "target.json";
  writeAll(target, "{\"b\": 2}");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
  JournalStore linked(path);
  EXPECT_EQ(linked.all(), R"({"b":2})");
  ASSERT_EQ(test::errorOf(linked.set("c", "3")), std::nullopt);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(readAll(path), "{\n \"b\": 2,\n \"c\": 3\n}");
  EXPECT_EQ(readAll(target), "{\"b\": 2}");
}
#endif

TEST_F(JournalStoreTest, FailedWriteKeepsDocumentInMemoryAndFileUnchanged) {
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("a", "1")), std::nullopt);
  ASSERT_TRUE(std::filesystem::create_directory(path + ".tmp"));  // the temporary file cannot be made
  EXPECT_TRUE(test::errorOf(store.set("b", "2")));
  EXPECT_EQ(readAll(path), "{\n \"a\": 1\n}");
  EXPECT_EQ(store.all(), R"({"a":1,"b":2})");
  ASSERT_TRUE(std::filesystem::remove(path + ".tmp"));
  ASSERT_EQ(test::errorOf(store.set("c", "3")), std::nullopt);
  EXPECT_EQ(readAll(path), "{\n \"a\": 1,\n \"b\": 2,\n \"c\": 3\n}");
}

TEST_F(JournalStoreTest, EverythingSetReopensUnchanged) {
  const std::string persian = "\"\xd8\xa7\xd9\x85\xd8\xb1\xd9\x88\xd8\xb2 \xd8\xb3\xd9\x88\xd8\xaf \xda\xa9\xd8\xb1\xd8\xaf\xd9\x85\"";
  std::string deep = std::string(json::kMaxDepth, '[') + "1" + std::string(json::kMaxDepth, ']');
  struct Doc {
    std::string id, text;
  } docs[] = {
      {"j-2024-05-01", "{\"r\":\"win\",\"pnl\":1.5e+2,\"net\":-0.0,\"txt\":" + persian + "}"},
      {"j-2024-05-02", R"({"txt":"a\"b\\c\/d\n\u00e9\ud83d\ude00\ud800 <&> )"
                       "\xE2\x80\xA8\"}"},
      {"j-2024-05-03", deep},
      {"settings", "{\"startBal\":1E3}"},
  };
  std::string beforeRestart;
  {
    JournalStore store(path);
    for (const auto& d : docs) ASSERT_EQ(test::errorOf(store.set(d.id, d.text)), std::nullopt) << d.id;
    beforeRestart = store.all();
  }
  JournalStore store(path);
  EXPECT_FALSE(store.writeBlocked());
  EXPECT_TRUE(test::namesStartingWith(dir.path(), "journal.json.unreadable-").empty());
  std::string all = store.all();
  EXPECT_EQ(all, beforeRestart);
  for (const char* form : {"1.5e+2", "-0.0", "1E3", "\\ud800", "\\u003c\\u0026\\u003e", "\\u2028"})
    EXPECT_NE(all.find(form), std::string::npos) << form;
  EXPECT_NE(all.find(persian.substr(1, persian.size() - 2)), std::string::npos);
  EXPECT_TRUE(json::isValid(all));
}

// Indentation grows with depth, so a small document nested thousands deep
// would become a journal of hundreds of megabytes. New documents stop at the
// limit; a file written before the limit existed still opens whole.
TEST_F(JournalStoreTest, DocumentsDeeperThanTheLimitAreRefusedButStillOpen) {
  std::string tooDeep = std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']');
  {
    JournalStore store(path);
    EXPECT_EQ(test::errorOf(store.set("j-2024-05-01", tooDeep)), "invalid document");
    EXPECT_EQ(store.all(), "{}");
    EXPECT_FALSE(exists(path));
  }
  std::string old = "{\"j-2024-05-01\": " + std::string(3000, '[') + std::string(3000, ']') + "}";
  writeAll(path, old);
  JournalStore store(path);
  EXPECT_FALSE(store.writeBlocked());
  EXPECT_EQ(store.all(), "{\"j-2024-05-01\":" + std::string(3000, '[') + std::string(3000, ']') + "}");
  EXPECT_EQ(test::errorOf(store.set("settings", "{}")), std::nullopt);
}

// Laid out with one more space per level, a wide document nested hundreds of
// levels deep grew a hundredfold in the file, and a deep one written by an
// earlier version grew at every start. Deep documents are written compact.
TEST_F(JournalStoreTest, DeepDocumentsDoNotGrowInTheFile) {
  std::string wide = std::string(200, '[');
  for (int i = 0; i < 20000; ++i) wide += "1,";
  wide += "1" + std::string(200, ']');
  {
    JournalStore store(path);
    ASSERT_EQ(test::errorOf(store.set("j-2024-05-01", wide)), std::nullopt);
  }
  EXPECT_LT(readAll(path).size(), wide.size() + 100);

  std::string deep = std::string(20000, '[') + std::string(20000, ']');
  writeAll(path, "{\"j-2024-05-01\": " + deep + "}");
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("settings", "{\"startBal\":1}")), std::nullopt);
  EXPECT_LT(readAll(path).size(), deep.size() + 100);
  EXPECT_EQ(JournalStore(path).all(), "{\"j-2024-05-01\":" + deep + ",\"settings\":{\"startBal\":1}}");
  // A document of a few levels is still laid out one member per line.
  EXPECT_NE(readAll(path).find("\"settings\": {\n  \"startBal\": 1\n }"), std::string::npos);
}

TEST_F(JournalStoreTest, ReplaceAllSwapsTheDocumentsOnlyWhenTheFileIsWritten) {
  JournalStore store(path);
  ASSERT_EQ(test::errorOf(store.set("settings", "{\"startBal\": 1}")), std::nullopt);
  ASSERT_EQ(test::errorOf(store.set("j-2024-05-01", "{}")), std::nullopt);
  const std::uint64_t seen = store.changes();
  EXPECT_EQ(store.fileText(), readAll(path));

  std::map<std::string, std::string> next{{"j-2024-06-01", "{\"t\": \"<b>\"}"}, {"settings", "{\"startBal\": 2}"}};
  // Refused whole: a document set() would refuse, or a store changed meanwhile.
  std::map<std::string, std::string> bad = next;
  bad["bad id"] = "{}";
  EXPECT_NE(test::errorOf(store.replaceAll(bad)), std::nullopt);
  ASSERT_EQ(test::errorOf(store.set("j-2024-05-02", "{}")), std::nullopt);
  EXPECT_EQ(test::errorOf(store.replaceAll(next, seen)), "the journal changed meanwhile");
  const std::string before = readAll(path), all = store.all();

  // A write that fails keeps the old documents, in memory and on disk.
  ASSERT_TRUE(std::filesystem::create_directories(path + ".tmp/in-the-way"));
  EXPECT_NE(test::errorOf(store.replaceAll(next, store.changes())), std::nullopt);
  EXPECT_EQ(store.all(), all);
  EXPECT_EQ(readAll(path), before);
  EXPECT_EQ(store.fileText(), before);

  std::filesystem::remove_all(path + ".tmp");
  ASSERT_EQ(test::errorOf(store.replaceAll(next, store.changes())), std::nullopt);
  EXPECT_EQ(store.all(), R"({"j-2024-06-01":{"t":"\u003cb\u003e"},"settings":{"startBal":2}})");
  EXPECT_EQ(readAll(path), store.fileText());
  EXPECT_EQ(JournalStore(path).all(), store.all());
}

// The daily copy hangs on this hook: it sees the file before every write that
// goes through, set() and replaceAll() (a restore) alike, never after one.
TEST_F(JournalStoreTest, TheHookBeforeAWriteSeesTheFileAsTheLastWriteLeftIt) {
  std::vector<std::string> seen;
  JournalStore store(path, [&](const std::string& p) { seen.push_back(exists(p) ? readAll(p) : "no file"); });
  ASSERT_EQ(test::errorOf(store.set("a", "1")), std::nullopt);
  const std::string first = readAll(path);
  EXPECT_NE(test::errorOf(store.set("bad id", "1")), std::nullopt);
  EXPECT_NE(test::errorOf(store.replaceAll({{"b", "2"}}, store.changes() + 1)), std::nullopt);
  ASSERT_EQ(test::errorOf(store.replaceAll({{"b", "2"}})), std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"no file", first}));
}

TEST(JournalDocuments, TakesWhatTheStoreWouldStore) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"j-2024-05-01": {"imgs": []}, "settings": {"startBal": null}})", true},
      {"{}", true},
      {"[]", false},
      {R"({"a": 1} x)", false},
      {R"({"bad id": 1})", false},
      {R"({"a": 1, "a": 2})", false},
      {"{\"a\": " + std::string(600, '[') + std::string(600, ']') + "}", false},
      {"{\"a\": \"\xFF\"}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(journalDocuments(c.text).ok(), c.ok) << c.text.substr(0, 60);
}

// Daily copies of the journal in backups/, as the first write of each day finds it.
struct DailyCopyTest : JournalStoreTest {
  std::string today = "2026-03-01";
  std::string copies = dir / "backups";
  JournalStore open() { return JournalStore(path, backup::dailyCopies([this] { return today; })); }
  std::string copyOf(const std::string& date) { return copies + "/journal-" + date + ".json"; }
};

TEST_F(DailyCopyTest, TheFirstWriteOfADayCopiesTheJournalAsItWas) {
  {
    JournalStore store = open();
    ASSERT_TRUE(store.set("a", "1"));  // no journal yet: nothing to copy
  }
  writeAll(path, "{}");
  {
    JournalStore store = open();
    ASSERT_TRUE(store.set("a", "1"));  // a journal without documents: not copied
  }
  EXPECT_FALSE(exists(copies));

  JournalStore store = open();
  ASSERT_TRUE(store.set("a", "2"));
  const std::string dayBegan = R"({"a": 1})";
  const std::string first = readAll(copyOf(today));
  EXPECT_EQ(nlohmann::json::parse(first), nlohmann::json::parse(dayBegan));
  ASSERT_TRUE(store.set("a", "3"));
  EXPECT_EQ(readAll(copyOf(today)), first) << "a later write the same day";
  ASSERT_TRUE(open().set("a", "4"));
  EXPECT_EQ(readAll(copyOf(today)), first) << "a restart the same day";

  today = "2026-03-02";
  const std::string journalThen = readAll(path);
  ASSERT_TRUE(store.set("a", "5"));
  EXPECT_EQ(readAll(copyOf("2026-03-02")), journalThen);
  EXPECT_FALSE(exists(copyOf("2026-03-02") + ".tmp"));
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(copyOf("2026-03-02")), 0600u);
  }
}

TEST_F(DailyCopyTest, TheNewestThirtyAreKept) {
  std::filesystem::create_directories(copies);
  for (int d = 1; d <= 30; ++d) writeAll(copyOf("2000-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d)), "{}");
  writeAll(copies + "/before-restore-20000101-000000.zip", "not a daily copy");
  writeAll(path, R"({"a": 1})");
  JournalStore store = open();
  ASSERT_TRUE(store.set("a", "2"));
  auto kept = test::namesStartingWith(copies, "journal-");
  EXPECT_EQ(kept.size(), 30u);
  EXPECT_FALSE(exists(copyOf("2000-01-01")));
  EXPECT_TRUE(exists(copyOf("2000-01-02")));
  EXPECT_TRUE(exists(copyOf(today)));
  EXPECT_TRUE(exists(copies + "/before-restore-20000101-000000.zip"));
}

TEST_F(DailyCopyTest, ACopyThatFailsNeverStopsTheSave) {
  writeAll(path, R"({"a": 1})");
  writeAll(copies, "a file where the folder should be");
  JournalStore store = open();
  EXPECT_EQ(test::errorOf(store.set("a", "2")), std::nullopt);
  EXPECT_EQ(JournalStore(path).all(), R"({"a":2})");
}

}  // namespace
}  // namespace tovra
