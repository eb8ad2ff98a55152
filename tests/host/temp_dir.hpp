// A fresh folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace tovra::test {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only when the folder could be made anew.
    std::random_device random;
    for (;;) {
      auto p = std::filesystem::temp_directory_path() / ("tovra-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(p)) {
        path_ = p.string();
        break;
      }
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovra-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }
inline bool isDir(const std::string& path) { return std::filesystem::is_directory(path); }

// Names in the folder that start with `prefix`.
inline std::vector<std::string> namesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind(prefix, 0) == 0) names.push_back(n);
  }
  return names;
}

// Whether files have POSIX mode bits to check. Windows has none: files and
// folders take the access list of the folder they are made in.
#ifdef _WIN32
inline constexpr bool kModeBits = false;
#else
inline constexpr bool kModeBits = true;
#endif

inline unsigned modeOf(const std::string& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

}  // namespace tovra::test
