// What the cases that run hbd-host as a program share: a run's outcome and the files it leaves.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kx::test::hbd_host {

struct TRun {
  int Status;
  std::string Out;
  std::string Err;
};

inline std::string Bytes(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "MMDD" of today, as an order's file name has it.
inline std::string Today() {
  char text[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%m%d", std::localtime(&now));
  return text;
}

}  // namespace kx::test::hbd_host
