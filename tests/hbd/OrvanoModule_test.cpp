// The built module as a host loads it: dlopen, the 13 exports looked up by name, and nothing
// else to reach it by. The dialogs seam inside the module is the headless one, so visual runs
// answer as cancelled.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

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

// A copy of the module with the operator's log configuration beside it: why an order answered 0
// is in the module's log.
TEST(OrvanoModuleLog, NonVisualFailuresReachTheModulesLog) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx_OrvanoModuleLog_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "logs");
  std::filesystem::copy_file(KX_HBD_MODULE, dir / "Orvano.hbd");
  std::ofstream(dir / "KESTREL.CFG") << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "logs").string()
                                      << "\r\n[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=2\r\n";
  void* module = dlopen((dir / "Orvano.hbd").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, module) << dlerror();
  THBDExports hbd;
  ASSERT_TRUE(LoadHBDExports(module, hbd));
  ASSERT_EQ(1, hbd.InitDriverProperties(nullptr, 0));
  hbd.SetExtraProperty(u"FileNaming", u"../escape");
  EXPECT_EQ(0, hbd.SendPaymentOrder("<a/>", 4));
  // The file appears when the entry is written; nothing else writes into the folder.
  std::string logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs")) logs += ReadText(entry.path());
  EXPECT_NE(std::string::npos, logs.find("Označenie súboru '../escape' obsahuje nepovolený znak.")) << logs;
  dlclose(module);
  std::filesystem::remove_all(dir);
}

std::size_t Occurrences(const std::string& AText, const std::string& AWhat) {
  std::size_t count = 0;
  for (std::size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1)) ++count;
  return count;
}

// A host that loads, uses and unloads the module on a thread of its own, twenty times: every
// start attaches the module's project, every end of that thread detaches it, and no thread of the
// module outlives it.
TEST(OrvanoModuleStart, EachLoadAttachesAndEachEndDetachesWithoutThreadsLeft) {
  const auto dir = std::filesystem::temp_directory_path() / ("kx_OrvanoModuleStart_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "logs");
  std::filesystem::copy_file(KX_HBD_MODULE, dir / "Orvano.hbd");
  std::ofstream(dir / "KESTREL.CFG") << "[Client]\r\n[Server]\r\n[Logs]\r\nLogsDirectory=" << (dir / "logs").string()
                                      << "\r\n[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=6\r\n";
  const std::string path = (dir / "Orvano.hbd").string();
  const std::size_t threads = ThreadCount();
  constexpr int cycles = 20;
  for (int i = 0; i < cycles; ++i) {
    std::thread host([&path] {
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(nullptr, module) << dlerror();
      THBDExports hbd;
      ASSERT_TRUE(LoadHBDExports(module, hbd));
      char16_t name[100] = {};
      EXPECT_GT(hbd.GetDriverName(name, 100), 0);
      dlclose(module);
    });
    host.join();
    EXPECT_EQ(threads, SettledThreadCount(threads)) << "cycle " << i;
  }
  std::string logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs")) logs += ReadText(entry.path());
  EXPECT_EQ(std::size_t{cycles}, Occurrences(logs, "PROCESS_ATTACH")) << logs;
  EXPECT_EQ(std::size_t{cycles}, Occurrences(logs, "ProcessAttach()"));
  EXPECT_EQ(std::size_t{cycles}, Occurrences(logs, "<-- (ProcessAttach)"));
  EXPECT_EQ(std::size_t{cycles}, Occurrences(logs, "PROCESS_DETACH"));
  EXPECT_EQ(0u, Occurrences(logs, "Nastala chyba")) << logs;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kx
