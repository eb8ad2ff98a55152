/*
 * Checks the JSON scanner's functions on fixed texts: isValid judges, compact and layout rewrite,
 * objectMembers splits an object and quote builds a string literal. Expected results are mostly
 * exact strings, because a number's spelling or an escape could change while the decoded value
 * stayed equal. One test parses with nlohmann::json instead, to show that rewriting keeps the
 * value. The tests share no state, so they can run in any order.
 */
#include "json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tovra::json {
namespace {

TEST(JsonText, AcceptsOneValueOfAnyKind) {
  for (const char* text : {
           "{}", "[]", "null", "true", "false", "0", "-0", "12", "-1.5e+10", "2E-3", "1.25",
           "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"",
           "\"\\ud800\"",  // a lone surrogate escape is grammatical JSON
           "  \n\t{ \"a\" : [ 1 , { } , [ ] , \"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85\" ] }\r\n ",
           "{\"a\":1,\"a\":2}",
       }) {
    EXPECT_TRUE(isValid(text)) << text;
  }
}

// The whole text must be one value, so a blank text, a leading byte order mark and a second value
// after the first all fail.
TEST(JsonText, RejectsEverythingElse) {
  for (const char* text : {
           "", " ", "\xEF\xBB\xBF{}", "{} {}", "{}x", "01", "1.", ".5", "+1", "-", "1e", "NaN",
           "tru", "nul", "True", "[1,]", "[,1]", "{,}", "{\"a\"}", "{\"a\":}", "{\"a\" 1}", "{a:1}",
           "{\"a\":1,}", "[", "]", "{]", "[}", "'a'", "\"abc", "\"\\x\"", "\"\\u12G4\"", "\"\\u12\"",
           "\"tab\there\"", "\"\x01\"",
           "\"\xC0\x80\"",          // overlong
           "\"\xED\xA0\x80\"",      // a surrogate encoded in UTF-8
           "\"\xF4\x90\x80\x80\"",  // past U+10FFFF
           "\"\xFF\"", "\"\xE2\x80\"",
           // Only "]" closes an array and only "}" an object.
           "[1 2", "[01", "[\"a\"e", "[0.0:", "[1x", "[true{", "[[]}", "{\"a\":1]", "{\"a\":[1}", "[{}:",
       }) {
    EXPECT_FALSE(isValid(text)) << text;
  }
}

TEST(JsonText, DeepNestingNeedsNoRecursion) {
  // Recursing once per bracket could exhaust the stack here. The surplus bracket below shows that
  // the closers are still matched at this depth.
  const std::size_t depth = 200000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(isValid(deep));
  EXPECT_FALSE(isValid(deep + "]"));
  EXPECT_EQ(compact(deep), deep);
}

TEST(JsonText, DepthLimitCountsArraysAndObjects) {
  // Even levels are arrays and odd ones objects, so nested(3) gives [{"k":[1]}]. Closers are
  // inserted at the front to mirror the openers.
  auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += i % 2 ? "{\"k\":" : "[";
      close.insert(0, i % 2 ? "}" : "]");
    }
    return open + "1" + close;
  };
  EXPECT_TRUE(isValid(nested(kMaxDepth), kMaxDepth));
  EXPECT_FALSE(isValid(nested(kMaxDepth + 1), kMaxDepth));
  // Without a limit argument the same text passes, so kMaxDepth binds only callers that hand it
  // over.
  EXPECT_TRUE(isValid(nested(kMaxDepth + 1)));
  EXPECT_TRUE(isValid("1", 0));
  // An empty array already counts as one level, while the bare number above counts as none.
  EXPECT_FALSE(isValid("[]", 0));
}

