#include "dialogs/uSiteRequestMessanger.h"

#include "core/iKRLBuffers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"

namespace kx {

void TKxSiteRequestItem::DispatchMessage(bool& ADispatched) {
  ADispatched = false;
  TKxSiteRequestMessage record;
  record.Msg = fMsg;
  record.Request = fRequest.get();
  TMessage message = record.ToMessage();
  try {
    Dispatch(fObject, message);
  } catch (const EAbort&) {
    ADispatched = message.Result == 0;
    throw EAbort(SOperationAborted);
  }
  ADispatched = message.Result == 0;
}

TKxSiteRequestMessenger::~TKxSiteRequestMessenger() {
  while (!fSites.empty()) {
    auto last = std::prev(fSites.end());
    while (!last->second.empty()) last->second.pop_back();
    fSites.erase(last);
  }
}

TKxSiteRequestMessenger::TItems* TKxSiteRequestMessenger::SiteList(const TGUID& ASiteID, bool ACreate) {
  const String key = KRLGuid::Pack(ASiteID);
  auto it = fSites.find(key);
  if (it != fSites.end()) return &it->second;
  if (!ACreate) return nullptr;
  return &fSites[key];
}

void TKxSiteRequestMessenger::Add(const Ref<IKxSiteRequest>& ARequest, const TGUID& ASiteID, std::uint32_t AMsg,
                                  TObject* AObject) {
  auto item = std::make_unique<TKxSiteRequestItem>(ARequest, AMsg, AObject);
  SiteList(ASiteID, true)->push_back(std::move(item));
}

void TKxSiteRequestMessenger::Proceed(const TGUID& ASiteID) {
  TItems* list = SiteList(ASiteID, false);
  if (list == nullptr) return;
  bool aborted = false;
  std::size_t i = 0;
  while (i < list->size()) {
    bool dispatched = false;
    try {
      (*list)[i]->DispatchMessage(dispatched);
    } catch (const EAbort&) {
      aborted = true;
    }
    if (dispatched) list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
  if (list->empty()) fSites.erase(KRLGuid::Pack(ASiteID));
  if (aborted) throw EAbort(SOperationAborted);
}

void TKxSiteRequestMessenger::Cancel(const TGUID& ASiteID) {
  TItems* list = SiteList(ASiteID, false);
  if (list == nullptr) return;
  while (!list->empty()) list->pop_back();
  fSites.erase(KRLGuid::Pack(ASiteID));
}

const std::vector<std::unique_ptr<TKxSiteRequestItem>>* TKxSiteRequestMessenger::Items(const TGUID& ASiteID) const {
  auto it = fSites.find(KRLGuid::Pack(ASiteID));
  return it == fSites.end() ? nullptr : &it->second;
}

std::vector<String> TKxSiteRequestMessenger::SiteKeys() const {
  std::vector<String> keys;
  for (const auto& [key, items] : fSites) keys.push_back(key);
  return keys;
}

namespace {
std::unique_ptr<TKxSiteRequestMessenger>& Messenger() {
  static std::unique_ptr<TKxSiteRequestMessenger> messenger;
  return messenger;
}
}  // namespace

TKxSiteRequestMessenger* SiteRequestMessenger() { return Messenger().get(); }

void InitializeSiteRequestMessanger() { Messenger() = std::make_unique<TKxSiteRequestMessenger>(); }

void FinalizeSiteRequestMessanger() { Messenger().reset(); }

}  // namespace kx
