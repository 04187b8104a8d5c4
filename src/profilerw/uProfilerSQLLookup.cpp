/*
 * Answers requests for the SQL of persistent-class descriptors through one installed lookup
 * object. A caller asks ProfilerSQLLookup for the current one and gets a fallback that answers
 * false when none is set. The repository version opens a new descriptor for each request, copies
 * the texts out and frees the descriptor on return.
 */
#include "profilerw/uProfilerSQLLookup.h"

#include <memory>

#include "app/KxInstalled.h"
#include "backend/uRepObj.h"
#include "core/KxAppServices.h"

namespace kx {

namespace {

// No repository: no descriptor opens.
class TKxNoSQLLookup : public TInterfacedObject, public IKxProfilerSQLLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerSQLLookup)
 public:
  String ClassName() const override { return u"TKxNoSQLLookup"; }
  bool PersistClassSQL(const TGUID&, TKxProfilerPersistSQL&) override { return false; }
  bool PersistActionSQL(const TGUID&, bool, std::int32_t, String&) override { return false; }
};

class TKxRepositorySQLLookup : public TInterfacedObject, public IKxProfilerSQLLookup {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerSQLLookup)
 public:
  String ClassName() const override { return u"TKxRepositorySQLLookup"; }
  bool PersistClassSQL(const TGUID& AId, TKxProfilerPersistSQL& ASQL) override {
    const std::unique_ptr<TKxPersistSQLClassDescriptor> descriptor = OpenQuietly(AId);
    if (!descriptor) return false;
    // ASQL is assigned only after a successful open, so on false the caller's record keeps what it
    // held.
    ASQL = {descriptor->CmdSelect, descriptor->CmdAllIDs, descriptor->CmdInsert, descriptor->CmdUpdate,
            descriptor->CmdDelete};
    return true;
  }
  bool PersistActionSQL(const TGUID& AId, bool AObjectAction, std::int32_t AIndex, String& ASQL) override {
    const std::unique_ptr<TKxPersistSQLClassDescriptor> descriptor = OpenQuietly(AId);
    // Only the open is shielded: the two action getters run outside OpenQuietly, so what they
    // raise reaches the caller.
    if (!descriptor) return false;
    // An action number the descriptor lacks raises its own error.
    ASQL = AObjectAction ? descriptor->GetCmdObjectAction(AIndex) : descriptor->GetCmdClassAction(AIndex);
    return true;
  }

 private:
  // A repository that cannot be reached counts as a descriptor that does not open.
  static std::unique_ptr<TKxPersistSQLClassDescriptor> OpenQuietly(const TGUID& AId) {
    // The try also covers ApplicationContext and the descriptor's construction, not just Open;
    // only errors derived from Exception become null.
    try {
      auto descriptor = std::make_unique<TKxPersistSQLClassDescriptor>(ApplicationContext());
      if (descriptor->Open(AId, toReadOnly)) return descriptor;
    } catch (const Exception&) {
    }
    return nullptr;
  }
};

// The function-local static is built on first use, so a lookup can be installed or read even
// during static initialisation.
TKxInstalled<Ref<IKxProfilerSQLLookup>>& Installed() {
  static TKxInstalled<Ref<IKxProfilerSQLLookup>> lookup;
  return lookup;
}

}  // namespace

Ref<IKxProfilerSQLLookup> ProfilerSQLLookup() {
  Ref<IKxProfilerSQLLookup> lookup = Installed().Get();
  if (lookup) return lookup;
  return MakeRef<TKxNoSQLLookup>();
}

Ref<IKxProfilerSQLLookup> NewRepositorySQLLookup() { return MakeRef<TKxRepositorySQLLookup>(); }

void SetProfilerSQLLookup(Ref<IKxProfilerSQLLookup> ALookup) { Installed().Set(std::move(ALookup)); }

}  // namespace kx
