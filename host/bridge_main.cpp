// tovra-bridge: the host's start-up without a window, for tests. The page's
// messages come in on standard input, one per line; every script the host
// would run in the page goes out on standard output as one JSON string per
// line. At the end of the input it waits for downloads under way, prints their
// completions and exits 0.
//
// Options (tests only):
//   --feed-base URL       replaces the primary feed source
//   --weekly-export URL   replaces the weekly export's address
//   --open-log FILE       hjOpen appends each address to FILE instead of opening it
//   --clipboard-image FILE  the clipboard holds FILE's bytes as its PNG image (hjClipImage)
//   --file-dialog FILE    each file dialog reads FILE: its first line is the path
//                         chosen, an empty or missing FILE a cancelled dialog
//   --notify-log FILE     each notification is appended to FILE as a JSON line
//                         (and each click: input "#click N" clicks the N-th)
//   --clock MS            alarms and alerts go by a clock of the test's own,
//                         at MS (Unix ms), moved by input lines "#clock MS"
// An input line "#drop X Y URI..." stands for files dropped on the window.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "build_config.hpp"
#include "bridge.hpp"
#include "host_services.hpp"
#include "platform/files.hpp"
#include "platform/url_opener.hpp"
#include "shell/pipe_shell.hpp"

int main(int argc, char** argv) {
  using namespace tovra;
  // Started with standard input closed, the next file made would take its
  // number and be read as the input: an empty input stands in for it.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) ::open("/dev/null", O_RDONLY);
  std::string feedBase = kFeedPrimary;
  std::string weeklyExport = kWeeklyExport;
  std::string openLog;
  std::string clipboardImage;
  std::string fileDialog;
  std::string notifyLog;
  std::optional<std::int64_t> clock;
  for (int i = 1; i < argc; ++i) {
    bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--feed-base") == 0 && hasValue) {
      feedBase = argv[++i];
    } else if (std::strcmp(argv[i], "--weekly-export") == 0 && hasValue) {
      weeklyExport = argv[++i];
    } else if (std::strcmp(argv[i], "--open-log") == 0 && hasValue) {
      openLog = argv[++i];
    } else if (std::strcmp(argv[i], "--clipboard-image") == 0 && hasValue) {
      clipboardImage = argv[++i];
    } else if (std::strcmp(argv[i], "--file-dialog") == 0 && hasValue) {
      fileDialog = argv[++i];
    } else if (std::strcmp(argv[i], "--notify-log") == 0 && hasValue) {
      notifyLog = argv[++i];
    } else if (std::strcmp(argv[i], "--clock") == 0 && hasValue) {
      clock = std::strtoll(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: tovra-bridge [--feed-base URL] [--weekly-export URL] [--open-log FILE] [--clipboard-image FILE] [--file-dialog FILE] [--notify-log FILE] [--clock MS]\n");
      return 2;
    }
  }

  std::string base = baseFolder(std::getenv("AppData"));
  std::string folder = dataFolder(base);
  if (auto prepared = prepareDataFolder(base); !prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  UrlOpener opener = platform::openUrl;
  if (!openLog.empty()) opener = [openLog](const std::string& url) { (void)fs::appendLine(openLog, url); };

  HostServices services({folder, feedBase, weeklyExport, opener});
  PipeShell shell([&services] { return services.workUnderWay() > 0; }, clipboardImage, fileDialog);
  if (!notifyLog.empty()) shell.logNotifications(notifyLog);
  if (clock) shell.useClock(*clock);
  Bridge bridge(shell);
  // Ends first, before the bridge and the shell: stops the downloads, waits for a task under way, joins their threads.
  auto running = services.start(bridge);
  shell.run();
  return 0;
}
