// The structure of a business class as the rest of the system reads it: its fields and its
// keys, handed out as the description records, and the filter by which a filtered view of its
// fields is made. The business-object layer implements these interfaces; this layer declares
// them beside the records they hand out. Also the small helpers on the records.
#pragma once

#include <cstdint>
#include <vector>

#include "backend/iBusinessFields.h"
#include "backend/iBusinessKeys.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

struct TKxStructureCloneFldCodesRecord {
  std::int32_t FromCode = 0;
  std::int32_t ToCode = 0;
};

// The filter of a fields view; the cleared filter (all members 0) passes every field.
struct TKxStructureCloneRecord {
  TKxBusinessFieldKinds IncludedKinds;
  TKxBusinessFieldKinds ExcludedKinds;
  TKxStructureCloneFldCodesRecord FldCodes;

  void Clear() { *this = TKxStructureCloneRecord{}; }
};
using PKxStructureCloneRecord = TKxStructureCloneRecord*;

using TKxBusinessFieldDescArray = std::vector<TKxBusinessFieldDescRecord>;

class IKxStructure : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{31D7AE8C-5738-4D5C-B3B0-2F27E3EDE573}");
  virtual bool GetCloned() = 0;
  virtual String GetClsid() = 0;
};

// The records handed out stay the structure's: valid while the structure lives.
class IKxFieldsStructure : public IKxStructure {
 public:
  KX_INTERFACE(IKxStructure, "{1BD330D3-B6ED-45EA-98FB-8C3FB8637A12}");
  virtual bool FindCode(StringView AName, std::int32_t& ACode) = 0;
  virtual bool FindDescByName(StringView AName, PKxBusinessFieldDescRecord& ADesc) = 0;
  virtual std::int32_t GetCount() = 0;
  virtual std::int32_t GetExtraFldCount() = 0;
  virtual PKxBusinessFieldDescRecord GetDesc(std::int32_t Indx) = 0;
  virtual void FillNames(TStrings* AList, bool AAdditive) = 0;
  virtual Ref<IKxFieldsStructure> Clone(PKxStructureCloneRecord AFilter) = 0;
  virtual TKxStructureCloneRecord EmptyFilter() = 0;
  virtual TKxBusinessFieldDescArray CreateArray() = 0;
  virtual bool GetHasUniqueCodes() = 0;
  // True when the structure has neither fields nor keys.
  virtual bool IsEmpty() = 0;
};

class IKxBOFieldsStructure : public IKxFieldsStructure {
 public:
  KX_INTERFACE(IKxFieldsStructure, "{764A3B20-951D-45BF-9ACA-39C7F0D27B59}");
  virtual bool FindDesc(std::int32_t ACode, PKxBusinessFieldDescRecord& ADesc) = 0;
  virtual bool HasField(std::int32_t ACode) = 0;
  virtual bool GetHasHistoryField() = 0;
};

class IKxKeysStructure : public IKxStructure {
 public:
  KX_INTERFACE(IKxStructure, "{607D521F-009F-4F11-88A7-A568C4C6459A}");
  virtual std::int32_t GetCount() = 0;
  virtual void FillNames(TStrings* AList, bool AAdditive) = 0;
  virtual bool FindDesc(StringView AName, PKxBusinessKeyDescRecord& ADesc) = 0;
  virtual Ref<IKxKeysStructure> Clone() = 0;
  virtual bool IndexOfName(StringView AName, std::int32_t& AIndex) = 0;
  // True when at least one key exists, the reverse of its name and of the fields' IsEmpty:
  // business classes outside the module rely on this answer.
  virtual bool IsEmpty() = 0;
  virtual PKxBusinessKeyDescRecord GetDesc(std::int32_t Indx) = 0;
};

class CFxStructure {
 public:
  CFxStructure() = delete;

  static void ClearFieldStructure(TKxBusinessFieldDescRecord& AField) { AField.Clear(); }
  static void ClearKeyStructure(TKxBusinessKeyDescRecord& AKey) { AKey.Clear(); }
  // True when the whole text is one SQL name: a letter or "_", then letters, digits, "_" and
  // "$". Key and field names go into SQL text, so a text of several lines never passes.
  static bool ValidateNameForSQL(StringView AName);
};

}  // namespace kx
