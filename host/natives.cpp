#include "natives.hpp"

#include "file_uri.hpp"

#include <algorithm>
#include <thread>

#include "base64.hpp"
#include "journal_names.hpp"
#include "json_text.hpp"
#include "link_check.hpp"
#include "page_scripts.hpp"
#include "platform/files.hpp"

namespace tovra {

std::string hjLoad(const NativeContext& c) { return c.store.all(); }

Result<std::string> hjSave(const NativeContext& c, std::string_view id, std::string_view doc) {
  if (auto saved = c.store.set(id, doc); !saved) return Error{saved.error()};
  return std::string("ok");
}

std::string hjLoadNews(const NativeContext& c) {
  fs::ReadResult read = fs::readFile(c.newsCachePath);
  if (read.status != fs::ReadResult::Status::Ok || !json::isValid(read.data)) return "{}";
  return std::move(read.data);
}

Result<> hjSaveNews(const NativeContext& c, std::string_view cache) {
  if (cache.size() > kNewsCacheLimit || !json::isValid(cache, json::kMaxDepth)) return Error{"invalid news cache"};
  // A cache: not synced, but never left cut short (a full disk keeps the old one).
  return fs::replaceContent(c.newsCachePath, cache);
}

void hjOpen(const NativeContext& c, std::string_view address) {
  // Addresses that fail a test are dropped silently; the page learns nothing.
  if (auto url = allowedLink(address); url && c.openUrl) c.openUrl(*url);
}

Result<std::string> hjImgSave(const NativeContext& c, std::string_view dateKey, std::string_view text) {
  const Error invalid{"invalid image"};
  if (!isDateKey(dateKey) || text.size() > kImageTextLimit) return invalid;
  auto bytes = base64::decode(text);
  if (!bytes || bytes->size() < 3 || (*bytes)[0] != '\xFF' || (*bytes)[1] != '\xD8') return invalid;
  if (auto made = fs::makeDirs(c.imagesPath); !made) return Error{made.error()};
  // Names carry the clock in nanoseconds; two saves in the same reading must
  // not overwrite each other, so a taken name moves on to the next number.
  std::int64_t stamp = c.clock();
  for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
    std::string name = std::string(dateKey) + "-" + std::to_string(stamp) + ".jpg";
    std::string path = fs::join(c.imagesPath, name);
    bool exists = false;
    // Synced: the journal that names the image is, so the image must be on
    // disk before it.
    auto written = fs::writeNewFile(path, *bytes, exists, true);
    if (exists) continue;
    if (!written) {
      // The name was free, so whatever stands there now is this call's own
      // file, cut short (a full disk): no empty or partial image stays.
      (void)fs::removeFile(path);
      return Error{written.error()};
    }
    return name;
  }
  return Error{"no free image name"};
}

Result<std::string> hjImgLoad(const NativeContext& c, std::string_view name) {
  if (!isImageName(name)) return Error{"invalid name"};
  fs::ReadResult read = fs::readFile(fs::join(c.imagesPath, std::string(name)));
  if (read.status != fs::ReadResult::Status::Ok) return Error{read.error};
  return "data:image/jpeg;base64," + base64::encode(read.data);
}

Result<> hjImgDelete(const NativeContext& c, std::string_view name) {
  if (!isImageName(name)) return Error{"invalid name"};
  return fs::removeFile(fs::join(c.imagesPath, std::string(name)));
}

