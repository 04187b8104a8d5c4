// Variant arrays: creation, bounds, element access and locking. Fixed-size elements are kept
// packed, strings and variants as variants.
#include <cstring>
#include <limits>
#include <memory>

#include "platform/rtl/Variants.h"
#include "platform/rtl/VariantsImpl.h"

namespace kx {

namespace variants_impl {

// Gives the payload itself, not a copy, so the callers below change the array in place. The
// varArray bit is tested before VArray is read, since in other kinds that field holds something
// else.
ArrayPayload& CheckedArray(const TVarData& v) {
  if (!(v.VType & varArray)) throw EVariantInvalidArgError(SVarInvalid);
  return *static_cast<ArrayPayload*>(v.VArray);
}

// The product of the dimension counts: 2 by 3 gives 6, and one empty dimension makes the whole
// array empty.
std::size_t ElementCount(const ArrayPayload& a) {
  std::size_t n = 1;
  for (const ArrayDim& d : a.Dims) n *= static_cast<std::size_t>(d.Count);
  return n;
}

// A string element starts as an empty text of its own kind, so reading one that was never written
// gives varOleStr and not an unassigned variant.
Variant BlankElement(TVarType elementType) {
  if (elementType == varOleStr) return Variant::FromOleStr(StringView());
  return Variant();
}

// A positive element size selects the packed bytes in Raw, zero selects the variants in Items;
// only one of the two is filled. Access code must make the same choice from ElementSize.
void SizeStorage(ArrayPayload& a) {
  const std::size_t count = ElementCount(a);
  const int size = ElementSize(a.ElementType);
  if (size > 0) {
    a.Raw.resize(count * static_cast<std::size_t>(size), 0);
  } else {
    a.Items.resize(count, BlankElement(a.ElementType));
  }
}

// The first index varies fastest. With bounds 0..1 and 1..3, indices (1, 3) give 1 * 1 + 2 * 2 =
// 5, the last of 6 elements.
std::size_t Offset(const ArrayPayload& a, std::initializer_list<int> indices) {
  if (indices.size() != a.Dims.size()) throw EVariantBadIndexError(SVarArrayBounds);
  std::size_t offset = 0, stride = 1;
  std::size_t dim = 0;
  for (int index : indices) {
    const ArrayDim& d = a.Dims[dim++];
    // Taken in 64 bits, because an index far from the low bound would overflow an int.
    const std::int64_t rel = static_cast<std::int64_t>(index) - d.LowBound;
    if (rel < 0 || rel >= d.Count) throw EVariantBadIndexError(SVarArrayBounds);
    offset += static_cast<std::size_t>(rel) * stride;
    stride *= static_cast<std::size_t>(d.Count);
  }
  return offset;
}

}  // namespace variants_impl

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  return VarArrayCreate(std::vector<int>(bounds), elementType);
}

Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
  // Bounds come as low and high pairs, so an odd number is refused. A negative ElementSize marks a
  // type that cannot be an element.
  if (bounds.empty() || bounds.size() % 2 != 0 || variants_impl::ElementSize(elementType) < 0)
    throw EVariantArrayCreateError(SVarArrayCreate);
  auto payload = std::make_unique<variants_impl::ArrayPayload>();
  payload->ElementType = elementType;
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    // The high bound is inclusive: 0 and -1 give a count of 0, a valid empty dimension, while 0
    // and -2 give -1 and raise.
    const std::int64_t count = static_cast<std::int64_t>(bounds[i + 1]) - bounds[i] + 1;
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) throw EVariantArrayCreateError(SVarArrayCreate);
    payload->Dims.push_back({bounds[i], static_cast<int>(count)});
  }
  variants_impl::SizeStorage(*payload);
  TVarData data = variants_impl::ZeroRecord();
  data.VType = static_cast<TVarType>(varArray | elementType);
  // Ownership leaves the unique_ptr only here, after the steps that can throw, so a failed
  // allocation above frees the payload.
  data.VArray = payload.release();
  return Variant::Adopt(data);
}

Variant VarArrayOf(std::initializer_list<Variant> values) { return VarArrayOf(std::vector<Variant>(values)); }

Variant VarArrayOf(const std::vector<Variant>& values) {
  // An empty list gives bounds 0..-1 and so an array with no elements. The blank items made here
  // are then replaced as a whole, which keeps Items as long as the dimension's count.
  Variant a = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
  variants_impl::ArrayOf(a.Data()).Items = values;
  return a;
}

