/*
 * Makes the GUI services through a container and registers them in the application contexts while
 * a project starts. Each container entry first looks for a factory installed by the visual layer
 * and otherwise makes the built-in class. Registration has to come before the run preparation,
 * which fetches the task bar and the GUI services back from the contexts, links the wait windows
 * and then, in the styled classes, applies the style. The dispose undoes the task-bar link and
 * shuts the thread pool down. The container, installed factories, wait-window link and grid table
 * are process-wide and share one lock.
 */
#include "app/uGUIProject.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/iGUIServicesACe.h"
#include "app/iThreadPoolACe.h"
#include "app/iWinTaskBarACe.h"
#include "app/uAppContext.h"
#include "app/uDialogServices.h"
#include "app/uGUIServicesACe.h"
#include "app/uSimpleIOC.h"
#include "app/uThreadPoolACe.h"
#include "app/uWinTaskBarACe.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

// Stand-ins until the visual layer installs its classes: registered, found, doing nothing.
// Holds no list: registering one fails (the caller keeps it), every name is unknown.
class TKxImageListACeStandIn : public TKxApplicationContextExtension, public IKxImageListACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxImageListACe)
 public:
  String ClassName() const override { return u"TKxImageListACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  void RegisterImageList(StringView, TKCLImageList*, int, TColor) override {
    throw Exception(SImageListsNotInstalled);
  }
  int ImageListCount() override { return 0; }
  bool ImageListExists(StringView) override { return false; }
  TKCLImageList* GetImageList(StringView) override { return nullptr; }
  void DeleteImageList(StringView) override {}
  void ReLoadComponentImages() override {}
  int GetGlyphCount(StringView) override { return 1; }
  void FillImageListWithImages(TKCLImageList*, StringView, const std::vector<std::uint8_t>&) override {}
  void SetColorForACL(int) override {}
};

// Accepts a style choice and changes nothing, so ApplyStyle finds a manager even before the visual
// layer has installed its own.
class TKxTollanStyleManagerACeStandIn : public TKxApplicationContextExtension, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxTollanStyleManagerACe)
 public:
  String ClassName() const override { return u"TKxTollanStyleManagerACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  void SetStyleFromRegistry(TSelectedStyle) override {}
};

// The lock is recursive because NewService holds it while calling InitializeGUIProject, which
// takes it again; a plain mutex would block there.
struct TGUIClassData {
  std::recursive_mutex Lock;
  std::unique_ptr<TKxSimpleIOC> Container;
  // Keyed by container name and kept apart from the container, so a factory installed before
  // InitializeGUIProject still counts.
  std::map<String, TKxGUIServiceFactory> Installed;
  TKxWaitWinManagerLink WaitWinLink;
  std::vector<TKxClassesGridGuid> ClassesGridGuids;
};

// Built at the first call, so a layer can install its parts during its own start without depending
// on the order in which static objects are constructed.
TGUIClassData& GUIProjectData() {
  static TGUIClassData data;
  return data;
}

TKxGUIServiceFactory WithInstalled(StringView AName, TKxGUIServiceFactory AStandIn) {
  return [name = String(AName), standIn = std::move(AStandIn)]() -> Ref<IInterface> {
    TKxGUIServiceFactory installed;
    {
      std::lock_guard lock(GUIProjectData().Lock);
      auto found = GUIProjectData().Installed.find(name);
      if (found != GUIProjectData().Installed.end()) installed = found->second;
    }
    // The copied factory runs after the lock is released, so it may take its time or be replaced
    // meanwhile without harm to this call.
    return installed ? installed() : standIn();
  };
}

Ref<IInterface> NewService(StringView AName) {
  TGUIClassData& data = GUIProjectData();
  {
    std::lock_guard lock(data.Lock);
    // The container is built on first demand if no one has initialised it yet.
    if (!data.Container) InitializeGUIProject();
  }
  return data.Container->New(String(AName));
}

void RegisterInto(IKxApplicationContext* AContext, const TGUID& AIID, const Ref<IInterface>& AService) {
  As<IKxApplicationContextInternals>(AContext)->Register(AIID, AService);
}

// The project is asked for its context through IKxAppContext, so its object must implement that
// interface too, as TKxDLLProject does.
Ref<IKxApplicationContext> ProjectContext(IKxProject* AProject) {
  return As<IKxAppContext>(static_cast<IInterface*>(AProject))->GetAppContext();
}

// Hands out a copy, so the link's functions are called without the lock held.
TKxWaitWinManagerLink WaitWinLink() {
  std::lock_guard lock(GUIProjectData().Lock);
  return GUIProjectData().WaitWinLink;
}

}  // namespace

void SetWaitWinManagerLink(TKxWaitWinManagerLink ALink) {
  std::lock_guard lock(GUIProjectData().Lock);
  GUIProjectData().WaitWinLink = std::move(ALink);
}

void SetClassesGridGuids(std::vector<TKxClassesGridGuid> ATable) {
  std::lock_guard lock(GUIProjectData().Lock);
  GUIProjectData().ClassesGridGuids = std::move(ATable);
}

// Kinds 0, 1, 3 fail at index 2, where 3 stands in place of 2; an empty table passes.
void CheckClassesGridGuids(const std::vector<TKxClassesGridGuid>& ATable) {
  for (std::size_t i = 0; i < ATable.size(); ++i)
    Assert(static_cast<std::size_t>(ATable[i].Kind) == i, SClassesGridGuidsOrder, SGUIProjectUnit, __LINE__);
}

void SetGUIServiceFactory(StringView AName, TKxGUIServiceFactory AFactory) {
  std::lock_guard lock(GUIProjectData().Lock);
  if (AFactory)
    GUIProjectData().Installed[String(AName)] = std::move(AFactory);
  else
    GUIProjectData().Installed.erase(String(AName));
}

