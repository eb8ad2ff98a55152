// What must hold for any text given to the JSON scanner, shared by the
// differential test and the fuzz target: the scanner accepts exactly what the
// reference parser accepts, and what it accepts keeps its value and its token
// forms through compaction, lay-out and a reopened journal store.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json_text.hpp"
#include "journal_store.hpp"

namespace tovra::test {

// The text as the reference parser should judge it. It reads a NUL byte as the
// end of the input ("1\0x" passes), so every NUL becomes \x01, a control
// character that is invalid wherever NUL is. Two more of its limits are not
// JSON's grammar, and our scanner leaves them to the page on purpose:
// - it refuses escapes of lone surrogates ("\ud800"): inside strings every
//   surrogate escape becomes "\ufffd";
// - it refuses numbers that overflow a double (1e400, a 400-digit integer):
//   outside strings exponent digits become 0 and digit runs longer than 20
//   keep their first and last 10 digits.
// Each change keeps the text valid or invalid as it was (digits stay digits, a
// leading digit stays first), and applies alike to a text and its compact form.
inline std::string referenceForm(std::string_view text) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i] == '\0' ? '\x01' : text[i];
    if (inString) {
      if (c == '"') inString = false;
      if (c != '\\' || i + 1 >= text.size()) {
        out += c;
        continue;
      }
      std::string_view esc = text.substr(i, 6);
      auto hex = [](char h) { return std::string_view("0123456789abcdefABCDEF").find(h) != std::string_view::npos; };
      bool surrogate = esc.size() == 6 && esc[1] == 'u' && (esc[2] == 'd' || esc[2] == 'D') &&
                       std::string_view("89abcdefABCDEF").find(esc[3]) != std::string_view::npos && hex(esc[4]) &&
                       hex(esc[5]);
      if (surrogate) {
        out += "\\ufffd";
        i += 5;
      } else {
        out += esc.substr(0, 2);
        ++i;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      out += c;
    } else if (isDigit(c)) {
      std::size_t end = i;
      while (end < text.size() && isDigit(text[end])) ++end;
      std::string_view run = text.substr(i, end - i);
      bool exponent = false;
      for (std::size_t k = i; k > 0; --k) {
        char before = text[k - 1];
        if (before == '+' || before == '-') continue;
        exponent = (before == 'e' || before == 'E') && k >= 2 && isDigit(text[k - 2]);
        break;
      }
      if (exponent) {
        out.append(run.size(), '0');
      } else if (run.size() > 20) {
        out.append(run.substr(0, 10)).append(run.substr(run.size() - 10));
      } else {
        out.append(run);
      }
      i = end - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Empty when the scanner and the reference agree on `text`, else a reason.
inline std::string agreementFault(std::string_view text) {
  bool ours = json::isValid(text);
  bool reference = nlohmann::json::accept(referenceForm(text));
  if (ours == reference) return {};
  return ours ? "accepted what the reference refuses" : "refused what the reference accepts";
}

// For an accepted text: empty when compaction and lay-out keep the value and
// the exact token forms, else a reason.
inline std::string roundTripFault(std::string_view text) {
  std::string compacted = json::compact(text);
  if (!json::isValid(compacted)) return "compact form does not parse";
  if (json::compact(compacted) != compacted) return "compact form is not stable";
  std::string laid;
  json::layout(text, 1, laid);
  if (!json::isValid(laid)) return "laid-out form does not parse";
  if (json::compact(laid) != compacted) return "laid-out form lost a token";
  auto value = [](std::string_view t) { return nlohmann::json::parse(referenceForm(t)); };
  if (value(compacted) != value(text)) return "compact form has another value";
  return {};
}

}  // namespace tovra::test
