/*
 * Checks how command templates become argument lists and running programs, and how character sets,
 * names in texts and Slovak record counts are converted. The template tests compare words and text
 * only, while the command tests start real programs such as sh and touch and judge them by the
 * files they make, by standard error and by the returned warning, which is empty on success. The
 * tests of settings build one parameter set up step by step, so each check depends on the lines
 * before it. Some expectations rely on /proc and on Linux signal numbers.
 */
#include "hbd/uMixFunc.h"
#include "platform/win/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "platform/rtl/StringList.h"

namespace kx {
namespace {

// Starts the core before each test and ends it afterwards. The template and plural tests use plain
// TEST and run without it.
class MixFunc : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }
};

TEST(MixFuncTemplates, PlaceholdersAreReplacedInOnePass) {
  struct Case {
    const char16_t* Template;
    const char16_t* Folder;
    const char16_t* FileName;
    const char16_t* Expected;
  };
  // %1 is folder and name together, %2 the folder, %3 the name, and %4 and %5 the name split at
  // its last dot: "x.tar.gz" gives "x.tar" and "gz", "noext" gives an empty %5. One digit is read,
  // so "%10" is %1 followed by "0", and other uses of the percent sign stay as written.
  const Case cases[] = {
      {u"copy %1 %2backup/%3", u"/out/", u"00070305.XML", u"copy /out/00070305.XML /out/backup/00070305.XML"},
      {u"%4.%5", u"/out/", u"00070305.XML", u"00070305.XML"},
      {u"%10", u"/o/", u"a.b", u"/o/a.b0"},
      {u"[%1][%2][%3][%4][%5]", u"/in/", u"", u"[/in/][/in/][][][]"},
      {u"%4|%5", u"", u"x.tar.gz", u"x.tar|gz"},
      {u"%4|%5", u"", u"noext", u"noext|"},
      {u"%0 %6 %% 100%", u"/o/", u"f", u"%0 %6 %% 100%"},
      // A "%n" that comes in with a substituted name stays as it is.
      {u"%1 %3", u"/a%3b/", u"x%2y.%1", u"/a%3b/x%2y.%1 x%2y.%1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Expected, ReplaceFileParams(c.Template, c.Folder, c.FileName)) << StringToUtf8(c.Template);
}

// The template is split into words first: a name's blanks, quotes and backslashes stay in the
// word the placeholder stood in, and an unquoted word left empty goes as it did before.
TEST(MixFuncTemplates, NamesArePutIntoTheTemplatesWords) {
  struct Case {
    const char16_t* Template;
    const char16_t* Folder;
    const char16_t* FileName;
    std::vector<String> Expected;
  };
  // The two rows with an empty name show the difference quoting makes: %3 alone vanishes from the
  // list, "%3" in quotes remains as an empty argument. Quoted and unquoted parts that touch form
  // one word, so "a b"%3 gives "a bf". A blank template gives no words at all.
  const Case cases[] = {
      {u"cp \"%1\" /archive/", u"/out/", u"0a\"b1214.XML", {u"cp", u"/out/0a\"b1214.XML", u"/archive/"}},
      {u"cp %1 x", u"/out/", u"a  b.XML", {u"cp", u"/out/a  b.XML", u"x"}},
      {u"cp %1 %2copy.xml", u"/o \"u\\t/", u"f", {u"cp", u"/o \"u\\t/f", u"/o \"u\\t/copy.xml"}},
      {u"mv %2%3 %2done/%4.%5", u"/out/", u"a b.XML", {u"mv", u"/out/a b.XML", u"/out/done/a b.XML"}},
      {u"sh -c \"echo %3; id\"", u"/out/", u"x y", {u"sh", u"-c", u"echo x y; id"}},
      {u"cp %3 x", u"/in/", u"", {u"cp", u"x"}},
      {u"cp \"%3\" x", u"/in/", u"", {u"cp", u"", u"x"}},
      {u"touch %1", u"/in/", u"", {u"touch", u"/in/"}},
      {u"%10 \"a b\"%3", u"/out/", u"f", {u"/out/f0", u"a bf"}},
      {u"   ", u"/out/", u"f", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Expected, CommandTemplateArguments(c.Template, c.Folder, c.FileName)) << StringToUtf8(c.Template);

  // A warning shows the command as a template writes it: pasted back, it gives the same words.
  struct TextCase {
    std::vector<String> Words;
    String Text;
  };
  // A word is put in quotes when it is empty or holds a blank or a double quote; an apostrophe or
  // a backslash alone does not call for them. Inside the quotes a backslash is doubled and a quote
  // gets a backslash before it, so a closing backslash, as in the last word of the third row,
  // cannot swallow the closing quote.
  const TextCase texts[] = {
      {{u"sh", u"-c", u"exit 3"}, u"sh -c \"exit 3\""},
      {{u"cp", u"/out/a b", u"x'y", u"", u"/a_b@%+=:,.-"}, u"cp \"/out/a b\" x'y \"\" /a_b@%+=:,.-"},
      {{u"a\"b", u"c\\d", u"e\\\"f", u"g h\\"}, u"\"a\\\"b\" c\\d \"e\\\\\\\"f\" \"g h\\\\\""},
      {{u"sh", u"-c", u"'exit' 3"}, u"sh -c \"'exit' 3\""},
  };
  for (const TextCase& c : texts) {
    EXPECT_EQ(c.Text, CommandText(c.Words));
    std::vector<String> again;
    for (TCommandWord& word : SplitCommandWords(CommandText(c.Words))) again.push_back(std::move(word.Text));
    // Splitting the text must return the same words, so a change to the quoting in CommandText has
    // to be matched in SplitCommandWords.
    EXPECT_EQ(c.Words, again) << StringToUtf8(CommandText(c.Words));
  }
}

class MixFuncCommands : public MixFunc {
 protected:
  void SetUp() override {
    // The core is started before the folder is made, and TearDown undoes both in the opposite
    // order.
    MixFunc::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("kx_MixFuncCommands_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    MixFunc::TearDown();
  }
  // The closing slash is needed because a placeholder joins folder and name directly; without it
  // "touch %1" would create a file beside the folder.
  String Folder() const { return Utf8ToString(dir_.string()) + u"/"; }
  std::filesystem::path dir_;
};

TEST_F(MixFuncCommands, TheCommandIsWaitedForAndNoFileNameStartsASecondOne) {
  // The pause makes an early return visible: the file would not exist yet at the next check.
  RunExternalCommand(u"sh -c \"sleep 0.2; touch %1\"", Folder(), u"done");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "done")) << "returned before the command ended";

  // Without a shell, the ";" of a file name is just part of an argument.
  RunExternalCommand(u"touch %1", Folder(), u"a;b&&c");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "a;b&&c"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));

  // A blank template starts nothing, and a program that does not exist must not raise an exception
  // or leave a file.
  RunExternalCommand(u"   ", Folder(), u"x");
  RunExternalCommand(u"/no/such/program %1", Folder(), u"x");
  // Just "done" and "a;b&&c" may be there; the empty braces stand for the end iterator.
  EXPECT_EQ(2, static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_), {})));
}

