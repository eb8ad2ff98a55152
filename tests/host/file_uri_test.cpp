// Local paths from the file: URIs a desktop's drag hands over.
#include "file_uri.hpp"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// The scheme matches in either case, and the host must be empty or exactly "localhost". Escapes
// are decoded once, so "%25" becomes a plain "%", while a cut-off escape, non-hex digits or an
// encoded NUL refuse the whole URI. The windows flag is an argument, so both sets of rules run on
// any host: there "/c%3A/x.png" decodes to a drive letter, loses its leading slash and gets
// backslashes.
TEST(FileUri, GivesTheLocalPathOrNothing) {
  struct Case {
    const char* uri;
    bool windows;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/me/shot.png", false, "/home/me/shot.png"},
      {"FILE://localhost/home/me/a%20b%25.png", false, "/home/me/a b%.png"},
      {"file:///home/me/%D8%B9%DA%A9%D8%B3.png", false, "/home/me/\xd8\xb9\xda\xa9\xd8\xb3.png"},
      {"file:///C:/Users/me/shot.png", true, "C:\\Users\\me\\shot.png"},
      {"file:///c%3A/x.png", true, "c:\\x.png"},
      {"file:///home/me/shot.png", true, std::nullopt},  // no drive letter on Windows
      {"file://server/share/x.png", false, std::nullopt},  // another computer's file
      {"file://localhost.evil/x.png", false, std::nullopt},
      {"file:///x%00.png", false, std::nullopt},
      {"file:///x%2.png", false, std::nullopt},
      {"file:///x%zz.png", false, std::nullopt},
      {"file:///x.png?y", false, std::nullopt},
      {"file:///x.png#y", false, std::nullopt},
      {"file://", false, std::nullopt},
      {"https://example.com/x.png", false, std::nullopt},
      {"/home/me/shot.png", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pathOfFileUri(c.uri, c.windows), c.path) << c.uri;
}

}  // namespace
}  // namespace tovra
