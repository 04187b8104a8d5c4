/*
 * Finds the context or object space that a visual component works in, and keeps each user's
 * sorting defaults in the company cache. The Find methods ask the caller's event first and then
 * try the given components in order, each through ContextOfComponent. Loading and saving the
 * defaults share one key, built by SortingSubKey, so that a saved pair is found again.
 */
#include "controls/iCmplKestrel.h"

#include <memory>

#include "backend/Backend.Db.h"
#include "controls/uHelperTControl.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {
// Asks the component alone, without looking at its owner or parent; null and components without
// the interface give no context.
Ref<IKxContext> OwnContext(TComponent* AComponent) {
  Ref<IKxContextualObject> contextual;
  if (AComponent == nullptr || !Supports<IKxContextualObject>(AComponent, contextual)) return nullptr;
  return contextual->GetContext();
}

// The key carries the current user's ID, so users of one company do not overwrite each other's
// defaults.
String SortingSubKey(const Ref<IKxObjectSpace>& AObjectSpace) {
  return Format(SShowFirstDisplayNameKey, {GetCurrentUserID(Ref<IInterface>(static_cast<IInterface*>(AObjectSpace.get())))});
}
}  // namespace

// The nearest source wins: the component, its owner, the dataset of a data source, then the same
// search from the parent control. The recursion ends at a control without a parent.
Ref<IKxContext> CFxCmplKestrel::ContextOfComponent(TComponent* AComponent) {
  if (AComponent == nullptr) return nullptr;
  if (Ref<IKxContext> context = OwnContext(AComponent)) return context;
  if (Ref<IKxContext> context = OwnContext(AComponent->Owner())) return context;
  if (auto* source = dynamic_cast<TDataSource*>(AComponent))
    if (Ref<IKxContext> context = OwnContext(source->DataSet())) return context;
  if (auto* control = dynamic_cast<TControl*>(AComponent)) return ContextOfComponent(control->Parent());
  return nullptr;
}

Ref<IKxContext> CFxCmplKestrel::FindContext(const TKxOnGetContextEvent& AEvent,
                                            std::initializer_list<TComponent*> AComponents) {
  if (AEvent)
    if (Ref<IKxContext> context = AEvent(nullptr)) return context;
  for (TComponent* component : AComponents)
    if (Ref<IKxContext> context = ContextOfComponent(component)) return context;
  return nullptr;
}

Ref<IKxObjectSpace> CFxCmplKestrel::FindObjectSpace(const TKxOnGetObjectSpaceEvent& AEvent,
                                                    std::initializer_list<TComponent*> AComponents) {
  if (AEvent)
    if (Ref<IKxObjectSpace> objectSpace = AEvent(nullptr)) return objectSpace;
  // The first component with a context settles the answer, and later ones are not asked.
  for (TComponent* component : AComponents)
    if (Ref<IKxContext> context = ContextOfComponent(component)) return context->GetObjectSpace();
  return nullptr;
}

bool CFxCmplKestrel::IsControlOnSiteForm(TControl* AControl) {
  // The climb stops at the first control lacking a parent or an owner, and that control's own
  // owner is not tested.
  for (TControl* control = AControl; control != nullptr && control->Parent() != nullptr && control->Owner() != nullptr;
       control = control->Parent())
    if (Supports<IKxSiteFormOwner>(control->Owner())) return true;
  return false;
}

void CFxCmplKestrel::LoadDefaultValueOfSorting(const Ref<IKxObjectSpace>& AObjectSpace, bool& AShowFirstDisplayName,
                                               bool& ASorted) {
  // Without an object space both arguments keep the caller's values.
  if (!AObjectSpace) return;
  const String subKey = SortingSubKey(AObjectSpace);
  auto params = std::make_unique<TKxParameters>();
  As<IKxCompanyCache>(AObjectSpace.get())->LoadPropertiesForCompany(subKey, params.get());
  // Nothing saved yet means unsorted with the display name first, the same defaults used below for
  // a single missing value.
  if (params->Count() == 0) {
    ASorted = false;
    AShowFirstDisplayName = true;
    return;
  }
  AShowFirstDisplayName = params->ParamAsBoolean(SShowFirstDisplayNameKey, true);
  ASorted = params->ParamAsBoolean(SSortObjectFieldKey, false);
}

void CFxCmplKestrel::SaveDefaultValueOfSorting(const Ref<IKxObjectSpace>& AObjectSpace, bool AShowFirstDisplayName,
                                               bool ASorted) {
  if (!AObjectSpace) return;
  const String subKey = SortingSubKey(AObjectSpace);
  auto params = std::make_unique<TKxParameters>();
  params->NewFromDataType(dtBoolean, SShowFirstDisplayNameKey)->SetAsBoolean(AShowFirstDisplayName);
  params->NewFromDataType(dtBoolean, SSortObjectFieldKey)->SetAsBoolean(ASorted);
  As<IKxCompanyCache>(AObjectSpace.get())->SavePropertiesForCompany(subKey, params.get());
}

}  // namespace kx
