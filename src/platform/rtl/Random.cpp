/*
 * Draws uniform integers from one engine shared by all threads, holding its mutex for each draw
 * and each reseed.
 */
#include "platform/rtl/Random.h"

#include <mutex>
#include <random>

namespace kx {

namespace {

struct Generator {
  std::mutex lock;
  std::mt19937 engine{std::random_device{}()};
};

Generator& SharedGenerator() {
  static Generator generator;
  return generator;
}

}  // namespace

int Random(int range) {
  if (range <= 0) return 0;
  Generator& g = SharedGenerator();
  std::lock_guard<std::mutex> guard(g.lock);
  // Both ends are included, so a range of 6 gives 0 to 5.
  return std::uniform_int_distribution<int>(0, range - 1)(g.engine);
}

void Randomize() {
  Generator& g = SharedGenerator();
  std::lock_guard<std::mutex> guard(g.lock);
  g.engine.seed(std::random_device{}());
}

}  // namespace kx
