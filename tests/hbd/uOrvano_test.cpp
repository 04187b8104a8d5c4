// The driver behind the exported functions, in this process: the exports' shells are compiled
// into the test, the dialogs seam is scripted and the clock pinned.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "DriverFixture.h"
#include "ProcessWatch.h"
#include "hbd/iKRLPCharBuffers.h"

namespace kx {
namespace {

constexpr const char* Order =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order id=\"7\">\n  <Row>ž</Row>\n</Order>\n";

std::string Utf8(StringView s) { return StringToUtf8(s); }

using OrvanoIdentity = DriverFixture;

TEST_F(OrvanoIdentity, DriverNameObeysTheBufferRules) {
  const String name(SOrvanoDriverName);
  ASSERT_EQ(22u, name.size());
  struct Case {
    std::int32_t Bytes;
    std::int32_t Result;
  };
  for (const Case& c : {Case{7, 0}, Case{44, 22}, Case{46, 22}, Case{42, 0}, Case{0, 0}, Case{-2, 0}}) {
    std::vector<char16_t> buffer(40, u'#');
    EXPECT_EQ(c.Result, GetDriverName(buffer.data(), c.Bytes)) << c.Bytes;
    if (c.Result == 0) {
      EXPECT_EQ(std::u16string(40, u'#'), std::u16string(buffer.begin(), buffer.end())) << c.Bytes;
    } else {
      EXPECT_EQ(name, std::u16string(buffer.begin(), buffer.begin() + 22));
      EXPECT_EQ(u'#', buffer[22]) << "no terminating zero";
    }
  }
  EXPECT_EQ(0, GetDriverName(nullptr, 44));
}

TEST_F(OrvanoIdentity, IdentityAnswers) {
  EXPECT_EQ(StringToGUID(u"{83ECF320-8A92-11D5-8308-0020AFF92537}"), ToGUID(GetDriverID()));
  EXPECT_EQ(0, GetBankInfo());
  EXPECT_EQ(1, GetSupportedStructureID());
  EXPECT_EQ(GetWhoIsWho(), GetWhoIsWho());
  EXPECT_NE(0, GetWhoIsWho());
  FinalizeOrvano();  // no driver: every export fails
  EXPECT_TRUE(ToGUID(GetDriverID()).IsEmpty());
  EXPECT_EQ(0, GetSupportedStructureID());
  InitializeOrvano();
}

TEST_F(OrvanoIdentity, TooSmallBufferTextNamesCapacityThenLength) {
  char16_t buffer[4];
  try {
    KRLPCharStringBuff::CopyStringToBuffer(u"abcde", buffer, 4);
    FAIL();
  } catch (const EKRLTooSmallBuffer& e) {
    EXPECT_EQ(u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je 4 znakov. Pokus o zápis 5 znakov",
              e.Message());
  }
  try {
    HBDriver()->GetDriverName(buffer, 7);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_TRUE(e.Message().starts_with(u"Nesprávna veľkosť bufferu.")) << Utf8(e.Message());
  }
}

using OrvanoBlob = DriverFixture;

TEST_F(OrvanoBlob, AnEmptyBlobBecomesTheNonVisualMarkOnly) {
  ASSERT_EQ(1, InitDriverProperties(nullptr, 0));
  TKxParameters expected;
  expected.GetOrCreateParam(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(11);
  EXPECT_EQ(static_cast<std::int32_t>(expected.SaveToBytes().size()), GetPropertiesSize());
  EXPECT_EQ(expected.SaveToBytes(), Blob());
}

TEST_F(OrvanoBlob, KeysOfTheHostAreKeptAndTheMarkReplaced) {
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"Unknown")->SetAsString(u"x");
  params.GetOrCreateParam(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(3);
  Configure(params);
  auto blob = BlobParams();
  EXPECT_EQ(2, blob->Count());
  EXPECT_EQ(u"x", blob->ParamAsString(u"Unknown", u""));
  EXPECT_EQ(11, blob->ParamAsInteger(u"SupportNonVisualExecution", 0));
}

TEST_F(OrvanoBlob, CopiesAtMostTheBufferAndRefusesBadArguments) {
  Configure({{u"ExportPath", out}});
  const TBytes blob = Blob();
  TBytes big(blob.size() + 10, 0xAA);
  EXPECT_EQ(static_cast<std::int32_t>(blob.size()),
            GetPropertiesData(big.data(), static_cast<std::int32_t>(big.size())));
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), big.begin()));
  TBytes small(5, 0xAA);
  EXPECT_EQ(5, GetPropertiesData(small.data(), 5));
  EXPECT_TRUE(std::equal(small.begin(), small.end(), blob.begin()));
  EXPECT_EQ(0, GetPropertiesData(nullptr, 5));
  EXPECT_EQ(0, GetPropertiesData(small.data(), -1));
  // A bad blob from the host: refused without replacing the stored one.
  EXPECT_EQ(0, InitDriverProperties(nullptr, 10));
  EXPECT_EQ(0, InitDriverProperties(blob.data(), -5));
  EXPECT_EQ(blob, Blob());
  // Bytes that are no parameter stream: the blob is replaced, and reading it fails.
  const std::string junk = "not a parameter stream";
  EXPECT_EQ(0, InitDriverProperties(junk.data(), static_cast<std::int32_t>(junk.size())));
  EXPECT_EQ(0, Send(Order));
}

// A driver whose dialog the test edits while it is "shown".
class EditingDialog : public TKxOrvanoPropertiesDialogSettings {
 public:
  std::int32_t ShowModal(TCustomForm* AParentForm) override {
    ExportPath = u"/edited/";
    ImportPath = u"/in/";
    StatementFileAfterProcess = MoveAction;
    return TKxOrvanoPropertiesDialogSettings::ShowModal(AParentForm);
  }
  static inline std::int32_t MoveAction = 0;
};

class EditingDriver : public TKxOrvanoHBDriver {
 protected:
  std::unique_ptr<TKxCustomModalDialogSettings> CreatePropertiesDialog() override {
    return std::make_unique<EditingDialog>();
  }
};

TEST_F(OrvanoBlob, EditPropertiesCancelKeepsTheBlobAndOkSavesTheDialogsKeys) {
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u" /x/ ");
  // OK takes only folders every transfer takes.
  params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u"/in/");
  params.GetOrCreateParam(dtString, u"StatementFileName")->SetAsString(u"/in/a.xml");
  Configure(params);
  const TBytes before = Blob();

  dialogs->AnswerCancel();
  EXPECT_EQ(1, EditProperties(0));
  EXPECT_EQ(before, Blob());

  dialogs->AnswerOk();
  EXPECT_EQ(1, EditProperties(0));
  auto blob = BlobParams();
  EXPECT_FALSE(blob->ParamExist(u"StatementFileName"));
  EXPECT_FALSE(blob->ParamExist(u"SupportNonVisualExecution"));
  EXPECT_EQ(u" /x/ ", blob->ParamAsString(u"ExportPath", u"")) << "saved as typed";
  for (StringView key : {u"RunAfterExport", u"ImportPath", u"RunBeforeImport", u"DefaultImportFileName",
                         u"StatementFileMoveToDirectory"})
    EXPECT_TRUE(blob->ParamExist(key)) << Utf8(key);
  EXPECT_FALSE(blob->ParamAsBoolean(u"SupportEncoding", true));
  EXPECT_FALSE(blob->ParamAsBoolean(u"SupportDefaultImportFileName", true));
  EXPECT_FALSE(blob->ParamAsBoolean(u"SupportExportSignature", true));
  EXPECT_EQ(0, blob->ParamAsInteger(u"StatementFileAfterProcess", -1));

  // Headless (nothing scripted): cancelled.
  const TBytes afterOk = Blob();
  EXPECT_EQ(1, EditProperties(0));
  EXPECT_EQ(afterOk, Blob());
}

TEST_F(OrvanoBlob, OkWithMoveButNoFolderIsRefusedAndTheDialogStaysOpen) {
  SetHBDriver(std::make_unique<EditingDriver>());
  Configure({});
  const TBytes before = Blob();
  EditingDialog::MoveAction = 1;
  dialogs->AnswerOk();
  dialogs->AnswerCancel();
  EXPECT_EQ(1, EditProperties(0));
  EXPECT_EQ(before, Blob());
  const auto boxes = Calls(TKxDialogKind::MessageEx);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Upozornenie", boxes[0].Caption);
  EXPECT_EQ(u"Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní. ", boxes[0].Text);
  EXPECT_EQ(mdWarning, boxes[0].Type);
  EXPECT_EQ(2u, Calls(TKxDialogKind::ShowModal).size());

  EditingDialog::MoveAction = 0;
  dialogs->AnswerOk();
  EXPECT_EQ(1, EditProperties(0));
  EXPECT_EQ(u"/edited/", BlobParams()->ParamAsString(u"ExportPath", u""));
}

using OrvanoExtra = DriverFixture;

TEST_F(OrvanoExtra, ALaterValueReplacesTheEarlierOneWhateverTheNamesCase) {
  struct Case {
    std::vector<std::pair<StringView, StringView>> Sets;
    bool Visual;
  };
  const Case cases[] = {
      {{{u"RunVisual", u"A"}}, true},
      {{{u"RunVisual", u"a"}}, false},
      {{{u"RunVisual", u"A"}, {u"RunVisual", u"N"}}, false},
      {{{u"RunVisual", u"N"}, {u"runvisual", u"A"}}, true},
      {{{u"RunVisual", u" A"}}, false},
  };
  for (const Case& c : cases) {
    FinalizeOrvano();
    InitializeOrvano();
    for (auto [name, value] : c.Sets) SetExtra(name, value);
    EXPECT_EQ(c.Visual, HBDriver()->IsRunVisual());
  }
  EXPECT_EQ(1, SetExtraProperty(nullptr, nullptr));
  EXPECT_TRUE(HBDriver()->ExtraPropertyExists(u""));
  EXPECT_EQ(1, SetExtraProperty(u"FileNaming", nullptr));
  EXPECT_EQ(u"", HBDriver()->ExtraProperty(u"FileNaming"));
}

using OrvanoExport = DriverFixture;

TEST_F(OrvanoExport, FileNamesFromDesignationAndDate) {
  struct Case {
    const char16_t* Designation;
    const char16_t* FileName;
  };
  for (const Case& c : {Case{u"7", u"00070305.XML"}, Case{u"ABCDEF", u"ABCD0305.XML"}, Case{u" 12 ", u"00120305.XML"},
                        Case{u"", u"00000305.XML"},
                        // A pair of surrogates at the cut stays whole (U+1F600, then "x").
                        Case{u"abc\U0001F600x", u"abc\U0001F6000305.XML"},
                        Case{u"ab\U0001F600x", u"ab\U0001F6000305.XML"}}) {
    EXPECT_EQ(c.FileName, TKxOrvanoHBDriver::PaymentOrderFileName(c.Designation, EncodeDate(2026, 3, 5)));
  }
  EXPECT_EQ(u"00071224.XML", TKxOrvanoHBDriver::PaymentOrderFileName(u"7", EncodeDate(2026, 12, 24)));
}

TEST_F(OrvanoExport, NonVisualWritesUnderTheDesignationOrZeros) {
  Configure({{u"ExportPath", u"  " + out + u"  "}});
  EXPECT_EQ(1, Send(Order));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "00000305.XML"));
  SetExtra(u"FileNaming", u"7");
  EXPECT_EQ(1, Send("<a/>"));
  SetExtra(u"FileNaming", u"8");
  EXPECT_EQ(1, Send("<b/>"));
  EXPECT_NE(std::string::npos, ReadText(dir_ / "out" / "00070305.XML").find("<a/>"));
  EXPECT_NE(std::string::npos, ReadText(dir_ / "out" / "00080305.XML").find("<b/>"))
      << "the second run's designation is used";
  SetExtra(u"FileNaming", u"8");
  EXPECT_EQ(1, Send("<c/>"));
  EXPECT_NE(std::string::npos, ReadText(dir_ / "out" / "00080305.XML").find("<c/>")) << "overwritten";
}

