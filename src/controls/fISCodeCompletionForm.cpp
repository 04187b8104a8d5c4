/*
 * Shows the completion list of the script editor and reports the row that was picked. ParseSS,
 * ReadFromScript and AddReserved put entities into the parser, and have to run before a completion
 * can find what they add. CorrrectCompletion then asks the parser for matches and fills the list
 * box and fEntities in step, so that one row index serves both. ListDrawItem paints from those
 * entities, and DoCompletion hands the chosen one to OnCompletion. The form only borrows the
 * entities from the parser, so the rows have to be filled again after parser entities are cleared.
 */
#include "controls/fISCodeCompletionForm.h"

#include <algorithm>

#include "backend/Backend.Db.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StyleHooks.h"
#include "script/fsClasses.h"
#include "script/fsEvents.h"
#include "script/fsItems.h"
#include "script/fsScript.h"

namespace kx {

namespace {

// One flag for every form: a completion computed inside another would work on a list being filled.
bool gCompletionRunning = false;
// Balances InitializeKxListBox against FinalizeKxListBox, so that the style hook is registered and
// removed once for nested pairs of calls.
int gKxListBoxInitCount = 0;

// The low byte of a TColor is red and the high byte is blue, so 0x0000FF is pure red.
constexpr TColor kCompletionFilterColor = 0x0000FF;
constexpr TColor kCompletionModuleColor = 0x808080;
// The limit in pixels up to which a long row may widen the form; text beyond it is cut off.
constexpr int kCompletionMaxWidth = 1000;

// The constructor copies these words into the hidden memo, and AddReserved reads the memo's lines,
// not this array.
const char16_t* const kReservedWords[] = {
    u"and",   u"array", u"begin",    u"break",  u"case",     u"const",   u"continue", u"div",  u"do",
    u"downto", u"else",  u"end",      u"except", u"exit",     u"finally", u"for",      u"function", u"if",
    u"in",    u"is",    u"mod",      u"not",    u"of",       u"on",      u"or",       u"procedure", u"repeat",
    u"set",   u"shl",   u"shr",      u"then",   u"to",       u"type",    u"try",      u"until", u"uses",
    u"var",   u"while", u"with",     u"xor",    u"Result"};

// The search is case-sensitive and touches one occurrence; a text without AOld comes back
// unchanged.
String ReplaceFirst(const String& AText, StringView AOld, StringView ANew) {
  const std::size_t at = AText.find(AOld);
  if (at == String::npos) return AText;
  return AText.substr(0, at) + String(ANew) + AText.substr(at + AOld.size());
}

}  // namespace

// A caption has to fit into the 60 pixels ListDrawItem keeps for it, because the text after it
// starts at a fixed offset.
String EntityKindCaption(TIxStatementType AKind) {
  switch (AKind) {
    case stFunction: return u"function";
    case stProcedure: return u"procedure";
    case stFormalParam: return u"parameter";
    case stVar: return u"var";
    case stType: return u"type";
    case stConst: return u"const";
    case stLocalVar: return u"local var";
    case stLocalType: return u"loc type";
    case stLocalConst: return u"loc const";
    case stClass: return u"class";
    case stConstructor: return u"constructor";
    case stDestructor: return u"destructor";
    case stClassFunction: return u"class func";
    case stClassProcedure: return u"class proc";
    case stEvent: return u"event";
    case stProperty: return u"property";
    case stIndexProperty: return u"index prop";
    case stEnum: return u"enum";
    case stEnumSet: return u"enum set";
    case stEnumVar: return u"enum var";
    case stMethod: return u"method";
    case stReserved: return u"reserved";
    case stDataField: return u"field";
    case stDataClass: return u"data class";
    default: return u"unknown";
  }
}

// The values are in blue-green-red order: 0xFF0000 is blue, 0x000080 dark red and 0xFFFF00 cyan.
// Kinds without a case, such as constants, constructors and reserved words, are black.
TColor EntityKindColor(TIxStatementType AKind) {
  switch (AKind) {
    case stFunction:
    case stProcedure:
    case stClassFunction:
    case stClassProcedure:
    case stMethod: return 0x008000;
    case stFormalParam:
    case stVar:
    case stLocalVar:
    case stProperty:
    case stIndexProperty: return 0xFF0000;
    case stType: return 0x800000;
    case stClass: return 0x000080;
    case stEvent: return 0xFFFF00;
    case stEnum:
    case stEnumSet:
    case stEnumVar: return 0xFF00FF;
    default: return clBlack;
  }
}

// ---- The list box ----

const TClassInfo& TKxListBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxListBox", &TKCLListBox::StaticClassInfo());
  return info;
}

