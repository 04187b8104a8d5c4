// The built module as a host written from its C header alone loads it: dlopen, the exports looked
// up by name with the header's types, the process's current folder a temporary one, and no lock of
// the host's own around calls made from several threads. The host takes the header's types alone
// (ORVANO_HBD_NO_PROTOTYPES), as one that names its pointers after the exports does.
#define ORVANO_HBD_NO_PROTOTYPES
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessWatch.h"
#include "Rights.h"
#include "core/KxCoreStartup.h"
#include "orvano/hbd.h"
#include "persist/KxPersistStartup.h"

// The header's declarations stay out with the macro: a host's own GetDriverName is no clash.
static TKxHBDGetDriverName* GetDriverName = nullptr;
#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

// Whether a child process of this process runs (of any of its threads).
bool HasChild() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    long pid = 0;
    if (children >> pid) return true;
  }
  return false;
}

// The bytes this process has read so far (the kernel's count, every thread's reads).
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

// The exports as a host that includes only orvano/hbd.h declares its pointers.
struct THostExports {
  TKxHBDGetDriverName* GetDriverName = nullptr;
  TKxHBDInitDriverProperties* InitDriverProperties = nullptr;
  TKxHBDGetPropertiesSize* GetPropertiesSize = nullptr;
  TKxHBDGetPropertiesData* GetPropertiesData = nullptr;
  TKxHBDSendPaymentOrder* SendPaymentOrder = nullptr;
  TKxHBDReceiveBankStatement* ReceiveBankStatement = nullptr;
  TKxHBDGetReceivedData* GetReceivedData = nullptr;
  TKxHBDSetExtraProperty* SetExtraProperty = nullptr;
  TKxHBDEditProperties* EditProperties = nullptr;
};

template <typename T>
bool Find(void* AModule, const char* AName, T& AFunction) {
  void* symbol = dlsym(AModule, AName);
  AFunction = reinterpret_cast<T>(symbol);
  return symbol != nullptr;
}

constexpr const char* Order = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order><Row>1</Row></Order>\n";

std::string ReadText(const std::filesystem::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < AText.size()) {
    std::size_t end = AText.find('\n', from);
    if (end == std::string::npos) end = AText.size();
    lines.push_back(AText.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::vector<std::string> Entries(const std::filesystem::path& AFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder)) names.push_back(entry.path().filename());
  return names;
}

class HostApiFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test's own framework, for the settings it writes.
    InitializeKxCore();
    InitializeKxPersist();
    // The script docs/host-api.md gives for making settings without a person, read by the module
    // once, when it makes its display at its first call.
    // (Not in a test's process of its own, which shows no dialog and ends without removing it.)
    if (std::getenv(kSharedDir) == nullptr) {
      script_ = std::filesystem::temp_directory_path() / ("kx_HostApi_script_" + std::to_string(::getpid()));
      std::ofstream(script_) << "# the payment orders' tab, its export folder\n"
                                "key Left\nkey Tab\ntype /srv/bank/out/\n"
                                "# back to the tab row, the statements' tab, its import folder\n"
                                "key Shift+Tab\nkey Right\nkey Tab\ntype /srv/bank/in/\nkey Enter\n";
      ::setenv("KESTREL_OFFSCREEN_SCRIPT", script_.c_str(), 1);
    }
    module_ = dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module_) << dlerror();
    ASSERT_TRUE(Find(module_, "GetDriverName", GetDriverName) && Find(module_, "GetDriverName", hbd_.GetDriverName) &&
                Find(module_, "InitDriverProperties", hbd_.InitDriverProperties) &&
                Find(module_, "GetPropertiesSize", hbd_.GetPropertiesSize) &&
                Find(module_, "GetPropertiesData", hbd_.GetPropertiesData) &&
                Find(module_, "SendPaymentOrder", hbd_.SendPaymentOrder) &&
                Find(module_, "ReceiveBankStatement", hbd_.ReceiveBankStatement) &&
                Find(module_, "GetReceivedData", hbd_.GetReceivedData) &&
                Find(module_, "SetExtraProperty", hbd_.SetExtraProperty) &&
                Find(module_, "EditProperties", hbd_.EditProperties));
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) dlclose(module_);
    module_ = nullptr;
    if (!script_.empty()) std::filesystem::remove(script_);
    FinalizeKxPersist();
    FinalizeKxCore();
  }
  // A temporary folder is the process's current one, with out/, in/ and the reasons file named.
  void SetUp() override {
    ASSERT_NE(nullptr, module_);
    // A test run again in a process of its own works in its parent's folder.
    const char* shared = std::getenv(kSharedDir);
    dir_ = shared != nullptr
               ? std::filesystem::path(shared)
               : std::filesystem::temp_directory_path() /
                     ("kx_HostApi_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "cwd");
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::create_directories(dir_ / "in");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_ / "cwd");
    Extra(u"RunVisual", u"N");
    Extra(u"FileNaming", u"7");
    Extra(u"ImportFile", u"");
    Extra(u"ErrorMessagesFile", Utf8ToString((dir_ / "reasons").string()));
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    Extra(u"ErrorMessagesFile", u"");
    std::filesystem::remove_all(dir_);
  }

  static void Extra(const String& AName, const String& AValue) {
    ASSERT_EQ(1, hbd_.SetExtraProperty(AName.c_str(), AValue.c_str()));
  }
  TBytes Settings(bool AWithFolders, const String& AAfterExport = u"") const {
    TKxParameters params;
    if (AWithFolders) {
      params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(Utf8ToString((dir_ / "out").string() + "/"));
      params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(Utf8ToString((dir_ / "in").string() + "/"));
    }
    if (!AAfterExport.empty()) params.GetOrCreateParam(dtString, u"RunAfterExport")->SetAsString(AAfterExport);
    return params.SaveToBytes();
  }
  static std::int32_t Init(const TBytes& ABlob) {
    return hbd_.InitDriverProperties(ABlob.data(), static_cast<std::int32_t>(ABlob.size()));
  }
  static TBytes Blob() {
    TBytes bytes(static_cast<std::size_t>(hbd_.GetPropertiesSize()));
    bytes.resize(static_cast<std::size_t>(hbd_.GetPropertiesData(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
    return bytes;
  }
  static std::int32_t Send() { return hbd_.SendPaymentOrder(Order, static_cast<std::int32_t>(std::strlen(Order))); }
  std::string Reasons() const { return ReadText(dir_ / "reasons"); }
  void WriteStatement() const {
    std::ofstream(dir_ / "in" / "st.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statement><Line>1</Line></Statement>\n";
  }

  static constexpr const char* kSharedDir = "KX_HOST_API_DIR";
  static inline void* module_ = nullptr;
  static inline std::filesystem::path script_;
  static inline THostExports hbd_;
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

using HostApi = HostApiFixture;

// No export folder: no blob at all, a single byte (of which the object stream reads nothing, so
// it is no settings, as an empty blob), and settings without one. Each send answers 0 with its
// reason, and nothing is written into the current folder.
TEST_F(HostApi, ASendWithoutAnExportFolderAnswersZeroWithItsReason) {
  const TBytes noFolders = Settings(false);
  ASSERT_EQ(1, hbd_.InitDriverProperties(nullptr, 0));
  const TBytes fresh = Blob();
  const unsigned char firstByte[] = {noFolders[0]};
  const unsigned char otherByte[] = {static_cast<unsigned char>(noFolders[0] ^ 0x80)};
  struct Case {
    const char* What;
    const void* Data;
    std::int32_t Size;
    // The blob handed back after InitDriverProperties: the fresh one of no settings (else not compared).
    bool Fresh;
  };
  for (const Case& c : {Case{"no settings", nullptr, 0, true}, Case{"the first byte of settings", firstByte, 1, true},
                        Case{"one other byte", otherByte, 1, true},
                        Case{"settings without folders", noFolders.data(), static_cast<std::int32_t>(noFolders.size()),
                             false}}) {
    std::filesystem::remove(dir_ / "reasons");
    ASSERT_EQ(1, hbd_.InitDriverProperties(c.Data, c.Size)) << c.What;
    if (c.Fresh) EXPECT_EQ(fresh, Blob()) << c.What;
    EXPECT_EQ(0, Send()) << c.What;
    EXPECT_EQ("Adresár pre export nie je nastavený, preto sa nedá v operácii pokračovať.\n", Reasons()) << c.What;
    EXPECT_TRUE(Entries(dir_ / "cwd").empty()) << c.What;
  }
  // The same host with a folder set: the order is written there, and only there.
  ASSERT_EQ(1, Init(Settings(true)));
  std::filesystem::remove(dir_ / "reasons");
  EXPECT_EQ(1, Send());
  EXPECT_EQ(std::vector<std::string>{}, Entries(dir_ / "cwd"));
  EXPECT_EQ(1u, Entries(dir_ / "out").size());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "reasons"));
}

TEST_F(HostApi, ANonVisualReceiveWithNoStatementNamedSaysSo) {
  ASSERT_EQ(1, Init(Settings(true)));
  EXPECT_EQ(0, hbd_.ReceiveBankStatement());
  EXPECT_EQ("Univerzálny XML export: Súbor výpisu nie je zadaný.\n", Reasons());
}

// Bytes the module cannot read as its settings are kept as they came (another version's settings
// survive being handed back), and every call that needs them says once, in one line, that they
// could not be read and what is wrong with them, never the object stream's bare error.
TEST_F(HostApi, UnreadableSettingsAreKeptAndEachFailingCallSaysWhy) {
  const TBytes good = Settings(true);
  const TBytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  TBytes random(64);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i * 131 + 17);
  const std::string text = "[Settings]\nExportPath=/tmp/\n";
  const TBytes foreign(text.begin(), text.end());
  WriteStatement();
  Extra(u"ImportFile", Utf8ToString((dir_ / "in" / "st.xml").string()));
  struct Case {
    const char* What;
    const TBytes& Blob;
    std::string Cause;
  };
  for (const Case& c : {Case{"truncated", truncated, "údaje sú neúplné"},
                        Case{"random", random, "nie sú to nastavenia tohto ovládača"},
                        Case{"foreign", foreign, "nie sú to nastavenia tohto ovládača"}}) {
    std::filesystem::remove(dir_ / "reasons");
    EXPECT_EQ(0, Init(c.Blob)) << c.What;
    EXPECT_EQ(c.Blob, Blob()) << c.What << ": the bytes are kept";
    EXPECT_EQ(0, Send()) << c.What;
    EXPECT_EQ(0, hbd_.ReceiveBankStatement()) << c.What;
    const std::vector<std::string> lines = Lines(Reasons());
    ASSERT_EQ(3u, lines.size()) << c.What << ": one line for each call\n" << Reasons();
    const std::string expected = "Nastavenia ovládača (" + std::to_string(c.Blob.size()) + " B) sa nedajú prečítať: ";
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.starts_with(expected)) << c.What << ": " << line;
      const std::string cause = line.substr(std::min(expected.size(), line.size()));
      EXPECT_EQ(c.Cause + ".", cause) << c.What;
      EXPECT_EQ(std::string::npos, line.find("Perzistentná trieda")) << line;
    }
    EXPECT_TRUE(Entries(dir_ / "cwd").empty()) << c.What;
  }
}

// A host without a person makes its settings with the offscreen display's script: the dialog's
// OK saves the folders the script typed.
// The dialog shows on whichever thread calls, while the thread that called first (this one) lives.
TEST_F(HostApi, TheOffscreenScriptMakesTheSettingsFromASecondThread) {
  ASSERT_EQ(1, Init(Settings(false)));
  std::int32_t edited = -1;
  std::thread([&] { edited = hbd_.EditProperties(0); }).join();
  ASSERT_EQ(1, edited) << Reasons();
  TKxParameters settings;
  settings.LoadFromBytes(Blob());
  EXPECT_EQ(u"/srv/bank/out/", settings.ParamAsString(u"ExportPath", u""));
  EXPECT_EQ(u"/srv/bank/in/", settings.ParamAsString(u"ImportPath", u""));
  // The script is spent: the next dialog answers as cancelled and the blob stays.
  const TBytes saved = Blob();
  ASSERT_EQ(1, hbd_.EditProperties(0));
  EXPECT_EQ(saved, Blob());
  // A visual send from another thread again: its dialog shows and is cancelled, which answers 0
  // with no reason (a call that could not show it would give one).
  ASSERT_EQ(1, Init(Settings(true)));
  Extra(u"RunVisual", u"A");
  std::int32_t sent = -1;
  std::thread([&] { sent = Send(); }).join();
  Extra(u"RunVisual", u"N");
  EXPECT_EQ(0, sent);
  EXPECT_EQ("", Reasons());
  EXPECT_TRUE(Entries(dir_ / "out").empty());
}

