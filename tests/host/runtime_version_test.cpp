// The browser runtime's version as read from its folder's name, and the
// comparison that decides whether the runtime is new enough.
#include <gtest/gtest.h>

#include "runtime_version.hpp"

namespace tovra {
namespace {

TEST(RuntimeVersion, ReadsFourNumbersAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<RuntimeVersion> want;
  } cases[] = {
      {"120.0.2210.91", RuntimeVersion{{120, 0, 2210, 91}}},
      {"86.0.616.0", RuntimeVersion{{86, 0, 616, 0}}},
      {"000120.0.0.1", RuntimeVersion{{120, 0, 0, 1}}},
      {"999999999.0.0.0", RuntimeVersion{{999999999, 0, 0, 0}}},
      {"1234567890.0.0.0", std::nullopt},  // would not fit: refused, not wrapped round
      {"120.0.2210", std::nullopt},
      {"120.0.2210.91.1", std::nullopt},
      {"120.0..91", std::nullopt},
      {"120.0.2210.91 ", std::nullopt},
      {"+120.0.2210.91", std::nullopt},
      {"120.0.-1.91", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseRuntimeVersion(c.text), c.want) << c.text;
}

TEST(RuntimeVersion, ComesFromTheFolderName) {
  struct Case {
    const char* folder;
    std::optional<RuntimeVersion> want;
  } cases[] = {
      {"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91", RuntimeVersion{{120, 0, 2210, 91}}},
      {"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91\\", RuntimeVersion{{120, 0, 2210, 91}}},
      {"D:\\rt\\Microsoft.WebView2.FixedVersionRuntime.119.0.2151.97.x64", RuntimeVersion{{119, 0, 2151, 97}}},
      {"/opt/runtimes/87.0.664.75", RuntimeVersion{{87, 0, 664, 75}}},
      // A version higher up the path is not this folder's.
      {"C:\\120.0.2210.91\\Application", std::nullopt},
      {"C:\\EdgeWebView\\Application", std::nullopt},
      {"C:\\rt\\runtime.120.0.2210", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(versionOfFolder(c.folder), c.want) << c.folder;
}

TEST(RuntimeVersion, ComparesPartByPartAsNumbers) {
  // As text "86.0.616.0" < "9.0.0.0" and "86.0.1000.0" < "86.0.616.0": both wrong.
  struct Case {
    const char* version;
    bool oldEnough;  // at least the oldest runtime the window can use
  } cases[] = {
      {"86.0.616.0", true},   {"86.0.616.1", true},   {"86.0.1000.0", true}, {"87.0.0.0", true},
      {"120.0.2210.91", true}, {"86.0.615.999", false}, {"85.9.999.999", false}, {"9.0.0.0", false},
      {"0.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(*parseRuntimeVersion(c.version) >= kOldestRuntime, c.oldEnough) << c.version;
}

}  // namespace
}  // namespace tovra