// The selection lives in the window, so its row indexes are collected before the inherited call
// destroys it. Dropping the old list first keeps an earlier selection from coming back after a
// destruction that is not a re-creation.
void TKxListBox::DestroyWnd() {
  fRestoreSelectedList.reset();
  if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
      !ComponentState().Contains(csDesigning) && MultiSelect() && SelCount() > 0) {
    fRestoreSelectedList = std::make_unique<std::vector<int>>();
    for (int i = 0; i < Count(); ++i)
      if (Selected(i)) fRestoreSelectedList->push_back(i);
  }
  TKCLListBox::DestroyWnd();
}

void TKxListBox::CreateWnd() {
  TKCLListBox::CreateWnd();
  if (fRestoreSelectedList == nullptr) return;
  // Moving the list into a local makes the restore happen once: the next CreateWnd finds the
  // member empty unless DestroyWnd has filled it again.
  const std::unique_ptr<std::vector<int>> restore = std::move(fRestoreSelectedList);
  ClearSelection();
  // Indexes past the end are skipped. With rows 1 and 4 remembered and four rows now present, only
  // row 1 is selected again.
  for (int index : *restore)
    if (index < Count()) SetSelected(index, true);
}

void TKxListBox::DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  // The device context belongs to the caller, so the shared pointer gets a deleter that does
  // nothing. ListDrawItem paints on this canvas through Canvas(), which is why it is bound before
  // the inherited call.
  fCanvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  fCanvas.Font().Assign(&Font());
  try {
    TKCLListBox::DrawItem(ADC, AIndex, ARect, AState);
  } catch (...) {
    // The canvas must let go of the context on the error path too, or it would keep a pointer that
    // is valid only during this call.
    fCanvas.SetContext(nullptr);
    throw;
  }
  fCanvas.SetContext(nullptr);
}

void InitializeKxListBox() {
  if (gKxListBoxInitCount++ == 0) TStyleEngine::RegisterStyleHook(u"TKxListBox", TListBoxStyleHook::Class());
}

void FinalizeKxListBox() {
  // The test for a positive count makes a surplus call harmless: the count stays at 0 instead of
  // going negative and spoiling the next registration.
  if (gKxListBoxInitCount > 0 && --gKxListBoxInitCount == 0)
    TStyleEngine::UnRegisterStyleHook(u"TKxListBox", TListBoxStyleHook::Class());
}

// ---- The form ----

const TClassInfo& TKxCodeComplForm::StaticClassInfo() {
  static const TClassInfo info(u"TKxCodeComplForm", &TForm::StaticClassInfo());
  return info;
}

TKxCodeComplForm::TKxCodeComplForm(TComponent* AOwner)
    : TForm(AOwner), fIxPasPar(std::make_unique<TIxPasPar>()), fDataTree(std::make_unique<TStringList>()) {
  SetName(u"KxCodeComplForm");
  SetBorderStyle(bsNone);
  SetBorderIcons({});
  // With the preview on, the form's own key events see a key before the list box does.
  SetKeyPreview(true);
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  Constraints().MinWidth = 256;
  Constraints().MinHeight = 128;
  SetBounds(0, 0, 566, 166);
  lbCompletion = new TKxListBox(this);
  lbCompletion->SetName(u"lbCompletion");
  lbCompletion->SetParent(this);
  lbCompletion->SetAlign(alClient);
  lbCompletion->SetStyle(lbOwnerDrawFixed);
  lbCompletion->SetBevelInner(bvNone);
  lbCompletion->SetBevelOuter(bvNone);
  lbCompletion->OnDblClick = TNotifyEvent::Of<&TKxCodeComplForm::ListDblClick>(this);
  lbCompletion->OnDrawItem = [this](TWinControl* AControl, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
    ListDrawItem(AControl, AIndex, ARect, AState);
  };
  lbCompletion->OnKeyDown = [this](TObject* ASender, std::uint16_t& AKey, TShiftState AShift) {
    ListKeyDown(ASender, AKey, AShift);
  };
  // An invisible store for the reserved words, one per line, which callers can also reach through
  // ReservedMemo.
  mmReserved = new TMemo(this);
  mmReserved->SetName(u"mmReserved");
  mmReserved->SetParent(this);
  mmReserved->SetVisible(false);
  String reserved;
  for (const char16_t* word : kReservedWords) {
    if (!reserved.empty()) reserved += u"\r\n";
    reserved += word;
  }
  mmReserved->SetText(reserved);
}

