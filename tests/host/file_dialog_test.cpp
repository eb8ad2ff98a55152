// What every back-end makes of a file dialog's patterns.
#include "shell/file_dialog.hpp"

#include <gtest/gtest.h>

namespace tovra {
namespace {

// The default extension comes from the first pattern alone, and only when it is "*." plus a
// non-empty part without another dot: "*.tar.gz" gives none. Case folding wraps each letter in a
// bracket pair and leaves digits and punctuation, so "*.7z" becomes "*.7[zZ]".
TEST(FileDialogPatterns, DefaultExtensionAndPatternsOfEitherCase) {
  struct Case {
    std::vector<std::string> patterns;
    const char* extension;
    const char* anyCase;  // of the first pattern
  } cases[] = {
      {{"*.zip"}, "zip", "*.[zZ][iI][pP]"},
      {{"*.CSV", "*.txt"}, "CSV", "*.[cC][sS][vV]"},
      {{"*.7z"}, "7z", "*.7[zZ]"},
      {{"*.tar.gz"}, "", "*.[tT][aA][rR].[gG][zZ]"},
      {{"backup-*.zip"}, "", "[bB][aA][cC][kK][uU][pP]-*.[zZ][iI][pP]"},
      {{"*."}, "", "*."},
      {{"*"}, "", "*"},
      {{}, "", nullptr},
  };
  for (const auto& c : cases) {
    FileDialog d;
    d.patterns = c.patterns;
    EXPECT_EQ(defaultExtension(d), c.extension) << (c.patterns.empty() ? "none" : c.patterns[0]);
    if (c.anyCase) {
      EXPECT_EQ(anyCasePattern(c.patterns[0]), c.anyCase);
    }
  }
}

}  // namespace
}  // namespace tovra
