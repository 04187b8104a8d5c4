// Test helper: a fresh folder per test, removed afterwards, with paths and raw file access.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Gives each test a folder whose name is made of suite, test and process id, so that tests running
// side by side do not meet; SetUp creates it, TearDown deletes it, and the helpers take names
// relative to it.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kx_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  String PathOf(const char* name) const { return Utf8ToString((dir_ / name).string()); }
  TBytes ReadFile(const char* name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    // A file that cannot be opened reads as no bytes.
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteFile(const char* name, const TBytes& bytes) const {
    // Replaces a file that already exists.
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path dir_;
};

}  // namespace kx