// What the process's standard error receives while AWork runs.
template <typename TWork>
std::string OnStandardError(const std::filesystem::path& AFile, TWork AWork) {
  // Text still buffered has to go out before the descriptor is swapped, or it would land in the
  // file.
  std::fflush(stderr);
  // Keeps the real standard error under another number, to be put back after the work.
  const int saved = ::dup(STDERR_FILENO);
  // O_CLOEXEC keeps this descriptor from started programs. The copy that dup2 makes on standard
  // error does not carry the flag, so a command does inherit that one.
  const int file = ::open(AFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  // AWork has to return normally, since the lines that restore standard error come after it.
  AWork();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The command never shares the caller's data streams: it reads /dev/null, its output goes to
// the caller's standard error, and it leads a process group of its own.
TEST_F(MixFuncCommands, TheCommandReadsNothingAndWritesToStandardError) {
  String warning;
  const std::string err = OnStandardError(dir_ / "err", [&] {
    // The script prints four lines: what its standard input is, one text to each output stream,
    // and its process id with its group. Field 5 of /proc/PID/stat is the process group; cutting
    // at blanks works because the name "(sh)" before it contains none.
    warning = RunExternalCommand(
        u"sh -c \"readlink /proc/self/fd/0; echo to-stdout; echo to-stderr >&2; echo $$ $(cut -d' ' -f5 "
        u"/proc/$$/stat)\"",
        Folder(), u"");
  });
  EXPECT_EQ(u"", warning);
  std::istringstream lines(err);
  std::string input, out, error, pid, group;
  // Reads five words split at white space. A line missing from the output shifts the later words,
  // so several checks would fail together.
  lines >> input >> out >> error >> pid >> group;
  EXPECT_EQ("/dev/null", input);
  EXPECT_EQ("to-stdout", out);
  EXPECT_EQ("to-stderr", error);
  // A process whose id equals its group id leads that group; the next check makes sure it is not
  // the group of the test itself.
  EXPECT_EQ(pid, group) << "its own process group";
  EXPECT_NE(std::to_string(::getpgrp()), group);
}

// How a command went wrong is one line naming it; a command that ended well says nothing.
TEST_F(MixFuncCommands, ACommandThatWentWrongIsSaidInOneLine) {
  struct Case {
    const char16_t* Template;
    std::string Expected;
  };
  const std::string folder = dir_.string() + "/";
  // In the kill rows $$ is the shell's own process id, so the command signals itself. A stopped
  // command would never end by itself, and waiting for it would last forever; the last two rows
  // expect it to be ended and the signal to be named. The file name has a blank, so the warning
  // for the missing program must show that argument in quotes.
  const Case cases[] = {
      {u"true %1", ""},
      {u"false", "warning: the command false ended with exit status 1"},
      {u"sh -c \"exit 3\"", "warning: the command sh -c \"exit 3\" ended with exit status 3"},
      {u"/nonexistent/cmd \"%1\"",
       "warning: the command /nonexistent/cmd \"" + folder + "a b.XML\" could not be started: No such file or directory"},
      {u"sh -c \"kill -TERM $$\"", "warning: the command sh -c \"kill -TERM $$\" was killed by signal 15 (SIGTERM)"},
      {u"sh -c \"kill -KILL $$\"", "warning: the command sh -c \"kill -KILL $$\" was killed by signal 9 (SIGKILL)"},
      {u"sh -c \"kill -TTOU $$\"",
       "warning: the command sh -c \"kill -TTOU $$\" was ended: it stopped to use the "
       "terminal (signal 22, SIGTTOU), which a command may not"},
      {u"sh -c \"kill -TSTP $$\"",
       "warning: the command sh -c \"kill -TSTP $$\" was ended: it stopped itself (signal 20, SIGTSTP), and no one "
       "would continue it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.Expected, StringToUtf8(RunExternalCommand(c.Template, Folder(), u"a b.XML")))
        << StringToUtf8(c.Template);
}

TEST_F(MixFunc, EncodingsAreListedInTheirOrderAndConvert) {
  TStringList list;
  CFxHBDEncoding::FillList(list);
  // The order is part of the expectation, and each name, the last one too, is followed by a line
  // break.
  EXPECT_EQ(u"WINDOWS_1250\r\nUTF_8\r\nISO_8859_2\r\nCP_852\r\nCP_895\r\nUTF_16\r\n", list.GetTextStr());

  // "č" in each encoding, against the code pages' published tables.
  const TBytes utf16 = {0x0D, 0x01};
  // The character is U+010D, which as UTF-16 with the low byte first is 0D 01, without a byte
  // order mark. Each row is converted from UTF-16 and back, so a table that is wrong in one
  // direction only is found as well.
  struct Case {
    TKxHBDEncoding Encoding;
    TBytes Bytes;
  };
  for (const Case& c : {Case{hbdWINDOWS_1250, {0xE8}}, Case{hbdUTF_8, {0xC4, 0x8D}}, Case{hbdISO_8859_2, {0xE8}},
                        Case{hbdCP_852, {0x9F}}, Case{hbdCP_895, {0x87}}, Case{hbdUTF_16, {0x0D, 0x01}}}) {
    EXPECT_EQ(c.Bytes, CFxHBDEncoding::ConvertCharSet(utf16, hbdUTF_16, c.Encoding)) << c.Encoding;
    EXPECT_EQ(utf16, CFxHBDEncoding::ConvertCharSet(c.Bytes, c.Encoding, hbdUTF_16)) << c.Encoding;
  }
}

TEST_F(MixFunc, TheSettingsChooseTheFileEncoding) {
  const TBytes utf16 = {0x0D, 0x01};
  TKxParameters params;
  // Without any settings the order is written in Windows-1250, where the character is E8.
  EXPECT_EQ(TBytes{0xE8}, CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params));
  // The export encoding has no effect until SupportEncoding is switched on two steps later; then
  // the byte becomes 9F.
  params.GetOrCreateParam(dtInteger, u"ExportEncoding")->SetAsInteger(hbdCP_852);
  EXPECT_EQ(TBytes{0xE8}, CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params)) << "encodings not supported";
  params.GetOrCreateParam(dtBoolean, u"SupportEncoding")->SetAsBoolean(true);
  EXPECT_EQ(TBytes{0x9F}, CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params));
  params.GetOrCreateParam(dtBoolean, u"SEPACheckEncoding")->SetAsBoolean(true);
  EXPECT_EQ(TBytes{0x9F}, CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params)) << "the export encoding wins";
  params.GetOrCreateParam(dtBoolean, u"SupportEncoding")->SetAsBoolean(false);
  // With SupportEncoding off again, SEPACheckEncoding decides. No SEPAOrderEncoding is set yet, so
  // UTF-8 is used, until the next step names UTF-16.
  EXPECT_EQ((TBytes{0xC4, 0x8D}), CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params));
  params.GetOrCreateParam(dtInteger, u"SEPAOrderEncoding")->SetAsInteger(hbdUTF_16);
  EXPECT_EQ(utf16, CFxHBDEncoding::PaymentOrderConvertCharSet(utf16, params));

  // Statements are converted the other way, into UTF-16. The last argument is the encoding used
  // while the settings name none.
  TKxParameters statement;
  EXPECT_EQ(utf16, CFxHBDEncoding::BankStatementConvertCharSet({0xC4, 0x8D}, statement, hbdUTF_8));
  statement.GetOrCreateParam(dtInteger, u"ImportEncoding")->SetAsInteger(hbdISO_8859_2);
  statement.GetOrCreateParam(dtBoolean, u"SupportEncoding")->SetAsBoolean(true);
  // The single byte E8 is not complete UTF-8, so the right result shows that ImportEncoding was
  // used in place of the last argument.
  EXPECT_EQ(utf16, CFxHBDEncoding::BankStatementConvertCharSet({0xE8}, statement, hbdUTF_8));
}

