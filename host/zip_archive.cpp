/*
 * Writes and reads zip archives through minizip, whose file access goes through callbacks onto an
 * fs::File held in Io. A Writer is created, takes begin, write and end for each entry, and is
 * completed by finish; a Reader lists its entries and then opens them by the position recorded in
 * each Entry. Failures come back as Result texts, in which the first file error kept in Io wins
 * over minizip's bare code. The State of both classes lives on the heap because minizip holds the
 * address of the Io inside it, which must stay put when a Writer or Reader is moved.
 */
#include "zip_archive.hpp"

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "json_text.hpp"
#include "platform/files.hpp"

namespace tovra::zip {
namespace {

// minizip's file functions over fs::File. The stream handed to minizip is
// this object; the first failure's text is kept for the caller.
struct Io {
  std::optional<fs::File> file;
  std::string error;
  // Set for an archive being written, so that closing it also syncs it; cleared again when the
  // archive is abandoned.
  bool syncOnClose = false;

  void fail(const std::string& why) {
    // Later failures are often only consequences of the first, so they do not replace it.
    if (error.empty()) error = why;
  }
};

voidpf ZCALLBACK ioOpen(voidpf opaque, const void* name, int mode) {
  auto* io = static_cast<Io*>(opaque);
  std::string path = static_cast<const char*>(name);
  bool exists = false;
  // Only the create flag is looked at; without it the file is opened for reading.
  auto opened = (mode & ZLIB_FILEFUNC_MODE_CREATE) ? fs::File::create(path, exists) : fs::File::openRead(path);
  if (!opened) {
    io->fail(opened.error());
    return nullptr;
  }
  io->file.emplace(std::move(opened).value());
  // minizip hands this pointer back as `stream` to the other callbacks.
  return io;
}

uLong ZCALLBACK ioRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* io = static_cast<Io*>(stream);
  uLong done = 0;
  // One read may return fewer bytes than asked for, so it repeats until the buffer is full or a
  // read gives 0, the end of the file. A failure also returns a short count; ioError is what tells
  // the two apart.
  while (done < size) {
    auto n = io->file->read(static_cast<char*>(buffer) + done, size - done);
    if (!n) {
      io->fail(n.error());
      break;
    }
    if (*n == 0) break;
    done += static_cast<uLong>(*n);
  }
  return done;
}

uLong ZCALLBACK ioWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* io = static_cast<Io*>(stream);
  if (auto w = io->file->write(std::string_view(static_cast<const char*>(buffer), size)); !w) {
    io->fail(w.error());
    // Any count other than `size` makes minizip treat the write as failed.
    return 0;
  }
  return size;
}

ZPOS64_T ZCALLBACK ioTell(voidpf, voidpf stream) {
  auto* io = static_cast<Io*>(stream);
  auto at = io->file->tell();
  if (!at) {
    io->fail(at.error());
    return static_cast<ZPOS64_T>(-1);
  }
  return *at;
}

long ZCALLBACK ioSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* io = static_cast<Io*>(stream);
  auto from = origin == ZLIB_FILEFUNC_SEEK_SET   ? fs::File::From::Start
              : origin == ZLIB_FILEFUNC_SEEK_CUR ? fs::File::From::Current
                                                 : fs::File::From::End;
  if (auto s = io->file->seek(static_cast<std::int64_t>(offset), from); !s) {
    io->fail(s.error());
    return -1;
  }
  return 0;
}

int ZCALLBACK ioClose(voidpf, voidpf stream) {
  auto* io = static_cast<Io*>(stream);
  Result<> done;
  // After an earlier failure the archive is lost anyway, so the sync is skipped.
  if (io->syncOnClose && io->error.empty()) done = io->file->sync();
  // The file is closed even when the sync failed, and the sync's error is then the one reported.
  if (auto closed = io->file->close(); done && !closed) done = closed;
  io->file.reset();
  if (!done) {
    io->fail(done.error());
    return EOF;
  }
  return 0;
}

