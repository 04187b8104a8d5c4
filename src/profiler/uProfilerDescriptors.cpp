#include "profiler/uProfilerDescriptors.h"

#include "app/KxInstalled.h"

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

}  // namespace kx

#include "core/iKRLBuffers.h"

namespace kx {

bool ProfilerClassCaption(StringView APackedId, String& AName) {
  return ProfilerDescriptorLookup()->ClassDescriptorName(KRLGuid::Unpack(APackedId), AName);
}

bool ProfilerPersistClassCaption(StringView APackedId, String& AName) {
  return ProfilerDescriptorLookup()->PersistClassDescriptorName(KRLGuid::Unpack(APackedId), AName);
}

}  // namespace kx