// A FIFO named as the statement is refused for what it is, and no call waits on it: the receive
// answers, and another thread's GetDriverName made meanwhile answers, without a writer ever
// opening the FIFO. (Were the receive to wait on the FIFO's opening, the guard below opens it for
// writing once the wait's bound (WaitBound) has passed, which releases it, and says which call waited.)
TEST_F(HostApi, AFifoAsTheStatementIsRefusedAndNoCallWaits) {
  const std::filesystem::path fifo = dir_ / "in" / "fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(1, Init(Settings(true)));
  Extra(u"ImportFile", Utf8ToString(fifo.string()));
  std::atomic<bool> received{false};
  std::atomic<bool> named{false};
  std::int32_t result = -1;
  std::int32_t nameResult = 0;
  std::thread receive([&] {
    result = hbd_.ReceiveBankStatement();
    received = true;
  });
  std::thread name([&] {
    char16_t text[64];
    nameResult = GetDriverName(text, static_cast<std::int32_t>(sizeof text));
    named = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + test::WaitBound;
  while (!(received && named) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool receiveReturned = received;
  const bool nameReturned = named;
  if (!receiveReturned || !nameReturned) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  receive.join();
  name.join();
  EXPECT_EQ(0, result);
  EXPECT_TRUE(receiveReturned) << "the receive waited on the FIFO until a writer opened it";
  EXPECT_EQ(22, nameResult);
  EXPECT_TRUE(nameReturned) << "GetDriverName waited behind the receive until a writer opened the FIFO";
  EXPECT_EQ("Univerzálny XML export: Súbor '" + fifo.string() + "' nie je obyčajný súbor, ale pomenovaná rúra (FIFO).\n",
            Reasons());
}

// The calling thread's effective capabilities (a thread's own: the process's other threads keep
// theirs) with those in AWithout taken out, until it is destroyed. Root without the capability to
// override file modes is held to them as their owner is: a file it made read-only is one it may
// not write.
class TThreadWithout {
 public:
  explicit TThreadWithout(std::initializer_list<int> AWithout) {
    if (!Get(fKept)) return;
    Caps less = fKept;
    for (const int capability : AWithout) less[capability / 32].effective &= ~(1u << (capability % 32));
    Caps now{};
    fDone = Set(less) && Get(now);
    for (const int capability : AWithout)
      fDone = fDone && (now[capability / 32].effective & (1u << (capability % 32))) == 0;
  }
  ~TThreadWithout() { Set(fKept); }
  TThreadWithout(const TThreadWithout&) = delete;
  TThreadWithout& operator=(const TThreadWithout&) = delete;
  bool Done() const { return fDone; }

 private:
  using Caps = std::array<__user_cap_data_struct, 2>;
  static bool Get(Caps& ACaps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, ACaps.data()) == 0;
  }
  static bool Set(Caps& ACaps) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, ACaps.data()) == 0;
  }
  Caps fKept{};
  bool fDone = false;
};

// "StatementFileReport" naming a file the module may not write (another user's, which root can
// make, or its own read-only one) fails the receive with the reason; nothing is handed over, and
// the file keeps what it held. The receive runs on a thread without the capability to override
// file modes, which root has: as any user, the file's owner and mode alone refuse the write. The
// capability to read and search every folder stays: the folders above the test's own may be closed
// to all but their owner, who need not be this user, and the statement must be read for the
// report to be reached at all.
TEST_F(HostApi, AStatementFileReportThatCannotBeWrittenFailsTheReceive) {
  WriteStatement();
  const std::filesystem::path report = dir_ / "report";
  std::ofstream(report) << "an earlier receive's statement";
  // Another user's where this user may give files away (root), else its own read-only one.
  const bool theirs = kx::test::WhyNoChown(dir_).empty();
  if (theirs) ASSERT_EQ(0, ::chown(report.c_str(), kx::test::OtherUser, kx::test::OtherGroup));
  ::chmod(report.c_str(), theirs ? 0644 : 0444);
  ASSERT_EQ(1, Init(Settings(true)));
  Extra(u"ImportFile", Utf8ToString((dir_ / "in" / "st.xml").string()));
  Extra(u"StatementFileReport", Utf8ToString(report.string()));
  std::int32_t result = -1;
  bool held = false;
  std::thread([&] {
    const TThreadWithout modes({CAP_DAC_OVERRIDE, CAP_FOWNER});
    held = modes.Done();
    if (held) result = hbd_.ReceiveBankStatement();
  }).join();
  Extra(u"StatementFileReport", u"");
  ASSERT_TRUE(held) << "the thread kept the capability to override file modes";
  EXPECT_EQ(0, result);
  EXPECT_EQ("The statement file's name could not be written into " + report.string() + ": Permission denied\n",
            Reasons());
  EXPECT_EQ("an earlier receive's statement", ReadText(report));
}

// An order or statement beyond what the 32-bit sizes carry is refused at once with the reason: an
// order of 2 GiB or more reaches the module with a negative size, as InitDriverProperties tells.
TEST_F(HostApi, WhatTheSizesCannotCarryIsRefusedWithTheReason) {
  ASSERT_EQ(1, Init(Settings(true)));
  const std::int32_t wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(3u << 30));
  EXPECT_EQ(0, hbd_.SendPaymentOrder(Order, wrapped));
  EXPECT_EQ(0, hbd_.InitDriverProperties(Order, wrapped));
  EXPECT_EQ("Invalid buffer or size passed to the driver.\nInvalid buffer or size passed to the driver.\n", Reasons());
  // A statement file beyond 2 GiB (sparse: nothing of it is on the disk) is refused before it is
  // read.
  const std::filesystem::path big = dir_ / "in" / "big.xml";
  std::ofstream(big) << "<S>";
  std::filesystem::resize_file(big, (std::uintmax_t{1} << 31) + 16);
  std::filesystem::remove(dir_ / "reasons");
  Extra(u"ImportFile", Utf8ToString(big.string()));
  const long long readBefore = BytesRead();
  EXPECT_EQ(0, hbd_.ReceiveBankStatement());
  EXPECT_LT(BytesRead() - readBefore, 64LL << 20) << "bytes read by the refused receive";
  EXPECT_EQ("Univerzálny XML export: Súbor '" + big.string() +
                "' je väčší, ako môže mať výpis (najviac 2147483647 bajtov).\n",
            Reasons());
  // A path with half of a surrogate pair alone names no file: refused, never turned into another.
  const String lone = Utf8ToString((dir_ / "in").string() + "/") + String(1, char16_t(0xDBFF)) + u".xml";
  std::filesystem::remove(dir_ / "reasons");
  Extra(u"ImportFile", lone);
  EXPECT_EQ(0, hbd_.ReceiveBankStatement());
  EXPECT_EQ("Univerzálny XML export: Cesta '" + StringToUtf8(lone) + "' obsahuje neplatný znak (polovicu páru UTF-16).\n",
            Reasons());
}

