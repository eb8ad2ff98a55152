// The browser runtime's version as Windows records it: four dot-separated
// numbers, carried in the name of the folder the runtime is installed in.
// Pure text work, so it is tested on every platform.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

struct RuntimeVersion {
  std::array<std::uint32_t, 4> parts{};
  auto operator<=>(const RuntimeVersion&) const = default;
  std::string text() const;
};

// The oldest runtime whose interfaces the window calls.
inline constexpr RuntimeVersion kOldestRuntime{{86, 0, 616, 0}};

// "120.0.2210.91" → that version; anything else (three or five parts, signs,
// spaces, empty parts, a part over nine digits) → nothing.
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

// The version in the last component of a folder path, '\' or '/' separated
// (a trailing separator is ignored): the whole name ("…\Application\120.0.2210.91")
// or four number parts among other dot-separated parts
// ("Microsoft.WebView2.FixedVersionRuntime.120.0.2210.91.x64"); the last such run wins.
std::optional<RuntimeVersion> versionOfFolder(std::string_view path);

}  // namespace tovra