TEST_F(MixFunc, NamesAreReplacedPassAfterPassAndTheRepetitionEnds) {
  TStringList list;
  list.Add(u":A=(:B)");
  list.Add(u":B=b");
  // The value of :A brings in :B, which is replaced in turn: "x :A :B" ends as "x (b) b". With the
  // last argument true the value comes out in capitals, while the "x" of the text itself stays
  // small.
  EXPECT_EQ(u"x (b) b", ReplaceNamesByValues(u"x :A :B", &list, false));
  EXPECT_EQ(u"x (B)", ReplaceNamesByValues(u"x :A", &list, true));
  EXPECT_EQ(u"as is", ReplaceNamesByValues(u"as is", nullptr, false));

  // A value that brings its own name back: the passes end.
  TStringList loop;
  // Each pass puts one more pair of brackets around N, so the number of pairs in the result is the
  // number of passes made. Three passes would give "<<<N>>>".
  loop.Add(u"N=<N>");
  const String result = ReplaceNamesByValues(u"N", &loop, false);
  EXPECT_EQ(String(ReplaceNamesMaxPasses, u'<') + u"N" + String(ReplaceNamesMaxPasses, u'>'), result);

  TKxParameters params;
  // The percent signs belong to the parameter names. The value of %Name% contains %Count%, so a
  // second replacement is needed, and the integer goes in as text.
  params.GetOrCreateParam(dtString, u"%Name%")->SetAsString(u"žltý %Count%");
  params.GetOrCreateParam(dtInteger, u"%Count%")->SetAsInteger(3);
  EXPECT_EQ(u"ŽLTÝ 3", ReplaceParamNamesByValues(u"%Name%", &params, true));
  EXPECT_EQ(u"žltý 3", ReplaceParamNamesByValues(u"%Name%", &params, false));
  EXPECT_EQ(u"t", ReplaceParamNamesByValues(u"t", nullptr, true));
}

