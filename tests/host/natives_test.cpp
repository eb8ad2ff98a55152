/*
 * Exercises the functions the page calls by name, from saving journal entries, news and images to
 * opening links and taking in dropped or copied files. The first tests call them directly on a
 * context built over a temporary directory. Those on the last drop and the clipboard queue go
 * through a Bridge bound to a fake shell, where a message goes in, serveWake runs the queued work
 * and the resulting scripts are compared. Failures are compared by their exact text wherever the
 * system doesn't word them.
 */
#include "natives.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <filesystem>

#include <regex>

#include "base64.hpp"
#include "error_of.hpp"
#include "fake_shell.hpp"
#include "journal_names.hpp"
#include "json_text.hpp"
#include "page_scripts.hpp"
#include "temp_dir.hpp"
#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.hpp"
#endif

namespace tovra {
namespace {

using test::readAll;
using test::writeAll;

// Member order matters: dir comes first because the store and the context take paths inside it,
// and it is destroyed last, after the store is gone. The context is built from store and feed, so
// it follows both. Its opener only records the address, so no browser starts.
struct NativesTest : ::testing::Test {
  test::TempDir dir;
  JournalStore store{dir / "journal.json"};
  FeedClient feed{"http://127.0.0.1:1/"};
  std::vector<std::string> opened;
  NativeContext ctx{store, dir / "news-cache.json", dir / "images", feed,
                    [this](const std::string& url) { opened.push_back(url); }, fs::unixNanos};
};

TEST_F(NativesTest, SaveAnswersOkOrTheStoresError) {
  auto ok = hjSave(ctx, "j-2024-05-01", "{\"r\":\"win\"}");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "ok");
  EXPECT_EQ(test::errorOf(hjSave(ctx, "j 2024", "{}")), "invalid document");
  // The refused key has left nothing behind; only the first entry is in the store.
  EXPECT_EQ(hjLoad(ctx), R"({"j-2024-05-01":{"r":"win"}})");
}

TEST_F(NativesTest, NewsCacheLoadsAnyJsonValueElseEmptyObject) {
  EXPECT_EQ(hjLoadNews(ctx), "{}");
  for (const char* bad : {"", "not json", "{\"a\":"}) {
    writeAll(ctx.newsCachePath, bad);
    EXPECT_EQ(hjLoadNews(ctx), "{}") << bad;
  }
  writeAll(ctx.newsCachePath, " [] ");
  // The spaces around the value come back too: the cache is checked as JSON but returned as the
  // text on disk.
  EXPECT_EQ(hjLoadNews(ctx), " [] ");
  writeAll(ctx.newsCachePath + ".tmp", "[\"half\"]");  // a write in progress is never read
  EXPECT_EQ(hjLoadNews(ctx), " [] ");
#ifndef _WIN32
  // A FIFO under the cache's name is an empty cache, never waited on; a save
  // puts a plain file in its place.
  std::filesystem::remove(ctx.newsCachePath);
  // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would hang
  // this test rather than fail it.
  ASSERT_EQ(::mkfifo(ctx.newsCachePath.c_str(), 0600), 0);
  EXPECT_EQ(hjLoadNews(ctx), "{}");
  EXPECT_EQ(test::errorOf(hjSaveNews(ctx, "[1]")), std::nullopt);
  EXPECT_EQ(hjLoadNews(ctx), "[1]");
#endif
}

TEST_F(NativesTest, NewsCacheSaveChecksSizeAndJson) {
  // The two quotes count towards the size, so this text is exactly kNewsCacheLimit bytes, and the
  // one built below with limit - 1 letters is a single byte over.
  std::string exact = "\"" + std::string(kNewsCacheLimit - 2, 'a') + "\"";
  ASSERT_EQ(exact.size(), kNewsCacheLimit);
  EXPECT_EQ(test::errorOf(hjSaveNews(ctx, exact)), std::nullopt);
  EXPECT_EQ(readAll(ctx.newsCachePath).size(), kNewsCacheLimit);
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(ctx.newsCachePath), 0600u);
  }
  EXPECT_FALSE(test::exists(ctx.newsCachePath + ".tmp"));

  std::string over = "\"" + std::string(kNewsCacheLimit - 1, 'a') + "\"";
  for (const std::string& bad : {over, std::string(), std::string("{"), std::string("{} []")})
    EXPECT_EQ(test::errorOf(hjSaveNews(ctx, bad)), "invalid news cache");
  // Every refused save must leave the earlier cache whole, so the checks have to come before the
  // file is replaced.
  EXPECT_EQ(readAll(ctx.newsCachePath), exact);

  EXPECT_EQ(test::errorOf(hjSaveNews(ctx, "{\"2026-06\":{\"month\":\"2026-06\"}}")), std::nullopt);
  EXPECT_EQ(hjLoadNews(ctx), "{\"2026-06\":{\"month\":\"2026-06\"}}");
}

