// The alerts' balloon under Wine: a notification's Persian UTF-8 texts as the
// notification area takes them (UTF-16, each line right to left, cut to its
// field between characters) and the fields of the data that shows it.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/windows_notifications.hpp"

namespace tovra::win {
namespace {

constexpr wchar_t RLM = 0x200F;
constexpr wchar_t ELLIPSIS = 0x2026;

TEST(Balloon, PersianTextBecomesUtf16LinesReadRightToLeft) {
  BalloonText b = balloonText("۵ دقیقه تا CPI m/m و ۱ خبر دیگر", "ساعت 16:00\nCPI m/m — پیش‌بینی: 0.3%\nCore CPI m/m");
  EXPECT_EQ(b.title, std::wstring(1, RLM) + L"\x06F5 \x062F\x0642\x06CC\x0642\x0647 \x062A\x0627 CPI m/m \x0648 \x06F1 "
                                               L"\x062E\x0628\x0631 \x062F\x06CC\x06AF\x0631");
  EXPECT_EQ(b.text, std::wstring(1, RLM) + L"\x0633\x0627\x0639\x062A 16:00\n" + RLM +
                        L"CPI m/m \x2014 \x067E\x06CC\x0634\x200C\x0628\x06CC\x0646\x06CC: 0.3%\n" + RLM + L"Core CPI m/m");
  // A line break in a title would end it early: it becomes a space. Bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(balloonText("a\nb", "").title, std::wstring(1, RLM) + L"a b");
  EXPECT_EQ(balloonText("\xC3", "x\xFFy").text, std::wstring(1, RLM) + L"x\xFFFDy");
  EXPECT_EQ(balloonText("\xC3", "").title, std::wstring(1, RLM) + L"\xFFFD");
}

TEST(Balloon, TextsAreCutToTheirFieldsBetweenCharacters) {
  const std::wstring smile = L"\xD83D\xDE00";  // one character, two units
  struct Case {
    const char* what;
    std::wstring text;
    std::size_t units;
    std::wstring want;
  };
  const Case cases[] = {
      {"fits", L"abcd", 4, L"abcd"},
      {"one over", L"abcde", 4, std::wstring(L"abc") + ELLIPSIS},
      {"a pair across the cut stays whole, out", L"ab" + smile + L"cd", 4, std::wstring(L"ab") + ELLIPSIS},
      {"a pair before the cut stays", L"a" + smile + L"cde", 4, L"a" + smile + ELLIPSIS},
      {"room for the ellipsis only", L"ab", 1, std::wstring(1, ELLIPSIS)},
      {"no room", L"ab", 0, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(fitUnits(c.text, c.units), c.want) << c.what;

  // Long texts fill their fields to the last unit before the null.
  BalloonText b = balloonText(std::string(300, 'T'), std::string(1000, 'x'));
  EXPECT_EQ(b.title.size(), kBalloonTitleUnits - 1);
  EXPECT_EQ(b.text.size(), kBalloonTextUnits - 1);
  EXPECT_EQ(b.title.back(), ELLIPSIS);
  EXPECT_EQ(b.text.back(), ELLIPSIS);
}

TEST(Balloon, TheDataShowsAnInformationBalloonWithBothTexts) {
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
  BalloonText b = balloonText("منتشر شد: CPI m/m", std::string(600, 'x'));
  NOTIFYICONDATAW data = balloonData(window, 7, b);
  EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(data.hWnd, window);
  EXPECT_EQ(data.uID, 7u);
  EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_INFO));
  EXPECT_EQ(data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));  // the system's icon and sound
  EXPECT_EQ(std::wstring(data.szInfoTitle), b.title);
  EXPECT_EQ(std::wstring(data.szInfo), b.text);
  EXPECT_EQ(std::wcslen(data.szInfo), std::size(data.szInfo) - 1);
  EXPECT_EQ(std::size(data.szInfoTitle), kBalloonTitleUnits);
  EXPECT_EQ(std::size(data.szInfo), kBalloonTextUnits);
  EXPECT_EQ(std::size(data.szTip), kTipUnits);
}

}  // namespace
}  // namespace tovra::win
