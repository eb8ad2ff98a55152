// Drives the headless tovra-bridge program the way the browser tests do:
// page messages on standard input, page scripts on standard output.
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>

#include <regex>

#include "base64.hpp"
#include "http_test_server.hpp"
#include "temp_dir.hpp"

// POSIX leaves it to the program to declare environ, so no header can be relied on for it.
extern char** environ;

namespace tovra {
namespace {

using nlohmann::json;

// A status of -1 means the tool could not be started or was ended by a signal; otherwise it is the
// exit code.
struct BridgeRun {
  int status = -1;
  std::vector<std::string> scripts;  // each stdout line, decoded from its JSON string
  std::string err;
};

// Runs the tool once to its end and collects what it wrote. Files stand in for pipes on all three
// streams, so a large input or output cannot block either side, and the tool sees end of input
// after the last request. A null appData runs it with no AppData variable at all.
BridgeRun runBridge(const test::TempDir& dir, const std::string& input, std::vector<std::string> args,
              const char* appData, const std::string& cwd) {
  test::writeAll(dir / "stdin", input);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (dir / "stdin").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added, so the three streams are opened before the
  // folder changes.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> env;
  // An AppData inherited from the test's own environment is dropped, or it would decide where the
  // tool keeps its data and defeat the case that runs without one.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("AppData=", 0) != 0) env.emplace_back(*e);
  if (appData) env.push_back(std::string("AppData=") + appData);
  std::vector<char*> envp, argv{const_cast<char*>(TOVRA_BRIDGE_EXE)};
  // envp points into the strings of env, so env must not grow or change from here until the spawn;
  // the same holds for args below. Both pointer lists must end with a null.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  BridgeRun run;
  if (posix_spawn(&pid, TOVRA_BRIDGE_EXE, &fa, nullptr, argv.data(), envp.data()) != 0) return run;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream out(test::readAll(dir / "stdout"));
  // Parsing doubles as a check: a line that is not one complete JSON string throws and fails the
  // test.
  for (std::string line; std::getline(out, line);) run.scripts.push_back(json::parse(line).get<std::string>());
  run.err = test::readAll(dir / "stderr");
  return run;
}

// dump escapes line breaks inside strings, so a request stays on one line and the added newline
// alone ends it.
std::string request(int id, const std::string& method, json params) {
  return json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump() + "\n";
}

TEST(BridgeTool, AnswersEachRequestInOrderAndKeepsTheJournal) {
  test::TempDir dir;
  std::string input = request(1, "hjLoad", json::array()) +
                      request(2, "hjSave", {"j-2024-05-01", "{ \"r\" : \"win\" }"}) +
                      "not a request\n" +
                      request(3, "hjSave", {"bad id", "{}"}) +
                      request(4, "hjSaveNews", {"{}"}) +
                      request(5, "hjOpen", json::array()) +
                      request(6, "hjNothing", {1}) +
                      request(7, "hjLoad", json::array());
  BridgeRun run = runBridge(dir, input, {}, dir.path().c_str(), dir.path());
  EXPECT_EQ(run.status, 0);
  // Seven answers for eight input lines: the one that is no request shows up on the error stream
  // instead. The last load returns the saved document in compact form, although it was sent with
  // extra spaces and is stored indented.
  EXPECT_EQ(run.scripts, (std::vector<std::string>{
                             "window._rpc[1].resolve(\"{}\"); window._rpc[1] = undefined",
                             "window._rpc[2].resolve(\"ok\"); window._rpc[2] = undefined",
                             "window._rpc[3].reject(\"invalid document\"); window._rpc[3] = undefined",
                             "window._rpc[4].resolve(null); window._rpc[4] = undefined",
                             "window._rpc[5].reject(\"function arguments mismatch\"); window._rpc[5] = undefined",
                             "window._rpc[6].resolve(null); window._rpc[6] = undefined",
                             R"(window._rpc[7].resolve("{\"j-2024-05-01\":{\"r\":\"win\"}}"); window._rpc[7] = undefined)",
                         }));
  EXPECT_EQ(run.err.rfind("invalid RPC message: ", 0), 0u) << run.err;
  std::string folder = dir / "TovraJournal";
  EXPECT_EQ(test::modeOf(folder), 0700u);
  // The file is indented by one space per level. The document is stored as an object under its id,
  // not as the text that was sent.
  EXPECT_EQ(test::readAll(folder + "/journal.json"), "{\n \"j-2024-05-01\": {\n  \"r\": \"win\"\n }\n}");
  EXPECT_EQ(test::readAll(folder + "/news-cache.json"), "{}");
}

TEST(BridgeTool, WithoutAppDataUsesTheCurrentFolder) {
  test::TempDir dir;
  // A null appData removes the variable, and dir becomes the tool's current folder, so the journal
  // must appear there.
  BridgeRun run = runBridge(dir, request(1, "hjSave", {"settings", "{}"}), {}, nullptr, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(test::exists(dir / "TovraJournal/journal.json"));
}

TEST(BridgeTool, DownloadsCompleteBeforeItExits) {
  test::TempDir dir;
  test::HttpTestServer server;
  const std::string hostile = "[\"q\\\"\", \"line\nbreak\", \"<>&\", \"\xE2\x80\xA8\", \"\xFF\"]";
  server.answer("/feed/calendar.json", {200, hostile, {}, -1});
  server.answer("/feed/monthly/2026-07.json", {404, "", {}, -1});
  std::string input = request(1, "hjFetch", {7, "calendar.json"}) + request(2, "hjFetch", {8, "monthly/2026-07.json"}) +
                      request(3, "hjFetch", {9, "../calendar.json"}) + request(4, "hjFetch", {"10", "calendar.json"});
  BridgeRun run = runBridge(dir, input, {"--feed-base", server.base() + "feed/"}, dir.path().c_str(), dir.path());
  EXPECT_EQ(run.status, 0);
  // Four calls each get an answer, and the three with an integer id get a completion as well: 4 +
  // 3 = 7.
  ASSERT_EQ(run.scripts.size(), 7u);
  std::vector<std::string> done;
  for (const auto& s : run.scripts)
    if (s.rfind("window.__hjFetchDone(", 0) == 0) done.push_back(s);
  ASSERT_EQ(done.size(), 3u);
  // Downloads may finish in any order. Sorting as text puts them in id order because the ids 7, 8
  // and 9 have one digit each.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done[0], R"(window.__hjFetchDone(7,true,"[\"q\\\"\", \"line\nbreak\", \"\u003c\u003e\u0026\", \"\u2028\", \"\ufffd\"]"))");
  EXPECT_EQ(done[1], R"(window.__hjFetchDone(8,false,"http 404"))");
  EXPECT_EQ(done[2], R"(window.__hjFetchDone(9,false,"path not allowed"))");
  // The call itself resolves with null whatever the download does; the outcome is reported by the
  // completion alone.
  EXPECT_NE(std::find(run.scripts.begin(), run.scripts.end(), "window._rpc[1].resolve(null); window._rpc[1] = undefined"),
            run.scripts.end());
  // The string id was refused by the bridge: no download for it.
  EXPECT_EQ(server.requests().size(), 2u);
}

// Requests a careless page could send must neither crash the host nor go unanswered.
TEST(BridgeTool, HostileRequestsAreAnsweredAndTheToolLivesOn) {
  test::TempDir dir;
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The bare null line is answered under id 0, so it takes the place of id 1 and every later
  // script sits at index id - 1. In request 4 the deep nesting is inside a string argument, so the
  // message itself is shallow and hjSave has to refuse the document.
  std::string input = "null\n" + std::string(R"({"id":2,"method":"hjOpen","params":["\ud800"]})") + "\n" +
                      R"({"id":3,"method":"hjLoad","params":[)" + deep + "]}\n" +
                      request(4, "hjSave", {"j-2024-05-01", std::string(100000, '[') + std::string(100000, ']')}) +
                      request(5, "hjSave", {"j-2024-05-02", "[1 2"}) + request(6, "hjSaveNews", {"[\"a\" x"}) +
                      request(7, "hjLoad", json::array());
  BridgeRun run = runBridge(dir, input, {}, dir.path().c_str(), dir.path());
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.scripts.size(), 7u);
  EXPECT_EQ(run.scripts[0], "window._rpc[0].resolve(null); window._rpc[0] = undefined");
  for (int id : {2, 3})
    EXPECT_EQ(run.scripts[static_cast<std::size_t>(id) - 1].rfind("window._rpc[" + std::to_string(id) + "].reject(", 0), 0u)
        << run.scripts[static_cast<std::size_t>(id) - 1].substr(0, 120);
  EXPECT_EQ(run.scripts[3], "window._rpc[4].reject(\"invalid document\"); window._rpc[4] = undefined");
  EXPECT_EQ(run.scripts[4], "window._rpc[5].reject(\"invalid document\"); window._rpc[5] = undefined");
  EXPECT_EQ(run.scripts[5], "window._rpc[6].reject(\"invalid news cache\"); window._rpc[6] = undefined");
  EXPECT_EQ(run.scripts[6], "window._rpc[7].resolve(\"{}\"); window._rpc[7] = undefined");
  // None of the refused saves may leave a file behind, and loading an empty journal does not
  // create one either.
  EXPECT_FALSE(test::exists(dir / "TovraJournal/journal.json"));
}

// A download's thread once woke the loop after the loop had drained its last
// completion and the tool had destroyed its shell ("pure virtual method called").
TEST(BridgeTool, EndsCleanlyWhileCompletionsArrive) {
  test::TempDir dir;
  test::HttpTestServer server;
  server.answer("/feed/calendar.json", {200, "[]", {}, -1});
  std::string input;
  for (int i = 1; i <= 8; ++i) input += request(i, "hjFetch", {i, "calendar.json"});
  // The outcome depends on thread timing, so a single run proves little; each round starts a new
  // process against the same server.
  for (int round = 0; round < 25; ++round) {
    BridgeRun run = runBridge(dir, input, {"--feed-base", server.base() + "feed/"}, dir.path().c_str(), dir.path());
    ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
    // Eight requests give eight answers and eight completions. A lower count would mean that the
    // tool left before a download had reported.
    ASSERT_EQ(run.scripts.size(), 16u) << "round " << round;
  }
}

// With standard input closed, the tool's own wake-up pipe took its number and
// was read as the input, so the input never ended.
TEST(BridgeTool, ClosedStandardInputIsAnEmptyInput) {
  test::TempDir dir;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // If execl fails, the child leaves through _exit, so it does not run the exit handlers or flush
  // the buffers it copied from the test process. Its code 127 then fails the final check.
  if (pid == 0) {
    ::close(0);
    ::setenv("AppData", dir.path().c_str(), 1);
    ::execl(TOVRA_BRIDGE_EXE, TOVRA_BRIDGE_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs, so this waits up to 100 * 0.1 s and
  // stops as soon as the child is reaped.
  for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(100000);
  // When the loop has already reaped the child, this call returns -1 and leaves status as it was.
  // Just a child that is still running gives 0; it is killed and reaped so that it does not
  // outlive the test.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "still running after 10 s";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(BridgeTool, TheDataFolderPathIsCleanedBeforeUse) {
  test::TempDir dir;
  // Cleaned as text, zz/../yy// becomes yy. Since zz does not exist on disk, handing the raw path
  // to the system would fail, and creating each part in turn would leave a stray zz.
  std::string appData = dir.path() + "/zz/../yy//";
  BridgeRun run = runBridge(dir, request(1, "hjSave", {"settings", "{}"}), {}, appData.c_str(), dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(test::exists(dir / "yy/TovraJournal/journal.json"));
  EXPECT_FALSE(test::exists(dir / "zz"));
}

TEST(BridgeTool, WholeImagesTravelAsOneLineEachWay) {
  test::TempDir dir;
  std::string jpeg = "\xFF\xD8\xFF";
  // 7 shares no factor with 256, so i * 7 + 1 runs through every byte value. The final size of
  // 3,000,000 bytes divides by 3 and encodes to 4,000,000 characters without fill.
  for (int i = 0; jpeg.size() < 3'000'000; ++i) jpeg += static_cast<char>(i * 7 + 1);
  std::string b64 = base64::encode(jpeg);
  BridgeRun save = runBridge(dir, request(1, "hjImgSave", {"2024-05-01", b64}), {}, dir.path().c_str(), dir.path());
  ASSERT_EQ(save.scripts.size(), 1u);
  std::smatch name;
  // The digits after the date are picked by the tool, so the file name has to be taken from its
  // answer.
  ASSERT_TRUE(std::regex_search(save.scripts[0], name, std::regex(R"(2024-05-01-\d+\.jpg)"))) << save.scripts[0].substr(0, 200);
  EXPECT_EQ(test::readAll(dir / ("TovraJournal/images/" + name.str())), jpeg);
  // A second process loads the image, so it must come from the disk and not from memory.
  BridgeRun load = runBridge(dir, request(2, "hjImgLoad", {name.str()}), {}, dir.path().c_str(), dir.path());
  ASSERT_EQ(load.scripts.size(), 1u);
  EXPECT_EQ(load.scripts[0], "window._rpc[2].resolve(\"data:image/jpeg;base64," + b64 + "\"); window._rpc[2] = undefined");
}

TEST(BridgeTool, OpenLogRecordsAllowedAddressesOnly) {
  test::TempDir dir;
  std::string input = request(1, "hjOpen", {"https://www.instagram.com/tovra.journal/"}) +
                      request(2, "hjOpen", {"http://www.instagram.com/"}) + request(3, "hjOpen", {"HTTPS://t.me/tovrajournal"});
  BridgeRun run = runBridge(dir, input, {"--open-log", dir / "opened.log"}, dir.path().c_str(), dir.path());
  EXPECT_EQ(run.status, 0);
  // The http address leaves no line, and HTTPS is recorded with its scheme in lower case.
  EXPECT_EQ(test::readAll(dir / "opened.log"), "https://www.instagram.com/tovra.journal/\nhttps://t.me/tovrajournal\n");
}

// --file-dialog names the file each dialog reads: its first line is the
// path chosen; an empty or missing file, or no option, is a cancelled dialog.
TEST(BridgeTool, FileDialogsAreAnsweredFromTheNamedFile) {
  test::TempDir dir;
  const std::string chosen = dir / "out.csv";
  const std::string done = "window.__hjTaskDone&&window.__hjTaskDone(9,";
  // The completions are encoded twice, once to make the result object and once to quote it as a
  // script string. Among the answers, a trailing \r is dropped from the path, and an empty first
  // line cancels even when a path follows it.
  struct Case {
    std::optional<std::string> answer;  // the answer file's content; nothing: no file
    bool option;
    std::string completion;
  } cases[] = {
      {chosen + "\n" + dir / "second-line.csv" + "\n", true, done + "true," + json(json{{"file", chosen}}.dump()).dump() + ")"},
      {chosen + "\r\n", true, done + "true," + json(json{{"file", chosen}}.dump()).dump() + ")"},
      {"", true, done + "false,\"cancelled\")"},
      {"\n" + chosen, true, done + "false,\"cancelled\")"},
      {std::nullopt, true, done + "false,\"cancelled\")"},
      {chosen, false, done + "false,\"cancelled\")"},
  };
  for (const auto& c : cases) {
    // Both files are cleared for each case. A leftover out.csv would look like a write after a
    // cancelled dialog, and a leftover answer would stand in for the missing one.
    std::filesystem::remove(chosen);
    std::filesystem::remove(dir / "answer");
    if (c.answer) test::writeAll(dir / "answer", *c.answer);
    std::vector<std::string> args;
    if (c.option) args = {"--file-dialog", dir / "answer"};
    BridgeRun run = runBridge(dir, request(1, "hjSaveText", {9, "csv", "a;b\r\n"}), args, dir.path().c_str(), dir.path());
    EXPECT_EQ(run.status, 0);
    // The call's answer and the task's one completion, whichever the queue ran first.
    std::vector<std::string> expected{"window._rpc[1].resolve(null); window._rpc[1] = undefined", c.completion};
    std::sort(run.scripts.begin(), run.scripts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(run.scripts, expected) << c.answer.value_or("(no file)");
    // A completion holds the word true just when a path was chosen, so it also tells whether the
    // file must exist.
    bool written = c.completion.find("true") != std::string::npos;
    EXPECT_EQ(test::exists(chosen), written) << c.answer.value_or("(no file)");
    if (written) {
      // The text is written byte for byte, with its \r\n kept.
      EXPECT_EQ(test::readAll(chosen), "a;b\r\n");
    }
  }
  // Checked after all cases: no run may treat the second line of an answer as a path.
  EXPECT_FALSE(test::exists(dir / "second-line.csv"));
}

}  // namespace
}  // namespace tovra
