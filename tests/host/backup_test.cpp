/*
 * Drives the backup code end to end on real temporary folders: a journal and its screenshots are
 * archived, the archive is checked, and the checked result is restored into another folder whose
 * files are then compared. Restoring takes the value the check returned, so the check has to come
 * first. Refusals are told apart by the code before the first colon of the error text, and folder
 * snapshots taken before and after show that a refused archive or failed restore left the files
 * alone. Archives for the refusal tests come from the zip writer with free-form entries or, where
 * it cannot produce the shape, from bytes laid out by hand.
 */
#include "backup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "daily_copies.hpp"
#include "error_of.hpp"
#include "sha256.hpp"
#include "temp_dir.hpp"
#include "zip_archive.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace tovra {
namespace {

using nlohmann::json;
using test::exists;
using test::readAll;
using test::writeAll;

// The 56-byte input needs a second block, because 56 bytes plus the marker byte and the 8-byte
// length make 65. A million bytes is exactly 15625 blocks of 64, so there the padding fills a
// block of its own.
TEST(Sha256, StandardVectors) {
  struct Case {
    std::string input, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The message gives the input's size, not its text, since one input is a million characters
  // long.
  for (const auto& c : cases) EXPECT_EQ(Sha256::of(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PiecesOfAnySizeGiveTheWholeDigest) {
  // Lengths around the 55/56/64-byte padding edges, fed in uneven pieces.
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    // At 55 bytes the padding still fits one block (55 + 1 + 8 = 64); at 56 it spills into the
    // next, and 119 and 120 are the same edge one block later.
    std::string data;
    // Neighbouring bytes differ, so pieces that were swapped, dropped or fed twice would change
    // the digest.
    for (std::size_t i = 0; i < length; ++i) data += static_cast<char>(i * 7 + 3);
    Sha256 pieces;
    // Piece sizes run 1, 2, ... 13 and then start again at 1. The position moves by the piece just
    // fed before the size changes, so the order of the two updates matters. For 56 bytes the first
    // ten pieces cover 55, and substr cuts the eleventh to the one byte left.
    for (std::size_t at = 0, step = 1; at < data.size(); at += step, step = step % 13 + 1)
      pieces.update(std::string_view(data).substr(at, step));
    EXPECT_EQ(pieces.hex(), Sha256::of(data)) << length;
  }
}

// Every file under a folder with its bytes, by path inside it.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
  // Folders themselves are not recorded, so two snapshots can be equal although one tree has an
  // extra empty folder. Paths use forward slashes on every platform, which lets the tests compare
  // them with fixed names.
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), dir).generic_string()] = readAll(e.path().string());
  return out;
}

// The first three bytes are the JPEG start that the archive check asks of a screenshot. The name
// in the rest gives each file its own bytes and digest, so mixed-up files would show.
std::string jpeg(const std::string& name) { return "\xFF\xD8\xFF\xE0 screenshot " + name; }

// A day document as the page writes it.
std::string day(const std::string& date, const std::string& updated, std::vector<std::string> imgs,
                const std::string& text = "a day") {
  // The result is the document's text, as the store takes it; to nest it in another JSON value it
  // must be parsed first, or it would become a string.
  json doc = {{"date", date}, {"text", text}, {"result", "win"}, {"pnl", 12.5}, {"imgs", imgs}};
  // An empty stamp leaves the member out altogether, which is how the merge test makes a document
  // without one.
  if (!updated.empty()) doc["updated"] = updated;
  return doc.dump();
}

// A data folder: journal.json through the store, images/ beside it; the
// store makes its daily copies as the app's does (on a fixed day).
struct DataFolder {
  // The folder is declared first because the paths below are built from it, and so that it is
  // destroyed last, after the store that works inside it.
  test::TempDir dir;
  std::string journal = dir / "journal.json";
  std::string images = dir / "images";
  std::unique_ptr<JournalStore> store =
      std::make_unique<JournalStore>(journal, backup::dailyCopies([] { return std::string("2026-12-16"); }));

  DataFolder() { std::filesystem::create_directories(images); }
  // A failed assertion returns from this helper alone; the test is marked as failed but goes on.
  void set(const std::string& id, const std::string& doc) { ASSERT_TRUE(store->set(id, doc)) << id; }
  void image(const std::string& name) { writeAll(images + "/" + name, jpeg(name)); }
  std::string path() const { return dir.path(); }
};

// The journal goes in as the store's own file text, while screenshots are read from the folder.
// Version and time are fixed so that the tests can compare them with what the check reads back.
Result<backup::Summary> archiveOf(DataFolder& data, const std::string& dest) {
  return backup::writeArchive(data.store->fileText(), data.images, dest, "1.2.3", "2026-12-16T10:00:00Z");
}

// The store is passed along with the folder because a restore changes both the journal it holds in
// memory and the files on disk; the tests compare both.
Result<backup::Restored> restore(DataFolder& data, const backup::Checked& checked, backup::Mode mode) {
  return backup::restoreArchive(*data.store, data.path(), checked, mode, "1.2.3", "2026-12-16T10:00:00Z");
}