TKxCodeComplForm::~TKxCodeComplForm() {
  OnDestroy(this);
  // The row pointers are dropped before the parser that holds the entities they point to.
  fEntities.clear();
  fIxPasPar.reset();
  fDataTree.reset();
}

void TKxCodeComplForm::CreateParams(TCreateParams& AParams) {
  TForm::CreateParams(AParams);
  // The style is assigned, not added to, so whatever the inherited call put there is gone.
  // CS_SAVEBITS asks Windows to keep the picture behind the popup, so that hiding it needs less
  // repainting of the editor.
  AParams.Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
  AParams.WindowClassStyle |= CS_SAVEBITS;
}

void TKxCodeComplForm::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_MOUSEACTIVATE) {
    // A click must not activate the popup, since the editor would lose the focus. This answer
    // still lets the mouse message through, so the list can select the clicked row.
    AMessage.Result = MA_NOACTIVATE;
    return;
  }
  TForm::Dispatch(AMessage);
}

void TKxCodeComplForm::DoShow() {
  lbCompletion->Font().SetName(u"Arial");
  lbCompletion->Font().SetSize(8);
  lbCompletion->SetDoubleBuffered(true);
  // The first row is selected up front, so that Enter or Tab right after showing completes with
  // it.
  if (lbCompletion->Count() > 0) lbCompletion->SetItemIndex(0);
  TForm::DoShow();
}

TIxParEntity* TKxCodeComplForm::Entity(int AIndex) const {
  return AIndex >= 0 && AIndex < static_cast<int>(fEntities.size()) ? fEntities[static_cast<std::size_t>(AIndex)]
                                                                      : nullptr;
}

// ---- Filling the parser ----

void TKxCodeComplForm::ParseSS(const TStrings& AStrings, bool AAppend, const String& ANameStream,
                               bool AWithImplementation, bool AWithUses) {
  // A source without a name is filed under SModuleLocal, and the entities it yields are parsed
  // under that name. With AAppend, the entities already held under the name are cleared first, so
  // parsing the same source again replaces them; AWithUses chooses clearing by unit instead of by
  // module.
  const String name = ANameStream.empty() ? String(SModuleLocal) : ANameStream;
  if (!AAppend)
    fIxPasPar->ClearEntitiesByModuleName(u"");
  else if (AWithUses)
    fIxPasPar->ClearEntitiesByUnitName(name);
  else
    fIxPasPar->ClearEntitiesByModuleName(name);
  (void)fIxPasPar->Parse(&AStrings, name, AWithImplementation);
}

void TKxCodeComplForm::AddReserved() {
  for (const String& word : mmReserved->Lines()) {
    TIxParEntity* entity = fIxPasPar->CreateNewEntity(fIxPasPar->RootEntity(), stReserved, word);
    entity->SetModuleName(SModuleReserved);
  }
}

// Follows the chain of parents, so the items of enclosing scripts are offered as well. They all go
// directly under the root, those of the innermost script first.
void TKxCodeComplForm::ReadFromScript(TfsScript* AScript) {
  for (TfsScript* script = AScript; script != nullptr; script = script->Parent())
    ReadItems(script, fIxPasPar->RootEntity());
}

