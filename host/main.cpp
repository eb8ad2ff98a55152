// tovra journal: start-up of the desktop app.
#include <unistd.h>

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
#include "shell/gtk_shell.hpp"

namespace tovra::embedded {
std::string_view channelScript();
std::string_view icon16();
std::string_view icon24();
std::string_view icon32();
std::string_view icon48();
std::string_view icon64();
std::string_view icon256();
}  // namespace tovra::embedded

namespace {

using namespace tovra;

// Shows a box before the page exists; without any display the text has gone
// to standard error and the process ends with status 1.
void tell(const std::string& text, platform::BoxIcon icon) {
  if (!platform::messageBox(text, icon)) std::exit(1);
}

// The process ends at once, waiting for nothing: downloads still under way are
// abandoned. Journal writes are synchronous, so none is in progress here.
[[noreturn]] void end(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

int main() {
  if (platform::claimSingleInstance() == platform::Instance::AlreadyRunning) {
    tell(texts::kAlreadyRunning, platform::BoxIcon::Information);
    end(0);
  }

  std::string base = baseFolder(std::getenv("AppData"));
  std::string folder = dataFolder(base);
  if (prepareDataFolder(base)) {
    tell(texts::kDataFolderFailed + folder, platform::BoxIcon::Error);
    end(0);
  }

  // Opened before any window, so the backup or set-aside is made in every case.
  HostServices services({folder, kFeedPrimary, platform::openUrl});

  if (!platform::canOpenDisplay()) {
    std::fprintf(stderr, "tovra journal: no display could be opened\n");
    end(1);
  }

  WindowSettings window;
  window.title = "tovra journal";
  window.width = 1180;
  window.height = 860;
  window.iconPngs = {embedded::icon16(), embedded::icon24(), embedded::icon32(),
                     embedded::icon48(), embedded::icon64(), embedded::icon256()};
  window.webDataFolder = fs::join(folder, "webview");
  window.channelScript = std::string(embedded::channelScript());
  window.baseUri = "https://app.tovra-journal.invalid/";
  auto shell = GtkShell::create(window);
  if (!shell) {
    tell(texts::kWebViewMissing, platform::BoxIcon::Error);
    end(0);
  }
  shell->maximize();
  shell->setMinSize(440, 600);

  Bridge bridge(*shell);
  services.start(bridge);
  shell->load(builtDocument());
  shell->run();
  shell->destroy();
  end(0);
}