// A failed system call's reason carries the system's cause after the driver's text.
TEST_F(HostApi, AFailedSystemCallsReasonCarriesItsCause) {
  ASSERT_EQ(1, Init(Settings(true)));
  std::filesystem::remove_all(dir_ / "out");
  EXPECT_EQ(0, Send());
  const std::string order = (dir_ / "out").string() + "/0007";
  const std::string reasons = Reasons();
  EXPECT_TRUE(reasons.starts_with("Súbor '" + order)) << reasons;
  EXPECT_TRUE(reasons.ends_with(".XML' sa nedá vytvoriť: No such file or directory\n")) << reasons;
}

// How a host in a process of its own ended: AHost's answer as its exit status, or 128 and the
// signal that ended it. The process is forked while no other thread is inside a call, as the page
// allows, so that a limit it sets on itself stays its own.
template <typename THost>
int InProcessOfItsOwn(THost AHost) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A hang ends as SIGALRM, which the expectations refuse.
    ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
    std::_Exit(AHost());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// An order of about ABytes of text.
std::string LargeOrder(std::size_t ABytes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order><Row>" + std::string(ABytes, 'x') + "</Row></Order>\n";
}

// A limit the host's process keeps (ulimit -f, LimitFSIZE=) is a write that fails, never the
// host's death by SIGXFSZ (status 153), whatever the module writes beyond it: the order (answer
// 0, its reason, nothing left in the export folder), a reason into a reasons file at the limit
// (answer 0, the file as it was) and a command's output relayed to a descriptor 2 at the limit
// (answer 1, the file as it was). A reason that would only partly fit below the limit is not
// written either: the file never ends in half a line.
TEST_F(HostApi, AFileSizeLimitIsAFailedWriteNeverTheHostsDeath) {
  constexpr rlim_t kLimit = 16384;
  struct TCase {
    const char* What;
    bool Send;
    const char* Command;  // "RunAfterExport"
    bool ErrorAtLimit;    // descriptor 2 is a file at the limit
    int Answer;
    const char* Reason;    // nullptr: the reasons file stays as it was (Filled bytes)
    std::size_t Filled = kLimit;
    // The reasons file on a small disk of its own in memory, full, instead of the limit.
    bool FullDisk = false;
  };
  const TCase cases[] = {
      {"a send of an order beyond the limit", true, "", false, 0, ".XML' sa nedá vytvoriť: File too large\n"},
      {"a failing receive, its reasons file at the limit", false, "", false, 0, nullptr},
      {"a failing receive, its reasons file short of the limit by less than a line", false, "", false, 0, nullptr,
       kLimit - 8},
      {"a send whose command writes to a descriptor 2 at the limit", true, "sh -c \"echo out; echo err >&2\"", true,
       1, nullptr},
      {"a failing receive, its reasons file on a full disk", false, "", false, 0, nullptr, 4090, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    std::filesystem::remove(dir_ / "reasons");
    const std::filesystem::path disk = dir_ / "disk";
    if (c.FullDisk) {
      // Two pages: the reasons file's first, which its line would cross, and a filler's.
      std::filesystem::create_directories(disk);
      if (const std::string why = test::MountSmallDisk(disk, "8k"); !why.empty()) {
        std::printf("[ SKIPPED  ] %s: %s\n", c.What, why.c_str());
        continue;
      }
      std::filesystem::create_symlink(disk / "reasons", dir_ / "reasons");
    }
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> mounted(
        c.FullDisk ? &disk : nullptr, [](const std::filesystem::path* AFolder) { ::umount2(AFolder->c_str(), MNT_DETACH); });
    if (c.Reason == nullptr) std::ofstream(dir_ / "reasons") << std::string(c.Filled, 'r');
    if (c.FullDisk) std::ofstream(disk / "filler") << std::string(4096, 'f');
    const std::filesystem::path error = dir_ / "error";
    std::ofstream(error) << std::string(kLimit, 'e');
    ASSERT_EQ(1, Init(Settings(true, Utf8ToString(c.Command))));
    const std::string order = c.Send && c.Reason != nullptr ? LargeOrder(4 * kLimit) : std::string(Order);
    const int ended = InProcessOfItsOwn([&] {
      const rlimit limit{kLimit, kLimit};
      if (!c.FullDisk && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
      if (c.ErrorAtLimit) {
        const int fd = ::open(error.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::dup2(fd, 2) != 2) return 101;
      }
      return c.Send ? hbd_.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()))
                    : hbd_.ReceiveBankStatement();
    });
    EXPECT_EQ(c.Answer, ended) << "153 is SIGXFSZ's death";
    if (c.Reason != nullptr) {
      EXPECT_TRUE(Reasons().ends_with(c.Reason)) << Reasons();
      EXPECT_TRUE(Entries(dir_ / "out").empty()) << "a part of the order was left";
    } else {
      EXPECT_EQ(std::string(c.Filled, 'r'), Reasons());
    }
    EXPECT_EQ(kLimit, std::filesystem::file_size(error));
    std::filesystem::remove(dir_ / "reasons");
  }
}

// A command's output goes to the host's descriptor 2 under the rule of the module's own texts:
// never into a data file (a host that closed its descriptor 2 or 1 and then opened an order or a
// statement), which stays byte for byte, while any other file gets it.
TEST_F(HostApi, ACommandsOutputNeverLandsInADataFile) {
  WriteStatement();
  ASSERT_EQ(1, Init(Settings(true, u"sh -c \"echo out; echo err >&2\"")));
  ASSERT_EQ(1, Send());
  const std::vector<std::string> written = Entries(dir_ / "out");
  ASSERT_EQ(1u, written.size());
  struct TCase {
    const char* What;
    std::filesystem::path File;
    int Descriptor;
    bool Gets;
  };
  const TCase cases[] = {
      {"descriptor 2, the order written last", dir_ / "out" / written[0], 2, false},
      {"descriptor 2, a statement of the import folder", dir_ / "in" / "st.xml", 2, false},
      {"descriptor 1, the order written last", dir_ / "out" / written[0], 1, false},
      {"descriptor 2, a file of no transfer", dir_ / "log.txt", 2, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::ofstream(dir_ / "log.txt", std::ios::trunc) << "log\n";
    const std::string before = ReadText(c.File);
    const int ended = InProcessOfItsOwn([&] {
      const int fd = ::open(c.File.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || ::dup2(fd, c.Descriptor) != c.Descriptor) return 100;
      hbd_.SetExtraProperty(u"FileNaming", u"8");
      return Send();
    });
    EXPECT_EQ(1, ended);
    EXPECT_EQ(c.Gets ? before + "out\nerr\n" : before, ReadText(c.File));
  }
}

// Runs AWork on a thread of its own whose stack is AStackSize bytes, and waits for it; false when
// no such thread could be made.
bool OnThreadWithStack(std::size_t AStackSize, const std::function<void()>& AWork) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool made =
      ::pthread_attr_setstacksize(&attributes, AStackSize) == 0 &&
      ::pthread_create(
          &thread, &attributes,
          [](void* AWork) -> void* {
            (*static_cast<const std::function<void()>*>(AWork))();
            return nullptr;
          },
          const_cast<std::function<void()>*>(&AWork)) == 0;
  ::pthread_attr_destroy(&attributes);
  if (made) ::pthread_join(thread, nullptr);
  return made;
}

