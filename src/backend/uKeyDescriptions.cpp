/*
 * Keeps an ordered list of key descriptions, held as separately allocated records. Records are
 * copied both on the way in and on the way out, so changing a source or a returned record leaves
 * the list as it was. Both Assign forms empty the list and refill it through Add, and the two
 * searches scan from index 0.
 */
#include "backend/uKeyDescriptions.h"

#include "core/uCoreFunc.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace kx {

std::int32_t TKxKeyDescriptions::Add(const TKxBusinessKeyDescRecord& AItem) {
  fKeysList.push_back(std::make_unique<TKxBusinessKeyDescRecord>(AItem));
  // The new record is last, so the first Add answers 0.
  return Count() - 1;
}

void TKxKeyDescriptions::Assign(const TKxKeyDescriptions* ASource) {
  if (ASource == this) return;
  Clear();
  if (ASource == nullptr) return;
  // Add copies the record, so the two lists share no storage.
  for (const auto& item : ASource->fKeysList) Add(*item);
}

void TKxKeyDescriptions::Assign(IKxKeysStructure* ASource) {
  Clear();
  if (ASource == nullptr) return;
  const std::int32_t count = ASource->GetCount();
  for (std::int32_t i = 0; i < count; ++i) Add(*ASource->GetDesc(i));
}

TKxBusinessKeyDescRecord TKxKeyDescriptions::GetItem(std::int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(SListIndexError, {AIndex}));
  return *fKeysList[static_cast<std::size_t>(AIndex)];
}

std::int32_t TKxKeyDescriptions::IndexOfName(StringView AKeyName) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (CFxString::AnsiSame(fKeysList[static_cast<std::size_t>(i)]->fName, AKeyName)) return i;
  return -1;
}

std::int32_t TKxKeyDescriptions::IndexOfExpression(StringView AKeyExpression) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (CFxString::AnsiSame(fKeysList[static_cast<std::size_t>(i)]->fExpression, AKeyExpression)) return i;
  return -1;
}

}  // namespace kx
