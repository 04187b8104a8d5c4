/*
 * Builds the Slovak texts that describe a marked scripting item and its recommended replacement,
 * and empties the two owning lists. A mark's constructor calls one of two Init overloads; the one
 * taking an item type composes a sentence and hands it to the one taking a ready description,
 * which does the storing. The wording comes from virtual calls that the macro-generated overrides
 * answer, each with its own template.
 */
#include "script/fsAttributes.h"

#include "platform/rtl/Format.h"

namespace kx {

TScriptingAttribute::TScriptingAttribute(StringView ADescription, StringView AValidFromVersion)
    : fDescription(ADescription), fValidFromVersion(AValidFromVersion) {}

String TCustomProblematicSA::SubstitutionText(StringView ASubstitution) const {
  return Format(SSARecommendedSubstitution, {ASubstitution});
}

String TCustomProblematicSA::DefaultSubstitution() const { return String(SSASubstitutionNotDefined); }

String TCustomProblematicSA::ItemTypeName(TScriptingItemType AItemType) {
  switch (AItemType) {
    case smtConst:
      return u"Konštanta";
    case smtType:
      return u"Typ";
    case smtProc:
      return u"Procedúra";
    case smtFunc:
      return u"Funkcia";
    case smtMethod:
      return u"Metóda";
    case smtProp:
      return u"Properta";
    case smtClass:
      return u"Trieda";
  }
  // Reached only by a value outside the enumeration; the same general word fills the default
  // descriptions.
  return u"Položka";
}

void TCustomProblematicSA::Init(StringView ADescription, StringView AValidFromVersion,
                                StringView ARecomendedSubstitution) {
  // An empty argument leaves the stored value alone, which the other overload relies on: it has
  // already set the field and passes an empty string.
  if (!ARecomendedSubstitution.empty()) fRecomendedSubstitution = String(ARecomendedSubstitution);
  SetDescription(ADescription.empty() ? DefaultDescription() : String(ADescription));
  SetValidFromVersion(AValidFromVersion);
}

void TCustomProblematicSA::Init(TScriptingItemType AScriptingMemberType, StringView ARecomendedSubstitution,
                                StringView AValidFromVersion) {
  // The field receives the whole formatted sentence here, whereas the other overload stores its
  // argument as given.
  fRecomendedSubstitution = ARecomendedSubstitution.empty() ? SubstitutionText(DefaultSubstitution())
                                                            : SubstitutionText(ARecomendedSubstitution);
  // For smtFunc, "Foo" and TDeprecatedSA the description becomes "Funkcia je zastaralá a je určená
  // na zrušenie. Odporúčaná náhrada: Foo."
  Init(DescriptionFor(AScriptingMemberType) + u" " + fRecomendedSubstitution, AValidFromVersion, u"");
}

#define KX_PROBLEMATIC_SA_TEXTS(Name, Template)                                       \
  String Name::DefaultDescription() const { return Format(Template, {u"Položka"}); } \
  String Name::DescriptionFor(TScriptingItemType AItemType) const {                  \
    return Format(Template, {ItemTypeName(AItemType)});                              \
  }
KX_PROBLEMATIC_SA_TEXTS(TDeprecatedSA, SSADeprecated)
KX_PROBLEMATIC_SA_TEXTS(TMalfunctionSA, SSAMalfunction)
KX_PROBLEMATIC_SA_TEXTS(TExperimentalSA, SSAExperimental)
#undef KX_PROBLEMATIC_SA_TEXTS

TScriptingAttributeList::~TScriptingAttributeList() {
  while (Count() > 0) Delete(0);
}

TKxTempVariables::~TKxTempVariables() {
  while (Count() > 0) Delete(0);
}

int TKxTempVariables::IndexOfVarName(StringView AName) const {
  for (int i = 0; i < Count(); ++i) {
    if (Get(i)->Name == AName) return i;
  }
  return -1;
}

}  // namespace kx