// EditProperties on a host thread whose stack is smaller than the page states answers 0 with the
// reason, never a crash (SIGSEGV: 139, or the sanitizer's stack overflow), in a process of its own;
// the module started earlier, on a thread with room. Down to the least stack a thread may have
// (PTHREAD_STACK_MIN), where the reason's own writing does not fit: a long name of the reasons file
// to resolve, or none (the refusal is then raised and caught all the same).
TEST_F(HostApi, EditPropertiesOnAThreadWithTooSmallAStackAnswersZeroWithTheReason) {
  ASSERT_EQ(1, Init(Settings(false)));
  std::filesystem::create_directory(dir_ / "d");
  std::string longName = dir_.string() + "/";
  for (int i = 0; i < 300; ++i) longName += "d/../";
  longName += "reasons";
  struct TCase {
    std::size_t StackKiB;
    const char* Reasons;  // "ErrorMessagesFile"; nullptr: the fixture's, "": none
  };
  const TCase cases[] = {
      {80, nullptr}, {16, nullptr}, {24, nullptr}, {16, longName.c_str()}, {32, longName.c_str()}, {16, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.StackKiB) + " KiB, reasons file " +
                 (c.Reasons == nullptr ? "short" : *c.Reasons == '\0' ? "none" : "long"));
    std::filesystem::remove(dir_ / "reasons");
    const int ended = InProcessOfItsOwn([&] {
      if (c.Reasons != nullptr) Extra(u"ErrorMessagesFile", Utf8ToString(c.Reasons));
      std::int32_t answer = -1;
      const std::size_t stack = std::max<std::size_t>(c.StackKiB << 10, PTHREAD_STACK_MIN);
      if (!OnThreadWithStack(stack, [&] { answer = hbd_.EditProperties(0); })) return 100;
      return answer;
    });
    EXPECT_EQ(0, ended);
    if (c.Reasons != nullptr && *c.Reasons == '\0') {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "reasons"));
      continue;
    }
    EXPECT_TRUE(Reasons().starts_with("The driver's settings could not be shown: the properties dialog needs 256 KiB "
                                      "of the calling thread's stack, and "))
        << Reasons();
  }
}

// Whatever the host's descriptors lead to, the module's writes neither wait nor end the host: a
// descriptor 2 whose pipe no one reads takes what it holds of a chatty command's output (more than
// a pipe holds), and the send answers, as does another thread's call that waits behind it; a pipe
// whose reader is gone, as descriptor 2, the reasons file or any report (named as /proc/self/fd/N,
// the page's own form), is a write that fails, never SIGPIPE (141: the host's death).
TEST_F(HostApi, AFullOrReaderlessPipeNeverHoldsUpOrEndsTheHost) {
  WriteStatement();
  ASSERT_EQ(1, Init(Settings(true, u"head -c 1000000 /dev/zero")));
  struct TCase {
    const char* What;
    bool ReaderGone;
    const char16_t* Named;  // the property that names the pipe; nullptr: it is descriptor 2
    const char* Reason;     // a receive's reason in the reasons file; nullptr: a send, which answers 1
  };
  const TCase cases[] = {
      {"descriptor 2 a pipe no one reads", false, nullptr, nullptr},
      {"descriptor 2 a pipe whose reader is gone", true, nullptr, nullptr},
      {"the reasons file", true, u"ErrorMessagesFile", ""},
      {"the statement file's name", true, u"StatementFileReport", "name"},
      {"the statement file's identity", true, u"StatementFileIdentityReport", "identity"},
      {"the statement file's state", true, u"StatementFileStateReport", "state"},
      {"the statement file's digest", true, u"StatementFileDigestReport", "digest"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir_ / "reasons");
    int ends[2];
    ASSERT_EQ(0, ::pipe2(ends, O_CLOEXEC));
    const std::string named = "/proc/self/fd/" + std::to_string(ends[1]);
    // Gone from every process, this one too.
    if (c.ReaderGone) ::close(std::exchange(ends[0], -1));
    const int ended = InProcessOfItsOwn([&] {
      if (c.Named == nullptr && ::dup2(ends[1], 2) != 2) return 100;
      // The reasons file gets a line from a receive of no statement.
      const bool fails = c.Reason != nullptr && *c.Reason == '\0';
      Extra(u"ImportFile", Utf8ToString((dir_ / "in" / (fails ? "none.xml" : "st.xml")).string()));
      if (c.Named != nullptr) Extra(c.Named, Utf8ToString(named));
      std::int32_t answer = -1;
      std::thread call([&] { answer = c.Reason == nullptr ? Send() : hbd_.ReceiveBankStatement(); });
      // Another thread's call while the send's command writes.
      const auto deadline = std::chrono::steady_clock::now() + test::WaitBound;
      while (c.Reason == nullptr && !HasChild() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      char16_t name[64];
      const bool nameAnswered = GetDriverName(name, static_cast<std::int32_t>(sizeof name)) > 0;
      call.join();
      return (answer > 0 ? 1 : 0) + (nameAnswered ? 2 : 0);
    });
    if (ends[0] >= 0) ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(c.Reason == nullptr ? 3 : 2, ended) << "141 is SIGPIPE's death, 142 SIGALRM's (a call that waited)";
    if (c.Reason != nullptr && *c.Reason != '\0')
      EXPECT_EQ("The statement file's " + std::string(c.Reason) + " could not be written into " + named +
                    ": Broken pipe\n",
                Reasons());
  }
}

// Out of memory (ulimit -v) the reason says what could not be done and names the file, for a send
// and a receive alike, and the host goes on: also where the receive's file was read and the
// statement it hands over (twice the file in UTF-16) is what cannot grow. A sanitizer's allocator
// ends the process on a request it cannot meet rather than failing it, so the case needs a build
// without one.
TEST_F(HostApi, OutOfMemoryTheReasonNamesWhatCouldNotBeDoneAndTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator ends the process where the run time would raise std::bad_alloc";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's allocator ends the process where the run time would raise std::bad_alloc";
#endif
#endif
  constexpr std::size_t kLarge = std::size_t{64} << 20;
  const std::filesystem::path statement = dir_ / "in" / "large.xml";
  std::ofstream(statement) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statement><Line>"
                           << std::string(kLarge, 'x') << "</Line></Statement>\n";
  // A bank's statement of many short lines, 16 MB.
  const std::filesystem::path lines = dir_ / "in" / "lines.xml";
  {
    std::ofstream file(lines);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Statement>\n";
    for (int i = 0; file.tellp() < std::streamoff{16} << 20; ++i)
      file << "<Line n=\"" << i << "\">Platba " << i << "</Line>\n";
    file << "</Statement>\n";
  }
  ASSERT_EQ(1, Init(Settings(true)));
  const std::string order = LargeOrder(kLarge);
  struct TCase {
    const char* What;
    bool Send;
    std::filesystem::path Statement;
    rlim_t Headroom;  // beyond what the process holds before the call
    std::string Reason;
  };
  const TCase cases[] = {
      {"a send", true, statement, 16u << 20,
       "Out of memory: the payment order could not be written into " + (dir_ / "out").string() + "/0007"},
      {"a receive", false, statement, 16u << 20,
       "Out of memory: the statement file " + statement.string() + " could not be received\n"},
      {"a receive whose statement handed over cannot grow", false, lines, 32u << 20,
       "Out of memory: the statement file " + lines.string() + " could not be received\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir_ / "reasons");
    Extra(u"ImportFile", Utf8ToString(c.Statement.string()));
    const int ended = InProcessOfItsOwn([&] {
      // What the process holds now, and little more.
      std::ifstream statm("/proc/self/statm");
      unsigned long long pages = 0;
      statm >> pages;
      const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + c.Headroom;
      const rlimit limit{bytes, bytes};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return 100;
      const int answer = c.Send ? hbd_.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()))
                                : hbd_.ReceiveBankStatement();
      // The host goes on: a quick call answers as ever.
      char16_t name[64];
      return answer == 0 && hbd_.GetDriverName(name, static_cast<std::int32_t>(sizeof name)) > 0 ? 0 : 1 + answer;
    });
    EXPECT_EQ(0, ended);
    const std::string reasons = Reasons();
    EXPECT_NE(std::string::npos, reasons.find(c.Reason)) << reasons;
    EXPECT_EQ(std::string::npos, reasons.find("bad_alloc")) << reasons;
  }
}

