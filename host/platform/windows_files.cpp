// Files, clocks and the environment on Windows. Paths travel through the core
// as UTF-8 and reach the system as UTF-16 (the W functions), so a user name
// outside the ANSI code page still gives a working data folder.
//
// Windows has no mode bits: files and folders are made with the security of
// the folder they are made in. The data folder lives in the user's own
// profile (%AppData%), whose access list already admits only that user, the
// system and administrators.
#include <windows.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "files.hpp"
#include "windows_text.hpp"

namespace tovra::fs {
namespace {

std::string failure(const char* op, const std::string& path, DWORD err) {
  return std::string(op) + " " + path + ": " + win::errorText(err);
}

bool isMissingError(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Closes a handle at the end of a scope.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
  // Closes now, reporting whether closing worked.
  bool close() {
    HANDLE handle = h;
    h = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }
};

Result<> writeAll(HANDLE h, const std::string& path, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return Error{failure("write", path, GetLastError())};
    data.remove_prefix(written);
  }
  return {};
}

// Opens for writing with `disposition` (CREATE_ALWAYS truncates, CREATE_NEW
// must make a new file, OPEN_ALWAYS appends) and writes `data`.
Result<> writeTo(const std::string& path, DWORD disposition, std::string_view data, bool durable, DWORD* openErr) {
  DWORD access = disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE;
  Handle file(CreateFileW(win::widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, disposition,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    DWORD err = GetLastError();
    if (openErr) *openErr = err;
    return Error{failure("open", path, err)};
  }
  Result<> result = writeAll(file.h, path, data);
  if (result.ok() && durable && !FlushFileBuffers(file.h)) result = Error{failure("sync", path, GetLastError())};
  DWORD closeErr = 0;
  if (!file.close()) closeErr = GetLastError();
  if (closeErr && result.ok()) result = Error{failure("close", path, closeErr)};
  return result;
}

}  // namespace

ReadResult readFile(const std::string& path) {
  Handle file(CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    DWORD err = GetLastError();
    return {isMissingError(err) ? ReadResult::Status::Missing : ReadResult::Status::Failed, {},
            failure("open", path, err)};
  }
  // Only a file on disk is read: a pipe or a device under the name could hold the caller up.
  if (GetFileType(file.h) != FILE_TYPE_DISK) return {ReadResult::Status::Failed, {}, "read " + path + ": not a regular file"};
  ReadResult result{ReadResult::Status::Ok, {}, {}};
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.h, buf, sizeof buf, &n, nullptr)) {
      result = {ReadResult::Status::Failed, {}, failure("read", path, GetLastError())};
      break;
    }
    if (n == 0) break;
    result.data.append(buf, n);
  }
  return result;
}

Result<> writeFile(const std::string& path, std::string_view data, bool durable) {
  return writeTo(path, CREATE_ALWAYS, data, durable, nullptr);
}

Result<> writeNewFile(const std::string& path, std::string_view data, bool& exists, bool durable) {
  DWORD openErr = 0;
  Result<> result = writeTo(path, CREATE_NEW, data, durable, &openErr);
  exists = openErr == ERROR_FILE_EXISTS || openErr == ERROR_ALREADY_EXISTS;
  return result;
}

Result<> createFile(const std::string& path, std::string_view data, bool& exists, bool durable) {
  // CREATE_NEW fails on any entry of that name, a link included.
  return writeNewFile(path, data, exists, durable);
}

Result<> replace(const std::string& from, const std::string& to, bool durable) {
  std::wstring source = win::widen(from);
  // A folder is moved only to a name that is free; replacing applies to files.
  DWORD attributes = GetFileAttributesW(source.c_str());
  bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  DWORD flags = folder ? 0 : MOVEFILE_REPLACE_EXISTING;
  // Write-through: the move is on disk, not only in the cache, when this returns.
  if (durable) flags |= MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(source.c_str(), win::widen(to).c_str(), flags))
    return Error{"rename " + from + " " + to + ": " + win::errorText(GetLastError())};
  return {};
}

Result<> moveNew(const std::string& from, const std::string& to, bool& exists, bool durable) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  DWORD flags = durable ? MOVEFILE_WRITE_THROUGH : 0;
  exists = false;
  if (!MoveFileExW(win::widen(from).c_str(), win::widen(to).c_str(), flags)) {
    DWORD err = GetLastError();
    exists = err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS;
    return Error{"rename " + from + " " + to + ": " + win::errorText(err)};
  }
  return {};
}

Result<std::vector<std::string>> listNames(const std::string& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(win::widen(join(dir, "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (isMissingError(err)) return std::vector<std::string>();
    return Error{failure("list", dir, err)};
  }
  std::vector<std::string> names;
  DWORD err = 0;
  for (;;) {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::narrow(name));
    if (!FindNextFileW(h, &found)) {
      err = GetLastError();
      break;
    }
  }
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return Error{failure("list", dir, err)};
  return names;
}

namespace {
HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

Result<File> File::openRead(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (missing) *missing = isMissingError(err);
    return Error{failure("open", path, err)};
  }
  File file(path, reinterpret_cast<std::intptr_t>(h));
  if (GetFileType(h) != FILE_TYPE_DISK) return Error{"read " + path + ": not a regular file"};
  return file;
}

Result<File> File::create(const std::string& path, bool& exists) {
  // CREATE_NEW fails on any entry of that name, a link included.
  HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  exists = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
  if (h == INVALID_HANDLE_VALUE) return Error{failure("open", path, err)};
  return File(path, reinterpret_cast<std::intptr_t>(h));
}

Result<std::size_t> File::read(char* buffer, std::size_t size) {
  DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!ReadFile(handleOf(handle_), buffer, chunk, &n, nullptr)) return Error{failure("read", path_, GetLastError())};
  return static_cast<std::size_t>(n);
}

