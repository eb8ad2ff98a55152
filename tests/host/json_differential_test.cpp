// The JSON scanner against a reference parser on texts made by mutating valid
// documents: both must judge every text alike, and every accepted text must
// keep its value and token forms through compaction, lay-out and a reopened
// journal store. The mutations come from a fixed seed, so a failure repeats.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "error_of.hpp"
#include "journal_store.hpp"
#include "json_properties.hpp"
#include "temp_dir.hpp"

namespace tovra {
namespace {

const std::vector<std::string> kSeeds = {
    R"({"date":"2026-12-15","text":"سود خوب \n<b>&</b>","result":"win","pnl":125.5,"net":-0.75,"imgs":["2026-12-15-1765800000000000000.jpg"],"updated":"2026-12-15T09:30:05.123Z"})",
    R"({"startBal":1E3})",
    R"({"2026-12":{"fetched":"2026-12-01T00:00:00Z","events":[{"d":"2026-12-16","t":"14:00","n":"FOMC","i":"h","a":null,"f":"4.50%","p":"4.75%","u":null}]}})",
    R"([1,-0,2.5e-3,0.0,true,false,null,"",{},[],[[]],{"a":{"b":[{}]}}])",
    R"("a\"b\\c\/d\b\f\n\r\t\u00e9\uD83D\uDE00 ok")",
    "  \n\t[ 1 , { \"k\" : [ 2 , 3 ] } ]\r\n",
    "-12.5E+2",
    R"({"a":1,"a":2,"":"empty name"})",
};

// Bytes a mutation puts in: JSON's own punctuation, number and literal
// letters, white space, control and non-ASCII bytes.
constexpr char kAlphabetBytes[] = "{}[],:\"\\0123456789-+.eEtrufalsn ubx\t\n\x01\x1F\x7F\xC3\xA9\xD8\xFF";
const std::string kAlphabet = std::string(kAlphabetBytes, sizeof kAlphabetBytes - 1) + '\0';

std::string mutate(std::string text, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  int edits = 1 + static_cast<int>(pick(3));
  for (int e = 0; e < edits; ++e) {
    char c = kAlphabet[pick(kAlphabet.size())];
    switch (pick(3)) {
      case 0: text.insert(text.begin() + static_cast<long>(pick(text.size() + 1)), c); break;
      case 1: if (!text.empty()) text.erase(pick(text.size()), 1); break;
      default: if (!text.empty()) text[pick(text.size())] = c; break;
    }
  }
  return text;
}

TEST(JsonDifferential, MutatedDocumentsAreJudgedAsTheReferenceJudgesThem) {
  std::mt19937 rng(20261215);
  constexpr int kTexts = 6000;
  std::vector<std::string> accepted;
  int refused = 0;
  for (int n = 0; n < kTexts; ++n) {
    std::string text = mutate(kSeeds[static_cast<std::size_t>(n) % kSeeds.size()], rng);
    std::string fault = test::agreementFault(text);
    ASSERT_EQ(fault, "") << "text #" << n << ": " << testing::PrintToString(text);
    if (!json::isValid(text)) {
      ++refused;
      continue;
    }
    fault = test::roundTripFault(text);
    ASSERT_EQ(fault, "") << "text #" << n << ": " << testing::PrintToString(text);
    accepted.push_back(std::move(text));
  }
  // Both kinds must be well represented, or the comparison proves little.
  EXPECT_GT(refused, kTexts / 4);
  EXPECT_GT(accepted.size(), static_cast<std::size_t>(kTexts / 10));

  // Every accepted text, stored and reopened, reads back as it was stored.
  test::TempDir dir;
  const std::string path = dir / "journal.json";
  constexpr std::size_t kChunk = 200;  // a fresh file per chunk keeps the rewrites small
  for (std::size_t from = 0; from < accepted.size(); from += kChunk) {
    std::filesystem::remove(path);
    std::string before;
    {
      JournalStore store(path);
      for (std::size_t i = from; i < std::min(from + kChunk, accepted.size()); ++i)
        ASSERT_EQ(test::errorOf(store.set("d" + std::to_string(i), accepted[i])), std::nullopt) << accepted[i];
      before = store.all();
    }
    JournalStore reopened(path);
    ASSERT_FALSE(reopened.writeBlocked());
    ASSERT_EQ(reopened.all(), before);
    ASSERT_TRUE(test::namesStartingWith(dir.path(), "journal.json.unreadable-").empty());
  }
}

// The reference form must not change any text's verdict (it only neutralises
// the reference parser's own limits), or the differential test would lie.
TEST(JsonDifferential, ReferenceFormOnlyLiftsTheReferenceParsersLimits) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {R"(["\ud800"])", true},     {R"(["\uDBFF\u0041"])", true}, {"[1e400]", true},
      {"[-2E+999,1e-999]", true},  {"[" + std::string(400, '7') + "]", true},
      {"[0" + std::string(30, '1') + "]", false}, {R"(["\ud80"])", false}, {"[1e]", false},
      {R"(["1e400 \\ud800"])", true},       {R"(["\uDE0 x"])", false},
      {std::string("-1\0E+2", 6), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::isValid(c.text), c.valid) << c.text;
    EXPECT_EQ(test::agreementFault(c.text), "") << c.text;
    if (c.valid) {
      EXPECT_EQ(test::roundTripFault(c.text), "") << c.text;
    }
  }
}

}  // namespace
}  // namespace tovra
