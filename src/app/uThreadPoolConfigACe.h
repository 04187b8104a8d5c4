// The [AsynchronousTaskProcessing] section of "KESTREL.CFG", which the thread-pool service reads:
// how long an idle worker lives and how many main and executing threads a pool starts with.
#pragma once

#include <cstdint>

#include "app/uKestrelConfigSectionACe.h"

namespace kx {

class IKxThreadPoolConfigACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{5DDB8771-0C7D-4830-BB74-7B37A6CA3919}");
  virtual std::uint32_t GetThreadMaxAge() = 0;
  virtual std::int32_t GetThreadExecutingCount() = 0;
  virtual std::int32_t GetThreadMainCount() = 0;
};

class TKxThreadPoolConfigACe;
using TKxThreadPoolConfigSection = TKxKeyedSectionACe<TKxThreadPoolConfigACe, TKxKestrelConfigSectionACe>;

class TKxThreadPoolConfigACe : public TKxThreadPoolConfigSection, public IKxThreadPoolConfigACe {
  KX_IMPLEMENTS(TKxThreadPoolConfigSection, IKxThreadPoolConfigACe)
 public:
  TKxThreadPoolConfigACe() { CreateDefaults(); }
  String ClassName() const override { return u"TKxThreadPoolConfigACe"; }
  void Lock() override { TKxThreadPoolConfigSection::Lock(); }
  void Unlock() override { TKxThreadPoolConfigSection::Unlock(); }

  // The integer read, taken as unsigned.
  std::uint32_t GetThreadMaxAge() override { return static_cast<std::uint32_t>(Get(fThreadMaxAge)); }
  std::int32_t GetThreadExecutingCount() override { return Get(fThreadExecutingCount); }
  std::int32_t GetThreadMainCount() override { return Get(fThreadMainCount); }

 protected:
  std::span<const TKey> Keys() const override;
  void FillSections(TStrings& ASections) override { ASections.Add(u"AsynchronousTaskProcessing"); }

 private:
  std::int32_t fThreadMaxAge = 0;
  std::int32_t fThreadMainCount = 0;
  std::int32_t fThreadExecutingCount = 0;
};

}  // namespace kx
