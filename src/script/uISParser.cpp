/*
 * Builds a tree of declarations from Pascal source and answers name completion and parameter
 * queries from it. Grammar callbacks overridden from the base parser create entities, fill them
 * from the current token and move one shared position, the active entity, up and down the tree.
 * NextToken watches the token stream beside them and closes sections and routines. The queries
 * walk the finished tree, resolve a dotted text to a numbered chain of types, and remember their
 * last answer. That memory holds raw entity pointers, so code that adds or deletes entities has to
 * call ForgetQueries. Parse resets the per-module state, reads the given text and then loads the
 * units it uses, one level deep.
 */
#include "script/uISParser.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"

namespace kx {

namespace {

String Upper(StringView s) { return AnsiUpperCase(s); }

// The length test comes first so that most unequal pairs cost no upper-case copies.
bool SameName(StringView a, StringView b) { return a.size() == b.size() && Upper(a) == Upper(b); }

// Type chains depend on the fixed width: level 7 must be written "07", because readers take
// exactly the two characters before a name as its level.
String TwoDigits(int value) { return KRLString::PadL(IntToStr(value), 2, u'0'); }

bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsLocalSection(TIxStatementType kind) { return kind == stLocalVar || kind == stLocalType || kind == stLocalConst; }

bool IsGlobalSection(TIxStatementType kind) { return kind == stVar || kind == stType || kind == stConst; }

// Pre-order walk below Root (Root itself excluded); stops when Visit answers true and returns
// the entity it stopped at.
template <typename Visit>
TIxParEntity* WalkBelow(TIxParEntity& root, Visit&& visit) {
  // An explicit stack keeps a deeply nested tree from using up the call stack.
  std::vector<TIxParEntity*> stack;
  auto pushChildren = [&stack](TIxParEntity& e) {
    TIxParEntities& children = e.KindPars();
    // Children are pushed last to first so that they are popped, and visited, in list order.
    for (int i = children.GetCount() - 1; i >= 0; --i) stack.push_back(children.GetItem(i));
  };
  pushChildren(root);
  while (!stack.empty()) {
    TIxParEntity* e = stack.back();
    stack.pop_back();
    if (visit(*e)) return e;
    // The children are read after the visit, so a visitor that returns false must leave the entity
    // alive.
    pushChildren(*e);
  }
  return nullptr;
}

}  // namespace

// Constructors and destructors do not count here; code that wants them too, such as Arguments, has
// to name those kinds itself.
bool IsRoutineKind(TIxStatementType kind) {
  return kind == stFunction || kind == stProcedure || kind == stClassFunction || kind == stClassProcedure;
}

// ---- TIxParEntities

TIxParEntities::~TIxParEntities() {
  while (GetCount() > 0) {
    TIxParEntity* entity = GetItem(GetCount() - 1);
    // The entry leaves the list and the parent link is cut before the delete. Otherwise the
    // entity's destructor would look itself up in a list that is being destroyed.
    Delete(GetCount() - 1);
    entity->fParent = nullptr;  // already out of this list
    delete entity;
  }
}

// ---- TIxParEntity

TIxParEntity::TIxParEntity(TIxParEntity* AParent) : fKindPars(MakeRef<TIxParEntities>()) {
  // Creating an entity with a parent hands it to that parent, which deletes it later; the caller
  // must not delete it as well.
  if (AParent != nullptr) {
    fParent = AParent;
    AParent->fKindPars->Add(this);
  }
}

// The loop over the children ends because each deleted child removes itself from fKindPars through
// its own fParent.
TIxParEntity::~TIxParEntity() {
  while (fKindPars->GetCount() > 0) delete fKindPars->GetItem(fKindPars->GetCount() - 1);
  if (fParent != nullptr) {
    // Searching from the end suits the destructor, which deletes the last child first.
    const int index = fParent->fKindPars->LastIndexOf(this);
    if (index >= 0) fParent->fKindPars->Delete(index);
  }
}

// Moves the entity with its whole subtree to the end of the new parent's list. With null it is
// detached, and then no tree deletes it any more.
void TIxParEntity::SetParent(TIxParEntity* AParent) {
  // An entity under itself would make the tree a loop that no walk or destruction ends.
  for (const TIxParEntity* p = AParent; p != nullptr; p = p->fParent) Assert(p != this, SISParserUnit, __LINE__);
  if (fParent != nullptr) {
    const int index = fParent->fKindPars->LastIndexOf(this);
    if (index >= 0) fParent->fKindPars->Delete(index);
  }
  fParent = AParent;
  if (AParent != nullptr) AParent->fKindPars->Add(this);
}

// Stores a copy, so the caller keeps its own icon; null removes the stored one.
void TIxParEntity::SetIcon(const TIcon* AValue) {
  if (AValue == nullptr) {
    fIcon.reset();
    return;
  }
  auto copy = std::make_unique<TIcon>();
  copy->Assign(AValue);
  // The old icon is replaced after the copy is complete, so passing the entity's own icon works
  // and a failed copy leaves the old one in place.
  fIcon = std::move(copy);
}

// An entity without a parent takes the fixed root name whatever is passed in, so a name can be set
// only after the parent is.
void TIxParEntity::SetNameEnt(StringView AValue) {
  fNameEnt = fParent == nullptr ? String(SRootEntityName) : String(AValue);
}

// Builds the text shown behind a name. A function with parameters A of Integer and B of String and
// the type Boolean gives "(A: Integer; B: String): Boolean". Parameter entities are collected
// first, then the kind decides whether a type is added.
String TIxParEntity::Arguments() const {
  String result;
  const TIxStatementType kind = fStatementKind;
  if (IsRoutineKind(kind) || kind == stConstructor || kind == stDestructor) {
    String params;
    for (TIxParEntity* child : fKindPars->ToArray()) {
      if (child->fStatementKind != stFormalParam) continue;
      if (!params.empty()) params += u"; ";
      params += child->fNameEnt + u": " + child->fTypeEnt;
    }
    if (!params.empty()) result = u"(" + params + u")";
  }
  switch (kind) {
    case stFunction:
    case stProcedure:
    case stFormalParam:
    case stVar:
    case stType:
    case stConst:
    case stLocalVar:
    case stLocalType:
    case stLocalConst:
    case stClassFunction:
    case stProperty:
    case stIndexProperty:
    case stEnumVar:
    case stEnumSetVar:
    case stMethod: {
      // A parameter list found in the Param text replaces the one collected from the child
      // entities.
      const String formal = ParamFormalParMethod();
      if (!formal.empty()) {
        result = u"(" + formal + u")";
        const String resultType = ParamResultMethod();
        if (!resultType.empty()) result += u": " + resultType;
      } else if (!fTypeEnt.empty()) {
        result += u": " + fTypeEnt;
      }
      break;
    }
    // Other kinds, such as constructors and class procedures, keep just the list collected above,
    // which is empty when there are no parameters.
    default:
      break;
  }
  return result;
}

String TIxParEntity::NameWithParent() const {
  if (fParent != nullptr && fParent->fStatementKind == stClass) return fParent->fNameEnt + u"." + fNameEnt;
  return fNameEnt;
}

String TIxParEntity::ParentClass() const {
  if (fParent != nullptr && fParent->fStatementKind == stClass) return fParent->fNameEnt;
  return String();
}

// Joins the names from below the root down to this entity: method Run of class TJob gives
// "TJob.Run". The root itself is left out, and an entity without a parent gives an empty text.
String TIxParEntity::FullPath() const {
  std::vector<const TIxParEntity*> path;
  for (const TIxParEntity* e = this; e->fParent != nullptr; e = e->fParent) path.push_back(e);
  String result;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    // Testing the iterator as well keeps the dot after an empty first name, so the number of parts
    // still matches the depth.
    if (!result.empty() || it != path.rbegin()) result += u".";
    result += (*it)->fNameEnt;
  }
  return result;
}

