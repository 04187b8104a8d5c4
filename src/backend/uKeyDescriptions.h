// The list of a business class's key descriptions: each record a separate copy the list owns,
// filled one by one, from another list or from a keys structure.
// Choice of this build: a list assigned to itself keeps its records (clearing it first would
// lose them), and GetItem outside the list raises the list's index error.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "backend/iBusinessKeys.h"
#include "backend/iBusinessStructure.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxKeyDescriptions : public TObject {
 public:
  TKxKeyDescriptions() = default;
  TKxKeyDescriptions(const TKxKeyDescriptions&) = delete;
  TKxKeyDescriptions& operator=(const TKxKeyDescriptions&) = delete;
  String ClassName() const override { return u"TKxKeyDescriptions"; }

  // Stores a copy; answers its index.
  std::int32_t Add(const TKxBusinessKeyDescRecord& AItem);
  // The list becomes copies of the source's records in order; a missing source empties it.
  void Assign(const TKxKeyDescriptions* ASource);
  void Assign(IKxKeysStructure* ASource);

  // A copy of the record; an index outside the list raises the list's index error.
  TKxBusinessKeyDescRecord GetItem(std::int32_t AIndex) const;
  TKxBusinessKeyDescRecord Items(std::int32_t AIndex) const { return GetItem(AIndex); }
  std::int32_t Count() const { return static_cast<std::int32_t>(fKeysList.size()); }

  // The first record whose name, or expression, equals the text without regard to case; -1
  // when none does.
  std::int32_t IndexOfName(StringView AKeyName) const;
  std::int32_t IndexOfExpression(StringView AKeyExpression) const;

 private:
  void Clear() { fKeysList.clear(); }

  std::vector<std::unique_ptr<TKxBusinessKeyDescRecord>> fKeysList;
};

}  // namespace kx
