// The [UnusedNumbers] section of "KESTREL.CFG": the cleaner of document numbers that were taken
// and not used up. Its intervals and counts have lower limits; a value below one, or a text that
// is no integer, gives the limit or the fixed default.
#pragma once

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

class IKxKestrelUnusedNumbersACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{B16089A6-6C9C-4D85-9481-55FBB461CAFE}");
  virtual std::int32_t CleanInterval() = 0;
  virtual std::int32_t CleanCorrectedTimeDelta() = 0;
  virtual std::int32_t NewOrdNumberTryInterval() = 0;
  virtual std::int32_t MaxProcessed() = 0;
  virtual bool CleanerDeactivate() = 0;
};

class TKxKestrelUnusedNumbersACe;
using TKxKestrelUnusedNumbersSection = TKxKeyedSectionACe<TKxKestrelUnusedNumbersACe, TKxKestrelConfigSectionACe>;

class TKxKestrelUnusedNumbersACe : public TKxKestrelUnusedNumbersSection, public IKxKestrelUnusedNumbersACe {
  KX_IMPLEMENTS(TKxKestrelUnusedNumbersSection, IKxKestrelUnusedNumbersACe)
 public:
  TKxKestrelUnusedNumbersACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxKestrelUnusedNumbersACe"; }
  void Lock() override { TKxKestrelUnusedNumbersSection::Lock(); }
  void Unlock() override { TKxKestrelUnusedNumbersSection::Unlock(); }

  std::int32_t CleanInterval() override { return Get(fCleanInterval); }
  std::int32_t CleanCorrectedTimeDelta() override { return Get(fCleanCorrectedTimeDelta); }
  std::int32_t NewOrdNumberTryInterval() override { return Get(fNewOrdNumberTryInterval); }
  std::int32_t MaxProcessed() override { return Get(fMaxProcessed); }
  bool CleanerDeactivate() override { return Get(fCleanerDeactivate); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"UnusedNumbers"); }

 private:
  std::int32_t fCleanInterval = 0;
  std::int32_t fCleanCorrectedTimeDelta = 0;
  std::int32_t fNewOrdNumberTryInterval = 0;
  std::int32_t fMaxProcessed = 0;
  bool fCleanerDeactivate = false;
};

}  // namespace kx
