// Scripting attributes, which a host attaches to a registration to mark an item as deprecated,
// malfunctioning or experimental (with a description, the version from which the mark holds and
// a recommended replacement), the attribute list every script item keeps, and the list that
// saves a routine's local values around a re-entrant call.
#pragma once

#include <cstdint>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SSARecommendedSubstitution = u"Odporúčaná náhrada: %s.";
inline constexpr StringView SSASubstitutionNotDefined = u"nie je definovaná";
inline constexpr StringView SSADeprecated = u"%s je zastaralá a je určená na zrušenie.";
inline constexpr StringView SSAMalfunction = u"%s je nefunkčná a je určená na zrušenie.";
inline constexpr StringView SSAExperimental = u"%s je experimentálne a rozhranie môže byť v budúcej verzii zmenené.";

class TScriptingAttribute : public TObject {
 public:
  TScriptingAttribute(StringView ADescription, StringView AValidFromVersion);
  String ClassName() const override { return u"TScriptingAttribute"; }

  const String& Description() const { return fDescription; }
  void SetDescription(StringView AValue) { fDescription = String(AValue); }
  const String& ValidFromVersion() const { return fValidFromVersion; }
  void SetValidFromVersion(StringView AValue) { fValidFromVersion = String(AValue); }

 protected:
  // For descendants whose description needs their own virtual operations: set it afterwards.
  TScriptingAttribute() = default;

 private:
  String fDescription;
  String fValidFromVersion;
};

class TCustomProblematicSA : public TScriptingAttribute {
 public:
  enum TScriptingItemType : std::uint8_t { smtConst, smtType, smtProc, smtFunc, smtMethod, smtProp, smtClass };

  String ClassName() const override { return u"TCustomProblematicSA"; }

  virtual String DefaultDescription() const = 0;
  virtual String DescriptionFor(TScriptingItemType AItemType) const = 0;
  virtual String SubstitutionText(StringView ASubstitution) const;
  virtual String DefaultSubstitution() const;

  static String ItemTypeName(TScriptingItemType AItemType);

  const String& RecomendedSubstitution() const { return fRecomendedSubstitution; }
  void SetRecomendedSubstitution(StringView AValue) { fRecomendedSubstitution = String(AValue); }

 protected:
  // The two constructors of the marks. C++ cannot reach a descendant's overrides from a base
  // constructor, so each mark's constructor calls the matching Init once it stands.
  TCustomProblematicSA() = default;
  void Init(StringView ADescription, StringView AValidFromVersion, StringView ARecomendedSubstitution);
  void Init(TScriptingItemType AScriptingMemberType, StringView ARecomendedSubstitution,
            StringView AValidFromVersion);

 private:
  String fRecomendedSubstitution;
};

// The three marks; each fills its template with "Položka" or with the item type's word.
#define KX_PROBLEMATIC_SA(Name)                                                                          \
  class Name : public TCustomProblematicSA {                                                             \
   public:                                                                                               \
    Name(StringView ADescription, StringView AValidFromVersion, StringView ARecomendedSubstitution) {   \
      Init(ADescription, AValidFromVersion, ARecomendedSubstitution);                                   \
    }                                                                                                    \
    Name(TScriptingItemType AScriptingMemberType, StringView ARecomendedSubstitution,                    \
         StringView AValidFromVersion) {                                                                 \
      Init(AScriptingMemberType, ARecomendedSubstitution, AValidFromVersion);                           \
    }                                                                                                    \
    String ClassName() const override { return u"" #Name; }                                              \
    String DefaultDescription() const override;                                                          \
    String DescriptionFor(TScriptingItemType AItemType) const override;                                  \
  }
KX_PROBLEMATIC_SA(TDeprecatedSA);
KX_PROBLEMATIC_SA(TMalfunctionSA);
KX_PROBLEMATIC_SA(TExperimentalSA);
#undef KX_PROBLEMATIC_SA

// Owns its attributes: they are freed from the first to the last with the list.
class TScriptingAttributeList : public TObjectList<TScriptingAttribute> {
 public:
  TScriptingAttributeList() : TObjectList<TScriptingAttribute>(true) {}
  ~TScriptingAttributeList() override;
  String ClassName() const override { return u"TScriptingAttributeList"; }
};

class TKxVariableDescriptor : public TObject {
 public:
  String ClassName() const override { return u"TKxVariableDescriptor"; }
  String Name;
  Variant Value;
};

// Owns its descriptors.
class TKxTempVariables : public TObjectList<TKxVariableDescriptor> {
 public:
  TKxTempVariables() : TObjectList<TKxVariableDescriptor>(true) {}
  ~TKxTempVariables() override;
  String ClassName() const override { return u"TKxTempVariables"; }
  // The first descriptor of exactly that name (case counts), else -1.
  int IndexOfVarName(StringView AName) const;
};

}  // namespace kx
