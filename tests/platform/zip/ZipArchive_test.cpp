/*
 * Exercises TZipArchive from the outside: reading archives made by other tools, writing new ones,
 * and refusing damaged or oversized ones. A test that writes adds entries, calls Save, and then
 * judges the result through unzip, a second TZipArchive, or both, so that the writer's own memory
 * cannot vouch for what it wrote. Additions reach the target only at Save. An entry that fails is
 * reported to the failure handler and also raises an exception, while a missing or wrong password
 * raises without the handler. Each test works in a folder of its own and compares contents as byte
 * strings.
 */
#include "platform/zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Ready-made archives, at a path the build passes in as a macro. They are shared by the tests, so
// one that changes an archive first copies it into its own folder.
const fs::path Fixtures = KX_ZIP_FIXTURES;

// Takes the whole buffer from its start whatever the stream's position, so a stream can be checked
// straight after an extraction without rewinding. The size is passed explicitly, so zero bytes
// inside the content are kept.
std::string Text(TMemoryStream& AStream) {
  return std::string(static_cast<const char*>(AStream.Memory()), static_cast<std::size_t>(AStream.Size()));
}

// A file that cannot be opened gives an empty string, not an error, so comparing with the expected
// content is what reveals a missing file.
std::string FileText(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Packs a local date and time as the archive format stores it.
std::int32_t Packed(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
  // The date fills the upper 16 bits and the time the lower: 2024-05-17 13:45:30 gives
  // 44<<9|5<<5|17 = 0x58B1 and 13<<11|45<<5|15 = 0x6DAF, so 0x58B16DAF. Seconds are halved, so 30
  // and 31 pack alike, and expected times here use even seconds. The shift is done unsigned
  // because years from 2044 on reach the top bit, which makes the result negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>((AYear - 1980) << 9 | AMonth << 5 | ADay) << 16 |
                                   static_cast<std::uint32_t>(AHour << 11 | AMinute << 5 | ASecond / 2));
}

