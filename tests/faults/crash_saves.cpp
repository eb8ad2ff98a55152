// Crash test of the journal's saves: tovra-bridge serves a stream of hjSave
// calls and is killed with SIGKILL at random moments, sometimes while it is
// still starting (reading journal.json and writing journal.json.bak). After
// every kill the data folder is checked:
//
//   - journal.json parses, and holds exactly the documents acknowledged so far
//     plus, possibly, some of the saves sent but not answered yet, taken in the
//     order they were sent (the host writes the whole journal at each save, so
//     the file is always the state after some prefix of the requests). So it
//     never holds fewer documents than at the last acknowledged save, every
//     acknowledged document has its last acknowledged text, and an unanswered
//     save shows either its old or its new text, nothing else;
//   - no journal.json.unreadable-* (the restart never sets the file aside);
//   - journal.json.bak, once there, stays there and is a whole journal: the one
//     the last start read, or the backup from before it; a start that moves
//     it to .bak.1 first (the journal had shrunk to less than half of it) and
//     is killed before the new one is written leaves it whole as .bak.1;
//   - a daily copy (backups/journal-YYYY-MM-DD.json, made before the first
//     save of each local day: the copies are removed before each start, so
//     every run makes one) is whole: the run's first is the journal that
//     start read, and one of a later day (the run went past local midnight)
//     the journal as some save of that run found it; a copy cut short only
//     ever stands under its temporary name. Which copy is which is told by
//     the names' order, not by the test's clock, so a run at any hour checks
//     the same.
//
// Each restart first asks hjLoad and compares its answer with the file.
// Randomness comes from one seed, printed at the start and with any failure;
// --seed repeats a run. The data folder of a failed run is kept.
//
//   tovra-crash-saves [--kills N] [--seed S] [--bridge PATH] [--dir FOLDER]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

// The journal as the test sees it: document id -> document.
using Journal = std::map<std::string, json>;

struct Options {
  long kills = 100;
  std::uint64_t seed = std::random_device{}() * 0x100000000ull + std::random_device{}();
  std::string bridge = TOVRA_BRIDGE_EXE;
  std::string dir;  // empty: a new folder under the system's temporary folder
};

std::uint64_t seed = 0;  // of this run, for every failure message
std::string dataDir;     // where the failed run's files stay

[[noreturn]] void fail(long kill, const std::string& why) {
  std::fprintf(stderr, "FAIL at kill %ld (seed %llu; repeat with --seed %llu): %s\n", kill,
               static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), why.c_str());
  std::fprintf(stderr, "the data folder is kept: %s\n", dataDir.c_str());
  std::exit(1);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A journal file's documents, or why it is not a journal.
std::optional<Journal> parseJournal(const std::string& text, std::string& why) {
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    why = "not a JSON object (" + std::to_string(text.size()) + " bytes)";
    return std::nullopt;
  }
  Journal out;
  for (auto& [id, doc] : parsed.items()) out[id] = doc;
  return out;
}

// What differs between the file and the acknowledged journal, for a failure message.
std::string describe(const Journal& disk, const Journal& acked) {
  std::string out = "file has " + std::to_string(disk.size()) + " documents, " + std::to_string(acked.size()) +
                    " acknowledged;";
  int shown = 0;
  for (const auto& [id, doc] : acked) {
    auto it = disk.find(id);
    if (it == disk.end()) out += " missing " + id + ";";
    else if (it->second != doc) out += " other text for " + id + ";";
    else continue;
    if (++shown == 5) break;
  }
  for (const auto& [id, doc] : disk)
    if (!acked.count(id)) out += " unacknowledged " + id + ";";
  return out;
}

// Random journal documents shaped like the page's day records, with text that
// needs escaping (quotes, backslashes, line ends, markup, Persian letters).
class Documents {
 public:
  explicit Documents(std::mt19937_64& rng) : rng_(rng) {}

  // An id: now and then a new day, mostly one written before.
  std::string id() {
    if (ids_.empty() || (ids_.size() < 400 && pick(0, 9) == 0)) {
      int day = static_cast<int>(ids_.size());
      char buf[32];
      std::snprintf(buf, sizeof buf, "j-%04d-%02d-%02d", 2020 + day / 336, 1 + day / 28 % 12, 1 + day % 28);
      ids_.push_back(buf);
    }
    return ids_[pick(0, static_cast<int>(ids_.size()) - 1)];
  }

