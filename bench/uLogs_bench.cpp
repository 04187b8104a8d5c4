// A file log writing a million lines: the open-append-close of every entry under the log lock,
// the line head with its stamp and thread id, and the UTF-8 conversion. Reports lines per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/KxAppStartup.h"
#include "app/uLogs.h"
#include "core/KxCoreStartup.h"

namespace {

void FileLogLines(benchmark::State& state) {
  using namespace kx;
  const auto dir = std::filesystem::temp_directory_path() / ("kx_bench_logs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "logs");
  std::ofstream(dir / "KESTREL.CFG") << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "logs").string()
                                     << "\r\n[Log.Bench]\r\nEnabled=1\r\nLevel=6\r\n";
  InitializeKxCore();
  SetLogModuleFileName(Utf8ToString((dir / "Orvano.hbd").string()));
  InitializeKxApp();
  {
    auto log = TKxCustomLog::CreateLog<TKxCustomLog>(u"Bench", true);
    std::int64_t n = 0;
    for (auto _ : state) log->WriteEventFmt(logInfo, u"payment order %d written to the export folder", {++n});
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
  FinalizeKxApp();
  SetLogModuleFileName(u"");
  FinalizeKxCore();
  std::filesystem::remove_all(dir);
}
BENCHMARK(FileLogLines)->Iterations(1000000)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
