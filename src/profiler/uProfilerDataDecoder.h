// The regular-expression decoder of a record's method text: a descendant sets its pattern, and
// after a successful Decode reads the capture groups of that match. The expression is made and
// compiled on the first Decode, so nothing needs the regular-expression library before then.
#pragma once

#include <memory>

#include "core/uRegex.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxProfilerDataDecoder : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BDF0E30D-EEEA-4DEA-BA38-6D88BED01E3B}");
  virtual bool Decode(const String& AText) = 0;
};

class TKxCustomDataDecoder : public TInterfacedObject, public IKxProfilerDataDecoder {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerDataDecoder)
 public:
  String ClassName() const override { return u"TKxCustomDataDecoder"; }
  bool Decode(const String& AText) override;

 protected:
  TKxRegEx& GetRegex();
  virtual void InitRegex(TKxRegEx& ARegex) { (void)ARegex; }
  // Group AIndex of the latest match; empty when it took no part.
  String Group(int AIndex);

 private:
  std::unique_ptr<TKxRegEx> fRegex;
};

// Decimal text to a number; -1 when it is not one.
std::int32_t ProfilerNumberOrMinusOne(const String& AText);

}  // namespace kx
