/*
 * Holds the logic that data-aware controls share as free functions over a component and its data
 * link. Most start from HasDataSource or the stricter IsDBAware and fall back to a neutral answer
 * when the link is not bound. The rest decide when a caption-like property is stored, walk child
 * controls and find the application context.
 */
#include "controls/uHelperTComponent.h"

#include "controls/uDataSetLinks.h"
#include "controls/uHelperTControl.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"

namespace kx {

namespace {
// The platform's checked class cast: nil passes, another class fails.
TKxFieldDataLink* StrictFieldLink(TDataLink* ADataLink) {
  if (ADataLink == nullptr) return nullptr;
  auto* link = dynamic_cast<TKxFieldDataLink*>(ADataLink);
  if (link == nullptr) throw EInvalidCast(SInvalidCast);
  return link;
}
}  // namespace

bool HasDataSource(const TComponent*, const TDataLink* ADataLink) {
  return ADataLink != nullptr && ADataLink->DataSource() != nullptr;
}

void RebindDataSource(TComponent* AComponent, TDataLink& ALink, TDataSource* AValue) {
  // The old source is read before the link changes, as afterwards it could not be reached to
  // withdraw the notification. Passing the same source again withdraws and then renews it.
  if (TDataSource* old = ALink.DataSource(); old != nullptr) old->RemoveFreeNotification(AComponent);
  ALink.SetDataSource(AValue);
  if (AValue != nullptr) AValue->FreeNotification(AComponent);
}

bool IsDBAware(const TComponent* AComponent, const TDataLink* ADataLink) {
  // A field link counts as bound only with a source, a field name and a data set; the field itself
  // need not exist yet. Any other link needs just a source.
  if (auto* link = dynamic_cast<const TKxFieldDataLink*>(ADataLink); link != nullptr)
    return HasDataSource(AComponent, link) && !link->FieldName().empty() && link->DataSource()->DataSet() != nullptr;
  return HasDataSource(AComponent, ADataLink);
}

bool DataProtectionAccessible(const TComponent* AComponent, const TDataLink* ADataLink) {
  auto* link = dynamic_cast<const TKxFieldDataLink*>(ADataLink);
  // With no field link, source, data set or field there is nothing to protect, so access is
  // granted.
  if (link == nullptr || !HasDataSource(AComponent, link)) return true;
  TDataSet* dataSet = link->DataSource()->DataSet();
  if (dataSet == nullptr || link->Field() == nullptr) return true;
  // Calls the overload for a data set and a field, not this function again.
  return DataProtectionAccessible(dataSet, link->Field());
}

bool DBAwareGetEnabled(const TComponent* AComponent, TDataLink* ADataLink) {
  Ref<IKxDataSetDataLink> link;
  // An unbound link reports false here even if its own flag is on.
  if (IsDBAware(AComponent, ADataLink) && Supports<IKxDataSetDataLink>(ADataLink, link)) return link->GetEnabled();
  return false;
}

void DBAwareSetEnabled(const TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
  Ref<IKxDataSetDataLink> link;
  if (IsDBAware(AComponent, ADataLink) && Supports<IKxDataSetDataLink>(ADataLink, link)) link->SetEnabled(AValue);
}

bool DBAwareGetReadOnly(const TComponent* AComponent, TDataLink* ADataLink, bool AComponentValue) {
  TKxFieldDataLink* link = StrictFieldLink(ADataLink);
  // A null link gives AComponentValue, while a link of another class raises EInvalidCast in
  // StrictFieldLink.
  return HasDataSource(AComponent, link) ? link->ReadOnly() : AComponentValue;
}

void DBAwareSetReadOnly(const TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
  TKxFieldDataLink* link = StrictFieldLink(ADataLink);
  if (HasDataSource(AComponent, link)) link->SetReadOnly(AValue);
}

void DBAwareSetReadOnlyRegardCL(const TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
  // While the component is being loaded the value is dropped, not kept for later.
  if (AComponent->ComponentState().Contains(csLoading)) return;
  DBAwareSetReadOnly(AComponent, ADataLink, AValue);
}

bool DfmStoreProperty(const TComponent* AComponent, const TDataLink* ADataLink, StringView APropValue) {
  // SameText ignores case, so for a component named Label1 the text "label1" is not stored, but
  // "Total" is, unless the component is bound.
  return !IsDBAware(AComponent, ADataLink) && !APropValue.empty() && !SameText(APropValue, AComponent->GetName());
}

bool DfmImprintNameToProperty(const TComponent* AComponent, const TDataLink* ADataLink, StringView APropValue) {
  // An empty text is never stored, so at design time the answer is true exactly when the text is
  // empty.
  return AComponent->ComponentState().Contains(csDesigning) && !DfmStoreProperty(AComponent, ADataLink, APropValue) &&
         APropValue.empty();
}

void HackGetChildren(TComponent* AComponent, const std::function<void(TComponent*)>& AProc, TComponent* ARoot) {
  auto* windowed = dynamic_cast<TWinControl*>(AComponent);
  if (windowed == nullptr) return;
  // The count is read again on each pass, so AProc must not add or remove children of this
  // control.
  for (int i = 0; i < windowed->ControlCount(); ++i)
    if (TControl* control = windowed->Controls(i); control->Owner() == ARoot) AProc(control);
}

void HackSetDesigning(TComponent* AComponent, bool AValue, bool ASetChildren) {
  AComponent->SetDesigning(AValue, ASetChildren);
}

Ref<IKxApplicationContext> OwnerAppContext(const TComponent* AComponent) {
  Ref<IKxAppContext> owner;
  // The direct owner's context wins; the process-wide one serves when the owner does not offer the
  // interface.
  if (Supports<IKxAppContext>(AComponent->Owner(), owner)) return owner->GetAppContext();
  return ApplicationContext();
}

}  // namespace kx
