// The app's window on Linux: a GtkShell with the icons, the message channel
// and the document address that WebKitGTK needs.
#include "app_texts.hpp"
#include "desktop_shell.hpp"
#include "gtk_shell.hpp"

namespace tovra {

namespace embedded {
std::string_view channelScript();
std::string_view icon16();
std::string_view icon24();
std::string_view icon32();
std::string_view icon48();
std::string_view icon64();
std::string_view icon256();
}  // namespace embedded

std::unique_ptr<DesktopShell> createDesktopShell(const DesktopWindow& w) {
  WindowSettings settings;
  settings.title = w.title;
  settings.width = w.width;
  settings.height = w.height;
  settings.iconPngs = {embedded::icon16(), embedded::icon24(), embedded::icon32(),
                       embedded::icon48(), embedded::icon64(), embedded::icon256()};
  settings.webDataFolder = w.webDataFolder;
  settings.channelScript = std::string(embedded::channelScript());
  settings.closeScript = w.closeScript;
  settings.closeLimitMs = w.closeLimitMs;
  settings.baseUri = "https://app.tovra-journal.invalid/";
  return GtkShell::create(settings);
}

const char* browserMissingText() { return texts::kWebKitMissing; }

}  // namespace tovra