  json doc(const std::string& id) {
    static const std::vector<std::string> pieces = {"ستاپ ", "ورود ", "خروج ", "سود ", "ضرر ", "۱۲,۵ ", "a", "b",
                                                    "\n", "\"", "\\", "<b>", "&", "\t", " ", "\u2028", "😀"};
    std::string text;
    int n = pick(0, 3) == 0 ? pick(0, 3000) : pick(0, 300);
    for (int i = 0; i < n; ++i) text += pieces[pick(0, static_cast<int>(pieces.size()) - 1)];
    static const char* results[] = {"", "win", "loss", "be", "none"};
    return {{"date", id.substr(2)},
            {"text", text},
            {"result", results[pick(0, 4)]},
            {"pnl", pick(0, 2) == 0 ? json(nullptr) : json(pick(-5000, 5000) / 4.0)},
            {"net", pick(0, 2) == 0 ? json(nullptr) : json(pick(-5000, 5000))},
            {"imgs", json::array()},
            {"updated", "2026-06-15T09:00:00." + std::to_string(pick(100, 999)) + "Z"}};
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937_64& rng_;
  std::vector<std::string> ids_;
};

// One tovra-bridge process: requests on its standard input, the page scripts it
// writes read back one line at a time.
class Bridge {
 public:
  Bridge(const std::string& exe, const std::string& appData) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::perror("pipe"), std::exit(2);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> env{"AppData=" + appData};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "AppData=", 8) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) std::perror("spawn"), std::exit(2);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    toHost_ = in[1];
    fromHost_ = out[0];
  }
  ~Bridge() {
    if (toHost_ >= 0) ::close(toHost_);
    ::close(fromHost_);
  }

  void send(const json& request) {
    std::string line = request.dump() + "\n";
    // Writes to a host that was killed fail (EPIPE); its missing answer says enough.
    for (std::string_view rest = line; !rest.empty();) {
      ssize_t n = ::write(toHost_, rest.data(), rest.size());
      if (n <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next script the host wrote, waiting until `deadline` at most; nothing
  // at the deadline or once the host's output has ended.
  std::optional<std::string> next(Clock::time_point deadline) {
    for (;;) {
      if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return json::parse(line).get<std::string>();
      }
      if (ended_) return std::nullopt;
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return std::nullopt;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec ts{ns / 1'000'000'000, ns % 1'000'000'000};
      pollfd p{fromHost_, POLLIN, 0};
      if (::ppoll(&p, 1, &ts, nullptr) <= 0) continue;
      char buf[65536];
      ssize_t n = ::read(fromHost_, buf, sizeof buf);
      if (n <= 0) ended_ = true;
      else buffered_.append(buf, static_cast<std::size_t>(n));
    }
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Ends the host's input: it answers what it has read, then exits.
  void endInput() {
    ::close(toHost_);
    toHost_ = -1;
  }

  // The exit status once the host has ended (-1 when it did not exit by itself).
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toHost_ = -1, fromHost_ = -1;
  std::string buffered_;
  bool ended_ = false;
};

// An answer script: window._rpc[N].resolve(VALUE) or .reject(TEXT).
struct Answer {
  long id;
  bool resolved;
  std::string value;  // the JSON text of the value
};

std::optional<Answer> answerOf(const std::string& script) {
  // Taken apart by hand: std::regex recurses per character and would overflow
  // the stack on a long journal.
  const std::string head = "window._rpc[";
  if (script.rfind(head, 0) != 0) return std::nullopt;
  std::size_t close = script.find(']', head.size());
  if (close == std::string::npos || close == head.size()) return std::nullopt;
  std::string id = script.substr(head.size(), close - head.size());
  if (id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const std::string tail = "); window._rpc[" + id + "] = undefined";
  if (script.size() < tail.size() || script.compare(script.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  for (std::string verb : {"resolve", "reject"}) {
    std::string call = "]." + verb + "(";
    if (script.compare(close, call.size(), call) == 0) {
      std::size_t from = close + call.size();
      if (from > script.size() - tail.size()) return std::nullopt;
      return Answer{std::stol(id), verb == "resolve", script.substr(from, script.size() - tail.size() - from)};
    }
  }
  return std::nullopt;
}

struct Save {
  long request;
  std::string id;
  json doc;
};

struct Figures {
  long kills = 0, startupKills = 0, sent = 0, acknowledged = 0, landedUnanswered = 0, copies = 0, copiesCut = 0;
};

bool isDailyCopy(const std::string& name) {
  return name.size() == 23 && name.rfind("journal-", 0) == 0 && name.compare(18, 5, ".json") == 0;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--kills" && more) o.kills = std::stol(argv[++i]);
    else if (a == "--seed" && more) o.seed = std::stoull(argv[++i]);
    else if (a == "--bridge" && more) o.bridge = argv[++i];
    else if (a == "--dir" && more) o.dir = argv[++i];
    else {
      std::fprintf(stderr, "usage: tovra-crash-saves [--kills N] [--seed S] [--bridge PATH] [--dir FOLDER]\n");
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parseOptions(argc, argv);
  seed = opt.seed;
  ::signal(SIGPIPE, SIG_IGN);
  if (opt.dir.empty()) {
    std::string tmpl = (fsys::temp_directory_path() / "tovra-crash-XXXXXX").string();
    opt.dir = ::mkdtemp(tmpl.data());
  }
  dataDir = opt.dir + "/TovraJournal";
  const std::string journalPath = dataDir + "/journal.json", bakPath = journalPath + ".bak";
  const std::string copiesDir = dataDir + "/backups";
  std::printf("crash test: %ld kills, seed %llu, folder %s\n", opt.kills, static_cast<unsigned long long>(seed),
              opt.dir.c_str());
  std::fflush(stdout);

  std::mt19937_64 rng(seed);
  Documents documents(rng);
  Figures fig;
  Journal acked;                      // the journal as of the last answer (and, after a kill, the file)
  std::optional<Journal> bak;         // the backup's documents as last seen
  Journal lastRead;                   // what the last start read, so what its backup holds
  auto startupTime = std::chrono::milliseconds(20);  // to the first answer, from the last clean start
  auto began = Clock::now();
  long request = 0;

  for (long kill = 1; kill <= opt.kills + 1; ++kill) {
    bool last = kill > opt.kills;  // one more start, ended cleanly, after the last kill
    // Where to kill: one round in five within the start-up, else anywhere in 150 ms.
    bool startupRound = !last && documents.pick(0, 4) == 0;
    auto limit = startupRound ? 2 * startupTime : std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(150));
    auto killAt = Clock::now() + Clock::duration(std::uniform_int_distribution<Clock::rep>(0, limit.count())(rng));
    if (last) killAt = Clock::now() + std::chrono::milliseconds(300);
    auto started = Clock::now();

    // Every run makes its daily copy anew; a stale temporary one stays for the host to clear.
    std::error_code noCopiesYet;
    for (const auto& e : fsys::directory_iterator(copiesDir, noCopiesYet))
      if (isDailyCopy(e.path().filename().string())) fsys::remove(e.path());
    Bridge host(opt.bridge, opt.dir);
    std::deque<Save> unanswered;
    std::vector<Save> runSaves;  // every save sent in this run, in order
    const long loadRequest = ++request;
    host.send({{"id", loadRequest}, {"method", "hjLoad"}, {"params", json::array()}});
    bool loaded = false;
    // Up to four saves in flight, so the host is writing most of the time.
    auto sendSaves = [&] {
      while (loaded && unanswered.size() < 4) {
        std::string id = documents.id();
        Save s{++request, id, documents.doc(id)};
        host.send({{"id", s.request}, {"method", "hjSave"}, {"params", {s.id, s.doc.dump()}}});
        runSaves.push_back(s);
        unanswered.push_back(std::move(s));
        ++fig.sent;
      }
    };
    auto onScript = [&](const std::string& script) {
      auto a = answerOf(script);
      if (!a) fail(kill, "unexpected script: " + script.substr(0, 200));
      if (a->id == loadRequest) {
        // The start read the journal as the file held it.
        json text = json::parse(a->value);
        std::string why;
        auto journal = parseJournal(text.get<std::string>(), why);
        if (!a->resolved || !journal) fail(kill, "hjLoad after a restart: " + a->value.substr(0, 200));
        if (*journal != acked) fail(kill, "hjLoad after a restart differs from the file: " + describe(*journal, acked));
        loaded = true;
        if (!startupRound) startupTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        return;
      }
      if (unanswered.empty() || a->id != unanswered.front().request)
        fail(kill, "answer out of order: " + script.substr(0, 200));
      if (!a->resolved || a->value != "\"ok\"") fail(kill, "hjSave failed: " + a->value.substr(0, 300));
      acked[unanswered.front().id] = unanswered.front().doc;
      unanswered.pop_front();
      ++fig.acknowledged;
    };
    while (auto script = host.next(killAt)) {
      onScript(*script);
      sendSaves();
    }

    if (last) {
      host.endInput();
      while (auto script = host.next(Clock::now() + std::chrono::seconds(30))) onScript(*script);
      if (int status = host.wait(); status != 0)
        fail(kill, "the last start did not end with status 0 but " + std::to_string(status));
      if (!unanswered.empty()) fail(kill, std::to_string(unanswered.size()) + " saves never answered");
    } else {
      host.kill();
      ++fig.kills;
      if (!loaded) ++fig.startupKills;
      // What the host wrote before it died has been answered: the page could have seen it.
      while (auto script = host.next(Clock::now())) onScript(*script);
    }

    // journal.json: parses, and is the acknowledged journal plus a prefix of the unanswered saves.
    auto text = readFile(journalPath);
    Journal disk;
    if (text) {
      std::string why;
      auto parsed = parseJournal(*text, why);
      if (!parsed) fail(kill, "journal.json does not parse: " + why);
      disk = *parsed;
    } else if (!acked.empty()) {
      fail(kill, "journal.json is gone, " + std::to_string(acked.size()) + " documents acknowledged");
    }
    Journal expected = acked;
    std::size_t landed = 0;
    while (disk != expected && landed < unanswered.size()) {
      expected[unanswered[landed].id] = unanswered[landed].doc;
      ++landed;
    }
    if (disk != expected) fail(kill, "journal.json is not what was saved: " + describe(disk, acked));
    if (landed > 0) ++fig.landedUnanswered;

    std::error_code noFolderYet;  // a kill before the host made its data folder
    for (const auto& e : fsys::directory_iterator(dataDir, noFolderYet))
      if (e.path().filename().string().rfind("journal.json.unreadable-", 0) == 0)
        fail(kill, "the journal was set aside: " + e.path().filename().string());

    // journal.json.bak: a whole journal, the one this start read or the backup before it.
    if (auto bakText = readFile(bakPath)) {
      std::string why;
      auto parsed = parseJournal(*bakText, why);
      if (!parsed) fail(kill, "journal.json.bak does not parse: " + why);
      if (*parsed != lastRead && (!bak || *parsed != *bak))
        fail(kill, "journal.json.bak is neither the journal read at start nor the backup before it: " +
                       describe(*parsed, lastRead));
      bak = parsed;
    } else if (bak) {
      auto olderText = readFile(bakPath + ".1");
      std::string why;
      auto older = olderText ? parseJournal(*olderText, why) : std::nullopt;
      if (!older || *older != *bak) fail(kill, "journal.json.bak is gone, and .bak.1 is not the backup it was");
    }

    // The daily copies, in the order of their days: the first is the journal
    // this start read (when it held documents: else there was none to copy
    // at the first save); a later day's, made when the run went past local
    // midnight, is the journal as a save of this run found it.
    std::vector<std::string> copyNames;
    for (const auto& e : fsys::directory_iterator(copiesDir, noCopiesYet)) {
      std::string name = e.path().filename().string();
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++fig.copiesCut;
      else if (isDailyCopy(name)) copyNames.push_back(name);
    }
    std::sort(copyNames.begin(), copyNames.end());
    for (const auto& name : copyNames) {
      auto copyText = readFile(copiesDir + "/" + name);
      std::string why;
      auto parsed = copyText ? parseJournal(*copyText, why) : std::nullopt;
      if (!parsed) fail(kill, name + " does not parse: " + why);
      if (parsed->empty()) fail(kill, name + " copies a journal without documents");
      if (&name == &copyNames.front() && !lastRead.empty()) {
        if (*parsed != lastRead) fail(kill, name + " is not the journal the start read: " + describe(*parsed, lastRead));
      } else {
        Journal state = lastRead;
        for (std::size_t k = 0; state != *parsed && k < runSaves.size(); ++k) state[runSaves[k].id] = runSaves[k].doc;
        if (state != *parsed) fail(kill, name + " is no journal this run saved: " + describe(*parsed, lastRead));
      }
      ++fig.copies;
    }

    // The next start reads what is on disk now.
    acked = disk;
    lastRead = disk;
    if (kill % 100 == 0 && !last) {
      std::printf("  %ld kills, %ld saves acknowledged, %zu documents\n", kill, fig.acknowledged, acked.size());
      std::fflush(stdout);
    }
  }

  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::printf("passed: %ld kills (%ld during start-up), %ld saves acknowledged of %ld sent, "
              "%ld kills with an unanswered save on disk, %ld daily copies whole, %ld kills with a copy cut short "
              "under its temporary name, %zu documents at the end, %.1f s (seed %llu)\n",
              fig.kills, fig.startupKills, fig.acknowledged, fig.sent, fig.landedUnanswered, fig.copies,
              fig.copiesCut, acked.size(), seconds, static_cast<unsigned long long>(seed));
  fsys::remove_all(opt.dir);
  return 0;
}
