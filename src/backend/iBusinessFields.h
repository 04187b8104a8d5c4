// A business class's fields: the field description record shared by the structures, data
// collections, datasets and grids, its defaults, the display masks of numbers, and the mapping
// of its alignment to the controls' alignment.
#pragma once

#include <cstdint>

#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SBusinessFieldsUnit = u"base/lib/Core/iBusinessFields";

enum TKxBusinessFieldKind : std::uint8_t {
  fkPersistent = 0,
  fkObjectLink = 1,
  fkObjectCollection = 2,
  fkReplicatable = 3,
  fkOwned = 4,
  fkObjectValidate = 5,
  fkAutoRO = 6,
  fkDoNotIterateDA = 7,
  fkNotUserEdit = 8,
  fkUseInDynSQL = 9,
  fkHistory = 10,
  fkForcedField = 11,
  fkOwner = 12,
  fkImportable = 13,
  fkNotForBevel = 14,
  fkCurrency = 15,
  fkInCurrency = 16,
  fkInLocalCurrency = 17,
  fkCurrRate = 18,
  fkRefCurrRate = 19,
  fkMultiChangeable = 20,
  fkUDFCaseSensitive = 21,
  fkDurationInS = 22,
  fkAnsiCaseSensitive = 23,
  fkEnumeration = 24,
  fkDataProtectionUnable = 25,
  fkAutoWO = 26,
  fkAPIAdminOnlyAccess = 27,
  fkAPINoAccess = 28,
  fkSharedPicture = 29,
  fkAPIPersistent = 30,
};
using TKxBusinessFieldKinds = TSet<TKxBusinessFieldKind, std::uint32_t>;

enum TKxFieldAlignment : std::uint8_t { faDefault = 0, faLeftJustify = 1, faRightJustify = 2, faCenter = 3 };

inline constexpr int FieldDisplayTextMaxLength = 100;
inline constexpr StringView SDefaultDisplayFormat = u"<Default>";
// Field codes from here up are the extra fields of a business class.
inline constexpr std::int32_t FirstExtraFieldCode = 800000;

struct TKxBusinessFieldDescRecord {
  String fDisplayLabel;
  String fDisplayHint;
  String fDisplayFormat;
  String Name;
  std::int32_t Code = 0;
  TKxBusinessFieldKinds Kind;
  TKxDataType DataType = dtUnknown;
  std::int32_t Size = -1;
  std::int32_t Precision = 0;
  std::int32_t DisplayWidth = 1;
  String ValidChars;
  TGUID CLSID;
  TKxFieldAlignment Alignment = faDefault;
  double MinValueFloat = 0;
  double MaxValueFloat = 0;
  double MinValueInteger = 0;
  double MaxValueInteger = 0;
  std::int32_t PosIndex = 0;
  bool ShowTime = false;
  Ref<IInterface> UserFieldDef2;

  // A new record starts cleared.
  TKxBusinessFieldDescRecord() { Clear(); }

  void Clear();
  // The display format the data type asks for: a number mask of Size and Precision ("0" for an
  // enumeration), the short date format of ASettings for dates and times, else empty.
  void InitDefaultDisplayFormat(const TFormatSettings& ASettings);

  // Each keeps its first 100 characters.
  void SetDisplayLabel(StringView AValue);
  void SetDisplayHint(StringView AValue);
  void SetDisplayFormat(StringView AValue);
};
using PKxBusinessFieldDescRecord = TKxBusinessFieldDescRecord*;

// The display mask of a number of ASize digits of which at most AMaxDecimals and at least
// AMinDecimals are decimals; AWideDecimals allows up to nine decimals. AMaxDecimals below
// AMinDecimals is a programming error.
String BuildNumberFormatEx(int ASize, int AMaxDecimals, int AMinDecimals, bool AWideDecimals);
String BuildNumberFormat(int ASize, int ADecimals);
// Codes below the first extra field code.
bool IsBuiltInFieldCode(std::int32_t ACode);
TAlignment FieldAlignmentToAlignment(TKxFieldAlignment AAlignment);

}  // namespace kx
