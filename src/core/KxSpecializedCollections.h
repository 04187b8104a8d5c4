// Lists that fix the element type of the generic list for uses that recur across the framework,
// each with its own interface so callers can ask for it by GUID: event handlers (compared by
// method, then by object), controls (stored, never freed) and dataset bookmarks (byte arrays,
// copied as values).
#pragma once

#include "core/KxCollections.h"
#include "core/KxList.h"

namespace kx {

class TKxNotifyEventList : public TKxList<TNotifyEvent>, public IKxNotifyEventList {
  KX_IMPLEMENTS(TKxList<TNotifyEvent>, IKxNotifyEventList)
 public:
  String ClassName() const override { return u"TKxNotifyEventList"; }

  // Handlers in order of their code address, then of their object, both as signed 64-bit numbers.
  class TKxComparer : public TInterfacedObject, public IComparer<TNotifyEvent> {
    KX_IMPLEMENTS(TInterfacedObject, IComparer<TNotifyEvent>)
   public:
    static Ref<IComparer<TNotifyEvent>> New();
    String ClassName() const override { return u"TKxComparer"; }
    int Compare(const TNotifyEvent& Left, const TNotifyEvent& Right) override;
  };

 protected:
  Ref<IComparer<TNotifyEvent>> GetComparer() override;
};

class TKxControlList : public TKxList<TControl*>, public IKxControlList {
  KX_IMPLEMENTS(TKxList<TControl*>, IKxControlList)
 public:
  String ClassName() const override { return u"TKxControlList"; }
};

class TKxBookmarkList : public TKxList<TBytes>, public IKxBookmarkList {
  KX_IMPLEMENTS(TKxList<TBytes>, IKxBookmarkList)
 public:
  String ClassName() const override { return u"TKxBookmarkList"; }
};

}  // namespace kx
