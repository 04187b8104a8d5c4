/*
 * Reads the aggregate processor line of /proc/stat and folds its tick counters into three totals;
 * ATimes is written only after parsing has succeeded.
 */
#include "platform/win/SystemTimes.h"

#include <fstream>
#include <sstream>
#include <string>

namespace kx {

bool GetSystemTimes(TSystemTimes& ATimes) {
  std::ifstream in("/proc/stat");
  std::string line;
  if (!std::getline(in, line) || line.rfind("cpu ", 0) != 0) return false;
  std::istringstream fields(line.substr(4));
  std::uint64_t v[8] = {};
  int read = 0;
  while (read < 8 && fields >> v[read]) ++read;
  // Four counters suffice; later ones that are absent stay 0 from the initialiser.
  if (read < 4) return false;
  const std::uint64_t user = v[0], nice = v[1], system = v[2], idle = v[3], iowait = v[4], irq = v[5],
                      softirq = v[6], steal = v[7];
  ATimes.Idle = idle + iowait;
  ATimes.Kernel = system + irq + softirq + steal + ATimes.Idle;
  ATimes.User = user + nice;
  return true;
}

}  // namespace kx
