// Environments: the named values that the reply of a parent command hands to the child commands
// of a nested command. A child asks its context's environment for a name and gets the value, or
// Unassigned when no part of the chain knows the name.
#pragma once

#include <utility>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

class IEnv : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{878911A3-6C99-4C3D-BB44-02ED5127C2B6}");
  // The value of AName; Unassigned for a name the environment does not know.
  virtual Variant Apply(const String& AName) = 0;
};

// Knows no name.
class TEmptyEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)

 public:
  String ClassName() const override { return u"TEmptyEnv"; }
  Variant Apply(const String& AName) override;
};

// One value under one name, matched exactly (case counts).
class TValueEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)

 public:
  TValueEnv(String AName, Variant AValue) : fName(std::move(AName)), fValue(std::move(AValue)) {}
  String ClassName() const override { return u"TValueEnv"; }
  Variant Apply(const String& AName) override;

 private:
  String fName;
  Variant fValue;
};

// Another environment under a prefix: "Name.X" asks the inner environment for "X".
class TNestedEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)

 public:
  TNestedEnv(String AName, Ref<IEnv> AEnv) : fName(std::move(AName)), fEnv(std::move(AEnv)) {}
  String ClassName() const override { return u"TNestedEnv"; }
  Variant Apply(const String& AName) override;

 private:
  String fName;
  Ref<IEnv> fEnv;
};

// An extension over an original: the extension answers first; only a name it leaves Unassigned
// goes on to the original, so its Null, empty text or zero hide the original's value.
class TExtendedEnv : public TKRLInterfacedObject, public IEnv {
  KX_IMPLEMENTS(TKRLInterfacedObject, IEnv)

 public:
  TExtendedEnv(Ref<IEnv> AExt, Ref<IEnv> AOrig) : fExt(std::move(AExt)), fOrig(std::move(AOrig)) {}
  String ClassName() const override { return u"TExtendedEnv"; }
  Variant Apply(const String& AName) override;

 private:
  Ref<IEnv> fExt;
  Ref<IEnv> fOrig;
};

// The factory of environments.
struct New {
  New() = delete;
  static Ref<IEnv> Empty();
  static Ref<IEnv> Value(const String& AName, const Variant& AValue);
  static Ref<IEnv> Nested(const String& AName, const Ref<IEnv>& AEnv);
  static Ref<IEnv> Extend(const Ref<IEnv>& AExt, const Ref<IEnv>& AOrig);
};

}  // namespace kx
