/*
 * Does file and folder work through POSIX calls and reports failures as a text of operation, path
 * and system reason. Whole-file writes share one helper that opens, sets the mode, writes,
 * optionally syncs and closes, while a File keeps its descriptor open for stepwise use. Durability
 * has two halves: contents are synced before the close, and the folder is synced after a name in
 * it changes. To replace a file durably, a caller therefore writes a new one with durable set and
 * then renames it over the old one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "files.hpp"

namespace tovra::fs {
namespace {

// The error number arrives by value, so building the text cannot disturb it.
std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// One write call may take only part of the data, so the loop goes on from where it stopped: if 60
// of 100 bytes go out, the next call starts at byte 60 with 40 left. Empty data makes no call at
// all.
Result<> writeAll(int fd, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{failure("write", path, errno)};
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Makes the folder's entries (new names, moves) reach stable storage.
Result<> syncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{failure("open", dir, errno)};
  Result<> err;
  if (::fsync(fd) != 0) err = Error{failure("sync", dir, errno)};
  ::close(fd);
  return err;
}

// `flags` decides whether an existing file is truncated, appended to or refused. `openErr` is set
// only when the open itself fails, so callers start it at 0 to tell that case from a later
// failure.
Result<> writeTo(const std::string& path, int flags, std::string_view data, bool durable, int* openErr) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (openErr) *openErr = errno;
    return Error{failure("open", path, errno)};
  }
  // A truncated file keeps its old mode; ours are always owner-only.
  Result<> err;
  if (::fchmod(fd, 0600) != 0) err = Error{failure("chmod", path, errno)};
  if (err.ok()) err = writeAll(fd, path, data);
  if (err.ok() && durable && ::fsync(fd) != 0) err = Error{failure("sync", path, errno)};
  // The close runs whatever happened before, but its error counts only when no earlier step
  // failed, so the first cause is the one reported.
  if (::close(fd) != 0 && err.ok()) err = Error{failure("close", path, errno)};
  return err;
}

}  // namespace

ReadResult readFile(const std::string& path) {
  // Opened without waiting, so a FIFO (or another special file) under the
  // name cannot hold the caller up; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return {ReadResult::Status::Missing, {}, failure("open", path, errno)};
    return {ReadResult::Status::Failed, {}, failure("open", path, errno)};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Kept before the close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return {ReadResult::Status::Failed, {}, failure("stat", path, err)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {ReadResult::Status::Failed, {}, "read " + path + ": not a regular file"};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ReadResult result{ReadResult::Status::Ok, {}, {}};
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Replaces the whole result, so a failed read never hands out the part read so far.
      result = {ReadResult::Status::Failed, {}, failure("read", path, errno)};
      break;
    }
    if (n == 0) break;
    result.data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

// Truncates in place, so the old contents are gone as soon as the open succeeds. `durable` syncs
// the file only, not its folder.
Result<> writeFile(const std::string& path, std::string_view data, bool durable) {
  return writeTo(path, O_CREAT | O_TRUNC, data, durable, nullptr);
}

// A durable call also syncs the folder, because the name is new. If that last sync fails, an error
// comes back with `exists` false although the file has been written.
Result<> writeNewFile(const std::string& path, std::string_view data, bool& exists, bool durable) {
  int openErr = 0;
  Result<> err = writeTo(path, O_CREAT | O_EXCL, data, durable, &openErr);
  exists = openErr == EEXIST;
  if (err.ok() && durable) err = syncFolder(parentOf(path));
  return err;
}

Result<> createFile(const std::string& path, std::string_view data, bool& exists, bool durable) {
  int openErr = 0;
  // O_EXCL with O_CREAT never follows a link; O_NOFOLLOW says so twice.
  Result<> err = writeTo(path, O_CREAT | O_EXCL | O_NOFOLLOW, data, durable, &openErr);
  // A link under the name can show up as ELOOP; it counts as taken, like any other entry.
  exists = openErr == EEXIST || openErr == ELOOP;
  return err;
}

// An error from the durable step comes after the rename has taken effect, so it does not mean that
// `to` still has its old contents.
Result<> replace(const std::string& from, const std::string& to, bool durable) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Error{"rename " + from + " " + to + ": " + std::strerror(errno)};
  if (!durable) return {};
  // The rename itself lives in the folder: sync it so the new name survives a power cut.
  return syncFolder(parentOf(to));
}

Result<> moveNew(const std::string& from, const std::string& to, bool& exists, bool durable) {
  exists = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int err = errno;
    // File systems without RENAME_NOREPLACE: a hard link, which never replaces either.
    if (err == EINVAL || err == ENOSYS) {
      if (::link(from.c_str(), to.c_str()) != 0) {
        // The link's error takes the place of the first one: after EINVAL from renameat2, a taken
        // name gives EEXIST here, so `exists` means the same on both routes.
        err = errno;
      } else {
        ::unlink(from.c_str());
        err = 0;
      }
    }
    if (err != 0) {
      exists = err == EEXIST;
      return Error{"rename " + from + " " + to + ": " + std::strerror(err)};
    }
  }
  if (!durable) return {};
  return syncFolder(parentOf(to));
}

// A missing folder gives an empty list, not an error. The names come in the order the system
// returns them, unsorted.
Result<std::vector<std::string>> listNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT) return std::vector<std::string>();
    return Error{failure("list", dir, errno)};
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells the two apart, so it
  // starts at 0.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return Error{failure("list", dir, err)};
  return names;
}

Result<File> File::openRead(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  // Without waiting, so that a FIFO under the name cannot hold the caller up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return Error{failure("open", path, errno)};
  }
  File file(path, fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error{failure("stat", path, errno)};
  if (!S_ISREG(st.st_mode)) return Error{"read " + path + ": not a regular file"};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

Result<File> File::create(const std::string& path, bool& exists) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  exists = fd < 0 && (errno == EEXIST || errno == ELOOP);
  if (fd < 0) return Error{failure("open", path, errno)};
  return File(path, fd);
}

// Makes one successful read, which may return fewer bytes than asked for; 0 means the end of the
// file.
Result<std::size_t> File::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error{failure("read", path_, errno)};
  }
}

Result<> File::write(std::string_view data) { return writeAll(static_cast<int>(handle_), path_, data); }

Result<> File::seek(std::int64_t offset, From from) {
  int whence = from == From::Start ? SEEK_SET : from == From::Current ? SEEK_CUR : SEEK_END;
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence) < 0)
    return Error{failure("seek", path_, errno)};
  return {};
}

Result<std::uint64_t> File::tell() {
  off_t at = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
  if (at < 0) return Error{failure("seek", path_, errno)};
  return static_cast<std::uint64_t>(at);
}

Result<> File::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return Error{failure("sync", path_, errno)};
  return {};
}

Result<> File::close() {
  if (handle_ < 0) return {};
  // The handle is cleared before closing, so a second call does nothing, even after a failed
  // close, and cannot hit a descriptor number that was since reused.
  int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0) return Error{failure("close", path_, errno)};
  return {};
}

// Creates each level from the top: "/a/b" tries "/a", then "/a/b". The search starts at `pos + 1`,
// so a leading slash is not taken for a level of its own.
Result<> makeDirs(const std::string& path) {
  std::string part;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Error{failure("mkdir", part, errno)};
  }
  // EEXIST was accepted above, but a plain file may hold the name, so the end result is checked.
  // An empty path also fails here.
  if (!isDir(path)) return Error{failure("mkdir", path, ENOTDIR)};
  return {};
}

Result<> removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Error{failure("remove", path, errno)};
  return {};
}

Result<> appendLine(const std::string& path, std::string_view line) {
  std::string text(line);
  // Joined first so that the line and its newline normally go out in a single appending write.
  text += '\n';
  return writeTo(path, O_CREAT | O_APPEND, text, false, nullptr);
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Only ENOENT counts as missing; a folder that may not be searched, for example, gives Unknown.
// Links are followed, so one whose target is gone is Missing.
PathState pathState(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return PathState::Present;
  return errno == ENOENT ? PathState::Missing : PathState::Unknown;
}

// Compares device and inode, so hard links and links to the same file match. False when either
// path cannot be examined, even if both are spelled alike.
bool sameEntry(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".", so the result can always be opened as a
// folder path by syncFolder.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join(const std::string& base, const std::string& name) {
  if (base.empty() || base == ".") return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// Works on the text alone: "a/../b/" becomes "b/" and then "b", without checking whether "a" is a
// link. The size test keeps the root "/" whole.
std::string clean(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  if (out.empty()) return ".";
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Has a resolution of one second, so two calls within the same second give the same stamp.
std::string localStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::int64_t unixNanos() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

// A variable that is set but empty gives an empty string, not nullopt.
std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace tovra::fs