TEST(Backup, WriteCheckRestoreIntoAnEmptyFolderGivesTheSameFiles) {
  // The days are stored out of date order, March, January, February, so the first and last day
  // reported by the check cannot simply be the first and last ones written.
  DataFolder from;
  from.set("settings", R"({"startBal": 1000})");
  from.set("j-2026-03-02", day("2026-03-02", "2026-03-02T20:00:00.000Z", {"2026-03-02-1.jpg", "2026-03-02-2.jpg"}));
  // Non-ASCII text, quotes and a backslash have to survive the round trip, because the journal is
  // later compared byte for byte.
  from.set("j-2026-01-15", day("2026-01-15", "2026-01-15T20:00:00.000Z", {"2026-01-15-7.jpg"}, "«یادداشت» \"q\" \\"));
  from.set("j-2026-02-01", day("2026-02-01", "2026-02-01T20:00:00.000Z", {"2026-02-01-9.jpg"}));
  for (auto name : {"2026-03-02-1.jpg", "2026-03-02-2.jpg", "2026-01-15-7.jpg"}) from.image(name);
  // 2026-02-01-9.jpg is named but missing: left out.
  writeAll(from.images + "/2026-01-15-8.jpg", "named by no day: not archived");
  // Multiplication comes before the shift, so each byte is bits 13 to 20 of the product. The 3 MiB
  // file replaces the small one of the same name written above.
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
  big.replace(0, 3, "\xFF\xD8\xFF");  // a JPEG's start, as every screenshot has
  writeAll(from.images + "/2026-03-02-2.jpg", big);  // more than one piece

  const std::string archive = from.dir / "out.zip";
  auto written = archiveOf(from, archive);
  ASSERT_EQ(test::errorOf(written), std::nullopt);
  // Three days name four screenshots between them, but one of those files does not exist, so the
  // archive counts three images.
  EXPECT_EQ(written->days, 3);
  EXPECT_EQ(written->images, 3);
  // The temporary name beside the destination must be gone once the archive is complete.
  EXPECT_FALSE(exists(archive + ".tmp"));

  auto checked = backup::checkArchive(archive);
  ASSERT_EQ(test::errorOf(checked), std::nullopt);
  EXPECT_EQ(checked->summary.days, 3);
  EXPECT_EQ(checked->summary.images, 3);
  EXPECT_EQ(checked->summary.firstDay, "2026-01-15");
  EXPECT_EQ(checked->summary.lastDay, "2026-03-02");
  EXPECT_EQ(checked->summary.version, "1.2.3");
  EXPECT_EQ(checked->summary.made, "2026-12-16T10:00:00Z");
  // The check hands back the journal's exact bytes, which the restore later uses.
  EXPECT_EQ(checked->journalText, readAll(from.journal));

  DataFolder to;
  auto restored = restore(to, *checked, backup::Mode::Replace);
  ASSERT_EQ(test::errorOf(restored), std::nullopt);
  EXPECT_EQ(restored->days, 3);
  EXPECT_EQ(restored->images, 3);
  // The file and the store's answer are compared separately: a restore that wrote the disk but
  // left the old journal in memory would pass one and fail the other.
  EXPECT_EQ(readAll(to.journal), readAll(from.journal));
  EXPECT_EQ(to.store->all(), from.store->all());
  auto before = filesUnder(from.images), after = filesUnder(to.images);
  // The screenshot named by no day was never archived, so it is taken out of the expected set
  // before the folders are compared.
  before.erase("2026-01-15-8.jpg");
  EXPECT_EQ(after, before);
  EXPECT_EQ(JournalStore(to.journal).all(), from.store->all()) << "a restart reads the restored journal";

  // The state before it (an empty journal) was archived first, and that archive restores too.
  ASSERT_TRUE(exists(restored->safetyCopy));
  // The target held no days before the restore, so a count of 0 shows that its safety copy was
  // made before the journal was swapped.
  auto safety = backup::checkArchive(restored->safetyCopy);
  ASSERT_EQ(test::errorOf(safety), std::nullopt);
  EXPECT_EQ(safety->summary.days, 0);
}

TEST(Backup, ManifestListsEveryFileWithItsSizeAndDigest) {
  DataFolder data;
  data.set("j-2026-05-05", day("2026-05-05", "x", {"2026-05-05-1.jpg"}));
  data.image("2026-05-05-1.jpg");
  const std::string archive = data.dir / "a.zip";
  ASSERT_TRUE(archiveOf(data, archive));
  auto reader = zip::Reader::open(archive);
  ASSERT_TRUE(reader);
  auto entries = reader->entries(10);
  ASSERT_TRUE(entries);
  std::set<std::string> names;
  for (const auto& e : *entries) names.insert(e.name);
  EXPECT_EQ(names, (std::set<std::string>{"journal.json", "images/2026-05-05-1.jpg", "manifest.json"}));
  for (const auto& e : *entries) {
    if (e.name != "manifest.json") continue;
    ASSERT_TRUE(reader->openEntry(e));
    // The buffer is larger than this small manifest, so one read is expected to take it whole; the
    // text is then cut to the bytes actually read.
    std::string text(4096, '\0');
    auto n = reader->read(text.data(), text.size());
    ASSERT_TRUE(n);
    text.resize(*n);
    json manifest = json::parse(text);
    EXPECT_EQ(manifest["app"], "tovra journal");
    EXPECT_EQ(manifest["format"], 1);
    EXPECT_EQ(manifest["days"], 1);
    EXPECT_EQ(manifest["images"], 1);
    // The archive has three entries but the manifest lists two, since it cannot hold its own
    // digest. The journal is listed before the screenshots.
    ASSERT_EQ(manifest["files"].size(), 2u);
    EXPECT_EQ(manifest["files"][0]["name"], "journal.json");
    EXPECT_EQ(manifest["files"][0]["size"], readAll(data.journal).size());
    EXPECT_EQ(manifest["files"][1]["name"], "images/2026-05-05-1.jpg");
    EXPECT_EQ(manifest["files"][1]["sha256"], Sha256::of(jpeg("2026-05-05-1.jpg")));
  }
}

