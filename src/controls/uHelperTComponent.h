// The data-aware and data-protection rules every data-aware control and grid column takes from
// its data link: whether it is bound to a field, whether the user may see that field, its
// effective Enabled and ReadOnly, and whether its Caption or Text is stored in the form file.
// The framework's field link (TKxFieldDataLink) is treated apart from other links; a link may be
// nil. The helpers keep no state of their own.
//
// The platform's component has no GetChildren in this build; HackGetChildren hands over the
// controls of a windowed component that ARoot owns, as a windowed control lists its children.
#pragma once

#include <functional>

#include "bo/iDataSet.h"
#include "core/KxAppServices.h"
#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"

namespace kx {

bool HasDataSource(const TComponent* AComponent, const TDataLink* ADataLink);
// Binds ALink to AValue and moves the component's free notification from the old source to the
// new one, so that the component hears when the source it shows is freed.
void RebindDataSource(TComponent* AComponent, TDataLink& ALink, TDataSource* AValue);
// A field link needs a field name and a data set too; any other link only a data source.
bool IsDBAware(const TComponent* AComponent, const TDataLink* ADataLink);
// Without a field link bound to a field of a data set there is nothing to protect.
bool DataProtectionAccessible(const TComponent* AComponent, const TDataLink* ADataLink);
bool DBAwareGetEnabled(const TComponent* AComponent, TDataLink* ADataLink);
void DBAwareSetEnabled(const TComponent* AComponent, TDataLink* ADataLink, bool AValue);
// The link's ReadOnly when it is a field link with a data source, else the control's own flag;
// a link of another class raises EInvalidCast.
bool DBAwareGetReadOnly(const TComponent* AComponent, TDataLink* ADataLink, bool AComponentValue);
void DBAwareSetReadOnly(const TComponent* AComponent, TDataLink* ADataLink, bool AValue);
// Nothing while the component is loading.
void DBAwareSetReadOnlyRegardCL(const TComponent* AComponent, TDataLink* ADataLink, bool AValue);
// The stored-test of a Caption or Text: not data-aware, not empty, and not the component's name.
bool DfmStoreProperty(const TComponent* AComponent, const TDataLink* ADataLink, StringView APropValue);
// At design time, an empty value that is not stored takes the component's new name.
bool DfmImprintNameToProperty(const TComponent* AComponent, const TDataLink* ADataLink, StringView APropValue);
void HackGetChildren(TComponent* AComponent, const std::function<void(TComponent*)>& AProc, TComponent* ARoot);
void HackSetDesigning(TComponent* AComponent, bool AValue, bool ASetChildren = true);
// The owner's own context when it carries one, else the process's.
Ref<IKxApplicationContext> OwnerAppContext(const TComponent* AComponent);

}  // namespace kx