TEST_F(NativesTest, ImageSaveRefusesWhatIsNotAJpegForADay) {
  struct Case {
    const char* day;
    std::string text;
  } cases[] = {
      {"2024-5-1", base64::encode("\xFF\xD8\xFF")},
      {"2024-05-01\n", base64::encode("\xFF\xD8\xFF")},
      {"2024-05-01", base64::encode("\x89PNG\r\n\x1a\n")},
      {"2024-05-01", base64::encode("\xFF\xD8")},
      {"2024-05-01", "/9j/4A"},  // fill missing
      {"2024-05-01", "data:image/jpeg;base64,/9j/4A=="},
      {"2024-05-01", ""},
      {"2024-05-01", std::string(kImageTextLimit + 4, 'A')},
  };
  // The first two cases fail on the day, the rest on the data: another format, a JPEG marker cut
  // to two bytes, missing padding, a data URL prefix, no text, and text past the limit. All give
  // one message, so the page can't tell them apart.
  for (const auto& c : cases) {
    EXPECT_EQ(test::errorOf(hjImgSave(ctx, c.day, c.text)), "invalid image") << c.day << " " << c.text.substr(0, 40);
  }
  // The directory doesn't exist before the first good save, so its absence shows that a refusal
  // comes before anything is created.
  EXPECT_FALSE(test::exists(ctx.imagesPath));
}

TEST_F(NativesTest, ImagesRoundTripAndNamesNeverCollide) {
  // With the clock frozen, the second save finds its name taken and moves on by one, from ...700
  // to ...701, instead of overwriting the first image.
  ctx.clock = [] { return std::int64_t{1714557600123456700}; };  // two saves in one clock reading
  const std::string a = "\xFF\xD8\xFF";
  const std::string b = "\xFF\xD8\xFF\xE0 second image \x00\x01";
  auto savedA = hjImgSave(ctx, "2024-05-01", base64::encode(a));
  // A line break after the fourth character shows that the decoder skips line breaks inside the
  // Base64.
  auto savedB = hjImgSave(ctx, "2024-05-01", base64::encode(b).insert(4, "\r\n"));
  ASSERT_TRUE(savedA);
  ASSERT_TRUE(savedB);
  const std::string first = *savedA, second = *savedB;
  EXPECT_EQ(first, "2024-05-01-1714557600123456700.jpg");
  EXPECT_EQ(second, "2024-05-01-1714557600123456701.jpg");
  for (const auto& name : {first, second}) EXPECT_TRUE(isImageName(name)) << name;
  EXPECT_EQ(readAll(ctx.imagesPath + "/" + first), a);
  if (test::kModeBits) {
    EXPECT_EQ(test::modeOf(ctx.imagesPath), 0700u);
    EXPECT_EQ(test::modeOf(ctx.imagesPath + "/" + first), 0600u);
  }
  EXPECT_EQ(*hjImgLoad(ctx, first), "data:image/jpeg;base64," + base64::encode(a));
  // The loaded text is encoded afresh from the stored bytes, so the line break given at saving is
  // not in it.
  EXPECT_EQ(*hjImgLoad(ctx, second), "data:image/jpeg;base64," + base64::encode(b));

  EXPECT_EQ(test::errorOf(hjImgDelete(ctx, first)), std::nullopt);
  EXPECT_FALSE(test::exists(ctx.imagesPath + "/" + first));
  // Deleting twice is an error, not a silent success, and it carries the system's own wording,
  // which is why the check differs by platform.
  auto again = test::errorOf(hjImgDelete(ctx, first));
  ASSERT_TRUE(again);
#ifdef _WIN32
  EXPECT_NE(again->find(win::errorText(ERROR_FILE_NOT_FOUND)), std::string::npos) << *again;
#else
  EXPECT_NE(again->find("No such file"), std::string::npos);
#endif
  EXPECT_TRUE(test::errorOf(hjImgLoad(ctx, first)));
}