// No export folder is refused (a box in a visual run) and nothing lands in the process's folder; a
// relative one is taken from there as it stands.
TEST_F(OrvanoExport, AnEmptyExportPathIsRefusedARelativeOneTakenAsItStands) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "out");
  std::filesystem::create_directory(dir_ / "out" / "rel");
  SetExtra(u"FileNaming", u"5");
  struct Case {
    std::vector<std::pair<String, String>> Settings;
    bool Visual;
    std::int32_t Result;
  };
  for (const Case& c : {Case{{}, false, 0}, Case{{{u"ExportPath", u"  "}}, false, 0}, Case{{}, true, 0},
                        Case{{{u"ExportPath", u"rel"}}, false, 1}}) {
    Configure(c.Settings);
    SetExtra(u"RunVisual", c.Visual ? u"A" : u"N");
    EXPECT_EQ(c.Result, Send(Order)) << c.Settings.size() << c.Visual;
  }
  std::filesystem::current_path(previous);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out" / "00050305.XML"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "rel" / "00050305.XML"));
  ASSERT_EQ(2u, log.Entries.size());
  EXPECT_EQ(u"Adresár pre export nie je nastavený, preto sa nedá v operácii pokračovať.", log.Entries[0].second);
  EXPECT_EQ(log.Entries[0], log.Entries[1]);
  const auto boxes = Calls(TKxDialogKind::MessageEx);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(log.Entries[0].second, boxes[0].Text);
  EXPECT_TRUE(Calls(TKxDialogKind::InputDialog).empty()) << "no designation is asked for without a folder";
}

TEST_F(OrvanoExport, VisualAsksForTheDesignation) {
  Configure({{u"ExportPath", out}});
  SetExtra(u"RunVisual", u"A");
  dialogs->AnswerOk(u"42");
  EXPECT_EQ(1, Send(Order));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "00420305.XML"));
  const auto inputs = Calls(TKxDialogKind::InputDialog);
  ASSERT_EQ(1u, inputs.size());
  EXPECT_EQ(u"Parametre výstupu", inputs[0].Caption);
  EXPECT_EQ(u"Označenie súboru:", inputs[0].Text);
  EXPECT_EQ(u"", inputs[0].Value);

  dialogs->AnswerCancel();
  EXPECT_EQ(0, Send("<x/>"));
  EXPECT_EQ(1, static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_ / "out"), {})));
}

TEST_F(OrvanoExport, ADesignationWithAPathOrControlCharacterIsRefused) {
  Configure({{u"ExportPath", out}});
  // Half of a surrogate pair alone has no UTF-8 form: the file would be named with U+FFFD.
  const char16_t loneHigh[] = {u'7', 0xD83D, 0};
  const char16_t loneLow[] = {0xDE00, u'7', 0};
  // Every control character, C0, DEL and C1 (U+0080 to U+009F) alike.
  const char16_t c1First[] = {u'7', 0x80, 0};
  const char16_t nel[] = {u'7', 0x85, 0};
  const char16_t c1Last[] = {0x9F, u'7', 0};
  const char16_t del[] = {u'7', 0x7F, 0};
  // What the trim leaves is judged: DEL and C1 are not trimmed at the ends, and a C0 control
  // inside stays.
  for (StringView designation : {StringView(u"../x"), StringView(u"a/b"), StringView(u"..\\x"), StringView(u"a\tb"),
                                 StringView(u" 1\n2 "), StringView(loneHigh), StringView(loneLow), StringView(c1First),
                                 StringView(nel), StringView(c1Last), StringView(del), StringView(u"\t7\x1b" u"8\t"),
                                 StringView(u" /7 ")}) {
    SetExtra(u"FileNaming", designation);
    EXPECT_EQ(0, Send(Order)) << Utf8(designation);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x0305.XML"));
  ASSERT_EQ(13u, log.Entries.size());
  // The first character past C1 is no control character.
  const char16_t nbsp[] = {u'7', 0xA0, 0};
  SetExtra(u"FileNaming", nbsp);
  EXPECT_EQ(1, Send(Order));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "007\u00A00305.XML"));
  std::filesystem::remove(dir_ / "out" / "007\u00A00305.XML");
  EXPECT_EQ(u"Označenie súboru '../x' obsahuje nepovolený znak.", log.Entries[0].second);
  EXPECT_EQ(logError, log.Entries[0].first);

  SetExtra(u"RunVisual", u"A");
  dialogs->AnswerOk(u"../../etc");
  EXPECT_EQ(0, Send(Order));
  const auto boxes = Calls(TKxDialogKind::MessageEx);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(SOrvanoDriverName, boxes[0].Caption);
  EXPECT_EQ(mdWarning, boxes[0].Type);
}

// Every character up to U+0020 at the ends: blanks, tabs, line breaks and the other C0 controls.
TEST_F(OrvanoExport, BlanksAndControlsAroundTheDesignationAreTrimmed) {
  Configure({{u"ExportPath", out}});
  struct Case {
    StringView Designation;
    const char* FileName;
  };
  for (const Case& c : {Case{u" 9 ", "00090305.XML"}, Case{u"  12  ", "00120305.XML"}, Case{u"   ", "00000305.XML"},
                        Case{u"\t9\t", "00090305.XML"}, Case{u"7\x1b", "00070305.XML"},
                        Case{u"\x01" u"6", "00060305.XML"}, Case{u"\r\n5\r\n", "00050305.XML"},
                        Case{u" \t", "00000305.XML"}}) {
    SetExtra(u"FileNaming", c.Designation);
    EXPECT_EQ(1, Send(Order)) << Utf8(c.Designation);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / c.FileName)) << c.FileName;
  }
  EXPECT_TRUE(log.Entries.empty());
}

TEST_F(OrvanoExport, AFileThatCannotBeWrittenFailsWithoutRunningTheCommand) {
  const String missing = PathOf("missing") + u"/";
  Configure({{u"ExportPath", missing}, {u"RunAfterExport", u"touch " + PathOf("ran")}});
  SetExtra(u"FileNaming", u"7");
  EXPECT_EQ(0, Send(Order));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ran"));
  ASSERT_EQ(1u, log.Entries.size());
  EXPECT_EQ(u"Súbor '" + missing + u"00070305.XML'\r\nsa nedá vytvoriť: No such file or directory",
            log.Entries[0].second);

  // A folder in the way of the file: nothing half-written is left beside it.
  Configure({{u"ExportPath", out}});
  std::filesystem::create_directories(dir_ / "out" / "00070305.XML");
  EXPECT_EQ(0, Send(Order));
  EXPECT_EQ(1, static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_ / "out"), {})));

  SetExtra(u"RunVisual", u"A");
  dialogs->AnswerOk(u"7");
  EXPECT_EQ(0, Send(Order));
  const auto boxes = Calls(TKxDialogKind::MessageEx);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(SOrvanoDriverName, boxes[0].Caption);
  EXPECT_EQ(u"Súbor '" + out + u"00070305.XML'\r\nsa nedá vytvoriť.", boxes[0].Text);
}

TEST_F(OrvanoExport, AWriteThatFailsHalfwayKeepsTheEarlierFileWhole) {
  Configure({{u"ExportPath", out}});
  SetExtra(u"FileNaming", u"7");
  WriteText(dir_ / "out" / "00070305.XML", "<earlier/>");
  std::string order = "<Order>";
  while (order.size() < 64 * 1024) order += "<Row>payment</Row>";
  order += "</Order>";
  // The file-size limit makes the write fail after its first bytes, as a full disk would.
  rlimit previous{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  limited.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  const std::int32_t result = Send(order);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(0, result);
  EXPECT_EQ("<earlier/>", ReadText(dir_ / "out" / "00070305.XML"));
  EXPECT_EQ(1, static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_ / "out"), {})))
      << "no half-written file is left";
  ASSERT_EQ(1u, log.Entries.size());
  EXPECT_EQ(u"Súbor '" + out + u"00070305.XML'\r\nsa nedá vytvoriť: File too large", log.Entries[0].second);
}

TEST_F(OrvanoExport, XmlThatDoesNotParseFailsBeforeAnyFileIsWritten) {
  Configure({{u"ExportPath", out}});
  EXPECT_EQ(0, Send("<Order><Row></Order>"));
  EXPECT_EQ(0, Send(""));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

TEST_F(OrvanoExport, TheCommandRunsAfterTheWriteWithItsPlaceholders) {
  std::filesystem::create_directories(dir_ / "out" / "backup");
  Configure({{u"ExportPath", out}, {u"RunAfterExport", u"cp %1 %2backup/%4.%5"}});
  SetExtra(u"FileNaming", u"7");
  EXPECT_EQ(1, Send(Order));
  EXPECT_EQ(ReadText(dir_ / "out" / "00070305.XML"), ReadText(dir_ / "out" / "backup" / "00070305.XML"));
  // A command that cannot start changes nothing.
  Configure({{u"ExportPath", out}, {u"RunAfterExport", u"/no/such/program %1"}});
  EXPECT_EQ(1, Send(Order));
}

using OrvanoImport = DriverFixture;

TEST_F(OrvanoImport, NonVisualLoadsTheNamedFileAsUtf16) {
  WriteText(dir_ / "in" / "v.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Statement><Line>č</Line></Statement>");
  Configure({{u"ImportPath", in}});
  SetExtra(u"ImportFile", in + u"v.xml");
  const std::int32_t size = ReceiveBankStatement();
  ASSERT_GT(size, 0);
  const TBytes bytes = Received();
  ASSERT_EQ(static_cast<std::size_t>(size), bytes.size());
  ASSERT_EQ(0u, bytes.size() % 2);
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), bytes.size());
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  EXPECT_TRUE(text.starts_with(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"")) << Utf8(text);
  EXPECT_NE(std::u16string::npos, text.find(u"<Line>č</Line>"));
  EXPECT_EQ(in + u"v.xml", BlobParams()->ParamAsString(u"StatementFileName", u""));
}

TEST_F(OrvanoImport, WithoutAFileNameTheReceiveFailsWithItsReasonAndStoresTheEmptyName) {
  Configure({{u"ImportPath", in}, {u"StatementFileName", u"old"}});
  EXPECT_EQ(0, ReceiveBankStatement());
  auto blob = BlobParams();
  ASSERT_TRUE(blob->ParamExist(u"StatementFileName"));
  EXPECT_EQ(u"", blob->ParamAsString(u"StatementFileName", u"x"));
  ASSERT_EQ(1u, log.Entries.size());
  EXPECT_EQ(u"Univerzálny XML export: Súbor výpisu nie je zadaný.", log.Entries[0].second);
}

TEST_F(OrvanoImport, TheCommandRunsBeforeTheFolderIsChecked) {
  // The command makes the missing folder.
  Configure({{u"ImportPath", PathOf("made")}, {u"RunBeforeImport", u"mkdir %2"}});
  SetExtra(u"ImportFile", PathOf("made/none.xml"));
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "made"));
  ASSERT_EQ(1u, log.Entries.size());
  EXPECT_EQ(u"Univerzálny XML export: Súbor '" + PathOf("made/none.xml") + u"'\r\nneexistuje: No such file or directory",
            log.Entries[0].second);

  // Runs even when the folder then turns out to be missing; the file name's parts are empty.
  log.Entries.clear();
  Configure({{u"ImportPath", PathOf("gone")}, {u"RunBeforeImport", u"touch " + PathOf("ran") + u"%3%4%5"}});
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ran"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone"));
  ASSERT_EQ(1u, log.Entries.size());
  EXPECT_EQ(u"Adresár " + PathOf("gone") +
                u"/ neexistuje, preto sa nedá v operácii pokračovať: No such file or directory",
            log.Entries[0].second);
}

TEST_F(OrvanoImport, AFileOutsideTheFolderIsLoadedAndABadFileKeepsTheEarlierStatement) {
  WriteText(dir_ / "elsewhere.xml", "<S>1</S>");
  Configure({{u"ImportPath", in}});
  SetExtra(u"ImportFile", PathOf("elsewhere.xml"));
  ASSERT_GT(ReceiveBankStatement(), 0);
  const TBytes first = Received();

  WriteText(dir_ / "in" / "bad.xml", "<S><T></S>");
  SetExtra(u"ImportFile", in + u"bad.xml");
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_EQ(first, Received());
}

// Statements are received into the memory of earlier ones: a short one after a long one is read
// back exactly, with nothing of the long one behind it, however often the buffers change hands.
TEST_F(OrvanoImport, StatementsInARowAreEachReadBackWhole) {
  WriteText(dir_ / "in" / "short.xml", "<S>s</S>");
  std::string longText = "<S>";
  for (int i = 0; i < 1500; ++i) longText += "<L>" + std::to_string(i) + "</L>";
  WriteText(dir_ / "in" / "long.xml", longText + "</S>");
  Configure({{u"ImportPath", in}});
  const auto receive = [&](const char16_t* AName) {
    SetExtra(u"ImportFile", in + AName);
    const std::int32_t size = ReceiveBankStatement();
    const TBytes bytes = Received();
    EXPECT_EQ(static_cast<std::size_t>(size), bytes.size());
    return bytes;
  };
  const TBytes shortOne = receive(u"short.xml");
  const TBytes longOne = receive(u"long.xml");
  ASSERT_GT(longOne.size(), 10 * shortOne.size());
  ASSERT_LT(longOne.size(), std::size_t{1} << 16) << "read back whole by the fixture";
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(shortOne, receive(u"short.xml")) << round;
    EXPECT_EQ(longOne, receive(u"long.xml")) << round;
  }
}