TEST(Backup, MergeKeepsTheDayEditedLaterAndTheCurrentOneOnATie) {
  // One row per day: its current and archived documents' "updated" ("-" for
  // no such document, "" for a document without the stamp), and which one the
  // merged journal holds. Each document names one screenshot of its own.
  struct Row {
    // The two stamps and the winner are kept as plain text so that the same words can serve as the
    // side passed to the helpers below and as the text of the document.
    const char* date;
    const char* current;
    const char* archived;
    const char* kept;  // "current" or "archive"
  } rows[] = {
      {"2026-01-01", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z", "archive"},  // archive newer
      {"2026-01-02", "2026-01-02T10:00:00Z", "2026-01-02T10:00:00Z", "current"},  // tie
      {"2026-01-03", "2026-01-03T12:00:00Z", "2026-01-03T11:00:00Z", "current"},  // current newer
      {"2026-01-04", "-", "2026-01-04T10:00:00Z", "archive"},                     // only in the archive
      {"2026-01-05", "2026-01-05T10:00:00Z", "-", "current"},                     // only current
      {"2026-01-06", "", "2026-01-06T10:00:00Z", "archive"},                      // current has no stamp
      {"2026-01-07", "2026-01-07T10:00:00Z", "", "current"},                      // archive has no stamp
  };
  // The suffix tells the sides apart: for 2026-01-01 the current document names 2026-01-01-1.jpg
  // and the archived one 2026-01-01-2.jpg, so the files left after a merge show which side won.
  auto imageOf = [](const Row& r, const char* side) {
    return std::string(r.date) + (std::string(side) == "current" ? "-1.jpg" : "-2.jpg");
  };
  // The side's name becomes the document's text, which the final loop compares with the row's
  // winner. A stamp of "-" never gets here, because both filling loops skip those rows.
  auto docOf = [&](const Row& r, const char* side) {
    const char* stamp = std::string(side) == "current" ? r.current : r.archived;
    return day(r.date, stamp, {imageOf(r, side)}, side);
  };

  DataFolder old;
  // The two journals have different settings, 1 in the archive and 2 in the current one, so the
  // merged value shows whose were kept.
  old.set("settings", R"({"startBal": 1})");
  for (const auto& r : rows)
    if (std::string(r.archived) != "-") {
      old.set(std::string("j-") + r.date, docOf(r, "archive"));
      old.image(imageOf(r, "archive"));
    }
  const std::string archive = old.dir / "old.zip";
  ASSERT_TRUE(archiveOf(old, archive));

  DataFolder now;
  now.set("settings", R"({"startBal": 2})");
  for (const auto& r : rows)
    if (std::string(r.current) != "-") {
      now.set(std::string("j-") + r.date, docOf(r, "current"));
      now.image(imageOf(r, "current"));
    }
  auto checked = backup::checkArchive(archive);
  ASSERT_EQ(test::errorOf(checked), std::nullopt);
  auto restored = restore(now, *checked, backup::Mode::Merge);
  ASSERT_EQ(test::errorOf(restored), std::nullopt);
  // Each side holds six of the seven dates and five are in both, so the merged journal has 5 + 1 +
  // 1 = 7 days.
  EXPECT_EQ(restored->days, 7);

  json merged = json::parse(now.store->all());
  EXPECT_EQ(merged["settings"]["startBal"], 2) << "settings are kept";
  for (const auto& r : rows) {
    // The side that lost must leave no screenshot behind. Where the archive wins, that means the
    // current day's file is removed; where the current day wins, that the archive's file is not
    // brought in.
    std::string other = std::string(r.kept) == "current" ? "archive" : "current";
    EXPECT_EQ(merged["j-" + std::string(r.date)]["text"], r.kept) << r.date;
    EXPECT_TRUE(exists(now.images + "/" + imageOf(r, r.kept))) << r.date << ": the kept day's screenshot";
    EXPECT_FALSE(exists(now.images + "/" + imageOf(r, other.c_str()))) << r.date << ": the other one's";
  }
  // The file on disk must agree with what the store answers from after the merge.
  EXPECT_EQ(json::parse(readAll(now.journal)), merged);
}

TEST(Backup, ReplaceTakesTheArchiveWholeAndRemovesScreenshotsNoLongerNamed) {
  DataFolder old;
  old.set("j-2026-01-01", day("2026-01-01", "a", {"2026-01-01-1.jpg", "2026-01-01-2.jpg"}));
  old.image("2026-01-01-1.jpg");
  old.image("2026-01-01-2.jpg");
  const std::string archive = old.dir / "old.zip";
  ASSERT_TRUE(archiveOf(old, archive));

  DataFolder now;
  now.set("settings", R"({"startBal": 2})");
  now.set("j-2026-01-01", day("2026-01-01", "z", {"2026-01-01-1.jpg", "2026-01-01-3.jpg"}));
  now.set("j-2026-02-01", day("2026-02-01", "z", {"2026-02-01-1.jpg"}));
  now.image("2026-01-01-1.jpg");  // the same file as the archive's: kept as it is
  now.image("2026-01-01-3.jpg");
  now.image("2026-02-01-1.jpg");
  writeAll(now.images + "/2026-03-01-1.jpg", "named by no journal: left alone");
  auto checked = backup::checkArchive(archive);
  ASSERT_TRUE(checked);
  auto restored = restore(now, *checked, backup::Mode::Replace);
  ASSERT_EQ(test::errorOf(restored), std::nullopt);
  // The archive holds two screenshots, but one is already in the folder with the same bytes, so
  // the restore counts one.
  EXPECT_EQ(restored->images, 1);
  EXPECT_EQ(now.store->all(), old.store->all());
  std::set<std::string> names;
  for (const auto& [name, bytes] : filesUnder(now.images)) names.insert(name);
  // The two files that the replaced journal named and the new one does not are gone. The March
  // file stays because neither journal names it, so the restore has no claim on it.
  EXPECT_EQ(names, (std::set<std::string>{"2026-01-01-1.jpg", "2026-01-01-2.jpg", "2026-03-01-1.jpg"}));

  // The safety copy holds the journal as it was before.
  auto safety = backup::checkArchive(restored->safetyCopy);
  ASSERT_TRUE(safety);
  // The earlier journal had two days naming three screenshots. The stray March file is not among
  // them, as archives take screenshots by name from the journal.
  EXPECT_EQ(safety->summary.days, 2);
  EXPECT_EQ(safety->summary.images, 3);
  EXPECT_EQ(json::parse(safety->journalText)["settings"]["startBal"], 2);
}

// One archive entry as a test writes it, in any shape.
struct Piece {
  // The last fields have defaults, so an ordinary entry needs just a name and data; the symbolic
  // link case sets the host system and attributes as well.
  std::string name, data;
  int hostSystem = 0;
  std::uint32_t attributes = 0;
  bool deflate = true;
};

// Sizes and digests are computed from the data given, so a listing starts out true. Tests of a
// false one change a single field afterwards, which keeps that field the sole reason for the
// refusal.
json listing(const std::vector<Piece>& pieces) {
  json files = json::array();
  for (const auto& p : pieces)
    files.push_back({{"name", p.name}, {"size", p.data.size()}, {"sha256", Sha256::of(p.data)}});
  return files;
}

// The day and image counts stay at 1 whatever files are listed.
json manifestFor(const json& files) {
  return {{"app", "tovra journal"}, {"format", 1}, {"version", "1"}, {"made", "2026-01-01T00:00:00Z"},
          {"days", 1}, {"images", 1}, {"files", files}};
}

// Each entry must be ended before the next begins, and the archive finished after the last one. As
// in the other helpers, a failed assertion leaves this function but not the test that called it.
void writeZip(const std::string& path, const std::vector<Piece>& pieces) {
  auto w = zip::Writer::create(path);
  ASSERT_TRUE(w) << w.error();
  for (const auto& p : pieces) {
    ASSERT_TRUE(w->begin(p.name, p.deflate, p.hostSystem, p.attributes));
    ASSERT_TRUE(w->write(p.data));
    ASSERT_TRUE(w->end());
  }
  ASSERT_TRUE(w->finish());
}

std::uint32_t crc32Of(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    // Works one bit at a time with the reflected polynomial. Subtracting the low bit from zero
    // gives a mask: a 1 becomes all ones and applies the polynomial, a 0 becomes zero and leaves
    // just the shift. Empty data gives 0, the complement of the untouched start value.
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A zip laid out byte by byte (stored entries), for shapes no zip writer
// makes: directory records that point at one local header, an entry's data
// that holds another entry's header, data descriptors after the data.
struct HandZip {
  // Local entries and directory records grow separately and are joined at the end with the entries
  // first, so a position in the first string is also its offset in the finished archive. The count
  // is of directory records, which may outnumber the local headers.
  std::string files, directory;
  int count = 0;

  // Writes the lowest byte first, as zip fields require: the value 20 in two bytes becomes 0x14
  // 0x00.
  static void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  }
  // A local header; with a data descriptor its CRC and sizes are zeros, as
  // a writer that streams leaves them.
  static std::string header(const std::string& name, const std::string& data, bool descriptor = false) {
    // The fixed fields take 30 bytes and the name follows. Flag 8 announces a data descriptor.
    // Method 0 means stored, so the packed and unpacked sizes are the same number.
    std::string h;
    put(h, 0x04034b50, 4), put(h, 20, 2), put(h, descriptor ? 8 : 0, 2), put(h, 0, 2), put(h, 0, 4);
    put(h, descriptor ? 0 : crc32Of(data), 4), put(h, descriptor ? 0 : data.size(), 4), put(h, descriptor ? 0 : data.size(), 4);
    put(h, name.size(), 2), put(h, 0, 2);
    return h + name;
  }
  // An entry: its local header, its data (and descriptor), its directory
  // record. `flagOnly`: the descriptor's flag is set, but no descriptor
  // follows the data (as some writers leave it).
  void add(const std::string& name, const std::string& data, bool descriptor = false, bool flagOnly = false) {
    // The offset has to be taken before the header is appended, since the directory record points
    // at the header's first byte.
    std::size_t at = files.size();
    files += header(name, data, descriptor) + data;
    // The descriptor is 16 bytes: signature, CRC and the size twice.
    if (descriptor && !flagOnly) put(files, 0x08074b50, 4), put(files, crc32Of(data), 4), put(files, data.size(), 4), put(files, data.size(), 4);
    list(name, data, at, descriptor);
  }
  // A directory record for `name` holding `data`, its local header at `at`.
  void list(const std::string& name, const std::string& data, std::size_t at, bool descriptor = false) {
    // The record carries the true CRC and sizes even when the local header has zeros, so a reader
    // can rely on the directory. Calling this without adding an entry makes a second record for
    // bytes already there.
    std::string& d = directory;
    put(d, 0x02014b50, 4), put(d, 20, 2), put(d, 20, 2), put(d, descriptor ? 8 : 0, 2), put(d, 0, 2), put(d, 0, 4);
    put(d, crc32Of(data), 4), put(d, data.size(), 4), put(d, data.size(), 4);
    put(d, name.size(), 2), put(d, 0, 2), put(d, 0, 2), put(d, 0, 2), put(d, 0, 2), put(d, 0, 4), put(d, at, 4);
    d += name;
    ++count;
  }
  std::string bytes() const {
    // The end record gives the directory's size and its offset, which is the length of the entries
    // before it. Nothing is changed here, so more entries could still be added afterwards.
    std::string out = files + directory;
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, count, 2), put(out, count, 2);
    put(out, directory.size(), 4), put(out, files.size(), 4), put(out, 0, 2);
    return out;
  }
};

