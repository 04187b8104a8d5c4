// The framework's own COM server classes: the counted COM object base with aggregation, class
// factories with their process-wide manager, and the OLE exception classes that the framework
// error recognises. The module registers no factory and serves no COM clients; these classes
// fix the contract of the object bases built on them.
// Linux has no COM class registration: registering a factory for activation or writing its
// registry entries answers "not supported" (EOleSysError / EOleRegistrationError with E_NOTIMPL),
// and a destroyed object has no clients to be disconnected from.
#pragma once

#include <cstdint>
#include <functional>
#include <shared_mutex>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

inline constexpr StringView SOleError = u"OLE error %.8x";
inline constexpr StringView SObjectFactoryMissing = u"Object factory for class %s missing";
inline constexpr StringView SCreateRegKeyError = u"Error creating system registry entry";

KX_EXCEPTION_CLASS(EOleError, Exception);

// A failed COM call with its HRESULT. An empty message becomes the system's text for the
// code; Linux has no message table for HRESULTs, so that is "OLE error XXXXXXXX".
class EOleSysError : public EOleError {
 public:
  EOleSysError(StringView message, HRESULT errorCode, int helpContext = 0);
  String ClassName() const override { return u"EOleSysError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOleSysError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  HRESULT ErrorCode() const { return errorCode_; }

 private:
  HRESULT errorCode_;
};

class EOleRegistrationError : public EOleSysError {
 public:
  using EOleSysError::EOleSysError;
  String ClassName() const override { return u"EOleRegistrationError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOleRegistrationError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
};

class ISupportErrorInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  virtual HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) = 0;
};

class IClassFactory : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IInterface* unkOuter, const TGUID& iid, void** obj) = 0;
  virtual HRESULT LockServer(bool fLock) = 0;
};

// The framework's factory interface: creates an instance as IClassFactory.CreateInstance does.
class IKxClassFactory : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{76B19120-52E3-11D5-A0BB-001060902721}");
  virtual HRESULT CreateInstanceKx(IInterface* unkOuter, const TGUID& iid, void** obj) = 0;
};

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };
enum TThreadingModel { tmSingle, tmApartment, tmFree, tmBoth, tmNeutral };

// The description of a COM server. This system has none; a server would supply these.
class TComServerObject {
 public:
  virtual ~TComServerObject() = default;
  virtual String GetServerName() const = 0;
  virtual String GetServerFileName() const = 0;
  virtual String GetServerKey() const = 0;
  virtual String GetHelpFileName() const = 0;
  virtual bool GetStartSuspended() const = 0;
};

class TComObjectFactory;

// The COM object base. Counted objects (made through a factory) die with their last release;
// an aggregated object hands its IInterface to the outer object (Controller).
class TComObject : public ISupportErrorInfo {
 public:
  TComObject() = default;
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject() = default;

  // Create / CreateAggregated: a non-counted object whose factory is looked up by its class
  // name in the class manager (EOleError when there is none).
  template <typename T, typename... Args>
  static T* Create(IInterface* AController = nullptr, Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    try {
      obj->Setup(nullptr, AController, true);
    } catch (...) {
      delete obj;
      throw;
    }
    return obj;
  }
  // CreateFromFactory: a counted object; its count is 1 while Initialize runs and 0 afterwards.
  template <typename T, typename... Args>
  static T* CreateFromFactory(TComObjectFactory* AFactory, IInterface* AController = nullptr, Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    try {
      obj->Setup(AFactory, AController, false);
    } catch (...) {
      delete obj;
      throw;
    }
    return obj;
  }

  virtual String ClassName() const { return u"TComObject"; }
  virtual void Initialize() {}
  virtual std::int32_t ObjAddRef();
  virtual HRESULT ObjQueryInterface(const TGUID& iid, void** obj);
  virtual std::int32_t ObjRelease();

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override;
  std::int32_t _Release() override;
  HRESULT InterfaceSupportsErrorInfo(const TGUID& iid) override;

  IInterface* Controller() const { return FController; }
  TComObjectFactory* Factory() const { return FFactory; }
  std::int32_t RefCount() const { return FRefCount.load(); }
  IInterface* ServerExceptionHandler() const { return FServerExceptionHandler.get(); }
  void SetServerExceptionHandler(Ref<IInterface> AHandler) { FServerExceptionHandler = std::move(AHandler); }

