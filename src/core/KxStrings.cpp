/*
 * Sorts the integer-valued list by its values, converts attached objects to integers, and creates
 * the integer- and interface-valued lists.
 */
#include "core/KxStrings.h"

namespace kx {

void TKxIntegerStrings::SortDataValues() {
  // Lists of fewer than two strings return uncompared.
  CustomSort(Ref<IKxStringsComparer<std::int32_t>>(new TKRLIntegerComparer));
}

std::int32_t TKxIntegerStrings::ObjectToData(TStringsObject AObject) {
  return TStringsHelper::ObjectToInteger(AObject);
}

Ref<IKxIntegerStrings> CFxSpecializedCollectionsFactory::NewIntegerStrings() { return MakeRef<TKxIntegerStrings>(); }

Ref<IKxInterfaceStrings> CFxSpecializedCollectionsFactory::NewInterfaceStrings() {
  return MakeRef<TKxInterfaceStrings>();
}

}  // namespace kx
