/*
 * Answers requests for a business object by class and OID from a managed cache and turns to the
 * connected object space only on a miss. TKxBusinessObjectLoadCache owns one such cache and
 * forwards its interface calls to it. Hits need no object space, but one must be connected before
 * the first miss.
 */
#include "bo/uKxBusinessObjectCache.h"

#include "core/iKRLBuffers.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// TKxBusinessObjectCache

TKxBusinessObjectCache::TKxBusinessObjectCache()
    : fCache(MakeRef<TKxManagedCache<String, Ref<IKxBusinessObject>>>(0, KxBusinessObjectCacheMaxItems)) {}

// The objects may need their object space while they go, so they go first.
TKxBusinessObjectCache::~TKxBusinessObjectCache() {
  // Written out because members are destroyed in reverse order of declaration, which would let go
  // of the object space first.
  fCache = nullptr;
  fObjectSpace = nullptr;
}

void TKxBusinessObjectCache::ConnectToObjectSpace(const Ref<IKxObjectSpace>& AObjectSpace) {
  fObjectSpace = AObjectSpace;
}

String TKxBusinessObjectCache::CacheKey(const TGUID& ACLSID, const String& AOID) { return KRLGuid::Pack(ACLSID) + AOID; }

Ref<IKxBusinessObject> TKxBusinessObjectCache::LoadBusinessObject(const TGUID& ACLSID, const String& AOID,
                                                                  bool ATest) {
  const String key = CacheKey(ACLSID, AOID);
  Ref<IKxBusinessObject> object;
  // An object whose OID changed since it was cached is no longer the one asked for.
  if (fCache->Find(key, object) && object->GetOID() != AOID) fCache->Remove(key);
  // Misses after the removal above, so the load follows. For example, an object cached under OID A
  // that now reports B is dropped, and A is loaded afresh; the dropped object is not filed again
  // under B.
  if (fCache->Find(key, object)) return object;

  Assert(static_cast<bool>(fObjectSpace), u"The business-object cache has no object space",
         SKxBusinessObjectCacheUnit, __LINE__);
  // ATest matters only here: it is not part of the key, so a hit is returned whatever its value.
  object = fObjectSpace->Load(ACLSID, AOID, ATest, sbocEnable);
  if (object) fCache->Add(key, object);
  return object;
}

void TKxBusinessObjectCache::ClearLoadedBusinessObjects() { fCache->Clear(); }

void TKxBusinessObjectCache::Assign(const TKxBusinessObjectCache* ASource) {
  // Has to come before Clear, which would otherwise empty the very source to be copied.
  if (ASource == this) return;
  fCache->Clear();
  if (ASource != nullptr) fCache->Assign(ASource->fCache);
}

// ---------------------------------------------------------------------------------------------
// TKxBusinessObjectLoadCache

TKxBusinessObjectLoadCache::TKxBusinessObjectLoadCache()
    : fBusinessObjectCache(std::make_unique<TKxBusinessObjectCache>()) {}

Ref<IKxObjectSpace> TKxBusinessObjectLoadCache::GetObjectSpace() { return fBusinessObjectCache->GetObjectSpace(); }

void TKxBusinessObjectLoadCache::SetObjectSpace(const Ref<IKxObjectSpace>& AValue) {
  fBusinessObjectCache->ConnectToObjectSpace(AValue);
}

void TKxBusinessObjectLoadCache::AssignBusinessObjectLoadCache(const TKxBusinessObjectCache* ASource) {
  // Null is stopped here because the inner Assign would clear the cache on it.
  if (ASource != nullptr) fBusinessObjectCache->Assign(ASource);
}

// The pointer is only lent: the load cache keeps ownership, so it is valid no longer than the load
// cache itself.
TKxBusinessObjectCache* TKxBusinessObjectLoadCache::GetBusinessObjectCache() { return fBusinessObjectCache.get(); }

Ref<IKxBusinessObject> TKxBusinessObjectLoadCache::LoadBusinessObject(const TGUID& ACLSID, const String& AOID,
                                                                      bool ATest) {
  return fBusinessObjectCache->LoadBusinessObject(ACLSID, AOID, ATest);
}

void TKxBusinessObjectLoadCache::ClearLoadedBusinessObjects() { fBusinessObjectCache->ClearLoadedBusinessObjects(); }

}  // namespace kx