// Out of memory at the first call of a kind, in a module loaded afresh (a copy, in a process of
// its own): the module's start, the first send (which loads the XML parser) and the first
// EditProperties (whose Pango and GLib end the process where a thread or an allocation of theirs
// cannot be had). Each answers 0, never aborting, with its reason where the module could take the
// reasons file's name; once memory is back the same call answers 1: nothing of the shortage stays
// (a start run again, the parser loaded then). Needs a build without a sanitizer, as the case
// above: a sanitized process cannot have its address space limited at all.
TEST_F(HostApi, AShortageAtAFirstCallIsAnsweredAndOutlived) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory leaves no address space limit to set";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory leaves no address space limit to set";
#endif
#endif
  enum class TCall { Start, Send, Edit };
  struct TCase {
    const char* What;
    TCall Call;
    rlim_t Headroom;  // beyond what the process holds before the call
    std::string Reason;
  };
  const TCase cases[] = {
      {"the start", TCall::Start, 0, ""},
      {"the first send", TCall::Send, 0,
       "Out of memory: the payment order could not be written into " + (dir_ / "out").string() + "/0007"},
      {"the first EditProperties", TCall::Edit, rlim_t{16} << 20, "Out of memory: the driver's settings could not be taken\n"},
  };
  const TBytes settings = Settings(true);
  const std::string order = Order;
  const std::filesystem::path copy = dir_ / "module" / "Orvano.hbd";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(KX_HBD_MODULE, copy, std::filesystem::copy_options::overwrite_existing);
  // Each row in a program started afresh: memory this one freed (after a dialog, a large order)
  // would meet the calls' needs under any limit, and the parser and GLib would be loaded already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv(kSharedDir, dir_.c_str(), 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(dir_ / "reasons");
    const auto host = [&] {
      void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
      THostExports hbd;
      if (module == nullptr || !Find(module, "InitDriverProperties", hbd.InitDriverProperties) ||
          !Find(module, "SetExtraProperty", hbd.SetExtraProperty) ||
          !Find(module, "SendPaymentOrder", hbd.SendPaymentOrder) || !Find(module, "EditProperties", hbd.EditProperties))
        return 100;
      const auto init = [&] { return hbd.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size())); };
      const auto call = [&] {
        switch (c.Call) {
          case TCall::Start:
            return init();
          case TCall::Send:
            return hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()));
          case TCall::Edit:
            break;
        }
        return hbd.EditProperties(0);
      };
      const auto reasons = [&] {
        return hbd.SetExtraProperty(u"ErrorMessagesFile", Utf8ToString((dir_ / "reasons").string()).c_str()) == 1 &&
               hbd.SetExtraProperty(u"RunVisual", u"N") == 1 && hbd.SetExtraProperty(u"FileNaming", u"7") == 1;
      };
      if (c.Call != TCall::Start && (init() != 1 || !reasons())) return 101;
      rlimit previous{};
      ::getrlimit(RLIMIT_AS, &previous);
      std::ifstream statm("/proc/self/statm");
      unsigned long long pages = 0;
      statm >> pages;
      const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + c.Headroom;
      const rlimit limited{bytes, previous.rlim_max};
      if (::setrlimit(RLIMIT_AS, &limited) != 0) return 102;
      const std::int32_t short_ = call();
      ::setrlimit(RLIMIT_AS, &previous);
      if (c.Call == TCall::Start && (init() != 1 || !reasons())) return 103;
      const std::int32_t back = call();
      return 10 * short_ + back;
    };
    // The call short of memory answers 0, the one after 1; not an abort (SIGABRT) or GLib's trap.
    EXPECT_EXIT(std::_Exit(host()), ::testing::ExitedWithCode(1), "");
    const std::string reasons = Reasons();
    if (c.Reason.empty())
      EXPECT_EQ("", reasons);
    else
      EXPECT_TRUE(reasons.starts_with(c.Reason)) << reasons;
  }
  ::unsetenv(kSharedDir);
}

