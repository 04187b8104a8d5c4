// Late-bound automation as scripts reach it: a dispatch interface that maps member names to
// identifiers and invokes them with exception information, and a Variant that holds one.
//
// What the Linux build answers: there is no automation server on Linux, so nothing in the module
// makes a dispatch object; a host (or a test) that has one hands it over with VarFromDispatch. The
// "system message" of a failing call's code is the platform's text for the few automation codes
// it knows and "Unknown error" for the others.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

using TDispID = std::int32_t;

// The identifier of the value argument of a property put.
inline constexpr TDispID DISPID_PROPERTYPUT = -3;
// No member: what automation servers answer for a name they do not know.
inline constexpr TDispID DISPID_UNKNOWN = -1;

// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);

// What a failing member call tells about itself.
struct TExcepInfo {
  String Source;
  String Description;
  String HelpFile;
};

class IKxDispatch : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{00020400-0000-0000-C000-000000000046}");
  // ARiid is the null identifier; ALcid the caller's locale. An object need not write ADispID for
  // a name it does not know.
  virtual HRESULT GetIDsOfNames(const TGUID& ARiid, StringView AName, std::uint32_t ALcid, TDispID& ADispID) = 0;
  // AArgs in the automation order (the last argument first); ANamedArgs name the leading ones.
  virtual HRESULT Invoke(TDispID ADispID, const TGUID& ARiid, std::uint32_t ALcid, std::uint16_t AFlags,
                         const std::vector<Variant>& AArgs, const std::vector<TDispID>& ANamedArgs, Variant* AResult,
                         TExcepInfo& AExcepInfo) = 0;
};

// The variant type code of dispatch references (registered on first use).
TVarType varDispatchRef();
Variant VarFromDispatch(const Ref<IKxDispatch>& ADispatch);
bool VarIsDispatch(const Variant& AValue);
// Nil for a value that is not a dispatch reference.
Ref<IKxDispatch> VarToDispatch(const Variant& AValue);
// The text of an automation result code.
String DispatchErrorMessage(HRESULT ACode);
// The calling thread's locale identifier as automation calls pass it.
std::uint32_t GetThreadLocale();

}  // namespace kx