TEST(MixFuncTexts, DeletedRecordsInTheirPluralForms) {
  struct Case {
    std::int32_t Count;
    const char16_t* Deleted;
    const char16_t* Confirm;
  };
  // Slovak has one form for 1, one for 2 to 4 and another for 5 and more; 2, 4 and 5 test the
  // borders. Zero has a sentence of its own when reporting but takes the form of 5 in the
  // question, and a negative count takes that form in both.
  const Case cases[] = {
      {0, u"Neboli vymazané žiadne záznamy.", u"Naozaj chcete vymazať 0 označených záznamov?"},
      {1, u"Bol vymazaný 1 záznam.", u"Naozaj chcete vymazať 1 označený záznam?"},
      {2, u"Boli vymazané 2 záznamy.", u"Naozaj chcete vymazať 2 označené záznamy?"},
      {4, u"Boli vymazané 4 záznamy.", u"Naozaj chcete vymazať 4 označené záznamy?"},
      {5, u"Bolo vymazaných 5 záznamov.", u"Naozaj chcete vymazať 5 označených záznamov?"},
      {-1, u"Bolo vymazaných -1 záznamov.", u"Naozaj chcete vymazať -1 označených záznamov?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Deleted, DeletedRecordsText(c.Count));
    EXPECT_EQ(c.Confirm, ConfirmDeleteRecordsText(c.Count));
  }
}

}  // namespace
}  // namespace kx
