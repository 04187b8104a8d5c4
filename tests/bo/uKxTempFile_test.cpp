/*
 * Exercises the temporary-file, file and directory helpers against the real file system, inside a
 * scratch folder made for each test. The fixture points TMPDIR at a folder of its own and installs
 * a calls object that can refuse to create names or to delete. Tests make a temporary-file object
 * through a factory method, take its path, drop the reference, and then look on disk for what is
 * left. Counting the entries of the TMPDIR folder exposes leftovers that the object itself does
 * not report. Failures are switched on through the shared calls object, in most cases after the
 * set-up they must not disturb.
 */
#include "bo/uKxTempFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fakes/ExceptionText.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/win/OSError.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The real calls, except that creating a temporary name fails a given number of times and
// deleting or removing a path whose name holds FailingName fails with EACCES.
class TFaultyCalls : public TKxFileSystemCalls {
 public:
  bool CreateTempFileName(String& AFileName) override {
    // Counted before the outcome is decided, so refused attempts are included in the total that
    // the tests compare.
    ++CreateAttempts;
    if (CreateFailures != 0) {
      // Counts a positive number down to 0, after which the real call takes over. With 100,
      // attempts 1 to 100 return false and attempt 101 reaches the base class. A negative number
      // is left as it is and so does not run out.
      if (CreateFailures > 0) --CreateFailures;
      return false;
    }
    return TKxFileSystemCalls::CreateTempFileName(AFileName);
  }
  bool DeleteFile(const String& AFileName) override {
    return Fails(AFileName) ? Refuse() : TKxFileSystemCalls::DeleteFile(AFileName);
  }
  bool RemoveDirectory(const String& APath) override {
    return Fails(APath) ? Refuse() : TKxFileSystemCalls::RemoveDirectory(APath);
  }

  int CreateAttempts = 0;
  // Negative: every attempt fails.
  int CreateFailures = 0;
  // Matched as a substring of the whole path, so it also hits a file through the name of a folder
  // above it.
  String FailingName;

 private:
  // The empty check is needed because find returns 0 for an empty needle in any string, which
  // would make every delete and folder removal fail by default.
  bool Fails(const String& APath) const { return !FailingName.empty() && APath.find(FailingName) != String::npos; }
  static bool Refuse() {
    // The error must be set before returning false, because the raised EOSError is later expected
    // to carry this very code.
    SetLastError(EACCES);
    return false;
  }
};

class TempFiles : public ::testing::Test {
 protected:
  // The scratch folder already exists here, as it is a member. The TMPDIR folder is created before
  // the variable names it, so code that looks up the temporary folder finds a real one.
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    tmp_ = fs::path(folder_.Path()) / "tmp";
    fs::create_directories(tmp_);
    // An optional lets the override start here and end in TearDown, rather than last as long as
    // the fixture object.
    variable_.emplace(u"TMPDIR", Utf8ToString(tmp_.string()).c_str());
    calls_ = MakeRef<TFaultyCalls>();
    SetFileSystemCalls(calls_);
  }
  void TearDown() override {
    // The installed calls are set through a free function and do not end with the fixture, so they
    // are taken out here and the next test starts without injected failures.
    SetFileSystemCalls(nullptr);
    variable_.reset();
  }

  static void Write(const fs::path& APath, const std::string& AContent = "x") {
    // The unnamed stream is closed at the end of the statement, so the content is on disk before
    // the next check. An existing file is truncated first.
    std::ofstream(APath, std::ios::binary) << AContent;
  }
  static fs::path Native(const String& APath) { return fs::path(StringToUtf8(APath)); }
  String In(const char* AName) const { return Utf8ToString((fs::path(folder_.Path()) / AName).string()); }
  // Counts direct entries and does not descend: a folder with files inside it counts as one.
  std::size_t TmpEntries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(tmp_), {})); }

  // Declared first and therefore destroyed last, after the members that refer to paths inside it.
  ScopedTempFolder folder_;
  fs::path tmp_;
  std::optional<ScopedVariable> variable_;
  Ref<TFaultyCalls> calls_;
};

