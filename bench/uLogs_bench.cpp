// File logs: lines per second of a framework log writing to its file, against spdlog's file sink
// that flushes every line, in the same line format (stamp, level, thread, log name, text, CR LF),
// with 1 and 8 writing threads. Each iteration writes a round of lines through both, one after the
// other; "ratio" is the framework's best rate over spdlog's (above 1 is faster).
//
// Run it pinned to one core, for instance: taskset -c 7 build/release-bench/bench/kx_app_bench
#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "BenchRace.h"
#include "app/KxAppStartup.h"
#include "app/uLogs.h"
#include "core/KxCoreStartup.h"

namespace {

constexpr int LinesPerRound = 100000;

template <typename F>
void OnThreads(int AThreads, F&& AWrite) {
  std::vector<std::thread> threads;
  for (int t = 0; t < AThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < LinesPerRound; i += AThreads) AWrite(i);
    });
  for (auto& thread : threads) thread.join();
}

void FileLogLines(benchmark::State& state) {
  using namespace kx;
  const int threads = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kx_bench_logs_" + std::to_string(::getpid()) + "_" + std::to_string(threads));
  std::filesystem::create_directories(dir / "logs");
  std::ofstream(dir / "KESTREL.CFG") << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "logs").string()
                                     << "\r\n[Log.Bench]\r\nEnabled=1\r\nLevel=6\r\n";
  static const bool started = [] {
    InitializeKxCore();
    return true;
  }();
  (void)started;
  SetLogModuleFileName(Utf8ToString((dir / "Orvano.hbd").string()));
  InitializeKxApp();
  {
    auto log = TKxCustomLog::CreateLog<TKxCustomLog>(u"Bench", true);
    auto peer = spdlog::basic_logger_mt("Bench", (dir / "spdlog.log").string());
    peer->set_formatter(std::make_unique<spdlog::pattern_formatter>("%d.%m.%Y %H:%M:%S.%e [3] %t (%n) %v",
                                                                    spdlog::pattern_time_type::local, "\r\n"));
    peer->flush_on(spdlog::level::trace);
    kxbench::TRace race;
    for (auto _ : state) {
      race.Round(
          [&] {
            OnThreads(threads, [&](int i) {
              log->WriteEventFmt(logInfo, u"payment order %d written to the export folder", {i});
            });
          },
          [&] { OnThreads(threads, [&](int i) { peer->info("payment order {} written to the export folder", i); }); });
    }
    race.ReportRates(state, "spdlog", LinesPerRound, "lines/s");
    spdlog::drop_all();
  }
  FinalizeKxApp();
  SetLogModuleFileName(u"");
  std::filesystem::remove_all(dir);
}
BENCHMARK(FileLogLines)->Arg(1)->Arg(8)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
