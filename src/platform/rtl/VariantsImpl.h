// The parts of the variant machinery that its sources share: the payloads behind strings and
// arrays, the registry of custom variant types, and the record operations each part calls.
// Internal to the run-time stand-in; callers use Variants.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Variants.h"

namespace kx {
namespace variants_impl {

struct AnsiPayload {
  std::string Bytes;
  std::uint16_t CodePage;
};

struct ArrayDim {
  int LowBound;
  int Count;
};

struct ArrayPayload {
  TVarType ElementType = varEmpty;
  std::vector<ArrayDim> Dims;
  std::vector<unsigned char> Raw;  // fixed-size elements
  std::vector<Variant> Items;      // variants and strings
  int LockCount = 0;
};

struct CustomRegistry {
  std::mutex Lock;
  std::vector<TCustomVariantType*> Slots;  // index = code - CFirstUserType
};

CustomRegistry& Registry();
// The handler of a custom type code; nil when none is registered.
TCustomVariantType* FindHandler(TVarType type);

// Bytes per element of arrays that keep their elements packed; 0 for elements kept as
// variants; -1 for element types the platform does not allow in arrays.
int ElementSize(TVarType t);
void ZeroData(TVarData& v);
TVarData ZeroRecord();
const ArrayPayload& ArrayOf(const TVarData& v);
ArrayPayload& ArrayOf(TVarData& v);
void ClearData(TVarData& v);
// Copies into an empty record.
void CopyInto(TVarData& dest, const TVarData& src);
// Converts into an empty record.
void CastInto(TVarData& dest, const TVarData& src, TVarType target);
// Whether a three-way result satisfies a comparison operator.
bool Evaluate(int c, TVarOp op);

// Arrays (VariantArrays.cpp).
ArrayPayload& CheckedArray(const TVarData& v);
std::size_t ElementCount(const ArrayPayload& a);
Variant BlankElement(TVarType elementType);
void SizeStorage(ArrayPayload& a);
std::size_t Offset(const ArrayPayload& a, std::initializer_list<int> indices);

}  // namespace variants_impl
}  // namespace kx
