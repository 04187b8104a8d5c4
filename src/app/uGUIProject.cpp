#include "app/uGUIProject.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/iGUIServicesACe.h"
#include "app/iThreadPoolACe.h"
#include "app/iWinTaskBarACe.h"
#include "app/uAppContext.h"
#include "app/uDialogServices.h"
#include "app/uGUIServicesACe.h"
#include "app/uSimpleIOC.h"
#include "app/uThreadPoolACe.h"
#include "app/uWinTaskBarACe.h"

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

class TKxTollanStyleManagerACeStandIn : public TKxApplicationContextExtension, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxTollanStyleManagerACe)
 public:
  String ClassName() const override { return u"TKxTollanStyleManagerACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  void SetStyleFromRegistry(TSelectedStyle) override {}
};

struct TGUIClassData {
  std::recursive_mutex Lock;
  std::unique_ptr<TKxSimpleIOC> Container;
  std::map<String, TKxGUIServiceFactory> Installed;
};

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
    return installed ? installed() : standIn();
  };
}

Ref<IInterface> NewService(StringView AName) {
  TGUIClassData& data = GUIProjectData();
  {
    std::lock_guard lock(data.Lock);
    if (!data.Container) InitializeGUIProject();
  }
  return data.Container->New(String(AName));
}

void RegisterInto(IKxApplicationContext* AContext, const TGUID& AIID, const Ref<IInterface>& AService) {
  As<IKxApplicationContextInternals>(AContext)->Register(AIID, AService);
}

Ref<IKxApplicationContext> ProjectContext(IKxProject* AProject) {
  return As<IKxAppContext>(static_cast<IInterface*>(AProject))->GetAppContext();
}

}  // namespace

void SetGUIServiceFactory(StringView AName, TKxGUIServiceFactory AFactory) {
  std::lock_guard lock(GUIProjectData().Lock);
  if (AFactory)
    GUIProjectData().Installed[String(AName)] = std::move(AFactory);
  else
    GUIProjectData().Installed.erase(String(AName));
}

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

void FinalizeGUIProject() {
  TGUIClassData& data = GUIProjectData();
  std::lock_guard lock(data.Lock);
  data.Container.reset();
  data.Installed.clear();
}

void TKxCustomGUIProject::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                                IKxApplicationContext* ATopAppContext) {
  TKxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  RegisterInto(ATopAppContext, IKxImageListACe::IID, NewService(SGUIImageListACeClass));
  RegisterInto(ATopAppContext, IKxWinTaskBarACe::IID, NewService(SGUIWinTaskBarACeClass));
  RegisterInto(GetAppContext().get(), IKxGUIServicesACe::IID, NewService(SGUIServicesACeClass));
  RegisterInto(ATopAppContext, IKxThreadPoolACe::IID,
               As<IInterface>(Ref<IKxThreadPoolACe>(MakeRef<TKxThreadPoolACe>())));
}

void TKxCustomGUIProject::DoRunPreparation(IKxProject* AProject) {
  TKxProjectExtension::DoRunPreparation(AProject);
  // The task bar of the project's context must be there, as the wait windows will report on it.
  (void)As<IKxWinTaskBarACe>(ProjectContext(AProject));
  As<IKxGUIServicesACe>(GetAppContext())->SetDialogServices(MakeRef<TKxDialogServices>());
}

void TKxCustomGUIProject::DoDispose() {
  Ref<IKxThreadPoolACe> pool;
  Ref<IKxApplicationContext> context;
  try {
    context = GetAppContext();
  } catch (const Exception&) {
  }
  if (context && Supports<IKxThreadPoolACe>(context, pool)) pool->ShutDown();
  TKxProjectExtension::DoDispose();
}

void TKxCustomGUIProjectWithStyle::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                                         IKxApplicationContext* ATopAppContext) {
  TKxCustomGUIProject::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  RegisterInto(ATopAppContext, IKxTollanStyleManagerACe::IID, NewService(SGUITollanStyleManagerACeClass));
}

void TKxCustomGUIProjectWithStyle::DoRunPreparation(IKxProject* AProject) {
  TKxCustomGUIProject::DoRunPreparation(AProject);
  ApplyStyle(AProject);
}

void TKxGUIProject::ApplyStyle(IKxProject* AProject) {
  As<IKxTollanStyleManagerACe>(ProjectContext(AProject))->SetStyleFromRegistry(ssTollan);
}

}  // namespace kx
