/*
 * Holds one process-wide reader function behind a mutex; persist class lookups are forwarded to
 * whichever reader was installed last.
 */
#include "backend/uBackendContext.h"

#include <mutex>
#include <utility>

#include "core/uKxError.h"

namespace kx {

namespace {
constexpr StringView kUnit = u"uBackendContext";

struct TReaderSlot {
  std::mutex Lock;
  TPersistClassIdReader Reader;
};
TReaderSlot& Slot() {
  static TReaderSlot slot;
  return slot;
}
}  // namespace

TGUID GetPersistClassId(IKxObjectSpace* AObjectSpace, const TGUID& ACLSID) {
  Assert(AObjectSpace != nullptr, kUnit, __LINE__);
  TPersistClassIdReader reader;
  {
    // The reader is copied under the lock and called after its release, so it may itself call
    // SetPersistClassIdReader without a deadlock.
    std::lock_guard<std::mutex> guard(Slot().Lock);
    reader = Slot().Reader;
  }
  if (!reader) throw KxError(KxErrFunctionNotSupported, SKxFunctionNotSupported, esSerious);
  return reader(AObjectSpace, ACLSID);
}

void SetPersistClassIdReader(TPersistClassIdReader AReader) {
  std::lock_guard<std::mutex> guard(Slot().Lock);
  Slot().Reader = std::move(AReader);
}

}  // namespace kx
