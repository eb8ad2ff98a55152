/*
 * Checks JSON in a single pass and rewrites it without building a tree. `scan` tracks the grammar
 * and hands byte ranges of the input to a callback; validation ignores them, while compacting,
 * layout and member splitting each react to them in order. Tokens are handed out before the rest
 * of the text has been checked, so output may already exist when a later fault appears. `quote`
 * and `escapeForScript` do not go through the scanner, but share its string escaping with the
 * token writers.
 */
#include "json_text.hpp"

#include <cstdint>

#include "chars.hpp"

namespace tovra::json {
namespace {

enum class Tok { Open, Close, Colon, Comma, String, Scalar };

// The range is half-open and indexes the scanned text, so a string token includes both its
// quotation marks.
struct Token {
  Tok kind;
  std::size_t begin;
  std::size_t end;
  int depth;  // nesting depth around the token (an opening token: before it opens)
};

using chars::isDigit;
using chars::isHex;

bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length of the valid UTF-8 sequence at s[i] (1..4), or 0 when it is not one.
// Rejects overlong forms, encoded surrogates and code points past U+10FFFF.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  // Past the end a byte reads as -1, which lies below every continuation range, so a sequence cut
  // short gives 0. The first byte must exist: -1 there would pass the ASCII test below.
  auto at = [&](std::size_t k) -> int {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
  };
  int c = at(0);
  auto cont = [&](std::size_t k, int lo = 0x80, int hi = 0xBF) {
    int b = at(k);
    return b >= lo && b <= hi;
  };
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only encode values below 0x80, which fit in one
  // byte.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  // The narrowed second byte enforces the smallest three-byte value: E0 A0 80 is U+0800.
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
  // Stopping at 9F keeps surrogates out, since ED A0 80 would be U+D800.
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  // The upper end of the range: F4 8F BF BF is U+10FFFF.
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// End of the string token starting at the quotation mark s[i], or npos.
std::size_t scanString(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string_view::npos;
    if (c == '\\') {
      if (i + 1 >= s.size()) return std::string_view::npos;
      char e = s[i + 1];
      if (e == 'u') {
        // With the backslash at i, the four digits occupy i + 2 to i + 5, so the last of them must
        // lie inside the text.
        if (i + 5 >= s.size()) return std::string_view::npos;
        for (std::size_t k = 2; k < 6; ++k)
          if (!isHex(s[i + k])) return std::string_view::npos;
        i += 6;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                 e == 'r' || e == 't') {
        // Both characters are skipped together, so an escaped quotation mark does not end the
        // string.
        i += 2;
      } else {
        return std::string_view::npos;
      }
      continue;
    }
    std::size_t n = utf8Length(s, i);
    if (n == 0) return std::string_view::npos;
    i += n;
  }
  return std::string_view::npos;
}

// End of the number token at s[i], or npos: -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?
std::size_t scanNumber(std::string_view s, std::size_t i) {
  auto digit = [&](std::size_t k) { return k < s.size() && isDigit(s[k]); };
  if (i < s.size() && s[i] == '-') ++i;
  if (!digit(i)) return std::string_view::npos;
  // A leading zero ends the integer part at once. For 012 the token is just 0, and `scan` then
  // refuses the 1 because no value may follow directly.
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digit(i)) return std::string_view::npos;
    while (digit(i)) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return std::string_view::npos;
    while (digit(i)) ++i;
  }
  return i;
}

std::size_t scanLiteral(std::string_view s, std::size_t i) {
  // Only the prefix is compared. With nullx the token ends after null, and the x fails in the next
  // state of `scan`.
  for (std::string_view word : {"true", "false", "null"})
    if (s.substr(i, word.size()) == word) return i + word.size();
  return std::string_view::npos;
}

