// Test helpers: an environment variable set (or removed) for one scope, and a temporary folder
// that is removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win/Environment.h"

namespace kx {

class ScopedVariable {
 public:
  // A null value removes the variable for the scope.
  ScopedVariable(StringView name, const char16_t* value) : name_(name) {
    had_ = GetEnvironmentVariable(name_, old_);
    Set(value);
  }
  ~ScopedVariable() {
    if (had_) {
      SetEnvironmentVariable(name_, old_);
    } else {
      DeleteEnvironmentVariable(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  void Set(const char16_t* value) {
    if (value) {
      SetEnvironmentVariable(name_, value);
    } else {
      DeleteEnvironmentVariable(name_);
    }
  }

 private:
  String name_;
  String old_;
  bool had_ = false;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder without a trailing '/'.
  const std::string& Path() const { return path_; }
  String Name() const { return Utf8ToString(path_); }

 private:
  std::string path_;
};

}  // namespace kx
