/*
 * Exercises the path and file helpers of KRLFile, partly on plain strings and partly on real
 * files. The file tests make a ScopedTempFolder, fill it through the narrow Path() and then hand
 * the same folder to KRLFile as Name(), a String. The string tests loop over tables of input and
 * expected result and print part of the input on a mismatch, so that a failing row can be found.
 */
#include "core/iKRLFileUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes/ExceptionText.h"
#include "fakes/ScopedEnvironment.h"

namespace kx {
namespace {

// The stream is a temporary, so the file is flushed and closed before the function returns and the
// next KRLFile call sees its full size.
void WriteFile(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

TEST(KRLFileTest, ExistsAndFileSize) {
  ScopedTempFolder dir;
  WriteFile(dir.Path() + "/data.XML", "12345");
  WriteFile(dir.Path() + "/empty.txt", "");
  ::mkdir((dir.Path() + "/sub").c_str(), 0777);
  const String d = dir.Name();
  EXPECT_TRUE(KRLFile::Exists(d + u"/data.XML"));
  EXPECT_FALSE(KRLFile::Exists(d + u"/sub"));
  EXPECT_FALSE(KRLFile::Exists(d + u"/missing"));
  EXPECT_FALSE(KRLFile::Exists(u""));
  // -1 stands for nothing found, which keeps a missing name apart from an empty file or a folder,
  // both 0. Masks ignore case: *.xml finds data.XML and reports its 5 bytes.
  const std::pair<String, std::int64_t> sizes[] = {
      {d + u"/data.XML", 5}, {d + u"/empty.txt", 0}, {d + u"/sub", 0},     {d + u"/missing", -1},
      {d + u"/*.xml", 5},    {d + u"/d?ta.*", 5},    {d + u"/*.none", -1}, {u"", -1},
  };
  for (const auto& [name, size] : sizes) EXPECT_EQ(KRLFile::FileSize(name), size) << StringToUtf8(name);
}

TEST(KRLFileTest, GetFullPathJoinsAndResolves) {
  const String cwd = Utf8ToString(std::filesystem::current_path().string());
  // A rooted path ignores the base, and a relative base is itself resolved against the working
  // directory, which is why cwd is read at run time.
  const std::tuple<const char16_t*, const char16_t*, String> cases[] = {
      {u"a/b.txt", u"/x", u"/x/a/b.txt"},
      {u"a/b.txt", u"/x/", u"/x/a/b.txt"},
      {u"/a.txt", u"/y/z", u"/a.txt"},
      {u"/q.txt", u"", u"/q.txt"},
      {u"../c.txt", u"/x/y", u"/x/c.txt"},
      {u"./d/./e.txt", u"/x", u"/x/d/e.txt"},
      {u"f.txt", u"", cwd + u"/f.txt"},
      {u"f.txt", u"rel", cwd + u"/rel/f.txt"},
      {u"", u"", u""},
  };
  for (const auto& [path, base, expected] : cases) {
    EXPECT_EQ(KRLFile::GetFullPath(path, base), expected) << StringToUtf8(path) << " on " << StringToUtf8(base);
  }
}

TEST(KRLFileTest, SplitPathToPartsAndTrimWithEllipsis) {
  struct SplitCase {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* folder;
    const char16_t* file;
  };
  const SplitCase splits[] = {
      {u" /dir/sub/f.txt ", u"/", u"dir/sub/", u"f.txt"},
      {u"f.txt", u"", u"", u"f.txt"},
      {u"dir/f.txt", u"", u"dir/", u"f.txt"},
      {u"/dir/", u"/", u"dir/", u""},
      {u"/", u"/", u"", u""},
      {u"", u"", u"", u""},
  };
  for (const SplitCase& c : splits) {
    // The outputs start as x so that a part the call leaves unwritten fails, even where the
    // expected part is empty.
    String drive = u"x", folder = u"x", file = u"x";
    KRLFile::SplitPathToParts(c.path, drive, folder, file);
    EXPECT_EQ(drive, c.drive) << StringToUtf8(c.path);
    EXPECT_EQ(folder, c.folder) << StringToUtf8(c.path);
    EXPECT_EQ(file, c.file) << StringToUtf8(c.path);
  }
  // The limit counts the ellipsis: at 10, the folder dir/sub/ shrinks to d, giving 1 + 1 + 3 + 5
  // characters. The root and the file name stay whole, so limit 5 still returns 17 characters for
  // long-name.txt.
  const std::tuple<const char16_t*, int, const char16_t*> trims[] = {
      {u"/dir/sub/f.txt", 9, u"/...f.txt"},        {u"/dir/sub/f.txt", 10, u"/d...f.txt"},
      {u"/dir/sub/f.txt", 13, u"/dir/...f.txt"},   {u"/dir/sub/f.txt", 14, u"/dir/sub/f.txt"},
      {u"/dir/sub/f.txt", 100, u"/dir/sub/f.txt"}, {u"/dir/sub/long-name.txt", 5, u"/...long-name.txt"},
  };
  for (const auto& [path, count, expected] : trims) {
    EXPECT_EQ(KRLFile::TrimPathWithEllipsis(path, count), expected) << count;
  }
}

TEST(KRLFileTest, FileNameMasksAndRelativePaths) {
  EXPECT_EQ(KRLFile::ExtractFileNameFromWindowsPath(u"/a/b.csv"), u"b.csv");
  EXPECT_EQ(KRLFile::ExtractFileNameFromWindowsPath(u"b.csv"), u"b.csv");
  // Semicolons split the list, blanks around a mask are dropped and empty pieces match nothing,
  // while a blank inside a name counts.
  const std::tuple<const char16_t*, const char16_t*, bool> masks[] = {
      {u"report.XML", u"*.txt; *.xml", true},    {u"report.XML", u"", false},      {u"report.XML", u" ; ;\t", false},
      {u"report.XML", u"*.txt;;\t*.XmL ", true}, {u"report.XML", u"*.txt", false}, {u"a b.txt", u"a b.*", true},
  };
  for (const auto& [subject, list, expected] : masks) {
    EXPECT_EQ(KRLFile::MatchesMasks(subject, list), expected) << StringToUtf8(list);
  }
  // From /a/b/c the shared part is /a, so two steps up precede d/e.txt; a target that is not
  // rooted gives an empty string.
  const std::tuple<const char16_t*, const char16_t*, const char16_t*> relatives[] = {
      {u"/a/b/c.txt", u"/a", u"./b/c.txt"},
      {u"/a/d/e.txt", u"/a/b/c", u"../../d/e.txt"},
      {u"/a", u"/a", u"."},
      {u"rel/x", u"/a", u""},
  };
  for (const auto& [target, base, expected] : relatives) {
    EXPECT_EQ(KRLFile::PathRelativePathTo(target, base), expected) << StringToUtf8(target);
  }
}

TEST(KRLFileTest, SpecialFoldersAndTheLocalAppDataFolder) {
  ScopedTempFolder dir;
  // Keeps the folder created below inside the temporary one instead of the user's real data
  // directory.
  ScopedVariable data(u"XDG_DATA_HOME", dir.Name().c_str());
  EXPECT_EQ(KRLFile::GetSpecialFolderLocation(28), dir.Name());
  EXPECT_EQ(MessageOf<EKRLFile>([] { KRLFile::GetSpecialFolderLocation(-7); }),
            u"Chyba pri volaní winapi funkcie SHGetSpecialFolderLocation");
  const String local = KRLFile::GetTollanLocalAppDataDir();
  EXPECT_EQ(local, dir.Name() + u"/TOLLAN Software/");
  EXPECT_TRUE(std::filesystem::is_directory(StringToUtf8(local)));
}

TEST(KRLFileTest, FixedFileFoundExactlyFirstThenWithoutCase) {
  ScopedTempFolder dir;
  WriteFile(dir.Path() + "/kestrel.cfg", "");
  EXPECT_EQ(KRLFile::FindFixedFile(dir.Name(), u"KESTREL.CFG"), dir.Name() + u"/kestrel.cfg");
  // Both spellings now exist, which needs a case-sensitive file system; the exact one must win
  // over kestrel.cfg.
  WriteFile(dir.Path() + "/KESTREL.CFG", "");
  EXPECT_EQ(KRLFile::FindFixedFile(dir.Name() + u"/", u"KESTREL.CFG"), dir.Name() + u"/KESTREL.CFG");
  EXPECT_EQ(KRLFile::FindFixedFile(dir.Name(), u"other.cfg"), u"");
}

}  // namespace
}  // namespace kx