TEST(Backup, HostileArchivesAreRefusedWithTheirCodeAndTouchNothing) {
  const std::string journal = R"({"j-2026-01-01": {"imgs": ["2026-01-01-1.jpg"], "updated": "x"}})";
  const Piece journalPiece{"journal.json", journal};
  const Piece image{"images/2026-01-01-1.jpg", jpeg("1")};
  // A manifest listing `listed`, then the archive's entries.
  auto ours = [&](std::vector<Piece> listed, std::vector<Piece> extra = {}) {
    // The extra entries are in the archive but not in its manifest. Several cases with a bad or
    // repeated name are therefore unlisted too, and must still answer "unsafe" and not "damaged".
    std::vector<Piece> all = listed;
    all.insert(all.end(), extra.begin(), extra.end());
    all.push_back({"manifest.json", manifestFor(listing(listed)).dump()});
    return all;
  };
  // Takes the manifest as given, true or not, where the helper above derives it from the entries.
  auto withManifest = [&](std::vector<Piece> entries, json manifest) {
    entries.push_back({"manifest.json", manifest.dump()});
    return entries;
  };
  // The upper half of a zip entry's attributes holds the Unix mode when the host system is 3; this
  // mode marks a symbolic link.
  const std::uint32_t unixLink = 0120777u << 16;
  json wrongDigest = listing({journalPiece, image});
  wrongDigest[1]["sha256"] = Sha256::of("other");
  json wrongSize = listing({journalPiece, image});
  // Index 1 is the image, after the journal. Listing one byte too few makes the data longer than
  // listed, and one too many, below, makes it shorter.
  wrongSize[1]["size"] = image.data.size() - 1;
  json longer = listing({journalPiece, image});
  longer[1]["size"] = image.data.size() + 1;
  // 4 MiB of zeros: a few kilobytes deflated, more than the test's limit inflated.
  const Piece bomb{"images/2026-01-01-1.jpg", std::string(4 << 20, '\0')};
  json bombUnderstated = listing({journalPiece, bomb});
  // With 10 bytes listed for 4 MiB of data the answer must be "damaged", while the honest listing
  // of the same data is "too-big".
  bombUnderstated[1]["size"] = 10;
  json newer = manifestFor(listing({journalPiece}));
  newer["format"] = 2;
  json otherApp = manifestFor(listing({journalPiece}));
  otherApp["app"] = "other journal";
  // Not an image, named as one, with the right size and digest.
  const Piece page{"images/2026-01-01-1.jpg", "<!DOCTYPE html><html><body>not a picture</body></html>"};
  // Entries that share bytes, each listed with its right size and digest:
  // directory records that all point at one local header (a small entry
  // here; 64 MiB of zeros deflated to 65 KB, 32 times, wrote 2 GiB) ...
  std::vector<Piece> sharing = {journalPiece, image};
  HandZip shared;
  shared.add(journalPiece.name, journalPiece.data);
  // Noted before the image is added, so it is the offset of the header that the further records
  // will share.
  const std::size_t imageAt = shared.files.size();
  shared.add(image.name, image.data);
  // Adds three more names for the same bytes: with the journal and the manifest that makes six
  // directory records over three local headers.
  for (char i = '2'; i <= '4'; ++i) {
    sharing.push_back({std::string("images/2026-01-01-") + i + ".jpg", image.data});
    shared.list(sharing.back().name, image.data, imageAt);
  }
  shared.add("manifest.json", manifestFor(listing(sharing)).dump());
  // ... and an entry whose data holds another entry's local header and data.
  const Piece second{"images/2026-01-01-2.jpg", image.data};
  // A complete local header and its data, which will lie inside the outer entry's data.
  const std::string inner = HandZip::header(second.name, second.data) + second.data;
  const Piece outer{image.name, "\xFF\xD8\xFF" + inner};
  HandZip quoted;
  quoted.add(journalPiece.name, journalPiece.data);
  const std::size_t outerAt = quoted.files.size();
  quoted.add(outer.name, outer.data);
  // The inner header starts after the outer header and the three JPEG bytes. The outer header is
  // 30 bytes plus a 23-byte name, so the offset is 53 + 3 = 56 past the outer entry's start.
  // Names, sizes and digests all agree; the shared bytes are what is wrong.
  quoted.list(second.name, second.data, outerAt + HandZip::header(outer.name, outer.data).size() + 3);
  quoted.add("manifest.json", manifestFor(listing({journalPiece, outer, second})).dump());

  struct Case {
    const char* what;
    std::vector<Piece> entries;
    const char* code;
    std::string handMade = {};  // the archive's bytes, when no zip writer makes it
  } cases[] = {
      {"zip slip", ours({journalPiece}, {{"../x", "x"}}), "unsafe"},
      {"slip inside images", ours({journalPiece}, {{"images/../journal.json", "x"}}), "unsafe"},
      {"absolute", ours({journalPiece}, {{"/x", "x"}}), "unsafe"},
      {"drive", ours({journalPiece}, {{"C:\\x", "x"}}), "unsafe"},
      {"backslash", ours({journalPiece}, {{"images\\2026-01-01-1.jpg", "x"}}), "unsafe"},
      {"other folder", ours({journalPiece}, {{"docs/readme.txt", "x"}}), "unsafe"},
      {"symlink", ours({journalPiece, {image.name, "../../../etc/passwd", 3, unixLink}}), "unsafe"},
      {"twice", ours({journalPiece}, {journalPiece}), "unsafe"},
      {"digest differs", withManifest({journalPiece, image}, manifestFor(wrongDigest)), "damaged"},
      {"shorter than listed", withManifest({journalPiece, image}, manifestFor(longer)), "damaged"},
      {"longer than listed", withManifest({journalPiece, image}, manifestFor(wrongSize)), "damaged"},
      {"listed file missing", withManifest({journalPiece}, manifestFor(listing({journalPiece, image}))), "damaged"},
      {"unlisted file", ours({journalPiece}, {image}), "damaged"},
      {"no journal", ours({image}), "damaged"},
      {"zip bomb", ours({journalPiece, bomb}), "too-big"},
      {"zip bomb understated", withManifest({journalPiece, bomb}, manifestFor(bombUnderstated)), "damaged"},
      {"journal refused", ours({{"journal.json", R"({"bad id": {}})"}}), "bad-journal"},
      {"journal not an object", ours({{"journal.json", "[1, 2]"}}), "bad-journal"},
      {"another program's zip", {{"readme.txt", "hello"}, {"data/x.bin", "x"}}, "not-ours"},
      {"another app's manifest", withManifest({journalPiece}, otherApp), "not-ours"},
      {"newer format", withManifest({journalPiece}, newer), "newer"},
      {"a screenshot that is a web page", ours({journalPiece, page}), "damaged"},
      {"an empty screenshot", ours({journalPiece, {image.name, ""}}), "damaged"},
      {"a screenshot of two bytes", ours({journalPiece, {image.name, "\xFF\xD8"}}), "damaged"},
      {"entries sharing one local header", {}, "damaged", shared.bytes()},
      {"an entry inside another's data", {}, "damaged", quoted.bytes()},
  };

  DataFolder data;
  data.set("j-2026-01-01", day("2026-01-01", "x", {"2026-01-01-1.jpg"}));
  data.image("2026-01-01-1.jpg");
  backup::Limits limits;
  // A limit of 1 MiB lies below the 4 MiB of zeros and well above the other cases, so a small test
  // file is enough to reach it.
  limits.totalBytes = 1 << 20;
  int n = 0;
  for (const auto& c : cases) {
    // Each archive lies in the data folder itself, which must stay as it was.
    const std::string archive = data.dir / ("hostile-" + std::to_string(n++) + ".zip");
    if (c.handMade.empty()) writeZip(archive, c.entries);
    else writeAll(archive, c.handMade);
    // Taken after the archive is written, because the archive is itself in the folder and must
    // appear in both snapshots.
    auto before = filesUnder(data.path());
    auto checked = backup::checkArchive(archive, limits);
    ASSERT_FALSE(checked) << c.what;
    // Compares the code alone; the wording after the colon is free to change.
    EXPECT_EQ(checked.error().substr(0, checked.error().find(':')), c.code) << c.what << ": " << checked.error();
    EXPECT_EQ(filesUnder(data.path()), before) << c.what;
  }

  // Not a zip at all, and a good archive cut short.
  const std::string good = data.dir / "good.zip";
  ASSERT_TRUE(archiveOf(data, good));
  // The uncut archive has to pass first, or the refusals of its shortened forms would prove
  // nothing.
  ASSERT_TRUE(backup::checkArchive(good));
  const std::string bytes = readAll(good);
  // The cut archives still begin like a zip, so they are "damaged" and not "not-zip". An end
  // record without a comment is 22 bytes, so cutting 10 leaves its beginning but not the whole.
  struct File {
    const char* what;
    std::string content;
    const char* code;
  } files[] = {
      {"text", "just some text, no zip", "not-zip"},
      {"empty", "", "not-zip"},
      {"truncated", bytes.substr(0, bytes.size() / 2), "damaged"},
      {"end record cut", bytes.substr(0, bytes.size() - 10), "damaged"},
  };
  for (const auto& f : files) {
    const std::string path = data.dir / "file.zip";
    writeAll(path, f.content);
    auto before = filesUnder(data.path());
    auto checked = backup::checkArchive(path);
    ASSERT_FALSE(checked) << f.what;
    EXPECT_EQ(checked.error().substr(0, checked.error().find(':')), f.code) << f.what << ": " << checked.error();
    EXPECT_EQ(filesUnder(data.path()), before) << f.what;
  }
  // A path with no file behind it is reported with the same code as a file that is no zip.
  EXPECT_EQ(backup::checkArchive(data.dir / "none.zip").error().substr(0, 8), "not-zip:");
}

