#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "url_opener.hpp"

extern char** environ;

namespace tovra::platform {

void openUrl(const std::string& url) {
  // xdg-open gets the address as one argument of its own: no shell reads it.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
  // Reap it in the background so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace tovra::platform
