// The host's files on a full disk: the data folder on a small tmpfs, filled up
// with a filler file. Mounting needs root (CAP_SYS_ADMIN); without it every
// test here is skipped and says why.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backup.hpp"
#include "base64.hpp"
#include "error_of.hpp"
#include "journal_store.hpp"
#include "natives.hpp"
#include "temp_dir.hpp"

namespace tovra {
namespace {

using nlohmann::json;
using test::exists;
using test::readAll;

// A tmpfs of `bytes` on a new folder, unmounted at the end.
class TinyDisk {
 public:
  explicit TinyDisk(std::size_t bytes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovra-full-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tovra-full", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) mounted_ = true;
    else why_ = std::strerror(errno);
  }
  ~TinyDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    ::rmdir(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Takes the free space with a filler file until only `leave` bytes are free.
  void fill(std::size_t leave = 0) {
    int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<char> block(65536, 'f');
    for (std::size_t size = block.size(); size > 0;) {
      if (::write(fd, block.data(), size) < 0) size /= 2;  // down to the last byte that fits
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(fd, end > static_cast<off_t>(leave) ? end - static_cast<off_t>(leave) : 0), 0);
    ::close(fd);
  }
  // Gives the filler's space back.
  void free() { ::unlink(filler().c_str()); }

 private:
  std::string filler() const { return path_ + "/filler"; }
  std::string path_, why_;
  bool mounted_ = false;
};

// Whether the file holds exactly `want`; told by sizes, not by dumping both.
::testing::AssertionResult holds(const std::string& path, const std::string& want) {
  if (!exists(path)) return ::testing::AssertionFailure() << path << " is missing";
  std::string got = readAll(path);
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << got.size() << " other bytes, not the "
                                       << want.size() << " expected";
}

// A journal document of about `size` bytes of text.
std::string doc(std::size_t size, char fill = 'x') { return json{{"text", std::string(size, fill)}}.dump(); }

struct FullDiskTest : ::testing::Test {
  void SetUp() override {
    if (!disk.mounted())
      GTEST_SKIP() << "cannot mount a tmpfs (" << disk.why() << "): a full disk is tested only as root";
  }
  TinyDisk disk{512 * 1024};
  std::string journal = disk / "journal.json";
};

TEST_F(FullDiskTest, SaveThatDoesNotFitFailsTouchesNoFileAndIsWrittenWithTheNextSave) {
  {
    JournalStore first(journal);
    ASSERT_TRUE(first.set("j-2026-06-01", doc(20000, 'a')));
  }
  JournalStore store(journal);  // a restart, which writes the backup
  ASSERT_TRUE(store.set("j-2026-06-02", doc(20000, 'b')));
  const std::string onDisk = readAll(journal), backup = readAll(journal + ".bak");
  ASSERT_NE(onDisk, backup);

  disk.fill(8192);  // room for a part of the next journal
  auto failed = store.set("j-2026-06-03", doc(20000, 'c'));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "write " + journal + ".tmp: No space left on device");
  disk.fill();  // and for nothing at all
  EXPECT_EQ(test::errorOf(store.set("j-2026-06-03", doc(20000, 'C'))),
            "write " + journal + ".tmp: No space left on device");
  EXPECT_TRUE(holds(journal, onDisk));
  EXPECT_TRUE(holds(journal + ".bak", backup));
  EXPECT_FALSE(exists(journal + ".tmp"));