TEST(JsonText, CompactKeepsTokenFormsAndEscapesScriptCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" { \"startBal\" : 1000 } ", "{\"startBal\":1000}"},
      {"[ 1.50 , 2E+05 , -0 , 1e-7 ]", "[1.50,2E+05,-0,1e-7]"},
      {"\"a \\u00e9 \\/ \\n\"", "\"a \\u00e9 \\/ \\n\""},
      {"\"<b>&amp;</b>\"", "\"\\u003cb\\u003e\\u0026amp;\\u003c/b\\u003e\""},
      {"\"x\xE2\x80\xA8y\xE2\x80\xA9z\"", "\"x\\u2028y\\u2029z\""},
      {"\"\xd8\xb3\xd9\x88\xd8\xaf\"", "\"\xd8\xb3\xd9\x88\xd8\xaf\""},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(c.in), c.out) << c.in;
}

TEST(JsonText, LayoutIndentsOneSpacePerLevel) {
  std::string out;
  layout("{ \"settings\" : { \"startBal\" : 1000 } }", 0, out);
  EXPECT_EQ(out, "{\n \"settings\": {\n  \"startBal\": 1000\n }\n}");

  out.clear();
  // Empty containers stay on one line, while each filled one puts every element on its own line,
  // even a lone {}.
  layout("{\"a\":[],\"b\":{},\"c\":[1,[2,{}]],\"d\":\"<\"}", 0, out);
  EXPECT_EQ(out,
            "{\n \"a\": [],\n \"b\": {},\n \"c\": [\n  1,\n  [\n   2,\n   {}\n  ]\n ],\n \"d\": \"\\u003c\"\n}");

  out.clear();
  layout("[true]", 2, out);  // a value nested two levels deep in the file
  // Starting at level 2, the element gets three spaces and the closing bracket two. The opening
  // bracket gets none, since it follows whatever the caller has already written.
  EXPECT_EQ(out, "[\n   true\n  ]");
}

TEST(JsonText, LaidOutAndCompactTextsDecodeToTheSameValue) {
  const char* text = R"({"r":"win","pnl":-12.5e1,"t":"<i>\u0026 \"q\"","imgs":["a","b"],"n":null,"o":{"x":[{}]}})";
  std::string laid;
  layout(text, 0, laid);
  auto original = nlohmann::json::parse(text);
  EXPECT_EQ(nlohmann::json::parse(laid), original);
  EXPECT_EQ(nlohmann::json::parse(compact(text)), original);
}

TEST(JsonText, ObjectMembersGiveNamesAndRawValues) {
  auto m = objectMembers(R"( { "b" : [ 1 , {"x": 2} ] , "a\u0041" : "s" , "c":1.0e3, "b": null } )");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 4u);
  EXPECT_EQ((*m)[0].first, "b");
  EXPECT_EQ((*m)[0].second, R"([ 1 , {"x": 2} ])");
  EXPECT_EQ((*m)[1].first, "aA");
  EXPECT_EQ((*m)[1].second, "\"s\"");
  EXPECT_EQ((*m)[2].second, "1.0e3");
  EXPECT_EQ((*m)[3].second, "null");

  ASSERT_TRUE(objectMembers("{}"));
  EXPECT_TRUE(objectMembers("{}")->empty());
  // A valid value of another kind and a malformed object give the same empty result, unlike {},
  // which gives an empty list.
  for (const char* notObject : {"", "null", "[]", "[{}]", "\"{}\"", "1", "true", "\xEF\xBB\xBF{}", "{} x", "{"})
    EXPECT_FALSE(objectMembers(notObject)) << notObject;
}

TEST(JsonText, QuoteMakesScriptSafeLiterals) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\t", "\"line\\nbreak\\r\\t\""},
      {"</script><script>alert(1)</script>", "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
      {"a&b", "\"a\\u0026b\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"bad\xFFutf8\xC3", "\"bad\\ufffdutf8\\ufffd\""},
      {"\xd8\xb3\xd9\x88\xd8\xaf \xF0\x9F\x98\x80", "\"\xd8\xb3\xd9\x88\xd8\xaf \xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string q = quote(c.in);
    EXPECT_EQ(q, c.out);
    EXPECT_TRUE(isValid(q));
    // A raw < could let a quoted </script> end the script element that holds the literal.
    EXPECT_EQ(q.find('<'), std::string::npos);
  }
}

}  // namespace
}  // namespace tovra::json
