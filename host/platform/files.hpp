// Files, clocks and the environment as the host core needs them. One
// implementation per OS (posix_files.cpp, windows_files.cpp); the core never
// calls the OS for files directly.
// Errors come back as short texts: the operation, the path and the system's
// own wording, for example "open /x/journal.json.tmp: Permission denied".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