// The text is never cleared, so one failure keeps being reported for as long as the archive is
// open.
int ZCALLBACK ioError(voidpf, voidpf stream) { return static_cast<Io*>(stream)->error.empty() ? 0 : 1; }

zlib_filefunc64_def functionsFor(Io& io) {
  zlib_filefunc64_def f{};
  f.zopen64_file = ioOpen;
  f.zread_file = ioRead;
  f.zwrite_file = ioWrite;
  f.ztell64_file = ioTell;
  f.zseek64_file = ioSeek;
  f.zclose_file = ioClose;
  f.zerror_file = ioError;
  // minizip copies the table but keeps this pointer, so `f` may be a local while the Io must
  // outlive the zip handle.
  f.opaque = &io;
  return f;
}

// The file layer's own words when it failed, else minizip's code.
std::string whyOf(const Io& io, const char* what, int code) {
  if (!io.error.empty()) return io.error;
  return std::string(what) + " (minizip " + std::to_string(code) + ")";
}

}  // namespace

struct Writer::State {
  Io io;
  zipFile zip = nullptr;
  bool inEntry = false;
};

Writer::Writer(std::unique_ptr<State> state) : s_(std::move(state)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Writer::~Writer() {
  // A moved-from Writer has no state and a finished one has no handle; neither has anything to
  // close.
  if (!s_ || !s_->zip) return;
  // Reaching this point means finish was not called, so the file is given up and not worth a sync.
  // zipClose still has to run to close it and free minizip's memory.
  s_->io.syncOnClose = false;
  zipClose(s_->zip, nullptr);
}

Result<Writer> Writer::create(const std::string& path) {
  auto s = std::make_unique<State>();
  s->io.syncOnClose = true;
  zlib_filefunc64_def f = functionsFor(s->io);
  s->zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &f);
  // A failed open gives only a null handle and no code, hence the 0.
  if (!s->zip) return Error{whyOf(s->io, "cannot create the archive", 0)};
  return Writer(std::move(s));
}

Result<> Writer::begin(const std::string& name, bool deflate, int hostSystem, std::uint32_t attributes) {
  zip_fileinfo info{};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  ::localtime_s(&tm, &now);
#else
  ::localtime_r(&now, &tm);
#endif
  // Local time, as zip entries conventionally store it. minizip takes the month from 0, as tm
  // does, but the full year: tm_year 126 becomes 2026.
  info.tmz_date = {static_cast<uInt>(tm.tm_sec), static_cast<uInt>(tm.tm_min), static_cast<uInt>(tm.tm_hour),
                   static_cast<uInt>(tm.tm_mday), static_cast<uInt>(tm.tm_mon), static_cast<uInt>(tm.tm_year + 1900)};
  info.external_fa = attributes;
  // "Version made by": the system in the high byte, zip 2.0 in the low one.
  uLong madeBy = static_cast<uLong>(hostSystem) << 8 | 20;
  // Negative window bits make raw deflate data without a zlib header, the form zip entries hold.
  // Without `deflate`, method 0 stores the bytes unchanged.
  int err = zipOpenNewFileInZip4_64(s_->zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    deflate ? Z_DEFLATED : 0, deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS,
                                    DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0);
  if (err != ZIP_OK) return Error{whyOf(s_->io, "cannot add an entry", err)};
  s_->inEntry = true;
  return {};
}

Result<> Writer::write(std::string_view data) {
  // minizip takes at most 4 GiB - 1 at a time.
  while (!data.empty()) {
    // At most 1 GiB goes in each call, so the size fits an unsigned: 2.5 GiB is written as 1, 1
    // and 0.5 GiB.
    unsigned chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(data.size());
    if (int err = zipWriteInFileInZip(s_->zip, data.data(), chunk); err != ZIP_OK)
      return Error{whyOf(s_->io, "cannot write an entry", err)};
    data.remove_prefix(chunk);
  }
  return {};
}

Result<> Writer::end() {
  s_->inEntry = false;
  // Closing flushes what the deflater still holds and records the entry's CRC and sizes, so an
  // entry is not complete until this succeeds.
  if (int err = zipCloseFileInZip(s_->zip); err != ZIP_OK) return Error{whyOf(s_->io, "cannot end an entry", err)};
  return {};
}

