#include "bo/uKxDataSetNotifyEvents.h"

#include <vector>

namespace kx {

void TKxDataSetNotifyEventHandlers::Invoke(TKxDataSetNotifyEventType AType, TDataSet* ADataSet) {
  if (!fEventHandlers) return;
  // A handler may add or remove handlers while it runs: the walk goes over the list as it was.
  const Ref<THandlerList> handlers = fEventHandlers;
  std::vector<Ref<IKxEventHandler<TKxDataSetNotifyEventType>>> snapshot;
  for (int i = 0; i < handlers->GetCount(); ++i) snapshot.push_back(handlers->GetItem(i));
  for (const auto& handler : snapshot) {
    if (!handler || !handler->GetActive() || handler->EventType() != AType) continue;
    Ref<IKxDataSetNotifyEventHandler> dataSetHandler;
    if (Supports<IKxDataSetNotifyEventHandler>(static_cast<IInterface*>(handler.get()), dataSetHandler)) {
      dataSetHandler->Invoke(ADataSet);
    }
  }
}

}  // namespace kx