TEST_F(TempFiles, NewCreatesAnEmptyFileThatGoesWithTheLastReference) {
  Ref<IKxTempFile> temp = CFxTempFile::New();
  const fs::path path = Native(temp->Path());
  EXPECT_EQ(path.parent_path(), tmp_);
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // starts-with test.
  EXPECT_EQ(path.filename().string().rfind("File_", 0), 0u);
  EXPECT_TRUE(path.filename().string().ends_with("_~KXT"));
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  // A second reference shows that the file goes with the last one: clearing the first must leave
  // the file in place.
  Ref<IKxTempFile> second = temp;
  temp = nullptr;
  EXPECT_TRUE(fs::exists(path));
  second = nullptr;
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(TmpEntries(), 0u);
}

TEST_F(TempFiles, NewWithExtCreatesItsOwnFileAtOnce) {
  // The extension may come with or without its dot, an empty one adds nothing, and a compound one
  // such as .tar.gz is kept whole.
  const struct {
    const char16_t* ext;
    const char* ending;
  } cases[] = {{u"xml", "_~KXT.xml"}, {u".xml", "_~KXT.xml"}, {u"", "_~KXT"}, {u".tar.gz", "_~KXT.tar.gz"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.ext));
    Ref<IKxTempFile> temp = CFxTempFile::NewWithExt(c.ext);
    const fs::path path = Native(temp->Path());
    EXPECT_EQ(path.parent_path(), tmp_);
    EXPECT_TRUE(path.filename().string().ends_with(c.ending)) << path;
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path would be seen as a link and
    // fail the regular-file check.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask strips the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // Only the target is left of the attempt.
    EXPECT_EQ(TmpEntries(), 1u);
    // Released inside the loop so that the count of one entry holds again for the next case.
    temp = nullptr;
    EXPECT_EQ(TmpEntries(), 0u);
  }
}

TEST_F(TempFiles, CreationGivesUpAfter101Attempts) {
  const String expected =
      u"Nepodarilo sa vytvoriť dočasný súbor:\r\nBpl dosiahnutý maximálny počet pokusov o vytvorenie dočasného súboru";
  calls_->CreateFailures = -1;
  EXPECT_EQ(MessageOf<EKxTempFile>([] { CFxTempFile::New(); }), expected);
  EXPECT_EQ(calls_->CreateAttempts, 101);
  // The counter adds up over calls and has to be cleared before the second factory method is
  // measured.
  calls_->CreateAttempts = 0;
  EXPECT_EQ(MessageOf<EKxTempFile>([] { CFxTempFile::NewWithExt(u"txt"); }), expected);
  EXPECT_EQ(calls_->CreateAttempts, 101);

  // The 101st attempt is still made.
  calls_->CreateAttempts = 0;
  calls_->CreateFailures = 100;
  Ref<IKxTempFile> temp = CFxTempFile::New();
  EXPECT_EQ(calls_->CreateAttempts, 101);
  EXPECT_TRUE(fs::exists(Native(temp->Path())));
}

TEST_F(TempFiles, BareNameLiesInANewGuidFolderRemovedOnRelease) {
  Ref<IKxTempFile> temp = CFxTempFile::NewWithFileName(u"výpis.xml", false);
  const fs::path path = Native(temp->Path());
  EXPECT_EQ(path.filename(), "výpis.xml");
  // Two steps up from the file is the TMPDIR folder, so exactly one new folder lies between them.
  EXPECT_EQ(path.parent_path().parent_path(), tmp_);
  EXPECT_EQ(path.parent_path().filename().string().size(), 26u);
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
  // For a given name the factory prepares the folder and leaves making the file to the caller.
  EXPECT_FALSE(fs::exists(path));
  Write(path);
  temp = nullptr;
  // No entries left means that the folder was removed along with the file.
  EXPECT_EQ(TmpEntries(), 0u);
}