// Walks the text token by token, checking the grammar with an explicit stack,
// and hands every token to `emit`. Returns false at the first fault, and when
// the nesting goes deeper than `maxDepth`.
template <class Emit>
bool scan(std::string_view s, Emit&& emit, int maxDepth = kUnlimitedDepth) {
  // The OrClose states are entered only straight after an opening bracket. After a comma the plain
  // state applies, so [1,] fails: the bracket is then tried as a literal.
  enum class Want { Value, ValueOrClose, Key, KeyOrClose, Colon, CommaOrClose, End };
  std::vector<char> stack;  // '{' or '['
  Want want = Want::Value;
  std::size_t i = 0;
  auto afterValue = [&] { want = stack.empty() ? Want::End : Want::CommaOrClose; };
  auto depth = [&] { return static_cast<int>(stack.size()); };
  // Only "]" closes an array and only "}" an object; anything else is a fault.
  auto close = [&](char c) {
    // Other characters map to '\0', which is never on the stack, so they cannot match an opener.
    char opener = c == '}' ? '{' : c == ']' ? '[' : '\0';
    if (stack.empty() || opener != stack.back()) return false;
    // Popping before emitting gives a closing token the same depth as its opening token, which
    // `layout` and `objectMembers` rely on.
    stack.pop_back();
    emit(Token{Tok::Close, i, i + 1, depth()});
    ++i;
    afterValue();
    return true;
  };
  for (;;) {
    while (i < s.size() && isWs(s[i])) ++i;
    // Empty or blank text ends here while a value is still wanted, so it is refused.
    if (i == s.size()) return want == Want::End;
    char c = s[i];
    switch (want) {
      case Want::End:
        return false;
      case Want::Colon:
        if (c != ':') return false;
        emit(Token{Tok::Colon, i, i + 1, depth()});
        ++i;
        want = Want::Value;
        break;
      case Want::CommaOrClose:
        if (c == ',') {
          emit(Token{Tok::Comma, i, i + 1, depth()});
          ++i;
          // The stack cannot be empty here, because `afterValue` chooses this state only inside an
          // array or object.
          want = stack.back() == '{' ? Want::Key : Want::Value;
        } else if (!close(c)) {
          return false;
        }
        break;
      case Want::Key:
      case Want::KeyOrClose: {
        if (want == Want::KeyOrClose && c == '}') {
          close(c);
          break;
        }
        if (c != '"') return false;
        std::size_t end = scanString(s, i);
        if (end == std::string_view::npos) return false;
        emit(Token{Tok::String, i, end, depth()});
        i = end;
        want = Want::Colon;
        break;
      }
      case Want::Value:
      case Want::ValueOrClose: {
        if (want == Want::ValueOrClose && c == ']') {
          close(c);
          break;
        }
        if (c == '{' || c == '[') {
          // Tested before the push: with a limit of 1, [] passes and [[]] fails at its second
          // bracket; with 0 only strings and scalars pass.
          if (depth() >= maxDepth) return false;
          emit(Token{Tok::Open, i, i + 1, depth()});
          stack.push_back(c);
          ++i;
          want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
          break;
        }
        std::size_t end;
        Tok kind = Tok::Scalar;
        if (c == '"') {
          end = scanString(s, i);
          kind = Tok::String;
        } else if (c == '-' || isDigit(c)) {
          end = scanNumber(s, i);
        } else {
          end = scanLiteral(s, i);
        }
        if (end == std::string_view::npos) return false;
        emit(Token{kind, i, end, depth()});
        i = end;
        afterValue();
        break;
      }
    }
  }
}

// Appends a string token, rewriting the characters a script must not see raw.
void appendString(std::string_view tok, std::string& out) {
  for (std::size_t i = 0; i < tok.size(); ++i) {
    char c = tok[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      // The separators are matched as their three UTF-8 bytes, E2 80 A8 and E2 80 A9. The loop's
      // own increment adds the third step past them.
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < tok.size() && tok[i + 1] == '\x80' &&
               (tok[i + 2] == '\xA8' || tok[i + 2] == '\xA9')) {
      out += tok[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
}

// Everything but strings is copied byte for byte, so 1.50 stays 1.50.
void appendToken(std::string_view s, const Token& t, std::string& out) {
  std::string_view text = s.substr(t.begin, t.end - t.begin);
  if (t.kind == Tok::String)
    appendString(text, out);
  else
    out += text;
}

// Splits the code point into six-bit groups behind a length-marking first byte: U+20AC becomes E2
// 82 AC. Surrogates must be replaced beforehand, as `decodeString` does.
void appendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads four digits, highest first, so 00e9 gives 233. It checks neither bounds nor digits and
// relies on `scanString` having accepted the token.
std::uint32_t hex4(std::string_view s, std::size_t i) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    char c = s[i + k];
    v = v * 16 + static_cast<std::uint32_t>(chars::hexValue(c));
  }
  return v;
}

// Decodes a valid string token (quotes included). A lone surrogate escape has
// no UTF-8 form and becomes U+FFFD.
std::string decodeString(std::string_view tok) {
  std::string out;
  for (std::size_t i = 1; i + 1 < tok.size(); ++i) {
    char c = tok[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = tok[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t cp = hex4(tok, i + 1);
        // Leaves i on the last digit; the loop increment then moves past the escape.
        i += 4;
        // A second escape needs six more characters before the closing quotation mark. If it is
        // not a low surrogate, i stays put and the next round decodes it by itself.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < tok.size() && tok[i + 1] == '\\' &&
            tok[i + 2] == 'u') {
          std::uint32_t lo = hex4(tok, i + 3);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        appendUtf8(cp, out);
        break;
      }
      default: out += e; break;  // " \ /
    }
  }
  return out;
}

}  // namespace

