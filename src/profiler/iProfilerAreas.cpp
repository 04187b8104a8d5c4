/*
 * Builds the profiler's area helpers and hands them one by one to the service's controller.
 * Helpers with caption logic of their own are made from their own classes; the rest share one
 * frame class and differ only in the data passed to it. The code given to a helper is also the key
 * by which its detail form is found later, so the two tables have to agree.
 */
#include "profiler/iProfilerAreas.h"

#include "profiler/rProfilerAreaHelpers.h"

namespace kx {

namespace {

template <typename THelper>
Ref<IKxProfilerArea> Make() {
  // Returning the interface reference lets helpers of different classes stand in one array.
  return MakeRef<THelper>();
}

// A helper that captions nothing: its code, full name, row colour and class name.
Ref<IKxProfilerArea> Plain(StringView ACode, StringView AFullName, TColor AColor, StringView AClassName) {
  // The class name is passed as data because these helpers are all the same C++ type and could not
  // be told apart by it.
  return MakeRef<TKxProfilerAreaFrame>(String(ACode), String(AFullName), AColor, AClassName);
}

}  // namespace

void RegisterProfilerAreas(const Ref<IKxProfilerACe>& AProfilerACe) {
  // Checked before the controller is asked for, since the next line already uses the reference.
  Assert(static_cast<bool>(AProfilerACe), u"base/lib/profilerw/iProfilerAreas", __LINE__);
  const Ref<IKxProfilerACeController> controller = As<IKxProfilerACeController>(AProfilerACe);
  // The order of this list is the order of registration. All helpers are constructed before the
  // first one is registered. A code added here without a line in ProfilerAreaFormClass gets the
  // general form "TKxProfilerAreaForm".
  const Ref<IKxProfilerArea> helpers[] = {
      Make<TKxProfilerAreaBO>(),
      Make<TKxProfilerAreaPSA>(),
      Make<TKxProfilerAreaSCR>(),
      Make<TKxProfilerAreaTCP>(),
      Make<TKxProfilerAreaRoll>(),
      Plain(u"PCH", u"PersistChannel", ProfilerRgb(255, 255, 193), u"TKxProfilerAreaPersistChannel"),
      Make<TKxProfilerAreaAppServer>(),
      Plain(u"ALA", u"ActionListAction", ProfilerRgb(240, 240, 240), u"TKxProfilerAreaActionListAction"),
      Plain(u"SITE", u"Site", ProfilerRgb(148, 201, 201), u"TKxProfilerAreaSiteForm"),
      Plain(u"SG", u"ShowGrid", ProfilerRgb(211, 186, 149), u"TKxProfilerAreaShowGrid"),
      Plain(u"UF", u"UserForm", ProfilerRgb(227, 220, 232), u"TKxProfilerAreaUserForm"),
      Plain(u"E", u"Exception", ProfilerRgb(218, 213, 174), u"TKxProfilerAreaException"),
      Plain(u"RC", u"RestoreConnection", ProfilerRgb(255, 255, 215), u"TKxProfilerAreaRestoreConnection"),
      Plain(u"UC", u"UpdateConnection", ProfilerRgb(197, 255, 183), u"TKxProfilerAreaUpdateConnection"),
      Plain(u"FR", u"Frame", ProfilerRgb(121, 255, 242), u"TKxProfilerAreaFR"),
      Plain(u"SH", u"Shell", ProfilerRgb(255, 150, 150), u"TKxProfilerAreaShell"),
      Plain(u"CRP", u"CRPlanning", ProfilerRgb(149, 240, 255), u"TKxProfilerAreaCRP"),
      Plain(u"SCM", u"SCM", ProfilerRgb(125, 221, 255), u"TKxProfilerAreaSCM"),
      Plain(u"UI", u"UserInteraction", ProfilerRgb(194, 176, 205), u"TKxProfilerAreaUserInteraction"),
      Plain(u"AST", u"AutoServerTask", ProfilerRgb(215, 215, 215), u"TKxProfilerAreaAutoServerTask"),
      Plain(u"SM", u"ServiceManager", ProfilerRgb(126, 255, 171), u"TKxProfilerAreaServiceManager"),
      Plain(u"CPNT", u"Component", ProfilerRgb(211, 186, 149), u"TKxProfilerAreaCPNT"),
      Make<TKxProfilerAreaDataSet>(),
      Plain(u"DP", u"DataProtection", ProfilerRgb(211, 186, 149), u"TKxProfilerAreaDataProtection"),
      Plain(u"DSQL", u"Dynamic SQL", ProfilerRgb(191, 169, 136), u"TKxProfilerAreaDynamicSQL"),
      Plain(u"CH", u"Cache", ProfilerRgb(137, 166, 192), u"TKxProfilerAreaCache"),
      Plain(u"WA", u"WebAPI", ProfilerRgb(194, 176, 205), u"TKxProfilerAreaWebAPI"),
      Plain(u"BND", u"Backend", ProfilerRgb(255, 214, 198), u"TKxProfilerAreaCMD"),
  };
  for (const Ref<IKxProfilerArea>& helper : helpers) controller->RegisterArea(helper);
}

}  // namespace kx
