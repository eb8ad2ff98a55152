// Crash test of restoring an archive: a child process restores an archive
// into a data folder and is killed with SIGKILL at a random moment. After
// every kill the data folder must hold either the old journal or the new one,
// byte for byte, with every screenshot it names whole; a new store must open
// it and take writes; and a restore run to its end afterwards must succeed and
// leave no temporary file behind. Rounds alternate between replacing and
// merging.
//
//   tovra-crash-restore [--kills N] [--seed S] [--dir FOLDER]
//   tovra-crash-restore --child DATA ARCHIVE replace|merge   (the restoring child)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backup.hpp"
#include "daily_copies.hpp"
#include "journal_store.hpp"

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;
using tovra::backup::Mode;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

std::uint64_t seed = 0;
std::string keptFolder;

[[noreturn]] void fail(long round, const std::string& why) {
  std::fprintf(stderr, "FAIL at round %ld (seed %llu; repeat with --seed %llu): %s\n", round,
               static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), why.c_str());
  std::fprintf(stderr, "the data folder is kept: %s\n", keptFolder.c_str());
  std::exit(1);
}

int child(const std::string& data, const std::string& archive, const std::string& mode) {
  // As the app's store: the restore's write makes the day's copy first.
  tovra::JournalStore store(data + "/journal.json",
                            tovra::backup::dailyCopies([] { return std::string("2026-01-01"); }));
  auto checked = tovra::backup::checkArchive(archive);
  if (!checked) return std::fprintf(stderr, "check: %s\n", checked.error().c_str()), 3;
  auto restored = tovra::backup::restoreArchive(store, data, *checked, mode == "merge" ? Mode::Merge : Mode::Replace,
                                                "test", "2026-01-01T00:00:00Z");
  if (!restored) return std::fprintf(stderr, "restore: %s\n", restored.error().c_str()), 4;
  return 0;
}

// A journal of `days` days from `first`, each naming two screenshots of
// 40 KB; `tag` makes the texts and pictures of one journal its own.
struct Journal {
  std::map<std::string, std::string> docs;    // id -> document
  std::map<std::string, std::string> images;  // name -> bytes
};

Journal makeJournal(int first, int days, const std::string& tag, std::mt19937_64& rng) {
  Journal j;
  j.docs["settings"] = json{{"startBal", tag == "old" ? 1000 : 2000}}.dump();
  for (int d = first; d < first + days; ++d) {
    char date[16];
    std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + d / 28, 1 + d % 28);
    std::vector<std::string> names;
    for (int k = 0; k < 2; ++k) {
      std::string name = std::string(date) + "-" + std::to_string(k + 1) + (tag == "old" ? "1" : "2") + ".jpg";
      std::string bytes = "\xFF\xD8\xFF" + tag + name;
      bytes.resize(40'000);
      for (std::size_t i = 40; i < bytes.size(); ++i) bytes[i] = static_cast<char>(rng());
      j.images[name] = bytes;
      names.push_back(name);
    }
    j.docs[std::string("j-") + date] =
        json{{"date", date}, {"text", tag + " " + date}, {"imgs", names},
             {"updated", (tag == "old" ? "2026-06-01T00:00:0" : "2026-06-01T00:00:1") + std::to_string(d % 10) + "Z"}}
            .dump();
  }
  return j;
}

// A data folder holding `j`, written through the store.
void lay(const std::string& folder, const Journal& j) {
  fsys::remove_all(folder);
  fsys::create_directories(folder + "/images");
  tovra::JournalStore store(folder + "/journal.json");
  if (!store.replaceAll(j.docs)) std::fprintf(stderr, "cannot lay out %s\n", folder.c_str()), std::exit(2);
  for (const auto& [name, bytes] : j.images) writeFile(folder + "/images/" + name, bytes);
}

// What a restore of `archive` into a folder holding `old` makes: journal text and screenshots.
struct Outcome {
  std::string text;
  std::map<std::string, std::string> images;  // named by the journal
};

std::map<std::string, std::string> imagesNamedIn(const std::string& folder, const std::string& text) {
  std::map<std::string, std::string> out;
  // Held in a variable: a range over items() of a temporary outlives it.
  const json parsed = json::parse(text);
  for (auto& [id, doc] : parsed.items())
    if (doc.is_object() && doc.contains("imgs"))
      for (const auto& name : doc["imgs"]) out[name] = readFile(folder + "/images/" + name.get<std::string>());
  return out;
}

std::vector<std::string> strays(const std::string& folder) {
  std::vector<std::string> out;
  for (const char* sub : {"/images", "/backups"}) {
    std::error_code none;
    for (const auto& e : fsys::directory_iterator(folder + sub, none))
      if (e.path().extension() == ".tmp") out.push_back(e.path().string());
  }
  return out;
}

