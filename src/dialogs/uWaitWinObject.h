// The wait-window object business code holds: every call goes to one manager, or nowhere when
// there is none (StepIt then answers false). The object does not own the manager.
#pragma once

#include "app/iWaitWin.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/uWaitWin.h"

namespace kx {

class TKxWaitWinObject : public TKRLInterfacedObject, public IKxWaitWinObject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxWaitWinObject)
 public:
  explicit TKxWaitWinObject(TKxWaitWinManager* AWaitWinManager) : fWaitWinManager(AWaitWinManager) {}
  String ClassName() const override { return u"TKxWaitWinObject"; }
  void Start(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut) override {
    if (fWaitWinManager != nullptr) fWaitWinManager->Start(ACaption, AText, AMax, ATimeOut);
  }
  void Stop(std::int32_t ATimeOut) override {
    if (fWaitWinManager != nullptr) fWaitWinManager->Stop(ATimeOut);
  }
  void StopAll() override {
    if (fWaitWinManager != nullptr) fWaitWinManager->StopAll();
  }
  void Break() override {
    if (fWaitWinManager != nullptr) fWaitWinManager->Break();
  }
  void UnBreak() override {
    if (fWaitWinManager != nullptr) fWaitWinManager->UnBreak();
  }
  void SetText(const String& AText) override {
    if (fWaitWinManager != nullptr) fWaitWinManager->SetText(AText);
  }
  void SetMax(std::int32_t AMax) override {
    if (fWaitWinManager != nullptr) fWaitWinManager->SetMax(AMax);
  }
  void Reset() override {
    if (fWaitWinManager != nullptr) fWaitWinManager->Reset();
  }
  bool StepIt() override { return fWaitWinManager != nullptr && fWaitWinManager->StepIt(); }

 private:
  TKxWaitWinManager* fWaitWinManager;
};

}  // namespace kx