// Entries laid end to end are apart, also when a data descriptor follows
// each one's data (as zip tools that stream write them), or when its flag is
// set with none there: the check refuses only bytes that are shared.
TEST(Backup, HandMadeArchivesWithAndWithoutDataDescriptorsAreRestored) {
  const std::string journal = json{{"j-2026-01-01", json::parse(day("2026-01-01", "x", {"2026-01-01-1.jpg"}))}}.dump();
  const Piece journalPiece{"journal.json", journal};
  const Piece image{"images/2026-01-01-1.jpg", jpeg("1")};
  // The second flag has an effect only together with the first, so the fourth pairing would repeat
  // the first one's bytes. In the last pairing the local header has zero sizes and no descriptor
  // follows, which leaves the directory as the one place that tells the length.
  for (auto [descriptor, flagOnly] : {std::pair{false, false}, {true, false}, {true, true}}) {
    HandZip zip;
    zip.add(journalPiece.name, journalPiece.data, descriptor, flagOnly);
    zip.add(image.name, image.data, descriptor, flagOnly);
    zip.add("manifest.json", manifestFor(listing({journalPiece, image})).dump(), descriptor, flagOnly);
    DataFolder data;
    const std::string archive = data.dir / "hand.zip";
    writeAll(archive, zip.bytes());
    auto checked = backup::checkArchive(archive);
    ASSERT_EQ(test::errorOf(checked), std::nullopt) << "descriptor " << descriptor << ", flag only " << flagOnly;
    auto restored = restore(data, *checked, backup::Mode::Replace);
    ASSERT_EQ(test::errorOf(restored), std::nullopt) << "descriptor " << descriptor << ", flag only " << flagOnly;
    EXPECT_EQ(readAll(data.images + "/2026-01-01-1.jpg"), image.data) << "descriptor " << descriptor << ", flag only " << flagOnly;
  }
}

