// The driver module's order and statement road as the host drives it through dlopen, each raced
// against libxml2 doing the least the same job needs, in the same benchmark so that both see the
// same load of the machine. Every benchmark reports "ratio": the module's best time over the
// peer's (below 1 is faster than the peer).
//
// Send and Receive run in two shapes at 10 KB, 100 KB, 1 MB and 10 MB: "flat", this program's own
// order of flat rows and its statement, and "iso", the shape banks exchange: ISO 20022 pain.001
// orders and camt.053 statements (namespaces, deeper nesting, attributes) grown from the public
// samples in ../shared/samples (or KX_SAMPLES_DIR) by repeating their transfers and entries; the
// "iso" ones are left out when the samples are not there.
// - Send/SHAPE/SIZE: SendPaymentOrder end to end (blob, parse, file designation, save to a
//   temporary file, flush to the disk, rename) against libxml2 parsing the same bytes and saving
//   them as a UTF-8 file ("ratio"); "ratio_durable" against the durable peer: libxml2 parsing and
//   saving to a temporary file, fsync and rename, as the driver does.
// - Receive/SHAPE/SIZE: ReceiveBankStatement plus GetReceivedData (UTF-16LE) against libxml2
//   reading the same file and saving it to memory as UTF-16LE.
// - SendPerByte/N: the module's time per byte from 1 to 50 MB; "x_1MB" is that over the 1 MB figure
//   (flat cost gives 1).
// - PeakMemory/Send/N, PeakMemory/Receive/N: the growth of the peak resident set while one order
//   of N MB is sent, or one statement of N MB received (1, 10 and 50 MB), against libxml2 loading
//   the same bytes (xmlReadMemory of the order, xmlReadFile of the statement), each in a fresh
//   process (getrusage; kx_hbd_probe). "ratio" is against libxml2 dropping the blanks between
//   elements as the module does, "ratio_blanks" against its load keeping them (as xmllint does);
//   "x_bytes" is the module's growth over the document's size.
// - ReasonCost: a failing send with a reasons file (the order is no XML) among 10,000 orders in
//   the export folder, against the same send with an empty export folder ("ratio"); and each of
//   them right after a send that succeeded, which wrote an order into the folder ("sent_ratio",
//   and "sent_x_empty" against the plain send in the empty folder).
// - ModuleLoad: dlopen to the first GetDriverName answer, against opening the shared libraries the
//   module maps, each in a fresh process (kx_hbd_probe).
//
// Run it pinned to one core, for instance: taskset -c 7 build/release-bench/bench/kx_hbd_bench
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "BenchRace.h"
#include "core/KxCoreStartup.h"
#include "hbd/uHBDExports.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"

namespace {

using kxbench::TRace;

// An order of about ABytes bytes: rows of payments with texts that need escaping and diacritics.
std::string MakeOrder(std::size_t ABytes) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PaymentOrder Currency=\"EUR\">\n  <Rows>\n";
  for (int row = 1; xml.size() < ABytes; ++row) {
    const std::string n = std::to_string(row);
    xml += "    <Row Id=\"" + n + "\">\n      <Counterparty>Dodávateľ č. " + n +
           " s.r.o.</Counterparty>\n      <Account>SK68072000028919874263" + n.substr(0, 2) +
           "</Account>\n      <Amount>" + n + ".40</Amount>\n      <Note>Faktúra &amp; dobropis " + n +
           "</Note>\n    </Row>\n";
  }
  return xml + "  </Rows>\n</PaymentOrder>\n";
}

// A bank statement of about ABytes bytes in the shape of a camt.053 account statement.
std::string MakeStatement(std::size_t ABytes) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">\n  <BkToCstmrStmt>\n"
      "    <GrpHdr><MsgId>STMT-1</MsgId><CreDtTm>2026-12-12T08:00:00</CreDtTm></GrpHdr>\n    <Stmt>\n"
      "      <Acct><Id><IBAN>SK6807200002891987426353</IBAN></Id></Acct>\n";
  for (int entry = 1; xml.size() < ABytes; ++entry) {
    const std::string n = std::to_string(entry);
    xml += "      <Ntry>\n        <Amt Ccy=\"EUR\">" + n + ".15</Amt>\n        <CdtDbtInd>" +
           (entry % 2 ? "CRDT" : "DBIT") +
           "</CdtDbtInd>\n        <BookgDt><Dt>2026-12-11</Dt></BookgDt>\n        <NtryDtls><TxDtls>\n"
           "          <Refs><EndToEndId>E2E-" +
           n +
           "</EndToEndId></Refs>\n"
           "          <RltdPties><Dbtr><Nm>Odberateľ č. " +
           n +
           " &amp; syn</Nm></Dbtr></RltdPties>\n"
           "          <RmtInf><Ustrd>Úhrada faktúry " +
           n +
           "</Ustrd></RmtInf>\n"
           "        </TxDtls></NtryDtls>\n      </Ntry>\n";
  }
  return xml + "    </Stmt>\n  </BkToCstmrStmt>\n</Document>\n";
}