  disk.free();
  ASSERT_EQ(test::errorOf(store.set("j-2026-06-04", doc(10))), std::nullopt);
  json want = {{"j-2026-06-01", json::parse(doc(20000, 'a'))},
               {"j-2026-06-02", json::parse(doc(20000, 'b'))},
               {"j-2026-06-03", json::parse(doc(20000, 'C'))},
               {"j-2026-06-04", json::parse(doc(10))}};
  EXPECT_TRUE(json::parse(readAll(journal)) == want) << "journal.json is not all four documents";
  EXPECT_TRUE(json::parse(JournalStore(journal).all()) == want) << "a restart does not read all four documents";
}

TEST_F(FullDiskTest, ImageThatDoesNotFitLeavesNoFile) {
  JournalStore store(journal);
  FeedClient feed{"http://127.0.0.1:1/"};
  NativeContext ctx{store, disk / "news-cache.json", disk / "images", feed, nullptr, fs::unixNanos};
  std::string jpeg = "\xFF\xD8\xFF" + std::string(60000, 'j');
  auto images = [&] { return test::namesStartingWith(disk / "images", ""); };

  ASSERT_TRUE(hjImgSave(ctx, "2026-06-15", base64::encode("\xFF\xD8\xFF small")));
  ASSERT_EQ(images().size(), 1u);
  for (std::size_t leave : {std::size_t{0}, std::size_t{16384}}) {
    disk.fill(leave);  // no room at all, then room for a part
    auto failed = hjImgSave(ctx, "2026-06-15", base64::encode(jpeg));
    ASSERT_FALSE(failed) << "room left: " << leave;
    EXPECT_NE(failed.error().find("No space left on device"), std::string::npos) << failed.error();
    EXPECT_EQ(images().size(), 1u) << "room left: " << leave;
    disk.free();
  }
  auto stored = hjImgSave(ctx, "2026-06-15", base64::encode(jpeg));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(holds(disk / "images/" + *stored, jpeg));
}

TEST_F(FullDiskTest, NewsCacheThatDoesNotFitKeepsTheOldOne) {
  JournalStore store(journal);
  FeedClient feed{"http://127.0.0.1:1/"};
  NativeContext ctx{store, disk / "news-cache.json", disk / "images", feed, nullptr, fs::unixNanos};
  const std::string old = json{{"2026-06", std::string(5000, 'o')}}.dump();
  ASSERT_TRUE(hjSaveNews(ctx, old));

  disk.fill(8192);
  auto failed = hjSaveNews(ctx, json{{"2026-06", std::string(60000, 'n')}}.dump());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "write " + (disk / "news-cache.json.tmp") + ": No space left on device");
  EXPECT_TRUE(holds(disk / "news-cache.json", old));
  EXPECT_EQ(hjLoadNews(ctx), old);
  EXPECT_FALSE(exists(disk / "news-cache.json.tmp"));
}

TEST_F(FullDiskTest, RestartOnAFullDiskKeepsAWholeBackup) {
  {
    JournalStore first(journal);
    ASSERT_TRUE(first.set("j-2026-06-01", doc(30000, 'a')));
  }
  {
    JournalStore second(journal);  // backs up the journal with one document
    ASSERT_TRUE(second.set("j-2026-06-02", doc(30000, 'b')));
  }
  const std::string onDisk = readAll(journal), backup = readAll(journal + ".bak");
  ASSERT_EQ(json::parse(backup).size(), 1u);

  for (std::size_t leave : {std::size_t{0}, std::size_t{16384}}) {
    disk.fill(leave);  // no room for a backup, then room for a part of one
    JournalStore restarted(journal);
    EXPECT_TRUE(json::parse(restarted.all()) == json::parse(onDisk)) << "the journal read, room left: " << leave;
    EXPECT_FALSE(restarted.writeBlocked());
    EXPECT_TRUE(holds(journal + ".bak", backup)) << "room left: " << leave;
    EXPECT_FALSE(exists(journal + ".bak.tmp"));
    EXPECT_TRUE(holds(journal, onDisk));
    disk.free();
  }
  JournalStore withRoom(journal);
  EXPECT_TRUE(holds(journal + ".bak", onDisk));
}

// Every file under a folder with its bytes, by path inside it.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code none;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, none))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = readAll(e.path().string());
  return out;
}

// A day naming `count` screenshots of `size` bytes each, written into `images`.
std::string dayWithImages(const std::string& date, const std::string& images, int count, std::size_t size, char fill) {
  std::filesystem::create_directories(images);
  json names = json::array();
  for (int i = 1; i <= count; ++i) {
    std::string name = date + "-" + std::to_string(static_cast<int>(fill)) + std::to_string(i) + ".jpg";
    test::writeAll(images + "/" + name, "\xFF\xD8\xFF" + std::string(size, fill));
    names.push_back(name);
  }
  return json{{"date", date}, {"imgs", names}, {"updated", std::string(1, fill)}}.dump();
}

