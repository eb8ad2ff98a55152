// libFuzzer target for the JSON scanner: every input must be judged as the
// reference parser judges it, and every accepted input must keep its value
// and token forms through compaction, lay-out and a reopened journal store.
// Built with clang when TOVRA_FUZZ=ON; run by `make fuzz`.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "journal_store.hpp"
#include "json_properties.hpp"

namespace {

// One folder for the whole run, on a memory file system when there is one,
// so the store's synced writes cost little.
const std::string& storePath() {
  // Never destroyed: the exit handler that removes the folder still needs it.
  static const std::string* dir = [] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* made = new std::string(base + "/tovra-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(*made);
    std::atexit([] { std::filesystem::remove_all(*dir); });
    return made;
  }();
  static const std::string* path = new std::string(*dir + "/journal.json");
  return *path;
}

[[noreturn]] void fail(const std::string& why, std::string_view text) {
  std::fprintf(stderr, "%s (%zu bytes)\n", why.c_str(), text.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto fault = tovra::test::agreementFault(text); !fault.empty()) fail(fault, text);
  if (!tovra::json::isValid(text)) return 0;
  if (auto fault = tovra::test::roundTripFault(text); !fault.empty()) fail(fault, text);

  // The store takes what is within the depth limit; it must read back as stored.
  if (!tovra::json::isValid(text, tovra::json::kMaxDepth)) return 0;
  std::filesystem::remove(storePath());
  std::string before;
  {
    tovra::JournalStore store(storePath());
    if (!store.set("j-2026-12-15", text)) fail("the store refused an accepted text", text);
    before = store.all();
  }
  tovra::JournalStore reopened(storePath());
  if (reopened.writeBlocked() || reopened.all() != before) fail("the reopened store differs", text);
  return 0;
}
