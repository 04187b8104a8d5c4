// What the data layer calls of the business layer around its object spaces: handing an object
// space to an object that works in one, the security definitions and checks, the script engine
// and the roll filters. The business layer implements all of them outside the module.
// Choice: the security enumerations call a plain routine per item with the caller's data, as the
// callback class of the security operations does.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "backend/uBackendContext.h"
#include "core/KxCollections.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

// An object that works in an object space.
class IKxObtainObjectSpace : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{1D5369F3-63B6-4FCA-A904-583464D2595F}");
  virtual Ref<IKxObjectSpace> GetObjectSpace() = 0;
};

// An object that is given the object space it is to work in.
class IKxObjectSpaceInjection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{76DA7494-D83E-4AFA-B058-995BA1626C75}");
  virtual void SetObjectSpace(const Ref<IKxObjectSpace>& AValue) = 0;
};

// ---- Security ----

// What every security item (class, point, privilege) has.
class IKxSecurityCommon : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4A386603-6141-4236-B10D-F76A5BDF1C8D}");
  virtual String Get_Name() = 0;
};

// A security point: the operations that can be allowed or denied there.
class IKxSecurityPoint : public IKxSecurityCommon {
 public:
  KX_INTERFACE(IKxSecurityCommon, "{7022423F-441E-465D-AEC8-B357DC513B50}");
  // The position of the operation in the point; negative when the point does not list it.
  virtual std::int32_t GetOperationID(const TGUID& AOperation) = 0;
  virtual String Get_GroupName() = 0;
};

// Called once per item of an enumeration, with the data the caller passed.
using TKxSecurityEnumProc = void (*)(const Ref<IKxSecurityCommon>& AItem, const Ref<IInterface>& EnumData);

class IKxSecurityDefinitionManager : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{66B8DA40-570A-4CBA-B683-82A46DB78432}");
  // The point of the packed GUID; nil when it is not defined.
  virtual Ref<IKxSecurityPoint> GetPoint(const String& APackedPoint) = 0;
  virtual void EnumClasses(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) = 0;
  virtual void EnumPoints(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) = 0;
  virtual void EnumPrivileges(TKxSecurityEnumProc AProc, const Ref<IInterface>& EnumData) = 0;
};

class IKxSecurityManager : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A7874825-2A10-49AB-B1D2-BA0CF6CAB6B5}");
  // Whether the login has every right of AMask (one bit per operation position) at the point.
  virtual bool PointAccessCheck(const String& ALoginID, const String& APoint, std::int32_t AMask) = 0;
};

// ---- Scripting ----

// The kinds of scripts; system-event hooks are service scripts.
enum TKxScriptKind : std::uint8_t { skLibrary, skBusinessObject, skSite, skRoll, skImportManager, skService, skShell };
using TKxScriptKinds = TSet<TKxScriptKind, std::uint8_t>;

// A script function by its package, library and function names.
struct TScriptFunction {
  String Pkg;
  String Lib;
  String Fun;
  static TScriptFunction Create(const String& APkg, const String& ALib, const String& AFun) {
    return TScriptFunction{APkg, ALib, AFun};
  }
  friend bool operator==(const TScriptFunction&, const TScriptFunction&) = default;
};

// The script engine of the central cache, implemented by the host. Run1 receives the argument
// array by reference: the script may change its elements, and the caller reads them back.
class IKxScriptingEngine : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{14609267-8219-4868-85C1-2F7A83C27656}");
  virtual bool IsAvailableScript(TKxScriptKind AScriptKind, const String& AScriptID) = 0;
  virtual Variant Run(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                      const Variant& AParams) = 0;
  virtual Variant Run1(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName,
                       Variant& AParams) = 0;
  virtual bool HasScript(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
  virtual Variant CreateScriptingArgs(const std::vector<Variant>& AArgs) = 0;
  virtual void ClearCache(TKxScriptKind AScriptKind) = 0;
  virtual String ScriptSignature(TKxScriptKind AScriptKind, const String& AScriptID, const String& AHookName) = 0;
  virtual Ref<IKxList<TScriptFunction>> GetScriptFuncs(TKxScriptKinds AKinds,
                                                       std::function<bool(const TScriptFunction&)> AFilter) = 0;
};

// ---- Roll filters ----

// The event that finds the object space of a component (a method value: object and member).
struct TKxOnGetObjectSpaceEvent {
  using TCode = Ref<IKxObjectSpace> (*)(void* AData, TObject* ASender);
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TKxOnGetObjectSpaceEvent() = default;
  constexpr TKxOnGetObjectSpaceEvent(std::nullptr_t) {}
  constexpr TKxOnGetObjectSpaceEvent(TCode ACode, void* AData) : Code(ACode), Data(AData) {}
  template <auto Method, typename C>
  static TKxOnGetObjectSpaceEvent Of(C* AObject) {
    return TKxOnGetObjectSpaceEvent(&Thunk<Method, C>, static_cast<void*>(AObject));
  }
  explicit operator bool() const { return Code != nullptr; }
  // An unassigned event answers nil.
  Ref<IKxObjectSpace> operator()(TObject* ASender) const { return Code != nullptr ? Code(Data, ASender) : nullptr; }
  friend bool operator==(const TKxOnGetObjectSpaceEvent& a, const TKxOnGetObjectSpaceEvent& b) {
    return a.Code == b.Code && a.Data == b.Data;
  }

 private:
  template <auto Method, typename C>
  static Ref<IKxObjectSpace> Thunk(void* AData, TObject* ASender) {
    return (static_cast<C*>(AData)->*Method)(ASender);
  }
};

// The roll filters of a dataset: they find their object space through the dataset's event.
class IKxRollFilters : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{083C8D38-DD22-428D-A9C2-FB76BCD61799}");
  virtual void SetOnGetObjectSpace(const TKxOnGetObjectSpaceEvent& AValue) = 0;
};

}  // namespace kx
