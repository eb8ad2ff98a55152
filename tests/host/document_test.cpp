/*
 * Checks the page built into the program: its parts join in a fixed order, and the inline script
 * stays intact with its feed addresses filled in.
 */
#include "build_config.hpp"
#include "document.hpp"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(Document, IsTheFivePiecesInOrder) {
  std::string_view head = embedded::head();
  ASSERT_EQ(head.size(), 283u);
  EXPECT_EQ(head.substr(0, 31), "<!doctype html><html lang=\"fa\">");
  // The head ends by opening the script that the shim fills, which is why "</script>" follows the
  // shim.
  EXPECT_EQ(head.substr(head.size() - 21), "</head><body><script>");

  std::string doc = builtDocument();
  EXPECT_EQ(doc, std::string(head) + std::string(embedded::shim()) + "</script>" + std::string(embedded::page()) +
                     "</body></html>");
  EXPECT_EQ(assembleDocument("H", "S", "P"), "HS</script>P</body></html>");
}

TEST(Document, ShimCannotEndItsScriptEarlyAndCarriesTheFeedBases) {
  std::string_view shim = embedded::shim();
  // An HTML parser ends a script at this text even inside a string literal.
  EXPECT_EQ(shim.find("</script"), std::string_view::npos);
  EXPECT_EQ(shim.find("@TOVRA_FEED"), std::string_view::npos);
  EXPECT_NE(shim.find(std::string("'") + kFeedPrimary + "'"), std::string_view::npos);
  EXPECT_NE(shim.find(std::string("'") + kFeedMirror + "'"), std::string_view::npos);
}

}  // namespace
}  // namespace tovra
