// A fresh process for the measurements that a long-running benchmark process would spoil: what
// the loader has already mapped, and the heap a process keeps after its first large document.
// The benchmark runs it and reads one line of numbers from its standard output.
//
//   kx_hbd_probe list MODULE            the shared objects dlopen of MODULE maps, one a line
//   kx_hbd_probe load MODULE            ns from dlopen to the first GetDriverName answer
//   kx_hbd_probe deps LIB...            ns to dlopen those libraries alone, in that order
//   kx_hbd_probe send MODULE BLOB ORDER KiB the peak grew by while the module sent ORDER
//   kx_hbd_probe receive MODULE BLOB STATEMENT
//                                       KiB the peak grew by while the module received STATEMENT
//   kx_hbd_probe libxml2 ORDER OUT      KiB the peak grew by while libxml2 parsed and saved ORDER
//   kx_hbd_probe libxml2-memory ORDER [blanks]
//                                       KiB the peak grew by while libxml2 loaded ORDER from memory
//   kx_hbd_probe libxml2-file STATEMENT [blanks]
//                                       KiB the peak grew by while libxml2 loaded STATEMENT from its file
// libxml2 drops the blanks between elements as the module does, or keeps them with "blanks" (as
// xmllint does by default).
//
// It links nothing of the system and no XML library: libxml2 is opened with dlopen too, so that
// neither side finds the other's libraries already mapped.
#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::set<std::string> Mapped() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* AInfo, size_t, void* AData) {
        if (AInfo->dlpi_name != nullptr && AInfo->dlpi_name[0] != '\0')
          static_cast<std::set<std::string>*>(AData)->insert(AInfo->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// In the order the loader mapped them.
std::vector<std::string> MappedInOrder() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* AInfo, size_t, void* AData) {
        if (AInfo->dlpi_name != nullptr && AInfo->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(AData)->push_back(AInfo->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// The resident set now, in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Read into a string of the file's size: one grown as it is read would leave a peak of up to twice
// the file before the measurement begins, under which the measured work could hide.
std::string ReadFile(const char* AName) {
  std::ifstream in(AName, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

template <typename T>
T Symbol(void* AModule, const char* AName) {
  void* symbol = dlsym(AModule, AName);
  if (symbol == nullptr) {
    std::fprintf(stderr, "no %s\n", AName);
    std::exit(1);
  }
  return reinterpret_cast<T>(symbol);
}

void* Open(const char* AName) {
  void* module = dlopen(AName, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(1);
  }
  return module;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  if (mode == "list") {
    const std::set<std::string> before = Mapped();
    Open(argv[2]);
    for (const std::string& name : MappedInOrder())
      if (before.count(name) == 0 && name.find(".hbd") == std::string::npos) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (mode == "load") {
    const std::int64_t start = NowNs();
    void* module = Open(argv[2]);
    char16_t name[256];
    const auto getDriverName = Symbol<std::int32_t (*)(char16_t*, std::int32_t)>(module, "GetDriverName");
    if (getDriverName(name, sizeof name) <= 0) return 1;
    std::printf("%lld\n", static_cast<long long>(NowNs() - start));
    return 0;
  }
  if (mode == "deps") {
    const std::int64_t start = NowNs();
    for (int i = 2; i < argc; ++i) Open(argv[i]);
    std::printf("%lld\n", static_cast<long long>(NowNs() - start));
    return 0;
  }
  if (mode == "send" && argc == 5) {
    void* module = Open(argv[2]);
    const auto init = Symbol<std::int32_t (*)(const void*, std::int32_t)>(module, "InitDriverProperties");
    const auto extra = Symbol<std::int32_t (*)(const char16_t*, const char16_t*)>(module, "SetExtraProperty");
    const auto send = Symbol<std::int32_t (*)(const void*, std::int32_t)>(module, "SendPaymentOrder");
    const std::string blob = ReadFile(argv[3]);
    init(blob.data(), static_cast<std::int32_t>(blob.size()));
    extra(u"RunVisual", u"N");
    extra(u"FileNaming", u"1");
    const std::string order = ReadFile(argv[4]);
    const long before = ResidentKiB();
    if (send(order.data(), static_cast<std::int32_t>(order.size())) != 1) return 1;
    std::printf("%ld %ld\n", PeakKiB() - before, PeakKiB());
    return 0;
  }
  if (mode == "receive" && argc == 5) {
    void* module = Open(argv[2]);
    const auto init = Symbol<std::int32_t (*)(const void*, std::int32_t)>(module, "InitDriverProperties");
    const auto extra = Symbol<std::int32_t (*)(const char16_t*, const char16_t*)>(module, "SetExtraProperty");
    const auto receive = Symbol<std::int32_t (*)()>(module, "ReceiveBankStatement");
    const std::string blob = ReadFile(argv[3]);
    init(blob.data(), static_cast<std::int32_t>(blob.size()));
    extra(u"RunVisual", u"N");
    // The benchmark's folders are named in ASCII.
    std::u16string statement;
    for (const char* c = argv[4]; *c != '\0'; ++c) statement += static_cast<char16_t>(static_cast<unsigned char>(*c));
    extra(u"ImportFile", statement.c_str());
    const long before = ResidentKiB();
    if (receive() <= 0) return 1;
    std::printf("%ld %ld\n", PeakKiB() - before, PeakKiB());
    return 0;
  }
  if ((mode == "libxml2-memory" || mode == "libxml2-file") && (argc == 3 || argc == 4)) {
    void* xml = Open("libxml2.so.2");
    using Doc = void*;
    const auto readMemory = Symbol<Doc (*)(const char*, int, const char*, const char*, int)>(xml, "xmlReadMemory");
    const auto readFile = Symbol<Doc (*)(const char*, const char*, int)>(xml, "xmlReadFile");
    const auto free = Symbol<void (*)(Doc)>(xml, "xmlFreeDoc");
    const int options = argc == 4 && std::strcmp(argv[3], "blanks") == 0 ? 0 : 1 << 8 /* XML_PARSE_NOBLANKS */;
    std::string order;
    if (mode == "libxml2-memory") order = ReadFile(argv[2]);
    const long before = ResidentKiB();
    Doc doc = mode == "libxml2-memory" ? readMemory(order.data(), static_cast<int>(order.size()), nullptr, nullptr, options)
                                       : readFile(argv[2], nullptr, options);
    if (doc == nullptr) return 1;
    const long peak = PeakKiB();
    free(doc);
    std::printf("%ld %ld\n", peak - before, peak);
    return 0;
  }
  if (mode == "libxml2" && argc == 4) {
    void* xml = Open("libxml2.so.2");
    using Doc = void*;
    const auto read = Symbol<Doc (*)(const char*, int, const char*, const char*, int)>(xml, "xmlReadMemory");
    const auto save = Symbol<int (*)(const char*, Doc, const char*)>(xml, "xmlSaveFileEnc");
    const auto free = Symbol<void (*)(Doc)>(xml, "xmlFreeDoc");
    const std::string order = ReadFile(argv[2]);
    const long before = ResidentKiB();
    Doc doc = read(order.data(), static_cast<int>(order.size()), nullptr, nullptr, 1 << 8 /* XML_PARSE_NOBLANKS */);
    if (doc == nullptr || save(argv[3], doc, "UTF-8") < 0) return 1;
    free(doc);
    std::printf("%ld %ld\n", PeakKiB() - before, PeakKiB());
    return 0;
  }
  return 2;
}