// The Param text is read as kind word, name and parameter list, as in "function Foo(A)". Pos
// counts from 1 and returns 0 for no match, so the blank at 9 yields the eight characters of
// "function".
String TIxParEntity::ParamTypeMethod() const {
  const int blank = Pos(u" ", fParam);
  return blank == 0 ? String() : Copy(fParam, 1, blank - 1);
}

// For "function Foo(A)" the blank is at 9 and the parenthesis at 13, so three characters from
// position 10 are taken: "Foo". Without a parenthesis the rest of the text is the name.
String TIxParEntity::ParamNameMethod() const {
  const int blank = Pos(u" ", fParam);
  if (blank == 0) return String();
  const int open = Pos(u"(", fParam);
  if (open == 0) return Copy(fParam, blank + 1, static_cast<int>(fParam.size()));
  return Copy(fParam, blank + 1, open - blank - 1);
}

// Ends at the first closing parenthesis. A missing one gives close = 0, which is below any valid
// open and so returns an empty text as well.
String TIxParEntity::ParamFormalParMethod() const {
  const int open = Pos(u"(", fParam);
  const int close = Pos(u")", fParam);
  if (open == 0 || close < open) return String();
  return Copy(fParam, open + 1, close - open - 1);
}

String TIxParEntity::ParamResultMethod() const {
  if (ParamTypeMethod() == u"function") return String();
  const int length = static_cast<int>(fParam.size());
  if (Pos(u"(", fParam) != 0) {
    // With a parameter list the type is looked for behind "):", because a plain colon search would
    // stop at the first parameter's own colon.
    const int p = Pos(u"):", fParam);
    return p == 0 ? String() : Trim(Copy(fParam, p + 2, length));
  }
  const int p = Pos(u":", fParam);
  return p == 0 ? String() : Trim(Copy(fParam, p + 1, length));
}

int TIxParEntity::Level() const {
  int level = 0;
  for (const TIxParEntity* e = fParent; e != nullptr; e = e->fParent) ++level;
  return level;
}

// True for any direct child of a routine, so for its local declarations as well as its parameters.
bool TIxParEntity::IsLocalParam() const { return fParent != nullptr && IsRoutineKind(fParent->fStatementKind); }

bool TIxParEntity::IsLocalParamAtLine(int ALine, StringView AModuleName) const {
  if (!IsLocalParam() || fModuleName != AModuleName) return false;
  return ALine >= fParent->fStartLineNumber && (fParent->fEndLineNumber == 0 || ALine < fParent->fEndLineNumber);
}

// Tells whether this entity is a member of a type in the chain, and how far up. With the chain
// "00TA;01TB;02" and a member of TB, "TB;" is found at position 8 and the two characters before it
// give level 1.
bool TIxParEntity::IsCorrectParentClass(StringView AClassChain, StringView AIdentifier, int& ALevel) const {
  ALevel = 0;
  if (fParent == nullptr) return false;
  if (fParent->fStatementKind == stClass) {
    const int p = Pos(Upper(fParent->fNameEnt) + u";", Upper(AClassChain));
    // Two digits must stand before the name. This also rejects a class name that is merely the
    // tail of another: B is found inside "00TB;", but the character before it is a letter.
    if (p <= 2) return false;
    const char16_t high = AClassChain[static_cast<std::size_t>(p - 3)];
    const char16_t low = AClassChain[static_cast<std::size_t>(p - 2)];
    if (!IsDigitChar(high) || !IsDigitChar(low)) return false;
    ALevel = (high - u'0') * 10 + (low - u'0');
    return true;
  }
  // Outside classes the qualifier has to be the parent's full path, and the level is then fixed at
  // 1.
  if (SameName(fParent->FullPath(), AIdentifier)) {
    ALevel = 1;
    return true;
  }
  return false;
}

// ---- TIxPasPar: the tree

TIxPasPar::TIxPasPar()
    : fWorkList(CFxCollectionsFactory<TIxParEntity*>::NewList()),
      fRootEntity(std::make_unique<TIxParEntity>(nullptr)),
      fLastResultList(std::make_unique<TStringList>()) {
  fRootEntity->SetStatementKind(stRoot);
  fRootEntity->SetNameEnt(SRootEntityName);
  fActiveEntity = fRootEntity.get();
}