TEST_F(OrvanoImport, VisualChoosesFromTheFolderAndReportsInBoxes) {
  WriteText(dir_ / "in" / "b.XML", "<S>b</S>");
  WriteText(dir_ / "in" / "a.xml", "<S>a</S>");
  WriteText(dir_ / "in" / "c.txt", "x");
  Configure({{u"ImportPath", in}});
  SetExtra(u"RunVisual", u"A");
  dialogs->AnswerOk(u"b.XML");
  ASSERT_GT(ReceiveBankStatement(), 0);
  const auto selects = Calls(TKxDialogKind::SelectFile);
  ASSERT_EQ(1u, selects.size());
  EXPECT_EQ(u"Vyberte prosím súbor výpisu", selects[0].Caption);
  EXPECT_EQ(in, selects[0].Folder);
  EXPECT_EQ(u"*.XML", selects[0].Mask);
  EXPECT_EQ(u"", selects[0].DefaultFileName);
  EXPECT_EQ((std::vector<String>{u"a.xml", u"b.XML"}), selects[0].Offered);
  ASSERT_EQ(2u, selects[0].Descriptions.size());
  EXPECT_TRUE(selects[0].Descriptions[0].starts_with(u"Z dňa: ")) << Utf8(selects[0].Descriptions[0]);
  EXPECT_EQ(in + u"b.XML", BlobParams()->ParamAsString(u"StatementFileName", u""));

  // Cancelled: nothing more, no box.
  dialogs->AnswerCancel();
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_TRUE(Calls(TKxDialogKind::MessageEx).empty());

  Configure({{u"ImportPath", PathOf("gone")}});
  EXPECT_EQ(0, ReceiveBankStatement());
  const auto boxes = Calls(TKxDialogKind::MessageEx);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Chyba", boxes[0].Caption);
  EXPECT_EQ(mdError, boxes[0].Type);
  // The box keeps the driver's text, without the system's cause the reasons file gets.
  EXPECT_EQ(u"Adresár " + PathOf("gone") + u"/ neexistuje, preto sa nedá v operácii pokračovať.", boxes[0].Text);
  EXPECT_TRUE(log.Entries.empty()) << "a visual run reports in boxes";
}

// A host that names a file for them gets the reasons of a failed transfer, a line each; what a box
// shows, and a transfer that did not fail, add nothing; a host that names none gets no file.
TEST_F(OrvanoImport, AFailedTransfersReasonsReachTheFileTheHostNamed) {
  const std::filesystem::path reasons = dir_ / "reasons";
  struct TCase {
    const char* What;
    std::vector<std::pair<String, String>> Settings;
    std::vector<std::pair<String, String>> Extra;
    // A send of this order, or a receive when empty.
    std::string Order;
    std::int32_t Result;
    // The file's lines; "*" for any one line.
    std::string Lines;
  };
  WriteText(dir_ / "in" / "v.xml", "<S>1</S>");
  WriteText(dir_ / "in" / "bad.xml", "<S><T></S>");
  const std::string missing = StringToUtf8(PathOf("missing"));
  const TCase cases[] = {
      {"unwritable order",
       {{u"ExportPath", PathOf("missing") + u"/"}},
       {{u"FileNaming", u"7"}},
       Order,
       0,
       "Súbor '" + missing + "/00070305.XML' sa nedá vytvoriť: No such file or directory\n"},
      {"bad designation",
       {{u"ExportPath", out}},
       {{u"FileNaming", u"../7"}},
       Order,
       0,
       "Označenie súboru '../7' obsahuje nepovolený znak.\n"},
      // A value quoted shows its control characters by number, the reason's own line break a blank.
      {"a control character in the designation",
       {{u"ExportPath", out}},
       {{u"FileNaming", u"7\r8"}},
       Order,
       0,
       "Označenie súboru '7\\x0d8' obsahuje nepovolený znak.\n"},
      {"an export folder longer than a path may be",
       {{u"ExportPath", u"/" + String(PATH_MAX - 1, u'o')}},
       {{u"FileNaming", u"7"}},
       Order,
       0,
       "Adresár má " + std::to_string(PATH_MAX) + " bajtov, viac, ako systém pripúšťa pre cestu (najviac " +
           std::to_string(PATH_MAX - 1) + " bajtov), preto sa nedá v operácii pokračovať.\n"},
      {"order no XML", {{u"ExportPath", out}}, {}, "<Order><Row></Order>", 0, "*"},
      {"order written", {{u"ExportPath", out}}, {{u"FileNaming", u"8"}}, Order, 1, ""},
      {"import folder missing",
       {{u"ImportPath", PathOf("missing")}},
       {},
       "",
       0,
       "Adresár " + missing + "/ neexistuje, preto sa nedá v operácii pokračovať: No such file or directory\n"},
      {"statement missing",
       {{u"ImportPath", in}},
       {{u"ImportFile", in + u"none.xml"}},
       "",
       0,
       "Univerzálny XML export: Súbor '" + StringToUtf8(in) + "none.xml' neexistuje: No such file or directory\n"},
      {"statement missing, a tab and a line break in its name",
       {{u"ImportPath", in}},
       {{u"ImportFile", in + u"no\tne\n.xml"}},
       "",
       0,
       "Univerzálny XML export: Súbor '" + StringToUtf8(in) +
           "no\\x09ne\\x0a.xml' neexistuje: No such file or directory\n"},
      {"import folder missing, a tab in its name",
       {{u"ImportPath", PathOf("mis\tsing")}},
       {},
       "",
       0,
       "Adresár " + missing.substr(0, missing.size() - 4) +
           "\\x09sing/ neexistuje, preto sa nedá v operácii pokračovať: No such file or directory\n"},
      {"an import folder longer than a path may be",
       {{u"ImportPath", u"/" + String(PATH_MAX - 1, u'i')}},
       {},
       "",
       0,
       "Adresár má " + std::to_string(PATH_MAX) + " bajtov, viac, ako systém pripúšťa pre cestu (najviac " +
           std::to_string(PATH_MAX - 1) + " bajtov), preto sa nedá v operácii pokračovať.\n"},
      // Judged before the statement is read: it could not be moved once received.
      {"a move folder longer than a path may be, statements moved",
       {{u"ImportPath", in},
        {u"StatementFileAfterProcess", u"1"},
        {u"StatementFileMoveToDirectory", u"/" + String(PATH_MAX - 1, u'd')}},
       {{u"ImportFile", in + u"v.xml"}},
       "",
       0,
       "Adresár má " + std::to_string(PATH_MAX) + " bajtov, viac, ako systém pripúšťa pre cestu (najviac " +
           std::to_string(PATH_MAX - 1) + " bajtov), preto sa nedá v operácii pokračovať.\n"},
      {"statement no XML", {{u"ImportPath", in}}, {{u"ImportFile", in + u"bad.xml"}}, "", 0, "*"},
      {"no import folder in the settings",
       {{u"ImportPath", u""}},
       {},
       "",
       0,
       "Adresár pre import nie je nastavený, preto sa nedá v operácii pokračovať.\n"},
      {"no statement named",
       {{u"ImportPath", in}},
       {{u"ImportFile", u""}},
       "",
       0,
       "Univerzálny XML export: Súbor výpisu nie je zadaný.\n"},
      {"statement read", {{u"ImportPath", in}}, {{u"ImportFile", in + u"v.xml"}}, "", 1, ""},
      {"visual: a box says it", {{u"ImportPath", PathOf("missing")}}, {{u"RunVisual", u"A"}}, "", 0, ""},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(reasons);
    Configure(c.Settings);
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    for (const auto& [name, value] : c.Extra) SetExtra(name, value);
    const std::int32_t result = c.Order.empty() ? ReceiveBankStatement() : Send(c.Order);
    EXPECT_EQ(c.Result, result > 0 ? 1 : 0) << c.What;
    const std::string lines = ReadText(reasons);
    if (std::string(c.Lines) == "*") {
      EXPECT_TRUE(lines.size() > 1 && lines.find('\n') == lines.size() - 1) << c.What << ": " << lines;
    } else {
      EXPECT_EQ(c.Lines, lines) << c.What;
    }
  }
  // Lines add up over transfers; a host that names no file gets none.
  std::filesystem::remove(reasons);
  Configure({{u"ImportPath", PathOf("missing")}});
  SetExtra(u"RunVisual", u"N");
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_EQ(0, ReceiveBankStatement());
  const std::string both = ReadText(reasons);
  EXPECT_EQ(2, std::count(both.begin(), both.end(), '\n')) << both;
  std::filesystem::remove(reasons);
  SetExtra(u"ErrorMessagesFile", u"");
  EXPECT_EQ(0, ReceiveBankStatement());
  EXPECT_FALSE(std::filesystem::exists(reasons));
}

