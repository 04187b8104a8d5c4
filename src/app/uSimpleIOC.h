// The container of named factories: a unit that offers a replaceable part registers a factory
// under a name, consumers ask for a new instance by that name, and a factory can be replaced for a
// while (Exchange) until every replacement is undone at once (RestoreAll). Names compare without
// regard to case. The container takes no lock: registration belongs to start-up.
//
// The original's interface lists New twice with the same arguments and behaviour; C++ cannot
// declare such a pair, so IKxSimpleIOC has one New.
#pragma once

#include <functional>
#include <memory>

#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

inline constexpr StringView SSimpleIOCEmptyTypeName = u"Názov musí byť vyplnený!";
inline constexpr StringView SSimpleIOCNilProc = u"Prečo pre typ %s musí byť odovzdaná!";
inline constexpr StringView SSimpleIOCAlreadyRegistered = u"Druhá registrácia triedy %s!";
inline constexpr StringView SSimpleIOCHaveNotBeenRegistered = u"Trieda %s nebola registrovaná!";

KX_EXCEPTION_CLASS(ESimpleIOC, Exception);
KX_EXCEPTION_CLASS(ESimpleIOC_EmptyTypeName, ESimpleIOC);
KX_EXCEPTION_CLASS(ESimpleIOC_NilProc, ESimpleIOC);
KX_EXCEPTION_CLASS(ESimpleIOC_AlreadyRegistered, ESimpleIOC);
KX_EXCEPTION_CLASS(ESimpleIOC_HaveNotBeenRegistered, ESimpleIOC);

// A factory: each call normally makes a new instance.
using TIOCFunc = std::function<Ref<IInterface>()>;

class IKxSimpleIOC : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8B2DF6C4-A307-403F-A3B2-27E662B9551B}");
  virtual void RegisterType(const String& AName, const TIOCFunc& AProc) = 0;
  // The replacement when one is set, else the registered factory; nothing is cached or checked.
  virtual Ref<IInterface> New(const String& AName) = 0;
  // Replaces the factory of a registered name; registers an unknown one.
  virtual void Exchange(const String& AName, const TIOCFunc& AProc) = 0;
  virtual void RestoreAll() = 0;
};

class TKxDeprecatedIOC : public TKRLInterfacedObject, public IKxSimpleIOC {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxSimpleIOC)
 public:
  struct TItem {
    TIOCFunc Proc;
    TIOCFunc OverrideProc;
  };

  TKxDeprecatedIOC();
  ~TKxDeprecatedIOC() override;
  String ClassName() const override { return u"TKxDeprecatedIOC"; }

  void RegisterType(const String& AName, const TIOCFunc& AProc) override;
  Ref<IInterface> New(const String& AName) override;
  void Exchange(const String& AName, const TIOCFunc& AProc) override;
  void RestoreAll() override;

 private:
  static void CheckArguments(const String& AName, const TIOCFunc& AProc);
  TItem* Find(const String& AName);

  Ref<IKxStrings<TItem*>> fList;
};

class TKxSimpleIOC : public TKxDeprecatedIOC {
 public:
  // An entry of the second list; RestoreAll calls it. No operation of the container adds one.
  class IItem : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{B2FE9B03-5404-4BCC-A0DA-AA2A3D3A1C09}");
    virtual void RestoreAll() = 0;
  };

  TKxSimpleIOC();
  ~TKxSimpleIOC() override;
  String ClassName() const override { return u"TKxSimpleIOC"; }

  void RegisterType(const String& AName, const TIOCFunc& AProc) override;
  Ref<IInterface> New(const String& AName) override;
  void Exchange(const String& AName, const TIOCFunc& AProc) override;
  void RestoreAll() override;

 private:
  Ref<IKxStrings<Ref<IItem>>> fRestoreItems;
};

KX_DECLARE_TYPE_NAME(TKxDeprecatedIOC::TItem, u"TKxDeprecatedIOC.TItem");
KX_DECLARE_TYPE_NAME(TKxSimpleIOC::IItem, u"TKxSimpleIOC.IItem");

}  // namespace kx
