// Listeners of a dataset's Before/After events beside the dataset's single event properties: a
// handler object for one event type wraps a dataset event procedure and can be switched off or
// disposed; a handler list invokes the active handlers of a type with the dataset.
// The generic bases take the interface they implement as a second template argument, so that a
// descendant interface (the dataset handler's) is implemented once, together with its parent.
#pragma once

#include <cstdint>

#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "platform/db/DB.h"

namespace kx {

enum TKxDataSetNotifyEventType : std::uint8_t {
  neBeforeOpen,
  neAfterOpen,
  neBeforeClose,
  neAfterClose,
  neBeforeInsert,
  neAfterInsert,
  neBeforeEdit,
  neAfterEdit,
  neBeforePost,
  neAfterPost,
  neBeforeCancel,
  neAfterCancel,
  neBeforeDelete,
  neAfterDelete,
  neBeforeScroll,
  neAfterScroll
};

template <typename T>
class IKxEventHandler : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{B4D58520-300F-4E56-9569-A827F7E21A63}");
  virtual T EventType() = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool AValue) = 0;
};

class IKxDataSetNotifyEventHandler : public IKxEventHandler<TKxDataSetNotifyEventType> {
 public:
  KX_INTERFACE(IKxEventHandler<TKxDataSetNotifyEventType>, "{B61F2DB8-20B4-4E23-BC0B-03782F76CD5F}");
  virtual void Invoke(TDataSet* ADataSet) = 0;
};

template <typename T>
class IKxEventHandlers : public IInterface {
 public:
  KX_GENERIC_INTERFACE(IInterface, "{EF6B43EC-4472-4A40-898B-1AC75C897E0F}");
  virtual void Add(const Ref<IKxEventHandler<T>>& AEvent) = 0;
  virtual void Remove(const Ref<IKxEventHandler<T>>& AEvent) = 0;
};

class IKxDataSetNotifyEventHandlers : public IKxEventHandlers<TKxDataSetNotifyEventType> {
 public:
  KX_INTERFACE(IKxEventHandlers<TKxDataSetNotifyEventType>, "{EC3F0AA1-457C-4DCC-8966-3556F43C1D98}");
  virtual void Invoke(TKxDataSetNotifyEventType AType, TDataSet* ADataSet) = 0;
};

// The generic handler: its type, and whether it is active. Disposing switches it off for good;
// its end disposes it too.
template <typename T, typename TIntf = IKxEventHandler<T>>
class TKxEventHandler : public TKRLInterfacedObject, public TIntf, public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, TIntf, IKxDisposable)
 public:
  TKxEventHandler(T AType, bool AActive) : fType(AType), fActive(AActive) {}
  String ClassName() const override { return u"TKxEventHandler"; }

  T EventType() override { return fType; }
  bool GetActive() override { return fActive; }
  void SetActive(bool AValue) override { fActive = AValue; }
  void Dispose() override { fActive = false; }

 protected:
  void BeforeDestruction() override {
    Dispose();
    TKRLInterfacedObject::BeforeDestruction();
  }

  T fType;
  bool fActive;
};

class TKxDataSetNotifyEventHandler
    : public TKxEventHandler<TKxDataSetNotifyEventType, IKxDataSetNotifyEventHandler> {
 public:
  TKxDataSetNotifyEventHandler(TKxDataSetNotifyEventType AType, bool AActive, TDataSetNotifyEvent AEvent)
      : TKxEventHandler(AType, AActive), fEvent(AEvent) {}
  String ClassName() const override { return u"TKxDataSetNotifyEventHandler"; }

  void Invoke(TDataSet* ADataSet) override {
    if (fEvent) fEvent(ADataSet);
  }
  void Dispose() override {
    TKxEventHandler::Dispose();
    fEvent = nullptr;
  }

 private:
  TDataSetNotifyEvent fEvent;
};

// The generic handler list. Disposing drops the list: Add, Remove and Invoke do nothing then.
template <typename T, typename TIntf = IKxEventHandlers<T>>
class TKxEventHandlers : public TKRLInterfacedObject, public TIntf, public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, TIntf, IKxDisposable)
 public:
  using THandlerList = IKxList<Ref<IKxEventHandler<T>>>;

  TKxEventHandlers() : fEventHandlers(CFxCollectionsFactory<Ref<IKxEventHandler<T>>>::NewList()) {}
  String ClassName() const override { return u"TKxEventHandlers"; }

  // A handler already in the list (the same reference) is not added again.
  void Add(const Ref<IKxEventHandler<T>>& AEvent) override {
    if (fEventHandlers && !fEventHandlers->Contains(AEvent)) fEventHandlers->Add(AEvent);
  }
  void Remove(const Ref<IKxEventHandler<T>>& AEvent) override {
    if (fEventHandlers) fEventHandlers->Remove(AEvent);
  }
  void Dispose() override { fEventHandlers = nullptr; }

 protected:
  void BeforeDestruction() override {
    Dispose();
    TKRLInterfacedObject::BeforeDestruction();
  }

  Ref<THandlerList> fEventHandlers;
};

class TKxDataSetNotifyEventHandlers
    : public TKxEventHandlers<TKxDataSetNotifyEventType, IKxDataSetNotifyEventHandlers> {
 public:
  String ClassName() const override { return u"TKxDataSetNotifyEventHandlers"; }
  // Every active handler of the type that is a dataset handler, in list order; the others are
  // skipped silently.
  void Invoke(TKxDataSetNotifyEventType AType, TDataSet* ADataSet) override;
};

}  // namespace kx