TEST_F(NativesTest, ImageNamesAreCheckedBeforeAnyFileIsTouched) {
  // A real file just outside the image directory: if the first name below were joined to the path
  // unchecked, it would be read and then deleted.
  writeAll(dir / "secret.jpg", "\xFF\xD8\xFF");
  for (const char* bad : {"../secret.jpg", "2024-05-01-1/../../secret.jpg", "images/2024-05-01-1.jpg",
                          "2024-05-01-1.png", "2024-05-01", "2024-05-01-.jpg", "2024-05-01-123456789012345678901.jpg",
                          "2024-05-01-1.jpg\n", "2024-05-01-1.JPG", ""}) {
    EXPECT_EQ(test::errorOf(hjImgLoad(ctx, bad)), "invalid name") << bad;
    EXPECT_EQ(test::errorOf(hjImgDelete(ctx, bad)), "invalid name") << bad;
  }
  EXPECT_TRUE(test::exists(dir / "secret.jpg"));
  // The check is on form only: month 13 and day 45 pass, and so does a number of 20 digits, while
  // the 21 digits in the list above are refused.
  EXPECT_TRUE(isImageName("2024-13-45-12345678901234567890.jpg"));
}

// The host must equal an allowed one exactly: upper case, a trailing dot or a port, even an empty
// one, is refused. User information before the host is accepted, but the host is what follows the
// @, so an allowed name in front of it doesn't help. Only the scheme may vary in case, and it is
// passed on in lower case with the rest unchanged.
TEST_F(NativesTest, OpenPassesOnlyAllowedHttpsAddresses) {
  struct Case {
    const char* address;
    const char* opened;  // nullptr: nothing opens
  } cases[] = {
      {"https://www.forexfactory.com/calendar?day=may1.2024", "https://www.forexfactory.com/calendar?day=may1.2024"},
      {"https://t.me/tovrajournal", "https://t.me/tovrajournal"},
      {"https://www.instagram.com/tovra.journal/", "https://www.instagram.com/tovra.journal/"},
      {"https://www.instagram.com", "https://www.instagram.com"},
      {"https://t.me/a%20b?q=1&r=a:b/c?d@e#top/x?y", "https://t.me/a%20b?q=1&r=a:b/c?d@e#top/x?y"},
      {"HTTPS://t.me/x", "https://t.me/x"},
      {"hTTpS://t.me/x#frag", "https://t.me/x#frag"},
      {"https://user:pw@t.me/x", "https://user:pw@t.me/x"},
      {"http://t.me/x", nullptr},
      {"https://t.me:443/x", nullptr},
      {"https://t.me:/x", nullptr},
      {"https://T.ME/x", nullptr},
      {"https://t.me./x", nullptr},
      {"https://forexfactory.com/", nullptr},
      {"https://evil.com/t.me", nullptr},
      {"https://t.me@evil.com/", nullptr},
      {"https://evil.com\\@t.me/", nullptr},
      {"https://t.me/%zz", nullptr},
      {"https://t.me/x\n", nullptr},
      {"https:t.me/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"t.me/x", nullptr},
      {"", nullptr},
      {"%%%", nullptr},
      // What a strict RFC 3986 parse refuses, though the host matches.
      {"https://a@b@t.me/x", nullptr},
      {"https://t.me/a b", nullptr},
      {"https://t.me/\xd8\xa7", nullptr},
      {"https://t.me/\"x\"", nullptr},
      {"https://t.me/x#a#b", nullptr},
      {"https://t.me/x?q=<a>", nullptr},
      {"https://t.me/x?q=%g0", nullptr},
      {"https://us er@t.me/x", nullptr},
      {"https://t.me/x{y}", nullptr},
      {"https://t.me\\x", nullptr},
  };
  for (const auto& c : cases) {
    // The list belongs to the fixture, so without this an address opened by an earlier case would
    // be counted for the next one.
    opened.clear();
    hjOpen(ctx, c.address);
    if (c.opened)
      EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.address;
    else
      EXPECT_TRUE(opened.empty()) << c.address;
  }
}

TEST(Patterns, DateKeysAreFormOnly) {
  for (const char* ok : {"2024-05-01", "2024-13-45", "0000-00-00"}) EXPECT_TRUE(isDateKey(ok)) << ok;
  for (const char* bad : {"2024-5-01", "2024-05-1", "2024/05/01", "2024-05-01 ", " 2024-05-01", "24-05-01", ""})
    EXPECT_FALSE(isDateKey(bad)) << bad;
}

}  // namespace
}  // namespace tovra

