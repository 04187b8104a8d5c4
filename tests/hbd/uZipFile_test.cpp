/*
 * Drives the zip helper through its interface against archives on disk, in a memory stream and
 * from a fixtures folder, checking both the results and the kind of error raised. Each test gets a
 * new unopened helper and an empty work folder of its own, then goes through Open, the entry calls
 * and Close. Added entries are checked by closing and opening again, since the archive is written
 * at Close. Extraction is judged by listing the work folder, so a file that lands in the wrong
 * place shows up as well as one that is lacking.
 */
#include "hbd/uZipFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/KxCoreStartup.h"
#include "hbd/iZipFileFactory.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The build supplies this folder. Fixtures are opened where they lie for reading, and a test that
// adds to one copies it into its work folder first.
const fs::path Fixtures = KX_ZIP_FIXTURES;

String Fixture(const char* AName) { return Utf8ToString((Fixtures / AName).string()); }

// Binary mode keeps line ends as stored, so contents compare byte for byte. A file that can't be
// opened gives an empty string, not an error.
std::string FileText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the whole stream by its size, whatever the current position is after a read.
std::string Text(TMemoryStream& AStream) {
  return std::string(static_cast<const char*>(AStream.Memory()), static_cast<std::size_t>(AStream.Size()));
}

// Every file and folder under ARoot, relative to it, in name order.
std::vector<std::string> Tree(const fs::path& ARoot) {
  std::vector<std::string> names;
  // The trailing slash tells a folder from a file of the same name, so an empty folder can be
  // expected too.
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    names.push_back(fs::relative(entry.path(), ARoot).string() + (entry.is_directory() ? "/" : ""));
  // Directory iteration has no set order, so without the sort the comparisons would depend on the
  // file system.
  std::sort(names.begin(), names.end());
  return names;
}

class ZipFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests that run side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("kx_ZipFile_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    zip = CfxZipFileFactory::NewZipFile();
  }
  // The helper's reference is dropped first, while its files and the core library are still there.
  void TearDown() override {
    zip = nullptr;
    fs::remove_all(dir_);
    FinalizeKxCore();
  }
  String PathOf(const std::string& AName) const { return Utf8ToString((dir_ / AName).string()); }

  fs::path dir_;
  Ref<IKxZipFile> zip;
};

TEST_F(ZipFile, TheFactoryMakesAnUnopenedHelper) {
  EXPECT_EQ(u"TKxZipFile", dynamic_cast<TObject*>(zip.get())->ClassName());
  // Everything but opening and closing needs an open archive.
  EXPECT_THROW(zip->FileCount(), EAssertionFailed);
  EXPECT_THROW(zip->IndexOf(u"x"), EAssertionFailed);
  TMemoryStream s;
  EXPECT_THROW(zip->Add(s, u"x"), EAssertionFailed);
  // Closing a helper that was never opened must pass quietly; an exception here would fail the
  // test.
  zip->Close();
  // The modes used by these tests are 0, 1 and 2, so 3 is the first value beyond them.
  EXPECT_THROW(zip->Open(PathOf("a.zip"), 3), EAssertionFailed);
}

TEST_F(ZipFile, EntriesAreFoundByNameWithEitherSlashAndOutOfRangeAnswersZero) {
  zip->Open(Fixture("python.zip"), 0);
  ASSERT_EQ(5, zip->FileCount());
  EXPECT_EQ(1, zip->IndexOf(u"a\\b.xml"));
  EXPECT_EQ(1, zip->IndexOf(u"a/b.xml"));
  // The whole stored path has to match: the last part of a/b.xml alone finds nothing.
  EXPECT_EQ(-1, zip->IndexOf(u"b.xml"));
  EXPECT_EQ(u"a/b.xml", zip->GetFileName(1));
  EXPECT_EQ(4u, zip->GetUncompressSize(1));
  EXPECT_NE(0, zip->GetModifiedDateTime(1));
  // With five entries the valid indexes are 0 to 4, so these are the nearest values outside on
  // each side.
  for (std::int32_t index : {-1, 5}) {
    EXPECT_EQ(0u, zip->GetUncompressSize(index));
    EXPECT_EQ(0, zip->GetModifiedDateTime(index));
  }
  TMemoryStream byName, byIndex;
  zip->Read(u"a\\b.xml", byName);
  zip->Read(1, byIndex);
  EXPECT_EQ("<B/>", Text(byName));
  EXPECT_EQ("<B/>", Text(byIndex));
  try {
    TMemoryStream s;
    zip->Read(u"none\\x.xml", s);
    ADD_FAILURE();
  } catch (const EExtractZipFile& e) {
    // The message shows the name with forward slashes although it was asked for with a backslash.
    EXPECT_EQ(u"Nie je možné rozbaliť súbor none/x.xml.", e.Message());
  }
}

