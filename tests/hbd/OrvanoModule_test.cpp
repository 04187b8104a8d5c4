// The built module as a host loads it: dlopen, the 13 exports looked up by name, and nothing
// else to reach it by. The module shows its dialogs on the offscreen display (KESTREL_DISPLAY is
// "offscreen" under ctest): without a script they answer as cancelled; the visual tests hand it a
// script file of key strokes, as a person would answer them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <atomic>
#include <chrono>

#include "core/KxCoreStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Clock.h"
#include "ProcessThreads.h"

namespace kx {
namespace {

std::string ReadText(const std::filesystem::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Two element trees are equal: names, namespaces, attributes in order, texts and children.
bool SameTree(xmlNode* A, xmlNode* B, std::string& AWhy) {
  for (; A != nullptr || B != nullptr; A = A->next, B = B->next) {
    if (A == nullptr || B == nullptr || A->type != B->type) return AWhy = "node kinds differ", false;
    if (A->type == XML_TEXT_NODE || A->type == XML_CDATA_SECTION_NODE) {
      if (std::strcmp(reinterpret_cast<const char*>(A->content), reinterpret_cast<const char*>(B->content)) != 0)
        return AWhy = "texts differ", false;
      continue;
    }
    if (A->type != XML_ELEMENT_NODE) continue;
    if (!xmlStrEqual(A->name, B->name)) return AWhy = "names differ", false;
    if ((A->ns == nullptr) != (B->ns == nullptr) || (A->ns != nullptr && !xmlStrEqual(A->ns->href, B->ns->href)))
      return AWhy = "namespaces differ", false;
    xmlAttr* a = A->properties;
    xmlAttr* b = B->properties;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
      xmlChar* va = xmlNodeListGetString(A->doc, a->children, 1);
      xmlChar* vb = xmlNodeListGetString(B->doc, b->children, 1);
      const bool same = xmlStrEqual(a->name, b->name) && xmlStrEqual(va, vb);
      xmlFree(va);
      xmlFree(vb);
      if (!same) return AWhy = "attributes differ", false;
    }
    if (a != nullptr || b != nullptr) return AWhy = "attribute counts differ", false;
    if (!SameTree(A->children, B->children, AWhy)) return false;
  }
  return true;
}

bool SameXml(const std::string& A, const std::string& B, std::string& AWhy) {
  xmlDoc* a = xmlReadMemory(A.data(), static_cast<int>(A.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
  xmlDoc* b = xmlReadMemory(B.data(), static_cast<int>(B.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
  const bool same = a != nullptr && b != nullptr && SameTree(xmlDocGetRootElement(a), xmlDocGetRootElement(b), AWhy);
  if (a == nullptr || b == nullptr) AWhy = "does not parse";
  xmlFreeDoc(a);
  xmlFreeDoc(b);
  return same;
}

class OrvanoModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test's own framework, for the parameter sets it writes and reads.
    InitializeKxCore();
    InitializeKxPersist();
    module_ = dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module_) << dlerror();
    const char* missing = nullptr;
    ASSERT_TRUE(LoadHBDExports(module_, hbd_, &missing)) << missing;
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
    FinalizeKxPersist();
    FinalizeKxCore();
  }
  void SetUp() override {
    ASSERT_NE(nullptr, module_);
    dir_ = std::filesystem::temp_directory_path() /
           ("kx_OrvanoModule_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
    Extra(u"RunVisual", u"N");
    Extra(u"FileNaming", u"");
    Extra(u"ImportFile", u"");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  String Path(const char* AName) const { return Utf8ToString((dir_ / AName).string()); }
  static void Extra(const String& AName, const String& AValue) {
    ASSERT_EQ(1, hbd_.SetExtraProperty(AName.c_str(), AValue.c_str()));
  }
  static void Configure(const std::vector<std::pair<String, String>>& ASettings) {
    TKxParameters params;
    for (const auto& [name, value] : ASettings) params.GetOrCreateParam(dtString, name)->SetAsString(value);
    const TBytes bytes = params.SaveToBytes();
    ASSERT_EQ(1, hbd_.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  }
  static TBytes Blob() {
    TBytes bytes(static_cast<std::size_t>(hbd_.GetPropertiesSize()));
    bytes.resize(static_cast<std::size_t>(hbd_.GetPropertiesData(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
    return bytes;
  }
  static std::int32_t Send(const std::string& AXml) {
    return hbd_.SendPaymentOrder(AXml.data(), static_cast<std::int32_t>(AXml.size()));
  }

  static inline void* module_ = nullptr;
  static inline THBDExports hbd_;
  std::filesystem::path dir_;
};

TEST_F(OrvanoModule, ExportsExactlyTheThirteenFunctions) {
  FILE* pipe = popen("nm -D --defined-only " KX_HBD_MODULE, "r");
  ASSERT_NE(nullptr, pipe);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    names.insert(text.substr(text.rfind(' ') + 1));
  }
  ASSERT_EQ(0, pclose(pipe));
  EXPECT_EQ(std::set<std::string>(std::begin(HBDExportNames), std::end(HBDExportNames)), names);
}

TEST_F(OrvanoModule, IdentityAndBufferRules) {
  EXPECT_EQ(StringToGUID(u"{83ECF320-8A92-11D5-8308-0020AFF92537}"), ToGUID(hbd_.GetDriverID()));
  EXPECT_EQ(0, hbd_.GetBankInfo());
  EXPECT_EQ(1, hbd_.GetSupportedStructureID());
  EXPECT_EQ(hbd_.GetWhoIsWho(), hbd_.GetWhoIsWho());
  char16_t buffer[30] = {};
  EXPECT_EQ(0, hbd_.GetDriverName(buffer, 7));
  EXPECT_EQ(0, hbd_.GetDriverName(buffer, 42));
  EXPECT_EQ(u'\0', buffer[0]);
  EXPECT_EQ(22, hbd_.GetDriverName(buffer, 60));
  EXPECT_EQ(u"Univerzálny XML export", std::u16string(buffer));
}

TEST_F(OrvanoModule, TheBlobCarriesTheNonVisualMarkAndSurvivesACancelledEdit) {
  ASSERT_EQ(1, hbd_.InitDriverProperties(nullptr, 0));
  TKxParameters blob;
  blob.LoadFromBytes(Blob());
  EXPECT_EQ(1, blob.Count());
  EXPECT_EQ(11, blob.ParamAsInteger(u"SupportNonVisualExecution", 0));
  Configure({{u"ExportPath", u"/x/"}, {u"StatementFileName", u"s"}});
  const TBytes before = Blob();
  EXPECT_EQ(1, hbd_.EditProperties(0)) << "headless: cancelled";
  EXPECT_EQ(before, Blob());
}

TEST_F(OrvanoModule, AnOrderIsWrittenAsUtf8WithTheSameElementTree) {
  const std::string order =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
      "<Orders xmlns=\"urn:x\" v=\"1\">\n  <Order a=\"&amp;&lt;\" b=\"\xE8\">\n    <Amount>12.50</Amount>\n"
      "    <Text>\xBE" "lt\xFD k\xF4\xF2 &amp; p\xE4v</Text>\n    <Empty/>\n  </Order>\n</Orders>\n";
  std::filesystem::create_directories(dir_ / "out" / "copy");
  Configure({{u"ExportPath", Path("out")}, {u"RunAfterExport", u"cp %1 %2copy/%3"}});
  Extra(u"FileNaming", u"31");
  ASSERT_EQ(1, Send(order));
  const String name = TKxOrvanoHBDriver::PaymentOrderFileName(u"31", Date());
  const std::string written = ReadText(dir_ / "out" / StringToUtf8(name));
  ASSERT_FALSE(written.empty());
  EXPECT_FALSE(written.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
  EXPECT_TRUE(written.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << written;
  EXPECT_NE(std::string::npos, written.find("\xC4\xBEltý")) << "UTF-8 text";
  std::string why;
  EXPECT_TRUE(SameXml(order, written, why)) << why << "\n" << written;
  EXPECT_EQ(written, ReadText(dir_ / "out" / "copy" / StringToUtf8(name))) << "the command ran after the write";
}

TEST_F(OrvanoModule, AStatementComesBackAsUtf16leBytes) {
  const std::string statement = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Statement><Line>Suma 1 €</Line></Statement>";
  std::ofstream(dir_ / "pending.xml", std::ios::binary) << statement;
  Configure({{u"ImportPath", Path("in")}, {u"RunBeforeImport", u"mv " + Path("pending.xml") + u" %2today.xml"}});
  Extra(u"ImportFile", Path("in") + u"/today.xml");
  const std::int32_t size = hbd_.ReceiveBankStatement();
  ASSERT_GT(size, 0);
  TBytes bytes(static_cast<std::size_t>(size));
  ASSERT_EQ(size, hbd_.GetReceivedData(bytes.data(), size));
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  EXPECT_TRUE(text.starts_with(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>")) << StringToUtf8(text);
  EXPECT_NE(std::u16string::npos, text.find(u"<Line>Suma 1 €</Line>"));
  TKxParameters blob;
  blob.LoadFromBytes(Blob());
  EXPECT_EQ(Path("in") + u"/today.xml", blob.ParamAsString(u"StatementFileName", u""));

  // A failed receive keeps the earlier statement.
  Configure({{u"ImportPath", Path("in")}});
  Extra(u"ImportFile", Path("in") + u"/none.xml");
  EXPECT_EQ(0, hbd_.ReceiveBankStatement());
  TBytes again(bytes.size());
  EXPECT_EQ(size, hbd_.GetReceivedData(again.data(), size));
  EXPECT_EQ(bytes, again);
}

TEST_F(OrvanoModule, FailuresAnswerZero) {
  // Every failure row of the XML driver's transfers, non-visual and visual (headless: cancelled).
  Configure({{u"ExportPath", Path("missing")}});
  EXPECT_EQ(0, Send("<a/>")) << "file cannot be written";
  Configure({{u"ExportPath", Path("out")}});
  EXPECT_EQ(0, Send("<a>")) << "not well-formed";
  Extra(u"FileNaming", u"../x");
  EXPECT_EQ(0, Send("<a/>")) << "designation with a path";
  Extra(u"RunVisual", u"A");
  EXPECT_EQ(0, Send("<a/>")) << "input dialog cancelled";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
  Configure({{u"ImportPath", Path("in")}});
  EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << "no statement chosen";
  Extra(u"RunVisual", u"N");
  Configure({{u"ImportPath", Path("gone")}});
  EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << "import folder missing";
  Configure({{u"ImportPath", Path("in")}});
  EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << "no statement named";
  Extra(u"ImportFile", Path("in") + u"/none.xml");
  EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << "statement file missing";
  std::ofstream(dir_ / "in" / "bad.xml") << "<S><T></S>";
  Extra(u"ImportFile", Path("in") + u"/bad.xml");
  EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << "statement not well-formed";
}

TEST_F(OrvanoModule, GarbageNeverLetsAnExceptionOut) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> size(-8, 600);
  std::vector<std::uint8_t> junk(600);
  std::vector<char16_t> text(40);
  for (int round = 0; round < 300; ++round) {
    for (auto& b : junk) b = static_cast<std::uint8_t>(byte(random));
    const std::int32_t n = size(random);
    const void* data = (round % 7 == 0) ? nullptr : junk.data();
    const std::int32_t in = n > 600 ? 600 : n;
    EXPECT_GE(hbd_.InitDriverProperties(data, in), 0);
    EXPECT_GE(hbd_.SendPaymentOrder(data, in), 0);
    EXPECT_GE(hbd_.GetPropertiesData(round % 5 == 0 ? nullptr : junk.data(), in), 0);
    EXPECT_GE(hbd_.GetReceivedData(round % 5 == 0 ? nullptr : junk.data(), in), 0);
    EXPECT_GE(hbd_.GetDriverName(round % 3 == 0 ? nullptr : text.data(), n % 81), 0);
    for (auto& c : text) c = static_cast<char16_t>(1 + byte(random) * 256 + byte(random));
    text.back() = 0;
    hbd_.SetExtraProperty(text.data(), round % 2 ? nullptr : text.data());
    hbd_.ReceiveBankStatement();
    hbd_.EditProperties(n);
    hbd_.GetPropertiesSize();
  }
  EXPECT_EQ(StringToGUID(u"{83ECF320-8A92-11D5-8308-0020AFF92537}"), ToGUID(hbd_.GetDriverID()));
}

// A copy of the built module in a folder of its own (a module of its own, which starts afresh in
// the process that loads it and ends at that process's exit), with the colour files the styles
// read beside it unless told otherwise, and the operator's configuration: the module's log at
// ALogLevel into the folder's "logs".
std::filesystem::path CopyModule(const std::filesystem::path& ADir, int ALogLevel, bool AWithStyles = true) {
  std::filesystem::remove_all(ADir);
  std::filesystem::create_directories(ADir / "logs");
  std::filesystem::copy_file(KX_HBD_MODULE, ADir / "Orvano.hbd");
  if (AWithStyles)
    std::filesystem::copy(std::filesystem::path(KX_HBD_MODULE).parent_path() / "Styles", ADir / "Styles",
                          std::filesystem::copy_options::recursive);
  std::ofstream(ADir / "KESTREL.CFG") << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (ADir / "logs").string()
                                       << "\r\n[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=" << ALogLevel << "\r\n";
  return ADir / "Orvano.hbd";
}

std::string Logs(const std::filesystem::path& ADir) {
  std::string logs;
  for (const auto& entry : std::filesystem::directory_iterator(ADir / "logs")) logs += ReadText(entry.path());
  return logs;
}

// Runs ABody in a process of its own: the test program started again for this test alone (gtest's
// "threadsafe" style of death tests), which exits as soon as ABody returns, so that the modules
// ABody loaded end at that process's exit, as they do in a host's. The child exits with 1 when
// ABody found a failure (its messages are in the output); a crash, a hang cut short or a leak the
// leak checker finds at the exit show as another status.
void InProcessOfItsOwn(const std::function<void()>& ABody) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ABody();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A folder a test and its process of its own share: the test names it (and removes it at its
// end), and the child, the same test run again, finds the name in its environment.
class TSharedDir {
 public:
  explicit TSharedDir(const std::string& AName) {
    if (const char* inherited = std::getenv(kVariable); inherited != nullptr) {
      fPath = inherited;
      return;
    }
    fOwner = true;
    fPath = std::filesystem::temp_directory_path() / (AName + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(fPath);
    std::filesystem::create_directories(fPath);
    ::setenv(kVariable, fPath.c_str(), 1);
  }
  TSharedDir(const TSharedDir&) = delete;
  TSharedDir& operator=(const TSharedDir&) = delete;
  ~TSharedDir() {
    if (!fOwner) return;
    ::unsetenv(kVariable);
    std::filesystem::remove_all(fPath);
  }
  const std::filesystem::path& Path() const { return fPath; }

 private:
  static constexpr const char* kVariable = "KX_ORVANO_SHARED_DIR";
  std::filesystem::path fPath;
  bool fOwner = false;
};

// Loads the module on a host thread of its own, runs AHost there, unloads it, and the thread ends;
// the module stays as it is.
void OnHostThread(const std::filesystem::path& AModule, const std::function<void(THBDExports&)>& AHost) {
  std::thread host([&] {
    void* module = dlopen(AModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    THBDExports hbd;
    ASSERT_TRUE(LoadHBDExports(module, hbd));
    AHost(hbd);
    dlclose(module);
  });
  host.join();
}

std::size_t Occurrences(const std::string& AText, const std::string& AWhat) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1)) ++count;
  return count;
}

// The configuration the host page gives for the module's log (docs/host-api.md, the first indented
// block under "## The module's log"), with its folder replaced by AFolder.
std::string PageLogConfiguration(const std::filesystem::path& AFolder) {
  std::istringstream page(ReadText(std::filesystem::path(KX_HBD_FIXTURES) / ".." / ".." / "docs" / "host-api.md"));
  std::string line;
  while (std::getline(page, line) && line != "## The module's log") {
  }
  std::string configuration;
  bool inBlock = false;
  while (std::getline(page, line) && !line.starts_with("## ")) {
    if (!line.starts_with("    ")) {
      if (inBlock) break;
      continue;
    }
    inBlock = true;
    line.erase(0, 4);
    if (line.starts_with("LogsDirectory=")) line = "LogsDirectory=" + AFolder.string();
    configuration += line + "\n";
  }
  return configuration;
}

// The page's KESTREL.CFG, copied as it stands beside a copy of the module (with a folder this test
// may write): the log holds the module's start, why an order answered 0, and the module's end at
// the process's exit.
TEST(OrvanoModuleLog, ThePagesConfigurationWritesTheStartTheReasonsAndTheEnd) {
  TSharedDir shared("kx_OrvanoModuleLog");
  const std::filesystem::path dir = shared.Path();
  InProcessOfItsOwn([&] {
    CopyModule(dir, 0);
    const std::string configuration = PageLogConfiguration(dir / "logs");
    ASSERT_NE(std::string::npos, configuration.find("[Log.SA HBD Driver]")) << configuration;
    std::ofstream(dir / "KESTREL.CFG", std::ios::trunc) << configuration;
    void* module = dlopen((dir / "Orvano.hbd").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    THBDExports hbd;
    ASSERT_TRUE(LoadHBDExports(module, hbd));
    ASSERT_EQ(1, hbd.InitDriverProperties(nullptr, 0));
    hbd.SetExtraProperty(u"FileNaming", u"../escape");
    EXPECT_EQ(0, hbd.SendPaymentOrder("<a/>", 4));
    const std::string logs = Logs(dir);
    EXPECT_EQ(1u, Occurrences(logs, "PROCESS_ATTACH")) << logs;
    EXPECT_NE(std::string::npos, logs.find("Adresár pre export nie je nastavený, preto sa nedá v operácii pokračovať."))
        << logs;
    dlclose(module);
  });
  const std::string logs = Logs(dir);
  EXPECT_EQ(1u, Occurrences(logs, "PROCESS_DETACH")) << logs;
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& AFolder) {
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

String SettingPath(const std::filesystem::path& APath) { return Utf8ToString(APath.string()); }

TBytes Settings(const std::vector<std::pair<String, String>>& ASettings) {
  TKxParameters params;
  for (const auto& [name, value] : ASettings) params.GetOrCreateParam(dtString, name)->SetAsString(value);
  return params.SaveToBytes();
}

TBytes BlobOf(THBDExports& AHbd) {
  TBytes bytes(static_cast<std::size_t>(AHbd.GetPropertiesSize()));
  bytes.resize(static_cast<std::size_t>(AHbd.GetPropertiesData(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
  return bytes;
}

// A host that calls the exports from thread after thread, each joined before the next and each
// loading and unloading the module: one module serves them all. It starts once; the settings and
// the extra property the first thread gave are in force on the last; every order lands in the
// export folder; no thread of the framework comes with a call and stays. No thread's end ends the
// module: it ends once, at the process's exit, with the lines of its end.
TEST(OrvanoModuleHosts, ShortLivedHostThreadsCallOneModule) {
  TSharedDir shared("kx_OrvanoHostThreads");
  const std::filesystem::path dir = shared.Path();
  InProcessOfItsOwn([&] {
    InitializeKxCore();
    InitializeKxPersist();
    const std::string module = CopyModule(dir / "module", 6).string();
    std::filesystem::create_directories(dir / "out");
    const std::vector<std::filesystem::path> workingFolder = FolderEntries(std::filesystem::current_path());
    constexpr int cycles = 24;
    std::set<pid_t> threads;
    TBytes firstBlob;
    for (int i = 0; i < cycles; ++i) {
      pid_t hostThread = 0;
      std::thread host([&, i] {
        hostThread = gettid();
        void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle) << dlerror();
        THBDExports hbd;
        ASSERT_TRUE(LoadHBDExports(handle, hbd));
        if (i == 0) {
          const TBytes settings = Settings({{u"ExportPath", SettingPath(dir / "out")}});
          ASSERT_EQ(1, hbd.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size())));
          ASSERT_EQ(1, hbd.SetExtraProperty(u"RunVisual", u"N"));
          firstBlob = BlobOf(hbd);
        }
        char16_t name[100] = {};
        EXPECT_EQ(22, hbd.GetDriverName(name, 100)) << "cycle " << i;
        EXPECT_EQ(u"Univerzálny XML export", std::u16string(name));
        EXPECT_EQ(StringToGUID(u"{83ECF320-8A92-11D5-8308-0020AFF92537}"), ToGUID(hbd.GetDriverID()));
        EXPECT_EQ(firstBlob, BlobOf(hbd)) << "cycle " << i;
        const String designation = IntToStr(i + 1);
        EXPECT_EQ(1, hbd.SetExtraProperty(u"FileNaming", designation.c_str()));
        const std::string order = "<Order><Cycle>" + std::to_string(i) + "</Cycle></Order>";
        EXPECT_EQ(1, hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()))) << "cycle " << i;
        const std::filesystem::path written =
            dir / "out" / StringToUtf8(TKxOrvanoHBDriver::PaymentOrderFileName(designation, Date()));
        EXPECT_NE(std::string::npos, ReadText(written).find("<Cycle>" + std::to_string(i) + "</Cycle>"))
            << written << ", cycle " << i;
        dlclose(handle);
      });
      host.join();
      // The framework's own threads are there after the first call; a call adds none that stays.
      if (i == 0) {
        ASSERT_TRUE(test::Eventually([&] { return ThreadIds().count(hostThread) == 0; }))
            << "the first host thread is still listed";
        threads = ThreadIds();
      } else {
        EXPECT_EQ(std::set<pid_t>{}, SettledNewThreads(threads)) << "cycle " << i;
      }
    }
    EXPECT_EQ(std::size_t{cycles}, FolderEntries(dir / "out").size());
    EXPECT_EQ(workingFolder, FolderEntries(std::filesystem::current_path())) << "no order in the working folder";
    const std::string logs = Logs(dir / "module");
    EXPECT_EQ(1u, Occurrences(logs, "PROCESS_ATTACH")) << logs;
    EXPECT_EQ(0u, Occurrences(logs, "PROCESS_DETACH")) << "no host thread's end ends the module\n" << logs;
    EXPECT_EQ(0u, Occurrences(logs, "FinalizeKx")) << logs;
    FinalizeKxPersist();
    FinalizeKxCore();
  });
  const std::string logs = Logs(dir / "module");
  EXPECT_EQ(1u, Occurrences(logs, "PROCESS_ATTACH")) << logs;
  EXPECT_EQ(1u, Occurrences(logs, "PROCESS_DETACH")) << "the exit ends the module once\n" << logs;
  EXPECT_EQ(1u, Occurrences(logs, "FinalizeKxCore")) << logs;
  EXPECT_EQ(0u, Occurrences(logs, "Nastala chyba")) << logs;
}

// The statement a bank sends: a few kilobytes of lines.
std::string Statement() {
  std::string statement = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Statement>";
  for (int i = 0; statement.size() < 2900; ++i) statement += "<Line n=\"" + std::to_string(i) + "\">Platba</Line>";
  return statement + "</Statement>";
}

// A host that starts the module on a thread of its own and goes on from another once that one has
// ended: the blob, the extra properties and the statement received on the first are all still
// there, and an order sent without giving the settings again lands in the export folder.
TEST(OrvanoModuleHosts, TheModuleOutlivesTheThreadThatStartedIt) {
  InProcessOfItsOwn([] {
    InitializeKxCore();
    InitializeKxPersist();
    const auto dir = std::filesystem::temp_directory_path() / ("kx_OrvanoHandOver_" + std::to_string(::getpid()));
    const auto module = CopyModule(dir / "module", 2);
    std::filesystem::create_directories(dir / "out");
    std::filesystem::create_directories(dir / "in");
    std::ofstream(dir / "in" / "statement.xml", std::ios::binary) << Statement();
    const std::vector<std::filesystem::path> workingFolder = FolderEntries(std::filesystem::current_path());
    TBytes blob;
    TBytes received;
    OnHostThread(module, [&](THBDExports& AHbd) {
      const TBytes settings = Settings({{u"ExportPath", SettingPath(dir / "out")}, {u"ImportPath", SettingPath(dir / "in")}});
      ASSERT_EQ(1, AHbd.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size())));
      ASSERT_EQ(1, AHbd.SetExtraProperty(u"RunVisual", u"N"));
      ASSERT_EQ(1, AHbd.SetExtraProperty(u"FileNaming", u"7"));
      ASSERT_EQ(1, AHbd.SetExtraProperty(u"ImportFile", SettingPath(dir / "in" / "statement.xml").c_str()));
      const std::int32_t size = AHbd.ReceiveBankStatement();
      ASSERT_GT(size, 5000);
      received.resize(static_cast<std::size_t>(size));
      ASSERT_EQ(size, AHbd.GetReceivedData(received.data(), size));
      blob = BlobOf(AHbd);
    });
    ASSERT_FALSE(blob.empty());
    ASSERT_FALSE(received.empty());
    OnHostThread(module, [&](THBDExports& AHbd) {
      EXPECT_EQ(static_cast<std::int32_t>(blob.size()), AHbd.GetPropertiesSize());
      EXPECT_EQ(blob, BlobOf(AHbd));
      const auto size = static_cast<std::int32_t>(received.size());
      TBytes again(received.size());
      EXPECT_EQ(size, AHbd.GetReceivedData(again.data(), size)) << "every byte of the statement";
      EXPECT_EQ(received, again);
      EXPECT_EQ(1, AHbd.SendPaymentOrder("<Order/>", 8));
    });
    const std::filesystem::path order = dir / "out" / StringToUtf8(TKxOrvanoHBDriver::PaymentOrderFileName(u"7", Date()));
    EXPECT_TRUE(std::filesystem::exists(order)) << order;
    EXPECT_EQ(workingFolder, FolderEntries(std::filesystem::current_path())) << "no order in the working folder";
    std::filesystem::remove_all(dir);
    FinalizeKxPersist();
    FinalizeKxCore();
  });
}

// A host that calls the module where the calling thread's own objects are gone: from a key
// destructor (pthread_key_create) and from a thread_local object's destructor, each on a thread that
// called before and so made the module's objects of its own, and from an exit handler registered
// after the first call (the exiting thread's thread-locals go before the exit handlers run); with
// the module's log as the page configures it, on at each level and switched off, and on under a
// file-size limit that its lines of the module's start already pass (the log is cut there, the
// host goes on). The late call answers as any call does, its reason or its command's warning
// written, and the process ends normally (a crash, an abort, SIGXFSZ or a sanitizer's report shows
// as another status).
enum class TLateCaller { KeyDestructor, ThreadLocalDestructor, ExitHandler };
enum class TLateTransfer { FailingReceive, FailingSend, SendWithAWarning };

THBDExports gLateHost;
TLateTransfer gLateTransfer = TLateTransfer::FailingSend;
std::atomic<int> gLateAnswer{-1};

std::int32_t LateTransfer() {
  if (gLateTransfer == TLateTransfer::FailingReceive) return gLateHost.ReceiveBankStatement();
  return gLateHost.SendPaymentOrder("<Order/>", 8);
}

std::int32_t ExpectedAnswer(TLateTransfer ATransfer) { return ATransfer == TLateTransfer::SendWithAWarning ? 1 : 0; }

std::string ExpectedReason(TLateTransfer ATransfer) {
  switch (ATransfer) {
    case TLateTransfer::FailingReceive:
      return "Adresár pre import nie je nastavený, preto sa nedá v operácii pokračovať.";
    case TLateTransfer::FailingSend:
      return "Adresár pre export nie je nastavený, preto sa nedá v operácii pokračovať.";
    case TLateTransfer::SendWithAWarning:
      break;
  }
  return "warning: the command sh -c \"exit 3\" ended with exit status 3";
}

// Made on the host's thread before its first call: the C++ run time destroys it after the module's
// objects of that thread.
struct TLateCall {
  bool Armed = false;
  ~TLateCall() {
    if (Armed) gLateAnswer = LateTransfer();
  }
};
thread_local TLateCall tLateCall;

// The host's process: one call of ATransfer, and the same again from ACaller, under AFileSizeLimit
// (0: none). Exits with 3.
[[noreturn]] void HostCallsLate(const std::filesystem::path& ADir, TLateCaller ACaller, TLateTransfer ATransfer,
                                rlim_t AFileSizeLimit) {
  // A hang ends as SIGALRM, which the expectation refuses.
  ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
  if (const rlimit limit{AFileSizeLimit, AFileSizeLimit}; AFileSizeLimit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
    std::_Exit(9);
  gLateTransfer = ATransfer;
  InitializeKxCore();
  InitializeKxPersist();
  const TBytes settings =
      ATransfer == TLateTransfer::SendWithAWarning
          ? Settings({{u"ExportPath", SettingPath(ADir / "out")}, {u"RunAfterExport", u"sh -c \"exit 3\""}})
          : Settings({});
  FinalizeKxPersist();
  FinalizeKxCore();
  void* handle = dlopen((ADir / "module" / "Orvano.hbd").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr || !LoadHBDExports(handle, gLateHost)) std::_Exit(4);
  if (gLateHost.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size())) != 1 ||
      gLateHost.SetExtraProperty(u"RunVisual", u"N") != 1 || gLateHost.SetExtraProperty(u"FileNaming", u"7") != 1 ||
      gLateHost.SetExtraProperty(u"ErrorMessagesFile", SettingPath(ADir / "reasons").c_str()) != 1)
    std::_Exit(5);
  const auto callBefore = [] {
    if (LateTransfer() != ExpectedAnswer(gLateTransfer)) std::_Exit(6);
  };
  switch (ACaller) {
    case TLateCaller::KeyDestructor: {
      static pthread_key_t key;
      if (::pthread_key_create(&key, [](void*) { gLateAnswer = LateTransfer(); }) != 0) std::_Exit(7);
      std::thread([&] {
        callBefore();
        ::pthread_setspecific(key, &key);
      }).join();
      break;
    }
    case TLateCaller::ThreadLocalDestructor:
      std::thread([&] {
        tLateCall.Armed = true;
        callBefore();
      }).join();
      break;
    case TLateCaller::ExitHandler:
      callBefore();
      std::atexit([] {
        if (LateTransfer() != ExpectedAnswer(gLateTransfer)) std::_Exit(8);
      });
      std::exit(3);
  }
  std::exit(gLateAnswer.load() == ExpectedAnswer(ATransfer) ? 3 : 8);
}

// The table's rows of one caller, each in a process of its own: every transfer at every log.
void LateCallsFrom(TLateCaller ACaller) {
  struct TLog {
    bool Enabled;
    int Level;
    rlim_t FileSizeLimit;  // 0: none
  };
  const TLog logs[] = {{false, 2, 0}, {true, 2, 0}, {true, 6, 0}, {true, 6, 2048}};
  TSharedDir shared("kx_OrvanoLateCalls");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool child = std::getenv("KX_ORVANO_LATE_CHILD") != nullptr;
  int run = 0;
  for (const TLateTransfer transfer :
       {TLateTransfer::FailingReceive, TLateTransfer::FailingSend, TLateTransfer::SendWithAWarning})
    for (const TLog& log : logs) {
      const std::filesystem::path dir = shared.Path() / std::to_string(run++);
      const std::string what = "transfer " + std::to_string(static_cast<int>(transfer)) + ", log " +
                               (log.Enabled ? "on" : "off") + " at level " + std::to_string(log.Level) +
                               (log.FileSizeLimit != 0 ? ", file-size limit " + std::to_string(log.FileSizeLimit) : "");
      if (!child) {
        // The module linked, not copied: a fresh process loads it afresh all the same.
        std::filesystem::create_directories(dir / "module" / "logs");
        std::error_code linked;
        std::filesystem::create_hard_link(KX_HBD_MODULE, dir / "module" / "Orvano.hbd", linked);
        if (linked) std::filesystem::copy_file(KX_HBD_MODULE, dir / "module" / "Orvano.hbd");
        std::filesystem::copy(std::filesystem::path(KX_HBD_MODULE).parent_path() / "Styles",
                              dir / "module" / "Styles", std::filesystem::copy_options::recursive);
        std::ofstream(dir / "module" / "KESTREL.CFG")
            << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "module" / "logs").string()
            << "\r\n[Log.SA HBD Driver]\r\nEnabled=" << (log.Enabled ? 1 : 0) << "\r\nLevel=" << log.Level << "\r\n";
        std::filesystem::create_directories(dir / "out");
      }
      ::setenv("KX_ORVANO_LATE_CHILD", "1", 1);
      EXPECT_EXIT(HostCallsLate(dir, ACaller, transfer, log.FileSizeLimit), ::testing::ExitedWithCode(3), "") << what;
      ::unsetenv("KX_ORVANO_LATE_CHILD");
      if (child) continue;
      const std::string reason = ExpectedReason(transfer);
      EXPECT_EQ(reason + "\n" + reason + "\n", ReadText(dir / "reasons")) << what;
      if (log.Enabled && log.FileSizeLimit == 0) EXPECT_EQ(2u, Occurrences(Logs(dir / "module"), reason)) << what;
      std::filesystem::remove_all(dir);
    }
}

TEST(OrvanoModuleHosts, ACallFromAKeyDestructorAnswersAsAnyCall) { LateCallsFrom(TLateCaller::KeyDestructor); }

TEST(OrvanoModuleHosts, ACallFromAThreadLocalsDestructorAnswersAsAnyCall) {
  LateCallsFrom(TLateCaller::ThreadLocalDestructor);
}

TEST(OrvanoModuleHosts, ACallFromALateExitHandlerAnswersAsAnyCall) { LateCallsFrom(TLateCaller::ExitHandler); }

// The starts and ends the module's log shows, in the order written.
std::vector<std::string> LibrarySteps(const std::string& ALogs) {
  static const std::regex step("(Initialize|Finalize)[A-Za-z]+$");
  std::vector<std::string> steps;
  std::istringstream lines(ALogs);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_search(line, match, step)) steps.push_back(match.str());
  }
  return steps;
}

const std::vector<std::string> LibrariesInBuildingOrder = {
    "KxCore",    "KxPersist", "KxApp",   "KxHbd",      "KxBackend",  "KxBo",
    "KxData",    "KxScript",  "UILibrary", "KxControls", "KxDialogs", "KxGrids",
    "KxBizGrids", "KxProfiler", "KxProfilerWindows"};

// The module started on a host thread that then ends, and the process's exit: the libraries start
// in building order before the project attaches, nothing ends with the thread, and the exit
// detaches the project and ends them in reverse, each line written.
TEST(OrvanoModuleStart, EveryLibraryStartsOnceInBuildingOrderBeforeTheProjectAndEndsInReverseAfterIt) {
  TSharedDir shared("kx_OrvanoModuleList");
  const std::filesystem::path dir = shared.Path();
  InProcessOfItsOwn([&] {
    const auto module = CopyModule(dir, 6);
    OnHostThread(module, [](THBDExports& AHbd) {
      char16_t name[100] = {};
      EXPECT_EQ(22, AHbd.GetDriverName(name, 100));
    });
    const std::string logs = Logs(dir);
    EXPECT_EQ(LibrariesInBuildingOrder.size(), LibrarySteps(logs).size()) << "started, not ended\n" << logs;
    EXPECT_EQ(std::string::npos, logs.find("PROCESS_DETACH")) << logs;
  });
  const std::string logs = Logs(dir);
  std::vector<std::string> expected;
  for (const std::string& library : LibrariesInBuildingOrder) expected.push_back("Initialize" + library);
  for (auto library = LibrariesInBuildingOrder.rbegin(); library != LibrariesInBuildingOrder.rend(); ++library)
    expected.push_back("Finalize" + *library);
  EXPECT_EQ(expected, LibrarySteps(logs)) << logs;
  const std::size_t attach = logs.find("PROCESS_ATTACH");
  const std::size_t detach = logs.find("PROCESS_DETACH");
  ASSERT_NE(std::string::npos, attach);
  ASSERT_NE(std::string::npos, detach);
  EXPECT_EQ(1u, Occurrences(logs, "PROCESS_DETACH")) << logs;
  EXPECT_LT(logs.rfind("InitializeKxProfilerWindows"), attach) << "the libraries start before the project";
  EXPECT_GT(logs.find("FinalizeKxProfilerWindows"), detach) << "and end after it";
  EXPECT_EQ(std::string::npos, logs.find("Nastala chyba")) << logs;
}

// A library whose start fails: its failure is logged after its start, the libraries above it start
// all the same, and so do the project and the driver; at the exit every library ends.
TEST(OrvanoModuleStart, AFailingLibraryIsLoggedAndTheStartGoesOn) {
  TSharedDir shared("kx_OrvanoModuleFail");
  const std::filesystem::path dir = shared.Path();
  InProcessOfItsOwn([&] {
    const auto module = CopyModule(dir, 6);
    // The window kernel cannot read the offscreen display's script.
    ::setenv("KESTREL_OFFSCREEN_SCRIPT", (dir / "missing-script").c_str(), 1);
    OnHostThread(module, [](THBDExports& AHbd) {
      char16_t name[100] = {};
      EXPECT_EQ(22, AHbd.GetDriverName(name, 100));
      AHbd.SetExtraProperty(u"RunVisual", u"A");
      EXPECT_EQ(1, AHbd.EditProperties(0)) << "the dialog opens and answers as cancelled";
    });
  });
  const std::string logs = Logs(dir);
  EXPECT_EQ(2 * LibrariesInBuildingOrder.size(), LibrarySteps(logs).size()) << logs;
  const std::size_t failure = logs.find("Nastala chyba (EInOutError)");
  ASSERT_NE(std::string::npos, failure) << logs;
  EXPECT_NE(std::string::npos, logs.find("Cannot read the offscreen script '" + (dir / "missing-script").string() + "'"));
  EXPECT_LT(logs.find("InitializeUILibrary"), failure);
  EXPECT_GT(logs.find("InitializeKxControls"), failure);
  EXPECT_NE(std::string::npos, logs.find("PROCESS_ATTACH"));
  EXPECT_EQ(1u, Occurrences(logs, "Nastala chyba")) << logs;
}

// The driver's visual mode as a host drives it: the module's dialogs answered by a script of key
// strokes on the offscreen display, which the module reads at its start: one module per test,
// started on a host thread in a process of the test's own and ended at that process's exit.
class OrvanoVisual : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeKxCore();
    InitializeKxPersist();
    root_ = std::filesystem::temp_directory_path() / ("kx_OrvanoVisual_" + std::to_string(::getpid()));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(root_);
    FinalizeKxPersist();
    FinalizeKxCore();
  }
  void SetUp() override {
    dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
  }

  String Path(const char* AName) const { return Utf8ToString((dir_ / AName).string()); }
  // Runs ABody in a process of its own (whose folders go when it is done).
  void InChild(const std::function<void()>& ABody) {
    InProcessOfItsOwn([&] {
      ABody();
      std::filesystem::remove_all(root_);
    });
  }
  // Runs AHost in visual mode, in a module of its own, with the module's dialogs answered by
  // AScript; the texts of every dialog the script looked at are in Texts().
  void Visual(std::vector<std::string> AScript, const std::function<void(THBDExports&)>& AHost) {
    Visual(std::move(AScript), std::vector<std::function<void(THBDExports&)>>{AHost});
  }
  // The same with hosts that follow one another, each on a host thread of its own that has ended
  // before the next starts.
  void Visual(std::vector<std::string> AScript, const std::vector<std::function<void(THBDExports&)>>& AHosts) {
    std::ofstream script(dir_ / "script", std::ios::binary);
    for (const std::string& line : AScript) script << line << "\n";
    script.close();
    ::setenv("KESTREL_DISPLAY", "offscreen", 1);
    ::setenv("KESTREL_OFFSCREEN_SCRIPT", (dir_ / "script").c_str(), 1);
    const auto module = CopyModule(dir_ / ("module" + std::to_string(fModules++)), 2);
    for (std::size_t i = 0; i < AHosts.size(); ++i)
      OnHostThread(module, [&](THBDExports& AHbd) {
        if (i == 0) {
          ASSERT_EQ(1, AHbd.SetExtraProperty(u"RunVisual", u"A"));
        }
        AHosts[i](AHbd);
      });
    ::unsetenv("KESTREL_OFFSCREEN_SCRIPT");
  }
  std::string TextsStep() const { return "texts " + (dir_ / "texts").string(); }
  std::string Texts() const { return ReadText(dir_ / "texts"); }

  static void Configure(THBDExports& AHbd, const std::vector<std::pair<String, String>>& ASettings) {
    const TBytes bytes = Settings(ASettings);
    ASSERT_EQ(1, AHbd.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size())));
  }
  static void LoadBlob(THBDExports& AHbd, TKxParameters& AParams) { AParams.LoadFromBytes(BlobOf(AHbd)); }