bool isValid(std::string_view text, int maxDepth) {
  return scan(text, [](const Token&) {}, maxDepth);
}

std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The scan result is dropped, so for invalid text the tokens before the fault would come back as
  // if complete.
  scan(text, [&](const Token& t) { appendToken(text, t, out); });
  return out;
}

// The line break after an opening bracket waits for the next token, which keeps empty containers
// on one line. At depth 0, {"a":[1]} becomes five lines indented by 0, 1, 2, 1 and 0 spaces.
// Nothing is written before the first token, so the caller places the start.
void layout(std::string_view text, int depth, std::string& out) {
  bool justOpened = false;
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth + level), ' ');
  };
  scan(text, [&](const Token& t) {
    if (justOpened && t.kind != Tok::Close) newline(t.depth);
    switch (t.kind) {
      case Tok::Open:
        out += text[t.begin];
        justOpened = true;
        // Returning skips the reset at the end of the callback, so the flag survives until the
        // next token.
        return;
      case Tok::Close:
        if (!justOpened) newline(t.depth);
        out += text[t.begin];
        break;
      case Tok::Colon:
        out += ": ";
        break;
      case Tok::Comma:
        out += ',';
        newline(t.depth);
        break;
      default:
        appendToken(text, t, out);
    }
    justOpened = false;
  });
}

std::optional<Members> objectMembers(std::string_view text) {
  enum class Next { Open, Name, Colon, ValueStart, ValueEnd };
  Members members;
  Next next = Next::Open;
  bool isObject = false;
  std::string name;
  std::size_t valueBegin = 0;
  bool ok = scan(text, [&](const Token& t) {
    if (next == Next::Open) {
      isObject = t.kind == Tok::Open && text[t.begin] == '{';
      next = Next::Name;
      return;
    }
    // Only tokens at depth 1 belong to the object itself: its names, colons,
    // commas, and the first and last token of every member value.
    if (!isObject || t.depth != 1 || t.kind == Tok::Comma) return;
    switch (next) {
      case Next::Name:
        name = decodeString(text.substr(t.begin, t.end - t.begin));
        next = Next::Colon;
        break;
      case Next::Colon:
        next = Next::ValueStart;
        break;
      case Next::ValueStart:
        valueBegin = t.begin;
        // A container's inner tokens are deeper and get filtered out, so the next token seen is
        // its own closing bracket. In {"a":[1,2]} the value therefore spans [1,2] whole.
        if (t.kind == Tok::Open) {
          next = Next::ValueEnd;
          break;
        }
        [[fallthrough]];
      case Next::ValueEnd:
        // The value is a view into `text`, whose storage must outlive the returned members.
        members.emplace_back(std::move(name), text.substr(valueBegin, t.end - valueBegin));
        name.clear();
        next = Next::Name;
        break;
      case Next::Open:
        break;
    }
  });
  // Members gathered before a fault are discarded, so a broken object never yields a partial list.
  if (!ok || !isObject) return std::nullopt;
  return members;
}

std::string quote(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  for (std::size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      std::size_t n = utf8Length(bytes, i);
      // Only one byte is consumed, so decoding resumes at the very next byte and valid characters
      // after a bad one survive.
      if (n == 0) {
        out += "\\ufffd";
        ++i;
        continue;
      }
      // The sequence is passed whole, because `appendString` recognises U+2028 and U+2029 only
      // with all three bytes present.
      appendString(bytes.substr(i, n), out);
      i += n;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          appendString(bytes.substr(i, 1), out);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

std::string escapeForScript(std::string_view jsonText) {
  std::string out;
  out.reserve(jsonText.size());
  appendString(jsonText, out);
  return out;
}

}  // namespace tovra::json