TIxPasPar::~TIxPasPar() = default;

// Falls back to the root, so callers may use the result without a null test.
TIxParEntity* TIxPasPar::Active() const { return fActiveEntity != nullptr ? fActiveEntity : fRootEntity.get(); }

// Does nothing at the root, which keeps the active entity inside the tree.
void TIxPasPar::Climb() {
  if (TIxParEntity* parent = Active()->Parent()) fActiveEntity = parent;
}

// The cached completion list carries entity pointers, so it must be emptied before a deleted
// entity could be handed out again.
void TIxPasPar::ForgetQueries() {
  fLastParamRec.HasCompletion = false;
  fLastParamRec.HasParameters = false;
  fLastParamRec.LastFullname.clear();
  fLastParamRec.LastY = 0;
  fLastParamRec.LastResultParams.clear();
  fLastResultList->Clear();
}

// Returns an existing child of exactly the same name unchanged, with its old kind and line; AKind
// applies to a new entity alone. Callers that pass an empty name fill it in later through
// NameActive, which does not look for duplicates.
TIxParEntity* TIxPasPar::CreateNewEntity(TIxParEntity* AParent, TIxStatementType AKind, StringView AName) {
  TIxParEntity* parent = AParent != nullptr ? AParent : fRootEntity.get();
  TIxParEntities& children = parent->KindPars();
  for (int i = 0; i < children.GetCount(); ++i)
    if (children.GetItem(i)->NameEnt() == AName) return children.GetItem(i);
  auto* entity = new TIxParEntity(parent);
  entity->SetNameEnt(AName);
  entity->SetStatementKind(AKind);
  // The start line is the lexer's line plus one, the same base NextToken uses for the end line, so
  // the two can be compared.
  entity->SetStartLineNumber(Lexer().LineNumber() + 1);
  entity->SetTokenPos(Lexer().LinePos());
  entity->SetModuleName(fModuleName);
  ForgetQueries();
  return entity;
}

// A module counts as loaded once a direct child of the root carries its name; one that yielded no
// entities still counts as not loaded.
bool TIxPasPar::IsModuleLoaded(StringView AModuleName) const {
  TIxParEntities& children = fRootEntity->KindPars();
  for (int i = 0; i < children.GetCount(); ++i)
    if (children.GetItem(i)->ModuleName() == AModuleName) return true;
  return false;
}

void TIxPasPar::DestroyRootChildren(const std::function<bool(const TIxParEntity&)>& AWhich) {
  TIxParEntities& children = fRootEntity->KindPars();
  // Runs backwards because deleting a child also takes it out of this list and shifts those behind
  // it.
  for (int i = children.GetCount() - 1; i >= 0; --i) {
    // Guards the index in case a deletion has shortened the list by more than one entry.
    if (i >= children.GetCount()) continue;
    TIxParEntity* child = children.GetItem(i);
    if (AWhich(*child)) delete child;
  }
  // Nothing may keep pointing at what is gone.
  fActiveEntity = fRootEntity.get();
  fWorkList->Clear();
  ForgetQueries();
}

void TIxPasPar::ClearEntitiesByModuleName(StringView AModuleName) {
  // The name is copied because the caller's view may point into an entity that the sweep deletes.
  // An empty name selects all modules.
  const String module(AModuleName);
  DestroyRootChildren([&module](const TIxParEntity& e) { return module.empty() || e.ModuleName() == module; });
}

void TIxPasPar::ClearEntitiesByUnitName(StringView AUnitName) {
  const String unit(AUnitName);
  if (!unit.empty()) {
    // The used names are copied before anything is deleted, since the uses entries that hold them
    // are themselves children of the root.
    std::vector<String> used;
    TIxParEntities& children = fRootEntity->KindPars();
    for (int i = 0; i < children.GetCount(); ++i) {
      const TIxParEntity* child = children.GetItem(i);
      if (child->StatementKind() == stUses && child->ModuleName() == unit) used.push_back(child->NameEnt());
    }
    // An unnamed uses entry must not stand for "every module".
    for (const String& name : used)
      if (!name.empty()) ClearEntitiesByModuleName(name);
  }
  // The unit's own entities go last, after the modules it uses. With an empty unit name this sweep
  // alone removes everything.
  DestroyRootChildren([&unit](const TIxParEntity& e) { return unit.empty() || e.ModuleName() == unit; });
}

void TIxPasPar::ClearEntitiesWithoutBasic() {
  DestroyRootChildren(
      [](const TIxParEntity& e) { return e.ModuleName() != SModuleSys && e.ModuleName() != SModuleReserved; });
}

void TIxPasPar::ClearReserved() {
  DestroyRootChildren([](const TIxParEntity& e) { return e.StatementKind() == stReserved; });
}

// The first match in walk order wins: an entity comes before its descendants, and these come
// before its next sibling. Gives null when nothing is accepted.
TIxParEntity* TIxPasPar::FindFirst(const std::function<bool(const TIxParEntity&)>& AAccept) const {
  return WalkBelow(*fRootEntity, [&AAccept](TIxParEntity& e) { return AAccept(e); });
}

// ---- TIxPasPar: parsing

bool TIxPasPar::Parse(const TStrings* ALines, StringView AModuleName, bool AWithImplementation) {
  // Entities from earlier parses stay in the tree, so a caller that reads a module again has to
  // clear it first. Used modules are loaded only when the stream event is set, and under the same
  // implementation setting.
  Assert(ALines != nullptr, SISParserUnit, __LINE__);
  fWithImplementation = AWithImplementation;
  InterfaceOnly = !fWithImplementation;
  ForgetQueries();
  ParseModule(*ALines, AModuleName);
  if (OnGetUsesStreamEvent) LoadUsedModules();
  return true;
}