  static inline std::filesystem::path root_;
  std::filesystem::path dir_;
  int fModules = 0;
};

TEST_F(OrvanoVisual, TheEnteredDesignationNamesTheOrderFile) {
  InChild([&] {
    std::int32_t sent = -1;
    Visual({TextsStep(), "type 42", "key Enter"}, [&](THBDExports& AHbd) {
      Configure(AHbd, {{u"ExportPath", Path("out")}});
      // The extra property is for the non-visual mode only.
      AHbd.SetExtraProperty(u"FileNaming", u"7");
      sent = AHbd.SendPaymentOrder("<Order/>", 8);
    });
    EXPECT_EQ(1, sent);
    const String name = TKxOrvanoHBDriver::PaymentOrderFileName(u"42", Date());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / StringToUtf8(name))) << StringToUtf8(name);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_ / "out"), {}));
    const std::string texts = Texts();
    EXPECT_NE(std::string::npos, texts.find("TKxInputDialog: Parametre výstupu\n")) << texts;
    EXPECT_NE(std::string::npos, texts.find(": Označenie súboru:\n")) << texts;
  });
}

TEST_F(OrvanoVisual, TheChosenStatementIsReceivedAndNamedInTheBlob) {
  InChild([&] {
    std::ofstream(dir_ / "in" / "a-statement.xml") << "<Statement><Line>A</Line></Statement>";
    std::ofstream(dir_ / "in" / "b-statement.xml") << "<Statement><Line>B</Line></Statement>";
    std::ofstream(dir_ / "in" / "notes.txt") << "not offered";
    std::u16string received;
    String named;
    Visual({TextsStep(), "key Enter"}, [&](THBDExports& AHbd) {
      Configure(AHbd, {{u"ImportPath", Path("in")}});
      const std::int32_t size = AHbd.ReceiveBankStatement();
      ASSERT_GT(size, 0);
      received.resize(static_cast<std::size_t>(size) / 2);
      ASSERT_EQ(size, AHbd.GetReceivedData(received.data(), size));
      TKxParameters blob;
      LoadBlob(AHbd, blob);
      named = blob.ParamAsString(u"StatementFileName", u"");
    });
    EXPECT_NE(std::u16string::npos, received.find(u"<Line>A</Line>")) << "the first offered, preselected";
    EXPECT_EQ(Path("in") + u"/a-statement.xml", named);
    EXPECT_NE(std::string::npos, Texts().find("TKxFileSelectionDialog: ")) << Texts();
  });
}

