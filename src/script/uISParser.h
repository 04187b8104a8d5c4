// The script source parser of code completion: reads "PascalScript" source into a tree of
// declaration entities (used units, routines with their parameters and lines, variables,
// constants, types, classes with methods and properties) and answers the script editor's
// questions: completion candidates, a routine's parameters, an entity by name, a dotted name in
// type names.
// Choices: completion entries are duplicates only when their texts are exactly equal; their sort
// is stable, locals (leading blank) first, then by level. A property, like a method, returns the
// active entity to its class once read. GetParameters resolves the whole text before the last
// dot. Both query caches are forgotten when the parser changes the tree, as they point at
// entities that may be gone. Every "end" lowers the block level, whatever entity is active.
#pragma once

#include <functional>
#include <memory>

#include "core/KxCollections.h"
#include "core/KxList.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "script/PsSimplePasPar.h"

namespace kx {

// Where the parser's programming-error checks are reported from.
inline constexpr StringView SISParserUnit = u"base/lib/paspar/uISParser";

// Module names with a meaning to the parser and its users.
inline constexpr StringView SModuleSys = u"-sys-";
inline constexpr StringView SModuleReserved = u"-reserved-";
inline constexpr StringView SModuleLocal = u"-loc-";
inline constexpr StringView SModuleFunc = u"-func-";
inline constexpr StringView SModuleData = u"-data-";

inline constexpr StringView SRootEntityName = u"ROOT";

enum TIxStatementType : std::uint8_t {
  stRoot,
  stUses,
  stFunction,
  stProcedure,
  stFormalParam,
  stVar,
  stType,
  stConst,
  stLocalVar,
  stLocalType,
  stLocalConst,
  stClass,
  stConstructor,
  stDestructor,
  stClassFunction,
  stClassProcedure,
  stEvent,
  stProperty,
  stIndexProperty,
  stEnum,
  stEnumSet,
  stEnumVar,
  stEnumSetVar,
  stMethod,
  stReserved,
  stUnknown,
  stDataField,
  stDataClass,
};

enum TIxVisibility : std::uint8_t { viUnknown, viPrivate, viProtected, viPublic, viPublished, viAutomated };

// stFunction, stProcedure, stClassFunction, stClassProcedure.
bool IsRoutineKind(TIxStatementType kind);

class TIxParEntity;

// The children of an entity. Destroying the list destroys its entities, the last first.
class TIxParEntities : public TKxList<TIxParEntity*> {
 public:
  ~TIxParEntities() override;
  String ClassName() const override { return u"TIxParEntities"; }
};

class TIxParEntity {
 public:
  // Appends itself to Parent's children when a parent is given.
  explicit TIxParEntity(TIxParEntity* AParent);
  // Destroys the children (the last first) and leaves the parent's children.
  virtual ~TIxParEntity();
  TIxParEntity(const TIxParEntity&) = delete;
  TIxParEntity& operator=(const TIxParEntity&) = delete;

  virtual String ClassName() const { return u"TIxParEntity"; }

  TIxParEntity* Parent() const { return fParent; }
  // Moves the entity to the end of the new parent's children.
  void SetParent(TIxParEntity* AParent);
  TIxStatementType StatementKind() const { return fStatementKind; }
  void SetStatementKind(TIxStatementType AValue) { fStatementKind = AValue; }
  const String& NameEnt() const { return fNameEnt; }
  // An entity without a parent is always named "ROOT".
  void SetNameEnt(StringView AValue);
  const String& TypeEnt() const { return fTypeEnt; }
  void SetTypeEnt(StringView AValue) { fTypeEnt = String(AValue); }
  const String& ValueEnt() const { return fValueEnt; }
  void SetValueEnt(StringView AValue) { fValueEnt = String(AValue); }
  const String& ModuleName() const { return fModuleName; }
  void SetModuleName(StringView AValue) { fModuleName = String(AValue); }
  TIxParEntities& KindPars() const { return *fKindPars; }
  int StartLineNumber() const { return fStartLineNumber; }
  void SetStartLineNumber(int AValue) { fStartLineNumber = AValue; }
  int EndLineNumber() const { return fEndLineNumber; }
  void SetEndLineNumber(int AValue) { fEndLineNumber = AValue; }
  int TokenPos() const { return fTokenPos; }
  void SetTokenPos(int AValue) { fTokenPos = AValue; }
  const String& EnumPar() const { return fEnumPar; }
  void SetEnumPar(StringView AValue) { fEnumPar = String(AValue); }
  const String& Param() const { return fParam; }
  void SetParam(StringView AValue) { fParam = String(AValue); }
  String ResultText() const { return fResultText.empty() ? fNameEnt : fResultText; }
  void SetResultText(StringView AValue) { fResultText = String(AValue); }
  // The entity's own icon, or none; setting keeps a copy of the given icon, so the caller's may go.
  TIcon* Icon() const { return fIcon.get(); }
  void SetIcon(const TIcon* AValue);

  // "(name: type; …)" of a routine's parameters, then the head text's parameters and result or
  // the declared type; see the entity kinds each part applies to.
  String Arguments() const;
  String NameWithParent() const;
  String ParentClass() const;
  // Names from the first level below the root down to this entity, joined by ".".
  String FullPath() const;
  // Parts of the head text in Param ("function Name(params): Result").
  String ParamTypeMethod() const;
  String ParamNameMethod() const;
  String ParamFormalParMethod() const;
  String ParamResultMethod() const;