// A visual transfer tells its failure in a box whatever its cause: content that is no XML as much
// as a folder that is missing. The host then gets the answer 0 alone, no reason in its file.
TEST_F(OrvanoImport, AVisualTransferShowsAFailureOfAnyCauseInABox) {
  const std::filesystem::path reasons = dir_ / "reasons";
  WriteText(dir_ / "in" / "broken.xml", "<?xml version=\"1.0\"?><broken>");
  const struct {
    const char* What;
    // A send of this order, or a receive of the file chosen when empty.
    std::string Order;
  } cases[] = {{"a statement that is no XML", ""}, {"an order that is no XML", "<?xml version=\"1.0\"?><broken>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(reasons);
    Configure({{u"ImportPath", in}, {u"ExportPath", out}});
    SetExtra(u"RunVisual", u"A");
    SetExtra(u"FileNaming", u"7");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    const std::size_t before = Calls(TKxDialogKind::MessageEx).size();
    if (c.Order.empty()) {
      dialogs->AnswerOk(u"broken.xml");
      EXPECT_EQ(0, ReceiveBankStatement());
    } else {
      // Refused before any dialog: the order is read first.
      EXPECT_EQ(0, Send(c.Order));
    }
    const auto boxes = Calls(TKxDialogKind::MessageEx);
    ASSERT_EQ(before + 1, boxes.size());
    EXPECT_EQ(u"Univerzálny XML export", boxes.back().Caption);
    EXPECT_EQ(mdError, boxes.back().Type);
    EXPECT_FALSE(boxes.back().Text.empty());
    EXPECT_EQ("", ReadText(reasons));
  }
}

TEST_F(OrvanoImport, TheDefaultFileIsTakenWithoutADialog) {
  WriteText(dir_ / "in" / "vypis.xml", "<S>d</S>");
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(in);
  params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(true);
  params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(u"  vypis.xml ");
  params.GetOrCreateParam(dtString, u"StatementFileName")->SetAsString(u"earlier");
  Configure(params);
  SetExtra(u"RunVisual", u"A");
  ASSERT_GT(ReceiveBankStatement(), 0);
  EXPECT_TRUE(Calls(TKxDialogKind::SelectFile).empty());
  EXPECT_EQ(u"earlier", BlobParams()->ParamAsString(u"StatementFileName", u""));
}

// The host that asks learns which file the driver read, however it was chosen, in place of what
// its file held; the blob and the result are those of a receive without it.
TEST_F(OrvanoImport, TheStatementFileReadIsNamedToTheHostThatAsks) {
  const std::filesystem::path report = dir_ / "report";
  WriteText(dir_ / "in" / "vypis.xml", "<S>d</S>");
  WriteText(dir_ / "in" / "v.xml", "<S>v</S>");
  WriteText(dir_ / "in" / "bad.xml", "<S><T></S>");
  struct TCase {
    const char* What;
    bool DefaultFile;
    std::vector<std::pair<String, String>> Extra;
    // The dialog's answer in a visual run.
    const char16_t* Chosen;
    std::int32_t Result;
    String Named;
  };
  const TCase cases[] = {
      {"the default file first", true, {{u"ImportFile", in + u"v.xml"}}, nullptr, 1, in + u"vypis.xml"},
      {"the file given", false, {{u"ImportFile", in + u"v.xml"}}, nullptr, 1, in + u"v.xml"},
      {"a relative name as given", false, {{u"ImportFile", u"in/v.xml"}}, nullptr, 0, u"in/v.xml"},
      {"a file that is no XML", false, {{u"ImportFile", in + u"bad.xml"}}, nullptr, 0, in + u"bad.xml"},
      {"the file chosen", false, {{u"RunVisual", u"A"}}, u"v.xml", 1, in + u"v.xml"},
      {"none named", false, {{u"ImportFile", u""}}, nullptr, 0, u""},
  };
  for (const TCase& c : cases) {
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(in);
    params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(c.DefaultFile);
    params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(u"vypis.xml");
    TBytes blobs[2];
    for (int withReport = 0; withReport < 2; ++withReport) {
      Configure(params);
      SetExtra(u"RunVisual", u"N");
      SetExtra(u"StatementFileReport", withReport ? PathOf("report") : String());
      for (const auto& [name, value] : c.Extra) SetExtra(name, value);
      if (c.Chosen != nullptr) dialogs->AnswerOk(c.Chosen);
      WriteText(report, "what an earlier receive left, longer than any name here: ................................");
      std::int32_t result = 0;
      try {
        result = ReceiveBankStatement();
      } catch (...) {
      }
      EXPECT_EQ(c.Result, result > 0 ? 1 : 0) << c.What;
      blobs[withReport] = Blob();
    }
    EXPECT_EQ(blobs[0], blobs[1]) << c.What;
    if (c.Named.empty()) {
      EXPECT_TRUE(ReadText(report).starts_with("what an earlier")) << c.What;
    } else {
      EXPECT_EQ(StringToUtf8(c.Named), ReadText(report)) << c.What;
    }
  }
}

// The identity, the state and the digest are those of the file the driver opened and read (each
// only when asked for): the digest is of the bytes the file holds, as sha256sum gives it, also of a
// UTF-16 file, which reaches the host converted. A file that was not opened leaves the reports as
// they were, and a report that cannot be written fails the receive with the reason.
TEST_F(OrvanoImport, TheStatementFilesIdentityIsThatOfTheFileRead) {
  const std::filesystem::path report = dir_ / "identity";
  const std::filesystem::path stateReport = dir_ / "state";
  const std::filesystem::path digestReport = dir_ / "digest";
  const std::filesystem::path reasons = dir_ / "reasons";
  WriteText(dir_ / "in" / "v.xml", "<S>v</S>");
  WriteText(dir_ / "in" / "w.xml", std::string("\xFF\xFE<\0S\0>\0w\0<\0/\0S\0>\0", 18));
  const auto time = [](const timespec& ATime) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(ATime.tv_sec), ATime.tv_nsec);
    return std::string(text);
  };
  struct TRead {
    std::string Identity;
    std::string State;
  };
  const auto read = [&](const char* AName) {
    struct stat status {};
    EXPECT_EQ(0, ::stat((dir_ / "in" / AName).c_str(), &status));
    return TRead{std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino),
                 std::to_string(status.st_size) + " " + time(status.st_mtim) + " " + time(status.st_ctim)};
  };
  const TRead v = read("v.xml");
  const TRead w = read("w.xml");
  // sha256sum of each file.
  const std::string vDigest = "25f7ba6aefe15e43bec4d90ce8f8353ea7e371ca9c0f278b5fa02cbda51f4b39";
  const std::string wDigest = "c5cad905259fb04149527b4fe8fe585c03d020ae4a8d8cdbd4f91e4c1fe6407a";
  const std::string earlier = "what an earlier receive left, longer than any identity";
  struct TCase {
    const char* What;
    String ImportFile;
    String Report;
    String StateReport;
    String DigestReport;
    std::int32_t Result;
    std::string Reported;
    std::string ReportedState;
    std::string ReportedDigest;
    std::string Reason;
  };
  const String digest = PathOf("digest");
  const TCase cases[] = {
      {"the file read", in + u"v.xml", PathOf("identity"), PathOf("state"), digest, 1, v.Identity, v.State, vDigest,
       ""},
      {"a UTF-16 file read", in + u"w.xml", PathOf("identity"), PathOf("state"), digest, 1, w.Identity, w.State,
       wDigest, ""},
      {"the file read, no state asked for", in + u"v.xml", PathOf("identity"), u"", digest, 1, v.Identity, earlier,
       vDigest, ""},
      {"the file read, no digest asked for", in + u"v.xml", PathOf("identity"), PathOf("state"), u"", 1, v.Identity,
       v.State, earlier, ""},
      {"no file opened", in + u"none.xml", PathOf("identity"), PathOf("state"), digest, 0, earlier, earlier, earlier,
       "*"},
      {"a report that cannot be written", in + u"v.xml", PathOf("missing") + u"/identity", PathOf("state"), digest, 0,
       earlier, earlier, earlier,
       "The statement file's identity could not be written into " + Utf8(PathOf("missing")) +
           "/identity: No such file or directory\n"},
      {"a state report that cannot be written", in + u"v.xml", PathOf("identity"), PathOf("missing") + u"/state",
       digest, 0, v.Identity, earlier, earlier,
       "The statement file's state could not be written into " + Utf8(PathOf("missing")) +
           "/state: No such file or directory\n"},
      {"a digest report that cannot be written", in + u"v.xml", PathOf("identity"), PathOf("state"),
       PathOf("missing") + u"/digest", 0, v.Identity, v.State, earlier,
       "The statement file's digest could not be written into " + Utf8(PathOf("missing")) +
           "/digest: No such file or directory\n"},
  };
  for (const TCase& c : cases) {
    Configure({{u"ImportPath", in}});
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    SetExtra(u"StatementFileIdentityReport", c.Report);
    SetExtra(u"StatementFileStateReport", c.StateReport);
    SetExtra(u"StatementFileDigestReport", c.DigestReport);
    SetExtra(u"ImportFile", c.ImportFile);
    WriteText(report, earlier);
    WriteText(stateReport, earlier);
    WriteText(digestReport, earlier);
    std::filesystem::remove(reasons);
    EXPECT_EQ(c.Result, ReceiveBankStatement() > 0 ? 1 : 0) << c.What;
    EXPECT_EQ(c.Reported, ReadText(report)) << c.What;
    EXPECT_EQ(c.ReportedState, ReadText(stateReport)) << c.What;
    EXPECT_EQ(c.ReportedDigest, ReadText(digestReport)) << c.What;
    if (c.Reason != "*") EXPECT_EQ(c.Reason, std::filesystem::exists(reasons) ? ReadText(reasons) : "") << c.What;
  }
  SetExtra(u"StatementFileIdentityReport", u"");
  SetExtra(u"StatementFileStateReport", u"");
  SetExtra(u"StatementFileDigestReport", u"");
}

// A statement file that is no plain file is refused for what it is, before it is read and
// without waiting (a FIFO's opening for reading would wait for a writer for good); what cannot
// be opened says why.
TEST_F(OrvanoImport, WhatIsNoPlainFileIsRefusedForWhatItIsAndTheOpeningNeverWaits) {
  const std::filesystem::path reasons = dir_ / "reasons";
  ASSERT_EQ(0, ::mkfifo((dir_ / "in" / "fifo").c_str(), 0600));
  WriteText(dir_ / "in" / "locked.xml", "<S>1</S>");
  std::filesystem::permissions(dir_ / "in" / "locked.xml", std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;
  const std::string prefix = "Univerzálny XML export: Súbor '";
  struct TCase {
    const char* What;
    String ImportFile;
    std::string Line;
  };
  const TCase cases[] = {
      {"a FIFO", in + u"fifo", prefix + Utf8(in) + "fifo' nie je obyčajný súbor, ale pomenovaná rúra (FIFO)."},
      {"a folder", in, prefix + Utf8(in) + "' nie je obyčajný súbor, ale adresár."},
      {"a device", u"/dev/null", prefix + "/dev/null' nie je obyčajný súbor, ale znakové zariadenie."},
      {"a file not there", in + u"none.xml", prefix + Utf8(in) + "none.xml' neexistuje: No such file or directory"},
      {"a file below a file", in + u"locked.xml/x", prefix + Utf8(in) + "locked.xml/x' neexistuje: Not a directory"},
      {"a file that may not be read", in + u"locked.xml",
       root ? "" : prefix + Utf8(in) + "locked.xml' sa nedá otvoriť: Permission denied"},
  };
  Configure({{u"ImportPath", in}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  SetExtra(u"StatementFileIdentityReport", PathOf("identity"));
  for (const TCase& c : cases) {
    if (c.Line.empty()) continue;  // root reads what it may not
    std::filesystem::remove(reasons);
    std::filesystem::remove(dir_ / "identity");
    SetExtra(u"ImportFile", c.ImportFile);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ(c.Line + "\n", ReadText(reasons)) << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "identity")) << c.What << ": nothing was opened";
  }
  // The default statement file's name taken by what is no plain file is refused as such, not passed
  // over for "ImportFile".
  std::filesystem::create_directory(dir_ / "in" / "folder.xml");
  std::filesystem::create_symlink(dir_ / "in" / "gone.xml", dir_ / "in" / "dangling.xml");
  WriteText(dir_ / "in" / "named.xml", "<S>1</S>");
  SetExtra(u"ImportFile", in + u"named.xml");
  const TCase defaults[] = {
      {"folder.xml", in + u"folder.xml", prefix + Utf8(in) + "folder.xml' nie je obyčajný súbor, ale adresár."},
      {"dangling.xml", in + u"dangling.xml",
       prefix + Utf8(in) + "dangling.xml' neexistuje: No such file or directory"},
  };
  for (const TCase& c : defaults) {
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(in);
    params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(true);
    params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(Utf8ToString(c.What));
    Configure(params);
    std::filesystem::remove(reasons);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ(c.Line + "\n", ReadText(reasons)) << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "identity")) << c.What << ": nothing was opened";
  }
  SetExtra(u"StatementFileIdentityReport", u"");
}

// A path that cannot name a file for the system is refused with the reason: half of a surrogate
// pair alone would be converted to U+FFFD, a NUL (in a path of the settings too) would cut the name
// there; either would name another file, which exists here and must not be read or written.
TEST_F(OrvanoImport, APathThatCannotNameAFileIsRefused) {
  const String replaced = in + u"\uFFFD.xml";
  WriteText(Utf8(replaced), "<S>not this one</S>");
  WriteText(dir_ / "in" / "v.xml", "<S>v</S>");
  const String lone = in + String(1, char16_t(0xD800)) + u".xml";
  // Cut at the NUL, each names the case's folder itself: a send there once spun for ever.
  const String dir = Utf8ToString(dir_.string()) + u"/";
  const String nulOut = dir + String(1, u'\0') + u"ut/";
  const String nulIn = dir + String(1, u'\0') + u"n/";
  const std::string halfPair = "obsahuje neplatný znak (polovicu páru UTF-16).";
  const std::string nul = "obsahuje neplatný znak (NUL).";
  const std::filesystem::path reasons = dir_ / "reasons";
  struct TCase {
    const char* What;
    std::vector<std::pair<String, String>> Settings;
    std::vector<std::pair<String, String>> Extra;
    bool Send;
    String Named;
    std::string Why;
  };
  const TCase cases[] = {
      {"the statement file", {{u"ImportPath", in}}, {{u"ImportFile", lone}}, false, lone, halfPair},
      {"the report file",
       {{u"ImportPath", in}},
       {{u"ImportFile", in + u"v.xml"}, {u"StatementFileReport", lone}},
       false,
       lone,
       halfPair},
      {"the identity report",
       {{u"ImportPath", in}},
       {{u"ImportFile", in + u"v.xml"}, {u"StatementFileIdentityReport", lone}},
       false,
       lone,
       halfPair},
      {"the export folder with a NUL", {{u"ExportPath", nulOut}}, {{u"FileNaming", u"7"}}, true, nulOut, nul},
      {"the import folder with a NUL", {{u"ImportPath", nulIn}}, {{u"ImportFile", in + u"v.xml"}}, false, nulIn, nul},
  };
  for (const TCase& c : cases) {
    Configure(c.Settings);
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    for (const auto& [name, value] : c.Extra) SetExtra(name, value);
    std::filesystem::remove(reasons);
    EXPECT_EQ(0, c.Send ? Send(Order) : ReceiveBankStatement()) << c.What;
    EXPECT_EQ("Univerzálny XML export: Cesta '" + Utf8(ReasonLine(c.Named)) + "' " + c.Why + "\n", ReadText(reasons))
        << c.What;
    for (const auto& [name, value] : c.Extra) SetExtra(name, u"");
  }
  EXPECT_EQ("<S>not this one</S>", ReadText(Utf8(replaced)));
  // No order was written, neither where the cut name leads nor in the folders.
  std::vector<std::string> left;
  for (const std::filesystem::path& folder : {dir_, dir_ / "out"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename() != "in" && entry.path().filename() != "out" && entry.path().filename() != "reasons")
        left.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<std::string>{}, left);
}

