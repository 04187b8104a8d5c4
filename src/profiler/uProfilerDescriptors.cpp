#include "profiler/uProfilerDescriptors.h"

#include "app/KxInstalled.h"
#include "backend/uRepObj.h"
#include "core/KxAppServices.h"
#include "core/iKRLBuffers.h"

namespace kx {

namespace {

// No repository: no descriptor opens.
class TKxNoDescriptorLookup : public TInterfacedObject, public IKxProfilerDescriptorLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerDescriptorLookup)
 public:
  String ClassName() const override { return u"TKxNoDescriptorLookup"; }
  bool ClassDescriptorName(const TGUID&, String&) override { return false; }
  bool PersistClassDescriptorName(const TGUID&, String&) override { return false; }
  bool PersistActionName(const TGUID&, bool, std::int32_t, String&) override { return false; }
};

class TKxRepositoryDescriptorLookup : public TInterfacedObject, public IKxProfilerDescriptorLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerDescriptorLookup)
 public:
  String ClassName() const override { return u"TKxRepositoryDescriptorLookup"; }
  bool ClassDescriptorName(const TGUID& AId, String& AName) override {
    TKxClassDescriptor descriptor(ApplicationContext());
    if (!OpenQuietly(descriptor, AId)) return false;
    AName = descriptor.Name;
    return true;
  }
  bool PersistClassDescriptorName(const TGUID& AId, String& AName) override {
    TKxPersistSQLClassDescriptor descriptor(ApplicationContext());
    if (!OpenQuietly(descriptor, AId)) return false;
    AName = descriptor.Name;
    return true;
  }
  bool PersistActionName(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& AName) override {
    TKxPersistSQLClassDescriptor descriptor(ApplicationContext());
    if (!OpenQuietly(descriptor, AId)) return false;
    // Asking for the action's command raises the descriptor's own error for a number it lacks.
    if (AObjectAction) {
      descriptor.GetCmdObjectAction(AIndex);
      AName = descriptor.GetCmdObjectActionName(AIndex);
    } else {
      descriptor.GetCmdClassAction(AIndex);
      AName = descriptor.GetCmdClassActionName(AIndex);
    }
    return true;
  }

 private:
  // A caption is no reason to fail: a repository that cannot be reached counts as a descriptor
  // that does not open.
  template <class TDescriptor>
  static bool OpenQuietly(TDescriptor& ADescriptor, const TGUID& AId) {
    try {
      return ADescriptor.Open(AId, toReadOnly);
    } catch (const Exception&) {
      return false;
    }
  }
};

TKxInstalled<Ref<IKxProfilerDescriptorLookup>>& Installed() {
  static TKxInstalled<Ref<IKxProfilerDescriptorLookup>> lookup;
  return lookup;
}

}  // namespace

Ref<IKxProfilerDescriptorLookup> ProfilerDescriptorLookup() {
  Ref<IKxProfilerDescriptorLookup> lookup = Installed().Get();
  if (lookup) return lookup;
  return MakeRef<TKxNoDescriptorLookup>();
}

void SetProfilerDescriptorLookup(Ref<IKxProfilerDescriptorLookup> ALookup) { Installed().Set(std::move(ALookup)); }

Ref<IKxProfilerDescriptorLookup> NewRepositoryDescriptorLookup() { return MakeRef<TKxRepositoryDescriptorLookup>(); }

}  // namespace kx

namespace kx {

// A text that is no packed identifier unpacks to the empty one, which names no descriptor: the
// raw class text is shown, whatever a repository would open for the empty identifier.
bool ProfilerClassCaption(StringView APackedId, String& AName) {
  const TGUID id = KRLGuid::Unpack(APackedId);
  return !id.IsEmpty() && ProfilerDescriptorLookup()->ClassDescriptorName(id, AName);
}

bool ProfilerPersistClassCaption(StringView APackedId, String& AName) {
  const TGUID id = KRLGuid::Unpack(APackedId);
  return !id.IsEmpty() && ProfilerDescriptorLookup()->PersistClassDescriptorName(id, AName);
}

}  // namespace kx
