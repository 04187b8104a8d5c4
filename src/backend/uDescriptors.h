// Descriptors: framework objects that live in one key of the repository of definitions. The base
// opens a key, brackets its repository use and updates, redirects foreign-language clients to
// language copies of keys and exports its published properties; the version-streamed descriptor
// keeps itself as the object-stream value "Data" behind a version number.
// Choices: a descriptor class reference is its virtual constructor taking the application
// context; a descriptor the object-stream reader creates on its own takes the process's root
// application context.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/iRepository.h"
#include "backend/uRepos.h"
#include "core/KxAppServices.h"
#include "persist/uKxParameters.h"
#include "persist/uKxPersistent.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

inline constexpr std::int32_t KxErrTypeOpenInBeginUpdate = 1801;
inline constexpr StringView SKxTypeOpenInBeginUpdate = u"TypeOpenInBeginUpdate";
inline constexpr std::int32_t KxErrTypeOpenInEndUpdate = 1802;
inline constexpr StringView SKxTypeOpenInEndUpdate = u"TypeOpenInEndUpdate";
inline constexpr std::int32_t KxErrCannotOpenKey = 1805;
inline constexpr StringView SKxCannotOpenKey = u"Nie je možné otvoriť kľúč %s.\r\n%s";
// Passes the opening of a descriptor unwrapped.
inline constexpr std::int32_t KxErrPassedByDescriptorOpen = 1711;
inline constexpr StringView SDescriptorNoNonNativeWrite =
    u"Descriptor %s nepodporuje zápis v režime cudzojazyčného klienta";
inline constexpr StringView SDescriptorNonNativeNeedsRoot =
    u"Deskriptor, ktorý podporuje cudzojazyčné verzie, musí mať nastavený ROOT ako DefaultRootKey";
inline constexpr StringView SDescriptorParamIsNil = u"Prepravka je nil!";
inline constexpr StringView SDescriptorObjectIsNil = u"Objektová vlastnosť %s je nil!";
inline constexpr StringView SDescriptorUnsupportedObject = u"Typ %0:s objektové vlastnosti %1:s nie je podporovaný!";
inline constexpr StringView SDescriptorUnsupportedType = u"Properta %s je nepodporovaného typu!";
inline constexpr StringView SDescriptorsUnit = u"uDescriptors";

KX_EXCEPTION_CLASS(EDescriptor, Exception);
KX_EXCEPTION_CLASS(EDescriptorParamIsNil, EDescriptor);
KX_EXCEPTION_CLASS(EDescriptorUnsuportedDataType, EDescriptor);
KX_EXCEPTION_CLASS(EDescriptorUnsupportedObjectDataType, EDescriptor);
KX_EXCEPTION_CLASS(EDescriptorObjectDataTypeIsNil, EDescriptor);

class TKxCustomDescriptor;
// A descriptor class: its virtual constructor.
using TKxCustomDescriptorClass = TKxCustomDescriptor* (*)(Ref<IKxApplicationContext> AAppContext);

