/*
 * Builds the script texts that carry answers and events to the page, as string functions that
 * share no state. Values pass through scriptJson or json::quote before they are joined to fixed
 * text. Scripts that begin with a `window.name&&` test do nothing in a page without that handler;
 * the others need it to exist.
 */
#include "page_scripts.hpp"

#include "json_text.hpp"

namespace tovra {
namespace {

// `verb` and `valueJson` go in unescaped, so callers pass a literal verb and finished JSON.
// Clearing the slot afterwards means an id can be answered just once.
std::string rpcScript(std::int64_t id, std::string_view verb, const std::string& valueJson) {
  std::string n = std::to_string(id);
  return "window._rpc[" + n + "]." + std::string(verb) + "(" + valueJson + "); window._rpc[" + n + "] = undefined";
}

}  // namespace

std::string scriptJson(const nlohmann::json& value) {
  // The replace handler below matters: by default dump throws on invalid UTF-8.
  if (value.is_string()) return json::quote(value.get_ref<const std::string&>());
  return json::escapeForScript(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string resolveScript(std::int64_t id, const nlohmann::json& value) {
  return rpcScript(id, "resolve", scriptJson(value));
}

std::string rejectScript(std::int64_t id, std::string_view error) {
  return rpcScript(id, "reject", json::quote(error));
}

std::string fetchDoneScript(std::int64_t id, bool ok, std::string_view text) {
  return "window.__hjFetchDone(" + std::to_string(id) + "," + (ok ? "true" : "false") + "," + json::quote(text) + ")";
}

std::string clipDoneScript(std::int64_t id, std::string_view dataUrl) {
  return "window.__hjClipDone&&window.__hjClipDone(" + std::to_string(id) + "," + json::quote(dataUrl) + ")";
}

std::string taskDoneScript(std::int64_t id, bool ok, std::string_view text) {
  return "window.__hjTaskDone&&window.__hjTaskDone(" + std::to_string(id) + "," + (ok ? "true" : "false") + "," +
         json::quote(text) + ")";
}

std::string dropFilesScript(const std::vector<std::string>& uris, int x, int y) {
  std::string list = "[";
  // The list's size is 1 before the first entry, so commas start with the second: ["a","b"].
  for (const auto& uri : uris) list += (list.size() > 1 ? "," : "") + json::quote(uri);
  list += "]";
  return "window.__hjDropFiles&&window.__hjDropFiles(" + list + "," + std::to_string(x) + "," + std::to_string(y) + ")";
}

std::string alertShownScript(const std::vector<std::string>& keys) {
  std::string list = "[";
  for (const auto& key : keys) list += (list.size() > 1 ? "," : "") + json::quote(key);
  list += "]";
  return "window.__hjAlertShown&&window.__hjAlertShown(" + list + ")";
}

std::string alertOpenScript(std::string_view day) {
  return "window.__hjAlertOpen&&window.__hjAlertOpen(" + json::quote(day) + ")";
}

}  // namespace tovra
