/*
 * Converts between bytes and Base64 text through 24-bit groups, three bytes against four
 * characters. Both directions share one alphabet: encode indexes it, while decode looks characters
 * up in its inverse, built at compile time.
 */
#include "base64.hpp"

#include <array>
#include <cstdint>

namespace tovra::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeTable() {
  std::array<std::int8_t, 256> t{};
  // Zero is the value of 'A', so -1 has to mark the characters outside the alphabet.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kTable = makeTable();

}  // namespace

std::optional<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;   // characters of the current group, fill included
  int padding = 0;  // "=" seen in the current group
  bool ended = false;  // a group with fill closed the text
  for (char ch : text) {
    if (ch == '\n' || ch == '\r') continue;
    if (ended) return std::nullopt;
    if (ch == '=') {
      // Fill may only stand in the last two places of a group.
      if (filled < 2) return std::nullopt;
      ++padding;
    } else {
      std::int8_t v = kTable[static_cast<unsigned char>(ch)];
      // Refuses data after fill within a group, as in "QQ=A".
      if (v < 0 || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    if (++filled < 4) continue;
    // Fill was counted but not shifted in, so this lines the group up to 24 bits: "QUI=" holds 18
    // bits, moves up 6 and yields "AB".
    group <<= 6 * padding;
    out += static_cast<char>(group >> 16 & 0xFF);
    if (padding < 2) out += static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
    ended = padding > 0;
    group = 0;
    filled = 0;
    padding = 0;
  }
  // The text ended inside a group; empty text passes and gives an empty string.
  if (filled != 0) return std::nullopt;
  return out;
}

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Without the unsigned step, a byte from 0x80 up could sign-extend over its neighbours in the
  // group.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t g = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[g >> s & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t g = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[g >> 18 & 63];
    out += kAlphabet[g >> 12 & 63];
    out += rest == 2 ? kAlphabet[g >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace tovra::base64
