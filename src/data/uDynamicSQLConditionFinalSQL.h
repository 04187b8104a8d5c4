// The final SQL of one condition of a dynamic SQL: the user's values are prepared (LIKE patterns,
// the national prefix, the end of a date range, an option value), the value mark is wrapped in
// UPPER when case is ignored, conditional ##CASE macros are expanded by the values, and the marks
// are replaced by the values; a full-text search expression replaces the whole fragment.
// Choices of this build:
// - The marks are replaced in one left-to-right pass, and a value put in is never searched again,
//   so a value that holds a mark (a user may type "{:HIGH}") stays as typed. Where two marks
//   start at one position the longer wins, then the earlier parameter. The words of a full-text
//   search are held out of the later steps the same way: they go in with the marks, so neither
//   the value marks, the macros nor the marks of the other values are looked for in them.
// - A macro's "##END#" is looked for from the macro on, so an "##END#" left before it in the
//   text does not end it.
// - A full-text condition without its "{:VALUE}" is an assertion failure; the errors use the
//   severity esSerious.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/KxInterfacedObjects.h"
#include "data/iDynamicSQLInternals.h"

namespace kx {

class IKxSimpleIOC;

inline constexpr std::int32_t KxErrFullTextSearch = 2921;
inline constexpr StringView SKxFullTextSearch = u"Chyba v rozšírenej syntaxi hľadania (%s)";

inline constexpr StringView SFinalSQLName = u"FinalSQL";

// Marks and parameter names of a condition's values.
inline constexpr StringView SFinalSQLValueMark = u"{:VALUE}";
inline constexpr StringView SFinalSQLHighMark = u"{:HIGH}";
inline constexpr StringView SFinalSQLOptionMark = u"{OPTION}";
inline constexpr StringView SFinalSQLFullTextOn = u"{FULLTEXTON}";
inline constexpr StringView SFinalSQLUpperValueMark = u"UPPER({:VALUE})";

class TKxFinalSQL : public TKxInterfacedObject, public IKxFinalSQL {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFinalSQL)
 public:
  String ClassName() const override { return u"TKxFinalSQL"; }

  void ProcessValues(String& AResult, bool AIgnoreCase) override;
  String ExpandCaseOrMacro(const String& AText, TKxParameters* AValues, bool AnUpperCase) override;
  Ref<IKxConditionLink> GetConditionLink() override { return fConditionLink; }
  void SetConditionLink(const Ref<IKxConditionLink>& ALink) override { fConditionLink = ALink; }

 private:
  Ref<IKxConditionLink> fConditionLink;
};

// Names and what replaces them.
using TKxNameValues = std::vector<std::pair<String, String>>;

// The names of the parameters (and the further names, after them) replaced by their string values
// in one pass over the text; the values put in are not searched again. Names compare without
// regard to case.
String ReplaceParamNamesOnce(const String& AText, const TKxParameters& AParams, const TKxNameValues& AMore = {});

// The unit's container with the "FinalSQL" service; nil outside start-up and shut-down.
IKxSimpleIOC* DynamicSQLConditionFinalSQLIOC();
void InitializeDynamicSQLConditionFinalSQL();
void FinalizeDynamicSQLConditionFinalSQL();

}  // namespace kx
