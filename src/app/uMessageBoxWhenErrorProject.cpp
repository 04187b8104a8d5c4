/*
 * Routes a project's two kinds of error report into one message box. Each hook runs the inherited
 * handling first and then calls ShowError, which tests interactivity before it asks the project
 * for a caption.
 */
#include "app/uMessageBoxWhenErrorProject.h"

#include "app/KxDialogs.h"
#include "app/iInteractiveACe.h"
#include "app/uDLLProject.h"

namespace kx {

namespace {

String Caption(IKxProject* AProject) {
  Ref<IKxDLLProject> library;
  if (Supports<IKxDLLProject>(static_cast<IInterface*>(AProject), library)) return library->GetProjectName();
  return AProject->ApplicationTitle();
}

}  // namespace

// The exception object goes only to the inherited handling; the box shows nothing but AMessage.
void TKxMessageBoxWhenErrorProject::DoOnError(IKxProject* AProject, const Exception* E, const String& AMessage) {
  TKxProjectExtension::DoOnError(AProject, E, AMessage);
  ShowError(AProject, AMessage);
}

void TKxMessageBoxWhenErrorProject::DoOnUnhandledException(IKxProject* AProject, const Exception* E,
                                                           const String& AMessage) {
  TKxProjectExtension::DoOnUnhandledException(AProject, E, AMessage);
  ShowError(AProject, AMessage);
}

void TKxMessageBoxWhenErrorProject::ShowError(IKxProject* AProject, const String& AMessage) {
  // Asked anew at each error, so a change of interactivity counts from the next one.
  if (!As<IKxInteractiveACe>(GetAppContext())->GetIsInteractive()) return;
  KRLMessageBox::ShowMessage(Caption(AProject), AMessage, mdStop, false, WithoutPopupParent());
}

}  // namespace kx