TEST_F(TempFiles, FullPathNamesThatFileAndRefusesAnExistingOne) {
  const String name = In("out.txt");
  {
    Ref<IKxTempFile> temp = CFxTempFile::NewWithFileName(name, false);
    EXPECT_EQ(temp->Path(), name);
    EXPECT_FALSE(fs::exists(Native(name)));
    Write(Native(name));
  }
  EXPECT_FALSE(fs::exists(Native(name)));
  // The object did not make this folder, so releasing it takes the file and leaves the folder
  // standing.
  EXPECT_TRUE(fs::is_directory(folder_.Path()));

  Write(Native(name), "kept");
  EXPECT_EQ(MessageOf<EKxTempFile>([&] { CFxTempFile::NewWithFileName(name, false); }),
            u"Nepodarilo sa vytvoriť dočasný súbor " + name + u":\r\nSúbor už existuje");
  // A refused creation must not end in a delete of the file that was already there.
  EXPECT_TRUE(fs::exists(Native(name)));
  // Allowed to overwrite, the object takes the file over and deletes it on release.
  CFxTempFile::NewWithFileName(name, true);
  EXPECT_FALSE(fs::exists(Native(name)));
}

TEST_F(TempFiles, SubdirVariantMakesTheLevelsAndRemovesThemUpwards) {
  {
    Ref<IKxTempFile> temp = CFxTempFile::NewWithFileNameWithSubdir(u"a/b/c.txt", true, false);
    const fs::path path = Native(temp->Path());
    EXPECT_EQ(path.filename(), "c.txt");
    EXPECT_EQ(path.parent_path().filename(), "b");
    EXPECT_EQ(path.parent_path().parent_path().filename(), "a");
    // For a/b/c.txt the steps upwards are b, a, the new folder and then the TMPDIR folder, hence
    // four.
    EXPECT_EQ(path.parent_path().parent_path().parent_path().parent_path(), tmp_);
    EXPECT_TRUE(fs::is_directory(path.parent_path()));
    Write(path);
  }
  EXPECT_EQ(TmpEntries(), 0u);
  {
    // With false the a/b part is dropped and c.txt lies straight in the new folder.
    Ref<IKxTempFile> temp = CFxTempFile::NewWithFileNameWithSubdir(u"a/b/c.txt", false, false);
    const fs::path path = Native(temp->Path());
    EXPECT_EQ(path.filename(), "c.txt");
    EXPECT_EQ(path.parent_path().parent_path(), tmp_);
  }
  EXPECT_EQ(TmpEntries(), 0u);
  // A level that holds something else stops the removal there.
  fs::path guidFolder;
  {
    Ref<IKxTempFile> temp = CFxTempFile::NewWithFileNameWithSubdir(u"a/b/c.txt", true, false);
    const fs::path path = Native(temp->Path());
    guidFolder = path.parent_path().parent_path().parent_path();
    // This file sits in a, beside b. On release b is empty and goes, a is not empty and stays, and
    // so does the folder above it.
    Write(path.parent_path().parent_path() / "other");
  }
  EXPECT_FALSE(fs::exists(guidFolder / "a" / "b"));
  EXPECT_TRUE(fs::exists(guidFolder / "a" / "other"));
}

