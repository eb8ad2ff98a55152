/*
 * Checks decode against known texts and refused ones, then sends prefixes of a string holding all
 * 256 byte values through encode and back.
 */
#include "base64.hpp"

#include <gtest/gtest.h>

namespace tovra::base64 {
namespace {

TEST(Base64, DecodesStandardTextWithFill) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"/9j/", "\xFF\xD8\xFF"},
      {"Zm9v\r\nYmFy\n", "foobar"},
      {"+/+/", "\xFB\xFF\xBF"},
  };
  for (const auto& c : cases) {
    auto got = decode(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.out) << c.in;
  }
}

TEST(Base64, RefusesBadAlphabetAndFill) {
  // Line breaks pass in the test above, but a space or tab refuses the text, and so do the
  // URL-safe characters - and _.
  for (const char* in : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm9v YmFy", "Zm9v\t",
                         "Zm9-", "Zm9_", "data:image/jpeg;base64,/9j/", "Zg==\x01"}) {
    EXPECT_FALSE(decode(in)) << in;
  }
}

TEST(Base64, EncodeRoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0 to 3 already give zero, two, one and zero fill characters; 256 takes in every byte
  // value.
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    std::string bytes = all.substr(0, n);
    std::string text = encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(decode(text), bytes);
  }
  EXPECT_EQ(encode("foob"), "Zm9vYg==");
}

}  // namespace
}  // namespace tovra::base64
