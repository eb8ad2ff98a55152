#include "url_opener.hpp"
#include "windows_process.hpp"
#include "windows_text.hpp"

namespace tovra::platform {

void openUrl(const std::string& url) {
  // The Windows shell's URL handler opens the address in the default browser.
  // It is started directly (no command interpreter reads the line), with the
  // address as one quoted argument; a failure to start is not reported.
  (void)win::startHidden(win::systemProgram(L"rundll32.exe"), {L"url.dll,FileProtocolHandler", win::widen(url)});
}

}  // namespace tovra::platform
