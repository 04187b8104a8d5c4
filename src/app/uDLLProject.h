// The project of a framework library loaded into a host's process: nothing in the host starts the
// framework for the library, so the project does it on the library's attach (its log, application
// object, context and extensions) and takes all of it down on the detach. A library's start
// passes its project class to RunApp, which chains the library event handler and attaches at once.
//
// Choice: the library event handler is a plain function pointer that the library keeps; its
// destructor calls it with the detach reason, since Linux has no loader events of its own (thread
// attach and detach do not exist there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/iProjectExtension.h"
#include "app/uDLLApplication.h"
#include "app/uLogs.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

inline constexpr StringView SLogInstanceIsNil = u"Logovanie nie je dostupné! Text správy:\r\n%s";
inline constexpr StringView SAppContextIsNil = u"Aplikačný kontext nie je dostupný!";
inline constexpr StringView SProjectMethodNotImplemented = u"Method not implmented!";
inline constexpr StringView SProjectAttachError = u"Nastala chyba (%s)\r\n%s";
inline constexpr StringView SProcessAttach = u"PROCESS_ATTACH";
inline constexpr StringView SProcessDetach = u"PROCESS_DETACH";
inline constexpr StringView SProjectExtensions2 = u"ProjectExtensions2";
inline constexpr StringView SDllToolProjectName = u"DllTool";

KX_EXCEPTION_CLASS(EDLLProject, Exception);
KX_EXCEPTION_CLASS(ELogInstanceIsNil, Exception);
KX_EXCEPTION_CLASS(EAppContextIsNil, Exception);
// The project's own refusal; named apart from the run-time library's class of the same name.
namespace dllproject {
KX_EXCEPTION_CLASS(ENotImplemented, EDLLProject);
}

// The reasons a library event handler is called with.
inline constexpr std::int32_t DLL_PROCESS_DETACH = 0;
inline constexpr std::int32_t DLL_PROCESS_ATTACH = 1;
using TKxDLLProcHandler = void (*)(std::int32_t AReason);

class IKxDLLProject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4F0D2B7C-8E31-4A5F-9C61-2B7D0E9A3C54}");
  virtual void ProcessAttach() = 0;
  // The project's name, which also names its log.
  virtual String GetProjectName() = 0;
};

class TKxDLLProject;
// The project class RunApp makes an object of.
using TKxDLLProjectClass = std::function<Ref<TKxDLLProject>()>;

class TKxDLLProject : public TKRLInterfacedObject,
                      public IKxProject,
                      public IKxDLLProject,
                      public IKxDisposable,
                      public IKxAppContext,
                      public IKxAppContext2 {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject, IKxDLLProject, IKxDisposable, IKxAppContext, IKxAppContext2)
 public:
  String ClassName() const override { return u"TKxDLLProject"; }

  // Keeps the handler found in ADllProc as the previous one and AProjectClass, installs
  // DLLProcHandler into ADllProc and runs it with the attach reason at once.
  static void RunApp(TKxDLLProjectClass AProjectClass, TKxDLLProcHandler& ADllProc);
  // Detach runs ProcessDetach, attach makes and attaches the project; every reason then goes on to
  // the previous handler.
  static void DLLProcHandler(std::int32_t AReason);
  // Logs "PROCESS_DETACH" and disposes the running project, if there is one.
  static void ProcessDetach();
  // The project kept from a successful attach until the detach; nil otherwise.
  static Ref<IKxDLLProject> RunningProject();
  // Frees the hook libraries and disposes the root application context.
  static void FinalizeModule();

  void ProcessAttach() override;

  void SetErrorExitCode() override;
  void Log(TKxFineLogLevel ALevel, StringView AText) override;
  void LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) override;
  String ApplicationTitle() override;
  std::int32_t GetExitCode() override;
  Ref<IInterface> GetApplication() override { return As<IInterface>(fApplication); }

  Ref<IKxApplicationContext> GetAppContext() override;
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override { fAppContext = std::move(AAppContext); }

  void Dispose() override;

  virtual void DoBeforeStyle() {}
  virtual void ApplyStyleFromRegistry();
  String GetProjectName() override { return String(SDllToolProjectName); }
  virtual std::unique_ptr<TKxCustomLog> CreateLog();
  virtual void DoAfterStyle() {}
  virtual void DoDisposeProject() {}
  virtual Ref<IKxApplicationContext> CreateAppContext();
  virtual void RegisterProjectExtensions(IKxProjectExtensionsInternals* AExtensions) { (void)AExtensions; }
  virtual Ref<IKxApplication> CreateApplication() = 0;

  // The project's extension list; nil before the attach reaches it and after Dispose.
  Ref<IKxProjectExtensions> Extensions() const { return fExtensions; }
  TKxCustomLog* ProjectLog() const { return fLog.get(); }

 protected:
  void BeforeDestruction() override;
  bool fIsInternalOLE = false;

 private:
  void LoadProjectExtensions();

  std::unique_ptr<TKxCustomLog> fLog;
  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxProjectExtensions> fExtensions;
  Ref<IKxApplication> fApplication;
};

// The class data: the container with "ProjectExtensions2", and what RunApp keeps.
void InitializeDLLProject();
void FinalizeDLLProject();

}  // namespace kx
