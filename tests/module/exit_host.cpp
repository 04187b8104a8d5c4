// A host as an integrator writes one, that ends its process in the ways the module's end must
// outlive: built twice, loading the module with dlopen (the module's path as the first argument)
// and linked against it (KX_EXIT_HOST_LINKED, "linked" as that argument).
//
//   exit_host MODULE BLOB handlers        exit handlers and globals' destructors, each registered
//                                         before the first call, between it and the first transfer,
//                                         and after that, get the blob and send; each prints a line
//   exit_host MODULE BLOB exit-in-send    a sigwait thread calls exit(7) on the SIGTERM the send's
//   exit_host MODULE BLOB exit-in-receive command sends the host; main returns 0 from a call that
//                                         comes back
//   exit_host MODULE BLOB small-stack-start the first call on a thread of a small stack (32 KiB),
//                                         then a send on the main thread; status 0 once it is sent
//
// BLOB is a file of the settings the test made (an export folder, an import file, the commands).
// A line goes to stdout with write(), whole, whatever the C library's streams are doing then.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KX_EXIT_HOST_LINKED
#define ORVANO_HBD_NO_PROTOTYPES
#endif
#include "orvano/hbd.h"

namespace {

struct THost {
  TKxHBDInitDriverProperties* InitDriverProperties = nullptr;
  TKxHBDGetPropertiesSize* GetPropertiesSize = nullptr;
  TKxHBDGetPropertiesData* GetPropertiesData = nullptr;
  TKxHBDSendPaymentOrder* SendPaymentOrder = nullptr;
  TKxHBDReceiveBankStatement* ReceiveBankStatement = nullptr;
  TKxHBDSetExtraProperty* SetExtraProperty = nullptr;
};

THost gHost;
std::vector<char> gBlob;
constexpr char kOrder[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Order><Row>1</Row></Order>\n";

void Say(const std::string& ALine) {
  const std::string line = ALine + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(20);
}

template <typename T>
void Find(void* AModule, const char* AName, T*& AFunction) {
  AFunction = reinterpret_cast<T*>(::dlsym(AModule, AName));
  if (AFunction == nullptr) std::_Exit(21);
}

void Load(const char* AModule) {
#ifdef KX_EXIT_HOST_LINKED
  (void)AModule;
  gHost = {&InitDriverProperties, &GetPropertiesSize,    &GetPropertiesData,
           &SendPaymentOrder,     &ReceiveBankStatement, &SetExtraProperty};
#else
  void* module = ::dlopen(AModule, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) std::_Exit(22);
  Find(module, "InitDriverProperties", gHost.InitDriverProperties);
  Find(module, "GetPropertiesSize", gHost.GetPropertiesSize);
  Find(module, "GetPropertiesData", gHost.GetPropertiesData);
  Find(module, "SendPaymentOrder", gHost.SendPaymentOrder);
  Find(module, "ReceiveBankStatement", gHost.ReceiveBankStatement);
  Find(module, "SetExtraProperty", gHost.SetExtraProperty);
#endif
}

// What the host's settings object stores at the end, and a send: "<who>: blob <bytes> send <answer>".
void StoreAndSend(const char* AWho) {
  std::vector<char> blob(static_cast<std::size_t>(std::max(gHost.GetPropertiesSize(), 0)));
  const int stored = gHost.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size()));
  const int sent = gHost.SendPaymentOrder(kOrder, static_cast<std::int32_t>(sizeof kOrder - 1));
  Say(std::string(AWho) + ": blob " + std::to_string(stored) + " send " + std::to_string(sent));
}

struct TSettingsStore {
  const char* Who;
  bool Armed = true;
  ~TSettingsStore() {
    if (Armed) StoreAndSend(Who);
  }
};

// Constructed before main: its destructor is registered before the module is loaded (dlopen) or
// after its constructors (linked), and before any call.
// Armed by the mode that asks for it.
TSettingsStore gGlobalBefore{"global before the first call", false};

void Handlers() {
  if (gHost.InitDriverProperties(gBlob.data(), static_cast<std::int32_t>(gBlob.size())) != 1 ||
      gHost.SetExtraProperty(u"RunVisual", u"N") != 1 || gHost.SetExtraProperty(u"FileNaming", u"7") != 1)
    std::_Exit(23);
  std::atexit([] { StoreAndSend("atexit between"); });
  static TSettingsStore between{"global between"};
  if (gHost.SendPaymentOrder(kOrder, static_cast<std::int32_t>(sizeof kOrder - 1)) != 1) std::_Exit(24);
  std::atexit([] { StoreAndSend("atexit after the first transfer"); });
  static TSettingsStore after{"global after the first transfer"};
  Say("blob " + std::to_string(gHost.GetPropertiesSize()));
}

// The integrator's daemon: SIGTERM is taken by a thread of its own, which exits with 7.
int ExitInCall(bool ASend) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &term, nullptr) != 0) return 25;
  pthread_t waiter;
  if (::pthread_create(
          &waiter, nullptr,
          [](void* ASet) -> void* {
            int signal = 0;
            if (::sigwait(static_cast<sigset_t*>(ASet), &signal) == 0) std::exit(7);
            std::_Exit(26);
          },
          &term) != 0)
    return 27;
  if (gHost.InitDriverProperties(gBlob.data(), static_cast<std::int32_t>(gBlob.size())) != 1 ||
      gHost.SetExtraProperty(u"RunVisual", u"N") != 1 || gHost.SetExtraProperty(u"FileNaming", u"7") != 1)
    return 28;
  if (ASend)
    gHost.SendPaymentOrder(kOrder, static_cast<std::int32_t>(sizeof kOrder - 1));
  else
    gHost.ReceiveBankStatement();
  // The call came back while the exit runs: this return is a second exit beside it.
  return 0;
}

// The module starts on a thread whose stack is far smaller than its start needs; the next call,
// on another thread, finds it started.
int SmallStackStart() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return 29;
  const std::size_t stack = std::max<std::size_t>(std::size_t{32} << 10, PTHREAD_STACK_MIN);
  static std::int32_t answer = -1;
  pthread_t first;
  if (::pthread_attr_setstacksize(&attributes, stack) != 0 ||
      ::pthread_create(
          &first, &attributes,
          [](void*) -> void* {
            answer = gHost.InitDriverProperties(gBlob.data(), static_cast<std::int32_t>(gBlob.size()));
            return nullptr;
          },
          nullptr) != 0)
    return 30;
  ::pthread_join(first, nullptr);
  ::pthread_attr_destroy(&attributes);
  if (answer != 1 || gHost.SetExtraProperty(u"FileNaming", u"7") != 1) return 31;
  return gHost.SendPaymentOrder(kOrder, static_cast<std::int32_t>(sizeof kOrder - 1)) == 1 ? 0 : 32;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream blob(argv[2], std::ios::binary);
  gBlob.assign(std::istreambuf_iterator<char>(blob), std::istreambuf_iterator<char>());
  const std::string mode = argv[3];
  if (mode == "handlers") {
    gGlobalBefore.Armed = true;
    std::atexit([] { StoreAndSend("atexit before the first call"); });
    Load(argv[1]);
    Handlers();
    return 0;
  }
  Load(argv[1]);
  if (mode == "exit-in-send" || mode == "exit-in-receive") return ExitInCall(mode == "exit-in-send");
  if (mode == "small-stack-start") return SmallStackStart();
  return 2;
}
