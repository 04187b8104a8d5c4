// The driver module's order export, as the host drives it through dlopen: orders of 10 KB, 1 MB
// and 10 MB sent to Orvano.hbd (parsed, then written as a UTF-8 file), against parsing and writing
// the same bytes with libxml2 alone. Both report bytes per second of the order.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/KxCoreStartup.h"
#include "hbd/uHBDExports.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"

namespace {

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

struct TFixture {
  void* Module = nullptr;
  kx::THBDExports Hbd;
  std::filesystem::path Folder;

  TFixture() {
    kx::InitializeKxCore();
    kx::InitializeKxPersist();
    Folder = std::filesystem::temp_directory_path() / ("kx_orvano_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    Module = dlopen(KX_HBD_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (Module == nullptr || !kx::LoadHBDExports(Module, Hbd)) std::abort();
    kx::TKxParameters params;
    params.GetOrCreateParam(kx::dtString, u"ExportPath")->SetAsString(kx::Utf8ToString(Folder.string()));
    const kx::TBytes blob = params.SaveToBytes();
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

void BM_DriverSendPaymentOrder(benchmark::State& AState) {
  TFixture& fixture = Fixture();
  const std::string order = MakeOrder(static_cast<std::size_t>(AState.range(0)));
  for (auto _ : AState) {
    if (fixture.Hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size())) != 1) {
      AState.SkipWithError("the driver did not write the order");
      break;
    }
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(order.size()));
}

void BM_LibXml2ParseAndWrite(benchmark::State& AState) {
  TFixture& fixture = Fixture();
  const std::string order = MakeOrder(static_cast<std::size_t>(AState.range(0)));
  const std::string file = (fixture.Folder / "libxml2.XML").string();
  for (auto _ : AState) {
    xmlDoc* doc = xmlReadMemory(order.data(), static_cast<int>(order.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
    if (doc == nullptr || xmlSaveFileEnc(file.c_str(), doc, "UTF-8") < 0) {
      AState.SkipWithError("libxml2 failed");
      xmlFreeDoc(doc);
      break;
    }
    xmlFreeDoc(doc);
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) * static_cast<std::int64_t>(order.size()));
}

BENCHMARK(BM_DriverSendPaymentOrder)->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2ParseAndWrite)->Arg(10 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
