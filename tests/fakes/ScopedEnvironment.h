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

// A temporary folder for a test body, removed at its end (the fixture in TempFolder.h is the other
// kind; the two may not share a name in one test program).
class ScopedTempFolder {
 public:
  ScopedTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScopedTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  // The folder without a trailing '/'.
  const std::string& Path() const { return path_; }
  String Name() const { return Utf8ToString(path_); }

 private:
  std::string path_;
};

}  // namespace kx
