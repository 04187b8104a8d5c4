/*
 * Runs the folder iterator over real directory trees and checks which names it reports, what
 * details come with them, when its events fire, and what happens when a handler cancels, re-enters
 * or throws. The fixture tests fill a fresh temporary folder through Write, set root folder,
 * options and handlers, then call Iterate. Handlers run inside Iterate, so the lambdas can capture
 * locals by reference and the results are checked once it returns. Date packing and a new
 * iterator's defaults are tested without a folder.
 */
#include "dialogs/uKCLFileIterator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/uKxFileIterator.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, so one test's files cannot turn up in another's expected lists.
class FileIterator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kx-iterator-XXXXXX").string();
    // mkdtemp writes the final name over the X's, hence the mutable string. On failure the
    // assertion leaves SetUp before fRoot is set, and gtest skips the test body.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    fRoot = pattern;
  }
  // remove_all deletes symbolic links themselves without following them, so the tests' link loops
  // do no harm here.
  void TearDown() override { fs::remove_all(fRoot); }

  // ofstream does not create folders, so the parents are made first. The temporary stream closes
  // at the end of its statement, which puts all ASize bytes in the file before a walk reads its
  // size.
  void Write(const std::string& ARelative, std::size_t ASize = 3) {
    fs::create_directories((fRoot / ARelative).parent_path());
    std::ofstream(fRoot / ARelative) << std::string(ASize, 'x');
  }
  String Root() const { return Utf8ToString(fRoot.string()); }

  // The names the add-file event received, sorted (readdir's order is the system's).
  std::vector<String> Collect(TKCLFileIteratorOptions AOptions, const String& ARoot) {
    TKxFileIterator iterator(nullptr);
    iterator.SetOptions(AOptions);
    iterator.SetRootFolder(ARoot);
    std::vector<String> names;
    iterator.OnAddFile = [&](TObject*, const String& AName, const TKCLFileInfo&) { names.push_back(AName); };
    iterator.Iterate();
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path fRoot;
};