TEST_F(TempFiles, SubdirVariantRefusesNamesThatClimbOut) {
  // A level that is exactly two dots is refused wherever it stands, even in a/../x.txt, which
  // would end up inside again. A backslash separates levels too.
  const char16_t* const refused[] = {u"../x.txt", u"a/../../x.txt", u"a/b/..", u"..\\x.txt", u"..", u"a/../x.txt"};
  for (const char16_t* name : refused) {
    for (bool createSubdir : {true, false}) {
      EXPECT_EQ(MessageOf<EKxTempFile>([&] { CFxTempFile::NewWithFileNameWithSubdir(name, createSubdir, true); }),
                u"Nepodarilo sa vytvoriť dočasný súbor " + String(name) + u":\r\nInvalid argument")
          << StringToUtf8(name) << " " << createSubdir;
      // The refusal must come before anything is created, or a folder would be left here.
      EXPECT_EQ(TmpEntries(), 0u) << StringToUtf8(name);
    }
  }
  // Dots inside a level's name are no level of their own.
  for (const char16_t* name : {u"a..b/c.txt", u"..x/c..txt"}) {
    Ref<IKxTempFile> temp = CFxTempFile::NewWithFileNameWithSubdir(name, true, false);
    EXPECT_EQ(Native(temp->Path()).parent_path().parent_path().parent_path(), tmp_) << StringToUtf8(name);
  }
}