// A repeated call replaces the container with a new one and leaves the installed factories as they
// are.
void InitializeGUIProject() {
  TGUIClassData& data = GUIProjectData();
  std::lock_guard lock(data.Lock);
  data.Container = std::make_unique<TKxSimpleIOC>();
  data.Container->RegisterType(String(SGUIWinTaskBarACeClass), WithInstalled(SGUIWinTaskBarACeClass, [] {
                                 return As<IInterface>(Ref<IKxWinTaskBarACe>(MakeRef<TKxWinTaskBarACe>()));
                               }));
  data.Container->RegisterType(String(SGUIImageListACeClass), WithInstalled(SGUIImageListACeClass, [] {
                                 return As<IInterface>(Ref<IKxImageListACe>(MakeRef<TKxImageListACeStandIn>()));
                               }));
  data.Container->RegisterType(String(SGUIServicesACeClass), WithInstalled(SGUIServicesACeClass, [] {
                                 return As<IInterface>(Ref<IKxGUIServicesACe>(MakeRef<TKxGUIServicesACe>()));
                               }));
  data.Container->RegisterType(
      String(SGUITollanStyleManagerACeClass), WithInstalled(SGUITollanStyleManagerACeClass, [] {
        return As<IInterface>(Ref<IKxTollanStyleManagerACe>(MakeRef<TKxTollanStyleManagerACeStandIn>()));
      }));
}

// The wait-window link and the grid table stay, since the layers that gave them take them back
// themselves.
void FinalizeGUIProject() {
  TGUIClassData& data = GUIProjectData();
  std::lock_guard lock(data.Lock);
  data.Container.reset();
  data.Installed.clear();
}

// Image lists, task bar and thread pool go into the top context, the GUI services into the
// extension's own. The pool is made directly, not through the container, so SetGUIServiceFactory
// cannot replace it.
void TKxCustomGUIProject::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                                IKxApplicationContext* ATopAppContext) {
  TKxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  RegisterInto(ATopAppContext, IKxImageListACe::IID, NewService(SGUIImageListACeClass));
  RegisterInto(ATopAppContext, IKxWinTaskBarACe::IID, NewService(SGUIWinTaskBarACeClass));
  RegisterInto(GetAppContext().get(), IKxGUIServicesACe::IID, NewService(SGUIServicesACeClass));
  RegisterInto(ATopAppContext, IKxThreadPoolACe::IID,
               As<IInterface>(Ref<IKxThreadPoolACe>(MakeRef<TKxThreadPoolACe>())));
  // The style is taken from the extension's own context, not from the top one.
  SetStyleContext(As<IKxStyle>(GetAppContext()));
}

void TKxCustomGUIProject::DoRunPreparation(IKxProject* AProject) {
  TKxProjectExtension::DoRunPreparation(AProject);
  // The wait windows report their progress on the task bar of the project's context.
  const Ref<IKxWinTaskBarACe> taskBar = As<IKxWinTaskBarACe>(ProjectContext(AProject));
  const TKxWaitWinManagerLink link = WaitWinLink();
  // Each function of the link is tested by itself, since an empty std::function throws when
  // called.
  if (link.SetProcessFormsMessages) link.SetProcessFormsMessages(true);
  if (link.SetWinTaskBarACe) link.SetWinTaskBarACe(taskBar);
  // Until this line GetDialogServices answers nil, so code that needs a parent form must run after
  // the preparation.
  As<IKxGUIServicesACe>(GetAppContext())->SetDialogServices(MakeRef<TKxDialogServices>());
  // The table is copied under the lock and checked outside it, so a failing check does not hold up
  // other threads.
  std::vector<TKxClassesGridGuid> table;
  {
    std::lock_guard lock(GUIProjectData().Lock);
    table = GUIProjectData().ClassesGridGuids;
  }
  CheckClassesGridGuids(table);
}

void TKxCustomGUIProject::DoDispose() {
  // The manager outlives the project: it must not keep the project's task bar alive.
  if (const TKxWaitWinManagerLink link = WaitWinLink(); link.SetWinTaskBarACe) link.SetWinTaskBarACe(nullptr);
  Ref<IKxThreadPoolACe> pool;
  Ref<IKxApplicationContext> context;
  // A context that can't be had must not stop the dispose: the pool is then skipped and the
  // inherited dispose still runs.
  try {
    context = GetAppContext();
  } catch (const Exception&) {
  }
  // Supports is used instead of As because a project disposed before its registration has no pool.
  // The shutdown comes before the inherited dispose, while the context is still at hand.
  if (context && Supports<IKxThreadPoolACe>(context, pool)) pool->ShutDown();
  TKxProjectExtension::DoDispose();
}

void TKxCustomGUIProjectWithStyle::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                                         IKxApplicationContext* ATopAppContext) {
  TKxCustomGUIProject::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  RegisterInto(ATopAppContext, IKxTollanStyleManagerACe::IID, NewService(SGUITollanStyleManagerACeClass));
}

// The style comes last, when the wait windows and dialog services are already in place.
void TKxCustomGUIProjectWithStyle::DoRunPreparation(IKxProject* AProject) {
  TKxCustomGUIProject::DoRunPreparation(AProject);
  ApplyStyle(AProject);
}

void TKxGUIProject::ApplyStyle(IKxProject* AProject) {
  // The manager is looked up in the project's context, where the registration step must have put
  // it.
  As<IKxTollanStyleManagerACe>(ProjectContext(AProject))->SetStyleFromRegistry(ssTollan);
}

}  // namespace kx
