/*
 * Queues requests by site and hands them over when the site proceeds. Add appends to the site's
 * list, Proceed dispatches from the front, and both Proceed and Cancel take items out through
 * Retire. Since a receiver may call back into the messenger, Proceed holds no list pointer or
 * index across a dispatch without looking it up again. The walk counter decides whether a retired
 * item is freed at once or kept for the end of the outermost walk.
 */
#include "dialogs/uSiteRequestMessanger.h"

#include <algorithm>

#include "core/iKRLBuffers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"

namespace kx {

void TKxSiteRequestItem::DispatchMessage(bool& ADispatched) {
  ADispatched = false;
  TKxSiteRequestMessage record;
  record.Msg = fMsg;
  record.Request = fRequest.get();
  // The message carries a bare pointer to the request; the item's reference keeps the request
  // alive during the dispatch.
  TMessage message = record.ToMessage();
  try {
    Dispatch(fObject, message);
  } catch (const EAbort&) {
    // Set before the abort goes on, so Proceed can still tell whether to take the item out.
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

void TKxSiteRequestMessenger::Retire(TItems& AList, std::size_t AIndex) {
  auto at = AList.begin() + static_cast<std::ptrdiff_t>(AIndex);
  // The item leaves the list before it can be destroyed, so whatever its release sets off finds
  // the list already without it.
  std::unique_ptr<TKxSiteRequestItem> item = std::move(*at);
  AList.erase(at);
  if (fWalks > 0) fRetired.push_back(std::move(item));
}

void TKxSiteRequestMessenger::Proceed(const TGUID& ASiteID) {
  const String key = KRLGuid::Pack(ASiteID);
  if (fSites.find(key) == fSites.end()) return;
  ++fWalks;
  // The walk's end, also when a receiver's error passes on: what was taken out goes now.
  struct TWalk {
    TKxSiteRequestMessenger& Messenger;
    ~TWalk() {
      if (--Messenger.fWalks == 0) {
        // Moved to a local first, so that code run by these releases can start another walk
        // without touching the list being emptied.
        TItems retired = std::move(Messenger.fRetired);
        Messenger.fRetired.clear();
        while (!retired.empty()) retired.pop_back();
      }
    }
  } walk{*this};
  bool aborted = false;
  // The index moves only past items that stay. With A, B and C queued and B setting Result, A is
  // taken out at 0, B stays at 0 and moves the index to 1, C is taken out at 1, and B is left.
  std::size_t i = 0;
  for (;;) {
    TItems* list = SiteList(ASiteID, false);
    if (list == nullptr || i >= list->size()) break;
    TKxSiteRequestItem* item = (*list)[i].get();
    bool dispatched = false;
    try {
      item->DispatchMessage(dispatched);
    } catch (const EAbort&) {
      // An abort does not stop the walk; the remaining requests get their turn and one EAbort is
      // raised at the end.
      aborted = true;
    }
    // The receiver may have changed the queue: find the item again.
    list = SiteList(ASiteID, false);
    if (list == nullptr) break;
    // Comparing addresses is reliable because items retired during a walk are not freed yet, so no
    // new item can have taken this address.
    const auto found = std::find_if(list->begin(), list->end(), [&](const auto& AItem) { return AItem.get() == item; });
    if (found == list->end()) break;  // cancelled meanwhile: the rest went with it
    i = static_cast<std::size_t>(found - list->begin());
    if (dispatched)
      Retire(*list, i);
    else
      ++i;
  }
  // An emptied list is removed, so the site no longer appears in SiteCount and SiteKeys.
  if (TItems* list = SiteList(ASiteID, false); list != nullptr && list->empty()) fSites.erase(key);
  if (aborted) throw EAbort(SOperationAborted);
}

void TKxSiteRequestMessenger::Cancel(const TGUID& ASiteID) {
  TItems* list = SiteList(ASiteID, false);
  if (list == nullptr) return;
  while (!list->empty()) Retire(*list, list->size() - 1);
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