// Gives each test an empty folder, dir_, removed again afterwards. Several tests count the files
// in it, so anything extra put there in SetUp would break them.
class ZipArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests that run at the same time in separate
    // processes out of each other's folder. A process id can come round again, so leftovers under
    // the same name are removed before the folder is made.
    dir_ = fs::temp_directory_path() / ("kx_zip_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  String PathOf(const std::string& AName) const { return Utf8ToString((dir_ / AName).string()); }
  // Whether Info-ZIP's unzip tests the archive as sound.
  static bool UnzipTests(const fs::path& AArchive, const std::string& APassword = "") {
    // unzip's exit status is the verdict: 0 only when its test of the entries succeeds. The
    // password goes into the shell command without quotes, so it has to be a plain word. A machine
    // without unzip also gives false, which fails the tests that expect true.
    const std::string command = "unzip -tqq " + (APassword.empty() ? "" : "-P " + APassword + " ") + "'" +
                                AArchive.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  fs::path dir_;
};

TEST_F(ZipArchive, ArchivesOfOtherToolsAreRead) {
  TZipArchive zip(Utf8ToString((Fixtures / "python.zip").string()), TZipOpenMode::ReadOnly);
  ASSERT_EQ(5, zip.Count());
  // The archive's own order, which the indexes follow. A folder is an entry too, with its trailing
  // slash, and counts towards the five.
  const char16_t* names[] = {u"vypis.xml", u"a/b.xml", u"dir/", u"big.txt", u"výpis č.2.xml"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(names[i], zip.Name(i));
  struct Entry {
    const char16_t* Name;
    std::string Content;
  };
  const Entry entries[] = {
      {u"vypis.xml", "<Vypis>1</Vypis>\n"},  // deflated
      {u"a/b.xml", "<B/>"},                  // stored
      {u"výpis č.2.xml", "<V/>"},            // a name flagged as UTF-8
  };
  for (const Entry& e : entries) {
    const int index = zip.IndexOf(e.Name);
    ASSERT_GE(index, 0);
    TMemoryStream out;
    zip.ExtractToStream(index, out);
    EXPECT_EQ(e.Content, Text(out));
    EXPECT_EQ(e.Content.size(), zip.UncompressedSize(index));
    EXPECT_EQ(Packed(2024, 5, 17, 13, 45, 30), zip.PackedDateTime(index));
  }
  // bzip2
  TMemoryStream big;
  zip.ExtractToStream(zip.IndexOf(u"big.txt"), big);
  std::string expected;
  // 5000 lines of 7 bytes make 35000 bytes, the size another test expects of the same entry after
  // the archive has been rewritten.
  for (int i = 0; i < 5000; ++i) expected += "riadok\n";
  EXPECT_EQ(expected, Text(big));
  // Names are matched exactly: neither the case nor the kind of slash is adjusted, and a name not
  // found gives -1 where a bad index raises.
  EXPECT_EQ(-1, zip.IndexOf(u"VYPIS.XML"));
  EXPECT_EQ(-1, zip.IndexOf(u"a\\b.xml"));
  EXPECT_THROW(zip.Name(5), EZipArchiveError);
  EXPECT_THROW(zip.UncompressedSize(-1), EZipArchiveError);
}

TEST_F(ZipArchive, PasswordProtectedEntriesNeedTheRightPassword) {
  TZipArchive zip(Utf8ToString((Fixtures / "password.zip").string()), TZipOpenMode::ReadOnly);
  ASSERT_EQ(1, zip.Count());
  EXPECT_EQ(Packed(2023, 1, 2, 3, 4, 6), zip.PackedDateTime(0));
  TMemoryStream out;
  int failures = 0;
  zip.SetItemFailureHandler([&](TZipItemOperation, const String&, const String&) { ++failures; });
  // A missing or wrong password is the archive's error, not the entry's.
  EXPECT_THROW(zip.ExtractToStream(0, out), EZipArchiveError);
  zip.SetPassword(u"zle");
  EXPECT_THROW(zip.ExtractToStream(0, out), EZipArchiveError);
  EXPECT_EQ(0, failures);
  zip.SetPassword(u"tajne");
  // A new stream, so that whatever the failed tries may have left in the other cannot affect the
  // comparison. The archive stays open throughout: a password set later applies to the next
  // extraction.
  TMemoryStream right;
  zip.ExtractToStream(0, right);
  EXPECT_EQ("<Vypis>tajny</Vypis>\n", Text(right));
}

TEST_F(ZipArchive, WhatIsAddedIsWrittenAtSaveAndPassesUnzipsTest) {
  fs::create_directories(dir_ / "src");
  std::ofstream(dir_ / "src" / "vypis.xml") << "<Vypis>z disku</Vypis>";
  // 400 days back, so that the file's time can be told from the pinned clock's when the entries'
  // times are compared below.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(dir_ / "src" / "vypis.xml", stamp);
  TClockPin pin;
  pin.Now(EncodeDate(2026, 3, 5) + EncodeTime(10, 30, 20, 0));
  for (const std::string password : {"", "tajne"}) {
    SCOPED_TRACE(password);
    const fs::path archive = dir_ / ("out" + password + ".zip");
    {
      TZipArchive zip(Utf8ToString(archive.string()), TZipOpenMode::Create);
      zip.SetPassword(Utf8ToString(password));
      zip.AddFromFile(PathOf("src/vypis.xml"), u"vypis.xml");
      TMemoryStream memory;
      // The length is given without the literal's terminating zero, which would otherwise become
      // part of the entry.
      memory.WriteBuffer("<Memory/>", 9);
      zip.AddFromStream(memory, u"pamäť/m.xml");
      EXPECT_EQ(2, zip.Count());
      EXPECT_EQ(1, zip.IndexOf(u"pamäť/m.xml"));
      EXPECT_FALSE(fs::exists(archive));
      zip.Save();
    }
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_TRUE(UnzipTests(archive, password));
    // Only an encrypted archive can fail for a wrong password; unzip passes a plain one whatever
    // password it is given.
    if (!password.empty()) {
      EXPECT_FALSE(UnzipTests(archive, "zle"));
    }

    TZipArchive back(Utf8ToString(archive.string()), TZipOpenMode::ReadOnly);
    back.SetPassword(Utf8ToString(password));
    ASSERT_EQ(2, back.Count());
    TMemoryStream file, memory;
    back.ExtractToStream(0, file);
    back.ExtractToStream(1, memory);
    EXPECT_EQ("<Vypis>z disku</Vypis>", Text(file));
    EXPECT_EQ("<Memory/>", Text(memory));
    // The entry from memory has no file time and must carry the pinned clock's; 20 seconds is
    // even, so the halving loses nothing. The entry from disk must not carry it.
    EXPECT_EQ(Packed(2026, 3, 5, 10, 30, 20), back.PackedDateTime(1));
    EXPECT_NE(Packed(2026, 3, 5, 10, 30, 20), back.PackedDateTime(0));
  }
}

TEST_F(ZipArchive, AddingToAnArchiveKeepsItsEntriesAndReplacesOneOfTheSameName) {
  fs::copy_file(Fixtures / "python.zip", dir_ / "a.zip");
  {
    TZipArchive zip(PathOf("a.zip"), TZipOpenMode::ReadWrite);
    TMemoryStream s;
    s.WriteBuffer("new", 3);
    zip.AddFromStream(s, u"a/b.xml");
    zip.AddFromStream(s, u"c.xml");
    // Five entries were there: a/b.xml is replaced in its place in the count and only c.xml is
    // new, hence 6 and not 7.
    EXPECT_EQ(6, zip.Count());
    zip.Save();
  }
  EXPECT_TRUE(UnzipTests(dir_ / "a.zip"));
  TZipArchive zip(PathOf("a.zip"), TZipOpenMode::ReadOnly);
  EXPECT_EQ(6, zip.Count());
  TMemoryStream b, big;
  zip.ExtractToStream(zip.IndexOf(u"a/b.xml"), b);
  EXPECT_EQ("new", Text(b));
  zip.ExtractToStream(zip.IndexOf(u"big.txt"), big);
  EXPECT_EQ(35000, big.Size());
}

TEST_F(ZipArchive, CreateModeStartsEmptyAndAnEmptySaveLeavesNoFile) {
  fs::copy_file(Fixtures / "python.zip", dir_ / "a.zip");
  {
    TZipArchive zip(PathOf("a.zip"), TZipOpenMode::Create);
    EXPECT_EQ(0, zip.Count());
    // Saving with no entries removes the file that was there, rather than leaving the old archive
    // or writing an empty one.
    zip.Save();
  }
  EXPECT_FALSE(fs::exists(dir_ / "a.zip"));
  {
    TZipArchive zip(PathOf("new.zip"), TZipOpenMode::Create);
    zip.Save();
  }
  EXPECT_FALSE(fs::exists(dir_ / "new.zip"));
  // Unsaved additions are dropped.
  {
    TZipArchive zip(PathOf("dropped.zip"), TZipOpenMode::Create);
    TMemoryStream s;
    zip.AddFromStream(s, u"x");
  }
  EXPECT_FALSE(fs::exists(dir_ / "dropped.zip"));
}

TEST_F(ZipArchive, AnArchiveInAStreamIsReadAndWrittenBack) {
  TMemoryStream stream;
  {
    // An empty stream is accepted as an archive without entries, whereas one holding other bytes
    // is refused.
    TZipArchive zip(stream);
    EXPECT_EQ(0, zip.Count());
    TMemoryStream s;
    s.WriteBuffer("<S/>", 4);
    zip.AddFromStream(s, u"s.xml");
    zip.Save();
  }
  ASSERT_GT(stream.Size(), 0);
  stream.SaveToFile(PathOf("stream.zip"));
  EXPECT_TRUE(UnzipTests(dir_ / "stream.zip"));
  {
    // Puts the position at the end on purpose: opening has to find the entries wherever the caller
    // left the stream.
    stream.SetPosition(stream.Size());
    TZipArchive zip(stream);
    ASSERT_EQ(1, zip.Count());
    TMemoryStream out;
    zip.ExtractToStream(0, out);
    EXPECT_EQ("<S/>", Text(out));
    const std::int64_t size = stream.Size();
    zip.Save();  // nothing changed: the stream stays as it was
    EXPECT_EQ(size, stream.Size());
  }
}

TEST_F(ZipArchive, WhatIsNotAnArchiveIsRefused) {
  std::ofstream(dir_ / "garbage.zip") << "this is not an archive at all, only text";
  std::ofstream(dir_ / "empty.zip");
  for (const char* name : {"garbage.zip", "missing.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(TZipArchive(PathOf(name), TZipOpenMode::ReadOnly), EZipArchiveError);
  }
  TMemoryStream text;
  text.WriteBuffer("PK\x03\x04 but nothing more", 20);
  // The variable needs a name here: TZipArchive(text) as a statement would declare a new variable
  // called text instead of opening the stream.
  EXPECT_THROW(TZipArchive zip(text), EZipArchiveError);
  // A truncated archive: the directory at its end is gone.
  const std::string whole = FileText(Fixtures / "python.zip");
  std::ofstream(dir_ / "cut.zip", std::ios::binary) << whole.substr(0, whole.size() / 2);
  EXPECT_THROW(TZipArchive(PathOf("cut.zip"), TZipOpenMode::ReadOnly), EZipArchiveError);
}

TEST_F(ZipArchive, AFailedEntryGoesToTheHandlerAndLeavesNoPartialFile) {
  TZipArchive zip(Utf8ToString((Fixtures / "crc.zip").string()), TZipOpenMode::ReadOnly);
  std::vector<std::pair<TZipItemOperation, String>> failures;
  zip.SetItemFailureHandler(
      [&](TZipItemOperation AOperation, const String& AName, const String&) { failures.emplace_back(AOperation, AName); });
  std::ofstream(dir_ / "vypis.xml") << "old";
  // The target already exists, so this also shows that a failed extraction leaves the older file's
  // content alone.
  EXPECT_THROW(zip.ExtractToFile(0, PathOf("vypis.xml")), EZipArchiveError);
  ASSERT_EQ(1u, failures.size());
  EXPECT_EQ(TZipItemOperation::Extract, failures[0].first);
  EXPECT_EQ(u"vypis.xml", failures[0].second);
  EXPECT_EQ("old", FileText(dir_ / "vypis.xml"));
  // The older file is the only one allowed; a partial or temporary file left beside it would make
  // the count 2.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));

  // A handler that raises decides the error; a target folder that is missing fails the entry.
  zip.SetItemFailureHandler([](TZipItemOperation, const String& AName, const String&) { throw EAbort(AName); });
  EXPECT_THROW(zip.ExtractToFile(0, PathOf("no/such/folder/x.xml")), EAbort);

  // Adding to a read-only archive or from a missing file fails the entry.
  failures.clear();
  // Replaces the raising handler, which would otherwise turn the next failure into EAbort.
  // Handlers belong to one archive, so the writable one gets its own; both append to the same
  // list, and the checks below rely on the order of the two calls.
  zip.SetItemFailureHandler(
      [&](TZipItemOperation AOperation, const String& AName, const String&) { failures.emplace_back(AOperation, AName); });
  TMemoryStream s;
  EXPECT_THROW(zip.AddFromStream(s, u"new.xml"), EZipArchiveError);
  TZipArchive writable(PathOf("w.zip"), TZipOpenMode::Create);
  writable.SetItemFailureHandler(
      [&](TZipItemOperation AOperation, const String& AName, const String&) { failures.emplace_back(AOperation, AName); });
  EXPECT_THROW(writable.AddFromFile(PathOf("missing.xml"), u"m.xml"), EZipArchiveError);
  ASSERT_EQ(2u, failures.size());
  EXPECT_EQ(TZipItemOperation::Add, failures[0].first);
  EXPECT_EQ(u"new.xml", failures[0].second);
  EXPECT_EQ(u"m.xml", failures[1].second);
}

// An archive of one entry of ASize zero bytes whose directory says it holds ADeclared bytes.
void WriteZerosArchive(const fs::path& APath, std::size_t ASize, std::uint32_t ADeclared) {
  {
    TZipArchive zip(Utf8ToString(APath.string()), TZipOpenMode::Create);
    TMemoryStream zeros;
    const std::vector<char> bytes(ASize, 0);
    zeros.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    zip.AddFromStream(zeros, u"zeros.bin");
    zip.Save();
  }
  // Read only after the block above has saved and closed the archive. The sizes are then
  // overwritten in place, leaving the compressed data as it was.
  std::string data = FileText(APath);
  // The uncompressed size sits 22 bytes into the local header and 24 into the directory entry.
  const std::pair<std::string, std::size_t> fields[] = {{std::string("PK\3\4", 4), 22}, {std::string("PK\1\2", 4), 24}};
  for (const auto& [signature, offset] : fields) {
    const std::size_t at = data.find(signature);
    // A fatal assertion leaves only this function, which must return void for it to compile; the
    // calling test would go on with the file not rewritten.
    ASSERT_NE(at, std::string::npos);
    // Lowest byte first, as the format stores numbers: 1000 is 0x3E8 and becomes E8 03 00 00.
    for (std::size_t i = 0; i < 4; ++i) data[at + offset + i] = static_cast<char>((ADeclared >> (8 * i)) & 0xFF);
  }
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << data;
}

// An entry that inflates past its declared size is stopped there; the archive's limit refuses
// the declarations that would pass it; neither leaves a file behind.
TEST_F(ZipArchive, ExtractionStopsAtTheDeclaredSizeAndAtTheArchivesLimit) {
  // 4194304 zero bytes declared as 1000.
  WriteZerosArchive(dir_ / "bomb.zip", 4 * 1024 * 1024, 1000);
  TZipArchive bomb(Utf8ToString((dir_ / "bomb.zip").string()), TZipOpenMode::ReadOnly);
  ASSERT_EQ(bomb.UncompressedSize(0), 1000u);
  std::vector<String> reasons;
  bomb.SetItemFailureHandler([&](TZipItemOperation, const String&, const String& AReason) { reasons.push_back(AReason); });
  TMemoryStream memory;
  EXPECT_THROW(bomb.ExtractToStream(0, memory), EZipArchiveError);
  // Extraction to a stream may hand over bytes before the excess is noticed, but no more than were
  // declared; a file target must not appear at all.
  EXPECT_LE(memory.Size(), 1000);
  EXPECT_THROW(bomb.ExtractToFile(0, PathOf("zeros.bin")), EZipArchiveError);
  EXPECT_FALSE(fs::exists(dir_ / "zeros.bin"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0], u"The entry holds more than the 1000 bytes it declares");

  // Honest entries of 3000 bytes under a limit of 7000: two go, the third would pass it.
  WriteZerosArchive(dir_ / "honest.zip", 3000, 3000);
  TZipArchive honest(Utf8ToString((dir_ / "honest.zip").string()), TZipOpenMode::ReadOnly);
  // The limit counts everything extracted through this object, to files and streams alike, even
  // the same entry again: 3000 and 6000 fit, 9000 would pass 7000 and is refused.
  honest.SetExtractLimit(7000);
  reasons.clear();
  honest.SetItemFailureHandler([&](TZipItemOperation, const String&, const String& AReason) { reasons.push_back(AReason); });
  honest.ExtractToFile(0, PathOf("first.bin"));
  TMemoryStream second;
  honest.ExtractToStream(0, second);
  EXPECT_EQ(second.Size(), 3000);
  EXPECT_THROW(honest.ExtractToFile(0, PathOf("third.bin")), EZipArchiveError);
  EXPECT_FALSE(fs::exists(dir_ / "third.bin"));
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0], u"The entry's 3000 bytes would pass the limit of 7000 bytes extracted from one archive");
}

TEST_F(ZipArchive, ExtractingToAFileWritesItsContent) {
  TZipArchive zip(Utf8ToString((Fixtures / "python.zip").string()), TZipOpenMode::ReadOnly);
  // Longer than the 17 bytes that replace it, so a file overwritten without being truncated would
  // show a leftover tail.
  std::ofstream(dir_ / "vypis.xml") << "an older file of the same name";
  zip.ExtractToFile(0, PathOf("vypis.xml"));
  EXPECT_EQ("<Vypis>1</Vypis>\n", FileText(dir_ / "vypis.xml"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  // A target whose name is as long as a file name may be.
  const std::string longName(255, 'v');
  zip.ExtractToFile(0, PathOf(longName));
  EXPECT_EQ("<Vypis>1</Vypis>\n", FileText(dir_ / longName));
}

}  // namespace
}  // namespace kx
