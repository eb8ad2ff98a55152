// tovra journal: start-up of the desktop app.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app_texts.hpp"
#include "bridge.hpp"
#include "build_config.hpp"
#include "document.hpp"
#include "host_services.hpp"
#include "platform/files.hpp"
#include "platform/message_box.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_opener.hpp"
#include "shell/desktop_shell.hpp"

namespace tovra::embedded {
std::string_view closeScript();
}  // namespace tovra::embedded

namespace {

using namespace tovra;

// Shows a box before the page exists; without any display the text has gone
// to standard error and the process ends with status 1.
void tell(const std::string& text, platform::BoxIcon icon) {
  if (!platform::messageBox(text, icon)) std::exit(1);
}

}  // namespace

int main() {
  if (platform::claimSingleInstance() == platform::Instance::AlreadyRunning) {
    tell(texts::kAlreadyRunning, platform::BoxIcon::Information);
    return 0;
  }

  auto appData = fs::environmentVariable("AppData");
  std::string base = baseFolder(appData ? appData->c_str() : nullptr);
  std::string folder = dataFolder(base);
  if (!prepareDataFolder(base)) {
    tell(texts::kDataFolderFailed + folder, platform::BoxIcon::Error);
    return 0;
  }

  // One writer per data folder, whatever the display or session of each start;
  // the lock is taken before anything in the folder is read.
  switch (platform::claimDataFolder(folder)) {
    case platform::Instance::AlreadyRunning:
      tell(texts::kAlreadyRunning, platform::BoxIcon::Information);
      return 0;
    case platform::Instance::Unusable:
      // Without its lock nothing keeps a second writer away: the folder is not used.
      tell(texts::kDataFolderFailed + folder, platform::BoxIcon::Error);
      return 0;
    case platform::Instance::First:
      break;
  }

  // Opened before any window, so the backup or set-aside is made in every case.
  HostServices services({folder, kFeedPrimary, kWeeklyExport, platform::openUrl});

  if (!platform::canOpenDisplay()) {
    std::fprintf(stderr, "tovra journal: no display could be opened\n");
    return 1;
  }

  DesktopWindow window;
  window.title = "tovra journal";
  window.width = 1180;
  window.height = 860;
  window.webDataFolder = fs::join(folder, "webview");
  window.closeScript = std::string(embedded::closeScript());
  window.closeLimitMs = 3000;
  auto shell = createDesktopShell(window);
  if (!shell) {
    tell(browserMissingText(), platform::BoxIcon::Error);
    return 0;
  }
  shell->maximize();
  shell->setMinSize(440, 600);

  Bridge bridge(*shell);
  // Ends first, before the bridge and the window: downloads still under way
  // are stopped and their threads joined. Journal writes are synchronous, so
  // none is in progress when the loop returns.
  auto running = services.start(bridge);
  shell->load(builtDocument());
  shell->run();
  shell->destroy();
  return 0;
}
