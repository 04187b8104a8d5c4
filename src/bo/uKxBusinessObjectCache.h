// Business objects of one object space kept by class and OID, so that datasets showing the same
// objects row by row load each of them once; at most the 10000 most recently used are kept. The
// load cache wraps it in the interfaces through which datasets and monikers reach it.
//
// Choices made here where the behaviour is left open:
// - The internal-services interface has the identifier {F6D6D940-6973-4C34-AB35-B99023DAC4A8}.
// Guarded cases:
// - A miss without an object space fails the cache's assertion instead of calling through nil.
// - Assign from nil only clears, and Assign from the cache itself keeps it as it is.
// - The cached objects are released before the object space they were loaded in.
//
// No lock: the caches are used from the thread of the dataset that owns them.
#pragma once

#include <cstdint>
#include <memory>

#include "backend/uBackendContext.h"
#include "bo/iBusinessObjects.h"
#include "bo/iObjectSpaces.h"
#include "bo/uKxManagedCache.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKxBusinessObjectCacheUnit = u"uKxBusinessObjectCache";
// The most objects a business-object cache keeps.
inline constexpr std::int32_t KxBusinessObjectCacheMaxItems = 10000;

using IKxBusinessObjectManagedCache = IKxManagedCache<String, Ref<IKxBusinessObject>>;

class TKxBusinessObjectCache : public TObject {
 public:
  // Least-recently-used over exact keys, without an object space.
  TKxBusinessObjectCache();
  ~TKxBusinessObjectCache() override;
  String ClassName() const override { return u"TKxBusinessObjectCache"; }

  // Replaces any object space given before; the cached objects stay.
  void ConnectToObjectSpace(const Ref<IKxObjectSpace>& AObjectSpace);
  // The cached object of the class with that OID, or the object space's (with its business-
  // object caching on); nil when the object space has none, and then nothing is cached.
  Ref<IKxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest);
  void ClearLoadedBusinessObjects();
  // Clears, then takes the source's objects, oldest first; the object space is not copied.
  void Assign(const TKxBusinessObjectCache* ASource);

  Ref<IKxObjectSpace> GetObjectSpace() const { return fObjectSpace; }
  // The cache key of an object: its packed class identifier followed by its OID.
  static String CacheKey(const TGUID& ACLSID, const String& AOID);

 private:
  Ref<IKxBusinessObjectManagedCache> fCache;
  Ref<IKxObjectSpace> fObjectSpace;
};

// How datasets and monikers load business objects through a shared cache.
class IKxBusinessObjectLoadCache : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A17342DB-042D-4207-B7A4-26280F211150}");
  virtual Ref<IKxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest) = 0;
  virtual void ClearLoadedBusinessObjects() = 0;
};

// The load cache's inner cache, for the framework's own use.
class IKxBusinessObjectLoadCacheInternalServices : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F6D6D940-6973-4C34-AB35-B99023DAC4A8}");
  // The inner cache's Assign; a nil source does nothing.
  virtual void AssignBusinessObjectLoadCache(const TKxBusinessObjectCache* ASource) = 0;
  virtual TKxBusinessObjectCache* GetBusinessObjectCache() = 0;
};

class TKxBusinessObjectLoadCache : public TInterfacedObject,
                                   public IKxObtainObjectSpace,
                                   public IKxObjectSpaceInjection,
                                   public IKxBusinessObjectLoadCacheInternalServices,
                                   public IKxBusinessObjectLoadCache {
  KX_IMPLEMENTS(TInterfacedObject, IKxObtainObjectSpace, IKxObjectSpaceInjection,
                IKxBusinessObjectLoadCacheInternalServices, IKxBusinessObjectLoadCache)
 public:
  TKxBusinessObjectLoadCache();
  String ClassName() const override { return u"TKxBusinessObjectLoadCache"; }

  Ref<IKxObjectSpace> GetObjectSpace() override;
  void SetObjectSpace(const Ref<IKxObjectSpace>& AValue) override;
  void AssignBusinessObjectLoadCache(const TKxBusinessObjectCache* ASource) override;
  TKxBusinessObjectCache* GetBusinessObjectCache() override;
  Ref<IKxBusinessObject> LoadBusinessObject(const TGUID& ACLSID, const String& AOID, bool ATest) override;
  void ClearLoadedBusinessObjects() override;

 private:
  std::unique_ptr<TKxBusinessObjectCache> fBusinessObjectCache;
};

}  // namespace kx