void TKxCodeComplForm::ReadItems(TfsScript* AScript, TIxParEntity* AParent) {
  // Everything read from the engine is marked with SModuleSys, and ListDrawItem leaves the module
  // text out for such entities.
  auto make = [&](TIxParEntity* AOwner, TIxStatementType AKind, const String& AName, const String& AType) {
    TIxParEntity* entity = fIxPasPar->CreateNewEntity(AOwner, AKind, AName);
    entity->SetTypeEnt(AType);
    entity->SetModuleName(SModuleSys);
    return entity;
  };
  // Held in a std::function because it calls itself for the members of a class. The first cast
  // that fits decides the kind, so the order of the tests matters; null items, macros and items
  // that fit no cast are skipped.
  std::function<void(TfsCustomVariable*, TIxParEntity*)> read = [&](TfsCustomVariable* AItem, TIxParEntity* AOwner) {
    if (AItem == nullptr || AItem->IsMacro()) return;
    if (dynamic_cast<TfsTypeVariable*>(AItem) != nullptr) {
      make(AOwner, stType, AItem->Name(), AItem->TypeName());
    } else if (dynamic_cast<TfsEnumSetVariable*>(AItem) != nullptr) {
      make(AOwner, stEnumSet, AItem->Name(), AItem->TypeName());
    } else if (dynamic_cast<TfsEnumVariable*>(AItem) != nullptr) {
      make(AOwner, stEnum, AItem->Name(), AItem->TypeName());
    } else if (auto* cls = dynamic_cast<TfsClassVariable*>(AItem); cls != nullptr) {
      // A class is entered under its type name with its ancestor as the type, and its members
      // become children of the new entity.
      TIxParEntity* entity = make(AOwner, stClass, cls->TypeName(), cls->Ancestor());
      for (int i = 0; i < cls->MembersCount(); ++i) read(cls->GetMembers(i), entity);
    } else if (dynamic_cast<TfsPropertyHelper*>(AItem) != nullptr) {
      make(AOwner, stProperty, AItem->Name(), AItem->TypeName());
    } else if (dynamic_cast<TfsEventHelper*>(AItem) != nullptr) {
      make(AOwner, stEvent, AItem->Name(), AItem->TypeName());
    } else if (auto* method = dynamic_cast<TfsMethodHelper*>(AItem); method != nullptr) {
      String param = method->Syntax();
      const String upper = UpperCase(param);
      const String result = UpperCase(Trim(method->TypeName()));
      // The kind is read from the text of the declaration and the result type. A constructor is
      // declared as a function here, so the first test has to turn it away for the later one to
      // see it; what fits no test stays stMethod.
      TIxStatementType kind = stMethod;
      if (StringView(upper).starts_with(u"FUNCTION") && upper.find(u"CONSTRUCTOR") == String::npos &&
          upper.find(u"DESTRUCTOR") == String::npos) {
        kind = stFunction;
      } else if (StringView(upper).starts_with(u"PROCEDURE")) {
        kind = stProcedure;
      } else if (result == u"CONSTRUCTOR") {
        kind = stConstructor;
        // Turns the engine's notation into the usual one: "function Create(A: Integer):
        // Constructor" becomes "constructor Create(A: Integer)".
        param = ReplaceFirst(ReplaceFirst(param, u"function", u"constructor"), u": Constructor", u"");
      } else if (result == u"DESTRUCTOR") {
        kind = stDestructor;
        param = ReplaceFirst(ReplaceFirst(param, u"function", u"destructor"), u": Destructor", u"");
      }
      TIxParEntity* entity = make(AOwner, kind, AItem->Name(), AItem->TypeName());
      entity->SetParam(param);
    } else if (dynamic_cast<TfsVariable*>(AItem) != nullptr) {
      make(AOwner, AItem->Typ() == fvtEnum ? stEnumVar : stVar, AItem->Name(), AItem->TypeName());
    }
  };
  for (int i = 0; i < AScript->Count(); ++i) read(AScript->Items(i), AParent);
}

TIxParEntity* TKxCodeComplForm::FindEntityByName(TIxParEntity* AParent, const String& AName) const {
  return fIxPasPar->FindEntityByName(AParent, AName, 0);
}

// An empty result means that the name is unknown, that it names something other than a function or
// procedure, or that the routine has no arguments.
String TKxCodeComplForm::FindProcOrFunc(TIxParEntity* AParent, const String& AName) const {
  TIxParEntity* entity = FindEntityByName(AParent, AName);
  if (entity == nullptr || (entity->StatementKind() != stFunction && entity->StatementKind() != stProcedure))
    return {};
  return entity->Arguments();
}

