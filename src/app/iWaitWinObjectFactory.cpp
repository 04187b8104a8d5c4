/*
 * Answers a silent object for a null manager and otherwise whatever the installed maker builds
 * over the manager. The maker is process-wide state behind its own mutex, so SetMaker can run
 * while other threads call New.
 */
#include "app/iWaitWinObjectFactory.h"

#include <mutex>
#include <utility>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

class TKxSilentWaitWinObject : public TKRLInterfacedObject, public IKxWaitWinObject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxWaitWinObject)
 public:
  String ClassName() const override { return u"TKxWaitWinObject"; }
  void Start(const String&, const String&, std::int32_t, std::int32_t) override {}
  void Stop(std::int32_t) override {}
  void StopAll() override {}
  void Break() override {}
  void UnBreak() override {}
  void SetText(const String&) override {}
  void SetMax(std::int32_t) override {}
  void Reset() override {}
  bool StepIt() override { return false; }
};

std::mutex& MakerLock() {
  static std::mutex lock;
  return lock;
}

TKxWaitWinObjectMaker& Maker() {
  static TKxWaitWinObjectMaker maker;
  return maker;
}

}  // namespace

Ref<IKxWaitWinObject> CFxWaitWinObjectFactory::New(TKxWaitWinManager* AWaitWinManager) {
  if (AWaitWinManager == nullptr) return MakeRef<TKxSilentWaitWinObject>();
  // The maker is copied under the lock and called after its release, because the mutex is not
  // recursive: a maker that called New or SetMaker itself would otherwise lock it twice.
  TKxWaitWinObjectMaker maker;
  {
    std::lock_guard<std::mutex> guard(MakerLock());
    maker = Maker();
  }
  if (!maker) throw Exception(u"No wait-window manager is available in this process");
  return maker(AWaitWinManager);
}

void CFxWaitWinObjectFactory::SetMaker(TKxWaitWinObjectMaker AMaker) {
  std::lock_guard<std::mutex> guard(MakerLock());
  Maker() = std::move(AMaker);
}

}  // namespace kx
