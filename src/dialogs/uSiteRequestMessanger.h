// The process-wide queue through which a site's answers reach their receivers: a request waits
// under its site's identifier, with the message number and the object that deals with it, until
// the site proceeds. Receivers get the request as a message dispatched by its number; one that
// sets Result keeps the request queued for a later turn.
//
// A receiver may cancel or proceed any site, its own included, while a walk hands it a request:
// items taken out of a list during a walk are kept until the outermost walk ends, and the walk
// finds its place again after every hand-over (it stops when its item was taken out).
//
// Choice: the sites' lists are kept in an ordered map under the packed site identifier (the
// sorted string list with data of the framework, without its locking, which the main thread
// alone does not need).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "dialogs/iKestrel.h"
#include "platform/rtl/Objects.h"

namespace kx {

class TKxSiteRequestItem {
 public:
  TKxSiteRequestItem(Ref<IKxSiteRequest> ARequest, std::uint32_t AMsg, TObject* AObject)
      : fRequest(std::move(ARequest)), fMsg(AMsg), fObject(AObject) {}
  // Hands the request to the receiver; dispatched when the receiver left Result 0. An EAbort of
  // the receiver follows the same rule and then goes on; any other exception goes on with the
  // item not dispatched.
  void DispatchMessage(bool& ADispatched);
  const Ref<IKxSiteRequest>& Request() const { return fRequest; }
  std::uint32_t Msg() const { return fMsg; }
  TObject* Object() const { return fObject; }

 private:
  Ref<IKxSiteRequest> fRequest;
  std::uint32_t fMsg;
  TObject* fObject;  // not owned
};

class TKxSiteRequestMessenger {
 public:
  TKxSiteRequestMessenger() = default;
  TKxSiteRequestMessenger(const TKxSiteRequestMessenger&) = delete;
  TKxSiteRequestMessenger& operator=(const TKxSiteRequestMessenger&) = delete;
  ~TKxSiteRequestMessenger();

  void Add(const Ref<IKxSiteRequest>& ARequest, const TGUID& ASiteID, std::uint32_t AMsg, TObject* AObject);
  // Offers the site's requests to their receivers in the order they were added.
  void Proceed(const TGUID& ASiteID);
  // Drops the site's requests, last first; the requests are not told.
  void Cancel(const TGUID& ASiteID);
  // The queued items of the site (nil when it has none).
  const std::vector<std::unique_ptr<TKxSiteRequestItem>>* Items(const TGUID& ASiteID) const;
  int SiteCount() const { return static_cast<int>(fSites.size()); }
  // The packed site identifiers in their order.
  std::vector<String> SiteKeys() const;

 private:
  using TItems = std::vector<std::unique_ptr<TKxSiteRequestItem>>;
  TItems* SiteList(const TGUID& ASiteID, bool ACreate);
  // Takes the item out of its list; freed at once, or at the end of the running walk.
  void Retire(TItems& AList, std::size_t AIndex);
  std::map<String, TItems> fSites;
  int fWalks = 0;
  TItems fRetired;
};

// The one messenger of the process (nil outside the unit's initialisation and finalisation).
TKxSiteRequestMessenger* SiteRequestMessenger();
void InitializeSiteRequestMessanger();
void FinalizeSiteRequestMessanger();

}  // namespace kx