void TIxPasPar::ParseModule(const TStrings& ALines, StringView AModuleName) {
  const String text = ALines.GetTextStr();
  TKRLMemoryStream stream;
  // The text goes to the lexer as UTF-16 with the low byte first, whatever the machine's own byte
  // order: the character 0x0416 becomes the bytes 16 and 04.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));

  fActiveEntity = fRootEntity.get();
  fModuleName = String(AModuleName);
  fMethodLevel = 0;
  fBeginLevel = 0;
  // No real position is -1, so a first token at position 0 is not mistaken for one already
  // handled.
  fLastPos = -1;
  fWorkList->Clear();
  fNameInTypeDecl.clear();
  fInClass = false;
  fStartIdentifierList = false;
  fVisibility = viUnknown;
  Run(AModuleName, stream);
  // Incomplete source can end inside a routine, so the position goes back to the root for whatever
  // comes next.
  fActiveEntity = fRootEntity.get();
  fWorkList->Clear();
}

void TIxPasPar::LoadUsedModules() {
  // Only what the parsed text itself uses: names are taken first, so that a module loaded now
  // adds uses entries that are not followed.
  std::vector<String> used;
  TIxParEntities& children = fRootEntity->KindPars();
  for (int i = 0; i < children.GetCount(); ++i) {
    const TIxParEntity* child = children.GetItem(i);
    if (child->StatementKind() == stUses) used.push_back(child->NameEnt());
  }
  for (const String& name : used) {
    // Also covers a unit named in two uses clauses: the first pass loads it and the second finds
    // it present.
    if (IsModuleLoaded(name)) continue;
    TStringList lines;
    OnGetUsesStreamEvent(name, lines);
    // A text of one line or none is taken as no source, and the module is skipped.
    if (lines.GetCount() > 1) ParseModule(lines, name);
  }
}

// Keeps the active entity in step with the block structure while the grammar callbacks run.
// fBeginLevel counts open blocks, and fMethodLevel counts routines whose end is still to come.
void TIxPasPar::NextToken() {
  TPsSimplePasPar::NextToken();
  const int position = Lexer().RunPos();
  // The same token can be reported twice; counting a "begin" or "end" again would close routines
  // at the wrong place.
  if (position == fLastPos) return;
  fLastPos = position;
  const TptTokenKind kind = TokenID();
  if (kind == ptClass) fInClass = true;
  // No token closes a local section, so the next section, routine or body does. Climbing to the
  // owning routine here is what lets the "begin" handling below see a routine and not climb a
  // second time.
  if (IsLocalSection(Active()->StatementKind()) && (kind == ptBegin || kind == ptFunction || kind == ptProcedure ||
                                                    kind == ptConst || kind == ptType || kind == ptVar))
    Climb();
  if (IsGlobalSection(Active()->StatementKind()) && (kind == ptConst || kind == ptType || kind == ptVar)) Climb();
  if (kind == ptBegin || kind == ptCase || kind == ptTry) {
    ++fBeginLevel;
    // The first "begin" outside a routine starts the main block, so an open global section is
    // left.
    if (fBeginLevel == 1 && !IsRoutineKind(Active()->StatementKind()) && Active()->Parent() != nullptr) Climb();
  }
  if (kind == ptEnd) {
    TIxParEntity* active = Active();
    // At level 1 this "end" closes the routine's own body. For begin, try, end, end the count runs
    // 1, 2, then the first "end" lowers it to 1 and the second closes the routine.
    if (IsRoutineKind(active->StatementKind()) && fBeginLevel == 1) {
      active->SetEndLineNumber(Lexer().LineNumber() + 1);
      if (active->Parent() != nullptr && fMethodLevel > 0) {
        Climb();
        --fMethodLevel;
      }
    }
    // The "end" of a class type has no counted opener, so the counter must not drop below zero.
    if (fBeginLevel > 0) --fBeginLevel;
  }
}

void TIxPasPar::NameActive() { Active()->SetNameEnt(Lexer().Token()); }

// Handles name lists such as "A, B: Integer". A fills the unnamed entity made by NewDeclaration;
// at B, A goes to fWorkList and a sibling is created, and TypeId later gives the type to both.
void TIxPasPar::AddSiblingToWorkList(TIxStatementType AKind) {
  // AKind is the kind at the root (stVar, stConst); below it the local kind is used.
  TIxParEntity* active = Active();
  if (active->NameEnt().empty() || active->Parent() == nullptr) {
    NameActive();
    return;
  }
  fWorkList->Add(active);
  TIxParEntity* parent = active->Parent();
  TIxStatementType kind = AKind;
  if (parent != fRootEntity.get()) kind = AKind == stVar ? stLocalVar : stLocalConst;
  fActiveEntity = CreateNewEntity(parent, kind, Lexer().Token());
}

void TIxPasPar::UsedUnitName() {
  CreateNewEntity(Active(), stUses, Lexer().Token());
  TPsSimplePasPar::UsedUnitName();
}

// The entity starts without a name, which the name callbacks fill in. Names still waiting from the
// previous declaration are dropped so that this one's type cannot reach them.
void TIxPasPar::NewDeclaration(TIxStatementType AGlobalKind, TIxStatementType ALocalKind) {
  // A declaration's entity: at the root the global kind; beside an entity of the same section;
  // else a local one under the active entity (a routine).
  fWorkList->Clear();
  TIxParEntity* active = Active();
  if (active == fRootEntity.get())
    fActiveEntity = CreateNewEntity(active, AGlobalKind, u"");
  else if (active->StatementKind() == AGlobalKind || active->StatementKind() == ALocalKind)
    fActiveEntity = CreateNewEntity(active->Parent(), active->StatementKind(), u"");
  else
    fActiveEntity = CreateNewEntity(active, ALocalKind, u"");
}

void TIxPasPar::ConstantDeclaration() {
  NewDeclaration(stConst, stLocalConst);
  TPsSimplePasPar::ConstantDeclaration();
}

void TIxPasPar::ConstantName() {
  AddSiblingToWorkList(stConst);
  TPsSimplePasPar::ConstantName();
}

// Keeps just the token the lexer stands on, not a whole constant expression.
void TIxPasPar::ConstantValue() {
  Active()->SetValueEnt(Lexer().Token());
  TPsSimplePasPar::ConstantValue();
}

void TIxPasPar::VarDeclaration() {
  NewDeclaration(stVar, stLocalVar);
  TPsSimplePasPar::VarDeclaration();
}