#ifndef _WIN32
// The process's address space held to `extra` bytes above what it uses now,
// for one scope: a check that would need gigabytes fails instead of swapping.
class AddressSpaceCap {
 public:
  // The first number in statm is the process's total size in pages; times the page size, that is
  // the address space in use, to which the allowance is added. Just the soft limit is lowered, so
  // the destructor can raise it again without privileges.
  explicit AddressSpaceCap(std::uint64_t extra) {
    ::getrlimit(RLIMIT_AS, &before_);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit capped = before_;
    capped.rlim_cur = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + extra;
    ::setrlimit(RLIMIT_AS, &capped);
  }
  // Runs also when the scope is left early, so later tests do not inherit the cap.
  ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &before_); }

 private:
  rlimit before_{};
};

// 32 MiB of "[" is a few kilobytes deflated; parsed into a tree it took 2.5 GB.
TEST(Backup, ADeeplyNestedManifestIsRefusedWithoutParsingItIntoMemory) {
  DataFolder data;
  const std::string archive = data.dir / "deep.zip";
  writeZip(archive, {{"journal.json", "{}"}, {"manifest.json", std::string((32 << 20) - 1, '[')}});
  // Declared outside the capped scope and started as an error, so that the result outlives the cap
  // and the assertions below run with normal memory.
  Result<backup::Checked> checked = Error{"not checked"};
  {
    // The allowance is 512 MiB, far below what the parsed tree would need. The archive is written
    // before this, so the cap covers the check alone.
    AddressSpaceCap cap(512ull << 20);
    checked = backup::checkArchive(archive);
  }
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().substr(0, 9), "not-ours:") << checked.error();
}
#endif