// A host exits while one of its threads is inside a send (the command after it still running) and
// another thread's call waits for that one: the exit waits for the running call, the waiting one
// gets its turn once the module's end has begun and answers 0, and the process ends. The order is
// whole in the export folder.
TEST_F(HostApi, AnExitWhileOneCallRunsAndAnotherWaitsEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv(kSharedDir, dir_.c_str(), 1);
  EXPECT_EXIT(
      {
        // A hang ends as SIGALRM, which the expectation refuses.
        ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
        if (Init(Settings(true, u"sleep 1")) != 1) std::exit(3);
        std::thread([] { Send(); }).detach();
        // The send is inside its call once its command runs.
        const auto deadline = std::chrono::steady_clock::now() + test::WaitBound;
        while (!HasChild() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::thread([] {
          char16_t name[64];
          hbd_.GetDriverName(name, static_cast<std::int32_t>(sizeof name));
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kSharedDir);
  const std::vector<std::string> orders = Entries(dir_ / "out");
  ASSERT_EQ(1u, orders.size());
  const std::string written = ReadText(dir_ / "out" / orders[0]);
  EXPECT_NE(std::string::npos, written.find("<Row>1</Row>")) << written;
  EXPECT_NE(std::string::npos, written.find("</Order>")) << written;
}

#if defined(KX_EXIT_HOST) && defined(KX_EXIT_HOST_LINKED)
// Starts the host program AProgram with AArguments, its output into AOutput; the pid. A hang
// ends as SIGALRM, which the expectations refuse.
pid_t StartHost(const char* AProgram, const std::vector<std::string>& AArguments,
                const std::filesystem::path& AOutput) {
  std::vector<char*> argv{const_cast<char*>(AProgram)};
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int output = ::open(AOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(126);
    ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
    ::execv(AProgram, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Hosts as integrators write them, loading the module with dlopen and linked against it, that end
// their process while the module runs:
// - exit handlers (atexit) and globals' destructors, registered before the first call, between it
//   and the first transfer, and after that, each store the blob and send as any call does: the
//   module's end comes after them all;
// - a sigwait thread calls exit(7) on the SIGTERM that the command of main's send or receive
//   sends the host: the call the exit interrupts never returns into main (whose return from main
//   would be a second exit beside the first), and the process ends with 7, never a crash. Rounds
//   side by side, which load the processors as a busy host does;
// - the first call made on a thread of a small stack (32 KiB, less than the module's start needs)
//   starts the module all the same, and a send on the main thread after it writes its order.
TEST_F(HostApi, AHostsExitHandlersAreAnsweredAndAnExitOnAnotherThreadIsTheProcesssEnd) {
  constexpr int kRounds = 4;
  const String command = u"sh -c \"kill -TERM $PPID; exec sleep 60\"";
  const auto blobFile = [&](const char* AName, bool ACommands) {
    TKxParameters params;
    params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(Utf8ToString((dir_ / "out").string() + "/"));
    params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(Utf8ToString((dir_ / "in").string() + "/"));
    if (ACommands) {
      params.GetOrCreateParam(dtString, u"RunAfterExport")->SetAsString(command);
      params.GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(command);
    }
    const TBytes bytes = params.SaveToBytes();
    const std::filesystem::path file = dir_ / AName;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  };
  const std::string plain = blobFile("plain.blob", false);
  const std::string commands = blobFile("commands.blob", true);
  struct THost {
    const char* What;
    const char* Program;
    std::string Module;
  };
  const THost hosts[] = {{"dlopen", KX_EXIT_HOST, KX_HBD_MODULE}, {"linked", KX_EXIT_HOST_LINKED, "linked"}};
  struct TEnd {
    const char* Mode;
    int Rounds;
    int Status;
  };
  const TEnd ends[] = {
      {"handlers", 1, 0}, {"exit-in-send", kRounds, 7}, {"exit-in-receive", kRounds, 7}, {"small-stack-start", 1, 0}};
  struct TStarted {
    std::string What;
    pid_t Pid;
    const TEnd* End;
  };
  std::vector<TStarted> started;
  for (const THost& host : hosts)
    for (const TEnd& end : ends)
      for (int round = 0; round < end.Rounds; ++round) {
        const std::string what = std::string(host.What) + " " + end.Mode + " " + std::to_string(round);
        const std::string& blob = std::string(end.Mode).starts_with("exit-in-") ? commands : plain;
        started.push_back({what, StartHost(host.Program, {host.Module, blob, end.Mode}, dir_ / (what + ".out")), &end});
      }
  for (const auto& [what, pid, end] : started) {
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0)) << what;
    const std::string output = ReadText(dir_ / (what + ".out"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == end->Status) << what << ": status " << status << "\n"
                                                                         << output;
    if (std::string(end->Mode) != "handlers") continue;
    const std::vector<std::string> lines = Lines(output);
    ASSERT_FALSE(lines.empty()) << what;
    const std::string blob = lines[0].substr(lines[0].find(' ') + 1);
    EXPECT_NE("0", blob) << what;
    std::vector<std::string> expected{lines[0]};
    for (const char* handler : {"global after the first transfer", "atexit after the first transfer", "global between",
                                "atexit between", "atexit before the first call", "global before the first call"})
      expected.push_back(std::string(handler) + ": blob " + blob + " send 1");
    EXPECT_EQ(expected, lines) << what;
  }
}
#endif

// A host thread of asynchronous cancellation cancelled while it is inside a send (its command
// still running): the send's work is done, the thread ends at the send's end, and the process goes
// on; a later send answers as usual. Run in a process of its own, for a module that ended the
// process would end the test program.
TEST_F(HostApi, AThreadOfAsynchronousCancellationCancelledInASendEndsAndTheProcessGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv(kSharedDir, dir_.c_str(), 1);
  EXPECT_EXIT(
      {
        // A hang ends as SIGALRM, which the expectation refuses.
        ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
        // The command reads the gate until the test closes it: opened by both, the send is in its
        // wait for the command, its order written.
        const std::filesystem::path gate = dir_ / "gate";
        if (::mkfifo(gate.c_str(), 0600) != 0) std::exit(3);
        if (Init(Settings(true, u"sh -c \"cat < '" + Utf8ToString(gate.string()) + u"' > /dev/null\"")) != 1) std::exit(4);
        pthread_t thread;
        static std::atomic<bool> answered{false};
        if (::pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                  ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                  Send();
                  answered = true;
                  return nullptr;
                },
                nullptr) != 0)
          std::exit(5);
        const int writer = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer < 0) std::exit(6);
        if (::pthread_cancel(thread) != 0) std::exit(7);
        ::close(writer);
        void* result = nullptr;
        if (::pthread_join(thread, &result) != 0 || result != PTHREAD_CANCELED) std::exit(8);
        if (answered) std::exit(9);
        if (Entries(dir_ / "out").size() != 1) std::exit(10);
        Init(Settings(true));
        Extra(u"FileNaming", u"8");
        std::exit(Send() == 1 ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kSharedDir);
  const std::vector<std::string> orders = Entries(dir_ / "out");
  ASSERT_EQ(2u, orders.size());
  for (const std::string& order : orders) {
    const std::string written = ReadText(dir_ / "out" / order);
    EXPECT_NE(std::string::npos, written.find("</Order>")) << order << ": " << written;
  }
}

// A host thread of asynchronous cancellation that calls the quick exports over and over, cancelled
// at a moment that moves from round to round, thousands of times: each cancel lands somewhere in
// an export (its first instructions too) or between two, the thread ends cancelled, and the
// process goes on; the exports answer as usual afterwards. Run in a process of its own, for a
// module that ended the process would end the test program.
TEST_F(HostApi, ThreadsOfAsynchronousCancellationCancelledAtAnyMomentOfTheQuickExportsEnd) {
  // The process of its own: exits with 0 when every round ended as it should.
  const auto cancelRounds = [this] {
    // A hang ends as SIGALRM, which the expectation refuses.
    ::alarm(static_cast<unsigned>(2 * test::WaitBound.count()));
    if (Init(Settings(true)) != 1) std::exit(3);
    // The quick exports, each with its check of the answer.
    static const std::array<bool (*)(), 6> exports = {
        [] {
          char16_t name[64];
          return hbd_.GetDriverName(name, static_cast<std::int32_t>(sizeof name)) == 22;
        },
        [] {
          std::uint8_t blob[64];
          return hbd_.GetPropertiesData(blob, static_cast<std::int32_t>(sizeof blob)) > 0;
        },
        [] { return hbd_.SetExtraProperty(u"RunVisual", u"N") == 1; },
        [] { return hbd_.GetPropertiesSize() > 0; },
        [] {
          std::uint8_t statement[16];
          return hbd_.GetReceivedData(statement, static_cast<std::int32_t>(sizeof statement)) == 0;
        },
        [] { return hbd_.SetExtraProperty(u"FileNaming", u"7") == 1; },
    };
    static std::atomic<std::uint32_t> calls{0};
    constexpr int kRounds = 3000;
    std::mt19937 moments(7);
    for (int round = 0; round < kRounds; ++round) {
      calls = 0;
      pthread_t thread;
      if (::pthread_create(
              &thread, nullptr,
              [](void* AFirst) -> void* {
                ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
                for (std::size_t i = reinterpret_cast<std::uintptr_t>(AFirst);; ++i) {
                  calls.fetch_add(1, std::memory_order_relaxed);
                  if (!exports[i % exports.size()]()) std::_Exit(4);
                }
              },
              reinterpret_cast<void*>(static_cast<std::uintptr_t>(round % exports.size()))) != 0)
        std::exit(5);
      // The cancel goes out as the thread begins one of its first calls, a moment later that
      // differs from round to round: it lands about the export's first instructions, where the
      // cancellation is not yet held off, as often as anywhere else.
      const std::uint32_t call = 1 + moments() % 4;
      while (calls.load(std::memory_order_relaxed) < call) std::this_thread::yield();
      for (std::uint32_t spin = moments() % 2000; spin > 0; --spin) (void)calls.load(std::memory_order_relaxed);
      if (::pthread_cancel(thread) != 0) std::exit(6);
      void* result = nullptr;
      if (::pthread_join(thread, &result) != 0 || result != PTHREAD_CANCELED) std::exit(7);
    }
    for (const auto& call : exports)
      if (!call()) std::exit(8);
    std::exit(0);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv(kSharedDir, dir_.c_str(), 1);
  EXPECT_EXIT(cancelRounds(), ::testing::ExitedWithCode(0), "");
  ::unsetenv(kSharedDir);
}

using HostApiThreads = HostApiFixture;

// Eight host threads overlap every kind of call, with no lock of their own, round after round:
// settings handed in again (a save swaps the whole blob in), the name, sends, receives (which save
// the statement's name into the blob) and the blob read back. No call fails, and every order is
// in the export folder.
TEST_F(HostApiThreads, OverlappingCallsFromEightThreadsAllSucceed) {
  WriteStatement();
  const TBytes settings = Settings(true);
  ASSERT_EQ(1, Init(settings));
  Extra(u"ImportFile", Utf8ToString((dir_ / "in" / "st.xml").string()));
  constexpr int Threads = 8;
  constexpr int Rounds = 25;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      const String naming = IntToStr(t + 1);
      for (int round = 0; round < Rounds; ++round) {
        if (Init(settings) != 1) ++failed;
        char16_t name[64];
        if (hbd_.GetDriverName(name, static_cast<std::int32_t>(sizeof name)) != 22) ++failed;
        if (hbd_.SetExtraProperty(u"FileNaming", naming.c_str()) != 1) ++failed;
        if (Send() != 1) ++failed;
        const std::int32_t size = hbd_.ReceiveBankStatement();
        if (size <= 0) ++failed;
        std::vector<std::uint8_t> statement(static_cast<std::size_t>(size > 0 ? size : 1));
        if (hbd_.GetReceivedData(statement.data(), size) != size) ++failed;
        std::vector<std::uint8_t> blob(static_cast<std::size_t>(hbd_.GetPropertiesSize()) + 512);
        if (hbd_.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size())) <= 0) ++failed;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, failed.load());
  EXPECT_TRUE(Entries(dir_ / "cwd").empty());
  const std::regex orderName("000[1-8][0-9]{4}\\.XML");
  const std::vector<std::string> orders = Entries(dir_ / "out");
  EXPECT_FALSE(orders.empty());
  for (const std::string& name : orders) EXPECT_TRUE(std::regex_match(name, orderName)) << name;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "reasons")) << Reasons();
}

}  // namespace
}  // namespace kx