void TIxPasPar::VarName() {
  AddSiblingToWorkList(stVar);
  TPsSimplePasPar::VarName();
}

void TIxPasPar::TypeDeclaration() {
  // Saved for ClassType, which needs the name when it has to create the class entity itself.
  fNameInTypeDecl = Lexer().Token();
  NewDeclaration(stType, stLocalType);
  TPsSimplePasPar::TypeDeclaration();
}

void TIxPasPar::TypeName() {
  NameActive();
  TPsSimplePasPar::TypeName();
}

// For "A, B: Integer" B is active and A waits in fWorkList, so both receive "Integer". Clearing
// the list means that a later type name in the same declaration changes the active entity alone.
void TIxPasPar::TypeId() {
  const String type = Lexer().Token();
  if (Active() != fRootEntity.get()) Active()->SetTypeEnt(type);
  for (TIxParEntity* waiting : fWorkList->ToArray()) waiting->SetTypeEnt(type);
  fWorkList->Clear();
  TPsSimplePasPar::TypeId();
}

void TIxPasPar::IdentifierList() {
  // The flag is lowered in a destructor, so it is reset even if the base method throws.
  struct Reading {
    explicit Reading(bool& flag) : flag_(flag) { flag_ = true; }
    ~Reading() { flag_ = false; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    bool& flag_;
  } reading(fStartIdentifierList);
  TPsSimplePasPar::IdentifierList();
}

void TIxPasPar::Identifier() {
  TIxParEntity* active = Active();
  // Collects the names of a list into the type text. Starting from "(", the names Red and Green
  // give "(Red" and then "(Red, Green".
  if (fStartIdentifierList && (active->StatementKind() == stType || active->StatementKind() == stLocalType)) {
    const String& type = active->TypeEnt();
    active->SetTypeEnt(type == u"(" ? type + Lexer().Token() : type + u", " + Lexer().Token());
  }
  // A "class" followed by an identifier is not the prefix of a class method, so the mark is
  // dropped.
  fInClass = false;
  TPsSimplePasPar::Identifier();
}

// Climbs out of open sections to the enclosing routine or the root, so a nested routine hangs
// under its outer routine and not under a variable.
void TIxPasPar::OpenRoutine(TIxStatementType AKind) {
  while (Active() != fRootEntity.get() && !IsRoutineKind(Active()->StatementKind())) Climb();
  // Must be balanced by one decrement, either at the closing "end" in NextToken or in
  // HeadingWithoutBody.
  ++fMethodLevel;
  fActiveEntity = CreateNewEntity(Active(), AKind, u"");
}

void TIxPasPar::ProcedureHeading() {
  OpenRoutine(stProcedure);
  TPsSimplePasPar::ProcedureHeading();
}

void TIxPasPar::FunctionHeading() {
  OpenRoutine(stFunction);
  TPsSimplePasPar::FunctionHeading();
}

void TIxPasPar::RoutineName() {
  NameActive();
  TPsSimplePasPar::RoutineName();
}

void TIxPasPar::HeadingWithoutBody() {
  // No "end" will close this routine, so the next declaration must not land inside it.
  TIxParEntity* active = Active();
  if (IsRoutineKind(active->StatementKind()) && active->Parent() != nullptr && fMethodLevel > 0) {
    Climb();
    --fMethodLevel;
  }
  TPsSimplePasPar::HeadingWithoutBody();
}

void TIxPasPar::FormalParameterList() {
  TPsSimplePasPar::FormalParameterList();
  // Back from the last parameter to the routine, so that a result type read next is stored on the
  // routine and not on that parameter.
  if (Active()->StatementKind() == stFormalParam) Climb();
}

void TIxPasPar::FormalParameterSection() {
  fWorkList->Clear();
  TIxParEntity* active = Active();
  // From the second section on, the previous parameter is still active, and the new one belongs
  // beside it rather than under it.
  TIxParEntity* owner = active->StatementKind() == stFormalParam ? active->Parent() : active;
  fActiveEntity = CreateNewEntity(owner, stFormalParam, u"");
  TPsSimplePasPar::FormalParameterSection();
}

void TIxPasPar::ParameterName() {
  TIxParEntity* active = Active();
  if (active->NameEnt().empty() || active->Parent() == nullptr) {
    NameActive();
  } else {
    // In "A, B: Integer" A waits here for the type while B becomes the active entity.
    fWorkList->Add(active);
    fActiveEntity = CreateNewEntity(active->Parent(), stFormalParam, Lexer().Token());
  }
  TPsSimplePasPar::ParameterName();
}

// A type at the root is turned into the class and keeps its name and line. Elsewhere a new class
// entity is created under the active one, with the name saved by TypeDeclaration.
void TIxPasPar::ClassType() {
  TIxParEntity* active = Active();
  if (active->StatementKind() == stType)
    active->SetStatementKind(stClass);
  else
    fActiveEntity = CreateNewEntity(active, stClass, fNameInTypeDecl);
  fNameInTypeDecl.clear();
  // The word "class" that opened this type does not make its first method a class method.
  fInClass = false;
  TPsSimplePasPar::ClassType();
  // Leaves the class after its body; otherwise the next type would be filed as a local type inside
  // it. One step is enough because the method and property callbacks restore the class as active.
  Climb();
  fVisibility = viUnknown;
}

// Several ancestors are joined with commas, TBase and IRun giving "TBase,IRun". The test for ")"
// keeps an empty ancestor list from storing the parenthesis as a type.
void TIxPasPar::AncestorId() {
  TIxParEntity* active = Active();
  if (active->StatementKind() == stClass) {
    const String token = Lexer().Token();
    if (active->TypeEnt().empty()) {
      if (token != u")") active->SetTypeEnt(token);
    } else {
      active->SetTypeEnt(active->TypeEnt() + u"," + token);
    }
  }
  TPsSimplePasPar::AncestorId();
}

void TIxPasPar::ClassVisibility() {
  // After "strict" the following word decides, so strict private is recorded the same as private.
  switch (ExID() == ptStrict ? Lexer().AheadExID() : ExID()) {
    case ptAutomated:
      fVisibility = viAutomated;
      break;
    case ptPrivate:
      fVisibility = viPrivate;
      break;
    case ptProtected:
      fVisibility = viProtected;
      break;
    case ptPublic:
      fVisibility = viPublic;
      break;
    case ptPublished:
      fVisibility = viPublished;
      break;
    default:
      break;
  }
  TPsSimplePasPar::ClassVisibility();
}

// The current token gives the kind, and a preceding "class" turns functions and procedures into
// class methods. fMethodLevel is left alone, since no "end" closes a heading inside a class.
void TIxPasPar::ClassMethodHeading() {
  TIxStatementType kind = stProcedure;
  switch (TokenID()) {
    case ptFunction:
      kind = fInClass ? stClassFunction : stFunction;
      break;
    case ptConstructor:
      kind = stConstructor;
      break;
    case ptDestructor:
      kind = stDestructor;
      break;
    default:
      kind = fInClass ? stClassProcedure : stProcedure;
      break;
  }
  fInClass = false;
  // Parameter sections move the active entity, so the owner is remembered and restored rather than
  // climbed to.
  TIxParEntity* owner = Active();
  fActiveEntity = CreateNewEntity(owner, kind, u"");
  TPsSimplePasPar::ClassMethodHeading();
  fActiveEntity = owner;
}

void TIxPasPar::MethodName() {
  NameActive();
  TPsSimplePasPar::MethodName();
}

void TIxPasPar::ConstructorName() {
  NameActive();
  TPsSimplePasPar::ConstructorName();
}

void TIxPasPar::DestructorName() {
  NameActive();
  TPsSimplePasPar::DestructorName();
}

void TIxPasPar::ClassProperty() {
  TIxParEntity* owner = Active();
  fActiveEntity = CreateNewEntity(owner, stProperty, u"");
  TPsSimplePasPar::ClassProperty();
  fActiveEntity = owner;
}

void TIxPasPar::PropertyName() {
  NameActive();
  // Stops the "class" of a class property from carrying over to the next method.
  fInClass = false;
  TPsSimplePasPar::PropertyName();
}

// ---- TIxPasPar: queries

void TIxPasPar::TypeChain(StringView AIdentifier, int ALine, StringView AModuleName, String& AChain,
                          String& ATypeName) const {
  // Resolves a dotted text to its type and that type's ancestors, written as level and name. For a
  // variable of type TFont, whose ancestor TBase has none, the chain is "00TFont;01TBase;02". The
  // empty last entry supplies the semicolon that IsCorrectParentClass looks for behind TBase. If a
  // part cannot be resolved, both results stay empty.
  AChain.clear();
  ATypeName.clear();
  const String module = AModuleName.empty() ? String(SModuleLocal) : String(AModuleName);
  // Parts before the last resolve to the type their entity names; the last part's entity starts
  // the chain. Taken in a loop rather than by recursion, so a long dotted text costs no stack.
  std::vector<String> parts;
  {
    const String identifier = Upper(AIdentifier);
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = identifier.find(u'.', start);
      parts.push_back(identifier.substr(start, dot == String::npos ? String::npos : dot - start));
      if (dot == String::npos) break;
      start = dot + 1;
    }
  }
  const TIxParEntity* found = nullptr;
  String typeName;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const String& part = parts[i];
    if (i == 0) {
      // The caller's module applies to a single name only; the first part of a dotted text is
      // looked up among the locals of the local module.
      const String firstModule = parts.size() == 1 ? module : String(SModuleLocal);
      if (part.empty()) return;
      // Locals visible at the line are tried first, so they hide other entities of the same name.
      found = FindFirst([&](const TIxParEntity& e) {
        return Upper(e.NameEnt()) == part && e.IsLocalParamAtLine(ALine, firstModule);
      });
      if (found == nullptr)
        found = FindFirst([&](const TIxParEntity& e) { return Upper(e.NameEnt()) == part && !e.IsLocalParam(); });
    } else {
      // The type of the text before this part, and its ancestors.
      std::unordered_set<String> types;
      // Gathers the previous part's type and its ancestors, so that inherited members are found
      // too. A failed insert means the ancestry has come round to a type already seen, and the
      // loop ends.
      String type = Upper(typeName);
      for (int round = 0; round < 20 && !type.empty() && types.insert(type).second; ++round) {
        const TIxParEntity* named = FindFirst([&](const TIxParEntity& e) { return Upper(e.NameEnt()) == type; });
        if (named == nullptr) break;
        type = Upper(named->TypeEnt());
      }
      found = part.empty() ? nullptr : FindFirst([&](const TIxParEntity& e) {
        return e.Parent() != nullptr && Upper(e.NameEnt()) == part && types.count(Upper(e.Parent()->NameEnt())) != 0;
      });
    }
    if (found == nullptr) return;
    // A class stands for itself, so the part after a class name is searched in that class and not
    // in its ancestor.
    typeName = found->StatementKind() == stClass ? found->NameEnt() : found->TypeEnt();
  }

  int level;
  if (found->StatementKind() == stClass) {
    AChain = u"00" + found->NameEnt() + u";01" + found->TypeEnt();
    level = 2;
  } else {
    AChain = u"00" + found->TypeEnt();
    level = 1;
  }
  ATypeName = typeName;
  String next = Upper(found->TypeEnt());
  // The limit ends circular ancestry and keeps levels within two digits; the last one written is
  // 19.
  while (!next.empty() && level <= 19) {
    const TIxParEntity* hit = FindFirst([&](const TIxParEntity& e) { return Upper(e.NameEnt()) == next; });
    if (hit == nullptr) break;
    AChain += u";" + TwoDigits(level) + hit->TypeEnt();
    next = Upper(hit->TypeEnt());
    ++level;
  }
}

