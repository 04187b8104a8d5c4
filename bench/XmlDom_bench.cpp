// Loading and saving XML documents of 1, 10 and 50 MB through the framework's DOM vendor: the time
// per byte should stay flat as the size grows.
#include <benchmark/benchmark.h>

#include <string>

#include "persist/KxAdomXml.h"
#include "platform/rtl/Streams.h"

namespace kx {
namespace {

// A statement-like document of about Size bytes.
TBytes Document(std::int64_t size) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Statement xmlns=\"urn:bank:statement\">";
  for (int i = 0; static_cast<std::int64_t>(text.size()) < size; ++i) {
    text += "<Entry id=\"" + std::to_string(i) + "\" currency=\"EUR\"><Amount>" + std::to_string(i % 9973) +
            ".50</Amount><Party>Žltá &amp; modrá s.r.o.</Party><Note><![CDATA[ref " + std::to_string(i) +
            "]]></Note></Entry>\r\n";
  }
  text += "</Statement>";
  return TBytes(text.begin(), text.end());
}

void LoadAndSave(benchmark::State& state) {
  const TBytes input = Document(state.range(0) << 20);
  Ref<IDOMDocument> doc = NewKxAdomImplementation()->createDocument(u"", u"", nullptr);
  Ref<IDOMPersist> persist = As<IDOMPersist>(doc);
  As<IDOMParseOptions>(doc)->set_preserveWhiteSpace(false);
  auto loadAndSave = [&] {
    TBytesStream in(input);
    if (!persist->loadFromStream(in)) state.SkipWithError("parse failed");
    TBytesStream out;
    persist->saveToStream(out);
    benchmark::DoNotOptimize(out.Size());
  };
  // One round outside the timing, so that every size is measured with the process heap already
  // grown to it rather than with the first touch of fresh pages.
  loadAndSave();
  for (auto _ : state) loadAndSave();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(input.size()));
  state.SetComplexityN(static_cast<std::int64_t>(input.size()));
}

BENCHMARK(LoadAndSave)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace kx

BENCHMARK_MAIN();
