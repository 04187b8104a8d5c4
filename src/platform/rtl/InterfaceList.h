// The platform's list of interfaces: a counted object that holds a reference to each interface
// added to it, in order, and lets the references go with itself. Callers that collect items of
// an enumeration hand one over as the enumeration's data. Access is guarded by the list's own
// lock, so threads may add to one list.
// What the Linux build offers: adding, counting, reading by index, searching and clearing; the
// list is reached as the object itself (a cast of the data), not through an interface of its own.
#pragma once

#include <mutex>
#include <vector>

#include "platform/rtl/Interfaces.h"

namespace kx {

class TInterfaceList : public TInterfacedObject {
 public:
  String ClassName() const override { return u"TInterfaceList"; }

  // The new item's index.
  int Add(const Ref<IInterface>& AItem);
  int Count() const;
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  Ref<IInterface> Get(int AIndex) const;
  // The first index of the very same interface; -1 when absent.
  int IndexOf(const Ref<IInterface>& AItem) const;
  void Clear();

 private:
  mutable std::mutex fLock;
  std::vector<Ref<IInterface>> fItems;
};

}  // namespace kx