// Parameters held as child entities take precedence; the stored argument text serves an entity
// without children.
String TKxCodeComplForm::LocParamForNameEnt(const TIxParEntity* AEntity) {
  if (AEntity == nullptr) return {};
  return AEntity->KindPars().GetCount() > 0 ? AEntity->ParamFormalParMethod() : AEntity->Arguments();
}

// ---- Completion ----

bool TKxCodeComplForm::ReadFilterEx() const {
  // Without a context, a cache or the parameter the answer is false, which makes
  // CorrrectCompletion match from the beginning of names.
  if (fSiteContext == nullptr) return false;
  Ref<IKxCompanyCache> cache = fSiteContext->GetCompanyCache();
  if (cache == nullptr) return false;
  TKxParameters params;
  cache->LoadProperties(u"FilterEx", &params);
  TKxParameter* param = params.ParamByName(u"FilterEx");
  if (param == nullptr) return false;
  switch (param->DataType()) {
    case dtSmallint:
    case dtInteger:
    case dtWord:
    case dtInt64:
    case dtAutoInc: return param->GetAsInteger() != 0;
    case dtBoolean: return param->GetAsBoolean();
    case dtFloat:
    case dtCurrency:
    case dtBCD: return param->GetAsFloat() != 0;
    case dtDate:
    case dtTime:
    case dtDateTime: return param->GetAsDateTime() != 0;
    default: return VarToBoolean(Variant(param->GetAsString()));
  }
}

bool TKxCodeComplForm::CorrrectCompletion(const String& AFilter, const String& AParentClass,
                                          const String& ANameStream, int ALine) {
  // A nested call gives up with false and leaves the rows and the filter as they are.
  if (gCompletionRunning) return false;
  gCompletionRunning = true;
  // The destructor lowers the flag on every way out, exceptions included; a flag left raised would
  // block completion in all forms.
  struct TClearFlag {
    ~TClearFlag() { gCompletionRunning = false; }
  } clearFlag;
  fFilter = AFilter;
  // The stored setting is read at each completion and replaces whatever SetFindFromBegin has set.
  // A true FilterEx turns matching from the beginning off.
  fFindFromBegin = !ReadFilterEx();
  TStringList found;
  const bool result =
      fIxPasPar->CorrrectCompletion(AFilter, AParentClass, u"", ANameStream, ALine, fFindFromBegin, &found);
  // Both lists are emptied and filled together, because Entity looks up a row by the list box's
  // index.
  lbCompletion->Clear();
  fEntities.clear();
  for (int i = 0; i < found.Count(); ++i) {
    lbCompletion->AddItem(found.Get(i));
    fEntities.push_back(static_cast<TIxParEntity*>(const_cast<void*>(static_cast<const void*>(found.GetObject(i)))));
  }
  if (lbCompletion->Count() > 0) lbCompletion->SetItemIndex(0);
  return result;
}

// ---- Drawing a row ----