// The module started on a host thread that has ended: the dialogs show on the thread that calls
// next, and on the one after it.
TEST_F(OrvanoVisual, TheDialogsShowOnTheThreadsThatCallAfterTheStartingOneEnded) {
  InChild([&] {
    std::int32_t sent = -1;
    std::int32_t edited = -1;
    Visual({"type 42", "key Enter", TextsStep(), "key Escape"},
           {[&](THBDExports& AHbd) { Configure(AHbd, {{u"ExportPath", Path("out")}}); },
            [&](THBDExports& AHbd) { sent = AHbd.SendPaymentOrder("<Order/>", 8); },
            [&](THBDExports& AHbd) { edited = AHbd.EditProperties(0); }});
    EXPECT_EQ(1, sent);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / StringToUtf8(TKxOrvanoHBDriver::PaymentOrderFileName(u"42", Date()))));
    EXPECT_EQ(1, edited);
    EXPECT_NE(std::string::npos, Texts().find("TKxOrvanoPropertiesDialog: Orvano - nastavenie parametrov\n")) << Texts();
  });
}

// The properties dialog opens on the import page with its first control in tab order, the page
// control, focused: the tab order runs on to the import folder and the command before an import.
TEST_F(OrvanoVisual, EditedSettingsComeBackInTheBlobAndEscapeKeepsIt) {
  InChild([&] {
    const std::vector<std::string> edit = {"key Tab", "type /new/in", "key Tab", "type fetch %2", TextsStep()};
    struct TCase {
      const char* Close;
      const char16_t* ImportPath;
      const char16_t* RunBeforeImport;
    } cases[] = {{"key Enter", u"/new/in", u"fetch %2"}, {"key Escape", u"/x/in", u""}};
    for (const TCase& c : cases) {
      std::vector<std::string> script = edit;
      script.push_back(c.Close);
      String exportPath, importPath, runBeforeImport;
      Visual(script, [&](THBDExports& AHbd) {
        Configure(AHbd, {{u"ExportPath", u"/x/out"}, {u"ImportPath", u"/x/in"}});
        ASSERT_EQ(1, AHbd.EditProperties(0));
        TKxParameters blob;
        LoadBlob(AHbd, blob);
        exportPath = blob.ParamAsString(u"ExportPath", u"-");
        importPath = blob.ParamAsString(u"ImportPath", u"-");
        runBeforeImport = blob.ParamAsString(u"RunBeforeImport", u"");
      });
      EXPECT_EQ(u"/x/out", exportPath) << c.Close;
      EXPECT_EQ(c.ImportPath, importPath) << c.Close;
      EXPECT_EQ(c.RunBeforeImport, runBeforeImport) << c.Close;
    }
    const std::string texts = Texts();
    EXPECT_NE(std::string::npos, texts.find("TKxOrvanoPropertiesDialog: Orvano - nastavenie parametrov\n")) << texts;
    EXPECT_NE(std::string::npos, texts.find("*TKxEdit: fetch %2\n")) << texts;
  });
}