// Declares a descriptor class: its persistent class reference, whose constructor without
// arguments takes the root application context, and its descriptor class reference.
#define KX_DESCRIPTOR_CLASS(Class, ParentClass)                                                        \
 public:                                                                                               \
  static const ::kx::TKxPersistentClass& StaticClass() {                                               \
    static const ::kx::TKxPersistentClass info{                                                        \
        u"" #Class, &ParentClass::StaticClass(),                                                       \
        []() -> ::kx::TKxPersistent* { return new Class(::kx::ApplicationContext()); }};               \
    return info;                                                                                       \
  }                                                                                                    \
  static ::kx::StringView StaticClassName() { return u"" #Class; }                                     \
  const ::kx::TKxPersistentClass& ClassType() const override { return StaticClass(); }                 \
  static ::kx::TKxCustomDescriptor* CreateDescriptor(::kx::Ref<::kx::IKxApplicationContext> AContext) { \
    return new Class(std::move(AContext));                                                             \
  }

// Declares a descriptor class that is never instantiated: its persistent class reference only.
#define KX_ABSTRACT_DESCRIPTOR_CLASS(Class, ParentClass)                                               \
 public:                                                                                               \
  static const ::kx::TKxPersistentClass& StaticClass() {                                               \
    static const ::kx::TKxPersistentClass info{u"" #Class, &ParentClass::StaticClass(),                \
                                               &::kx::AbstractDescriptorInstance};                     \
    return info;                                                                                       \
  }                                                                                                    \
  static ::kx::StringView StaticClassName() { return u"" #Class; }                                     \
  const ::kx::TKxPersistentClass& ClassType() const override { return StaticClass(); }

// The constructor of an abstract descriptor class: raises EDescriptor.
TKxPersistent* AbstractDescriptorInstance();

class TKxCustomDescriptor : public TKxPersistent {
 public:
  static const TKxPersistentClass& StaticClass();
  static StringView StaticClassName() { return u"TKxCustomDescriptor"; }
  const TKxPersistentClass& ClassType() const override { return StaticClass(); }

  // AAppContext must be assigned (an assertion failure otherwise).
  explicit TKxCustomDescriptor(Ref<IKxApplicationContext> AAppContext);
  ~TKxCustomDescriptor() override;
  TKxCustomDescriptor(const TKxCustomDescriptor&) = delete;
  TKxCustomDescriptor& operator=(const TKxCustomDescriptor&) = delete;

  // Creates the repository on first use (counting one use) and sets its root key.
  virtual TKxRepository* GetRepository();
  TKxRepository* Repository() { return GetRepository(); }
  virtual bool UseLocalStorage() { return true; }
  virtual void BeginUpdate();
  virtual void EndUpdate();
  virtual void BeginRepository();
  virtual void EndRepository();
  virtual void Flush();
  virtual bool OpenParams(TKxTypeOpen ATypeOpen, TKxRootKey ARootKey, StringView AKeyPath);
  virtual bool SupportsNonNativeClient() { return false; }
  virtual void Close();
  void Refresh();
  // Adds a member to ACrate for each published property (see the unit's tables).
  void ExportProperties(TKxParameters* ACrate);

  bool IsOpen() const { return fIsOpen; }
  TKxTypeOpen TypeOpen() const { return fTypeOpen; }
  TKxRootKey DefaultRootKey() const { return fDefaultRootKey; }
  const String& DefaultKeyPath() const { return fDefaultKeyPath; }
  TKxParameters& Params() { return *fParams; }
  const Ref<IKxApplicationContext>& AppContext() const { return fAppContext; }
  // Whether the repository exists now (for callers that check the brackets).
  bool HasRepository() const { return fRepository != nullptr; }

 protected:
  virtual bool DoOpen(TKxTypeOpen ATypeOpen);
  virtual void DoRefresh() {}

  TKxRootKey fDefaultRootKey = ROOT;
  String fDefaultKeyPath;
  bool fIsOpen = false;
  TKxTypeOpen fTypeOpen = toReadOnly;

 private:
  std::unique_ptr<TKxRepository> fRepository;
  std::int32_t fUpdateCount = 0;
  std::int32_t fRepositoryCount = 0;
  std::unique_ptr<TKxParameters> fParams;
  Ref<IKxApplicationContext> fAppContext;
};

// Runs a repository bracket of a descriptor: ended on every path.
class TKxRepositoryBracket {
 public:
  explicit TKxRepositoryBracket(TKxCustomDescriptor& ADescriptor) : fDescriptor(ADescriptor) {
    fDescriptor.BeginRepository();
  }
  ~TKxRepositoryBracket() { fDescriptor.EndRepository(); }
  TKxRepositoryBracket(const TKxRepositoryBracket&) = delete;
  TKxRepositoryBracket& operator=(const TKxRepositoryBracket&) = delete;

 private:
  TKxCustomDescriptor& fDescriptor;
};

class TKxVersionStreamedDescriptor : public TKxCustomDescriptor {
 public:
  static const TKxPersistentClass& StaticClass();
  static StringView StaticClassName() { return u"TKxVersionStreamedDescriptor"; }
  const TKxPersistentClass& ClassType() const override { return StaticClass(); }
  static const TClassInfo& StaticClassInfo();
  TClass ClassInfo() const override { return &StaticClassInfo(); }

  using TKxCustomDescriptor::TKxCustomDescriptor;

  virtual std::int32_t GetVersion() { return 1; }
  std::int32_t Version() { return GetVersion(); }
  virtual TKxRootKey GetDefaultRootKey() { return ROOT; }
  virtual String GetDescriptorKey() = 0;
  String DescriptorKey() { return GetDescriptorKey(); }
  virtual void ClearData() {}

  void ReadData(TKxReader& AReader) override;
  void WriteData(TKxWriter& AWriter) override;
  void Flush() override;

  bool Open(StringView AId, TKxTypeOpen ATypeOpen);
  bool Delete(StringView AId);

  std::int32_t ReadVersion() const { return fReadVersion; }
  const String& ID() const { return fID; }

 protected:
  void DoRefresh() override;
  // DescriptorKey, a "\" unless it ends in one, and AId.
  String KeyOf(StringView AId);
  // Stores the id and opens AKeyPath under the default root key; the id is forgotten when the
  // open answers False.
  bool OpenID(StringView AId, StringView AKeyPath, TKxTypeOpen ATypeOpen);

  std::int32_t fReadVersion = 0;
  String fID;
};

}  // namespace kx
