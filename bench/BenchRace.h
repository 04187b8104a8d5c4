// A race of the system's own path against its peer inside one benchmark: every iteration runs
// both, one after the other, and the counters give the best time of each and their ratio. Both
// sides see the same load of the machine at nearly the same moment, so a busy neighbour shifts
// both figures rather than the ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

namespace kxbench {

class TRace {
 public:
  // The seconds a callable takes.
  template <typename F>
  static double Time(F&& AFunction) {
    const auto start = std::chrono::steady_clock::now();
    AFunction();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  template <typename Own, typename Peer>
  void Round(Own&& AOwn, Peer&& APeer) {
    own_ = std::min(own_, Time(AOwn));
    peer_ = std::min(peer_, Time(APeer));
  }

  double Own() const { return own_; }
  double Peer() const { return peer_; }

  // "<own>_ms", "<peer>_ms" and "ratio" (own time over the peer's: below 1 is faster than the peer).
  void ReportTimes(benchmark::State& AState, const std::string& APeerName) const {
    AState.counters["kx_ms"] = own_ * 1e3;
    AState.counters[APeerName + "_ms"] = peer_ * 1e3;
    AState.counters["ratio"] = own_ / peer_;
  }
  // Rates of AUnits a round for both and "ratio" as own rate over the peer's (above 1 is faster).
  void ReportRates(benchmark::State& AState, const std::string& APeerName, double AUnits,
                   const std::string& AUnitName) const {
    AState.counters["kx_" + AUnitName] = AUnits / own_;
    AState.counters[APeerName + "_" + AUnitName] = AUnits / peer_;
    AState.counters["ratio"] = peer_ / own_;
  }

 private:
  double own_ = std::numeric_limits<double>::infinity();
  double peer_ = std::numeric_limits<double>::infinity();
};

}  // namespace kxbench
