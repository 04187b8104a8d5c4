// An automation object for tests: members found by name without regard to case, as automation
// names are; properties keep their value, methods are functions of their arguments in the order
// written. Every name asked for and every invoke is recorded as it arrived. A name it does not
// know leaves the identifier it is handed as it was, which the interface allows.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Strings.h"

namespace kx::fakes {

class TFakeDispatch : public TInterfacedObject, public IKxDispatch {
 public:
  using TMethod = std::function<Variant(const std::vector<Variant>& AArgs)>;

  struct TCall {
    String Member;
    TDispID Id;
    std::uint16_t Flags;
    std::vector<Variant> Args;  // as they arrived: the last argument first
    std::vector<TDispID> Named;
    bool WantsResult;
  };

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
  std::int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TInterfacedObject::_Release(); }

  void AddProperty(StringView AName, Variant AValue) { fMembers.push_back({String(AName), std::move(AValue), {}}); }
  void AddMethod(StringView AName, TMethod AMethod) { fMembers.push_back({String(AName), Null(), std::move(AMethod)}); }
  Variant Property(StringView AName) const {
    const TDispID id = IdOf(AName);
    return id >= 0 ? fMembers[static_cast<std::size_t>(id)].Value : Null();
  }
  // The next invoke fails with DISP_E_EXCEPTION and this exception information.
  void FailNext(TExcepInfo AInfo) {
    fFail = true;
    fFailure = std::move(AInfo);
  }

  HRESULT GetIDsOfNames(const TGUID&, StringView AName, std::uint32_t, TDispID& ADispID) override {
    Names.emplace_back(AName);
    const TDispID id = IdOf(AName);
    if (id < 0) return DISP_E_UNKNOWNNAME;
    ADispID = id;
    return S_OK;
  }

  HRESULT Invoke(TDispID ADispID, const TGUID&, std::uint32_t, std::uint16_t AFlags, const std::vector<Variant>& AArgs,
                 const std::vector<TDispID>& ANamedArgs, Variant* AResult, TExcepInfo& AExcepInfo) override {
    const bool known = ADispID >= 0 && ADispID < static_cast<TDispID>(fMembers.size());
    Calls.push_back({known ? fMembers[static_cast<std::size_t>(ADispID)].Name : String(), ADispID, AFlags, AArgs,
                     ANamedArgs, AResult != nullptr});
    if (!known) return DISP_E_MEMBERNOTFOUND;
    if (fFail) {
      fFail = false;
      AExcepInfo = fFailure;
      return DISP_E_EXCEPTION;
    }
    TMember& member = fMembers[static_cast<std::size_t>(ADispID)];
    if ((AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
      if (member.Method || AArgs.empty() || ANamedArgs.size() != 1 || ANamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_MEMBERNOTFOUND;
      member.Value = AArgs[0];
      return S_OK;
    }
    Variant result = member.Value;
    if (member.Method) result = member.Method(std::vector<Variant>(AArgs.rbegin(), AArgs.rend()));
    if (AResult != nullptr) *AResult = result;
    return S_OK;
  }

  std::vector<String> Names;
  std::vector<TCall> Calls;

 private:
  struct TMember {
    String Name;
    Variant Value;
    TMethod Method;
  };
  TDispID IdOf(StringView AName) const {
    for (std::size_t i = 0; i < fMembers.size(); ++i)
      if (SameText(fMembers[i].Name, AName)) return static_cast<TDispID>(i);
    return DISPID_UNKNOWN;
  }

  std::vector<TMember> fMembers;
  bool fFail = false;
  TExcepInfo fFailure;
};

}  // namespace kx::fakes