bool isWriteError(const std::string& error) {
  return error.rfind("write: ", 0) == 0 && error.find("No space left on device") != std::string::npos;
}

TEST_F(FullDiskTest, BackupThatDoesNotFitFailsAndLeavesNoArchive) {
  JournalStore store(journal);
  ASSERT_TRUE(store.set("j-2026-01-01", dayWithImages("2026-01-01", disk / "images", 3, 40000, 'a')));
  const std::string dest = disk / "backup.zip";
  test::writeAll(dest, "an older archive");
  auto before = filesUnder(disk / "");
  for (std::size_t leave : {std::size_t{0}, std::size_t{8192}, std::size_t{65536}}) {
    disk.fill(leave);
    auto failed = backup::writeArchive(store.fileText(), disk / "images", dest, "1", "2026");
    ASSERT_FALSE(failed) << "room left: " << leave;
    EXPECT_TRUE(isWriteError(failed.error())) << failed.error();
    disk.free();
    EXPECT_EQ(filesUnder(disk / ""), before) << "room left: " << leave;
  }
  ASSERT_TRUE(backup::writeArchive(store.fileText(), disk / "images", dest, "1", "2026"));
  EXPECT_TRUE(backup::checkArchive(dest));
}

// The archive (outside the small disk) brings three screenshots of 30 KB; the
// data folder holds two of 20 KB. Every amount of room left makes the restore
// fail at another step, or succeed: a failure leaves the journal and every
// screenshot as they were, and no temporary file.
TEST_F(FullDiskTest, RestoreThatDoesNotFitChangesNothing) {
  test::TempDir elsewhere;
  const std::string archive = elsewhere / "new.zip";
  {
    JournalStore source(elsewhere / "journal.json");
    ASSERT_TRUE(source.set("j-2026-02-01", dayWithImages("2026-02-01", elsewhere / "images", 3, 30000, 'n')));
    ASSERT_TRUE(backup::writeArchive(source.fileText(), elsewhere / "images", archive, "1", "2026"));
  }
  auto checked = backup::checkArchive(archive);
  ASSERT_TRUE(checked);

  int failedBeforeSafetyCopy = 0, failedAfterIt = 0, succeeded = 0;
  for (std::size_t leave = 0; leave <= 200 * 1024; leave += 8 * 1024) {
    const std::string data = disk / "data";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    JournalStore store(data + "/journal.json");
    ASSERT_TRUE(store.set("j-2026-01-01", dayWithImages("2026-01-01", data + "/images", 2, 20000, 'o')));
    const std::string journalBefore = readAll(data + "/journal.json"), all = store.all();
    auto imagesBefore = filesUnder(data + "/images");

    disk.fill(leave);
    auto restored = backup::restoreArchive(store, data, *checked, backup::Mode::Replace, "1", "2026");
    disk.free();
    if (restored) {
      ++succeeded;
      EXPECT_EQ(readAll(data + "/journal.json"), checked->journalText) << "room left: " << leave;
      continue;
    }
    EXPECT_TRUE(isWriteError(restored.error())) << "room left: " << leave << ": " << restored.error();
    EXPECT_EQ(readAll(data + "/journal.json"), journalBefore) << "room left: " << leave;
    EXPECT_EQ(store.all(), all) << "room left: " << leave;
    EXPECT_EQ(filesUnder(data + "/images"), imagesBefore) << "room left: " << leave;
    bool safetyCopy = false;
    for (const auto& [name, bytes] : filesUnder(data + "/backups")) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << "room left: " << leave << ": " << name;
      safetyCopy = safetyCopy || name.rfind("before-restore-", 0) == 0;
    }
    ++(safetyCopy ? failedAfterIt : failedBeforeSafetyCopy);
    // Nothing lost: with room again the same restore goes through.
    auto again = backup::restoreArchive(store, data, *checked, backup::Mode::Replace, "1", "2026");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(readAll(data + "/journal.json"), checked->journalText);
  }
  EXPECT_GT(failedBeforeSafetyCopy, 0);
  EXPECT_GT(failedAfterIt, 0);
  EXPECT_GT(succeeded, 0);
}

}  // namespace
}  // namespace tovra
