#include "windows_url_opener.hpp"

#include "url_opener.hpp"
#include "windows_process.hpp"
#include "windows_text.hpp"

namespace tovra {

bool win::startUrlHandler(const std::wstring& program, const std::string& url) {
  // rundll32 hands the rest of its command line after the entry's name to
  // url.dll's FileProtocolHandler, which opens it with the default browser.
  return startHidden(program, {L"url.dll,FileProtocolHandler", widen(url)});
}

void platform::openUrl(const std::string& url) {
  // Started directly (no command interpreter reads the line); a failure to
  // start is not reported.
  (void)win::startUrlHandler(win::systemProgram(L"rundll32.exe"), url);
}

}  // namespace tovra
