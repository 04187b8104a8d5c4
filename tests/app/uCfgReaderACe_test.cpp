/*
 * Tests how a configuration section service loads its values from a file, keeps them, reloads them
 * and reports failures. TTestSection supplies the hooks: defaults are set first, then ReadSection
 * runs once for each section that FillSections names and that the file holds. The first getter
 * after Initialize triggers the load, and later getters answer from the kept values until Reload.
 * Failures come out as ECfgReaderACe, with the causes joined line by line. TRecordingReader takes
 * the place of the real reader to show when sections are opened and closed.
 */
#include "app/uCfgReaderACe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ConfigFixture.h"
#include "SocketFile.h"
#include "app/uKestrelConfigSectionACe.h"
#include "core/iKRLKestrelEnv.h"

namespace kx {
namespace {

// A section service over two sections of a file the test names, with a hook that fails.
class TTestSection : public TKxConfigSectionACe {
 public:
  // The defaults are set here so that getters have something to answer before Initialize. While
  // this constructor runs, the object is still a TTestSection, so the SetDefaults below is called
  // even for a derived class.
  explicit TTestSection(String AFile) : file(std::move(AFile)) { CreateDefaults(); }
  String ClassName() const override { return u"TTestSection"; }

  // The getters go through Get rather than the bare field, because Get is what starts a load that
  // is still due.
  String GetText() { return Get(fText); }
  std::int32_t GetNumber() { return Get(fNumber); }
  std::int32_t GetLimited() { return Get(fLimited); }
  bool GetFlag() { return Get(fFlag); }
  String GetSecond() { return Get(fSecond); }
  std::vector<String> GetKeys() { return Get(fKeys); }
  // Initialize and Finalize let a test mark the start and end of the service's life, since getters
  // read the file just between the two.
  void Initialize() { DoInitialize(); }
  void Finalize() { DoFinalize(); }

  String file;
  bool failDefaults = false;
  bool failRead = false;

 protected:
  // Runs again on a reload, which is how a key removed from the file falls back to its default.
  void SetDefaults() override {
    TKxConfigSectionACe::SetDefaults();
    if (failDefaults) throw Exception(u"no defaults");
    fText = u"dflt";
    fNumber = 7;
    fLimited = 20;
    fFlag = false;
    fSecond = u"two";
    // ReadSection appends to this list, so without the clear each reload would add the keys a
    // second time.
    fKeys.clear();
  }
  void ReadSection(IKxSectionReader& AReader) override {
    if (failRead) throw Exception(u"bad section");
    // The same method serves both sections, and both have a key called Text, so the section name
    // decides which field receives it.
    if (AReader.GetSection() == u"One") {
      // The field still holds its default at this point and is passed as the fallback, so a
      // missing or unreadable value leaves it unchanged.
      fText = AReader.ReadString(u"Text", fText);
      fNumber = AReader.ReadInteger(u"Number", fNumber);
      // Takes a lower bound, an upper bound and a fallback. A number out of range is moved to the
      // nearest bound, so 3 gives 10, while text such as abc gives the fallback 20.
      fLimited = AReader.ReadInteger(u"Limited", 10, 2147483647, 20);
      fFlag = AReader.ReadBool(u"Flag", fFlag);
      TStringList keys;
      AReader.ReadSection(keys);
      for (int i = 0; i < keys.Count(); ++i) fKeys.push_back(keys[i]);
    } else {
      fSecond = AReader.ReadString(u"Text", fSecond);
    }
  }
  void LogValues(IKxCfgSectionLog& ALog) override {
    ALog.LogString(u"Text", GetText());
    ALog.LogInteger(u"Number", GetNumber());
    ALog.LogBoolean(u"Flag", GetFlag());
  }
  String GetDefaultConfigFileName() override { return file; }
  void FillSections(TStrings& ASections) override {
    ASections.Add(u"One");
    ASections.Add(u"Two");
  }

 private:
  String fText;
  std::int32_t fNumber = 0;
  std::int32_t fLimited = 0;
  bool fFlag = false;
  String fSecond;
  std::vector<String> fKeys;
};

class CfgReader : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // The file does not exist yet. Nothing is read before the first getter, so a test can still
    // write it first.
    section = MakeRef<TTestSection>(PathOf("test.cfg"));
    section->Initialize();
  }
  void Write(const char* AName, const std::string& AText) { WriteFile(AName, TBytes(AText.begin(), AText.end())); }