TEST_F(ZipFile, AMissingArchiveOpensEmptyAndCloseWritesWhatWasAdded) {
  for (std::int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const std::string name = "new" + std::to_string(mode) + ".zip";
    zip->Open(PathOf(name), mode);
    EXPECT_EQ(0, zip->FileCount());
    zip->Close();
    // Opening and closing without adding anything leaves no file behind, in any of the three
    // modes.
    EXPECT_FALSE(fs::exists(dir_ / name));

    zip->Open(PathOf(name), mode);
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Add reads it.
    std::ofstream(dir_ / "vypis.xml") << "<Vypis/>";
    zip->Add(PathOf("vypis.xml"));
    TMemoryStream s;
    s.WriteBuffer("<S/>", 4);
    zip->Add(s, u"sub\\s.xml");
    zip->Close();
    ASSERT_TRUE(fs::exists(dir_ / name));
    // An independent reader tests the archive, so an error shared by the helper's own writing and
    // reading can't hide. The unzip tool has to be on the path.
    EXPECT_EQ(0, std::system(("unzip -tqq '" + (dir_ / name).string() + "' >/dev/null").c_str()));

    zip->Open(PathOf(name), 0);
    EXPECT_EQ(2, zip->FileCount());
    // A file added from disk is stored by its bare name, without the folder it came from.
    EXPECT_EQ(u"vypis.xml", zip->GetFileName(0));
    EXPECT_EQ(u"sub/s.xml", zip->GetFileName(1));
    zip->Close();
  }
  // Mode 2 over an existing archive starts it anew.
  zip->Open(PathOf("new1.zip"), 2);
  // The loop left two entries in new1.zip, so a count of 0 shows they are disregarded.
  EXPECT_EQ(0, zip->FileCount());
  // Opening again closes the archive that was open.
  zip->Open(PathOf("new2.zip"), 1);
  EXPECT_EQ(2, zip->FileCount());
}

TEST_F(ZipFile, AddingToAnExistingArchiveKeepsItsEntries) {
  fs::copy_file(Fixtures / "python.zip", dir_ / "a.zip");
  zip->Open(PathOf("a.zip"), 1);
  TMemoryStream s;
  s.WriteBuffer("<N/>", 4);
  zip->Add(s, u"n.xml");
  zip->Close();
  zip->Open(PathOf("a.zip"), 0);
  EXPECT_EQ(6, zip->FileCount());
  // The old entries keep indexes 0 to 4 and the added one follows them as 5.
  EXPECT_EQ(5, zip->IndexOf(u"n.xml"));
}

TEST_F(ZipFile, AnArchiveInAStreamIsWrittenAtClose) {
  TMemoryStream stream;
  zip->Open(stream);
  TMemoryStream s;
  s.WriteBuffer("<S/>", 4);
  zip->Add(s, u"s.xml");
  zip->Close();
  ASSERT_GT(stream.Size(), 0);
  // The test doesn't rewind the stream, so Open has to find the archive wherever the writing left
  // the position.
  zip->Open(stream);
  EXPECT_EQ(1, zip->FileCount());
  TMemoryStream out;
  zip->Read(u"s.xml", out);
  EXPECT_EQ("<S/>", Text(out));
}

TEST_F(ZipFile, ExtractRestoresThePathOnlyWhenAskedToMakeFolders) {
  zip->Open(Fixture("python.zip"), 0);
  const String out = PathOf("out");
  // Unlike Read, Extract passes over a name that isn't in the archive: nothing is thrown and, as
  // the listing below shows, nothing is written.
  zip->Extract(u"missing.xml", out, true);
  zip->Extract(u"a\\b.xml", out, false);
  EXPECT_EQ((std::vector<std::string>{"b.xml"}), Tree(dir_ / "out"));
  EXPECT_EQ("<B/>", FileText(dir_ / "out" / "b.xml"));
  fs::remove(dir_ / "out" / "b.xml");
  zip->Extract(u"a\\b.xml", out + u"/", true);
  EXPECT_EQ((std::vector<std::string>{"a/", "a/b.xml"}), Tree(dir_ / "out"));

  fs::remove_all(dir_ / "out");
  // Both out and deeper are absent here, so the whole chain of folders has to be made.
  zip->ExtractAll(PathOf("out/deeper"), true);
  EXPECT_EQ((std::vector<std::string>{"deeper/", "deeper/a/", "deeper/a/b.xml", "deeper/big.txt", "deeper/dir/",
                                      "deeper/vypis.xml", "deeper/výpis č.2.xml"}),
            Tree(dir_ / "out"));
  EXPECT_EQ("<Vypis>1</Vypis>\n", FileText(dir_ / "out" / "deeper" / "vypis.xml"));

  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / "out");
  zip->ExtractAll(out, false);
  // Five entries give four files: the folder entry leaves nothing and a/b.xml loses its folder.
  // The accented name sorts last because names compare by their UTF-8 bytes.
  EXPECT_EQ((std::vector<std::string>{"b.xml", "big.txt", "vypis.xml", "výpis č.2.xml"}), Tree(dir_ / "out"));

  // Without folders made, a missing target folder fails the entry.
  EXPECT_THROW(zip->Extract(u"vypis.xml", PathOf("none"), false), EExtractZipFile);
}