TEST_F(TempFiles, AFailingDeleteOnReleaseIsNotReported) {
  Ref<IKxTempFile> temp = CFxTempFile::NewWithFileName(u"locked.txt", false);
  const fs::path path = Native(temp->Path());
  Write(path);
  // Set after the file was made, so that the delete on release is what fails.
  calls_->FailingName = u"locked";
  EXPECT_NO_THROW(temp = nullptr);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(TempFiles, FileNameParts) {
  // The cut is at the last dot of the file part: a.b.txt gives a.b, a dot in a folder name does
  // not count, and .profile leaves nothing.
  const struct {
    const char16_t* name;
    const char16_t* withoutExt;
  } cases[] = {{u"/in/a.b.txt", u"a.b"}, {u"a.txt", u"a"}, {u"noext", u"noext"}, {u"/in.d/file", u"file"},
               {u"/in/.profile", u""},   {u"", u""}};
  for (const auto& c : cases)
    EXPECT_EQ(CFxFile::ExtractFileNameWithoutExt(c.name), c.withoutExt) << StringToUtf8(c.name);

  // In the last case the colon gives a<>b, replacing < then gives a<>>b, and replacing both >
  // signs gives a<<><>b.
  const struct {
    const char16_t* name;
    const char16_t* replacement;
    const char16_t* expected;
  } replaced[] = {{u"C:doc?.txt", u"_", u"C_doc_.txt"},
                  {u"a\\b/c:d*e?f\"g<h>i|j", u"", u"abcdefghij"},
                  {u"ok name.txt", u"_", u"ok name.txt"},
                  {u"a:b", u"<>", u"a<<><>b"}};  // later characters are replaced in what earlier ones left
  for (const auto& c : replaced)
    EXPECT_EQ(CFxFile::ReplaceNotAllowedChars(c.name, c.replacement), c.expected) << StringToUtf8(c.name);
}

TEST_F(TempFiles, FileOperationsRaiseTheOSError) {
  const String a = In("a.txt");
  const String b = In("b.txt");
  // The contents are 5 and 6 bytes long, so the size of the destination tells which of them it
  // holds.
  Write(Native(a), "first");
  Write(Native(b), "second");
  EXPECT_THROW(CFxFile::Copy(a, b, false), EOSError);
  CFxFile::Copy(a, b, true);
  EXPECT_EQ(fs::file_size(Native(b)), 5u);
  EXPECT_THROW(CFxFile::Rename(a, b), EOSError);
  EXPECT_TRUE(fs::exists(Native(a)));

  // Move replaces a read-only destination.
  Write(Native(b), "second");
  fs::permissions(Native(b), fs::perms::owner_read);
  CFxFile::Move(a, b);
  EXPECT_FALSE(fs::exists(Native(a)));
  EXPECT_EQ(fs::file_size(Native(b)), 5u);

  CFxFile::Rename(b, a);
  EXPECT_TRUE(fs::exists(Native(a)));
  EXPECT_FALSE(fs::exists(Native(b)));

  // The destination b was renamed away just before, so the flag decides whether deleting a missing
  // file is an error.
  EXPECT_THROW(CFxFile::Delete(b, false), EOSError);
  EXPECT_NO_THROW(CFxFile::Delete(b, true));
  CFxFile::Delete(a, false);
  EXPECT_FALSE(fs::exists(Native(a)));
}

class Folders : public TempFiles {
 protected:
  // root/f1, root/sub/f2, root/sub/locked/f3
  String MakeTree() {
    const fs::path root = fs::path(folder_.Path()) / "root";
    // One call makes all three levels. The tree can be built again over an existing root, because
    // Create accepts folders that exist and Write overwrites.
    CFxDirectory::Create(Utf8ToString((root / "sub" / "locked").string()));
    Write(root / "f1");
    Write(root / "sub" / "f2");
    Write(root / "sub" / "locked" / "f3");
    return Utf8ToString(root.string());
  }
};

TEST_F(Folders, DeleteAndEmptyWalkTheWholeTree) {
  String root = MakeTree();
  CFxDirectory::Empty(root, false);
  EXPECT_TRUE(fs::is_directory(Native(root)));
  EXPECT_TRUE(fs::is_empty(Native(root)));
  root = MakeTree();
  CFxDirectory::Delete(root, false);
  EXPECT_FALSE(fs::exists(Native(root)));

  // A missing folder: Delete fails unless told to ignore it; Empty leaves it alone.
  EXPECT_THROW(CFxDirectory::Delete(root, false), EOSError);
  EXPECT_NO_THROW(CFxDirectory::Delete(root, true));
  EXPECT_NO_THROW(CFxDirectory::Empty(root, false));
}

TEST_F(Folders, AFileThatCannotBeDeletedStopsOrIsPassedOver) {
  const String root = MakeTree();
  calls_->FailingName = u"f3";
  // Told to ignore errors, the walk goes on past f3 and deletes the rest. The folders above f3
  // stay, since they are not empty.
  CFxDirectory::Delete(root, true);
  EXPECT_TRUE(fs::exists(Native(root) / "sub" / "locked" / "f3"));
  EXPECT_FALSE(fs::exists(Native(root) / "f1"));
  EXPECT_FALSE(fs::exists(Native(root) / "sub" / "f2"));
  EXPECT_TRUE(fs::exists(Native(root)));

  try {
    CFxDirectory::Delete(root, false);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    // After the first pass f3 is the one file left in the tree, so the code can be traced back to
    // the injected refusal.
    EXPECT_EQ(e.ErrorCode, EACCES);
  }
  EXPECT_THROW(CFxDirectory::Empty(root, false), EOSError);
  EXPECT_NO_THROW(CFxDirectory::Empty(root, true));
  EXPECT_TRUE(fs::exists(Native(root) / "sub" / "locked" / "f3"));
}

TEST_F(Folders, ALinkIsDeletedNotFollowed) {
  const String root = MakeTree();
  const fs::path outside = fs::path(folder_.Path()) / "outside";
  // Placed beside the root and not below it, so that its file can be lost only by following the
  // link.
  fs::create_directories(outside);
  Write(outside / "keep");
  fs::create_directory_symlink(outside, Native(root) / "link");
  CFxDirectory::Delete(root, false);
  EXPECT_FALSE(fs::exists(Native(root)));
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

TEST_F(Folders, CreateMakesEveryLevelAndFailsOverAFile) {
  const String deep = In("x/y/z");
  CFxDirectory::Create(deep);
  EXPECT_TRUE(fs::is_directory(Native(deep)));
  // Creating a folder that already exists is not an error.
  CFxDirectory::Create(deep);
  Write(Native(In("file")));
  EXPECT_THROW(CFxDirectory::Create(In("file/sub")), EOSError);
}

}  // namespace
}  // namespace kx
