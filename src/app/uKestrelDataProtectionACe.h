// The [DataProtection] section of "KESTREL.CFG": how long protected data stays cached.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

// Callers depend on this interface alone; the project registers the service under its IID.
class IKxKestrelDataProtectionACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{24CB4F1B-E53D-49F9-A218-30EFC150350A}");
  virtual std::int32_t GetCacheLifeSpan() = 0;
};

class TKxKestrelDataProtectionACe;
using TKxKestrelDataProtectionSection = TKxKeyedSectionACe<TKxKestrelDataProtectionACe, TKxKestrelConfigSectionACe>;

// The one setting travels from the table row in Keys to the field and out through Get.
class TKxKestrelDataProtectionACe : public TKxKestrelDataProtectionSection, public IKxKestrelDataProtectionACe {
  KX_IMPLEMENTS(TKxKestrelDataProtectionSection, IKxKestrelDataProtectionACe)
 public:
  // The defaults are requested once the base is complete, so virtual calls reach this class's
  // Keys.
  TKxKestrelDataProtectionACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelDataProtectionACe"; }
  void Lock() override { TKxKestrelDataProtectionSection::Lock(); }
  void Unlock() override { TKxKestrelDataProtectionSection::Unlock(); }

  std::int32_t GetCacheLifeSpan() override { return Get(fCacheLifeSpan); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"DataProtection"); }

 private:
  // The 0 is a starting value only; the default is the 36000 in the table.
  std::int32_t fCacheLifeSpan = 0;
};

}  // namespace kx
