// Text layout: the time to lay a long text out by Pango's measures, at the width of a message box's
// label, for 200,000 characters against a quarter of them. "ratio" is the long text's time over
// the quarter's: about 4 where the cost is in proportion to the length, 16 where it grows with its
// square. The shapes: a path of many lines (a pasted folder, one word broken where it must),
// words with blanks, tabs among words, and one line cut by the ellipsis as it is drawn.
//
// Run it pinned to one core, for instance: taskset -c 7 build/release-bench/bench/kx_gfx_bench
#include <benchmark/benchmark.h>

#include <functional>

#include "BenchRace.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Types.h"

namespace {

using namespace kx;

struct TShape {
  const char* Name;
  std::function<String(std::size_t)> Text;
  unsigned Flags;
};

String Repeated(StringView AUnit, std::size_t ALength) {
  String text;
  while (text.size() < ALength) text += AUnit;
  return text;
}

const TShape kShapes[] = {
    {"path", [](std::size_t ALength) { return u"/" + String(ALength, u'a'); },
     DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
    {"words", [](std::size_t ALength) { return Repeated(u"slovo ", ALength); },
     DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX},
    {"tabs", [](std::size_t ALength) { return Repeated(u"slovo\t", ALength); },
     DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS},
    {"ellipsis", [](std::size_t ALength) { return String(ALength, u'a'); }, DT_SINGLELINE | DT_END_ELLIPSIS},
};

void LayOut(benchmark::State& AState) {
  const TShape& shape = kShapes[AState.range(0)];
  AState.SetLabel(shape.Name);
  const String whole = shape.Text(200000);
  const String quarter = shape.Text(50000);
  const TFontData font;  // the dialogs' face
  TTextMetricProvider& metrics = TextMetrics();
  const auto layOut = [&](const String& AText) {
    benchmark::DoNotOptimize(LayoutText(metrics, font, AText, Rect(0, 0, 400, 0), shape.Flags));
  };
  kxbench::TRace race;
  for (auto _ : AState) race.Round([&] { layOut(whole); }, [&] { layOut(quarter); });
  race.ReportTimes(AState, "quarter");
}
BENCHMARK(LayOut)->DenseRange(0, 3)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
