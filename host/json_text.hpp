// JSON as text: validating, compacting and re-laying out a value while keeping
// the exact number and string forms the page sent. No JSON library keeps those
// forms, and the journal file must hold them, so this scanner is our own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra::json {

inline constexpr int kUnlimitedDepth = 1 << 30;
// The deepest nesting of arrays and objects that new documents, news caches
// and request arguments may have. The page's records need four levels; the
// limit bounds what a laid-out document costs (indentation grows with depth).
inline constexpr int kMaxDepth = 512;

// True when `text` is exactly one RFC 8259 value, white space around it allowed,
// nested no deeper than `maxDepth` arrays and objects. Strings must be valid
// UTF-8 (escapes may name any code unit). The scanner keeps its own stack
// instead of recursing, so no depth can exhaust the thread's stack.
bool isValid(std::string_view text, int maxDepth = kUnlimitedDepth);

// The value with all white space between tokens removed and the characters
// < > & U+2028 U+2029 inside strings written as \u escapes.
// Precondition: isValid(text).
std::string compact(std::string_view text);

// Appends the value laid out one member or element per line, each nesting
// level indented by one more space than `depth`; {} and [] stay on one line.
// Strings are escaped as in compact(). Precondition: isValid(text).
void layout(std::string_view text, int depth, std::string& out);

// The members of a text that is exactly one JSON object: each member's decoded
// name and the raw text of its value, in file order (duplicates kept).
// Nothing when the text is not one object (an array, null, a BOM ahead, ...).
using Members = std::vector<std::pair<std::string, std::string_view>>;
std::optional<Members> objectMembers(std::string_view text);

// A JSON string literal for any bytes, safe to place inside a script: the
// quotation mark, reverse solidus and control characters escaped, < > &
// U+2028 U+2029 as \u escapes, each byte that is not valid UTF-8 as \ufffd.
std::string quote(std::string_view bytes);

// Rewrites < > & U+2028 U+2029 as \u escapes everywhere in a JSON text. Outside
// strings these characters cannot occur, so this only ever touches strings.
std::string escapeForScript(std::string_view jsonText);

}  // namespace tovra::json