// Fills AResultList with the names that fit the filter and returns true if one of them equals the
// filter exactly, ignoring case. With an identifier, members of its type chain are listed; without
// one, entities directly below the root and locals visible at the line.
bool TIxPasPar::CorrrectCompletion(StringView AFilter, StringView AIdentifier, StringView AType, StringView AModuleName,
                                   int ALine, bool AFindAtBegin, TStrings* AResultList) {
  Assert(AResultList != nullptr, SISParserUnit, __LINE__);
  TIxLastParamRec& last = fLastParamRec;
  // A repeated query is answered from the stored list without a walk. ForgetQueries clears
  // HasCompletion when the tree changes.
  if (last.HasCompletion && last.Filter == AFilter && last.Identifier == AIdentifier && last.LastType == AType &&
      last.ModuleName == AModuleName && last.Line == ALine && last.FindAtBegin == AFindAtBegin) {
    AResultList->BeginUpdate();
    AResultList->Clear();
    for (int i = 0; i < fLastResultList->GetCount(); ++i)
      AResultList->AddObject(fLastResultList->Get(i), fLastResultList->GetObject(i));
    AResultList->EndUpdate();
    return last.LastResult;
  }

  AResultList->Clear();
  String chain;
  String typeName;
  if (!AIdentifier.empty()) TypeChain(AIdentifier, ALine, AModuleName, chain, typeName);

  struct Entry {
    String text;
    TIxParEntity* entity;
  };
  std::vector<Entry> entries;
  std::unordered_set<String> present;
  bool result = false;
  const String filter = Upper(AFilter);
  TIxParEntity* root = fRootEntity.get();
  WalkBelow(*root, [&](TIxParEntity& e) {
    if (e.StatementKind() == stUses) return false;
    const String name = Upper(e.NameEnt());
    // An empty filter accepts all names; otherwise the flag chooses between a match at the start
    // and one anywhere.
    const bool nameMatches =
        filter.empty() || (AFindAtBegin ? StringView(name).starts_with(filter) : name.find(filter) != String::npos);
    if (!nameMatches) return false;
    int level = 0;
    if (!AIdentifier.empty()) {
      if (!e.IsCorrectParentClass(chain, AIdentifier, level)) return false;
    } else if (e.Parent() != root && !e.IsLocalParamAtLine(ALine, AModuleName)) {
      return false;
    }
    // The text carries the sort data: a leading blank marks a local, and two digits give the level
    // when there is a chain, as in "01Caption". Equal texts are listed once, but the same name on
    // two levels appears twice.
    String text = e.IsLocalParamAtLine(ALine, AModuleName) ? String(u" ") : String();
    if (!chain.empty()) text += TwoDigits(level);
    text += e.NameEnt();
    if (present.insert(text).second) entries.push_back({std::move(text), &e});
    if (name == filter) result = true;
    return false;
  });

  // Locals sort first, then lower levels: " Index" gives (0, 0), "00Create" (1, 0) and "01Free"
  // (1, 1).
  auto key = [](const String& text) {
    const int local = !text.empty() && text[0] == u' ' ? 0 : 1;
    const int level =
        text.size() >= 2 && IsDigitChar(text[0]) && IsDigitChar(text[1]) ? (text[0] - u'0') * 10 + (text[1] - u'0') : 0;
    return std::make_pair(local, level);
  };
  // The sort is stable, so entries with equal keys stay in the order of the tree walk.
  std::stable_sort(entries.begin(), entries.end(),
                   [&key](const Entry& a, const Entry& b) { return key(a.text) < key(b.text); });

  AResultList->BeginUpdate();
  fLastResultList->Clear();
  for (const Entry& entry : entries) {
    // The attached entities still belong to the tree; a caller must not delete them or use them
    // after the tree has been cleared.
    AResultList->AddObject(entry.text, entry.entity);
    fLastResultList->AddObject(entry.text, entry.entity);
  }
  AResultList->EndUpdate();

  // The query is stored as copies, because the cache outlives the caller's views.
  last.Filter = String(AFilter);
  last.Identifier = String(AIdentifier);
  last.LastType = String(AType);
  last.ModuleName = String(AModuleName);
  last.Line = ALine;
  last.FindAtBegin = AFindAtBegin;
  last.LastResult = result;
  last.HasCompletion = true;
  return result;
}

