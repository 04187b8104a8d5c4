// The code-completion popup of the script editor: a borderless form that never takes the focus
// from the editor, with an owner-drawn list of the declaration entities that fit the word at the
// caret (kind, parent class, the name with the typed part in red, arguments, module). The form owns
// the script source parser that holds the entities of parsed sources, of the script engine's
// registered items and of the language's reserved words.
//
// Choices of this build: the platform's list box keeps only strings, so the entity of each row is
// kept beside the list (Entity); the form's layout is built in code in place of its form
// resource. A "FilterEx" given as text counts as true when it reads as a true Boolean or a
// non-zero number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bo/iKxCore.h"
#include "controls/uKCLListBox.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "script/uISParser.h"

namespace kx {

class TfsScript;

// The list box that keeps the selection of a multi-select list while its window is re-created.
class TKxListBox : public TKCLListBox {
  KX_PUBLISHED(TKxListBox)
 public:
  explicit TKxListBox(TComponent* AOwner) : TKCLListBox(AOwner) {}
  // The canvas of the row being drawn (bound only while a row is drawn).
  TCanvas& Canvas() { return fCanvas; }

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) override;

 private:
  std::unique_ptr<std::vector<int>> fRestoreSelectedList;
  TCanvas fCanvas;
};

class TKxCodeComplForm;
using TCompletionEvent = std::function<void(TObject* Sender, TIxParEntity* Entity, int Index)>;

class TKxCodeComplForm : public TForm {
  KX_PUBLISHED(TKxCodeComplForm)
 public:
  explicit TKxCodeComplForm(TComponent* AOwner);
  ~TKxCodeComplForm() override;

  TKxListBox* ListBox() const { return lbCompletion; }
  TMemo* ReservedMemo() const { return mmReserved; }
  TIxPasPar* Parser() const { return fIxPasPar.get(); }
  TStringList* DataTree() const { return fDataTree.get(); }
  const Ref<IKxContext>& SiteContext() const { return fSiteContext; }
  void SetSiteContext(const Ref<IKxContext>& AValue) { fSiteContext = AValue; }
  int RequiredWidth() const { return fRequiredWidth; }
  void SetRequiredWidth(int AValue) { fRequiredWidth = AValue; }
  bool FindFromBegin() const { return fFindFromBegin; }
  void SetFindFromBegin(bool AValue) { fFindFromBegin = AValue; }
  const String& Filter() const { return fFilter; }
  TCompletionEvent OnCompletion;
  TIxGetUsesStreamEvent OnGetUsesStreamEvent() const { return fIxPasPar->OnGetUsesStreamEvent; }
  void SetOnGetUsesStreamEvent(TIxGetUsesStreamEvent AValue) { fIxPasPar->OnGetUsesStreamEvent = std::move(AValue); }
  // The entity of a row of the list; nil outside the rows.
  TIxParEntity* Entity(int AIndex) const;

  void ParseSS(const TStrings& AStrings, bool AAppend, const String& ANameStream, bool AWithImplementation,
               bool AWithUses);
  void ReadFromScript(TfsScript* AScript);
  void AddReserved();
  void ClearEntities(const String& AModuleName) { fIxPasPar->ClearEntitiesByModuleName(AModuleName); }
  void ClearEntitiesWithoutBasic() { fIxPasPar->ClearEntitiesWithoutBasic(); }
  TIxParEntity* FindEntityByName(TIxParEntity* AParent, const String& AName) const;
  String FindProcOrFunc(TIxParEntity* AParent, const String& AName) const;
  static String LocParamForNameEnt(const TIxParEntity* AEntity);
  bool CorrrectCompletion(const String& AFilter, const String& AParentClass, const String& ANameStream, int ALine);
  // Places the form under the caret: ACaret is in the editor's client pixels.
  void SetPosition(TControl* AEditor, TPoint ACaret);
  void Show();
  void Hide();
  void DoCompletion();

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
  void DoShow() override;

 private:
  void ListDrawItem(TWinControl* AControl, int AIndex, const TRect& ARect, TOwnerDrawState AState);
  void ListKeyDown(TObject* ASender, std::uint16_t& AKey, TShiftState AShift);
  void ListDblClick(void*);
  void ReadItems(TfsScript* AScript, TIxParEntity* AParent);
  bool ReadFilterEx() const;

  TKxListBox* lbCompletion = nullptr;
  TMemo* mmReserved = nullptr;
  std::unique_ptr<TIxPasPar> fIxPasPar;
  String fFilter;
  bool fFindFromBegin = true;
  std::unique_ptr<TStringList> fDataTree;
  Ref<IKxContext> fSiteContext;
  std::int32_t fRequiredWidth = 0;
  std::vector<TIxParEntity*> fEntities;
};

// The kind's caption and colour in the completion list.
String EntityKindCaption(TIxStatementType AKind);
TColor EntityKindColor(TIxStatementType AKind);

void InitializeKxListBox();
void FinalizeKxListBox();

}  // namespace kx
