// Which texts read right to left.
#include "chars.hpp"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(Chars, ArabicScriptIsFoundInUtf8Text) {
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {"tovra journal \xd8\xa7\xd8\xb2 \xd9\x82\xd8\xa8\xd9\x84 \xd8\xa8\xd8\xa7\xd8\xb2 \xd8\xa7\xd8\xb3\xd8\xaa.", true},
      {"\xdb\x8c", true},              // U+06CC, Persian yeh
      {"\xdd\x90", true},              // U+0750, Arabic supplement
      {"\xdd\x8f", false},             // U+074F, Syriac
      {"runtime missing", false},
      {"\xd8", false},                 // a lead byte alone at the end
      {"\xd8 x", false},               // a lead byte without its continuation
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(chars::hasArabicScript(c.text), c.found) << c.text;
}

}  // namespace
}  // namespace tovra