namespace {

// The image kind a file's first bytes announce, as a media type; nothing for
// any other file.
std::optional<std::string_view> imageType(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  // A bitmap: "BM", then the size of its info header at byte 14, one of the
  // sizes that header has ever had.
  if (starts("BM") && bytes.size() >= 18) {
    auto info = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8 |
                static_cast<unsigned char>(bytes[16]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(bytes[17])) << 24;
    if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124) return "image/bmp";
  }
  if (starts("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

}  // namespace

Result<std::string> hjImgFile(std::string_view uri) {
  auto path = pathOfFileUri(uri, kWindowsPaths);
  if (!path) return Error{"path not allowed"};
  const Error invalid{"invalid image"};
  auto size = fs::fileSize(*path);
  if (!size || *size > kDroppedImageLimit) return invalid;
  fs::ReadResult read = fs::readFile(*path);
  if (read.status != fs::ReadResult::Status::Ok) return Error{read.error};
  if (read.data.size() > kDroppedImageLimit) return invalid;
  auto type = imageType(read.data);
  if (!type) return invalid;
  return "data:" + std::string(*type) + ";base64," + base64::encode(read.data);
}

namespace {

// Whether a path's name ends in .htm or .html, in any case.
bool isStatementName(std::string_view path) {
  auto endsWith = [&](std::string_view ext) {
    if (path.size() <= ext.size()) return false;
    auto tail = path.substr(path.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
      char c = tail[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != ext[i]) return false;
    }
    return true;
  };
  return endsWith(".htm") || endsWith(".html");
}

}  // namespace

Result<std::string> hjDropFile(const std::vector<std::string>& dropped, std::string_view uri, std::uint64_t limit) {
  if (std::find(dropped.begin(), dropped.end(), uri) == dropped.end()) return Error{"not dropped"};
  auto path = pathOfFileUri(uri, kWindowsPaths);
  if (!path || !isStatementName(*path)) return Error{"not a statement file"};
  // Sized and read through the one handle opened: a name changed meanwhile
  // cannot swap in another file, and a file that grows is still cut off.
  auto file = fs::File::openRead(*path);
  if (!file) return Error{file.error()};
  if (auto end = file->seek(0, fs::File::From::End); !end) return Error{end.error()};
  auto size = file->tell();
  if (!size) return Error{size.error()};
  if (*size > limit) return Error{"too big"};
  if (auto start = file->seek(0, fs::File::From::Start); !start) return Error{start.error()};
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*size));
  char buffer[65536];
  for (;;) {
    auto n = file->read(buffer, sizeof buffer);
    if (!n) return Error{n.error()};
    if (*n == 0) break;
    if (bytes.size() + *n > limit) return Error{"too big"};
    bytes.append(buffer, *n);
  }
  return base64::encode(bytes);
}

namespace {

std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Whether the bytes are a PNG within the clipboard limits, as far as its
// header tells: the signature, then a whole IHDR chunk with the size. The
// page's decoder judges the rest, as it does for a pasted file.
bool isClipboardPng(std::string_view b) {
  constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  constexpr std::string_view header("\0\0\0\x0dIHDR", 8);
  if (b.size() < 33 || b.size() > kClipboardImageLimit) return false;
  if (b.substr(0, 8) != signature || b.substr(8, 8) != header) return false;
  std::uint32_t width = bigEndian32(b, 16);
  std::uint32_t height = bigEndian32(b, 20);
  return width >= 1 && height >= 1 && width <= kClipboardImageMaxSide && height <= kClipboardImageMaxSide &&
         std::uint64_t{width} * height <= kClipboardImageMaxPixels;
}

}  // namespace

std::string clipboardImageUrl(const ClipboardContent& content) {
  if (isClipboardPng(content.png)) return "data:image/png;base64," + base64::encode(content.png);
  std::size_t tried = 0;
  for (const auto& uri : content.uris) {
    if (tried++ == kClipboardFilesTried) break;
    if (auto url = hjImgFile(uri)) return std::move(url).value();
  }
  return "";
}

void hjClipImage(Bridge& bridge, std::int64_t id) {
  bridge.readClipboardImage([&bridge, id](ClipboardContent content) {
    auto complete = [&bridge, id](std::string_view url) {
      bridge.dispatch([&bridge, script = clipDoneScript(id, url)] { bridge.evaluate(script); });
    };
    // Called from the shell's loop, where nothing may escape; the page is
    // always answered, with "" when the image could not be made into a script.
    try {
      complete(clipboardImageUrl(content));
    } catch (...) {
      try {
        complete("");
      } catch (...) {
      }
    }
  });
}

Downloads::~Downloads() {
  stopping_ = true;
  for (auto& w : workers_) w.thread.join();
}

void Downloads::joinFinished() {
  std::erase_if(workers_, [](Worker& w) {
    if (!*w.done) return false;
    w.thread.join();
    return true;
  });
}

void Downloads::start(std::int64_t id, std::string path) {
  joinFinished();
  ++*underWay_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto run = [this, id, path = std::move(path), done] {
    // The completion may run after this object is gone: it holds only the
    // bridge (whose queue it is in) and the shared count.
    auto complete = [this](std::string script) {
      bridge_.dispatch([&bridge = bridge_, underWay = underWay_, script = std::move(script)] {
        bridge.evaluate(script);
        --*underWay;
      });
    };
    // Nothing may escape a thread (it would end the process), and every
    // download ends with exactly one completion, a failure when it must.
    try {
      auto r = feed_.fetch(path, &stopping_);
      complete(fetchDoneScript(id, r.ok(), r ? *r : r.error()));
    } catch (const std::exception& e) {
      try {
        complete(fetchDoneScript(id, false, std::string("internal error: ") + e.what()));
      } catch (...) {
        --*underWay_;  // not even a short completion could be queued; nothing is owed any more
      }
    }
    *done = true;
  };
  try {
    workers_.reserve(workers_.size() + 1);  // so that the push below cannot throw
    workers_.push_back({std::thread(std::move(run)), done});
  } catch (...) {
    // No thread could be made: the call is rejected, and nothing is under way.
    --*underWay_;
    throw;
  }
}

