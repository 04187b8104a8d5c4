// The [Server] section of "KESTREL.CFG": where the database client libraries are.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

// An empty result is possible from each getter, because no key has a default text; callers must
// handle it.
class IKxKestrelServerACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{BD78380E-7786-44A2-A9B9-0DD4F7E31B7E}");
  virtual String GetOCIDLL() = 0;
  virtual String GetFBClientDLL() = 0;
  virtual String GetSQLNCLIGUID() = 0;
};

class TKxKestrelServerACe;
using TKxKestrelServerSection = TKxKeyedSectionACe<TKxKestrelServerACe, TKxKestrelConfigSectionACe>;

// Key names are bound to fields in Keys, so the order of getters and fields here has no effect on
// reading.
class TKxKestrelServerACe : public TKxKestrelServerSection, public IKxKestrelServerACe {
  KX_IMPLEMENTS(TKxKestrelServerSection, IKxKestrelServerACe)
 public:
  // Defaults are set from this constructor because the base's own could not yet reach the Keys
  // override.
  TKxKestrelServerACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelServerACe"; }
  // Interface users and the section's code meet on this one lock.
  void Lock() override { TKxKestrelServerSection::Lock(); }
  void Unlock() override { TKxKestrelServerSection::Unlock(); }

  String GetOCIDLL() override { return Get(fOCIDLL); }
  String GetFBClientDLL() override { return Get(fFBClientDLL); }
  String GetSQLNCLIGUID() override { return Get(fSQLNCLIGUID); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"Server"); }

 private:
  String fFBClientDLL;
  String fOCIDLL;
  String fSQLNCLIGUID;
};

}  // namespace kx