  Ref<TTestSection> section;
};

TEST_F(CfgReader, ValuesAreTypedWhenRead) {
  // Each case sets one key, and the other two columns must show the defaults 7, 20 or false, which
  // also proves that nothing remains from the case before. Both $1F90 and 0x1F90 are read as
  // hexadecimal 8080, and a nonzero number such as 2 counts as true.
  const struct {
    const char* line;
    std::int32_t number;
    std::int32_t limited;
    bool flag;
  } cases[] = {
      {"Number=$1F90", 8080, 20, false},  {"Number=0x1F90", 8080, 20, false}, {"Number=-12", -12, 20, false},
      {"Number=abc", 7, 20, false},       {"Flag=2", 7, 20, true},           {"Flag=abc", 7, 20, false},
      {"Flag=0", 7, 20, false},           {"Limited=3", 7, 10, false},       {"Limited=abc", 7, 20, false},
      {"Limited=2147483647", 7, 2147483647, false},
  };
  for (const auto& c : cases) {
    Write("test.cfg", std::string("[one]\r\n") + c.line + "\r\n");
    section->Reload();
    EXPECT_EQ(section->GetNumber(), c.number) << c.line;
    EXPECT_EQ(section->GetLimited(), c.limited) << c.line;
    EXPECT_EQ(section->GetFlag(), c.flag) << c.line;
  }
  // Blanks around the key and the value are dropped but the one inside is kept, giving "a b". Keys
  // are found without regard to case, yet the key list returns them as the file spells them.
  Write("test.cfg", "[ONE]\r\ntext =  a b  \r\nFlag=1\r\n[Two]\r\nText=\r\n");
  section->Reload();
  EXPECT_EQ(section->GetText(), u"a b");
  EXPECT_EQ(section->GetSecond(), u"") << "an empty value is a value";
  EXPECT_EQ(section->GetKeys(), (std::vector<String>{u"text", u"Flag"}));
}

TEST_F(CfgReader, AMissingFileOrSectionLeavesTheDefaultsAndCountsAsLoaded) {
  EXPECT_EQ(section->GetText(), u"dflt");
  EXPECT_EQ(section->GetNumber(), 7);
  Write("test.cfg", "[One]\r\nNumber=1\r\n");
  EXPECT_EQ(section->GetNumber(), 7) << "loaded without a file; the new file waits for Reload";
  section->Reload();
  EXPECT_EQ(section->GetNumber(), 1);
  EXPECT_EQ(section->GetSecond(), u"two") << "the missing section keeps its default";
}

TEST_F(CfgReader, ReloadReadsAgainAndSwitchesTheFile) {
  Write("test.cfg", "[One]\r\nText=first\r\nNumber=1\r\n");
  Write("other.cfg", "[One]\r\nText=other\r\n");
  EXPECT_EQ(section->GetText(), u"first");
  Write("test.cfg", "[One]\r\nText=second\r\n");
  EXPECT_EQ(section->GetText(), u"first") << "kept until Reload";
  section->Reload();
  EXPECT_EQ(section->GetText(), u"second");
  EXPECT_EQ(section->GetNumber(), 7) << "a removed key returns to its default";

  // A file name given to Reload stays in effect for later loads. The last call goes back to the
  // file that GetDefaultConfigFileName names.
  section->Reload(PathOf("other.cfg"));
  EXPECT_EQ(section->GetText(), u"other");
  EXPECT_EQ(section->EffectiveFileName(), PathOf("other.cfg"));
  section->Reload(u"");
  EXPECT_EQ(section->GetText(), u"second");
  EXPECT_EQ(section->EffectiveFileName(), PathOf("test.cfg"));
}

