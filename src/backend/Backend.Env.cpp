/*
 * Answers a name by passing it down through nested and extended environments, each of which hands
 * back Unassigned when it has no answer.
 */
#include "backend/Backend.Env.h"

namespace kx {

Variant TEmptyEnv::Apply(const String&) { return Unassigned(); }

Variant TValueEnv::Apply(const String& AName) { return AName == fName ? fValue : Unassigned(); }

Variant TNestedEnv::Apply(const String& AName) {
  // Only the first dot splits: under "A", "A.B.C" asks the inner environment for "B.C". A name
  // without a dot is unknown here, even "A" itself.
  const auto stop = AName.find(u'.');
  if (stop == String::npos || AName.compare(0, stop, fName) != 0) return Unassigned();
  return fEnv->Apply(AName.substr(stop + 1));
}

Variant TExtendedEnv::Apply(const String& AName) {
  Variant value = fExt->Apply(AName);
  if (!VarIsEmpty(value)) return value;
  return fOrig->Apply(AName);
}

Ref<IEnv> New::Empty() { return MakeRef<TEmptyEnv>(); }

Ref<IEnv> New::Value(const String& AName, const Variant& AValue) { return MakeRef<TValueEnv>(AName, AValue); }

Ref<IEnv> New::Nested(const String& AName, const Ref<IEnv>& AEnv) { return MakeRef<TNestedEnv>(AName, AEnv); }

Ref<IEnv> New::Extend(const Ref<IEnv>& AExt, const Ref<IEnv>& AOrig) { return MakeRef<TExtendedEnv>(AExt, AOrig); }

}  // namespace kx