// A report the host asked for that cannot be written fails the receive with the reason: the file
// would still name an earlier receive's statement. A FIFO no one reads fails at once.
TEST_F(OrvanoImport, AStatementFileReportThatCannotBeWrittenFailsTheReceive) {
  WriteText(dir_ / "in" / "v.xml", "<S>v</S>");
  ASSERT_EQ(0, ::mkfifo((dir_ / "fifo").c_str(), 0600));
  const std::filesystem::path reasons = dir_ / "reasons";
  Configure({{u"ImportPath", in}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  SetExtra(u"ImportFile", in + u"v.xml");
  struct TCase {
    const char* What;
    String Report;
    const char* Cause;
  };
  const TCase cases[] = {
      {"in a missing folder", PathOf("missing") + u"/report", "No such file or directory"},
      {"a FIFO no one reads", PathOf("fifo"), "No such device or address"},
  };
  const TBytes before = Received();
  for (const TCase& c : cases) {
    std::filesystem::remove(reasons);
    SetExtra(u"StatementFileReport", c.Report);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ("The statement file's name could not be written into " + Utf8(c.Report) + ": " + c.Cause + "\n",
              ReadText(reasons))
        << c.What;
    EXPECT_EQ(before, Received()) << c.What << ": nothing handed over";
  }
  SetExtra(u"StatementFileReport", u"");
}

// A report the host asked for is never written over the statement file, whatever name leads to
// it, nor are two reports written into one file: the receive fails before anything is opened for
// writing, with the reason, and every file stays as it was.
TEST_F(OrvanoImport, AReportThatIsTheStatementFileIsRefusedBeforeAnythingIsWritten) {
  const std::string statement = "<S>the bank's statement</S>";
  const std::string earlier = "what an earlier receive left";
  WriteText(dir_ / "in" / "v.xml", statement);
  WriteText(dir_ / "in" / "vypis.xml", statement);
  WriteText(dir_ / "other", earlier);
  std::filesystem::create_symlink(dir_ / "in" / "v.xml", dir_ / "symlink");
  std::filesystem::create_hard_link(dir_ / "in" / "v.xml", dir_ / "hardlink");
  // Links to files not there yet: opening one for writing would make its target.
  std::filesystem::create_symlink(dir_ / "in" / "none.xml", dir_ / "dangling");
  std::filesystem::create_symlink(dir_ / "shared", dir_ / "shared-link");
  const String v = in + u"v.xml";
  const auto itself = [](const char* AWhat, const String& AReport) {
    return std::string("The statement file's ") + AWhat + " is not written into " + Utf8(AReport) +
           ", which is the statement file itself";
  };
  const auto name = [&](const String& AReport) { return itself("name", AReport); };
  const auto identity = [&](const String& AReport) { return itself("identity", AReport); };
  const auto state = [&](const String& AReport) { return itself("state", AReport); };
  const auto digest = [&](const String& AReport) { return itself("digest", AReport); };
  const auto both = [](const char* AWhat, const String& AReport) {
    return std::string("The statement file's ") + AWhat + " are not written into " + Utf8(AReport) +
           ", which both reports name";
  };
  struct TCase {
    const char* What;
    bool DefaultFile;
    String ImportFile;
    String Report;
    String Identity;
    String State;
    std::string Reason;
    String Digest = u"";
  };
  const TCase cases[] = {
      {"the name's report by the same path", false, v, v, u"", u"", name(v)},
      {"the name's report by a symbolic link", false, v, PathOf("symlink"), u"", u"", name(PathOf("symlink"))},
      {"the name's report by a hard link", false, v, PathOf("hardlink"), u"", u"", name(PathOf("hardlink"))},
      {"the identity's report by the same path", false, v, u"", v, u"", identity(v)},
      {"the identity's report by a symbolic link", false, v, u"", PathOf("symlink"), u"", identity(PathOf("symlink"))},
      {"the identity's report by a hard link", false, v, u"", PathOf("hardlink"), u"", identity(PathOf("hardlink"))},
      {"the state's report by the same path", false, v, u"", u"", v, state(v)},
      {"the state's report by a hard link", false, v, u"", u"", PathOf("hardlink"), state(PathOf("hardlink"))},
      {"the statement by a link, the report by its path", false, PathOf("symlink"), v, u"", u"", name(v)},
      {"the default statement file", true, v, in + u"vypis.xml", u"", u"", name(in + u"vypis.xml")},
      {"a statement not there, a dangling link to it", false, in + u"none.xml", PathOf("dangling"), u"", u"",
       name(PathOf("dangling"))},
      {"the name's and the identity's report one file", false, v, PathOf("other"), PathOf("other"), u"",
       both("name and identity", PathOf("other"))},
      {"both reports one file not there yet, by a link", false, v, PathOf("shared"), PathOf("shared-link"), u"",
       both("name and identity", PathOf("shared"))},
      {"the identity's and the state's report one file", false, v, u"", PathOf("other"), PathOf("other"),
       both("identity and state", PathOf("other"))},
      {"the name's and the state's report one file", false, v, PathOf("shared-link"), PathOf("other2"),
       PathOf("shared"), both("name and state", PathOf("shared-link"))},
      {"the digest's report by a hard link", false, v, u"", u"", u"", digest(PathOf("hardlink")), PathOf("hardlink")},
      {"the state's and the digest's report one file", false, v, u"", u"", PathOf("other"),
       both("state and digest", PathOf("other")), PathOf("other")},
  };
  const std::filesystem::path reasons = dir_ / "reasons";
  for (const TCase& c : cases) {
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(in);
    params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(c.DefaultFile);
    params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(u"vypis.xml");
    Configure(params);
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    SetExtra(u"ImportFile", c.ImportFile);
    SetExtra(u"StatementFileReport", c.Report);
    SetExtra(u"StatementFileIdentityReport", c.Identity);
    SetExtra(u"StatementFileStateReport", c.State);
    SetExtra(u"StatementFileDigestReport", c.Digest);
    std::filesystem::remove(reasons);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ(c.Reason + "\n", ReadText(reasons)) << c.What;
    EXPECT_EQ(statement, ReadText(dir_ / "in" / "v.xml")) << c.What;
    EXPECT_EQ(statement, ReadText(dir_ / "in" / "vypis.xml")) << c.What;
    EXPECT_EQ(earlier, ReadText(dir_ / "other")) << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "in" / "none.xml")) << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shared")) << c.What;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "other2")) << c.What;
  }
  SetExtra(u"StatementFileStateReport", u"");
  SetExtra(u"StatementFileDigestReport", u"");
  // Two files apart from the statement and from each other are written as ever.
  Configure({{u"ImportPath", in}});
  SetExtra(u"ImportFile", v);
  SetExtra(u"StatementFileReport", PathOf("other"));
  SetExtra(u"StatementFileIdentityReport", PathOf("shared-link"));
  EXPECT_GT(ReceiveBankStatement(), 0);
  EXPECT_EQ(Utf8(v), ReadText(dir_ / "other"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "shared"));
  SetExtra(u"StatementFileReport", u"");
  SetExtra(u"StatementFileIdentityReport", u"");
}