// The public ISO 20022 samples beside the repository (KX_SAMPLES_DIR names another folder); empty
// when there are none, and the benchmarks of the bank's shapes are then left out.
std::filesystem::path SamplesFolder() {
  if (const char* named = std::getenv("KX_SAMPLES_DIR"); named != nullptr && *named != '\0') return named;
  for (const char* relative : {"../shared/samples", "../../shared/samples"}) {
    const std::filesystem::path folder = std::filesystem::path(KX_SOURCE_DIR) / relative;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder;
  }
  return {};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& AName) {
  std::ifstream in(AName, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFile(const std::filesystem::path& AName) {
  std::ifstream in(AName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sample bank file grown to about ABytes bytes: its element ATag (a credit transfer of an order,
// an entry of a statement), from the start of its line to the end of its closing tag's line,
// repeated in place. The namespaces, the nesting and the attributes stay as the bank wrote them.
std::string Repeated(const std::string& ASample, const std::string& ATag, std::size_t ABytes) {
  std::size_t open = ASample.find("<" + ATag + ">");
  if (open == std::string::npos) open = ASample.find("<" + ATag + " ");
  const std::size_t close = ASample.rfind("</" + ATag + ">");
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::size_t from = ASample.rfind('\n', open) + 1;
  const std::size_t lineEnd = ASample.find('\n', close);
  const std::size_t to = lineEnd == std::string::npos ? ASample.size() : lineEnd + 1;
  const std::string block = ASample.substr(from, to - from);
  std::string xml = ASample.substr(0, to);
  while (xml.size() + (ASample.size() - to) < ABytes) xml += block;
  return xml + ASample.substr(to);
}

// The order and statement samples of the bank's shape, or empty strings without the samples.
struct TIsoShapes {
  std::string Order, Statement;
};
const TIsoShapes& IsoSamples() {
  static const TIsoShapes shapes = [] {
    TIsoShapes made;
    const std::filesystem::path folder = SamplesFolder();
    if (folder.empty()) return made;
    made.Order = ReadFile(folder / "pain.001.001.03.xml");
    made.Statement = ReadFile(folder / "camt053.v2.with-party-ids.xml");
    return made;
  }();
  return shapes;
}

void WriteFile(const std::filesystem::path& AName, const std::string& AText) {
  std::ofstream(AName, std::ios::binary) << AText;
}

struct TFixture {
  void* Module = nullptr;
  kx::THBDExports Hbd;
  std::filesystem::path Folder, Import, Blob;

  TFixture() {
    kx::InitializeKxCore();
    kx::InitializeKxPersist();
    Folder = std::filesystem::temp_directory_path() / ("kx_orvano_bench_" + std::to_string(::getpid()));
    Import = Folder / "import";
    std::filesystem::create_directories(Import);
    Module = dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (Module == nullptr || !kx::LoadHBDExports(Module, Hbd)) std::abort();
    kx::TKxParameters params;
    params.GetOrCreateParam(kx::dtString, u"ExportPath")->SetAsString(kx::Utf8ToString(Folder.string()));
    params.GetOrCreateParam(kx::dtString, u"ImportPath")->SetAsString(kx::Utf8ToString(Import.string()));
    const kx::TBytes blob = params.SaveToBytes();
    Blob = Folder / "blob";
    WriteFile(Blob, std::string(blob.begin(), blob.end()));
    Hbd.InitDriverProperties(blob.data(), static_cast<std::int32_t>(blob.size()));
    Hbd.SetExtraProperty(u"RunVisual", u"N");
    Hbd.SetExtraProperty(u"FileNaming", u"1");
  }
  ~TFixture() { std::filesystem::remove_all(Folder); }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// libxml2's parse and save of the order, the floor of the send.
bool LibXml2ParseAndSave(const std::string& AOrder, const std::string& AFile) {
  xmlDoc* doc = xmlReadMemory(AOrder.data(), static_cast<int>(AOrder.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
  const bool saved = doc != nullptr && xmlSaveFileEnc(AFile.c_str(), doc, "UTF-8") >= 0;
  xmlFreeDoc(doc);
  return saved;
}

// The page faults of the process so far: memory a send maps afresh shows here.
long MinorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double SendSeconds(TFixture& AFixture, const std::string& AOrder, benchmark::State& AState) {
  return TRace::Time([&] {
    if (AFixture.Hbd.SendPaymentOrder(AOrder.data(), static_cast<std::int32_t>(AOrder.size())) != 1)
      AState.SkipWithError("the driver did not write the order");
  });
}

// The same as the driver's save does around the bytes: a new file beside the target, flushed to
// the disk and renamed into place.
bool LibXml2ParseAndSaveDurably(const std::string& AOrder, const std::filesystem::path& AFile) {
  const std::filesystem::path temporary = AFile.string() + ".tmp";
  if (!LibXml2ParseAndSave(AOrder, temporary.string())) return false;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  std::error_code error;
  std::filesystem::rename(temporary, AFile, error);
  return synced && !error;
}

void Send(benchmark::State& AState, const std::string& AOrder) {
  TFixture& fixture = Fixture();
  const std::string& order = AOrder;
  const std::string file = (fixture.Folder / "libxml2.XML").string();
  TRace race;
  double durable = 1e300;
  for (auto _ : AState) {
    race.Round([&] { SendSeconds(fixture, order, AState); },
               [&] {
                 if (!LibXml2ParseAndSave(order, file)) AState.SkipWithError("libxml2 failed");
               });
    durable = std::min(durable, TRace::Time([&] {
                         if (!LibXml2ParseAndSaveDurably(order, fixture.Folder / "libxml2-durable.XML"))
                           AState.SkipWithError("libxml2 failed");
                       }));
  }
  race.ReportTimes(AState, "libxml2");
  // Counted on one more send after the race, so that the counter's calls are no part of a time
  // and every timed send still follows the peer's work, as in a host between orders.
  const long before = MinorFaults();
  SendSeconds(fixture, order, AState);
  const long faults = MinorFaults() - before;
  // Against libxml2 doing the durable save the driver does (the figure the 10 KB order is about:
  // there the flush to the disk is most of the time).
  AState.counters["libxml2_durable_ms"] = durable * 1e3;
  AState.counters["ratio_durable"] = race.Own() / durable;
  // The page faults of a send: near none once the memory of one order serves the next.
  AState.counters["kx_faults"] = static_cast<double>(faults);
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(order.size()));
}

void Receive(benchmark::State& AState, const std::string& AStatement) {
  TFixture& fixture = Fixture();
  const std::filesystem::path file = fixture.Import / "statement.xml";
  WriteFile(file, AStatement);
  fixture.Hbd.SetExtraProperty(u"ImportFile", kx::Utf8ToString(file.string()).c_str());
  std::vector<char> received;
  const auto receive = [&] {
    const std::int32_t size = fixture.Hbd.ReceiveBankStatement();
    if (size <= 0) return AState.SkipWithError("the driver received nothing");
    received.resize(static_cast<std::size_t>(size));
    fixture.Hbd.GetReceivedData(received.data(), size);
  };
  TRace race;
  for (auto _ : AState) {
    race.Round(
        receive,
        [&] {
          xmlDoc* doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NOBLANKS);
          xmlChar* text = nullptr;
          int size = 0;
          if (doc != nullptr) xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-16LE");
          if (text == nullptr) AState.SkipWithError("libxml2 failed");
          received.assign(reinterpret_cast<char*>(text), reinterpret_cast<char*>(text) + size);
          xmlFree(text);
          xmlFreeDoc(doc);
        });
  }
  race.ReportTimes(AState, "libxml2");
  // Counted on one more transfer after the race, as for the send.
  const long before = MinorFaults();
  receive();
  AState.counters["kx_faults"] = static_cast<double>(MinorFaults() - before);
}

void SendPerByte(benchmark::State& AState) {
  static double perByteAt1MB = 0;
  TFixture& fixture = Fixture();
  const std::string order = MakeOrder(static_cast<std::size_t>(AState.range(0)) << 20);
  double best = 1e300;
  for (auto _ : AState) best = std::min(best, SendSeconds(fixture, order, AState));
  const double perByte = best / static_cast<double>(order.size());
  if (AState.range(0) == 1) perByteAt1MB = perByte;
  AState.counters["ns_per_byte"] = perByte * 1e9;
  if (perByteAt1MB > 0) AState.counters["x_1MB"] = perByte / perByteAt1MB;
}

// Runs the probe and answers the numbers of its one line of output.
std::vector<double> Probe(const std::string& AArguments) {
  const std::string command = std::string(KX_HBD_PROBE) + " " + AArguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<double> numbers;
  if (pipe == nullptr) return numbers;
  double value;
  while (std::fscanf(pipe, "%lf", &value) == 1) numbers.push_back(value);
  ::pclose(pipe);
  return numbers;
}

std::string Quoted(const std::filesystem::path& APath) { return "'" + APath.string() + "'"; }

// ASend: an order sent, else a statement received, of AMegabytes.
void PeakMemory(benchmark::State& AState, bool ASend, std::size_t AMegabytes) {
  TFixture& fixture = Fixture();
  const std::string text = ASend ? MakeOrder(AMegabytes << 20) : MakeStatement(AMegabytes << 20);
  const std::filesystem::path file =
      (ASend ? fixture.Folder : fixture.Import) / ("peak-" + std::to_string(AMegabytes) + "MB.xml");
  WriteFile(file, text);
  const std::string own = std::string(ASend ? "send " : "receive ") + Quoted(KX_HBD_MODULE) + " " +
                          Quoted(fixture.Blob) + " " + Quoted(file);
  const std::string peer = std::string(ASend ? "libxml2-memory " : "libxml2-file ") + Quoted(file);
  double kx = 0, libxml2 = 0, blanks = 0;
  for (auto _ : AState) {
    const std::vector<double> a = Probe(own);
    const std::vector<double> b = Probe(peer);
    const std::vector<double> c = Probe(peer + " blanks");
    if (a.empty() || b.empty() || c.empty()) return AState.SkipWithError("the probe failed");
    kx = a[0], libxml2 = b[0], blanks = c[0];
  }
  std::filesystem::remove(file);
  AState.counters["kx_MB"] = kx / 1024;
  AState.counters["libxml2_MB"] = libxml2 / 1024;
  AState.counters["libxml2_blanks_MB"] = blanks / 1024;
  AState.counters["ratio"] = kx / libxml2;
  AState.counters["ratio_blanks"] = kx / blanks;
  AState.counters["x_bytes"] = kx * 1024 / static_cast<double>(text.size());
}

// A failing send with a reasons file in an export folder of AOrders orders: the driver set up
// for it, and the order that fails.
struct TReasonFolder {
  std::filesystem::path Export;
  kx::TBytes Blob;
};

TReasonFolder MakeReasonFolder(const std::filesystem::path& ABase, const std::string& AName, int AOrders) {
  TReasonFolder made;
  made.Export = ABase / AName;
  std::filesystem::create_directories(made.Export);
  for (int i = 0; i < AOrders; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d1216.XML", i);
    WriteFile(made.Export / name, "<PaymentOrder/>");
  }
  kx::TKxParameters params;
  params.GetOrCreateParam(kx::dtString, u"ExportPath")->SetAsString(kx::Utf8ToString(made.Export.string()));
  params.GetOrCreateParam(kx::dtString, u"ImportPath")
      ->SetAsString(kx::Utf8ToString((Fixture().Import).string()));
  made.Blob = params.SaveToBytes();
  return made;
}

void ReasonCost(benchmark::State& AState) {
  TFixture& fixture = Fixture();
  const std::filesystem::path base = fixture.Folder / "reasons";
  const TReasonFolder empty = MakeReasonFolder(base, "empty", 0);
  const TReasonFolder full = MakeReasonFolder(base, "full", static_cast<int>(AState.range(0)));
  // Where the folders cannot be watched, their listing is kept only once they were last changed a
  // while before it.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  fixture.Hbd.SetExtraProperty(u"ErrorMessagesFile", kx::Utf8ToString((base / "reasons.txt").string()).c_str());
  static const std::string noXml = "<PaymentOrder>";
  static const std::string order = "<PaymentOrder/>";
  // ASent: right after a send that succeeded, which wrote an order into the folder.
  const auto send = [&](const TReasonFolder& AFolder, bool ASent) {
    fixture.Hbd.InitDriverProperties(AFolder.Blob.data(), static_cast<std::int32_t>(AFolder.Blob.size()));
    if (ASent && fixture.Hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size())) != 1)
      AState.SkipWithError("the send did not succeed");
    return TRace::Time([&] {
      if (fixture.Hbd.SendPaymentOrder(noXml.data(), static_cast<std::int32_t>(noXml.size())) != 0)
        AState.SkipWithError("the send did not fail");
    });
  };
  double own = 1e300, peer = 1e300, ownSent = 1e300, peerSent = 1e300;
  for (auto _ : AState) {
    own = std::min(own, send(full, false));
    peer = std::min(peer, send(empty, false));
    ownSent = std::min(ownSent, send(full, true));
    peerSent = std::min(peerSent, send(empty, true));
  }
  fixture.Hbd.SetExtraProperty(u"ErrorMessagesFile", u"");
  const std::vector<std::uint8_t> blob = ReadBytes(fixture.Blob);
  fixture.Hbd.InitDriverProperties(blob.data(), static_cast<std::int32_t>(blob.size()));
  std::filesystem::remove_all(base);
  AState.counters["kx_ms"] = own * 1e3;
  AState.counters["empty_ms"] = peer * 1e3;
  AState.counters["ratio"] = own / peer;
  AState.counters["sent_kx_ms"] = ownSent * 1e3;
  AState.counters["sent_empty_ms"] = peerSent * 1e3;
  AState.counters["sent_ratio"] = ownSent / peerSent;
  AState.counters["sent_x_empty"] = ownSent / peer;
}

void ModuleLoad(benchmark::State& AState) {
  std::string deps;
  {
    FILE* pipe = ::popen((std::string(KX_HBD_PROBE) + " list " + Quoted(KX_HBD_MODULE)).c_str(), "r");
    char line[4096];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string name(line);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      deps += " " + Quoted(name);
    }
    if (pipe != nullptr) ::pclose(pipe);
  }
  double own = 1e300, peer = 1e300;
  for (auto _ : AState) {
    const std::vector<double> a = Probe("load " + Quoted(KX_HBD_MODULE));
    const std::vector<double> b = deps.empty() ? std::vector<double>{1} : Probe("deps" + deps);
    if (a.empty() || b.empty()) return AState.SkipWithError("the probe failed");
    own = std::min(own, a[0]);
    peer = std::min(peer, b[0]);
  }
  AState.counters["kx_ms"] = own / 1e6;
  AState.counters["deps_ms"] = peer / 1e6;
  AState.counters["ratio"] = own / peer;
}

// The sizes every shape is measured at; the largest runs a few rounds only.
constexpr std::size_t kSizes[] = {10u << 10, 100u << 10, 1u << 20, 10u << 20};

std::string SizeName(std::size_t ABytes) {
  return ABytes >= (1u << 20) ? std::to_string(ABytes >> 20) + "MB" : std::to_string(ABytes >> 10) + "KB";
}

// Send and Receive of one shape at every size: "flat" is this program's own order of flat rows and
// its statement, "iso" the bank's shape (pain.001 orders, camt.053 statements from the samples).
void RegisterShape(const std::string& AShape, std::string (*AOrder)(std::size_t),
                   std::string (*AStatement)(std::size_t)) {
  for (const std::size_t bytes : kSizes) {
    auto* send = benchmark::RegisterBenchmark(("Send/" + AShape + "/" + SizeName(bytes)).c_str(),
                                              [=](benchmark::State& AState) { Send(AState, AOrder(bytes)); });
    auto* receive = benchmark::RegisterBenchmark(("Receive/" + AShape + "/" + SizeName(bytes)).c_str(),
                                                 [=](benchmark::State& AState) { Receive(AState, AStatement(bytes)); });
    for (auto* benchmark : {send, receive}) {
      benchmark->Unit(benchmark::kMillisecond);
      if (bytes >= (10u << 20))
        benchmark->Iterations(5);
      else
        benchmark->MinTime(1.0);
    }
  }
}

std::string IsoOrder(std::size_t ABytes) { return Repeated(IsoSamples().Order, "CdtTrfTxInf", ABytes); }
std::string IsoStatement(std::size_t ABytes) { return Repeated(IsoSamples().Statement, "Ntry", ABytes); }

BENCHMARK(SendPerByte)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReasonCost)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ModuleLoad)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterShape("flat", MakeOrder, MakeStatement);
  for (const bool send : {true, false})
    for (const std::size_t megabytes : {1u, 10u, 50u})
      benchmark::RegisterBenchmark(
          ("PeakMemory/" + std::string(send ? "Send/" : "Receive/") + std::to_string(megabytes) + "MB").c_str(),
          [=](benchmark::State& AState) { PeakMemory(AState, send, megabytes); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  if (!IsoSamples().Order.empty() && !IsoSamples().Statement.empty())
    RegisterShape("iso", IsoOrder, IsoStatement);
  else
    std::fprintf(stderr, "No samples of the bank's shape (KX_SAMPLES_DIR): Send/iso and Receive/iso left out.\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