// A leading dot hides a folder's contents but not a file: .hidden.xml is expected in every listing
// of the root, while c.xml and d.xml appear in none. A missing root gives an empty list, not an
// exception.
TEST_F(FileIterator, ReportsNamesAsTheOptionsAskAndNeverEntersADotFolder) {
  Write("a.xml");
  Write(".hidden.xml");
  Write("sub/b.xml");
  Write(".git/c.xml");
  Write("sub/.cache/d.xml");
  const String root = Root();
  struct Case {
    const char* what;
    TKCLFileIteratorOptions options;
    String rootFolder;
    std::vector<String> expected;
  } cases[] = {
      {"bare names, recursive", {fiRecurseFolders}, root, {u".hidden.xml", u"a.xml", u"b.xml"}},
      {"full paths, recursive",
       {fiPath, fiRecurseFolders},
       root,
       {root + u"/.hidden.xml", root + u"/a.xml", root + u"/sub/b.xml"}},
      {"trailing delimiter dropped", {fiPath}, root + u"/", {root + u"/.hidden.xml", root + u"/a.xml"}},
      {"not recursive", {}, root, {u".hidden.xml", u"a.xml"}},
      {"missing folder", {fiPath, fiRecurseFolders}, root + u"/none", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Collect(c.options, c.rootFolder)) << c.what;
}

TEST_F(FileIterator, AFolderReachedAgainThroughALinkIsWalkedOnce) {
  // A link back to the root, and two links to one folder: each file is reported once, under
  // whichever path reached its folder first; walking again starts afresh.
  Write("a.xml");
  Write("sub/b.xml");
  Write("other/c.xml");
  // Without a check for folders already visited, this link would lead through sub/up/sub/up and so
  // on.
  fs::create_directory_symlink(fRoot, fRoot / "sub" / "up");
  // With this link and the next, three paths lead to c.xml. Which one comes first depends on the
  // directory order, so the test compares bare names.
  fs::create_directory_symlink(fRoot / "other", fRoot / "sub" / "other1");
  fs::create_directory_symlink(fRoot / "other", fRoot / "other2");
  for (int walk = 0; walk < 2; ++walk) {
    EXPECT_EQ(Collect({fiRecurseFolders}, Root()), (std::vector<String>{u"a.xml", u"b.xml", u"c.xml"})) << walk;
  }
  // A root given through a link is still walked.
  fs::create_directory_symlink(fRoot / "sub", fRoot / "via");
  // Starting in sub, a.xml is reachable only through the link up, so the walk has to follow links
  // out of its starting folder.
  EXPECT_EQ(Collect({fiRecurseFolders}, Root() + u"/via"), (std::vector<String>{u"a.xml", u"b.xml", u"c.xml"}));
}

TEST_F(FileIterator, DetailsCarryTheLowSizeThePackedLocalTimeAndTheAttributes) {
  // File times are reported in local time; fixing the zone makes the expected hour independent of
  // the machine. tzset makes the C library read the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  Write("plain.txt", 5);
  Write("locked.txt", 7);
  Write(".dot", 1);
  // 2024-03-15 13:45:31 UTC; DOS keeps seconds in steps of two.
  const timeval times[2] = {{1710510331, 0}, {1710510331, 0}};
  ASSERT_EQ(0, utimes((fRoot / "plain.txt").c_str(), times));
  // Mode 0444 leaves no write bit, which is reported as read-only. TearDown can still delete the
  // file, since that needs write permission on the folder.
  ASSERT_EQ(0, chmod((fRoot / "locked.txt").c_str(), 0444));

  for (bool details : {true, false}) {
    TKxFileIterator iterator(nullptr);
    iterator.SetOptions(details ? TKCLFileIteratorOptions{fiDetails} : TKCLFileIteratorOptions{});
    iterator.SetRootFolder(Root());
    std::vector<std::pair<String, TKCLFileInfo>> seen;
    iterator.OnAddFile = [&](TObject*, const String& AName, const TKCLFileInfo& AInfo) {
      seen.emplace_back(AName, AInfo);
    };
    iterator.Iterate();
    ASSERT_EQ(3u, seen.size());
    for (const auto& [name, info] : seen) {
      // Without fiDetails the handler still gets an info record, but with size, time and
      // attributes all zero.
      if (!details) {
        EXPECT_EQ(0, info.Size);
        EXPECT_EQ(0, info.Time);
        EXPECT_EQ(0, info.Attr);
        continue;
      }
      if (name == u"plain.txt") {
        EXPECT_EQ(5, info.Size);
        // The file was stamped at second 31; packing halves it to 15, which reads back as 30.
        EXPECT_EQ(PackDosFileTime(2024, 3, 15, 13, 45, 30), info.Time);
        EXPECT_EQ(0, info.Attr);
      } else if (name == u"locked.txt") {
        EXPECT_EQ(7, info.Size);
        EXPECT_EQ(faFileIteratorReadOnly, info.Attr);
      } else {
        EXPECT_EQ(faFileIteratorHidden, info.Attr);
      }
    }
  }
  unsetenv("TZ");
  tzset();
}

// Years count from 1980 in the top seven bits, so 2107 (127) is the last that fits. Seconds are
// halved: 59 becomes 29. A date before 1980 becomes 1980-01-01 00:00, (1 << 21) | (1 << 16) =
// 0x00210000, and loses its time of day too.
TEST(PackDosFileTime, PacksDateAboveTimeInTwoSecondSteps) {
  struct Case {
    int y, mo, d, h, mi, s;
    std::uint32_t packed;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000u},
      {2024, 3, 15, 13, 45, 31, (44u << 25) | (3u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u},
      {2107, 12, 31, 23, 59, 59, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
      {1970, 6, 1, 10, 0, 0, 0x00210000u},
  };
  // From 2044 on the year sets bit 31, so the values are compared as unsigned.
  for (const Case& c : cases)
    EXPECT_EQ(c.packed, static_cast<std::uint32_t>(PackDosFileTime(c.y, c.mo, c.d, c.h, c.mi, c.s))) << c.y;
}

TEST_F(FileIterator, TheQueryDecidesWhatIsAddedAndEventsFramePerWalk) {
  Write("keep.xml");
  Write("drop.txt");
  TKxFileIterator iterator(nullptr);
  iterator.SetRootFolder(Root());
  iterator.SetOptions({});
  std::vector<String> log;
  iterator.OnActivate = [&](TObject*) { log.push_back(u"activate"); };
  iterator.OnTerminate = [&](TObject*) { log.push_back(u"terminate"); };
  iterator.OnAddFileQuery = [&](TObject*, const String& AName, const TKCLFileInfo&, bool& ACanAdd) {
    EXPECT_TRUE(ACanAdd) << "starts true";
    // The value left in ACanAdd decides: drop.txt is refused here and never reaches OnAddFile.
    ACanAdd = AName == u"keep.xml";
  };
  // A query alone is enough to walk; nothing is reported without an add-file event.
  iterator.Iterate();
  EXPECT_EQ((std::vector<String>{u"activate", u"terminate"}), log);

  log.clear();
  iterator.OnAddFile = [&](TObject*, const String& AName, const TKCLFileInfo&) { log.push_back(AName); };
  iterator.Iterate();
  EXPECT_EQ((std::vector<String>{u"activate", u"keep.xml", u"terminate"}), log);

  log.clear();
  // OnActivate and OnTerminate stay assigned, so the empty log shows that they do not fire either.
  iterator.OnAddFile = nullptr;
  iterator.OnAddFileQuery = nullptr;
  iterator.Iterate();
  EXPECT_TRUE(log.empty()) << "without either event nothing happens";
}

TEST_F(FileIterator, ADuringWalkReentryOrSettingChangeRaisesAndCancelStopsAtTheNextEntry) {
  // Five files, so that stopping after the first can be told from reaching the end.
  for (int i = 0; i < 5; ++i) Write("f" + std::to_string(i));
  TKxFileIterator iterator(nullptr);
  iterator.SetRootFolder(Root());
  EXPECT_TRUE(iterator.IsIdle());
  std::vector<String> errors;
  int added = 0;
  iterator.OnAddFile = [&](TObject*, const String&, const TKCLFileInfo&) {
    ++added;
    EXPECT_EQ(fsActive, iterator.Status());
    EXPECT_FALSE(iterator.IsIdle());
    // Each refused call is caught inside the handler; an escaping exception would end the walk
    // before Cancel is tried.
    try {
      iterator.Iterate();
    } catch (const EKCLFileIteratorError& e) {
      errors.push_back(e.Message());
    }
    try {
      iterator.SetOptions({fiPath});
    } catch (const EKCLFileIteratorError& e) {
      errors.push_back(e.Message());
    }
    try {
      iterator.SetRootFolder(u"/tmp");
    } catch (const EKCLFileIteratorError& e) {
      errors.push_back(e.Message());
    }
    // Cancel only changes the status; the handler runs on, and Iterate returns to idle after the
    // walk ends.
    iterator.Cancel();
    EXPECT_EQ(fsTerminated, iterator.Status());
  };
  iterator.Iterate();
  EXPECT_EQ(1, added);
  EXPECT_EQ((std::vector<String>{String(SFileIteratorBusy), String(SFileIteratorCannotChange),
                                 String(SFileIteratorCannotChange)}),
            errors);
  EXPECT_EQ(fsIdle, iterator.Status());
  // The refused SetRootFolder left the old root in place.
  EXPECT_EQ(Root(), iterator.RootFolder());

  iterator.Cancel();
  EXPECT_EQ(fsIdle, iterator.Status()) << "cancel outside a walk does nothing";
}

// The exception reaches Iterate's caller, but OnTerminate still fires and the status goes back to
// idle, so the iterator is not left busy.
TEST_F(FileIterator, AnEventThatRaisesEndsTheWalkIdle) {
  Write("a");
  TKxFileIterator iterator(nullptr);
  iterator.SetRootFolder(Root());
  bool terminated = false;
  iterator.OnTerminate = [&](TObject*) { terminated = true; };
  iterator.OnAddFile = [&](TObject*, const String&, const TKCLFileInfo&) { throw Exception(u"boom"); };
  EXPECT_THROW(iterator.Iterate(), Exception);
  EXPECT_TRUE(terminated);
  EXPECT_TRUE(iterator.IsIdle());
}

// Only reads the defaults and never calls Iterate, as they name the whole file system.
TEST(FileIteratorDefaults, WalkFromTheRootWithEveryOption) {
  TKCLFileIterator iterator(nullptr);
  EXPECT_EQ(u"/", iterator.RootFolder());
  EXPECT_EQ((TKCLFileIteratorOptions{fiPath, fiDetails, fiRecurseFolders}), iterator.Options());
  EXPECT_EQ(u"TKCLFileIterator", iterator.ClassName());
  EXPECT_EQ(u"TKxFileIterator", TKxFileIterator(nullptr).ClassName());
}

}  // namespace
}  // namespace kx