// Nothing the driver writes for itself (a reason, a command's warning, the four reports) lands in
// a file it reads or writes as data, whatever name it is given (the same path, a hard link, a
// symbolic link) and at whichever moment it writes: the data file stays byte for byte, a reason or
// a warning goes elsewhere (the log), a report fails its receive with the reason. Each case runs in
// a folder of its own, so that what one leaves as "read last" or "written last" is no other's.
TEST_F(OrvanoImport, NothingOfTheDriversOwnIsWrittenIntoADataFile) {
  // Renamed: the data file renamed after the transfer that made it one, and named by its new name.
  enum TForm { SamePath, HardLink, SymLink, Renamed };
  enum TWriter { Reason, Warning, NameReport, IdentityReport, StateReport, DigestReport };
  struct TCase {
    const char* What;
    TWriter Writer;
    // The data file, by its name in the case's folder ("in/..." or "out/...").
    const char* Data;
    // What happens before the writer is named, and the transfer that then writes.
    // ReceiveRelative: a receive of "ImportFile" named relative to the folder the host then leaves.
    // ReceiveTwo, SendTwo: the data file's transfer, then one of another file ("in/other.xml", the
    // designation 8).
    enum { None, ReceiveIt, SendIt, ReceiveRelative, ReceiveTwo, SendTwo } Before;
    // ReceiveDefault: a receive of the default statement file, switched on in the settings.
    // SendMovingOrder: a send whose after-export command moves the order to the data file's name
    // and then fails. ReceiveNoXml: a receive of another file, "in/bad.xml", that is no XML.
    enum { Receive, ReceiveOther, ReceiveDefault, SendOrder, SendNoXml, SendMovingOrder, ReceiveNoXml } Then;
    std::int32_t Answer;  // 1 for any success
    const char* Role;     // the part a report's reason names
  };
  const TCase cases[] = {
      {"a warning before the import into the statement about to be read", Warning, "in/s.xml", TCase::None,
       TCase::Receive, 1, ""},
      {"a warning before the import into the default statement file", Warning, "in/vypis.xml", TCase::None,
       TCase::ReceiveDefault, 1, ""},
      {"a warning before the import into the statement read last", Warning, "in/s.xml", TCase::ReceiveIt,
       TCase::ReceiveOther, 1, ""},
      {"a warning before the import into the order written last", Warning, "out/00070305.XML", TCase::SendIt,
       TCase::ReceiveOther, 1, ""},
      {"a warning after the export into the order just written", Warning, "out/00070305.XML", TCase::None,
       TCase::SendOrder, 1, ""},
      {"a reason into the statement being read", Reason, "in/bad.xml", TCase::None, TCase::Receive, 0, ""},
      {"a reason into the statement read last", Reason, "in/s.xml", TCase::ReceiveIt, TCase::SendNoXml, 0, ""},
      {"a reason into the default statement file", Reason, "in/vypis.xml", TCase::None, TCase::SendNoXml, 0, ""},
      {"a reason into the order written last", Reason, "out/00070305.XML", TCase::SendIt, TCase::SendNoXml, 0, ""},
      {"a reason into the statement \"ImportFile\" names", Reason, "in/s.xml", TCase::None, TCase::SendNoXml, 0,
       ""},
      {"the name's report into the statement read last", NameReport, "in/s.xml", TCase::ReceiveIt,
       TCase::ReceiveOther, 0, "the statement file read last"},
      {"the identity's report into the statement read last", IdentityReport, "in/s.xml", TCase::ReceiveIt,
       TCase::ReceiveOther, 0, "the statement file read last"},
      {"the state's report into the statement read last", StateReport, "in/s.xml", TCase::ReceiveIt,
       TCase::ReceiveOther, 0, "the statement file read last"},
      {"the name's report into the order written last", NameReport, "out/00070305.XML", TCase::SendIt,
       TCase::ReceiveOther, 0, "the payment order file written last"},
      {"the digest's report into the statement read last", DigestReport, "in/s.xml", TCase::ReceiveIt,
       TCase::ReceiveOther, 0, "the statement file read last"},
      {"the state's report into the order written last", StateReport, "out/00070305.XML", TCase::SendIt,
       TCase::ReceiveOther, 0, "the payment order file written last"},
      {"a warning after the export into the order the command moved", Warning, "out/moved.xml", TCase::None,
       TCase::SendMovingOrder, 1, ""},
      {"a reason into the statement read by a relative name before the host changed its folder", Reason, "in/s.xml",
       TCase::ReceiveRelative, TCase::SendNoXml, 0, ""},
      // A data file that is not there yet: the order a send would write, not made by what fails.
      {"a reason into the order a failing send would write", Reason, "out/00070305.XML", TCase::None,
       TCase::SendNoXml, 0, ""},
      {"a warning before the import into the order a send would write", Warning, "out/00070305.XML", TCase::None,
       TCase::Receive, 1, ""},
      {"the name's report into the order a send would write", NameReport, "out/00070305.XML", TCase::None,
       TCase::ReceiveOther, 0, "the payment order file a send would write"},
      {"a reason into the statement read last while the next receive fails on a file that is no XML", Reason,
       "in/s.xml", TCase::ReceiveIt, TCase::ReceiveNoXml, 0, ""},
      {"a reason into a statement read before the last", Reason, "in/s.xml", TCase::ReceiveTwo, TCase::SendNoXml, 0,
       ""},
      {"a reason into an order written before the last", Reason, "out/00070305.XML", TCase::SendTwo,
       TCase::SendNoXml, 0, ""},
      {"the name's report into a statement read before the last", NameReport, "in/s.xml", TCase::ReceiveTwo,
       TCase::ReceiveOther, 0, "a statement file read earlier"},
      {"the identity's report into an order written before the last", IdentityReport, "out/00070305.XML",
       TCase::SendTwo, TCase::ReceiveOther, 0, "a payment order file written earlier"},
      // Files no transfer has named yet, that a person or a job takes from their folder by its mask,
      // which matches without regard to case.
      {"a reason into the order's name in lower case, which a job taking \"*.XML\" uploads", Reason,
       "out/00070305.xml", TCase::None, TCase::SendNoXml, 0, ""},
      {"a warning before the import into a file of the export folder the orders' mask takes", Warning,
       "out/list.Xml", TCase::None, TCase::Receive, 1, ""},
      {"a reason into a file of the import folder the statements' mask takes, before any receive", Reason,
       "in/other.xml", TCase::None, TCase::SendNoXml, 0, ""},
      {"a warning before the import into another file of the import folder the mask takes", Warning,
       "in/other.xml", TCase::None, TCase::Receive, 1, ""},
      {"the name's report into a file of the import folder the statements' mask takes", NameReport,
       "in/other.xml", TCase::None, TCase::Receive, 0, "a statement file of the import folder"},
      {"the identity's report into a file of the export folder the orders' mask takes", IdentityReport,
       "out/00090305.xml", TCase::None, TCase::Receive, 0, "a payment order file of the export folder"},
  };
  const StringView reports[] = {u"StatementFileReport", u"StatementFileIdentityReport", u"StatementFileStateReport",
                                u"StatementFileDigestReport"};
  const auto clear = [&] {
    for (const StringView report : reports) SetExtra(report, u"");
    SetExtra(u"ErrorMessagesFile", u"");
  };
  int folder = 0;
  for (const TCase& c : cases) {
    for (const TForm form : {SamePath, HardLink, SymLink, Renamed}) {
      const std::string what = std::string(c.What) + (form == SamePath   ? ""
                                                      : form == HardLink ? ", by a hard link"
                                                      : form == SymLink  ? ", by a symbolic link"
                                                                         : ", renamed");
      // Only a file that is data before the writer is named can be renamed; the moved order is
      // made by its send.
      if (form == Renamed && (c.Before == TCase::None || c.Before == TCase::ReceiveRelative)) continue;
      if (c.Then == TCase::SendMovingOrder && form != SamePath) continue;
      // The order just written is not there before its send: a hard link made before is to an
      // earlier file of its name, which the send replaces, and so no data of the moment.
      if (form == HardLink && c.Before == TCase::None && c.Then == TCase::SendOrder) continue;
      const std::filesystem::path base = dir_ / ("case" + std::to_string(++folder));
      std::filesystem::create_directories(base / "in");
      std::filesystem::create_directories(base / "out");
      const String caseIn = Utf8ToString((base / "in").string()) + u"/";
      const String caseOut = Utf8ToString((base / "out").string()) + u"/";
      WriteText(base / "in" / "s.xml", "<S>the bank's statement</S>");
      WriteText(base / "in" / "other.xml", "<S>another statement</S>");
      WriteText(base / "in" / "vypis.xml", "<S>the default statement</S>");
      WriteText(base / "in" / "bad.xml", "<S>no XML");
      clear();
      TKxParameters params;
      params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(caseIn);
      params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(caseOut);
      // The default statement file is switched on where it is the data file: a receive then reads it.
      params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")
          ->SetAsBoolean(std::string(c.Data) == "in/vypis.xml");
      params.GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(u"vypis.xml");
      Configure(params);
      SetExtra(u"RunVisual", u"N");
      SetExtra(u"FileNaming", u"7");
      SetExtra(u"ImportFile", caseIn + (std::string(c.Data) == "in/bad.xml" ? u"bad.xml" : u"s.xml"));
      if (c.Before == TCase::ReceiveIt || c.Before == TCase::ReceiveTwo) {
        ASSERT_GT(ReceiveBankStatement(), 0) << what;
      }
      if (c.Before == TCase::SendIt || c.Before == TCase::SendTwo) {
        ASSERT_EQ(1, Send(Order)) << what;
      }
      if (c.Before == TCase::ReceiveTwo) {
        SetExtra(u"ImportFile", caseIn + u"other.xml");
        ASSERT_GT(ReceiveBankStatement(), 0) << what;
      }
      if (c.Before == TCase::SendTwo) {
        SetExtra(u"FileNaming", u"8");
        ASSERT_EQ(1, Send(Order)) << what;
      }
      if (c.Before == TCase::ReceiveRelative) {
        const std::filesystem::path host = std::filesystem::current_path();
        std::filesystem::current_path(base / "in");
        SetExtra(u"ImportFile", u"s.xml");
        const std::int32_t size = ReceiveBankStatement();
        std::filesystem::current_path(host);
        ASSERT_GT(size, 0) << what;
      }
      std::filesystem::path data = base / c.Data;
      std::filesystem::path named = data;
      // No hard link can be made to a file that is not there.
      if (form == HardLink && !std::filesystem::exists(data)) continue;
      if (form == Renamed) {
        std::filesystem::rename(data, base / "renamed.xml");
        data = named = base / "renamed.xml";
      } else if (form == HardLink) {
        std::filesystem::create_hard_link(data, base / "hardlink");
        named = base / "hardlink";
      } else if (form == SymLink) {
        std::filesystem::create_symlink(data, base / "symlink");
        named = base / "symlink";
      }
      const bool there = std::filesystem::exists(data);
      const std::string before = there ? ReadText(data) : std::string();
      const String name = Utf8ToString(named.string());
      if (c.Writer == Reason || c.Writer == Warning) {
        SetExtra(u"ErrorMessagesFile", name);
      } else {
        SetExtra(u"ErrorMessagesFile", Utf8ToString((base / "reasons").string()));
        SetExtra(reports[c.Writer - NameReport], name);
      }
      params.GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(c.Writer == Warning ? u"false" : u"");
      params.GetOrCreateParam(dtString, u"RunAfterExport")
          ->SetAsString(c.Then == TCase::SendMovingOrder
                            ? u"sh -c \"mv $0 " + Utf8ToString(data.string()) + u" && exit 1\" %1"
                        : c.Writer == Warning ? u"false"
                                              : u"");
      Configure(params);
      if (c.Then == TCase::ReceiveOther) SetExtra(u"ImportFile", caseIn + u"other.xml");
      if (c.Then == TCase::ReceiveNoXml) SetExtra(u"ImportFile", caseIn + u"bad.xml");
      std::int32_t answer = 0;
      switch (c.Then) {
        case TCase::Receive:
        case TCase::ReceiveOther:
        case TCase::ReceiveDefault:
        case TCase::ReceiveNoXml:
          answer = ReceiveBankStatement();
          break;
        case TCase::SendOrder:
        case TCase::SendMovingOrder:
          answer = Send(Order);
          break;
        case TCase::SendNoXml:
          answer = Send("no XML");
          break;
      }
      EXPECT_EQ(c.Answer, answer > 0 ? 1 : 0) << what;
      const bool written = c.Then == TCase::SendOrder || c.Then == TCase::SendMovingOrder;
      if (!there && !written) {
        EXPECT_FALSE(std::filesystem::exists(data)) << what << ": made by the writer";
      } else {
        ASSERT_TRUE(std::filesystem::exists(data)) << what;
        if (written) {
          const std::string order = ReadText(data);
          EXPECT_TRUE(order.ends_with("</Order>\r\n")) << what << ": " << order;
          EXPECT_EQ(std::string::npos, order.find("warning")) << what << ": " << order;
        } else {
          EXPECT_EQ(before, ReadText(data)) << what;
        }
      }
      if (*c.Role != '\0') {
        const char* kinds[] = {"name", "identity", "state", "digest"};
        const char* kind = kinds[c.Writer - NameReport];
        EXPECT_EQ(std::string("The statement file's ") + kind + " is not written into " + Utf8(name) + ", which is " +
                      c.Role + "\n",
                  ReadText(base / "reasons"))
            << what;
      }
    }
  }
  // A reasons file apart from every data file gets its lines as ever.
  clear();
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  EXPECT_EQ(0, Send(std::string("no XML")));
  EXPECT_NE("", ReadText(dir_ / "reasons"));
  SetExtra(u"ErrorMessagesFile", u"");
}

// A reasons file that an entry of a data folder leads to, which the folder's mask takes (in any
// case), gets no line: a symbolic or a hard link in the folder to a file elsewhere, one made after
// the folder was last looked at, and a link that comes to lead to the reasons file while the
// folder stays as it was. One the mask does not take, or that leads elsewhere again, does not
// stop the lines. The folders are first left unchanged long enough for what was found in them to
// be kept from one reason to the next, so that the changes after are seen through the kept view.
TEST_F(OrvanoImport, AReasonIntoAFileAnEntryOfADataFolderLeadsToIsNotWritten) {
  using TStep = std::function<void(const std::filesystem::path&)>;
  const auto link = [](const char* AEntry, const char* ATo) {
    return [=](const std::filesystem::path& ABase) { std::filesystem::create_symlink(ABase / ATo, ABase / AEntry); };
  };
  const auto hardLink = [](const char* AEntry, const char* ATo) {
    return [=](const std::filesystem::path& ABase) { std::filesystem::create_hard_link(ABase / ATo, ABase / AEntry); };
  };
  const TStep nothing = [](const std::filesystem::path&) {};
  const auto sendThenFail = [&] {
    EXPECT_EQ(1, Send("<Order/>"));
    EXPECT_EQ(0, Send("no XML"));
  };
  struct TCase {
    const char* What;
    TStep Before;   // before the folders are left alone
    TStep Between;  // between the first failing send and the second
    bool First, Second;  // whether each send's reason is written
  };
  const TCase cases[] = {
      {"a link of the export folder that the mask takes", link("out/link.XML", "notes.txt"), nothing, false, false},
      {"a link in lower case of the import folder", link("in/link.xml", "notes.txt"), nothing, false, false},
      {"a hard link in mixed case of the export folder", hardLink("out/hard.xMl", "notes.txt"), nothing, false, false},
      {"a link of the export folder that the mask does not take", link("out/link.txt", "notes.txt"), nothing, true,
       true},
      {"a link made in the export folder after it was looked at", nothing, link("out/late.XML", "notes.txt"), true,
       false},
      {"a hard link made in the import folder after it was looked at", nothing, hardLink("in/late.XML", "notes.txt"),
       true, false},
      {"a link of the export folder that comes to lead to it, the folder unchanged", link("out/link.XML", "target"),
       hardLink("target", "notes.txt"), true, false},
      {"a link of the export folder that leads elsewhere again, the folder unchanged",
       [&](const std::filesystem::path& ABase) {
         link("out/link.XML", "target")(ABase);
         hardLink("target", "notes.txt")(ABase);
       },
       [](const std::filesystem::path& ABase) { std::filesystem::remove(ABase / "target"); }, false, true},
      // An order written changes the export folder within the tick of the reason after it, which
      // finds the folder as it is then; what changes after that, in the same tick, is seen too.
      {"a link made in the export folder right after a successful send and a reason", nothing,
       [&](const std::filesystem::path& ABase) {
         sendThenFail();
         link("out/late.XML", "notes.txt")(ABase);
       },
       true, false},
      {"a hard link made in the export folder right after a successful send and a reason, the file of two names",
       hardLink("other.txt", "notes.txt"),
       [&](const std::filesystem::path& ABase) {
         sendThenFail();
         hardLink("out/late.XML", "notes.txt")(ABase);
       },
       true, false},
      {"a link of the export folder removed right after a successful send and a reason",
       link("out/link.XML", "notes.txt"),
       [&](const std::filesystem::path& ABase) {
         sendThenFail();
         std::filesystem::remove(ABase / "out" / "link.XML");
       },
       false, true},
      // A child inherits the parent's view of the folders; what it looks at leaves the parent's
      // view as it was.
      {"a link made in the export folder, then a reason in a child the host forked", nothing,
       [&](const std::filesystem::path& ABase) {
         link("out/late.XML", "notes.txt")(ABase);
         const std::string before = ReadText(ABase / "notes.txt");
         const pid_t child = ::fork();
         if (child == 0) ::_exit(Send("no XML") == 0 && ReadText(ABase / "notes.txt") == before ? 0 : 1);
         int status = -1;
         ASSERT_EQ(child, ::waitpid(child, &status, 0));
         EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's reason was written";
       },
       true, false},
  };
  std::vector<std::filesystem::path> bases;
  for (const TCase& c : cases) {
    const std::filesystem::path base = dir_ / ("links" + std::to_string(bases.size()));
    std::filesystem::create_directories(base / "in");
    std::filesystem::create_directories(base / "out");
    WriteText(base / "in" / "s.xml", "<S>the bank's statement</S>");
    WriteText(base / "out" / "00010305.XML", "<Order/>");
    WriteText(base / "notes.txt", "notes\n");
    c.Before(base);
    bases.push_back(base);
  }
  // Until every folder was last changed two seconds or more ago.
  const auto changed = [](const std::filesystem::path& AFolder) {
    struct stat status {};
    return ::stat(AFolder.c_str(), &status) == 0 ? status.st_ctim.tv_sec : time_t{0};
  };
  ASSERT_TRUE(kx::test::Eventually([&] {
    for (const std::filesystem::path& base : bases)
      for (const char* folder : {"in", "out"})
        if (changed(base / folder) + 2 >= ::time(nullptr)) return false;
    return true;
  }));
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const TCase& c = cases[i];
    const std::filesystem::path& base = bases[i];
    Configure({{u"ImportPath", Utf8ToString((base / "in").string()) + u"/"},
               {u"ExportPath", Utf8ToString((base / "out").string()) + u"/"}});
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"FileNaming", u"7");
    SetExtra(u"ErrorMessagesFile", Utf8ToString((base / "notes.txt").string()));
    EXPECT_EQ(0, Send("no XML")) << c.What;
    const std::string first = ReadText(base / "notes.txt");
    EXPECT_EQ(c.First, first.size() > 6) << c.What << ": the first reason";
    EXPECT_TRUE(first.starts_with("notes\n")) << c.What;
    c.Between(base);
    const std::string between = ReadText(base / "notes.txt");
    EXPECT_TRUE(between.starts_with(first)) << c.What;
    EXPECT_EQ(0, Send("no XML")) << c.What;
    const std::string second = ReadText(base / "notes.txt");
    EXPECT_EQ(c.Second, second.size() > between.size()) << c.What << ": the second reason";
    EXPECT_TRUE(second.starts_with(between)) << c.What;
    EXPECT_EQ("<Order/>", ReadText(base / "out" / "00010305.XML")) << c.What;
  }
  SetExtra(u"ErrorMessagesFile", u"");
}

