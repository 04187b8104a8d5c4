// What the cases that run hbd-host as a program share: a run's outcome and the files it leaves.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ios>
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
  // A file of /proc whose process ends while it is read fails the read (the stream raises): what
  // was there is gone with it.
  try {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// "MMDD" of today, as an order's file name has it.
inline std::string Today() {
  char text[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%m%d", std::localtime(&now));
  return text;
}

// A well-formed statement of at least ABytes bytes: rows of digits in one root element.
inline std::string StatementOfSize(std::size_t ABytes) {
  std::string statement = "<Vypis>";
  while (statement.size() < ABytes) statement += "<Riadok>1234567890</Riadok>";
  return statement + "</Vypis>";
}

}  // namespace kx::test::hbd_host
