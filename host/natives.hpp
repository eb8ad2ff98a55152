// The native functions the page calls through the bridge, and their binding.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge.hpp"
#include "feed_client.hpp"
#include "journal_store.hpp"
#include "platform/files.hpp"
#include "result.hpp"
#include "tasks.hpp"

namespace tovra {

// Hands an allowed web address to the user's browser (platform code).
using UrlOpener = std::function<void(const std::string&)>;

inline constexpr std::size_t kNewsCacheLimit = 16'777'216;
inline constexpr std::size_t kImageTextLimit = 25'165'824;

// What the functions work on, captured at start-up.
struct NativeContext {
  JournalStore& store;
  std::string newsCachePath;
  std::string imagesPath;
  const FeedClient& feed;
  UrlOpener openUrl;
  // Unix time in nanoseconds, for image names; replaceable in tests.
  std::function<std::int64_t()> clock = fs::unixNanos;
};

std::string hjLoad(const NativeContext& c);
Result<std::string> hjSave(const NativeContext& c, std::string_view id, std::string_view doc);
std::string hjLoadNews(const NativeContext& c);
Result<> hjSaveNews(const NativeContext& c, std::string_view cache);
void hjOpen(const NativeContext& c, std::string_view address);
Result<std::string> hjImgSave(const NativeContext& c, std::string_view dateKey, std::string_view base64);
Result<std::string> hjImgLoad(const NativeContext& c, std::string_view name);
Result<> hjImgDelete(const NativeContext& c, std::string_view name);

// The largest image file a drop may bring.
inline constexpr std::uint64_t kDroppedImageLimit = 64ull << 20;

// An image file the user dropped on the window, named by its file: URI, as a
// data URL: for a browser engine that hands the page a dropped file's address
// but not the file. Only a regular file of at most kDroppedImageLimit bytes
// that starts as a PNG, JPEG, GIF, BMP or WebP image is read; anything else is
// "invalid image", and an address that names no local file "path not allowed".
Result<std::string> hjImgFile(std::string_view uri);

// The largest statement a drop may bring (as the import's file button allows).
inline constexpr std::uint64_t kDroppedStatementLimit = 128ull << 20;

// A MetaTrader statement the user dropped on the window, named by its file:
// URI, as Base64 of its bytes (the page decodes it: it may be UTF-16): for a
// browser engine that hands the page a dropped file's address but not the
// file. Read only when the URI is one of `dropped` (the shell's record of the
// last drop), it names a local file whose name ends in .htm or .html (in any
// case), and that is a regular file (a link is followed) of at most `limit`
// bytes. Else the reason: "not dropped", "not a statement file", "too big",
// or the read's own error (a folder or a FIFO: "... not a regular file").
Result<std::string> hjDropFile(const std::vector<std::string>& dropped, std::string_view uri,
                               std::uint64_t limit = kDroppedStatementLimit);

// The clipboard's image as a data URL, from what a shell read: its PNG, when
// that starts as a PNG whose header gives a size within the clipboard limits
// (kClipboardImageLimit, kClipboardImageMaxSide, kClipboardImageMaxPixels);
// else the first of the first kClipboardFilesTried addresses that hjImgFile
// accepts; else "".
inline constexpr std::size_t kClipboardFilesTried = 8;
std::string clipboardImageUrl(const ClipboardContent& content);

// hjClipImage(id): asks the shell for the clipboard's image and returns at
// once; the answer reaches the page through the dispatch queue as
// window.__hjClipDone(id, dataUrl), "" when the clipboard holds no image.
// For a browser engine that does not hand the page a pasted image (WebKitGTK).
void hjClipImage(Bridge& bridge, std::int64_t id);

// Downloads under way; each ends with one completion script in the page.
// Each runs on a thread that this object owns: its destructor stops the
// transfers still running and joins every thread, so no download outlives the
// bridge and shell it hands its completion to (destroy this first).
class Downloads {
 public:
  Downloads(Bridge& bridge, const FeedClient& feed) : bridge_(bridge), feed_(feed) {}
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // UI thread: starts the download on a thread of its own and returns at once.
  void start(std::int64_t id, std::string path);
  // Started but whose completion has not run in the page yet (UI thread).
  int underWay() const { return underWay_->load(); }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void joinFinished();

  Bridge& bridge_;
  const FeedClient& feed_;
  std::shared_ptr<std::atomic<int>> underWay_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> stopping_{false};
  std::vector<Worker> workers_;
};

// The restore mode the page names: "replace" or "merge"; nothing for any other text.
std::optional<backup::Mode> restoreMode(std::string_view name);

// Binds the native functions in their fixed order. The four tasks (hjBackup,
// hjRestoreCheck, hjRestoreApply, hjSaveText) answer null at once and end with
// their completion (see tasks.hpp); a mode or kind they do not know, or a text
// past kSavedTextLimit, rejects the call itself and starts nothing.
void bindNatives(Bridge& bridge, NativeContext& ctx, Downloads& downloads, Tasks& tasks);

}  // namespace tovra