// Every byte of an order and of a statement file is parsed: a NUL, after the root element or inside
// it, is no XML, as any other byte that does not parse, and nothing is written or handed over. The
// reason quotes the line with the NUL shown as "\x00", so that the reasons file keeps one whole line.
TEST_F(OrvanoImport, ANulAnywhereInAnOrderOrAStatementIsNoXml) {
  const std::string utf16 = std::string("\xFF\xFE<\0a\0/\0>\0\0\0<\0b\0/\0>\0", 20);
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string Reason;
  };
  const std::string nul = "Char 0x0 out of allowed range Line: ";
  const TCase cases[] = {
      {"after the root", std::string("<a>1</a>\0<b>2</b>", 17), nul + "1 <a>1</a>\\x00<b>2</b>"},
      {"at the very end", std::string("<a>1</a>\0", 9), nul + "1 <a>1</a>\\x00"},
      {"inside the root", std::string("<a>1\0</a>", 9), nul + "1 <a>1\\x00</a>"},
      {"on a later line", std::string("<a>\n<b>1</b>\n</a>\n\0\n", 20), nul + "4 \\x00"},
      {"a NUL character in UTF-16", utf16, nul + "1 <a/>\\x00<b/>"},
  };
  Configure({{u"ExportPath", out}, {u"ImportPath", in}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  WriteText(dir_ / "in" / "earlier.xml", "<S>earlier</S>");
  SetExtra(u"ImportFile", in + u"earlier.xml");
  ASSERT_GT(ReceiveBankStatement(), 0);
  const TBytes earlier = Received();
  SetExtra(u"ImportFile", in + u"nul.xml");
  for (const TCase& c : cases) {
    std::filesystem::remove(dir_ / "reasons");
    EXPECT_EQ(0, Send(c.Bytes)) << c.What;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << c.What;
    WriteText(dir_ / "in" / "nul.xml", c.Bytes);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ(earlier, Received()) << c.What;
    EXPECT_EQ(c.Reason + "\n" + c.Reason + "\n", ReadText(dir_ / "reasons")) << c.What;
  }
  // Without the NUL: two roots are no XML either; one root, in UTF-16 too, is an order and a statement.
  EXPECT_EQ(0, Send(std::string("<a>1</a><b>2</b>"))) << "extra content after the root";
  EXPECT_EQ(1, Send(std::string("\xFF\xFE<\0a\0/\0>\0", 10)));
  WriteText(dir_ / "in" / "nul.xml", std::string("\xFF\xFE<\0a\0>\0\n\0<\0/\0a\0>\0", 18));
  EXPECT_GT(ReceiveBankStatement(), 0);
}

// Every byte of a UTF-16 order or statement is parsed: half of a surrogate pair (in text or in an
// attribute), a reversed pair and an odd last byte fail the send and the receive with the reason,
// as the same code point in UTF-8 does; nothing is written, nothing replaced and handed over.
TEST_F(OrvanoImport, HalfACharacterOfUtf16FailsTheTransferWithTheReason) {
  const auto utf16 = [](StringView AText) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : AText) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  };
  const std::string half = "Half of a UTF-16 surrogate pair ";
  struct TCase {
    const char* What;
    std::string Bytes;
    std::string Reason;
  };
  const TCase cases[] = {
      {"a high half in text", utf16(String(u"<a>x") + char16_t(0xD83D) + u"</a>"),
       half + "(0xD83D) out of allowed range Line: 1 <a>x"},
      {"a low half in an attribute", utf16(String(u"<a b=\"") + char16_t(0xDE00) + u"\"/>"),
       half + "(0xDE00) out of allowed range Line: 1 <a b=\""},
      {"a reversed pair", utf16(String(u"<a>") + char16_t(0xDE00) + char16_t(0xD83D) + u"</a>"),
       half + "(0xDE00) out of allowed range Line: 1 <a>"},
      {"an odd last byte", utf16(u"<a>x</a>") + " ",
       "The UTF-16 text ends in half a character (an odd number of bytes) Line: 1 <a>x</a>"},
      {"the same code point in UTF-8", "<a>x\xED\xA0\xBD</a>", ""},
  };
  Configure({{u"ExportPath", out}, {u"ImportPath", in}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  WriteText(dir_ / "in" / "earlier.xml", "<S>earlier</S>");
  SetExtra(u"ImportFile", in + u"earlier.xml");
  ASSERT_GT(ReceiveBankStatement(), 0);
  const TBytes earlier = Received();
  SetExtra(u"ImportFile", in + u"half.xml");
  for (const TCase& c : cases) {
    std::filesystem::remove(dir_ / "reasons");
    EXPECT_EQ(0, Send(c.Bytes)) << c.What;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << c.What;
    WriteText(dir_ / "in" / "half.xml", c.Bytes);
    EXPECT_EQ(0, ReceiveBankStatement()) << c.What;
    EXPECT_EQ(earlier, Received()) << c.What;
    const std::string reasons = ReadText(dir_ / "reasons");
    if (c.Reason.empty()) {
      EXPECT_EQ(2, std::count(reasons.begin(), reasons.end(), '\n')) << c.What << ": " << reasons;
    } else {
      EXPECT_EQ(c.Reason + "\n" + c.Reason + "\n", reasons) << c.What;
    }
  }
  // A whole pair is one character, sent and received.
  const std::string pair = utf16(String(u"<a>") + char16_t(0xD83D) + char16_t(0xDE00) + u"</a>");
  EXPECT_EQ(1, Send(pair));
  WriteText(dir_ / "in" / "half.xml", pair);
  EXPECT_GT(ReceiveBankStatement(), 0);
}

// A command's status is known whatever the host does with SIGCHLD: ignored (the kernel reaps its
// children), SA_NOCLDWAIT, or a handler of the host's own that reaps every child it is told of.
// "true" gives no warning, "false" its exit status.
TEST_F(OrvanoImport, ACommandsStatusIsKnownWhateverTheHostDoesWithSigchld) {
  struct sigaction saved {};
  ASSERT_EQ(0, ::sigaction(SIGCHLD, nullptr, &saved));
  struct TDisposition {
    const char* What;
    void (*Handler)(int);
    int Flags;
  };
  const TDisposition dispositions[] = {
      {"ignored", SIG_IGN, 0},
      {"SA_NOCLDWAIT", SIG_DFL, SA_NOCLDWAIT},
      {"a handler that reaps every child", [](int) {
         const int error = errno;
         while (::waitpid(-1, nullptr, WNOHANG) > 0) {
         }
         errno = error;
       },
       SA_RESTART},
  };
  Configure({{u"ExportPath", out}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  for (const TDisposition& d : dispositions) {
    struct sigaction action {};
    action.sa_handler = d.Handler;
    action.sa_flags = d.Flags;
    ::sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, ::sigaction(SIGCHLD, &action, nullptr)) << d.What;
    for (const char* command : {"true", "false", "sh -c \"exit 7\""}) {
      std::filesystem::remove(dir_ / "reasons");
      Configure({{u"ExportPath", out}, {u"RunAfterExport", Utf8ToString(command)}});
      EXPECT_EQ(1, Send(Order)) << d.What << " " << command;
      const std::string expected =
          std::string(command) == "true"    ? ""
          : std::string(command) == "false" ? "warning: the command false ended with exit status 1\n"
                                            : "warning: the command sh -c \"exit 7\" ended with exit status 7\n";
      EXPECT_EQ(expected, ReadText(dir_ / "reasons")) << d.What << " " << command;
    }
  }
  ASSERT_EQ(0, ::sigaction(SIGCHLD, &saved, nullptr));
}

// A host thread cancelled while it waits in a send for the send's command is not cancelled inside
// the module: the send answers as ever once the command has ended (its warning said), the thread is
// cancelled at its next cancellation point, and later calls from other threads answer as usual.
TEST_F(OrvanoImport, AThreadCancelledInASendEndsAfterTheSendAndTheModuleGoesOn) {
  const std::filesystem::path started = dir_ / "started";
  const std::filesystem::path go = dir_ / "go";
  const String command = u"sh -c \"touch '" + Utf8ToString(started.string()) + u"'; while [ ! -e '" +
                         Utf8ToString(go.string()) + u"' ]; do sleep 0.02; done; exit 3\"";
  Configure({{u"ExportPath", out}, {u"RunAfterExport", command}});
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  struct TRun {
    std::atomic<int> Answer{-1};
  } run;
  pthread_t thread;
  ASSERT_EQ(0, ::pthread_create(
                   &thread, nullptr,
                   [](void* ARun) -> void* {
                     auto* r = static_cast<TRun*>(ARun);
                     r->Answer = Send(Order);
                     ::pthread_testcancel();
                     return nullptr;
                   },
                   &run));
  // Awaited: the command has started, so the thread is in the send's wait.
  for (int i = 0; i < 6000 && !std::filesystem::exists(started); ++i) ::usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(started)) << "the command did not start within 60 s";
  ASSERT_EQ(0, ::pthread_cancel(thread));
  WriteText(go, "");
  void* result = nullptr;
  ASSERT_EQ(0, ::pthread_join(thread, &result));
  EXPECT_EQ(PTHREAD_CANCELED, result);
  EXPECT_EQ(1, run.Answer.load());
  EXPECT_EQ("warning: the command " + Utf8(command) + " ended with exit status 3\n", ReadText(dir_ / "reasons"));
  // The module's lock was given back: a call from this thread answers as usual.
  std::filesystem::remove(dir_ / "reasons");
  Configure({{u"ExportPath", out}});
  SetExtra(u"FileNaming", u"9");
  EXPECT_EQ(1, Send(Order));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "00090305.XML"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "reasons"));
}

// A host thread cancelled inside any export, of deferred or of asynchronous cancellation, is never
// cancelled inside the module: the export's work is done, its call leaves the module (the lock and
// the call's count given back), and the thread ends as it asked, a deferred one at its next
// cancellation point after the export has answered, an asynchronous one at the export's end,
// before it answers; the process goes on. The thread is cancelled while it is held at the module's
// entry (the hook the module runs there), so the cancel comes while the export is under way.
namespace cancelled_exports {

std::mutex Gate;
std::condition_variable Changed;
pthread_t Victim{};
bool Entered = false;
bool Go = false;
int VictimLeaves = 0;

bool Enter() {
  if (::pthread_equal(::pthread_self(), Victim) == 0) return true;
  std::unique_lock<std::mutex> lock(Gate);
  Entered = true;
  Changed.notify_all();
  Changed.wait(lock, [] { return Go; });
  return true;
}

void Leave() {
  if (::pthread_equal(::pthread_self(), Victim) == 0) return;
  const std::lock_guard<std::mutex> lock(Gate);
  ++VictimLeaves;
}

}  // namespace cancelled_exports

