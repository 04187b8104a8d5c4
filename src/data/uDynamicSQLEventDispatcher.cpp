/*
 * Keeps a list of listeners without adding duplicates and passes each event to them synchronously.
 */
#include "data/uDynamicSQLEventDispatcher.h"

#include "platform/ui/Controls.h"

namespace kx {

void TKxEventDispatcher::AddListener(TObject* AListener) {
  if (FListeners.IndexOf(AListener) < 0) FListeners.Add(AListener);
}

void TKxEventDispatcher::AddListener(IInterface* AListener) { AddListener(dynamic_cast<TObject*>(AListener)); }

void TKxEventDispatcher::RemoveListener(TObject* AListener) { FListeners.Remove(AListener); }

void TKxEventDispatcher::DispatchEvent(const TMessage& AEvent) {
  TMessage message = AEvent;
  // The count is read again on each pass, so a listener appended during dispatch also gets the
  // message.
  for (int i = 0; i < FListeners.Count(); ++i) Dispatch(FListeners[i], message);
}

}  // namespace kx