Result<> Writer::finish() {
  int err = zipClose(s_->zip, nullptr);
  // zipClose frees the handle even when it fails, so it is cleared at once to keep the destructor
  // from closing it again.
  s_->zip = nullptr;
  // The kept text is checked as well, so a file failure noted at any point fails the whole
  // archive.
  if (err != ZIP_OK || !s_->io.error.empty()) return Error{whyOf(s_->io, "cannot finish the archive", err)};
  return {};
}

struct Reader::State {
  Io io;
  unzFile zip = nullptr;
  bool inEntry = false;
};

Reader::Reader(std::unique_ptr<State> state) : s_(std::move(state)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

Reader::~Reader() {
  if (!s_ || !s_->zip) return;
  // The open entry has its own read buffer and inflater, released here before the archive itself
  // is closed.
  if (s_->inEntry) unzCloseCurrentFile(s_->zip);
  unzClose(s_->zip);
}

Result<Reader> Reader::open(const std::string& path) {
  auto s = std::make_unique<State>();
  zlib_filefunc64_def f = functionsFor(s->io);
  s->zip = unzOpen2_64(path.c_str(), &f);
  if (!s->zip) return Error{whyOf(s->io, "no zip directory found", 0)};
  return Reader(std::move(s));
}

std::uint64_t Reader::count() {
  unz_global_info64 info{};
  // The number comes from the zip's end record, without a walk through the directory; a failed
  // query gives 0 too.
  if (unzGetGlobalInfo64(s_->zip, &info) != UNZ_OK) return 0;
  return info.number_entry;
}

Result<std::vector<Entry>> Reader::entries(std::size_t most) {
  std::vector<Entry> out;
  int err = unzGoToFirstFile(s_->zip);
  while (err == UNZ_OK) {
    // Checked before another entry is added, so exactly `most` entries still pass: with 3, the
    // third is added and the list may end there, while a fourth fails.
    if (out.size() == most) return Error{"more than " + std::to_string(most) + " entries"};
    unz_file_info64 info{};
    // Longer names than this are cut, and then seen as longer than the buffer.
    char name[1024];
    err = unzGetCurrentFileInfo64(s_->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) break;
    Entry e;
    // Assigning by length keeps zero bytes inside a name. A name of 1024 bytes or more keeps its
    // first 1023 and gets "..." after them.
    e.name.assign(name, info.size_filename < sizeof name ? info.size_filename : sizeof name - 1);
    if (info.size_filename >= sizeof name) e.name += "...";
    // The high byte is the host system that Writer::begin puts there: 3 << 8 | 20 is 788, and 788
    // >> 8 is 3 again.
    e.hostSystem = static_cast<int>(info.version >> 8);
    e.attributes = static_cast<std::uint32_t>(info.external_fa);
    e.encrypted = (info.flag & 1) != 0;
    unz64_file_pos pos{};
    if ((err = unzGetFilePos64(s_->zip, &pos)) != UNZ_OK) break;
    // Position and number lead openEntry straight to this entry, so two entries with the same name
    // stay distinct.
    e.position = pos.pos_in_zip_directory;
    e.number = pos.num_of_file;
    out.push_back(std::move(e));
    err = unzGoToNextFile(s_->zip);
  }
  // Only reaching the end of the list counts as success, so a directory that breaks off midway
  // never passes as a shorter one.
  if (err != UNZ_END_OF_LIST_OF_FILE) return Error{whyOf(s_->io, "cannot read the zip directory", err)};
  return out;
}

Result<> Reader::openEntry(const Entry& entry) {
  // The result is dropped: a caller who wants to hear of a CRC mismatch has to call closeEntry
  // before opening the next entry.
  if (s_->inEntry) (void)closeEntry();
  // The entry must come from this Reader's own entries(), since the position means nothing in
  // another archive.
  unz64_file_pos pos{entry.position, entry.number};
  int err = unzGoToFilePos64(s_->zip, &pos);
  if (err == UNZ_OK) err = unzOpenCurrentFile(s_->zip);
  if (err != UNZ_OK) return Error{whyOf(s_->io, "cannot open an entry", err)};
  s_->inEntry = true;
  return {};
}

Result<std::size_t> Reader::read(char* buffer, std::size_t size) {
  // One call gives at most 1 GiB and may give less, so callers repeat it until it returns 0, the
  // end of the entry.
  unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  int n = unzReadCurrentFile(s_->zip, buffer, chunk);
  if (n < 0) return Error{whyOf(s_->io, "cannot inflate an entry", n)};
  return static_cast<std::size_t>(n);
}

// Opens each entry in turn, which moves minizip's current entry and closes one the caller had
// open. An entry that does not open gets no span, as openEntry could not read it either.
Result<> Reader::entriesApart(const std::vector<Entry>& entries) {
  // Each entry from its local header to the end of its data, as minizip reads
  // it: the local header's place is where its data starts less the header's
  // fixed 30 bytes, name and extra field; the data's length is the central
  // directory's compressed size. A data descriptor after the data (flag bit
  // 3) is not counted: minizip never reads it, so a header within it shares
  // no byte that is inflated, and some writers set the flag with no
  // descriptor after the data at all.
  struct Span {
    std::uint64_t begin = 0, end = 0;
    const Entry* entry = nullptr;
  };
  constexpr std::uint64_t kLocalHeader = 30;
  if (s_->inEntry) (void)closeEntry();
  std::vector<Span> spans;
  spans.reserve(entries.size());
  for (const auto& entry : entries) {
    unz64_file_pos pos{entry.position, entry.number};
    unz_file_info64 info{};
    if (unzGoToFilePos64(s_->zip, &pos) != UNZ_OK ||
        unzGetCurrentFileInfo64(s_->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return Error{whyOf(s_->io, "cannot read the zip directory", UNZ_BADZIPFILE)};
    // Opening reads and checks the local header and sets up the inflater;
    // nothing is inflated until a read.
    if (unzOpenCurrentFile(s_->zip) != UNZ_OK) continue;
    // Nothing has been read yet, so the stream still stands at the first byte of the data.
    const std::uint64_t data = unzGetCurrentFileZStreamPos64(s_->zip);
    // With no buffer this returns the size of the local extra field, which can differ from the one
    // in the central directory.
    const int extra = unzGetLocalExtrafield(s_->zip, nullptr, 0);
    unzCloseCurrentFile(s_->zip);
    const std::uint64_t header = kLocalHeader + info.size_filename + static_cast<std::uint64_t>(extra < 0 ? 0 : extra);
    // Without this check the unsigned subtraction below would wrap round to a huge start.
    if (data < header) return Error{"entry " + std::to_string(entry.number) + " has its data before its header"};
    // With data at 142, a name of 8 bytes and 4 of extra field, the header takes 42 and the span
    // begins at 100. A compressed size of 50 ends it at 192: a next entry may begin at 192, but
    // one at 191 shares a byte.
    spans.push_back({data - header, data + info.compressed_size, &entry});
  }
  // In order of their start, each must begin at or after the furthest end before it.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  // Points into `spans`, which must not grow or be reordered from here on.
  const Span* furthest = nullptr;
  for (const auto& span : spans) {
    if (furthest && span.begin < furthest->end)
      return Error{json::quote(furthest->entry->name) + " and " + json::quote(span.entry->name) + " share bytes"};
    if (!furthest || span.end > furthest->end) furthest = &span;
  }
  return {};
}

Result<> Reader::closeEntry() {
  // Cleared first because the entry counts as closed whatever minizip returns.
  s_->inEntry = false;
  int err = unzCloseCurrentFile(s_->zip);
  // minizip compares the CRC only once the entry has been read to its end, so an entry closed
  // early does not report a mismatch here.
  if (err == UNZ_CRCERROR) return Error{"CRC differs"};
  if (err != UNZ_OK) return Error{whyOf(s_->io, "cannot close an entry", err)};
  return {};
}

}  // namespace tovra::zip