  int Level() const;
  bool IsFirstLevel() const { return Level() == 1; }
  bool IsLocalParam() const;
  bool IsLocalParamAtLine(int ALine, StringView AModuleName) const;
  bool IsCorrectParentClass(StringView AClassChain, StringView AIdentifier, int& ALevel) const;

 private:
  friend class TIxParEntities;

  TIxParEntity* fParent = nullptr;
  TIxStatementType fStatementKind = stUnknown;
  String fNameEnt;
  String fTypeEnt;
  String fValueEnt;
  int fStartLineNumber = 0;
  int fEndLineNumber = 0;
  int fTokenPos = 0;
  Ref<TIxParEntities> fKindPars;
  String fModuleName;
  String fEnumPar;
  String fParam;
  String fResultText;
  std::unique_ptr<TIcon> fIcon;
};

// The last queries, kept to answer a repeated one at once.
struct TIxLastParamRec {
  String Filter;
  String Identifier;
  String LastType;
  String ModuleName;
  int Line = 0;
  bool FindAtBegin = false;
  bool LastResult = false;
  String LastFullname;
  int LastY = 0;
  String LastResultParams;
  // Whether a completion and a parameter list have been answered since the tree last changed.
  bool HasCompletion = false;
  bool HasParameters = false;
};

// Supplies the text of a used module: called with the module's name and an empty list to fill.
using TIxGetUsesStreamEvent = std::function<void(StringView AModuleName, TStrings& ALines)>;

class TIxPasPar : public TPsSimplePasPar {
 public:
  TIxPasPar();
  ~TIxPasPar() override;

  virtual String ClassName() const { return u"TIxPasPar"; }

  // Reads the lines as the module (its interface part only, unless asked for the
  // implementation), then the modules it uses. A missing list is an assertion failure.
  bool Parse(const TStrings* ALines, StringView AModuleName, bool AWithImplementation);
  bool IsModuleLoaded(StringView AModuleName) const;
  void ClearEntitiesByModuleName(StringView AModuleName);
  void ClearEntitiesByUnitName(StringView AUnitName);
  void ClearEntitiesWithoutBasic();
  void ClearReserved();
  TIxParEntity* CreateNewEntity(TIxParEntity* AParent, TIxStatementType AKind, StringView AName);
  // Fills AResultList with the candidates at the caret; true when one of them is named exactly
  // like the filter (ignoring case). A missing list is an assertion failure.
  bool CorrrectCompletion(StringView AFilter, StringView AIdentifier, StringView AType, StringView AModuleName,
                          int ALine, bool AFindAtBegin, TStrings* AResultList);
  TIxParEntity* FindEntityByName(TIxParEntity* AParent, StringView AName, int ALine) const;
  String CorrectTextForNameFull(StringView AText) const;
  String GetParameters(StringView AFullName, int ALine);
  // Makes a function of the root from a head text such as "Round(X: Numeric): Numeric".
  TIxParEntity* CreateNewEntityByHeadFunc(StringView AModuleName, StringView AIgnored, StringView AHead);

  TIxParEntity* RootEntity() const { return fRootEntity.get(); }
  // The visibility of the class section being read.
  TIxVisibility Visibility() const { return fVisibility; }
  TIxGetUsesStreamEvent OnGetUsesStreamEvent;

 protected:
  void NextToken() override;
  void UsedUnitName() override;
  void ConstantDeclaration() override;
  void ConstantName() override;
  void ConstantValue() override;
  void TypeDeclaration() override;
  void TypeName() override;
  void VarDeclaration() override;
  void VarName() override;
  void TypeId() override;
  void IdentifierList() override;
  void Identifier() override;
  void ProcedureHeading() override;
  void FunctionHeading() override;
  void RoutineName() override;
  void HeadingWithoutBody() override;
  void FormalParameterList() override;
  void FormalParameterSection() override;
  void ParameterName() override;
  void ClassType() override;
  void AncestorId() override;
  void ClassVisibility() override;
  void ClassMethodHeading() override;
  void MethodName() override;
  void ConstructorName() override;
  void DestructorName() override;
  void ClassProperty() override;
  void PropertyName() override;

 private:
  void ParseModule(const TStrings& ALines, StringView AModuleName);
  void LoadUsedModules();
  void Climb();
  TIxParEntity* Active() const;
  void NameActive();
  void AddSiblingToWorkList(TIxStatementType AKind);
  void NewDeclaration(TIxStatementType AGlobalKind, TIxStatementType ALocalKind);
  void OpenRoutine(TIxStatementType AKind);
  void DestroyRootChildren(const std::function<bool(const TIxParEntity&)>& AWhich);
  void ForgetQueries();
  // Depth-first from the root's children: the first entity for which AAccept holds.
  TIxParEntity* FindFirst(const std::function<bool(const TIxParEntity&)>& AAccept) const;
  void TypeChain(StringView AIdentifier, int ALine, StringView AModuleName, String& AChain, String& ATypeName) const;

  Ref<IKxList<TIxParEntity*>> fWorkList;
  std::unique_ptr<TIxParEntity> fRootEntity;
  TIxParEntity* fActiveEntity = nullptr;
  int fBeginLevel = 0;
  int fMethodLevel = 0;
  String fModuleName;
  String fNameInTypeDecl;
  TIxVisibility fVisibility = viUnknown;
  bool fWithImplementation = false;
  bool fStartIdentifierList = false;
  bool fInClass = false;
  int fLastPos = -1;
  std::unique_ptr<TStringList> fLastResultList;
  TIxLastParamRec fLastParamRec;
};

}  // namespace kx