pid_t spawnChild(const std::string& self, const std::string& data, const std::string& archive, Mode mode) {
  std::vector<std::string> args{self, "--child", data, archive, mode == Mode::Merge ? "merge" : "replace"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) std::perror("spawn"), std::exit(2);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") return child(argv[2], argv[3], argv[4]);
  long kills = 24;
  seed = std::random_device{}() * 0x100000000ull + std::random_device{}();
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--kills" && more) kills = std::stol(argv[++i]);
    else if (a == "--seed" && more) seed = std::stoull(argv[++i]);
    else if (a == "--dir" && more) dir = argv[++i];
    else return std::fprintf(stderr, "usage: tovra-crash-restore [--kills N] [--seed S] [--dir FOLDER]\n"), 2;
  }
  if (dir.empty()) {
    std::string tmpl = (fsys::temp_directory_path() / "tovra-crash-restore-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  const std::string self = fsys::canonical("/proc/self/exe").string();
  const std::string data = dir + "/data", archive = dir + "/archive.zip";
  keptFolder = data;
  std::printf("crash restore test: %ld kills, seed %llu, folder %s\n", kills, static_cast<unsigned long long>(seed),
              dir.c_str());
  std::fflush(stdout);
  std::mt19937_64 rng(seed);

  // Old and new journals overlap by half their days, so a merge keeps some
  // old days, takes some new ones, and replaces some screenshots.
  const Journal oldJournal = makeJournal(0, 12, "old", rng), newJournal = makeJournal(6, 12, "new", rng);
  lay(dir + "/source", newJournal);
  {
    tovra::JournalStore source(dir + "/source/journal.json");
    auto made = tovra::backup::writeArchive(source.fileText(), dir + "/source/images", archive, "test", "2026");
    if (!made) return std::fprintf(stderr, "archive: %s\n", made.error().c_str()), 2;
  }

  // The outcome of each mode, and how long an uninterrupted restore takes.
  std::map<Mode, Outcome> outcomes;
  Outcome before;
  // How long whole restores from the old journal took: kills fall within
  // their median, which follows the machine's load.
  std::vector<Clock::duration> took;
  auto median = [&] {
    auto sorted = took;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  };
  for (Mode mode : {Mode::Replace, Mode::Merge}) {
    lay(data, oldJournal);
    before = {readFile(data + "/journal.json"), imagesNamedIn(data, readFile(data + "/journal.json"))};
    auto started = Clock::now();
    pid_t pid = spawnChild(self, data, archive, mode);
    int status = 0;
    ::waitpid(pid, &status, 0);
    took.push_back(Clock::now() - started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(0, "an uninterrupted restore failed");
    std::string text = readFile(data + "/journal.json");
    outcomes[mode] = {text, imagesNamedIn(data, text)};
  }
  if (outcomes[Mode::Replace].text == before.text || outcomes[Mode::Merge].text == before.text)
    fail(0, "a restore left the journal as it was");

  long landedOld = 0, landedNew = 0, withStrays = 0;
  auto began = Clock::now();
  for (long round = 1; round <= kills; ++round) {
    Mode mode = round % 2 ? Mode::Replace : Mode::Merge;
    const Outcome& after = outcomes[mode];
    lay(data, oldJournal);
    // A quarter of the kills fall anywhere in a restore's time, a quarter in
    // its later half, half around its end, where the journal is swapped.
    Clock::rep span = median().count(), from = 0, to = span;
    if (round % 4 == 1) from = span / 2;
    if (round % 4 >= 2) from = span * 8 / 10, to = span * 12 / 10;
    auto killAt = Clock::now() + Clock::duration(std::uniform_int_distribution<Clock::rep>(from, to)(rng));
    pid_t pid = spawnChild(self, data, archive, mode);
    std::this_thread::sleep_until(killAt);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    // The old journal or the new one, whole, with every screenshot it names.
    std::string text = readFile(data + "/journal.json");
    const Outcome* now = text == before.text ? &before : text == after.text ? &after : nullptr;
    if (!now) fail(round, "journal.json is neither the old journal nor the new one (" + std::to_string(text.size()) + " bytes)");
    (now == &before ? landedOld : landedNew)++;
    if (imagesNamedIn(data, text) != now->images) fail(round, "a screenshot the journal names is missing or differs");
    if (!strays(data).empty()) ++withStrays;
    // A safety copy under its own name is a whole archive.
    std::error_code none;
    for (const auto& e : fsys::directory_iterator(data + "/backups", none))
      if (e.path().extension() == ".zip")
        if (auto safety = tovra::backup::checkArchive(e.path().string()); !safety)
          fail(round, "the safety copy " + e.path().filename().string() + " is refused: " + safety.error());

    // A new store opens it and takes writes.
    {
      tovra::JournalStore store(data + "/journal.json");
      if (store.writeBlocked()) fail(round, "the journal blocks writes: " + *store.writeBlocked());
      if (json::parse(store.all()) != json::parse(text)) fail(round, "a new store reads another journal");
    }
    // A restore run to its end succeeds and clears what the kill left.
    auto started = Clock::now();
    pid = spawnChild(self, data, archive, mode);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (now == &before) took.push_back(Clock::now() - started);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(round, "the restore after the kill failed");
    if (readFile(data + "/journal.json") != after.text) fail(round, "the restore after the kill made another journal");
    if (auto left = strays(data); !left.empty()) fail(round, "a temporary file stayed: " + left.front());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::printf("passed: %ld kills (%ld left the old journal, %ld the new one, %ld left temporary files), "
              "a restore takes %.0f ms (median), %.1f s (seed %llu)\n",
              kills, landedOld, landedNew, withStrays, std::chrono::duration<double, std::milli>(median()).count(),
              seconds, static_cast<unsigned long long>(seed));
  fsys::remove_all(dir);
  return 0;
}
