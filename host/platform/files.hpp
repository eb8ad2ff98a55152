// Files, clocks and the environment as the host core needs them. One
// implementation per OS (posix_files.cpp, windows_files.cpp); the core never
// calls the OS for files directly.
// Errors come back as short texts: the operation, the path and the system's
// own wording, for example "open /x/journal.json.tmp: Permission denied".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../result.hpp"

namespace tovra::fs {

struct ReadResult {
  enum class Status { Ok, Missing, Failed } status;
  std::string data;   // when Ok
  std::string error;  // when Missing or Failed
};

// Reads a whole file. Missing means there is no entry of that name at all.
ReadResult readFile(const std::string& path);

// Creates (mode 0600) or truncates `path` and writes `data`. With `durable`,
// the data reaches stable storage before this returns.
Result<> writeFile(const std::string& path, std::string_view data, bool durable = false);

// Writes `data` to a new file (mode 0600) that must not exist yet.
// `exists` is set when the name was taken, so the caller can pick another.
// With `durable`, the data and the new name reach stable storage before this
// returns.
Result<> writeNewFile(const std::string& path, std::string_view data, bool& exists, bool durable = false);

// Like writeNewFile, but with `durable` only the data reaches stable storage,
// not the new name: for a file that is moved into place next. Whatever stands
// under the name (a symbolic link included, which is never followed) makes it fail.
Result<> createFile(const std::string& path, std::string_view data, bool& exists, bool durable = false);

// Moves `from` over `to`, replacing it. With `durable`, the folder's entry
// change reaches stable storage before this returns.
Result<> replace(const std::string& from, const std::string& to, bool durable = false);

// Moves `from` to `to` only when nothing stands under `to`; `exists` is set
// when something does (and nothing moved). With `durable`, the folder's entry
// change reaches stable storage before this returns.
Result<> moveNew(const std::string& from, const std::string& to, bool& exists, bool durable = false);

// The names in a folder (not "." and ".."), in no order; none when the folder
// does not exist.
Result<std::vector<std::string>> listNames(const std::string& dir);

// An open file read or written a piece at a time, for files too big to hold
// whole (archives and the screenshots they carry). Closed when it goes.
class File {
 public:
  // An existing regular file, for reading. `missing` is set when there is no
  // entry of that name at all.
  static Result<File> openRead(const std::string& path, bool* missing = nullptr);
  // A new file (mode 0600), for writing and seeking: whatever stands under the
  // name (a link included, never followed) makes it fail and sets `exists`.
  static Result<File> create(const std::string& path, bool& exists);

  // The same on every OS: a moved-from file holds nothing, and the end closes.
  File(File&& other) noexcept : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      (void)close();
      path_ = std::move(other.path_);
      handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
  }
  ~File() { (void)close(); }

  // Up to `size` bytes; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t size);
  Result<> write(std::string_view data);
  enum class From { Start, Current, End };
  Result<> seek(std::int64_t offset, From from);
  Result<std::uint64_t> tell();
  // The data written so far reaches stable storage.
  Result<> sync();
  Result<> close();
  const std::string& path() const { return path_; }

 private:
  File(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows; -1 when closed
};

// Creates the folder and its missing parents, mode 0700; an existing folder is fine.
Result<> makeDirs(const std::string& path);

Result<> removeFile(const std::string& path);

// Appends one line to a file, creating it (mode 0600) when missing.
Result<> appendLine(const std::string& path, std::string_view line);

bool isDir(const std::string& path);

// The size of the regular file at the path; nothing when there is none or it cannot be asked.
std::optional<std::uint64_t> fileSize(const std::string& path);

// Whether anything stands at the path: Missing only when the system says there is
// no such entry; Unknown when asking failed for another reason.
enum class PathState { Missing, Present, Unknown };
PathState pathState(const std::string& path);

// Whether two paths lead to the same file or folder (links followed, any
// spelling of the path); false when either cannot be asked.
bool sameEntry(const std::string& a, const std::string& b);

// The folder a path names its entry in, lexically: "." for a bare name, the
// root for an entry in the root; the path itself for a root.
std::string parentOf(const std::string& path);

// Writes `data` to `path` + ".tmp", then moves that over `path`: `path` holds
// its old content or the new one, never a part, whether the process dies midway
// or the disk is full. A temporary file that could not be completed and moved
// is removed again. With `durable`, both steps reach stable storage, so a power
// cut leaves the old file or the new one too.
// The temporary file is always made new: a stale one is removed first, and
// whatever stands under its name then (a link put there, say) is never
// written through.
inline Result<> replaceContent(const std::string& path, std::string_view data, bool durable = false) {
  std::string tmp = path + ".tmp";
  (void)removeFile(tmp);
  bool taken = false;
  Result<> done = createFile(tmp, data, taken, durable);
  // Taken again after the removal: not ours to remove either.
  if (!done && taken) return done;
  if (done) done = replace(tmp, path, durable);
  // Fails harmlessly when nothing is there (the move took it) or when the name
  // is not a file.
  if (!done) (void)removeFile(tmp);
  return done;
}

std::string join(const std::string& base, const std::string& name);

// The path cleaned lexically: "." and empty parts dropped, "name/.." folded,
// no trailing separator; "." when nothing is left. The file system is not asked.
std::string clean(const std::string& path);

// Local wall-clock time as YYYYMMDD-HHMMSS.
std::string localStamp();

// Unix time in nanoseconds.
std::int64_t unixNanos();

// An environment variable's value as UTF-8 text; nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace tovra::fs