namespace {

const std::string& text(const Args& a, std::size_t i) { return std::get<std::string>(a[i]); }

// A text result, or the error to reject the call with.
Reply replyOf(Result<std::string> r) {
  if (!r) return Error{r.error()};
  return nlohmann::json(std::move(r).value());
}

// Nothing (null), or the error to reject the call with.
Reply replyOf(Result<> r) {
  if (!r) return Error{r.error()};
  return nlohmann::json(nullptr);
}

}  // namespace

std::optional<backup::Mode> restoreMode(std::string_view name) {
  if (name == "replace") return backup::Mode::Replace;
  if (name == "merge") return backup::Mode::Merge;
  return std::nullopt;
}

void bindNatives(Bridge& bridge, NativeContext& ctx, Downloads& downloads, Tasks& tasks) {
  using P = ParamKind;
  NativeContext* c = &ctx;
  // Binding fails only for an empty function, and none of these is empty.
  auto bind = [&bridge](const char* name, Native native) { (void)bridge.bind(name, std::move(native)); };
  bind("hjLoad", {{}, [c](const Args&) -> Reply { return nlohmann::json(hjLoad(*c)); }});
  bind("hjSave", {{P::Text, P::Text}, [c](const Args& a) { return replyOf(hjSave(*c, text(a, 0), text(a, 1))); }});
  bind("hjLoadNews", {{}, [c](const Args&) -> Reply { return nlohmann::json(hjLoadNews(*c)); }});
  bind("hjSaveNews", {{P::Text}, [c](const Args& a) { return replyOf(hjSaveNews(*c, text(a, 0))); }});
  bind("hjFetch", {{P::Integer, P::Text}, [&downloads](const Args& a) {
                downloads.start(std::get<std::int64_t>(a[0]), text(a, 1));
                return replyOf(Result<>());
              }});
  bind("hjOpen", {{P::Text}, [c](const Args& a) {
                hjOpen(*c, text(a, 0));
                return replyOf(Result<>());
              }});
  bind("hjImgSave", {{P::Text, P::Text}, [c](const Args& a) { return replyOf(hjImgSave(*c, text(a, 0), text(a, 1))); }});
  bind("hjImgLoad", {{P::Text}, [c](const Args& a) { return replyOf(hjImgLoad(*c, text(a, 0))); }});
  bind("hjImgDelete", {{P::Text}, [c](const Args& a) { return replyOf(hjImgDelete(*c, text(a, 0))); }});
  bind("hjImgFile", {{P::Text}, [](const Args& a) { return replyOf(hjImgFile(text(a, 0))); }});
  bind("hjDropFile", {{P::Text}, [&bridge](const Args& a) { return replyOf(hjDropFile(bridge.droppedFiles(), text(a, 0))); }});
  bind("hjClipImage", {{P::Integer}, [&bridge](const Args& a) {
                hjClipImage(bridge, std::get<std::int64_t>(a[0]));
                return replyOf(Result<>());
              }});
  bind("hjBackup", {{P::Integer}, [&tasks](const Args& a) {
                tasks.backUp(std::get<std::int64_t>(a[0]));
                return replyOf(Result<>());
              }});
  bind("hjRestoreCheck", {{P::Integer}, [&tasks](const Args& a) {
                tasks.checkRestore(std::get<std::int64_t>(a[0]));
                return replyOf(Result<>());
              }});
  bind("hjRestoreApply", {{P::Integer, P::Text}, [&tasks](const Args& a) {
                auto mode = restoreMode(text(a, 1));
                if (!mode) return replyOf(Result<>(Error{"invalid mode"}));
                tasks.applyRestore(std::get<std::int64_t>(a[0]), *mode);
                return replyOf(Result<>());
              }});
  bind("hjSaveText", {{P::Integer, P::Text, P::Text}, [&tasks](const Args& a) {
                if (text(a, 1) != "csv") return replyOf(Result<>(Error{"invalid kind"}));
                if (text(a, 2).size() > kSavedTextLimit) return replyOf(Result<>(Error{"text too long"}));
                tasks.saveCsv(std::get<std::int64_t>(a[0]), text(a, 2));
                return replyOf(Result<>());
              }});
}

}  // namespace tovra
