/*
 * Calls members of an automation object by name at run time. Reading and assigning both take the
 * dispatch interface from the parent value, turn the name into an identifier, collect the
 * parameters and invoke; a failing result code becomes an EOleError that names the member.
 */
#include "script/fs_idisp.h"

#include <vector>

#include "core/KxComObjects.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace kx {

namespace fs_idisp {

constexpr TGUID kNullGuid{};

// The code is cast to unsigned so that it prints as eight hex digits, such as 80020003. Source,
// description and help file are added only where the server filled them in.
[[noreturn]] void RaiseOLEError(HRESULT ACode, StringView AName, const TExcepInfo& AInfo) {
  String text = u"OLE error " + IntToHex(static_cast<std::uint32_t>(ACode), 8) + u": " + String(AName) + u": " +
                DispatchErrorMessage(ACode);
  if (!AInfo.Source.empty()) text += u"\r\nSource        ::  " + AInfo.Source;
  if (!AInfo.Description.empty()) text += u"\r\n" + String(u"Description ::  ") + AInfo.Description;
  if (!AInfo.HelpFile.empty()) text += u"\r\n" + String(u"Help File     ::  ") + AInfo.HelpFile;
  throw EOleError(text);
}

}  // namespace fs_idisp

using namespace fs_idisp;

TfsOLEHelper::TfsOLEHelper(StringView AName) : TfsCustomHelper(AName, fvtVariant, u"") {}

Variant TfsOLEHelper::GetValue() {
  Ref<IKxDispatch> dispatch = VarToDispatch(FParentValue);
  if (!dispatch) throw EOleError(Format(u"OLE error %s: not an automation object", {FName}));
  TDispID id = DISPID_UNKNOWN;
  dispatch->GetIDsOfNames(kNullGuid, FName, GetThreadLocale(), id);
  std::vector<Variant> args;
  // Automation expects arguments last to first: F(1, 2) is passed as 2, 1.
  for (int i = Count() - 1; i >= 0; --i) args.push_back(Params(i)->Value());
  TExcepInfo info;
  Variant result = Null();
  // A script writes a parameterless method and a property in the same way, so a wanted result
  // allows both and the object decides.
  const std::uint16_t flags = FNeedResult ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD;
  const HRESULT code =
      dispatch->Invoke(id, kNullGuid, GetThreadLocale(), flags, args, {}, FNeedResult ? &result : nullptr, info);
  if (code < 0) RaiseOLEError(code, FName, info);
  return result;
}

void TfsOLEHelper::SetValue(const Variant& AValue) {
  Ref<IKxDispatch> dispatch = VarToDispatch(FParentValue);
  if (!dispatch) throw EOleError(Format(u"OLE error %s: not an automation object", {FName}));
  TDispID id = DISPID_UNKNOWN;
  dispatch->GetIDsOfNames(kNullGuid, FName, GetThreadLocale(), id);
  // The automation order: the new value (the named put argument) first, then the others reversed.
  std::vector<Variant> args{AValue};
  for (int i = Count() - 1; i >= 0; --i) args.push_back(Params(i)->Value());
  TExcepInfo info;
  // An object is assigned as a reference, anything else as a plain value.
  const std::uint16_t flags = VarIsDispatch(AValue) ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
  const HRESULT code =
      dispatch->Invoke(id, kNullGuid, GetThreadLocale(), flags, args, {DISPID_PROPERTYPUT}, nullptr, info);
  if (code < 0) RaiseOLEError(code, FName, info);
}

}  // namespace kx