// A host that ends its process while a thread of its own is inside an export that takes time: the
// thread loads the module, calls the export over and over, and the main thread ends the process
// at a moment spread over one call's span. The process ends with the host's status every time: a
// crash or a sanitizer's report shows as another. exit() lets the running call finish, then the
// module ends as always (its log shows every end) after the host's exit handlers: one the host
// registered before the module started is answered as any call. An export the thread calls once
// the end has begun answers 0, and the call the end waits for never comes back. quick_exit and _exit run nothing of the module. An order the
// process ended during is whole in the export folder or not there at all, and a statement is
// handed to the host whole or not at all.
enum class THostEnd { Exit, QuickExit, UnderscoreExit };
enum class TLongExport { Send, Receive, Edit };

// The payment order and the statement: a few hundred kilobytes each.
std::string LargeOrder() {
  std::string order = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Orders>";
  for (int i = 0; order.size() < 300000; ++i)
    order += "<Order n=\"" + std::to_string(i) + "\"><Amount>" + std::to_string(i) + ".50</Amount><Text>Platba č. " +
             std::to_string(i) + "</Text></Order>";
  return order + "</Orders>";
}

std::string LargeStatement() {
  std::string statement = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Statement>";
  for (int i = 0; statement.size() < 300000; ++i) statement += "<Line n=\"" + std::to_string(i) + "\">Platba</Line>";
  return statement + "</Statement>";
}

