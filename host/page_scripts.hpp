// The two kinds of script the host runs in the page, each built here only.
//
// Why these are safe to evaluate: every piece the page does not control is
// either a decimal integer or a JSON text made by our own encoders. JSON is a
// valid script expression; the encoders escape the quotation mark, the reverse
// solidus and control characters, so a string cannot end early or break the
// line, and they write < > & as \u escapes (so "</script>" cannot appear) and
// U+2028/U+2029 as \u escapes (older engines end a statement at them). Bytes
// that are not UTF-8 become \ufffd, so the script is always valid text.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

// window._rpc[id].resolve(value); window._rpc[id] = undefined
std::string resolveScript(std::int64_t id, const nlohmann::json& value);
// window._rpc[id].reject("error"); window._rpc[id] = undefined
std::string rejectScript(std::int64_t id, std::string_view error);

// window.__hjFetchDone(id,ok,"text") — no semicolon
std::string fetchDoneScript(std::int64_t id, bool ok, std::string_view text);

// window.__hjClipDone&&window.__hjClipDone(id,"data URL"): the clipboard's
// image that the page asked for with hjClipImage(id); "" when it holds none.
std::string clipDoneScript(std::int64_t id, std::string_view dataUrl);

// window.__hjTaskDone&&window.__hjTaskDone(id,ok,"text"): the one completion
// of a task (hjBackup, hjRestoreCheck, hjRestoreApply, hjSaveText); text is the
// result's JSON when ok, else "code: detail".
std::string taskDoneScript(std::int64_t id, bool ok, std::string_view text);

// window.__hjDropFiles&&window.__hjDropFiles(["uri",...],x,y): files dropped
// on the window at that point, for a browser engine that does not hand them
// to the page itself.
std::string dropFilesScript(const std::vector<std::string>& uris, int x, int y);

// window.__hjAlertShown&&window.__hjAlertShown(["key",...]): the host showed
// an alert with these keys (hjAlerts).
std::string alertShownScript(const std::vector<std::string>& keys);

// window.__hjAlertOpen&&window.__hjAlertOpen("day"): the user clicked an
// alert; the page opens its day.
std::string alertOpenScript(std::string_view day);

// A JSON value as script text: invalid UTF-8 replaced, < > & U+2028 U+2029 escaped.
std::string scriptJson(const nlohmann::json& value);

}  // namespace tovra