 protected:
  // The object's own interfaces; descendants extend it with KX_IMPLEMENTS.
  virtual bool GetInterface(const TGUID& iid, void** obj);

  IInterface* FController = nullptr;  // not counted: the outer object owns the inner one
  TComObjectFactory* FFactory = nullptr;
  bool FNonCountedObject = true;
  std::atomic<std::int32_t> FRefCount{0};
  Ref<IInterface> FServerExceptionHandler;

 private:
  void Setup(TComObjectFactory* AFactory, IInterface* AController, bool ALookUpFactory);
};

// Creates objects of one COM class. Factories live as long as their creator keeps them; the
// class manager only lists them. They are not counted.
class TComObjectFactory : public IClassFactory, public IKxClassFactory {
 public:
  // The class of the objects a factory makes: its name (as its ClassName answers) and how to
  // make one for a factory, possibly aggregated.
  struct TComClass {
    String ClassName;
    std::function<TComObject*(TComObjectFactory* AFactory, IInterface* AController)> New;
  };
  template <typename T>
  static TComClass ComClassOf(StringView AClassName) {
    return {String(AClassName), [](TComObjectFactory* AFactory, IInterface* AController) -> TComObject* {
              return TComObject::CreateFromFactory<T>(AFactory, AController);
            }};
  }

  TComObjectFactory(TComServerObject* AComServer, TComClass AComClass, const TGUID& AClassID, StringView AClassName,
                    StringView ADescription, TClassInstancing AInstancing, TThreadingModel AThreadingModel = tmSingle);
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;
  virtual ~TComObjectFactory();

  virtual String GetProgID() const;
  virtual TComObject* CreateComObject(IInterface* AController);
  virtual void UpdateRegistry(bool ARegister);
  virtual void RegisterKestrelClassObject() {}
  void RegisterClassObject();

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  HRESULT CreateInstance(IInterface* unkOuter, const TGUID& iid, void** obj) override;
  HRESULT CreateInstanceKx(IInterface* unkOuter, const TGUID& iid, void** obj) override {
    return CreateInstance(unkOuter, iid, obj);
  }
  HRESULT LockServer(bool fLock) override;

  TComServerObject* ComServer() const { return FComServer; }
  const TComClass& ComClass() const { return FComClass; }
  const TGUID& ClassID() const { return FClassID; }
  const String& ClassName() const { return FClassName; }
  const String& Description() const { return FDescription; }
  TClassInstancing Instancing() const { return FInstancing; }
  TThreadingModel ThreadingModel() const { return FThreadingModel; }
  String ProgID() const { return GetProgID(); }
  const TGUID& ErrorIID() const { return FErrorIID; }
  void SetErrorIID(const TGUID& AIID) { FErrorIID = AIID; }
  std::int32_t LockCount() const { return FLockCount.load(); }

 private:
  friend class TComClassManager;
  TComObjectFactory* FNext = nullptr;
  TComServerObject* FComServer;
  TComClass FComClass;
  TGUID FClassID;
  String FClassName;
  String FDescription;
  TGUID FErrorIID = IInterface::IID;
  TClassInstancing FInstancing;
  std::int32_t FRegister = -1;
  TThreadingModel FThreadingModel;
  std::atomic<std::int32_t> FLockCount{0};
};

// The process-wide list of factories, newest first.
class TComClassManager {
 public:
  // Raises EOleError "Object factory for class %s missing" when no factory makes that class.
  TComObjectFactory* GetFactoryFromClass(StringView AClassName) const;
  TComObjectFactory* GetFactoryFromClassID(const TGUID& AClassID) const;
  void ForEachFactory(TComServerObject* AComServer, const std::function<void(TComObjectFactory*)>& AFactoryProc);

 private:
  friend class TComObjectFactory;
  void AddObjectFactory(TComObjectFactory* AFactory);
  void RemoveObjectFactory(TComObjectFactory* AFactory);
  TComObjectFactory* FFactoryList = nullptr;
  mutable std::shared_mutex FLock;
};

TComClassManager& ComClassManager();

}  // namespace kx
