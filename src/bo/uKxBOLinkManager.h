// Finds the link manager that knows how business objects of one class (the source) link to those
// of another (the target), and has the business layer create it. The repository of definitions
// records the pairs under "\BOLinkManagers"; they are read once into a module-wide cache that
// FreeCache drops.
//
// Choices of this build: the lookup in the cache runs under the cache's lock, so FreeCache never
// frees the list under a running lookup; the cache is published only once it is completely read
// and sorted, so a failure while reading (a listed key that cannot be opened) leaves no half-read
// cache behind and the next lookup reads the repository again.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr std::int32_t KxErrLinkManagerNotFound = 19402;
inline constexpr StringView SKxLinkManagerNotFound =
    u"Nepodarilo sa nájsť manažéra väzieb pre zdrojové CLSID %s a cieľové CLSID %s.";
inline constexpr StringView SKxBOLinkManagerUnit = u"uKxBOLinkManager";

// A link manager of the business layer.
class IKxBOLinkManager : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4D0379F1-FD9A-42DB-8441-7E09BF83D3D9}");
};

// One pair the repository lists, with the class of its link manager.
class TKxBOLinkManagerRecord : public TObject {
 public:
  TKxBOLinkManagerRecord(const TGUID& ACLSID, const TGUID& ASourceCLSID, const TGUID& ATargetCLSID)
      : fCLSID(ACLSID), fSourceCLSID(ASourceCLSID), fTargetCLSID(ATargetCLSID) {}
  String ClassName() const override { return u"TKxBOLinkManagerRecord"; }

  TGUID fCLSID;
  TGUID fSourceCLSID;
  TGUID fTargetCLSID;
};

class CKxBOLinkManager {
 public:
  CKxBOLinkManager() = delete;

  // The link manager of the pair, made by the root application context's application service;
  // KxError 19402 when the repository lists no link manager for the pair, the interface-cast
  // error when the object made is no link manager.
  static Ref<IKxBOLinkManager> New(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID);
  // The class of the pair's link manager (KxError 19402 when there is none).
  static TGUID FindCLSID(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID);
  // Drops the cache; the next lookup reads the repository again.
  static void FreeCache();
};

// The cache's lock is made at start-up and freed, with the cache, at shutdown.
void InitializeBOLinkManagers();
void FinalizeBOLinkManagers();

}  // namespace kx