TEST_F(ZipFile, NamesThatLeaveTheTargetFolderAreRefused) {
  zip->Open(Fixture("hostile.zip"), 0);
  const String out = PathOf("out");
  EXPECT_THROW(zip->ExtractAll(out, true), EExtractZipFile);
  EXPECT_TRUE(Tree(dir_ / "out").empty());  // checked before anything was written
  for (const char16_t* name : {u"../evil.txt", u"/tmp/abs-evil.txt", u"sub/../../up.txt", u"..\\evil.txt"}) {
    SCOPED_TRACE(StringToUtf8(name));
    try {
      zip->Extract(name, out, true);
      ADD_FAILURE();
    } catch (const EExtractZipFile& e) {
      // Position 0 means the message begins with this text; the name after it isn't compared.
      EXPECT_EQ(0u, e.Message().find(u"Nie je možné rozbaliť súbor "));
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "up.txt"));
  EXPECT_FALSE(fs::exists("/tmp/abs-evil.txt"));
  zip->Extract(u"ok.txt", out, true);
  EXPECT_EQ((std::vector<std::string>{"ok.txt"}), Tree(dir_ / "out"));
  // Without the stored path, only the last part of the name is used, inside the folder.
  zip->ExtractAll(out, false);
  EXPECT_EQ((std::vector<std::string>{"abs-evil.txt", "evil.txt", "ok.txt", "up.txt"}), Tree(dir_ / "out"));
  // The listing holds out/ and its four files, five names in all, so 4 after the subtraction
  // proves that nothing was written beside out.
  EXPECT_EQ(4u, Tree(dir_).size() - 1);
}

TEST_F(ZipFile, FailuresOfEntriesRaiseTheHelpersErrorsAndOtherFailuresTheArchives) {
  zip->Open(Fixture("crc.zip"), 0);
  TMemoryStream s;
  try {
    zip->Read(u"vypis.xml", s);
    ADD_FAILURE();
  } catch (const EExtractZipFile& e) {
    EXPECT_EQ(u"Nie je možné rozbaliť súbor vypis.xml.", e.Message());
  }
  EXPECT_THROW(zip->Extract(u"vypis.xml", PathOf("out"), false), EExtractZipFile);
  // A failed entry must leave no partly written file.
  EXPECT_TRUE(Tree(dir_ / "out").empty());
  try {
    zip->Add(s, u"novy.xml");  // the archive was opened for reading only
    ADD_FAILURE();
  } catch (const EExtractZipFile&) {
    // Handlers are tried from the top, so this one catches the extraction error before the
    // EZipFile handler could accept it.
    ADD_FAILURE();
  } catch (const EZipFile& e) {
    EXPECT_EQ(u"Nastala chyba pri práci so súborom novy.xml.", e.Message());
  }
  // The source file's own error comes through, even though this archive would refuse the addition
  // anyway.
  EXPECT_THROW(zip->Add(PathOf("missing.xml")), EFOpenError);

  // The text starts with the signature of a zip entry, so the archive can't be turned down by its
  // first bytes alone.
  std::ofstream(dir_ / "damaged.zip") << "PK\x03\x04 and then nothing that belongs to an archive";
  EXPECT_THROW(zip->Open(PathOf("damaged.zip"), 0), EZipArchiveError);

  zip->Open(Fixture("password.zip"), 0);
  // The archive opens without its password; only reading the entry fails, and with the archive's
  // error.
  EXPECT_THROW(zip->Read(0, s), EZipArchiveError);
  // The password takes effect on the archive already open, without opening it again.
  zip->SetPassword(u"tajne");
  EXPECT_EQ(u"tajne", zip->GetPassword());
  TMemoryStream plain;
  zip->Read(0, plain);
  EXPECT_EQ("<Vypis>tajny</Vypis>\n", Text(plain));
}

}  // namespace
}  // namespace kx