TEST_F(CfgReader, LogConfigurationNamesTheFileAndSectionsThenTheValues) {
  Write("test.cfg", "[One]\r\nText=x\r\nFlag=1\r\n");
  Lines();
  section->LogConfiguration();
  EXPECT_EQ(Lines(), (std::vector<String>{u"LogConfiguration()", u"-->", u"FileName: " + PathOf("test.cfg"),
                                          u"Section: One", u"Section: Two", u"-----", u"Text: x", u"Number: 7",
                                          u"Flag: Áno", u"-----", u"<--"}));
  section->Reload(PathOf("none.cfg"));
  Lines();
  section->LogConfiguration();
  const std::vector<String> lines = Lines();
  // Two opening lines, the file name, two sections, three values, two rules and the closing line
  // make 11. Index 8 is therefore the Flag line.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[2], u"FileName: " + PathOf("none.cfg"));
  EXPECT_EQ(lines[8], u"Flag: Nie");
}

TEST_F(CfgReader, FailuresAreWrappedAndTheNextGetterTriesAgain) {
  auto failing = MakeRef<TTestSection>(PathOf("test.cfg"));
  failing->Initialize();
  // Set after construction, because the constructor needs the defaults to succeed. The message
  // then has three parts: the load failed, the defaults failed, and the cause.
  failing->failDefaults = true;
  try {
    failing->Reload();
    ADD_FAILURE();
  } catch (const ECfgReaderACe& E) {
    EXPECT_EQ(E.Message(), u"Nie je možné načítať konfiguráciu.\r\nNie je možné nastaviť východiskové hodnoty.\r\nno defaults");
  }

  Write("test.cfg", "[One]\r\nText=x\r\n");
  section->failRead = true;
  try {
    section->GetText();
    ADD_FAILURE();
  } catch (const ECfgReaderACe& E) {
    EXPECT_EQ(E.Message(), u"Nie je možné načítať konfiguráciu.\r\nbad section");
  }
  section->failRead = false;
  EXPECT_EQ(section->GetText(), u"x") << "not loaded after the failure, so read again";
}

TEST_F(CfgReader, AFileThatCannotBeReadRaisesTheLoadingTextWithTheSystemsMessage) {
  // A socket has a name in the folder but cannot be opened as a file. Unlike removed permissions,
  // this also holds for a user with full rights.
  SocketFile unreadable(StringToUtf8(PathOf("socket.cfg")));
  ASSERT_TRUE(unreadable.Bound());
  section->Reload(u"");
  try {
    section->Reload(PathOf("socket.cfg"));
    ADD_FAILURE();
  } catch (const ECfgReaderACe& E) {
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning and leaves the system's own wording open.
    EXPECT_EQ(E.Message().rfind(u"Nie je možné načítať konfiguráciu.\r\nCannot open file \"" + PathOf("socket.cfg") +
                                    u"\". ",
                                0),
              0u)
        << StringToUtf8(E.Message());
  }
  section->Reload(u"");
  EXPECT_EQ(section->GetText(), u"dflt");
}

TEST_F(CfgReader, DefaultsThatFailAtBirthRaiseTheDefaultsText) {
  class TBroken : public TTestSection {
   public:
    // The base constructor has already set the defaults once without failing. The second call,
    // with the flag now on, throws out of the constructor, and no load is involved, so the message
    // lacks the loading text.
    TBroken() : TTestSection(u"") {
      failDefaults = true;
      CreateDefaults();
    }
  };
  try {
    MakeRef<TBroken>();
    ADD_FAILURE();
  } catch (const ECfgReaderACe& E) {
    EXPECT_EQ(E.Message(), u"Nie je možné nastaviť východiskové hodnoty.\r\nno defaults");
  }
}

// A reader put into the container in place of the file's: it records its calls and may fail.
class TRecordingReader : public TKxSettingsReader {
 public:
  // The call list belongs to the test and must outlive the reader, which holds a bare pointer to
  // it.
  explicit TRecordingReader(std::vector<String>* ACalls, bool AFailOpen) : calls(ACalls), failOpen(AFailOpen) {}
  void Open(StringView AFileName, StringView ASection) override {
    // Recorded before the possible throw, so a failed open also appears in the list.
    calls->push_back(u"Open " + String(ASection));
    if (failOpen) throw EFOpenError(SFOpenError, {AFileName, u"Permission denied"});
    TKxSettingsReader::Open(AFileName, ASection);
  }
  void Close() override {
    calls->push_back(u"Close");
    TKxSettingsReader::Close();
  }
  std::vector<String>* calls;
  bool failOpen;
};