// Finds the first entity of that name among the parent's children, looking inside functions and
// procedures only when they cover ALine. Here the end line is inclusive, and a routine whose end
// line is still 0 is not entered. Class members are not searched.
TIxParEntity* TIxPasPar::FindEntityByName(TIxParEntity* AParent, StringView AName, int ALine) const {
  if (AName.empty()) return nullptr;
  const String name = Upper(AName);
  // Routines nest only as deep as the source nests them; a walk with its own stack keeps even
  // a hand-made deep tree safe.
  std::vector<std::pair<TIxParEntity*, int>> stack{{AParent != nullptr ? AParent : fRootEntity.get(), 0}};
  while (!stack.empty()) {
    auto& [parent, index] = stack.back();
    TIxParEntities& children = parent->KindPars();
    if (index >= children.GetCount()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before a nested routine is pushed, because emplace_back may reallocate
    // the stack and leave parent and index dangling.
    TIxParEntity* child = children.GetItem(index++);
    if (Upper(child->NameEnt()) == name) return child;
    const TIxStatementType kind = child->StatementKind();
    if ((kind == stFunction || kind == stProcedure) && child->StartLineNumber() <= ALine &&
        ALine <= child->EndLineNumber())
      stack.emplace_back(child, 0);
  }
  return nullptr;
}

// Replaces the parts before the last with their types: with Edit1 of type TEdit, "Edit1.Text"
// becomes "TEdit.Text". Unknown parts and the last part stay as written.
String TIxPasPar::CorrectTextForNameFull(StringView AText) const {
  TStringList parts;
  KRLToken::TokenToStrings(AText, u'.', parts, true);
  String result;
  for (int i = 0; i < parts.GetCount(); ++i) {
    String part = parts.Get(i);
    if (i < parts.GetCount() - 1) {
      const String name = Upper(part);
      // Classes are passed over because their type text names the ancestor, which would replace
      // the class that was meant.
      const TIxParEntity* e = FindFirst(
          [&name](const TIxParEntity& x) { return x.StatementKind() != stClass && Upper(x.NameEnt()) == name; });
      if (e != nullptr && !e->TypeEnt().empty()) part = e->TypeEnt();
    }
    if (i > 0) result += u".";
    result += part;
  }
  return result;
}

// A single name is looked up by scope at the line. For a dotted name the parts before the last are
// resolved to a type chain, and the member is taken from the nearest class in it.
String TIxPasPar::GetParameters(StringView AFullName, int ALine) {
  const String fullName = Upper(AFullName);
  TIxLastParamRec& last = fLastParamRec;
  if (last.HasParameters && fullName == last.LastFullname && ALine == last.LastY) return last.LastResultParams;

  TStringList parts;
  KRLToken::TokenToStrings(fullName, u'.', parts, true);
  const TIxParEntity* found = nullptr;
  if (parts.GetCount() == 1) {
    found = FindEntityByName(fRootEntity.get(), parts.Get(0), ALine);
  } else if (parts.GetCount() > 1) {
    String prefix;
    for (int i = 0; i < parts.GetCount() - 1; ++i) prefix += (i > 0 ? u"." : u"") + parts.Get(i);
    const String lastPart = parts.Get(parts.GetCount() - 1);
    String chain;
    String typeName;
    TypeChain(prefix, ALine, u"", chain, typeName);
    const String upperChain = Upper(chain);
    // A lower position in the chain means a nearer class: in "00TEDIT;01TCONTROL;02" TEDIT is at 3
    // and TCONTROL at 11, so an override in TEdit wins over the inherited method.
    int best = 255;
    WalkBelow(*fRootEntity, [&](TIxParEntity& e) {
      if (e.Parent() == nullptr || Upper(e.NameEnt()) != lastPart) return false;
      const int position = Pos(Upper(e.Parent()->NameEnt()), upperChain);
      if (position > 0 && position < best) {
        best = position;
        found = &e;
      }
      return false;
    });
  }
  String result;
  // A stored Param text yields the bare list without parentheses; otherwise Arguments builds it
  // from the child entities, with parentheses and type.
  if (found != nullptr) result = found->Param().empty() ? found->Arguments() : found->ParamFormalParMethod();
  // An empty answer is remembered too, so asking again for an unknown name costs no second search.
  last.LastFullname = fullName;
  last.LastY = ALine;
  last.LastResultParams = result;
  last.HasParameters = true;
  return result;
}

namespace {

// The small scanner of routine head texts.
class THeadScanner {
 public:
  enum TKind { hkEnd, hkKeyword, hkType, hkSymbol, hkName };
  struct TToken {
    TKind kind = hkEnd;
    String text;
  };

  explicit THeadScanner(StringView head) : rest_(head) {}

  String& Rest() { return rest_; }

  // Takes one token off the front of the text. Keywords and type words are tried before names, and
  // an empty text gives hkEnd.
  TToken Next() {
    rest_ = Trim(rest_);
    if (rest_.empty()) return {};
    const String upper = Upper(rest_);
    // The keyword must be followed by a blank, which is left in the text for the next Trim to
    // remove.
    for (StringView keyword : {StringView(u"PROCEDURE "), StringView(u"FUNCTION ")}) {
      if (StringView(upper).starts_with(keyword)) return Take(hkKeyword, keyword.size() - 1);
    }
    static constexpr StringView kTypeWords[][2] = {
        {u"NUMERIC", u"Numeric"}, {u"VARIABLE", u"Variable"}, {u"STRING", u"String"}, {u"BOOLEAN", u"Boolean"}};
    // The case of the input does not matter; the token carries the spelling from the table, so
    // "NUMERIC" comes back as "Numeric".
    for (const auto& word : kTypeWords) {
      if (StringView(upper).starts_with(word[0])) {
        rest_.erase(0, word[0].size());
        return {hkType, String(word[1])};
      }
    }
    if (IsSymbol(rest_[0])) return Take(hkSymbol, 1);
    std::size_t length = 0;
    while (length < rest_.size() && rest_[length] > u' ' && !IsSymbol(rest_[length])) ++length;
    return Take(hkName, length);
  }

 private:
  static bool IsSymbol(char16_t c) { return StringView(u"(),:;<>").find(c) != StringView::npos; }

  TToken Take(TKind kind, std::size_t length) {
    TToken token{kind, rest_.substr(0, length)};
    rest_.erase(0, length);
    return token;
  }

  String rest_;
};

}  // namespace

// Registers a function from a head text. "Round(Value, Digits): Numeric" gives the name Round, the
// Param text "(Value, Digits)" and the type "Numeric". A head that does not begin with a name
// returns null and leaves the tree unchanged.
TIxParEntity* TIxPasPar::CreateNewEntityByHeadFunc(StringView AModuleName, StringView AIgnored, StringView AHead) {
  (void)AIgnored;
  THeadScanner scanner(AHead);
  const THeadScanner::TToken name = scanner.Next();
  if (name.kind != THeadScanner::hkName) return nullptr;
  TIxParEntity* entity = CreateNewEntity(fRootEntity.get(), stFunction, name.text);
  // Replaces the module name that CreateNewEntity took from the last parse.
  entity->SetModuleName(AModuleName);
  // This is a reference into the scanner, so erasing the parameter list also moves the scanner on
  // to the colon.
  String& rest = scanner.Rest();
  rest = Trim(rest);
  const std::size_t close = rest.find(u')');
  if (!rest.empty() && rest[0] == u'(' && close != String::npos) {
    entity->SetParam(rest.substr(0, close + 1));
    rest.erase(0, close + 1);
  }
  const THeadScanner::TToken colon = scanner.Next();
  if (colon.kind == THeadScanner::hkSymbol && colon.text == u":") {
    const THeadScanner::TToken type = scanner.Next();
    // A type that is none of the scanner's words is stored as the text "TRUE"; without a colon the
    // type is left as it was.
    entity->SetTypeEnt(type.kind == THeadScanner::hkType ? type.text : String(u"TRUE"));
  }
  // Needed although CreateNewEntity forgets as well: that call skips it when the name already
  // exists, and the parameters and type have changed since.
  ForgetQueries();
  return entity;
}

}  // namespace kx
