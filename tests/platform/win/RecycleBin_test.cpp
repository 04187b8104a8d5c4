/*
 * Checks that MoveToRecycleBin moves a file into the Trash folder under the user's data folder and
 * writes a matching .trashinfo record, or else leaves the file where it was and answers false. The
 * fixture points XDG_DATA_HOME into a scratch folder and pins the clock, so the tests never touch
 * the real trash and can compare records exactly.
 */
#include "platform/win/RecycleBin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecycleBin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal below clears
    // what an earlier process with the same id left behind.
    dir_ = fs::temp_directory_path() / ("kx_RecycleBin_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "work space");
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    if (hadOld_) old_ = old;
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // Fixes the DeletionDate a record gets: 2026-03-05T09:08:07.
    pin_.Now(EncodeDate(2026, 3, 5) + EncodeTime(9, 8, 7, 0));
  }
  void TearDown() override {
    if (hadOld_)
      ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir_);
  }

  fs::path dir_;
  bool hadOld_ = false;
  std::string old_;
  TClockPin pin_;
};

TEST_F(RecycleBin, AFileGoesToTheUsersTrashWithARecordOfWhereItWas) {
  const fs::path file = dir_ / "work space" / "výpis 1.xml";
  const fs::path trash = dir_ / "data" / "Trash";
  // The same path is trashed three times, so the later two must take a number before the
  // extension, starting at 2, instead of replacing the first.
  for (const char* content : {"first", "second", "third"}) {
    std::ofstream(file) << content;
    EXPECT_TRUE(MoveToRecycleBin(Utf8ToString(file.string())));
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ("first", FileText(trash / "files" / "výpis 1.xml"));
  EXPECT_EQ("second", FileText(trash / "files" / "výpis 1.2.xml"));
  EXPECT_EQ("third", FileText(trash / "files" / "výpis 1.3.xml"));
  // The record holds the original path, not the numbered trash name. It is percent-encoded byte by
  // byte with slashes kept: a space becomes %20 and the two UTF-8 bytes of ý become %C3%BD.
  const std::string encoded = (dir_ / "work%20space").string() + "/v%C3%BDpis%201.xml";
  EXPECT_EQ("[Trash Info]\nPath=" + encoded + "\nDeletionDate=2026-03-05T09:08:07\n",
            FileText(trash / "info" / "výpis 1.2.xml.trashinfo"));
  EXPECT_EQ(3, std::distance(fs::directory_iterator(trash / "info"), fs::directory_iterator()));
}

TEST_F(RecycleBin, WhatCannotGoStaysAndAnswersFalse) {
  EXPECT_FALSE(MoveToRecycleBin(u""));
  EXPECT_FALSE(MoveToRecycleBin(Utf8ToString((dir_ / "missing.xml").string())));
  // A trash that cannot be made: the data folder is a file.
  std::ofstream(dir_ / "plain") << "x";
  ::setenv("XDG_DATA_HOME", (dir_ / "plain").c_str(), 1);
  std::ofstream(dir_ / "kept.xml") << "kept";
  EXPECT_FALSE(MoveToRecycleBin(Utf8ToString((dir_ / "kept.xml").string())));
  EXPECT_EQ("kept", FileText(dir_ / "kept.xml"));
}

// The trash is made inside a folder that is there, never in place of a home folder that is not
// (a system user's /nonexistent), for root neither: the file stays and nothing is made.
TEST_F(RecycleBin, NoFolderIsMadeWhereTheHomeFolderIsNotThere) {
  const char* home = std::getenv("HOME");
  const std::string oldHome = home != nullptr ? home : "";
  fs::create_directories(dir_ / "user");
  struct TCase {
    const char* Home;
    // Empty: XDG_DATA_HOME unset.
    const char* Data;
    // Where the trash is made; empty when nothing may be.
    const char* Trash;
  };
  // What decides is whether the base folder exists. HOME "user" is there, so .local/share is made
  // inside it; "gone/share" fails because "gone" is absent, even with a good HOME. In the last
  // case "data" was removed by the earlier rounds, but its parent exists, so it is made again.
  const TCase cases[] = {
      {"missing", "", ""},
      {"user", "gone/share", ""},
      {"user", "", "user/.local/share/Trash"},
      {"missing", "data", "data/Trash"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Home) + " " + c.Data);
    ::setenv("HOME", (dir_ / c.Home).c_str(), 1);
    if (*c.Data == 0)
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", (dir_ / c.Data).c_str(), 1);
    // Written anew each round, since a successful move takes it away.
    std::ofstream(dir_ / "st.xml") << "st";
    // Cleared so that a leftover ENOENT can't satisfy the check below.
    errno = 0;
    const bool moved = MoveToRecycleBin(Utf8ToString((dir_ / "st.xml").string()));
    EXPECT_EQ(*c.Trash != 0, moved);
    if (*c.Trash != 0) {
      EXPECT_EQ("st", FileText(dir_ / c.Trash / "files/st.xml"));
    } else {
      EXPECT_EQ(ENOENT, errno);
      EXPECT_EQ("st", FileText(dir_ / "st.xml"));
    }
    for (const char* folder : {"missing", "gone"}) EXPECT_FALSE(fs::exists(dir_ / folder));
    // Drops the trash so that the next case starts without one.
    fs::remove_all(dir_ / "data");
  }
  if (home != nullptr)
    ::setenv("HOME", oldHome.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace kx