Result<> File::write(std::string_view data) { return writeAll(handleOf(handle_), path_, data); }

Result<> File::seek(std::int64_t offset, From from) {
  DWORD method = from == From::Start ? FILE_BEGIN : from == From::Current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handleOf(handle_), distance, nullptr, method)) return Error{failure("seek", path_, GetLastError())};
  return {};
}

Result<std::uint64_t> File::tell() {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(handleOf(handle_), zero, &at, FILE_CURRENT)) return Error{failure("seek", path_, GetLastError())};
  return static_cast<std::uint64_t>(at.QuadPart);
}

Result<> File::sync() {
  if (!FlushFileBuffers(handleOf(handle_))) return Error{failure("sync", path_, GetLastError())};
  return {};
}

Result<> File::close() {
  if (handle_ == -1) return {};
  HANDLE h = handleOf(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return Error{failure("close", path_, GetLastError())};
  return {};
}

Result<> makeDirs(const std::string& path) {
  std::filesystem::path whole(win::widen(path));
  std::filesystem::path part = whole.root_path();
  for (const auto& name : whole.relative_path()) {
    part /= name;
    if (name.empty() || name == L".") continue;
    if (!CreateDirectoryW(part.c_str(), nullptr)) {
      DWORD err = GetLastError();
      if (err != ERROR_ALREADY_EXISTS) return Error{failure("mkdir", win::narrow(part.native()), err)};
    }
  }
  if (!isDir(path)) return Error{failure("mkdir", path, ERROR_DIRECTORY)};
  return {};
}

Result<> removeFile(const std::string& path) {
  if (!DeleteFileW(win::widen(path).c_str())) return Error{failure("remove", path, GetLastError())};
  return {};
}

Result<> appendLine(const std::string& path, std::string_view line) {
  std::string text(line);
  text += '\n';
  return writeTo(path, OPEN_ALWAYS, text, false, nullptr);
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win::widen(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool isDir(const std::string& path) {
  DWORD attributes = GetFileAttributesW(win::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

PathState pathState(const std::string& path) {
  if (GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES) return PathState::Present;
  return isMissingError(GetLastError()) ? PathState::Missing : PathState::Unknown;
}

namespace {

// A file's or folder's volume and index, which stay while it exists.
std::optional<BY_HANDLE_FILE_INFORMATION> identityOf(const std::string& path) {
  // No access asked: folders open too (backup semantics), and nothing is locked.
  Handle h(CreateFileW(win::widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.ok() || !GetFileInformationByHandle(h.h, &info)) return std::nullopt;
  return info;
}

}  // namespace

bool sameEntry(const std::string& a, const std::string& b) {
  auto ia = identityOf(a), ib = identityOf(b);
  return ia && ib && ia->dwVolumeSerialNumber == ib->dwVolumeSerialNumber && ia->nFileIndexHigh == ib->nFileIndexHigh &&
         ia->nFileIndexLow == ib->nFileIndexLow;
}

std::string parentOf(const std::string& path) {
  auto sep = path.find_last_of("\\/");
  if (sep == std::string::npos) return ".";
  // A drive's root keeps its separator: "C:\" is the root, "C:" is not.
  if (sep == 0 || (sep == 2 && path[1] == ':')) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

std::string join(const std::string& base, const std::string& name) {
  if (base.empty() || base == ".") return name;
  if (base.back() == '\\' || base.back() == '/') return base + name;
  return base + "\\" + name;
}

std::string clean(const std::string& path) {
  std::wstring wide = win::widen(path);
  // A network path (\\server\share\...) keeps its two leading separators,
  // which the lexical clean-up would fold into one.
  std::wstring prefix;
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (wide.size() > 2 && separator(wide[0]) && separator(wide[1]) && !separator(wide[2])) {
    prefix = L"\\\\";
    wide.erase(0, 2);
  }
  std::filesystem::path normal = std::filesystem::path(wide).lexically_normal();
  normal.make_preferred();
  std::wstring out = normal.native();
  if (out.empty() && prefix.empty()) return ".";
  // A trailing separator goes, except the one of a root such as "C:\".
  if (out.size() > 1 && out.back() == L'\\' && normal.has_relative_path()) out.pop_back();
  return win::narrow(prefix + out);
}

std::string localStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_s(&tm, &now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::int64_t unixNanos() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> environmentVariable(const char* name) {
  std::wstring wideName = win::widen(name);
  // A variable set to nothing also answers 0; only the error code tells it from an unset one.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  value.resize(n < size ? n : 0);
  return win::narrow(value);
}

}  // namespace tovra::fs
