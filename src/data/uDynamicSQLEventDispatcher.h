// The event dispatcher through which a dynamic SQL notifies its listeners: each listener gets the
// event as a message, handled by the listener's message method for its number.
#pragma once

#include "core/iKRLTypeCast.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Lists.h"

namespace kx {

class TKxEventDispatcher : public TObject {
 public:
  TKxEventDispatcher() = default;
  String ClassName() const override { return u"TKxEventDispatcher"; }

  // A listener already in the list is not added again.
  void AddListener(TObject* AListener);
  // The object that implements the interface.
  void AddListener(IInterface* AListener);
  // Its first occurrence.
  void RemoveListener(TObject* AListener);
  // Every listener, in list order, handles one copy of the message, so each sees the result the
  // one before it left; the caller's message stays as it was.
  void DispatchEvent(const TMessage& AEvent);

  int ListenerCount() const { return FListeners.Count(); }

 protected:
  TObjectList<TObject> FListeners{false};
};

}  // namespace kx
