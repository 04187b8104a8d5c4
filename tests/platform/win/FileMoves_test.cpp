#include "platform/win/FileMoves.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The series of free names, cut so that each fits the system's limit with what goes beside it.
TEST(FileMoves, NumberedNamesFitTheLimitBesideTheirReserve) {
  const std::string stem(250, 'v');
  struct TCase {
    std::string Name;
    int Number;
    std::size_t Reserve;
    std::string Expected;
  };
  const TCase cases[] = {
      {"st.xml", 1, 0, "st.xml"},
      {"st.xml", 2, 0, "st.2.xml"},
      {".hidden", 3, 0, ".hidden.3"},
      {"noext", 2, 0, "noext.2"},
      {stem + ".xml", 1, 10, std::string(241, 'v') + ".xml"},
      {stem + ".xml", 12, 10, std::string(238, 'v') + ".12.xml"},
      // Not in the middle of a character: "č" is two bytes.
      {std::string(239, 'v') + "\xc4\x8d\xc4\x8d.xml", 1, 10, std::string(239, 'v') + "\xc4\x8d.xml"},
      {std::string(240, 'v') + "\xc4\x8d\xc4\x8d.xml", 1, 10, std::string(240, 'v') + ".xml"},
  };
  for (const TCase& c : cases) {
    const std::string name = NumberedName(c.Name, c.Number, c.Reserve);
    EXPECT_EQ(c.Expected, name) << c.Name.size() << " " << c.Number;
    EXPECT_LE(name.size() + c.Reserve, 255u);
  }
}

// A move bound to the file that was read moves that file and no other: one that took its name
// meanwhile stays, ESTALE.
// The same where renames that never replace and files without names are missing (a FUSE mount,
// NFS, CIFS: a link and an unlink), as ForceFallbacks makes them.
TEST(FileMoves, AMoveBoundToAFileLeavesAnotherThatTookItsName) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "by a link and an unlink" : "by renames");
    ForceFallbacks(forced);
    const fs::path dir = fs::temp_directory_path() / ("kx_FileMovesBound_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "done");
    std::ofstream(dir / "st.xml") << "27";
    TFileIdentity read;
    ASSERT_TRUE(IdentityOf(dir / "st.xml", read));
    std::ofstream(dir / "new.xml") << "28";
    fs::rename(dir / "new.xml", dir / "st.xml");
    errno = 0;
    EXPECT_FALSE(MoveFileNoReplace(dir / "st.xml", dir / "done/st.xml", &read));
    EXPECT_EQ(ESTALE, errno);
    std::string chosen;
    TFreeNameMove steps;
    steps.NameFor = [](int ANumber) { return NumberedName("st.xml", ANumber); };
    EXPECT_FALSE(MoveFileToFreeName(dir / "st.xml", dir / "done", steps, &read, chosen));
    EXPECT_EQ(ESTALE, errno);
    EXPECT_TRUE(fs::is_empty(dir / "done"));
    // The file now there, bound to itself, goes; a second of its name takes the next free name.
    TFileIdentity now;
    ASSERT_TRUE(IdentityOf(dir / "st.xml", now));
    EXPECT_TRUE(MoveFileToFreeName(dir / "st.xml", dir / "done", steps, &now, chosen));
    EXPECT_EQ("st.xml", chosen);
    std::ofstream(dir / "st.xml") << "29";
    ASSERT_TRUE(IdentityOf(dir / "st.xml", now));
    EXPECT_TRUE(MoveFileToFreeName(dir / "st.xml", dir / "done", steps, &now, chosen));
    EXPECT_EQ("st.2.xml", chosen);
    EXPECT_FALSE(fs::exists(dir / "st.xml"));
    EXPECT_EQ(1u, fs::hard_link_count(dir / "done/st.2.xml"));
    fs::remove_all(dir);
  }
  ForceFallbacks(false);
}

// A move bound to the file as it was read leaves it when it was rewritten in place since (the
// inode kept, as cp and a shell's ">" keep it), in one file system and across two; a file only
// renamed (its change time moved) by the move itself still goes.
TEST(FileMoves, AMoveBoundToAFileAsReadLeavesItRewrittenInPlace) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "by a link and an unlink" : "by renames");
    ForceFallbacks(forced);
    const fs::path dir = fs::temp_directory_path() / ("kx_FileMovesState_" + std::to_string(::getpid()));
    const fs::path shm = fs::path("/dev/shm") / ("kx_FileMovesState_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "done");
    struct stat a {};
    struct stat b {};
    const bool across = ::stat(dir.c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev &&
                        ::access("/dev/shm", W_OK) == 0;
    if (across) fs::create_directories(shm);
    for (const fs::path& folder : {dir / "done", shm}) {
      if (folder == shm && !across) continue;
      std::ofstream(dir / "st.xml") << "No. 1";
      TFileIdentity read;
      ASSERT_TRUE(IdentityOf(dir / "st.xml", read));
      ASSERT_TRUE(read.State);
      // Another size, or the same size with another time (a copy that keeps the source's): either is
      // another state.
      for (const char* text : {"No. 22", "No. 3"}) {
        std::ofstream(dir / "st.xml", std::ios::trunc) << text;
        if (std::string(text) == "No. 3") {
          const timespec times[2] = {{0, UTIME_OMIT}, {978307200, 0}};
          ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dir / "st.xml").c_str(), times, 0));
        }
        TFileIdentity now;
        ASSERT_TRUE(IdentityOf(dir / "st.xml", now));
        ASSERT_EQ(read, now) << "rewritten in place";
        errno = 0;
        EXPECT_FALSE(MoveFileNoReplace(dir / "st.xml", folder / "st.xml", &read)) << folder << " " << text;
        EXPECT_EQ(ESTALE, errno) << folder;
        std::string chosen;
        TFreeNameMove steps;
        steps.NameFor = [](int ANumber) { return NumberedName("st.xml", ANumber); };
        EXPECT_FALSE(MoveFileToFreeName(dir / "st.xml", folder, steps, &read, chosen)) << folder;
        EXPECT_EQ(ESTALE, errno) << folder;
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
        EXPECT_TRUE(fs::exists(dir / "st.xml")) << folder;
        read = now;
      }
      EXPECT_TRUE(MoveFileNoReplace(dir / "st.xml", folder / "st.xml", &read))
          << folder << ": " << std::strerror(errno);
      fs::remove(folder / "st.xml");
    }
    fs::remove_all(dir);
    fs::remove_all(shm);
  }
  ForceFallbacks(false);
}

}  // namespace
}  // namespace kx