int VarArrayDimCount(const Variant& a) {
  return VarIsArray(a) ? static_cast<int>(variants_impl::ArrayOf(a.Data()).Dims.size()) : 0;
}

int VarArrayLowBound(const Variant& a, int dim) {
  const variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  // Dimensions are numbered from 1, hence the - 1 when indexing Dims.
  if (dim < 1 || dim > static_cast<int>(p.Dims.size())) throw EVariantBadIndexError(SVarArrayBounds);
  return p.Dims[dim - 1].LowBound;
}

int VarArrayHighBound(const Variant& a, int dim) {
  const variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  if (dim < 1 || dim > static_cast<int>(p.Dims.size())) throw EVariantBadIndexError(SVarArrayBounds);
  // For an empty dimension this is one less than the low bound, so a loop from low to high runs
  // zero times.
  return p.Dims[dim - 1].LowBound + p.Dims[dim - 1].Count - 1;
}

void VarArrayRedim(Variant& a, int highBound) {
  variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  // Resizing may move the storage, which would leave the pointer handed out by VarArrayLock
  // dangling.
  if (p.LockCount > 0) throw EVariantArrayLockedError(SVarArrayLocked);
  variants_impl::ArrayDim& last = p.Dims.back();
  const std::int64_t count = static_cast<std::int64_t>(highBound) - last.LowBound + 1;
  if (count < 0) throw EVariantBadIndexError(SVarArrayBounds);
  // The last dimension varies slowest, so growing or cutting it keeps every element's place.
  last.Count = static_cast<int>(count);
  // Counted again after the change: 0..1 by 0..2 with a new high bound of 3 goes from 6 to 8
  // elements. The added ones are zero or blank, as at creation.
  const std::size_t n = variants_impl::ElementCount(p);
  const int size = variants_impl::ElementSize(p.ElementType);
  if (size > 0) {
    p.Raw.resize(n * static_cast<std::size_t>(size), 0);
  } else {
    p.Items.resize(n, variants_impl::BlankElement(p.ElementType));
  }
}

Variant VarArrayGet(const Variant& a, std::initializer_list<int> indices) {
  const variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  const std::size_t offset = variants_impl::Offset(p, indices);
  const int size = variants_impl::ElementSize(p.ElementType);
  if (size == 0) return p.Items[offset];
  // The packed bytes carry no type, so the record gets it from the array. Starting from a zeroed
  // record leaves no stray bytes behind an element shorter than the data area.
  TVarData data = variants_impl::ZeroRecord();
  data.VType = p.ElementType;
  std::memcpy(data.VData, p.Raw.data() + offset * static_cast<std::size_t>(size), static_cast<std::size_t>(size));
  return Variant::Adopt(data);
}

void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<int> indices) {
  variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  const std::size_t offset = variants_impl::Offset(p, indices);
  const int size = variants_impl::ElementSize(p.ElementType);
  // An array of variants keeps the value with its own type, so no conversion takes place.
  if (p.ElementType == varVariant) {
    p.Items[offset] = value;
    return;
  }
  // Converted before anything is stored, so a value that cannot become the element type raises and
  // leaves the old element in place.
  Variant element = VarAsType(value, p.ElementType);
  if (size == 0) {
    p.Items[offset] = std::move(element);
  } else {
    std::memcpy(p.Raw.data() + offset * static_cast<std::size_t>(size), element.Data().VData,
                static_cast<std::size_t>(size));
  }
}

// Locks nest: each call needs its own VarArrayUnlock, and VarArrayRedim refuses until the count is
// back to 0. The caller gets packed values or Variant objects, depending on the element type.
void* VarArrayLock(Variant& a) {
  variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  ++p.LockCount;
  if (variants_impl::ElementSize(p.ElementType) > 0) return p.Raw.data();
  return static_cast<void*>(p.Items.data());
}

void VarArrayUnlock(Variant& a) {
  variants_impl::ArrayPayload& p = variants_impl::CheckedArray(a.Data());
  // An unlock without a lock raises, so the count never drops below 0.
  if (p.LockCount == 0) throw EVariantArrayLockedError(SVarArrayLocked);
  --p.LockCount;
}

}  // namespace kx
