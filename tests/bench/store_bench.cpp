// How long one journal save takes on a store of ten years of days, against
// writing the same bytes with the same syncs and rename. Goal: within 1.3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "journal_store.hpp"
#include "platform/files.hpp"

namespace {

// A day shaped like a real entry: result, figures, ~300 characters of Persian
// text, two image names.
std::string dayDocument(int n) {
  std::string persian;
  const char* word = "\xd9\x85\xd8\xb9\xd8\xa7\xd9\x85\xd9\x84\xd9\x87 ";  // "معامله "
  while (persian.size() < 600) persian += word;  // ~300 characters, two bytes each
  return "{\"date\":\"2020-01-01\",\"result\":\"win\",\"pnl\":" + std::to_string(100 + n % 50) +
         ".5,\"net\":" + std::to_string(95 + n % 50) + ".25,\"text\":\"" + persian +
         "\",\"imgs\":[\"2020-01-01-1714557600123456700.jpg\",\"2020-01-01-1714557600123456701.jpg\"],"
         "\"updated\":\"2024-05-01T09:30:05.123Z\"}";
}

std::string dayId(int n) {
  char id[32];
  std::snprintf(id, sizeof id, "j-%04d-%02d-%02d", 2000 + n / 372, 1 + n / 31 % 12, 1 + n % 31);
  return id;
}

struct Fixture {
  std::string dir;
  std::unique_ptr<tovra::JournalStore> store;
  Fixture() {
    dir = (std::filesystem::temp_directory_path() / "tovra-bench").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    store = std::make_unique<tovra::JournalStore>(dir + "/journal.json");
    for (int n = 0; n < 3650; ++n) (void)store->set(dayId(n), dayDocument(n));
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Saving the newest day, as when journalling today, and a day in the middle of
// the store, as when mending an old entry.
void BM_Set(benchmark::State& state) {
  auto& f = fixture();
  std::string doc = dayDocument(7);
  std::string id = dayId(static_cast<int>(state.range(0)));
  for (auto _ : state) (void)f.store->set(id, doc);
}

void BM_WriteSameBytesBaseline(benchmark::State& state) {
  auto& f = fixture();
  // The same bytes a save writes: the journal file as the store left it.
  std::string content = tovra::fs::readFile(f.dir + "/journal.json").data;
  std::string path = f.dir + "/baseline.json";
  for (auto _ : state) {
    (void)tovra::fs::writeFile(path + ".tmp", content, true);
    (void)tovra::fs::replace(path + ".tmp", path, true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}

void BM_All(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.store->all());
}

BENCHMARK(BM_Set)->Arg(3649)->Arg(1825)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteSameBytesBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_All)->Unit(benchmark::kMillisecond);

// Keeps each run's wall time per iteration so the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto base = reporter.times.find("BM_WriteSameBytesBaseline/");
  for (const char* which : {"3649", "1825"}) {
    auto set = reporter.times.find(std::string("BM_Set/") + which);
    if (set != reporter.times.end() && base != reporter.times.end())
      std::printf("set of day %s / baseline = %.2f (goal: at most 1.30)\n", which, set->second / base->second);
  }
  benchmark::Shutdown();
  return 0;
}