void TKxCodeComplForm::ListDrawItem(TWinControl*, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
  TIxParEntity* entity = Entity(AIndex);
  // Nothing is drawn for a row without an entity, or while the parser's root has no children; the
  // test comes before the entity is read.
  if (entity == nullptr || fIxPasPar->RootEntity()->KindPars().GetCount() == 0) return;
  TCanvas& canvas = lbCompletion->Canvas();
  const bool selected = AState.Contains(odSelected);
  TColor kindColor = clBlack;
  if (selected) {
    canvas.Brush().SetColor(TStyleManager::IsCustomStyleActive() ? StyleServices().GetSystemColor(clHighlight)
                                                                  : clHighlight);
  } else {
    canvas.Brush().SetColor(lbCompletion->Color());
    kindColor = EntityKindColor(entity->StatementKind());
  }
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(ARect);
  const int rowHeight = ARect.Height();
  canvas.FillRect(Rect(ARect.Left, ARect.Top, ARect.Left + rowHeight, ARect.Bottom));
  if (entity->Icon() != nullptr) canvas.Draw(ARect.Left + 4, ARect.Top, *entity->Icon());
  canvas.Brush().SetStyle(bsClear);
  // The text begins after a square as wide as the row is high, kept for the icon, plus 8 pixels.
  // In a row 16 pixels high, the caption starts at 24 and the parent class at 84.
  int x = ARect.Left + rowHeight + 8;
  const int y = ARect.Top;
  // Draws a piece of text and moves x past it, measured in the font set at that moment, so style
  // changes have to come before the call.
  auto out = [&](StringView AText) {
    canvas.TextOut(x, y, AText);
    x += canvas.TextWidth(AText);
  };
  const TColor textColor = selected ? clBlack : clWindowText;
  canvas.Font().SetStyle({});
  canvas.Font().SetColor(selected ? clBlack : kindColor);
  canvas.TextOut(x, y, EntityKindCaption(entity->StatementKind()));
  x += 60;
  canvas.Font().SetColor(textColor);
  out(entity->ParentClass() + u" ");
  canvas.Font().SetStyle({fsBold});
  const String name = entity->NameEnt();
  // Both sides are put in upper case, so case does not matter for the highlight. For the filter
  // "str" and the name "CopyString" the position is 4, and the pieces drawn are "Copy", "Str" in
  // red and "ing".
  const std::size_t at = fFilter.empty() ? String::npos : UpperCase(name).find(UpperCase(fFilter));
  if (at == String::npos) {
    out(name);
  } else {
    if (at > 0) out(StringView(name).substr(0, at));
    canvas.Font().SetColor(kCompletionFilterColor);
    out(StringView(name).substr(at, fFilter.size()));
    canvas.Font().SetColor(textColor);
    // The start is held to the length of the name, as substr throws for a position beyond the end.
    out(StringView(name).substr(std::min(name.size(), at + fFilter.size())));
  }
  out(u" ");
  canvas.Font().SetStyle({});
  out((entity->EnumPar().empty() ? entity->Arguments() : entity->EnumPar()) + u" ");
  const String& module = entity->ModuleName();
  if (!module.empty() && module != SModuleReserved && module != SModuleSys) {
    canvas.Font().SetStyle({fsItalic});
    canvas.Font().SetColor(kCompletionModuleColor);
    out(u" (" + module + u")");
  }
  // The width is known only once a row has been drawn, so the form grows while painting. It never
  // shrinks here: at a width of 566, a row of 700 pixels widens it to 700, and one of 1200 to
  // 1000.
  const int used = std::min(x - ARect.Left, kCompletionMaxWidth);
  if (used > fRequiredWidth) {
    fRequiredWidth = used;
    if (used > Width()) SetWidth(used);
  }
}

// ---- Behaviour ----

void TKxCodeComplForm::SetPosition(TControl* AEditor, TPoint ACaret) {
  const TPoint origin = AEditor->ClientToScreen(Point(0, 18));
  int left = origin.X + ACaret.X;
  int top = origin.Y + ACaret.Y;
  TMonitor* monitor = Screen()->PrimaryMonitor();
  if (left + 320 > monitor->Width()) left -= 320;
  if (top + 240 > monitor->Height()) top -= 256;
  SetLeft(left);
  SetTop(top);
}

void TKxCodeComplForm::Show() {
  SetBounds(Left(), Top(), Width(), Height());
  SetVisible(true);
}

void TKxCodeComplForm::Hide() { SetVisible(false); }

// The key is set to 0 once it is used, so that it has no further effect in the list box.
void TKxCodeComplForm::ListKeyDown(TObject*, std::uint16_t& AKey, TShiftState) {
  if (AKey == VK_TAB || AKey == VK_RETURN) {
    DoCompletion();
    AKey = 0;
  } else if (AKey == VK_ESCAPE) {
    Hide();
    AKey = 0;
  }
}

// A double click is first reported as an Enter key press, so that a listener on OnKeyPress hears
// of it before the form hides and OnCompletion runs.
void TKxCodeComplForm::ListDblClick(void*) {
  if (OnKeyPress) {
    char16_t key = u'\r';
    OnKeyPress(this, key);
  }
  DoCompletion();
}

// The popup is hidden before the event, so the handler runs with the list out of the way. With no
// row selected the index is -1 and no event is sent.
void TKxCodeComplForm::DoCompletion() {
  Hide();
  const int index = lbCompletion->ItemIndex();
  if (index >= 0 && OnCompletion) OnCompletion(this, Entity(index), index);
}

}  // namespace kx
