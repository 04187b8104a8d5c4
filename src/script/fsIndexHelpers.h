// Indexing of values whose shape is only known from their value: a character of a string
// (s[i]) and an element of a Variant that holds a variant array (v[i], v[i, j], v[i][j]). The
// program loader refers the index step of such a designator to the items "__StringHelper" and
// "__ArrayHelper" of the program's scope; a step that indexes the result of another index step
// gets helpers of its own, so that the element written is put back into the value it came from.
//
// Choices of this build:
// - The host registers both items once, on its registration script, with RegisterIndexHelpers;
//   a program whose scope has none cannot index a string or a Variant ("Undeclared identifier"
//   with the item's name, when it loads).
// - A string index counts from 1; an index outside 1..length, and an empty text written to a
//   position, raise the range error; nothing is read or written outside the text.
// - An element of a variant array takes as many indices as the array has dimensions (one to
//   three); fewer or more, or an index outside the bounds, raise the variant array bounds error,
//   and a value that is no array when the step runs raises "Array type required". An element
//   indexed again may be a text: then it takes one index, as a string does.
// - A member of an element of a Variant's array is reported as an undeclared identifier when the
//   program loads: what the element holds is known only while the step runs.
// - A character or element written through a read-only item raises "Left side cannot be
//   assigned to" instead of changing a constant.
// - The call-stack line of these items names the item only: the item they were last used on
//   may belong to a program that no longer exists.
#pragma once

#include <memory>

#include "script/fsClasses.h"

namespace kx {

class TfsScript;

inline constexpr StringView SStringHelperName = u"__StringHelper";
inline constexpr StringView SArrayHelperName = u"__ArrayHelper";

// One character of the string in ParentValue, at the 1-based index of the only parameter; a
// write puts the new text back through ParentRef.
class TfsStringHelper : public TfsCustomHelper {
 public:
  TfsStringHelper();
  String ClassName() const override { return u"TfsStringHelper"; }
  String CallStackText(StringView ASourcePos) const override;
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
};

// The element of the variant array stored in ParentRef's value, read and written in place.
class TfsVariantArrayHelper : public TfsArrayHelper {
 public:
  TfsVariantArrayHelper();
  String ClassName() const override { return u"TfsVariantArrayHelper"; }
  String CallStackText(StringView ASourcePos) const override;
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
};

// An index step after another index step: the element of the variant array, or the character
// of the text, in ParentValue; a write puts the changed array or text back through ParentRef.
class TfsElementHelper : public TfsCustomHelper {
 public:
  TfsElementHelper();
  String ClassName() const override { return u"TfsElementHelper"; }
  String CallStackText(StringView ASourcePos) const override;
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
};

// Adds "__StringHelper" and "__ArrayHelper" to AScript unless it (or a parent) already knows
// them.
void RegisterIndexHelpers(TfsScript* AScript);

// The helper named AName as AScope sees it; "Undeclared identifier" with the name when there is
// none.
TfsCustomVariable* FindIndexHelper(const TfsScript* AScope, StringView AName);

// Whether the result of the step referring to AItem may be indexed again by a step of its own:
// a character, or an element of a string or Variant type.
bool IsIndexableElement(const TfsCustomVariable* AItem);

// Whether the value of AItem's step is known only while the step runs (an element of a Variant's
// array), so that the loader cannot look at it.
bool IsRunTimeElement(const TfsCustomVariable* AItem);

// A helper of the same kind and shape as AItem (an index helper), for one designator step alone.
std::unique_ptr<TfsCustomVariable> CloneIndexHelper(const TfsCustomVariable* AItem);

}  // namespace kx