TEST_F(CfgReader, EachLoadTakesANewReaderThatIsClosedAlsoWhenReadingFails) {
  std::vector<String> calls;
  int made = 0;
  bool failOpen = false;
  // The factory captures by reference, so a later change of failOpen applies to the next reader
  // made.
  CfgReaderIOC()->Exchange(String(SSettingsReaderTypeName), [&] {
    ++made;
    return Ref<IInterface>(static_cast<IKxSectionReader*>(new TRecordingReader(&calls, failOpen)));
  });
  Write("test.cfg", "[One]\r\nText=x\r\n");
  section->failRead = true;
  EXPECT_THROW(section->GetText(), ECfgReaderACe);
  // The failure in section One stops the load before Two is opened, but One is still closed.
  EXPECT_EQ(calls, (std::vector<String>{u"Open One", u"Close"}));
  section->failRead = false;
  calls.clear();
  EXPECT_EQ(section->GetText(), u"x");
  EXPECT_EQ(calls, (std::vector<String>{u"Open One", u"Close", u"Open Two", u"Close"}));
  // One reader serves both sections of a load: two loads make two readers, not four.
  EXPECT_EQ(made, 2);

  failOpen = true;
  try {
    section->Reload();
    ADD_FAILURE();
  } catch (const ECfgReaderACe& E) {
    EXPECT_EQ(E.Message(), u"Nie je možné načítať konfiguráciu.\r\nCannot open file \"" + PathOf("test.cfg") +
                               u"\". Permission denied");
  }
  // The factory refers to local variables of this test, so it must leave the container before they
  // go out of scope.
  CfgReaderIOC()->RestoreAll();
}

TEST_F(CfgReader, OutsideItsLifeAServiceAnswersItsDefaults) {
  Write("test.cfg", "[One]\r\nText=x\r\n");
  auto fresh = MakeRef<TTestSection>(PathOf("test.cfg"));
  EXPECT_EQ(fresh->GetText(), u"dflt") << "before initialisation";
  EXPECT_EQ(section->GetText(), u"x");
  section->Finalize();
  EXPECT_EQ(section->GetText(), u"dflt") << "after finalisation";
  // A reload after finalisation does not bring the value from the file back.
  section->Reload();
  EXPECT_EQ(section->GetText(), u"dflt");
}

TEST_F(CfgReader, ReadersSeeTheOldOrTheNewValuesWhileOthersReload) {
  Write("test.cfg", "[One]\r\nText=first\r\n");
  Write("other.cfg", "[One]\r\nText=second\r\n");
  std::atomic<bool> odd{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Only the first thread reloads, taking test.cfg on even rounds and other.cfg on odd ones,
      // while all four read. Seeing "dflt" would mean that a reader caught the values between
      // setting the defaults and reading the file.
      for (int i = 0; i < 50; ++i) {
        if (t == 0) section->Reload(i % 2 ? PathOf("other.cfg") : PathOf("test.cfg"));
        const String text = section->GetText();
        if (text != u"first" && text != u"second") odd = true;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(odd);
}

TEST_F(CfgReader, TheFrameworkFileLiesInThePackageFolderFoundWithoutCase) {
  // Makes the protected file name reachable. No sections are added because the test reads no
  // values.
  class TKestrel : public TKxKestrelConfigSectionACe {
   public:
    String Default() { return GetDefaultConfigFileName(); }
    void FillSections(TStrings&) override {}
  };
  auto kestrel = MakeRef<TKestrel>();
  EXPECT_EQ(kestrel->Default(), KRLKestrelEnv::KRLPackagePath() + u"KESTREL.CFG");
  std::filesystem::create_directories(dir_ / "sub");
  EXPECT_EQ(FixedFileIn(PathOf("sub/"), u"KESTREL.CFG"), PathOf("sub/KESTREL.CFG")) << "neither is there";
  Write("sub/kestrel.cfg", "");
  EXPECT_EQ(FixedFileIn(PathOf("sub/"), u"KESTREL.CFG"), PathOf("sub/kestrel.cfg"));
  // Both spellings now lie side by side, which needs a file system that tells case apart. The
  // exact spelling wins over the other one.
  Write("sub/KESTREL.CFG", "");
  EXPECT_EQ(FixedFileIn(PathOf("sub/"), u"KESTREL.CFG"), PathOf("sub/KESTREL.CFG"));
}

}  // namespace
}  // namespace kx
