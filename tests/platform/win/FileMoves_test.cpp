#include "platform/win/FileMoves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

// A guard that records what a move tells it, and what stood on the disk at each step: a hidden copy
// must be known to it whenever it exists outside a held stretch (the copy has no name at all where
// the file system makes such files), and the stretch from the link to the source's removal must be
// held whole.
class TRecordingGuard : public TMoveGuard {
 public:
  TRecordingGuard(fs::path ASource, fs::path ATarget) : fSource(std::move(ASource)), fTarget(std::move(ATarget)) {}
  void Hold() override { Events.push_back("hold"); }
  void Release() override {
    Events.push_back(std::string("release") + (fs::exists(fSource) ? " source" : "") +
                     (fs::exists(fTarget) ? " target" : ""));
  }
  int Made(const std::string& APath) override {
    Hidden = APath;
    Events.push_back(std::string("made") + (fs::exists(APath) ? " exists" : ""));
    return 7;
  }
  void Gone(int AToken) override {
    Events.push_back("gone " + std::to_string(AToken) + (fs::exists(Hidden) ? " exists" : ""));
  }

  std::vector<std::string> Events;
  std::string Hidden;

 private:
  fs::path fSource;
  fs::path fTarget;
};

// Two folders on different file systems: the temporary folder and /dev/shm, where they differ.
TEST(FileMoves, AMoveAcrossFileSystemsNamesItsCopyOnlyWhenWhole) {
  const fs::path here = fs::temp_directory_path() / ("kx_FileMoves_" + std::to_string(::getpid()));
  const fs::path there = fs::path("/dev/shm") / ("kx_FileMoves_" + std::to_string(::getpid()));
  struct stat a {};
  struct stat b {};
  if (::stat(fs::temp_directory_path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  fs::create_directories(here);
  fs::create_directories(there);
  std::ofstream(here / "st.xml") << "<Vypis/>";

  TRecordingGuard guard(here / "st.xml", there / "st.xml");
  SetMoveGuard(&guard);
  const bool moved = MoveFileNoReplace(here / "st.xml", there / "st.xml");
  // Refused: a file of the name is there; what the move made is gone and the guard was told.
  std::ofstream(here / "st.xml") << "<Iny/>";
  TRecordingGuard refusedGuard(here / "st.xml", there / "st.xml");
  SetMoveGuard(&refusedGuard);
  const bool refused = MoveFileNoReplace(here / "st.xml", there / "st.xml");
  const int refusal = errno;
  SetMoveGuard(nullptr);

  // tmpfs makes files without names: no hidden copy is ever named, so none is told.
  EXPECT_TRUE(moved);
  EXPECT_EQ((std::vector<std::string>{"hold", "release target"}), guard.Events);
  EXPECT_EQ("", guard.Hidden);
  EXPECT_EQ("<Vypis/>", [&] {
    std::ifstream in(there / "st.xml");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }());
  EXPECT_FALSE(refused);
  EXPECT_EQ(EEXIST, refusal);
  EXPECT_EQ((std::vector<std::string>{"hold", "release source target"}), refusedGuard.Events);
  EXPECT_EQ(1, std::distance(fs::directory_iterator(there), fs::directory_iterator()));
  fs::remove_all(here);
  fs::remove_all(there);
}

}  // namespace
}  // namespace kx