// A restore that fails before the journal is swapped leaves the journal and
// every screenshot as they were; only the safety copy remains.
TEST(Backup, ARestoreThatFailsChangesNothingButTheSafetyCopy) {
  DataFolder old;
  old.set("j-2026-01-01", day("2026-01-01", "a", {"2026-01-01-1.jpg", "2026-01-01-2.jpg"}));
  old.image("2026-01-01-1.jpg");
  old.image("2026-01-01-2.jpg");
  const std::string archive = old.dir / "old.zip";
  ASSERT_TRUE(archiveOf(old, archive));
  auto checked = backup::checkArchive(archive);
  ASSERT_TRUE(checked);

  // Each case prepares its obstacle in a fresh folder, but the archive is shared. The last case
  // rewrites it, so a case placed after that one would no longer see the good archive.
  struct Case {
    const char* what;
    std::function<void(DataFolder&)> arrange;
    const char* code;
  } cases[] = {
      {"a screenshot of the same name differs",
       [](DataFolder& d) { writeAll(d.images + "/2026-01-01-2.jpg", "another picture"); }, "damaged"},
      {"the journal cannot be written",
       [](DataFolder& d) { std::filesystem::create_directories(d.journal + ".tmp/in-the-way"); }, "write"},
      {"the archive changed since its check",
       [&](DataFolder&) {
         // The new archive has the same journal and names but different bytes for one screenshot,
         // and no manifest. The restore holds the check's result, so it has to notice that the
         // bytes no longer match.
         std::filesystem::remove(archive);
         writeZip(archive, {{"journal.json", checked->journalText},
                            {"images/2026-01-01-1.jpg", "changed"},
                            {"images/2026-01-01-2.jpg", jpeg("2026-01-01-2.jpg")}});
       },
       "damaged"},
  };
  for (const auto& c : cases) {
    DataFolder now;
    now.set("j-2026-02-01", day("2026-02-01", "z", {"2026-02-01-1.jpg"}));
    now.image("2026-02-01-1.jpg");
    // The obstacle is put in place before the snapshots, so that it counts as part of the state
    // the failed restore must leave.
    c.arrange(now);
    const std::string journalBefore = readAll(now.journal), all = now.store->all();
    auto imagesBefore = filesUnder(now.images);
    auto restored = restore(now, *checked, backup::Mode::Replace);
    ASSERT_FALSE(restored) << c.what;
    EXPECT_EQ(restored.error().substr(0, restored.error().find(':')), c.code) << c.what << ": " << restored.error();
    EXPECT_EQ(readAll(now.journal), journalBefore) << c.what;
    EXPECT_EQ(now.store->all(), all) << c.what;
    // Holds also for a screenshot the restore had already brought in when it failed: nothing new
    // may be left.
    EXPECT_EQ(filesUnder(now.images), imagesBefore) << c.what;
    // The safety copy is made before the step that fails, so exactly one is found in each case.
    auto safety = test::namesStartingWith(now.dir / "backups", "before-restore-");
    EXPECT_EQ(safety.size(), 1u) << c.what;
  }
}