TEST_F(OrvanoImport, AThreadCancelledInAnyExportEndsAsItAskedOnceTheExportsWorkIsDone) {
  namespace ce = cancelled_exports;
  SetExtra(u"RunVisual", u"N");
  SetExtra(u"FileNaming", u"7");
  SetExtra(u"ImportFile", in + u"s.xml");
  // What the rows' calls write into or hand in, kept apart from the thread that ends.
  static char16_t name[64];
  static std::uint8_t buffer[1 << 12];
  static TBytes marked;
  TKxParameters markedParams;
  markedParams.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(out);
  markedParams.GetOrCreateParam(dtString, u"Mark")->SetAsString(u"handed in");
  marked = markedParams.SaveToBytes();
  TBytes settings;
  std::string token;
  const auto receivedHas = [&](const std::string& AText) {
    const TBytes received = Received();
    std::u16string text(received.size() / 2, u'\0');
    std::memcpy(text.data(), received.data(), text.size() * 2);
    return text.find(Utf8ToString(AText)) != std::u16string::npos;
  };
  struct TCase {
    const char* What;
    std::function<void()> Prepare;
    std::int32_t (*Call)();
    // The answer a deferred thread gets; -1: one not compared (a GUID's part, a size).
    std::int32_t Answer;
    // What shows that the call's work was done.
    std::function<bool()> Done;
  };
  const auto none = [] {};
  const auto nothing = [] { return true; };
  const TCase cases[] = {
      {"GetDriverName", [] { std::memset(name, 0, sizeof name); },
       [] { return GetDriverName(name, static_cast<std::int32_t>(sizeof name)); }, -1,
       [] { return StringView(name) == SOrvanoDriverName; }},
      {"GetDriverID", none, [] { return static_cast<std::int32_t>(GetDriverID().D1); }, -1, nothing},
      {"GetBankInfo", none, [] { return GetBankInfo(); }, 0, nothing},
      {"GetSupportedStructureID", none, [] { return GetSupportedStructureID(); }, 1, nothing},
      {"GetWhoIsWho", none, [] { return GetWhoIsWho(); }, HBDriverWhoIsWho, nothing},
      {"InitDriverProperties", none,
       [] { return InitDriverProperties(marked.data(), static_cast<std::int32_t>(marked.size())); }, 1,
       [&] { return BlobParams()->ParamAsString(u"Mark", u"") == u"handed in"; }},
      {"EditProperties", none, [] { return EditProperties(0); }, 1, nothing},
      {"GetPropertiesSize", none, [] { return GetPropertiesSize(); }, -1, nothing},
      {"GetPropertiesData", [] { std::memset(buffer, 0, sizeof buffer); },
       [] { return GetPropertiesData(buffer, static_cast<std::int32_t>(sizeof buffer)); }, -1,
       [&] { return std::equal(settings.begin(), settings.end(), buffer); }},
      {"SendPaymentOrder", [&] { std::filesystem::remove(dir_ / "out" / "00070305.XML"); },
       [] { return Send(Order); }, 1,
       [&] { return ReadText(dir_ / "out" / "00070305.XML").ends_with("</Order>\r\n"); }},
      {"ReceiveBankStatement", [&] { WriteText(dir_ / "in" / "s.xml", "<S>" + token + "</S>"); },
       [] { return ReceiveBankStatement() > 0 ? 1 : 0; }, 1, [&] { return receivedHas(token); }},
      {"GetReceivedData", [] { std::memset(buffer, 0, sizeof buffer); },
       [] { return GetReceivedData(buffer, static_cast<std::int32_t>(sizeof buffer)) > 0 ? 1 : 0; }, 1,
       [] { return buffer[0] != 0; }},
      {"SetExtraProperty", [] { SetExtra(u"Mark", u""); }, [] { return SetExtraProperty(u"Mark", u"set"); }, 1,
       [] { return HBDriver()->ExtraProperty(u"Mark") == u"set"; }},
  };
  struct THookReset {
    ~THookReset() {
      HBDModuleEnter = nullptr;
      HBDModuleLeave = nullptr;
    }
  } hookReset;
  int number = 0;
  for (const TCase& c : cases) {
    for (const int type : {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ASYNCHRONOUS}) {
      const std::string what = std::string(c.What) + (type == PTHREAD_CANCEL_DEFERRED ? ", deferred" : ", asynchronous");
      token = "run " + std::to_string(++number);
      Configure({{u"ExportPath", out}, {u"ImportPath", in}});
      WriteText(dir_ / "in" / "s.xml", "<S>earlier</S>");
      ASSERT_GT(ReceiveBankStatement(), 0) << what;
      settings = Blob();
      c.Prepare();
      struct TRun {
        const TCase* Case;
        int Type;
        std::atomic<bool> Answered{false};
        std::atomic<std::int32_t> Answer{-1};
        std::atomic<bool> PastCancellationPoint{false};
      } run{&c, type};
      HBDModuleEnter = ce::Enter;
      HBDModuleLeave = ce::Leave;
      pthread_t thread;
      {
        // Held until the thread is named, so that its call is known at the module's entry.
        std::unique_lock<std::mutex> lock(ce::Gate);
        ce::Entered = false;
        ce::Go = false;
        ce::VictimLeaves = 0;
        ASSERT_EQ(0, ::pthread_create(
                         &thread, nullptr,
                         [](void* ARun) -> void* {
                           auto* r = static_cast<TRun*>(ARun);
                           { const std::lock_guard<std::mutex> named(ce::Gate); }
                           ::pthread_setcanceltype(r->Type, nullptr);
                           r->Answer = r->Case->Call();
                           r->Answered = true;
                           ::pthread_testcancel();
                           r->PastCancellationPoint = true;
                           return nullptr;
                         },
                         &run))
            << what;
        ce::Victim = thread;
        ASSERT_TRUE(ce::Changed.wait_for(lock, test::WaitBound, [] { return ce::Entered; }))
            << what << ": the call did not reach the module's entry";
        ASSERT_EQ(0, ::pthread_cancel(thread)) << what;
        ce::Go = true;
      }
      ce::Changed.notify_all();
      void* result = nullptr;
      ASSERT_EQ(0, ::pthread_join(thread, &result)) << what;
      HBDModuleEnter = nullptr;
      HBDModuleLeave = nullptr;
      ce::Victim = pthread_t{};
      EXPECT_EQ(PTHREAD_CANCELED, result) << what;
      EXPECT_FALSE(run.PastCancellationPoint) << what;
      EXPECT_EQ(1, ce::VictimLeaves) << what << ": the call left the module";
      if (type == PTHREAD_CANCEL_DEFERRED) {
        EXPECT_TRUE(run.Answered) << what << ": answered before its end";
        if (c.Answer >= 0) EXPECT_EQ(c.Answer, run.Answer.load()) << what;
      } else {
        EXPECT_FALSE(run.Answered) << what << ": ended at the export's end";
      }
      EXPECT_TRUE(c.Done()) << what << ": the export's work is done";
    }
  }
  // The module's lock was given back each time: a call from this thread answers as usual.
  Configure({{u"ExportPath", out}});
  SetExtra(u"FileNaming", u"9");
  EXPECT_EQ(1, Send(Order));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "00090305.XML"));
}

// A reason's line in the reasons file: one line of UTF-8 without control characters, whatever the
// reason quotes.
TEST(OrvanoReasonLine, LineBreaksAndTabsAreBlanksOtherControlCharactersShownByNumber) {
  const std::pair<String, std::string> cases[] = {
      {u"a\r\nb\rc\nd", "a b c d"},
      {u"a\tb", "a b"},
      {String(u"a\0b", 3), "a\\x00b"},
      {u"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {u"x\x7F\x85\x9Fy", "x\\x7f\\x85\\x9fy"},
      {u"back\\slash ž \u00A0€", "back\\slash ž \u00A0€"},
      {u"  trimmed\r\n", "trimmed"},
      {String(u" a NUL at the end\0", 18), "a NUL at the end\\x00"},
  };
  for (const auto& [reason, line] : cases) EXPECT_EQ(line, StringToUtf8(ReasonLine(reason))) << line;
}

// A command that could not start, failed or was killed is a warning for the host and the log; the
// transfer's result stays.
// A driver whose memory runs out in a transfer: a send before it has named its order, a receive
// once it has read its statement (where the statement's UTF-16 form is made).
class StarvedDriver : public TKxOrvanoHBDriver {
 protected:
  bool DoSendPaymentOrder(IKxXMLDOMDocument&) override { throw std::bad_alloc(); }
  bool DoReceiveBankStatement(IKxXMLDOMDocument& ADocument) override {
    TKxOrvanoHBDriver::DoReceiveBankStatement(ADocument);
    throw std::bad_alloc();
  }
};

// Out of memory, the reason says in words what could not be done and names the file (the order
// the send would write, the statement read), never the run time's "std::bad_alloc".
TEST_F(OrvanoImport, OutOfMemoryTheReasonSaysWhatCouldNotBeDoneAndNamesTheFile) {
  SetHBDriver(std::make_unique<StarvedDriver>());
  WriteText(dir_ / "in" / "v.xml", "<S>1</S>");
  Configure({{u"ExportPath", out}, {u"ImportPath", in}});
  SetExtra(u"FileNaming", u"7");
  SetExtra(u"ImportFile", PathOf("in/v.xml"));
  SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
  struct TCase {
    const char* What;
    bool Send;
    std::string Line;
  };
  const TCase cases[] = {
      {"a send", true,
       "Out of memory: the payment order could not be written into " + StringToUtf8(out) + "00070305.XML\n"},
      {"a receive", false, "Out of memory: the statement file " + (dir_ / "in" / "v.xml").string() + " could not be received\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir_ / "reasons");
    EXPECT_EQ(0, c.Send ? Send(Order) : ReceiveBankStatement());
    EXPECT_EQ(c.Line, ReadText(dir_ / "reasons"));
  }
}

TEST_F(OrvanoImport, ACommandThatWentWrongIsAWarningAndTheResultStays) {
  WriteText(dir_ / "in" / "v.xml", "<S>v</S>");
  const std::filesystem::path reasons = dir_ / "reasons";
  for (const bool send : {true, false}) {
    std::filesystem::remove(reasons);
    log.Entries.clear();
    if (send)
      Configure({{u"ExportPath", out}, {u"RunAfterExport", u"sh -c \"exit 3\""}});
    else
      Configure({{u"ImportPath", in}, {u"RunBeforeImport", u"/no/such/program %2"}});
    SetExtra(u"RunVisual", u"N");
    SetExtra(u"ErrorMessagesFile", PathOf("reasons"));
    SetExtra(u"ImportFile", in + u"v.xml");
    EXPECT_GT(send ? Send(Order) : ReceiveBankStatement(), 0) << send;
    const std::string warning = send ? "warning: the command sh -c \"exit 3\" ended with exit status 3"
                                     : "warning: the command /no/such/program " + StringToUtf8(in) +
                                           " could not be started: No such file or directory";
    EXPECT_EQ(warning + "\n", ReadText(reasons)) << send;
    ASSERT_EQ(1u, log.Entries.size()) << send;
    EXPECT_EQ(warning, StringToUtf8(log.Entries[0].second)) << send;
  }
}

// A driver whose receive succeeds without touching the document.
class UntouchedDriver : public TKxOrvanoHBDriver {
 protected:
  bool DoReceiveBankStatement(IKxXMLDOMDocument&) override { return true; }
};

TEST_F(OrvanoImport, AnUntouchedDocumentIsTheEmptyStatementInUtf16le) {
  SetHBDriver(std::make_unique<UntouchedDriver>());
  const std::int32_t size = ReceiveBankStatement();
  const TBytes bytes = Received();
  ASSERT_EQ(static_cast<std::size_t>(size), bytes.size());
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  EXPECT_NE(std::u16string::npos, text.find(u"encoding=\"UTF-16LE\"")) << Utf8(text);
  EXPECT_NE(std::u16string::npos, text.find(u"<TOLLAN-RZ-BankStatement/>")) << Utf8(text);
}

}  // namespace
}  // namespace kx
