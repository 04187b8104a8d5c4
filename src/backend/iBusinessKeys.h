// A business class's keys: the named orders by which its objects are listed, searched and
// compared. The key description record shared by the structures, data collections, datasets
// and grids, and the comparison of key values, which are always texts, by the key's data type.
// Choice of this build: ktCurrency keys compare as numbers (read as ktFloat keys are), and
// ktUnknown keys and data types beyond ktDateTime by the collation of ktString, so that equal
// keys of every type compare as 0 and the sorts and searches over them stay consistent.
#pragma once

#include <cstdint>

#include "platform/rtl/Sets.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SBusinessKeysUnit = u"base/lib/Core/iBusinessKeys";

// The display name of the object identifier key.
inline constexpr StringView SIDKeyDisplayName = u"Interný identifikátor";
inline constexpr StringView SIDKeyName = u"ID";

// How two key texts compare.
enum TKxKeyDataType : std::uint8_t {
  ktUnknown = 0,
  ktString = 1,
  ktASCIIString = 2,
  ktInteger = 3,
  ktFloat = 4,
  ktCurrency = 5,
  ktDateTime = 6,
};

enum TKxBusinessKeyFlag : std::uint8_t {
  kfDefault = 0,
  kfInternal = 1,
  kfIndexed = 2,
  kfUnique = 3,
  kfImmutable = 4,
  kfDefaultTextKey = 5,
  kfForSearch = 6,
  kfNotForCombo = 7,
  kfNoSQLFragment = 8,
  kfWhisperer = 9,
  kfDoNotCreateCrossTableIndex = 10,
};
using TKxBusinessKeyFlags = TSet<TKxBusinessKeyFlag, std::uint16_t>;

// The actions 0 to 7 a key takes part in.
enum TKxBusinessKeyAction : std::uint8_t {};
using TKxBusinessKeyActionMap = TSet<TKxBusinessKeyAction, std::uint8_t>;

inline constexpr int KeyNameMaxLength = 30;
inline constexpr std::int32_t KeyCheckClearKeyStructureDefault = 2147483647;

struct TKxBusinessKeyDescRecord {
  String fName;
  String fDisplayName;
  std::int32_t fExpressionFieldCode = 0;
  String fExpression;
  String fSQL;
  String fJoinSQL;
  String fSimpleFilterCondition;
  String fOrderLinkID;
  std::int32_t fCheckClearKeyStructure = KeyCheckClearKeyStructureDefault;
  TKxKeyDataType DataType = ktUnknown;
  TKxBusinessKeyFlags Flags;
  TKxBusinessKeyActionMap Map;

  // A new record starts cleared.
  TKxBusinessKeyDescRecord() { Clear(); }

  void Clear();
  // The object identifier key "ID": a string key on the expression "ID" with the SQL "A.ID",
  // internal.
  void InitializeIDKey();
  void InitializeExpressionFieldCode(std::int32_t AValue) { fExpressionFieldCode = AValue; }

  // Name and display name keep their first 30 characters.
  void SetName(StringView AValue);
  void SetDisplayName(StringView AValue);
  void SetExpression(StringView AValue) { fExpression = String(AValue); }
  // Stores the fragment translated for the current server.
  void SetSQL(StringView AValue);
};
using PKxBusinessKeyDescRecord = TKxBusinessKeyDescRecord*;

class CfxBusinessKey {
 public:
  CfxBusinessKey() = delete;

  // Negative when Key1 sorts first, 0 when the keys are equal, positive after.
  static int Compare(TKxKeyDataType DataType, StringView Key1, StringView Key2);
  // Compare, except that ktUnknown compares by collation and that for ktInteger, ktFloat and
  // ktDateTime an empty text sorts after every other.
  static int CompareTakeIntoAccountKeyType(StringView AString1, StringView AString2, TKxKeyDataType k);
};

}  // namespace kx