TEST(Backup, SafetyCopiesKeepTheNewestTen) {
  DataFolder old;
  old.set("settings", "{}");
  const std::string archive = old.dir / "old.zip";
  ASSERT_TRUE(archiveOf(old, archive));
  auto checked = backup::checkArchive(archive);
  ASSERT_TRUE(checked);

  DataFolder now;
  std::filesystem::create_directories(now.dir / "backups");
  // Ten old copies with names that sort by time, 000010 to 000019. The restore adds an eleventh,
  // so the oldest has to go. Their contents are no zips, which shows that the pruning goes by
  // name.
  for (int i = 10; i < 20; ++i) writeAll(now.dir / ("backups/before-restore-20000101-0000" + std::to_string(i) + ".zip"), "old");
  writeAll(now.dir / "backups/journal-2000-01-01.json", "{}");
  auto restored = restore(now, *checked, backup::Mode::Merge);
  ASSERT_EQ(test::errorOf(restored), std::nullopt);
  auto kept = test::namesStartingWith(now.dir / "backups", "before-restore-");
  EXPECT_EQ(kept.size(), 10u);
  EXPECT_FALSE(exists(now.dir / "backups/before-restore-20000101-000010.zip"));
  EXPECT_TRUE(exists(now.dir / "backups/before-restore-20000101-000011.zip"));
  EXPECT_TRUE(exists(restored->safetyCopy));
  // The daily journal copies share the folder but not the prefix, so they neither count towards
  // the ten nor get removed.
  EXPECT_TRUE(exists(now.dir / "backups/journal-2000-01-01.json"));
}

// The user may restore an old safety copy from backups/: the copy the restore
// makes first must not push out the very archive it is reading.
TEST(Backup, ARestoreFromTheOldestSafetyCopyKeepsIt) {
  DataFolder old;
  old.set("j-2026-01-01", day("2026-01-01", "a", {"2026-01-01-1.jpg"}));
  old.image("2026-01-01-1.jpg");
  DataFolder now;
  now.set("j-2026-02-01", day("2026-02-01", "z", {}));
  std::filesystem::create_directories(now.dir / "backups");
  // This name sorts before the nine added below, so plain pruning would pick it first. With the
  // new safety copy there are eleven; the chosen one is passed over and 000010 goes instead.
  const std::string chosen = now.dir / "backups/before-restore-20000101-000000.zip";
  ASSERT_TRUE(archiveOf(old, chosen));
  for (int i = 10; i < 19; ++i) writeAll(now.dir / ("backups/before-restore-20000101-0000" + std::to_string(i) + ".zip"), "old");
  // The archive is checked where it lies, inside the folder the restore will prune, and is read
  // again during the restore.
  auto checked = backup::checkArchive(chosen);
  ASSERT_TRUE(checked);
  auto restored = restore(now, *checked, backup::Mode::Replace);
  ASSERT_EQ(test::errorOf(restored), std::nullopt);
  EXPECT_EQ(now.store->all(), old.store->all());
  EXPECT_EQ(readAll(now.images + "/2026-01-01-1.jpg"), jpeg("2026-01-01-1.jpg"));
  EXPECT_TRUE(backup::checkArchive(chosen)) << "the archive restored from is still there, whole";
  EXPECT_EQ(test::namesStartingWith(now.dir / "backups", "before-restore-").size(), 10u);
  EXPECT_FALSE(exists(now.dir / "backups/before-restore-20000101-000010.zip")) << "the oldest other copy made room";
}

TEST(Backup, StraysOfACrashAreRemoved) {
  DataFolder data;
  // A temporary file is removed when the rest of its name is that of a screenshot or a daily copy;
  // notes.tmp has the ending but not such a name, so it stays. Finished files are kept.
  writeAll(data.images + "/2026-01-01-1.jpg.tmp", "half a screenshot");
  writeAll(data.images + "/2026-01-01-2.jpg", "a screenshot");
  writeAll(data.images + "/notes.tmp", "not ours");
  std::filesystem::create_directories(data.dir / "backups");
  writeAll(data.dir / "backups/journal-2026-01-01.json.tmp", "half a copy");
  writeAll(data.dir / "backups/journal-2026-01-01.json", "{}");
  backup::removeStrays(data.path());
  EXPECT_EQ(filesUnder(data.path()), (std::map<std::string, std::string>{
                                          {"backups/journal-2026-01-01.json", "{}"},
                                          {"images/2026-01-01-2.jpg", "a screenshot"},
                                          {"images/notes.tmp", "not ours"}}));
}

TEST(Backup, WriteFailsCleanlyWhereTheArchiveCannotGo) {
  DataFolder data;
  data.set("settings", "{}");
  writeAll(data.dir / "kept.zip", "the old archive");
  // A folder with something in it occupies the temporary name, so the new archive cannot be
  // started there. The old one survives because the destination is not touched until the temporary
  // file is complete.
  std::filesystem::create_directories(data.dir / "kept.zip.tmp/in-the-way");
  auto failed = archiveOf(data, data.dir / "kept.zip");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().substr(0, 6), "write:") << failed.error();
  EXPECT_EQ(readAll(data.dir / "kept.zip"), "the old archive");
  EXPECT_FALSE(archiveOf(data, data.dir / "no-such-folder/a.zip"));
}

}  // namespace
}  // namespace tovra