namespace tovra {
namespace {

// A file: URI for a path of this system.
std::string fileUri(const std::string& path) {
#ifdef _WIN32
  std::string uri = "file:///";
  for (char c : path) uri += c == '\\' ? '/' : c;
  return uri;
#else
  return "file://" + path;
#endif
}

// Dropped files reach the page as data URLs, only when they are images.
TEST(DroppedFiles, OnlyImageFilesAreReadAndAsTheirKind) {
  test::TempDir dir;
  // The lengths given here and below matter where a literal holds NUL bytes: without them the
  // string would end at the first one.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  const std::string webp("RIFF\x10\0\0\0WEBPVP8 ", 16);
  const std::string gif("GIF89a\x01\0\x01\0", 10);
  const std::string bmp = std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + "pixels";
  struct Case {
    const char* name;
    std::string bytes;
    std::string result;  // the data URL, or the error
  } cases[] = {
      {"shot.png", png, "data:image/png;base64," + base64::encode(png)},
      {"shot.jpg", "\xFF\xD8\xFF\xE0jpeg", "data:image/jpeg;base64," + base64::encode("\xFF\xD8\xFF\xE0jpeg")},
      {"shot.webp", webp, "data:image/webp;base64," + base64::encode(webp)},
      {"shot.gif", gif, "data:image/gif;base64," + base64::encode(gif)},
      {"shot.bmp", bmp, "data:image/bmp;base64," + base64::encode(bmp)},
      {"notes.bmp", "BM, said the note", "invalid image"},  // two letters do not make a bitmap
      {"notes.png", "not an image", "invalid image"},  // the name does not make it one
      {"empty.png", "", "invalid image"},
  };
  for (const auto& c : cases) {
    writeAll(dir / c.name, c.bytes);
    auto got = hjImgFile(fileUri(dir / c.name));
    // Success and error go into one comparison, which is unambiguous because no error text starts
    // like a data URL.
    EXPECT_EQ(got ? *got : got.error(), c.result) << c.name;
  }
  EXPECT_EQ(test::errorOf(hjImgFile("https://example.com/shot.png")), "path not allowed");
  EXPECT_EQ(test::errorOf(hjImgFile(fileUri(dir.path()))), "invalid image");  // a folder
  // Only the presence of an error is checked, since its text may depend on the system.
  EXPECT_TRUE(test::errorOf(hjImgFile(fileUri(dir / "missing.png"))));
  // Past the limit, refused by its size without being read.
  std::filesystem::resize_file(std::filesystem::path(dir / "shot.png"), kDroppedImageLimit + 1);
  EXPECT_EQ(test::errorOf(hjImgFile(fileUri(dir / "shot.png"))), "invalid image");
#ifndef _WIN32
  // A FIFO must be turned away by its kind; waiting for bytes from it would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(test::errorOf(hjImgFile(fileUri(dir / "pipe.png"))), "invalid image");
#endif
}

// A dropped statement reaches the page as Base64 of its bytes only when the
// page names a file of the last drop, by the very address dropped, that is a
// local regular file named .htm or .html and within the limit.
TEST(DroppedStatement, OnlyAStatementFileOfTheDropIsRead) {
  test::TempDir dir;
  const std::string utf16("\xFF\xFE<\0t\0r\0>\0", 10);  // as MT5 saves its reports
  writeAll(dir / "Report.HTM", utf16);
  writeAll(dir / "report.html", "<tr>");
  writeAll(dir / "notes.txt", "<tr>");
  writeAll(dir / "report.htm.txt", "<tr>");
  writeAll(dir / "htm", "<tr>");
  // These two sit on either side of the limit of 64 that their cases pass in, so the boundary is
  // tested without writing a file of the real size.
  writeAll(dir / "at-limit.htm", std::string(64, 'x'));
  writeAll(dir / "past-limit.htm", std::string(65, 'x'));
  // It has a good name and good content, so only its absence from the drop list can refuse it.
  writeAll(dir / "kept.htm", "<tr>");
  // Sparse: past the real limit without the disk space, refused by its size unread.
  writeAll(dir / "huge.htm", "");
  std::filesystem::resize_file(std::filesystem::path(dir / "huge.htm"), kDroppedStatementLimit + 1);
  std::filesystem::create_directory(dir / "folder.htm");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
  // Links are judged by their target: one to a regular file is read, one to a FIFO is refused like
  // the FIFO itself.
  std::filesystem::create_symlink(dir / "Report.HTM", dir / "link.htm");
  std::filesystem::create_symlink(dir / "pipe.htm", dir / "link-to-pipe.html");
#endif
  const std::string ok = "ok ";
  struct Case {
    const char* what;
    std::string uri;
    std::string result;  // "ok " and the Base64, or the error
    bool dropped = true;
    std::uint64_t limit = kDroppedStatementLimit;
  } cases[] = {
      {"a UTF-16 statement, its bytes as they are", fileUri(dir / "Report.HTM"), ok + base64::encode(utf16)},
      {"an .html statement", fileUri(dir / "report.html"), ok + base64::encode("<tr>")},
      {"a file that was not dropped", fileUri(dir / "kept.htm"), "not dropped", false},
      {"a dropped file by another spelling of its address", "file://localhost" + fileUri(dir / "report.html").substr(7),
       "not dropped", false},
      {"a text file", fileUri(dir / "notes.txt"), "not a statement file"},
      {"a name that only holds .htm", fileUri(dir / "report.htm.txt"), "not a statement file"},
      {"a name that is only htm", fileUri(dir / "htm"), "not a statement file"},
      {"no local file", "https://example.com/report.htm", "not a statement file"},
      {"exactly at the limit", fileUri(dir / "at-limit.htm"), ok + base64::encode(std::string(64, 'x')), true, 64},
      {"a byte past the limit", fileUri(dir / "past-limit.htm"), "too big", true, 64},
      {"past the real limit", fileUri(dir / "huge.htm"), "too big"},
#ifndef _WIN32
      {"a folder", fileUri(dir / "folder.htm"), "read " + dir / "folder.htm" + ": not a regular file"},
      {"a FIFO, never waited on", fileUri(dir / "pipe.htm"), "read " + dir / "pipe.htm" + ": not a regular file"},
      {"a link to a statement, followed", fileUri(dir / "link.htm"), ok + base64::encode(utf16)},
      {"a link to a FIFO", fileUri(dir / "link-to-pipe.html"), "read " + dir / "link-to-pipe.html" + ": not a regular file"},
      {"a file gone since the drop", fileUri(dir / "gone.htm"), "open " + dir / "gone.htm" + ": No such file or directory"},
#endif
  };
  // The list is completed before the first question, so each case is asked against the whole drop
  // and not just its own address.
  std::vector<std::string> dropped;
  for (const auto& c : cases)
    if (c.dropped) dropped.push_back(c.uri);
  for (const auto& c : cases) {
    // The "ok " prefix keeps a result apart from an error: without it, Base64 text and a message
    // would be compared as the same kind of string.
    auto got = hjDropFile(dropped, c.uri, c.limit);
    EXPECT_EQ(got ? ok + *got : got.error(), c.result) << c.what;
  }
}

// The bound native reads from the shell's record: the last drop's files only,
// and only for a while after it.
TEST(DroppedStatement, TheNativeReadsOnlyTheLastDropWhileItIsKept) {
  test::TempDir dir;
  test::FakeShell shell;
  Bridge bridge(shell);
  JournalStore store(dir / "journal.json");
  FeedClient feed("http://127.0.0.1:1/");
  NativeContext ctx{store, dir / "news-cache.json", dir / "images", feed, nullptr, fs::unixNanos};
  Downloads downloads(bridge, feed);
  Tasks tasks(bridge, TaskContext{store, dir.path(), dir / "images", "0"});
  bindNatives(bridge, ctx, downloads, tasks);
  writeAll(dir / "first.htm", "first");
  writeAll(dir / "second.htm", "second");
  const std::string first = fileUri(dir / "first.htm");
  const std::string second = fileUri(dir / "second.htm");
  // Sends one call as the page would and returns only the scripts it caused: old ones are cleared
  // first, and serveWake runs the queue so that the answer is there.
  auto ask = [&](int id, const std::string& uri) {
    shell.scripts.clear();
    bridge.handleMessage(R"({"id":)" + std::to_string(id) + R"(,"method":"hjDropFile","params":[)" + json::quote(uri) + "]}");
    shell.serveWake();
    return shell.scripts;
  };
  using Scripts = std::vector<std::string>;
  // The file exists, but nothing has been dropped yet, so even a correct address is refused.
  EXPECT_EQ(ask(1, first), Scripts{rejectScript(1, "not dropped")});
  shell.drop({first});
  EXPECT_EQ(ask(2, first), Scripts{resolveScript(2, base64::encode("first"))});
  // Reading doesn't use up the drop; the same file can be asked for again.
  EXPECT_EQ(ask(3, first), Scripts{resolveScript(3, base64::encode("first"))});
  shell.drop({second});
  // The second drop replaces the first instead of adding to it.
  EXPECT_EQ(ask(4, first), Scripts{rejectScript(4, "not dropped")});
  EXPECT_EQ(ask(5, second), Scripts{resolveScript(5, base64::encode("second"))});
  // Taken after the drop, so the record is already slightly older than this reading. The second of
  // margin on each side absorbs that gap and keeps the test from having to wait for the real
  // period.
  auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(shell.droppedFiles(now + Shell::kDropKept - std::chrono::seconds(1)), Scripts{second});
  EXPECT_EQ(shell.droppedFiles(now + Shell::kDropKept + std::chrono::seconds(1)), Scripts{});
}

// The start of a PNG as its header gives it: signature, IHDR with the size, `rest` after.
std::string pngHead(std::uint32_t width, std::uint32_t height, const std::string& rest = std::string(13, 'x')) {
  // Sixteen bytes: the eight of the signature, the chunk length 13 as four bytes, and the chunk's
  // type. The explicit length is needed because the literal holds NUL bytes.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // PNG stores numbers with the highest byte first, so the shift runs from 24 down to 0: 10,000 is
  // written as 00 00 27 10.
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(v >> shift & 0xFF);
  // With the two sizes and these five bytes the fixed part is 16 + 8 + 5 = 29 bytes, the number
  // the size cases below subtract from the limit. What follows is filler, not a real checksum or
  // image data.
  return png + std::string("\x08\x06\0\0\0", 5) + rest;
}

// A clipboard image reaches the page only as a PNG whose header is whole and
// whose size is within the limits; anything else answers "".
TEST(ClipboardImage, APngIsTakenOnlyWithinTheLimits) {
  const std::string small = pngHead(8, 8);
  // The small image with `part` written over its bytes from `at`.
  auto changed = [&](std::size_t at, std::string_view part) {
    // The bytes are overwritten in place, so the length stays the same; `part` must fit between
    // `at` and the end. Offset 12 is where the chunk's type starts, and offset 11 is the last byte
    // of its length.
    std::string png = small;
    std::copy(part.begin(), part.end(), png.begin() + static_cast<std::ptrdiff_t>(at));
    return png;
  };
  // The pixel limit is separate from the side limit: 10,000 by 10,000 is 100,000,000 and passes,
  // while 10,001 by 10,000 is 100,010,000 and fails. For two sides of 0xFFFFFFFF a product kept in
  // 32 bits would wrap round to 1. The header case is cut to 32 bytes, one short of signature,
  // length, type, data and checksum, which take 8 + 4 + 4 + 13 + 4 = 33.
  struct Case {
    const char* what;
    std::string png;
    bool taken;
  } cases[] = {
      {"a small image", small, true},
      {"the widest allowed", pngHead(kClipboardImageMaxSide, 1), true},
      {"the most pixels allowed", pngHead(10'000, 10'000), true},
      {"wider than allowed", pngHead(kClipboardImageMaxSide + 1, 1), false},
      {"taller than allowed", pngHead(1, kClipboardImageMaxSide + 1), false},
      {"too many pixels", pngHead(10'001, 10'000), false},
      {"a side far past 32 bits of pixels", pngHead(0xFFFFFFFF, 0xFFFFFFFF), false},
      {"no width", pngHead(0, 8), false},
      {"no height", pngHead(8, 0), false},
      {"cut short in its header", small.substr(0, 32), false},
      {"a JPEG", "\xFF\xD8\xFF\xE0" + std::string(40, 'j'), false},
      {"a first chunk that is not IHDR", changed(12, "IDAT"), false},
      {"an IHDR of another length", changed(11, "\x0e"), false},
      {"nothing", "", false},
      {"the largest allowed", pngHead(8, 8, std::string(kClipboardImageLimit - 29, 'x')), true},
      {"larger than allowed", pngHead(8, 8, std::string(kClipboardImageLimit - 28, 'x')), false},
  };
  for (const auto& c : cases) {
    // No file addresses are given, so a refused image has nothing to fall back on and must give
    // the empty string.
    std::string url = clipboardImageUrl({c.png, {}});
    // Compared whole but never printed: the largest cases are megabytes long.
    EXPECT_TRUE(url == (c.taken ? "data:image/png;base64," + base64::encode(c.png) : "")) << c.what;
  }
}

// Copied files: the first that hjImgFile accepts among the first few
// addresses, and only when the clipboard holds no image itself.
TEST(ClipboardImage, CopiedFilesGiveTheFirstImageAmongTheFirstFew) {
  test::TempDir dir;
  const std::string jpeg = "\xFF\xD8\xFF\xE0 copied";
  const std::string png = pngHead(4, 4);
  writeAll(dir / "notes.txt", "not an image");
  writeAll(dir / "copied.jpg", jpeg);
  writeAll(dir / "copied.png", png);
  const std::string jpegUrl = "data:image/jpeg;base64," + base64::encode(jpeg);
  // Four addresses that give no image, each for another reason: not local, missing, wrong content,
  // and a folder. None of them may end the search.
  std::vector<std::string> others = {"https://example.com/shot.png", fileUri(dir / "missing.png"),
                                     fileUri(dir / "notes.txt"), fileUri(dir.path())};
  // `before` is taken by value, so `others` and `many` stay as they are and can be used again.
  auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  // Both files are good images, so getting the JPEG shows that the order of the addresses decides.
  EXPECT_EQ(clipboardImageUrl({"", with(others, {fileUri(dir / "copied.jpg"), fileUri(dir / "copied.png")})}), jpegUrl);
  EXPECT_EQ(clipboardImageUrl({"", others}), "");
  // Past the first kClipboardFilesTried addresses nothing more is read.
  std::vector<std::string> many(kClipboardFilesTried - 1, fileUri(dir / "notes.txt"));
  // Here the image is the last address still tried: kClipboardFilesTried - 1 text files come
  // before it.
  EXPECT_EQ(clipboardImageUrl({"", with(many, {fileUri(dir / "copied.jpg")})}), jpegUrl);
  // One more text file pushes the image just past the last address tried, so the same file is no
  // longer found.
  many.push_back(fileUri(dir / "notes.txt"));
  EXPECT_EQ(clipboardImageUrl({"", with(many, {fileUri(dir / "copied.jpg")})}), "");
  // The clipboard's own image comes first; one that is refused leaves the files.
  EXPECT_EQ(clipboardImageUrl({pngHead(2, 2), {fileUri(dir / "copied.jpg")}}),
            "data:image/png;base64," + base64::encode(pngHead(2, 2)));
  // A width of zero makes the clipboard's image invalid, and the copied file is used in its place.
  EXPECT_EQ(clipboardImageUrl({pngHead(0, 2), {fileUri(dir / "copied.jpg")}}), jpegUrl);
}

// hjClipImage answers its call at once; the image follows through the
// dispatch queue when the shell has read the clipboard, and only then.
TEST(ClipboardImage, TheAnswerFollowsTheCallThroughTheQueue) {
  test::TempDir dir;
  test::FakeShell shell;
  Bridge bridge(shell);
  JournalStore store(dir / "journal.json");
  FeedClient feed("http://127.0.0.1:1/");
  NativeContext ctx{store, dir / "news-cache.json", dir / "images", feed, nullptr, fs::unixNanos};
  Downloads downloads(bridge, feed);
  Tasks tasks(bridge, TaskContext{store, dir.path(), dir / "images", "0"});
  bindNatives(bridge, ctx, downloads, tasks);

  // Two numbers travel with each call: the message id, 4 or 5, settles the call itself, and the
  // parameter, 31 or 32, comes back later with the image.
  bridge.handleMessage(R"({"id":4,"method":"hjClipImage","params":[31]})");
  bridge.handleMessage(R"({"id":5,"method":"hjClipImage","params":[32]})");
  shell.serveWake();
  // Both calls are settled with null while neither clipboard read has completed, so the page isn't
  // kept waiting on the clipboard.
  EXPECT_EQ(shell.scripts, (std::vector<std::string>{R"(window._rpc[4].resolve(null); window._rpc[4] = undefined)",
                                                     R"(window._rpc[5].resolve(null); window._rpc[5] = undefined)"}));
  // Stops the test here if a read is missing, since the lines below index both entries.
  ASSERT_EQ(shell.clipboardReads.size(), 2u);
  shell.scripts.clear();
  // Answered in the other order: each completion carries its own call's id.
  shell.clipboardReads[1]({pngHead(3, 2), {}});
  shell.clipboardReads[0]({});
  // A completion only queues its script; nothing reaches the page until serveWake runs the queue.
  EXPECT_TRUE(shell.scripts.empty());
  shell.serveWake();
  // The scripts come in the order of completion, 32 before 31. An empty clipboard is answered too,
  // with "", so the page hears back about each request.
  EXPECT_EQ(shell.scripts, (std::vector<std::string>{
                               clipDoneScript(32, "data:image/png;base64," + base64::encode(pngHead(3, 2))),
                               clipDoneScript(31, "")}));
}

}  // namespace
}  // namespace tovra
