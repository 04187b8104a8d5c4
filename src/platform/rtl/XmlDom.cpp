/*
 * Keeps one process-wide table that maps a description to a factory of DOM implementations, with
 * at most one entry per description. Registering, removing and looking up all take the same lock.
 * A vendor has to be registered before its description is asked for.
 */
#include "platform/rtl/XmlDom.h"

#include <mutex>
#include <vector>

namespace kx {

namespace {

struct TDOMVendor {
  String description;
  TDOMImplementationFactory factory;
};

std::mutex& VendorLock() {
  // A local static is built on first use, so a static initialiser in another file can already
  // register a vendor.
  static std::mutex lock;
  return lock;
}

std::vector<TDOMVendor>& Vendors() {
  static std::vector<TDOMVendor> vendors;
  return vendors;
}

}  // namespace

void RegisterDOMVendor(StringView description, TDOMImplementationFactory factory) {
  std::lock_guard guard(VendorLock());
  for (auto& vendor : Vendors())
    if (vendor.description == description) {
      vendor.factory = std::move(factory);
      return;
    }
  Vendors().push_back({String(description), std::move(factory)});
}

void UnRegisterDOMVendor(StringView description) {
  std::lock_guard guard(VendorLock());
  std::erase_if(Vendors(), [&](const TDOMVendor& v) { return v.description == description; });
}

bool IsDOMVendorRegistered(StringView description) {
  std::lock_guard guard(VendorLock());
  for (const auto& vendor : Vendors())
    if (vendor.description == description) return true;
  return false;
}

Ref<IDOMImplementation> GetDOMImplementation(StringView description) {
  // Copied under the lock but called after its release: a factory that used the registry itself
  // would otherwise deadlock on this non-recursive mutex.
  TDOMImplementationFactory factory;
  {
    std::lock_guard guard(VendorLock());
    if (Vendors().empty()) throw DOMException(SNoDOMVendorSelected);
    for (const auto& vendor : Vendors())
      if (vendor.description == description) factory = vendor.factory;
    if (!factory) throw DOMException(SNoMatchingDOMVendor, {String(description)});
  }
  return factory();
}

}  // namespace kx
