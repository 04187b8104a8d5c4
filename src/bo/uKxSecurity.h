// What the module adds around the business layer's security: the table of localized operation
// captions, the check whether the logged user may perform an operation at a security point (with
// a scripted system-event hook that may overrule it), the text that names an operation in
// messages, the call of scripted system-event hooks, and the callback that collects security
// items of an enumeration.
//
// Choices of this build:
// - The caption table holds the operations whose identifiers are known to this module (the
//   general operations, the common agenda operations and the list export); an operation of the
//   ERP's agendas outside them reads as "Nedefinované".
// - A failed lookup of the operation's place allows the operation only when the point is not
//   defined (the definitions manager answers no point: the hidden error 3105); any other failure
//   denies it, a definitions manager that fails included (GetSecurityPoint reports that as error
//   3105 too, but as a plain KxError), and the hook runs all the same. A failure while checking
//   rights must never grant them.
// - A lost backend connection is never turned into error 3105: it reaches the caller of
//   GetSecurityPoint and of the check as it is.
#pragma once

#include <cstdint>

#include "bo/iKxCore.h"
#include "bo/iObjectSpaces.h"
#include "core/KxLocalization.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr std::int32_t KxErrSecurityPointNotFound = 3105;
inline constexpr StringView SKxSecurityPointNotFound = u"SecurityPointNotFound";
inline constexpr StringView SKxUndefinedOperation = u"Nedefinované";
inline constexpr StringView SKxSecurityUnit = u"uKxSecurity";
// The hook the security check calls, and the service script that holds the system-event hooks.
inline constexpr StringView SCanBasePerformOperationHook = u"_CanBasePerformOperation_Hook";
inline constexpr TGUID SysEventHookScript = TGUID::FromLiteral("{8B2397C0-C192-4934-B8EC-FED1CF7AABF4}");

// Operations of the caption table.
inline constexpr TGUID OP_Show = TGUID::FromLiteral("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}");
inline constexpr TGUID OP_Use = TGUID::FromLiteral("{6AABC728-D35A-4DAE-81C7-AE03FB58E6C6}");
inline constexpr TGUID OP_StoreClosing = TGUID::FromLiteral("{92579EC6-85DE-49F4-8F12-FFB99F2B230C}");
inline constexpr TGUID OP_Issue = TGUID::FromLiteral("{AA07950C-BF96-4C39-8C0E-D7C2564B4692}");
inline constexpr TGUID OP_Process = TGUID::FromLiteral("{25F710B8-6046-4D09-8D4F-0925F4C9E434}");
inline constexpr TGUID OP_Run = TGUID::FromLiteral("{2141A86D-8185-4330-8C49-FE0406B41996}");
inline constexpr TGUID OP_Edit = TGUID::FromLiteral("{7492C553-8004-416E-A662-07F53A3D4AA5}");
inline constexpr TGUID OP_Print = TGUID::FromLiteral("{853C304B-9B54-43F6-8D3E-ECC993361843}");
inline constexpr TGUID OP_Export = TGUID::FromLiteral("{A2169880-AB0C-49A7-9F2E-CE13450568DF}");
inline constexpr TGUID OP_Delete = TGUID::FromLiteral("{20F299B4-5B47-4515-87E6-7A7F58B407A4}");
inline constexpr TGUID OP_Add = TGUID::FromLiteral("{FF29BFCA-B8FC-4ED1-BDC9-F1293E123EC5}");
// The operation the business grid checks before it copies a list to the clipboard or exports it.
inline constexpr TGUID OP_CopyListToClipboard = TGUID::FromLiteral("{C514B726-C989-444B-92BF-7F56C291AE8F}");

// ---- Caption table

// Sets the caption of the operation; nothing while there is no table.
void RegisterOperationCaption(const TGUID& AOperation, StringView ACaption);
// "Nedefinované" for an operation the table does not hold, or without a table.
String OperationCaption(const TGUID& AOperation);
// The table: name = packed operation GUID, value = caption; nil before start-up and after
// shutdown.
TStringList* SecurityOperationCaptions();
// The operations of fixed assets that depend on the national localization: the Slovak build has
// none beyond the common ones; a localization this build does not know is an assertion failure.
void RegisterFixedAssetOperations(CFxLocalization::TKind AKind);

// ---- Checks

// The point of the definition manager. A failure of the manager becomes KxError 3105
// "SecurityPointNotFound" (esFatal); a point the manager does not know raises the same as
// KxHiddenError.
Ref<IKxSecurityPoint> GetSecurityPoint(const Ref<IKxSecurityDefinitionManager>& ADefinitionManager,
                                       const TGUID& APoint);
// The operation's place in the point (APoint braced or packed); negative when the point does not
// list it.
std::int32_t GetOperationIndex(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation);
// Whether the logged user may perform the operation at the point (braced or packed); the
// security manager receives the point as given. The hook "_CanBasePerformOperation_Hook" has the
// last word.
bool CanPerformOperation(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation);
bool CanPerformOperation(const Ref<IKxContext>& AContext, const TGUID& APoint, const TGUID& AOperation);
// "<group>-><point>-><caption>"; empty when the point or its texts cannot be read.
String GetSecurityOperationText(const Ref<IKxContext>& AContext, StringView APoint, const TGUID& AOperation);
// Runs the system-event hook AHookName with the array AParams (the script receives the context
// object in front of it and may change the elements); nothing while scripting is off.
void CallSysEventHook(const Ref<IKxContext>& AContext, StringView AHookName, Variant& AParams);

// The callback of the security-definition manager's enumerations: each item is appended to the
// interface list (TInterfaceList) given as the enumeration's data.
class TKxSecurityEnumFunc : public TObject {
 public:
  String ClassName() const override { return u"TKxSecurityEnumFunc"; }
  // Any other data than an interface list raises EInvalidCast.
  static void SecurityEnumFunc(const Ref<IKxSecurityCommon>& AItem, const Ref<IInterface>& EnumData);
};

// The caption table lives from start-up to shutdown.
void InitializeSecurityOperations();
void FinalizeSecurityOperations();

}  // namespace kx
