/*
 * Runs a library project from process attach to process detach. RunApp stores the project factory,
 * installs DLLProcHandler and triggers the attach, which builds the project, its log, application,
 * context and extensions in that order. Detach takes the running project out of the shared data
 * and disposes it. The shared data also holds the container that makes the extensions object and
 * the handler that was installed before, which is called after the project's own work.
 */
#include "app/uDLLProject.h"

#include <mutex>

#include "app/iTollanStyleManagerACe.h"
#include "app/uAppContext.h"
#include "app/uDLLHooks.h"
#include "app/uProjectExtensions.h"
#include "app/uSimpleIOC.h"

namespace kx {

namespace {

// Members are destroyed in reverse order, so the running project goes first and the container
// last; FinalizeDLLProject keeps the same order.
struct TDLLProjectData {
  std::unique_ptr<TKxSimpleIOC> Container;
  TKxDLLProjectClass ProjectClass;
  TKxDLLProcHandler PreviousHandler = nullptr;
  Ref<IKxDLLProject> RunningProject;
};

TDLLProjectData& DLLProjectData() {
  static TDLLProjectData data;
  return data;
}

TKxSimpleIOC& Container() {
  TDLLProjectData& data = DLLProjectData();
  // Makes the container on demand, so a project can attach before InitializeDLLProject was called.
  if (!data.Container) InitializeDLLProject();
  return *data.Container;
}

void Attach() {
  TDLLProjectData& data = DLLProjectData();
  // Without a project class the attach does nothing and no project is running.
  if (!data.ProjectClass) return;
  Ref<TKxDLLProject> project = data.ProjectClass();
  Ref<IKxDLLProject> attached = project;
  try {
    attached->ProcessAttach();
  } catch (...) {
    // A failed attach leaves a half-built project, which is disposed here because ProcessDetach
    // will not find it.
    project->Dispose();
    throw;
  }
  // Stored after ProcessAttach has succeeded, so RunningProject does not answer this project while
  // it is still attaching.
  data.RunningProject = attached;
}

}  // namespace

void InitializeDLLProject() {
  TDLLProjectData& data = DLLProjectData();
  data.Container = std::make_unique<TKxSimpleIOC>();
  data.Container->RegisterType(String(SProjectExtensions2),
                               [] { return As<IInterface>(Ref<IKxProjectExtensions>(MakeRef<TKxProjectExtensions>())); });
}

void FinalizeDLLProject() {
  TDLLProjectData& data = DLLProjectData();
  // Drops the reference without Dispose. That is the work of ProcessDetach, which finds no project
  // once this has run.
  data.RunningProject = nullptr;
  data.ProjectClass = nullptr;
  data.PreviousHandler = nullptr;
  data.Container.reset();
}

void TKxDLLProject::RunApp(TKxDLLProjectClass AProjectClass, TKxDLLProcHandler& ADllProc) {
  TDLLProjectData& data = DLLProjectData();
  // Saved before ADllProc is overwritten. ADllProc must not hold DLLProcHandler already, or the
  // handler would go on calling itself as its own predecessor.
  data.PreviousHandler = ADllProc;
  data.ProjectClass = std::move(AProjectClass);
  ADllProc = &TKxDLLProject::DLLProcHandler;
  // Runs the attach directly; an exception from it leaves RunApp with the new handler already
  // installed.
  DLLProcHandler(DLL_PROCESS_ATTACH);
}

void TKxDLLProject::DLLProcHandler(std::int32_t AReason) {
  if (AReason == DLL_PROCESS_DETACH)
    ProcessDetach();
  else if (AReason == DLL_PROCESS_ATTACH)
    Attach();
  // Reasons other than attach and detach go straight to the previous handler. It is not called
  // when Attach throws.
  if (TKxDLLProcHandler previous = DLLProjectData().PreviousHandler) previous(AReason);
}

void TKxDLLProject::ProcessDetach() {
  TDLLProjectData& data = DLLProjectData();
  // This reference keeps the project alive after the shared one is cleared below.
  Ref<IKxDLLProject> project = data.RunningProject;
  if (!project) return;
  try {
    // A failure to log must not keep the project from being disposed.
    As<IKxProject>(project)->Log(llSeriousText, SProcessDetach);
  } catch (...) {
  }
  // Cleared before Dispose, so RunningProject no longer hands out a project being torn down and a
  // repeated detach returns early.
  data.RunningProject = nullptr;
  As<IKxDisposable>(project)->Dispose();
}

Ref<IKxDLLProject> TKxDLLProject::RunningProject() { return DLLProjectData().RunningProject; }

void TKxDLLProject::FinalizeModule() {
  CFxDllHooks::FreeHookLibraries();
  if (Ref<IKxApplicationContext> root = ApplicationContext()) As<IKxDisposable>(root)->Dispose();
}

void TKxDLLProject::ProcessAttach() {
  // The log comes first because Log and LogFmt throw without one.
  fLog = CreateLog();
  Log(llSeriousText, SProcessAttach);
  Log(llEnter, u"ProcessAttach");
  try {
    fApplication = CreateApplication();
    // Needed before LoadProjectExtensions, which calls GetAppContext and would get an exception
    // without a context. That step in turn sets fExtensions for the calls after it.
    fAppContext = CreateAppContext();
    LoadProjectExtensions();
    fExtensions->RunPreparation(this);
    fExtensions->CheckActiveCodePage(this);
    fExtensions->CheckLCIDCodePage(this);
    fApplication->Initialize();
    fExtensions->UpdateConfiguration(this);
    DoBeforeStyle();
    ApplyStyleFromRegistry();
    DoAfterStyle();
    fApplication->Run();
  } catch (const Exception& E) {
    // Errors while logging are swallowed here, so that the rethrow below passes on the original
    // exception.
    try {
      LogFmt(llException, SProjectAttachError, {E.ClassName(), E.Message()});
      Log(llLeave, u"ProcessAttach");
    } catch (...) {
    }
    throw;
  } catch (...) {
    try {
      Log(llLeave, u"ProcessAttach");
    } catch (...) {
    }
    throw;
  }
  Log(llLeave, u"ProcessAttach");
}

void TKxDLLProject::LoadProjectExtensions() {
  fExtensions = As<IKxProjectExtensions>(Container().New(String(SProjectExtensions2)));
  // The extensions object gets the project's own child context, while the context extensions below
  // are registered with the root, and registered before they are initialised.
  As<IKxAppContext2>(fExtensions)->ConnectToAppContext(GetAppContext());
  RegisterProjectExtensions(As<IKxProjectExtensionsInternals>(fExtensions).get());
  Ref<IKxApplicationContext> root = ApplicationContext();
  fExtensions->RegisterAplicationContextExtensions(this, root.get());
  fExtensions->InitializeAplicationContextExtensions(this, root.get());
  // A project named Sample adds " (Sample)".
  AppendToProcessName(u" (" + GetProjectName() + u")");
}

void TKxDLLProject::ApplyStyleFromRegistry() {
  // The style is optional: an internal OLE project, a context without a style manager and a
  // failing style call all let the attach go on.
  if (fIsInternalOLE) return;
  Ref<IKxTollanStyleManagerACe> styles;
  if (!Supports<IKxTollanStyleManagerACe>(GetAppContext(), styles)) return;
  try {
    styles->SetStyleFromRegistry(ssTollan);
  } catch (...) {
  }
}

std::unique_ptr<TKxCustomLog> TKxDLLProject::CreateLog() {
  return TKxCustomLog::CreateLog<TKxCustomLog>(GetProjectName(), true);
}

Ref<IKxApplicationContext> TKxDLLProject::CreateAppContext() {
  Ref<IKxApplicationContext> root = ApplicationContext();
  if (!root) throw EAppContextIsNil(SAppContextIsNil);
  // The project gets a child context, so its Dispose ends the child and leaves the root to
  // FinalizeModule.
  return As<IKxApplicationContextInternals>(root)->CreateChild();
}

void TKxDLLProject::SetErrorExitCode() { throw dllproject::ENotImplemented(SProjectMethodNotImplemented); }

String TKxDLLProject::ApplicationTitle() { throw dllproject::ENotImplemented(SProjectMethodNotImplemented); }

std::int32_t TKxDLLProject::GetExitCode() { throw dllproject::ENotImplemented(SProjectMethodNotImplemented); }

void TKxDLLProject::Log(TKxFineLogLevel ALevel, StringView AText) {
  // The text that could not be logged goes into the exception message, so it is not lost.
  if (!fLog) throw ELogInstanceIsNil(Format(SLogInstanceIsNil, {String(AText)}));
  CFxLog::Log(fLog.get(), ALevel, AText);
}

void TKxDLLProject::LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) {
  // The text is formatted first, so the message shows the finished line and not its pattern.
  if (!fLog) throw ELogInstanceIsNil(Format(SLogInstanceIsNil, {Format(AText, AParams)}));
  CFxLog::LogFmt(fLog.get(), ALevel, AText, AParams);
}

Ref<IKxApplicationContext> TKxDLLProject::GetAppContext() {
  if (!fAppContext) throw EAppContextIsNil(SAppContextIsNil);
  return fAppContext;
}

void TKxDLLProject::Dispose() {
  DoDisposeProject();
  if (Ref<IKxProjectExtensions> extensions = std::move(fExtensions)) As<IKxDisposable>(extensions)->Dispose();
  if (Ref<IKxApplicationContext> context = std::move(fAppContext)) As<IKxDisposable>(context)->Dispose();
  // Dropped after the extensions and the context, so the project can still log while they are
  // disposed.
  fLog.reset();
  fApplication = nullptr;
}

// Releases what is still held if the project is destroyed without Dispose; it does not call
// Dispose on the extensions or the context.
void TKxDLLProject::BeforeDestruction() {
  fExtensions = nullptr;
  fAppContext = nullptr;
  fApplication = nullptr;
  fLog.reset();
  TKRLInterfacedObject::BeforeDestruction();
}

}  // namespace kx
