// Loading and saving XML documents of 1, 10 and 50 MB through the framework's DOM vendor: the time
// per byte should stay flat as the size grows. And the load of a document of many attributes raced
// against one of as many elements: the ratio should stay near 1 whatever the count, for the
// parser's check of an element's attributes against each other costs the square of their count.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchRace.h"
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

// Count attributes, PerElement of them on each element (all on one when it is the count), against
// Count elements of one attribute each: "ratio" is the attributes' load time over the elements'.
// A load refused for too many attributes on one element counts as a load.
TBytes Attributes(std::int64_t ACount, std::int64_t APerElement) {
  std::string text = "<r>";
  for (std::int64_t i = 0; i < ACount; ++i) {
    if (i % APerElement == 0) text += i == 0 ? "<e" : "/><e";
    text += " a" + std::to_string(i % APerElement) + "=\"1\"";
  }
  text += "/></r>";
  return TBytes(text.begin(), text.end());
}

TBytes Elements(std::int64_t ACount) {
  std::string text = "<r>";
  for (std::int64_t i = 0; i < ACount; ++i) text += "<e a=\"" + std::to_string(i % 10) + "\"/>";
  text += "</r>";
  return TBytes(text.begin(), text.end());
}

void AttributeCount(benchmark::State& state) {
  const TBytes attributes = Attributes(state.range(0), state.range(1));
  const TBytes elements = Elements(state.range(0));
  Ref<IDOMDocument> doc = NewKxAdomImplementation()->createDocument(u"", u"", nullptr);
  Ref<IDOMPersist> persist = As<IDOMPersist>(doc);
  const auto load = [&](const TBytes& ABytes) {
    TBytesStream in(ABytes);
    benchmark::DoNotOptimize(persist->loadFromStream(in));
  };
  kxbench::TRace race;
  for (auto _ : state) race.Round([&] { load(attributes); }, [&] { load(elements); });
  race.ReportTimes(state, "elements");
}

// 150,000 attributes on one element (refused), in elements of 1000 (the most one may have) and of
// 100, and 15,000 on one element (refused), each against as many elements.
BENCHMARK(AttributeCount)
    ->Args({150000, 150000})
    ->Args({150000, 1000})
    ->Args({150000, 100})
    ->Args({15000, 15000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kx

BENCHMARK_MAIN();