THBDExports gExitingHost;
std::atomic<bool> gHostEnding{false};

// Runs at the exit before the module's end, though registered before the module started: the
// exports answer as ever.
void ExportsAnswerInAnEarlyExitHandler() {
  char16_t name[100] = {};
  const bool answered = gExitingHost.GetDriverName(name, 100) > 0 && gExitingHost.GetPropertiesSize() > 0 &&
                        ToGUID(gExitingHost.GetDriverID()) != TGUID{};
  if (!answered) std::_Exit(4);
}

// The host's process: see above. AMoment of AMoments: how far into a call the process ends.
[[noreturn]] void HostEndsInsideAnExport(const std::filesystem::path& ADir, TLongExport AExport, THostEnd AEnd,
                                         int AMoment, int AMoments) {
  if (AEnd == THostEnd::Exit) std::atexit(&ExportsAnswerInAnEarlyExitHandler);
  static std::atomic<std::int64_t> span{-1};
  const std::string module = (ADir / "module" / "Orvano.hbd").string();
  InitializeKxCore();
  InitializeKxPersist();
  const TBytes settings =
      Settings({{u"ExportPath", SettingPath(ADir / "out")}, {u"ImportPath", SettingPath(ADir / "in")}});
  FinalizeKxPersist();
  FinalizeKxCore();
  std::thread([&ADir, module, settings, AExport] {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr || !LoadHBDExports(handle, gExitingHost)) std::_Exit(5);
    THBDExports& hbd = gExitingHost;
    hbd.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size()));
    hbd.SetExtraProperty(u"RunVisual", AExport == TLongExport::Edit ? u"A" : u"N");
    hbd.SetExtraProperty(u"FileNaming", u"1");
    hbd.SetExtraProperty(u"ImportFile", SettingPath(ADir / "in" / "statement.xml").c_str());
    const std::string order = LargeOrder();
    std::vector<char16_t> received;
    const auto call = [&] {
      std::int32_t answer = 0;
      switch (AExport) {
        case TLongExport::Send:
          answer = hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()));
          break;
        case TLongExport::Receive:
          if (const std::int32_t size = hbd.ReceiveBankStatement(); size > 0) {
            received.assign(static_cast<std::size_t>(size) / 2, u'\0');
            answer = hbd.GetReceivedData(received.data(), size);
            const std::u16string_view text(received.data(), received.size());
            // Whole or nothing: never a part of the statement.
            if (answer != 0 && (answer != size || text.find(u"</Statement>", text.size() - 40) == text.npos))
              std::_Exit(6);
          }
          break;
        case TLongExport::Edit:
          answer = hbd.EditProperties(0);
          break;
      }
      // Only the module's end answers 0 here.
      if (answer == 0 && !gHostEnding.load()) std::_Exit(7);
      return answer;
    };
    call();
    const auto start = std::chrono::steady_clock::now();
    call();
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    for (;;)
      if (call() == 0) std::this_thread::yield();
  }).detach();
  while (span.load() < 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::microseconds(span.load() * AMoment / AMoments));
  gHostEnding = true;
  constexpr int status = 3;
  switch (AEnd) {
    case THostEnd::Exit:
      std::exit(status);
    case THostEnd::QuickExit:
      std::quick_exit(status);
    case THostEnd::UnderscoreExit:
      ::_exit(status);
  }
  std::abort();
}

