// Custom variant types: the registry that hands out their type codes and the default
// behaviour of a custom type's operations.
#include <mutex>

#include "platform/rtl/Variants.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/rtl/VariantsImpl.h"

namespace kx {

namespace variants_impl {

CustomRegistry& Registry() {
  // Never destroyed: a custom type held by a global of another unit may be freed at process exit
  // after this unit's statics are gone, and must still find the registry to leave it.
  static TNoDestructor<CustomRegistry> registry;
  return *registry;
}

TCustomVariantType* FindHandler(TVarType type) {
  if (type < CFirstUserType || type > varTypeMask) return nullptr;
  CustomRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  const std::size_t index = type - CFirstUserType;
  return index < r.Slots.size() ? r.Slots[index] : nullptr;
}

// Clears Dest and puts Value in its place; when clearing Dest fails, Value is cleared instead
// and Dest stays as it was.
void ReplaceData(TVarData& dest, TVarData& value) {
  try {
    ClearData(dest);
  } catch (...) {
    ClearData(value);
    throw;
  }
  dest = value;
}

}  // namespace variants_impl

TCustomVariantType::TCustomVariantType() {
  variants_impl::CustomRegistry& r = variants_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  std::size_t index = 0;
  while (index < r.Slots.size() && r.Slots[index] != nullptr) ++index;
  if (index > static_cast<std::size_t>(varTypeMask - CFirstUserType)) throw EVariantError(SVarTypeTooManyCustom);
  if (index == r.Slots.size()) r.Slots.push_back(nullptr);
  r.Slots[index] = this;
  varType_ = static_cast<TVarType>(CFirstUserType + index);
}

TCustomVariantType::~TCustomVariantType() {
  variants_impl::CustomRegistry& r = variants_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  const std::size_t index = varType_ - CFirstUserType;
  if (index < r.Slots.size() && r.Slots[index] == this) r.Slots[index] = nullptr;
}

bool TCustomVariantType::IsClear(const TVarData&) const { return false; }

void TCustomVariantType::Cast(TVarData&, const TVarData&) { RaiseCastError(); }

void TCustomVariantType::CastTo(TVarData& dest, const TVarData& source, TVarType varType) {
  if (source.VType == VarType() && varType == VarType()) {
    Copy(dest, source, false);
    return;
  }
  RaiseCastError();
}

bool TCustomVariantType::LeftPromotion(const TVarData&, TVarOp, TVarType& requiredVarType) {
  requiredVarType = VarType();
  return true;
}

bool TCustomVariantType::RightPromotion(const TVarData&, TVarOp, TVarType& requiredVarType) {
  requiredVarType = VarType();
  return true;
}

bool TCustomVariantType::CompareOp(const TVarData& left, const TVarData& right, TVarOp operation) {
  TVarCompareResult relationship = crEqual;
  Compare(left, right, relationship);
  const int c = relationship == crLessThan ? -1 : (relationship == crGreaterThan ? 1 : 0);
  return variants_impl::Evaluate(c, operation);
}

void TCustomVariantType::Compare(const TVarData&, const TVarData&, TVarCompareResult&) { RaiseInvalidOp(); }

void TCustomVariantType::RaiseCastError() { throw EVariantTypeCastError(SInvalidVarCast); }
void TCustomVariantType::RaiseInvalidOp() { throw EVariantInvalidOpError(SInvalidVarOp); }

void TCustomVariantType::VarDataInit(TVarData& v) { variants_impl::ZeroData(v); }

void TCustomVariantType::VarDataClear(TVarData& v) { variants_impl::ClearData(v); }

void TCustomVariantType::VarDataCopy(TVarData& dest, const TVarData& source) {
  TVarData copy = variants_impl::ZeroRecord();
  variants_impl::CopyInto(copy, source);
  variants_impl::ReplaceData(dest, copy);
}

void TCustomVariantType::VarDataCastTo(TVarData& dest, const TVarData& source, TVarType varType) {
  TVarData result = variants_impl::ZeroRecord();
  variants_impl::CastInto(result, source, varType);
  variants_impl::ReplaceData(dest, result);
}

TCustomVariantType* FindCustomVariantType(TVarType type) { return variants_impl::FindHandler(type); }

}  // namespace kx
