#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "files.hpp"
#include "single_instance.hpp"

namespace tovra::platform {
namespace {

// The desktop session: its display name, with characters a file name must not hold replaced.
std::string sessionName() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  std::string name = display && *display ? display : "console";
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// Takes an exclusive lock on the file and keeps its descriptor open on
// purpose: the lock lasts as long as the process, and the system drops it
// when the process ends in any way.
// `unopenable` is the answer when the file cannot be opened.
Instance lockForLife(const std::string& path, Instance unopenable) {
  // Read-only is enough for flock, so a lock file left by another user still serves.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unopenable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Instance::AlreadyRunning : Instance::First;
  }
  return Instance::First;
}

}  // namespace

Instance claimSingleInstance() {
  // The runtime folder is per user; /tmp is shared, so the user id goes into the name there.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string path = runtime && *runtime ? std::string(runtime) + "/TovraJournalSingleInstance-" + sessionName() + ".lock"
                                         : "/tmp/TovraJournalSingleInstance-" + std::to_string(::getuid()) + "-" +
                                               sessionName() + ".lock";
  return lockForLife(path, Instance::First);
}

Instance claimDataFolder(const std::string& folder) {
  return lockForLife(fs::join(folder, "instance.lock"), Instance::Unusable);
}

}  // namespace tovra::platform