TEST(OrvanoModuleExit, AHostEndsWhileItsThreadIsInsideAnExport) {
  struct TCase {
    TLongExport Export;
    THostEnd End;
    int Moments;
  } cases[] = {{TLongExport::Send, THostEnd::Exit, 6},
               {TLongExport::Send, THostEnd::QuickExit, 3},
               {TLongExport::Send, THostEnd::UnderscoreExit, 3},
               {TLongExport::Receive, THostEnd::Exit, 6},
               {TLongExport::Edit, THostEnd::Exit, 6}};
  TSharedDir shared("kx_OrvanoExitInFlight");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The host's offscreen display, where the properties dialog answers as cancelled at once.
  ::setenv("KESTREL_DISPLAY", "offscreen", 1);
  ::unsetenv("KESTREL_OFFSCREEN_SCRIPT");
  const std::string order = LargeOrder();
  std::vector<std::string> expected;
  for (const std::string& library : LibrariesInBuildingOrder) expected.push_back("Initialize" + library);
  for (auto library = LibrariesInBuildingOrder.rbegin(); library != LibrariesInBuildingOrder.rend(); ++library)
    expected.push_back("Finalize" + *library);
  // The test runs again in each process of its own, which only ends its host at its moment.
  const bool child = std::getenv("KX_ORVANO_EXIT_CHILD") != nullptr;
  int run = 0;
  for (const TCase& c : cases)
    for (int moment = 0; moment < c.Moments; ++moment) {
      const std::filesystem::path dir = shared.Path() / std::to_string(run++);
      const std::string what = "case " + std::to_string(static_cast<int>(c.Export)) + "/" +
                               std::to_string(static_cast<int>(c.End)) + ", moment " + std::to_string(moment);
      if (!child) {
        // The module linked, not copied: a fresh process loads it afresh all the same.
        std::filesystem::create_directories(dir / "module" / "logs");
        std::error_code linked;
        std::filesystem::create_hard_link(KX_HBD_MODULE, dir / "module" / "Orvano.hbd", linked);
        if (linked) std::filesystem::copy_file(KX_HBD_MODULE, dir / "module" / "Orvano.hbd");
        std::filesystem::copy(std::filesystem::path(KX_HBD_MODULE).parent_path() / "Styles", dir / "module" / "Styles",
                              std::filesystem::copy_options::recursive);
        std::ofstream(dir / "module" / "KESTREL.CFG")
            << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "module" / "logs").string()
            << "\r\n[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=6\r\n";
        std::filesystem::create_directories(dir / "out");
        std::filesystem::create_directories(dir / "in");
        std::ofstream(dir / "in" / "statement.xml", std::ios::binary) << LargeStatement();
      }
      ::setenv("KX_ORVANO_EXIT_CHILD", "1", 1);
      // One statement for the test and its processes: a process of its own finds its moment by it.
      EXPECT_EXIT(HostEndsInsideAnExport(dir, c.Export, c.End, moment, c.Moments), ::testing::ExitedWithCode(3), "")
          << what;
      ::unsetenv("KX_ORVANO_EXIT_CHILD");
      if (child) continue;
      const std::vector<std::filesystem::path> written = FolderEntries(dir / "out");
      EXPECT_LE(written.size(), 1u) << what << ": nothing but the order's file";
      for (const std::filesystem::path& file : written) {
        std::string why;
        EXPECT_TRUE(SameXml(order, ReadText(file), why)) << what << ": the order whole, " << why;
      }
      const std::string logs = Logs(dir / "module");
      if (c.End == THostEnd::Exit) {
        EXPECT_EQ(expected, LibrarySteps(logs)) << what << "\n" << logs;
        EXPECT_EQ(1u, Occurrences(logs, "PROCESS_DETACH")) << what << "\n" << logs;
      } else {
        EXPECT_EQ(LibrariesInBuildingOrder.size(), LibrarySteps(logs).size()) << what << ": nothing ended\n" << logs;
        EXPECT_EQ(0u, Occurrences(logs, "PROCESS_DETACH")) << what << "\n" << logs;
      }
      EXPECT_EQ(0u, Occurrences(logs, "Nastala chyba")) << what << "\n" << logs;
      std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace kx
