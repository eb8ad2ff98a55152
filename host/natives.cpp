#include "natives.hpp"

#include <thread>

#include "base64.hpp"
#include "json_text.hpp"
#include "link_check.hpp"
#include "page_scripts.hpp"
#include "platform/files.hpp"

namespace tovra {
namespace {

bool digitsAt(std::string_view s, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The date-key part of both patterns: DDDD-DD-DD (form only, not a real date).
bool startsWithDateKey(std::string_view s) {
  return s.size() >= 10 && digitsAt(s, 0, 4) && s[4] == '-' && digitsAt(s, 5, 2) && s[7] == '-' &&
         digitsAt(s, 8, 2);
}

}  // namespace

bool isDateKey(std::string_view s) { return s.size() == 10 && startsWithDateKey(s); }

bool isImageName(std::string_view s) {
  // DDDD-DD-DD-<1..20 digits>.jpg
  constexpr std::string_view ext = ".jpg";
  if (!startsWithDateKey(s) || s.size() < 10 + 1 + 1 + ext.size() || s[10] != '-') return false;
  if (s.substr(s.size() - ext.size()) != ext) return false;
  std::size_t digits = s.size() - 11 - ext.size();
  return digits >= 1 && digits <= 20 && digitsAt(s, 11, digits);
}

std::string hjLoad(const NativeContext& c) { return c.store.all(); }

TextOrError hjSave(const NativeContext& c, std::string_view id, std::string_view doc) {
  if (auto err = c.store.set(id, doc)) return {"", err};
  return {"ok", std::nullopt};
}

std::string hjLoadNews(const NativeContext& c) {
  fs::ReadResult read = fs::readFile(c.newsCachePath);
  if (read.status != fs::ReadResult::Status::Ok || !json::isValid(read.data)) return "{}";
  return std::move(read.data);
}

std::optional<std::string> hjSaveNews(const NativeContext& c, std::string_view cache) {
  if (cache.size() > kNewsCacheLimit || !json::isValid(cache)) return "invalid news cache";
  std::string tmp = c.newsCachePath + ".tmp";
  if (auto err = fs::writeFile(tmp, cache)) return err;
  return fs::replace(tmp, c.newsCachePath);
}

void hjOpen(const NativeContext& c, std::string_view address) {
  // Addresses that fail a test are dropped silently; the page learns nothing.
  if (auto url = allowedLink(address); url && c.openUrl) c.openUrl(*url);
}

TextOrError hjImgSave(const NativeContext& c, std::string_view dateKey, std::string_view text) {
  const TextOrError invalid{"", "invalid image"};
  if (!isDateKey(dateKey) || text.size() > kImageTextLimit) return invalid;
  auto bytes = base64::decode(text);
  if (!bytes || bytes->size() < 3 || (*bytes)[0] != '\xFF' || (*bytes)[1] != '\xD8') return invalid;
  if (auto err = fs::makeDirs(c.imagesPath)) return {"", err};
  // Names carry the clock in nanoseconds; two saves in the same reading must
  // not overwrite each other, so a taken name moves on to the next number.
  std::int64_t stamp = c.clock();
  for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
    std::string name = std::string(dateKey) + "-" + std::to_string(stamp) + ".jpg";
    bool exists = false;
    auto err = fs::writeNewFile(fs::join(c.imagesPath, name), *bytes, exists);
    if (exists) continue;
    if (err) return {"", err};
    return {name, std::nullopt};
  }
  return {"", "no free image name"};
}

TextOrError hjImgLoad(const NativeContext& c, std::string_view name) {
  if (!isImageName(name)) return {"", "invalid name"};
  fs::ReadResult read = fs::readFile(fs::join(c.imagesPath, std::string(name)));
  if (read.status != fs::ReadResult::Status::Ok) return {"", read.error};
  return {"data:image/jpeg;base64," + base64::encode(read.data), std::nullopt};
}

std::optional<std::string> hjImgDelete(const NativeContext& c, std::string_view name) {
  if (!isImageName(name)) return "invalid name";
  return fs::removeFile(fs::join(c.imagesPath, std::string(name)));
}

void Downloads::start(std::int64_t id, std::string path) {
  ++underWay_;
  std::thread([this, id, path = std::move(path)] {
    FeedResult r = feed_.fetch(path);
    std::string script = fetchDoneScript(id, r.ok, r.text);
    bridge_.dispatch([this, script = std::move(script)] {
      bridge_.evaluate(script);
      --underWay_;
    });
  }).detach();
}

namespace {

const std::string& text(const std::vector<Arg>& a, std::size_t i) { return std::get<std::string>(a[i]); }

Results valueAndError(TextOrError r) {
  return {Result::of(std::move(r.text)), Result::err(std::move(r.error))};
}

}  // namespace

void bindNatives(Bridge& bridge, NativeContext& ctx, Downloads& downloads) {
  using P = ParamKind;
  NativeContext* c = &ctx;
  bridge.bind("hjLoad", {{}, 1, [c](auto&) { return Results{Result::of(hjLoad(*c))}; }});
  bridge.bind("hjSave", {{P::Text, P::Text}, 2, [c](auto& a) { return valueAndError(hjSave(*c, text(a, 0), text(a, 1))); }});
  bridge.bind("hjLoadNews", {{}, 1, [c](auto&) { return Results{Result::of(hjLoadNews(*c))}; }});
  bridge.bind("hjSaveNews", {{P::Text}, 1, [c](auto& a) { return Results{Result::err(hjSaveNews(*c, text(a, 0)))}; }});
  bridge.bind("hjFetch", {{P::Integer, P::Text}, 0, [&downloads](auto& a) {
                downloads.start(std::get<std::int64_t>(a[0]), text(a, 1));
                return Results{};
              }});
  bridge.bind("hjOpen", {{P::Text}, 0, [c](auto& a) {
                hjOpen(*c, text(a, 0));
                return Results{};
              }});
  bridge.bind("hjImgSave", {{P::Text, P::Text}, 2, [c](auto& a) { return valueAndError(hjImgSave(*c, text(a, 0), text(a, 1))); }});
  bridge.bind("hjImgLoad", {{P::Text}, 2, [c](auto& a) { return valueAndError(hjImgLoad(*c, text(a, 0))); }});
  bridge.bind("hjImgDelete", {{P::Text}, 1, [c](auto& a) { return Results{Result::err(hjImgDelete(*c, text(a, 0)))}; }});
}

}  // namespace tovra
