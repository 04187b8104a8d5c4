/*
 * Drives the script editor's code completion popup: how it filters and paints entities, reads them
 * from a script, places itself and reacts to keys. The fixture owns an editor form, which owns the
 * popup, and fills the popup's parser with three entities; a fake company cache supplies the
 * "FilterEx" setting through a site context. A test typically sets the context, calls
 * CorrrectCompletion to fill the list, and then checks the rows, the recorded drawing or the
 * completion callback. The last test covers the popup's list box class on its own.
 */
#include "controls/fISCodeCompletionForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ControlsTestSupport.h"
#include "fakes/FakeBusinessLayer.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "script/fsClasses.h"
#include "script/fsScript.h"

namespace kx::test {
namespace {

// The company cache's stored "FilterEx", or a failure to load it.
class TFilterExCache : public fakes::TFakeCompanyCache {
 public:
  // Leaves AParams untouched for any other subkey and when no value is stored, so the caller sees
  // a missing setting rather than false.
  void LoadProperties(const String& ASubKey, TKxParameters* AParams) override {
    if (Fail) throw EInvalidOperation(u"settings unavailable");
    if (ASubKey == u"FilterEx" && Value.has_value())
      AParams->GetOrCreateParam(dtBoolean, u"FilterEx")->SetAsBoolean(*Value);
  }
  // Empty means that the setting was never stored, which is a different case from a stored false.
  std::optional<bool> Value;
  bool Fail = false;
};

class CodeComplFormTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    editorForm = std::make_unique<TForm>(nullptr);
    editorForm->SetBounds(100, 100, 400, 300);
    editorForm->Show();
    // Owned by the editor form, so the pointer is valid only until TearDown resets that form.
    form = new TKxCodeComplForm(editorForm.get());
    cache = MakeRef<TFilterExCache>();
    context = MakeRef<fakes::TFakeBusinessContext>(nullptr, cache, u"company");
    // The names are chosen for the filter "sh": ShowMessage and Shape begin with it, Push only
    // contains it.
    AddEntity(stProcedure, u"ShowMessage", u"-sys-");
    AddEntity(stFunction, u"Push", u"Stack");
    AddEntity(stVar, u"Shape", u"");
    // Keeps the last completion so that tests can tell whether one happened and for which row.
    form->OnCompletion = [this](TObject*, TIxParEntity* AEntity, int AIndex) {
      completed = AEntity;
      completedIndex = AIndex;
    };
  }
  void TearDown() override {
    // Destroys the editor form and the popup with it while the UI library is still running.
    editorForm.reset();
    ControlsTest::TearDown();
  }
  TIxParEntity* AddEntity(TIxStatementType AKind, const String& AName, const String& AModule) {
    TIxParEntity* entity = form->Parser()->CreateNewEntity(form->Parser()->RootEntity(), AKind, AName);
    entity->SetModuleName(AModule);
    return entity;
  }
  std::vector<String> Rows() { return form->ListBox()->Items(); }
  // The calls recorded while the list paints.
  std::vector<TCanvasCall> PaintedCalls() {
    auto context = TDeviceContext::Create(form->Width(), form->Height());
    context->SetRecording(true);
    form->PaintTo(context.get(), 0, 0);
    return context->Calls();
  }
  std::unique_ptr<TForm> editorForm;
  TKxCodeComplForm* form = nullptr;
  Ref<TFilterExCache> cache;
  Ref<fakes::TFakeBusinessContext> context;
  TIxParEntity* completed = nullptr;
  int completedIndex = -1;
};

TEST_F(CodeComplFormTest, FilterExFromTheSiteContextLetsTheFilterMatchInsideNames) {
  struct TCase {
    bool WithContext;
    std::optional<bool> FilterEx;
    bool FindFromBegin;
    int Rows;
  };
  // Only a stored true turns off matching from the beginning, and then Push joins the list as the
  // third row. Without a context, without a stored value or with a stored false, just the two
  // names that begin with "sh" remain.
  const TCase cases[] = {{false, true, true, 2}, {true, std::nullopt, true, 2}, {true, false, true, 2},
                         {true, true, false, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << &c - cases);
    cache->Value = c.FilterEx;
    form->SetSiteContext(c.WithContext ? Ref<IKxContext>(context) : nullptr);
    form->CorrrectCompletion(u"sh", u"", u"", 1);
    EXPECT_EQ(form->FindFromBegin(), c.FindFromBegin);
    EXPECT_EQ(form->ListBox()->Count(), c.Rows);
    EXPECT_EQ(form->ListBox()->ItemIndex(), 0);
  }
}

TEST_F(CodeComplFormTest, AFailedCompletionLetsTheNextOneRun) {
  form->SetSiteContext(context);
  // The exception leaves CorrrectCompletion midway. It must not leave the form in a state that
  // blocks the next call, which has to list both rows as usual.
  cache->Fail = true;
  EXPECT_THROW(form->CorrrectCompletion(u"sh", u"", u"", 1), EInvalidOperation);
  cache->Fail = false;
  form->CorrrectCompletion(u"sh", u"", u"", 1);
  EXPECT_EQ(form->ListBox()->Count(), 2);
}

TEST_F(CodeComplFormTest, ReservedWordsAreListedUnderTheirModule) {
  form->AddReserved();
  int reserved = 0;
  // Reserved words are added to the same root list as the fixture's own entities, so they are
  // picked out by kind before counting.
  TIxParEntities& entities = form->Parser()->RootEntity()->KindPars();
  for (int i = 0; i < entities.GetCount(); ++i)
    if (TIxParEntity* entity = entities.GetItem(i); entity->StatementKind() == stReserved) {
      ++reserved;
      EXPECT_EQ(entity->ModuleName(), u"-reserved-");
    }
  EXPECT_EQ(reserved, 41);
  EXPECT_NE(form->FindEntityByName(nullptr, u"Result"), nullptr);
}

TEST_F(CodeComplFormTest, ScriptItemsGetTheirKindsAndConstructorsTheirDeclaration) {
  TfsScript script(nullptr);
  script.AddType(u"Integer", fvtInt, u"");
  // Constructor and Destructor are registered with the same fvtConstructor, so that value alone
  // cannot tell a destructor from a constructor.
  script.AddType(u"Constructor", fvtConstructor, u"");
  script.AddType(u"Destructor", fvtConstructor, u"");
  TfsClassVariable* cls = script.AddClass(&TComponent::StaticClassInfo(), u"", u"", true);
  cls->AddMethod(u"function Create(AOwner: Integer): Constructor", TfsCallMethodEvent());
  cls->AddMethod(u"function Count: Integer", TfsCallMethodEvent());
  cls->AddMethod(u"procedure Clear", TfsCallMethodEvent());
  cls->AddMethod(u"function Free: Destructor", TfsCallMethodEvent());
  form->ReadFromScript(&script);
  TIxParEntity* component = form->FindEntityByName(nullptr, u"TComponent");
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->StatementKind(), stClass);
  struct TCase {
    const char16_t* Name;
    TIxStatementType Kind;
    const char16_t* Param;
  };
  // A method returning Constructor or Destructor is shown with that word in place of "function"
  // and without its return type: "function Free: Destructor" becomes "destructor Free". Ordinary
  // functions and procedures keep their declaration as it was registered.
  const TCase cases[] = {{u"Create", stConstructor, u"constructor Create(AOwner: Integer)"},
                         {u"Count", stFunction, u"function Count: Integer"},
                         {u"Clear", stProcedure, u"procedure Clear"},
                         {u"Free", stDestructor, u"destructor Free"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    TIxParEntity* entity = form->FindEntityByName(component, c.Name);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->StatementKind(), c.Kind);
    EXPECT_EQ(entity->Param(), String(c.Param));
    EXPECT_EQ(entity->ModuleName(), u"-sys-");
  }
  TIxParEntity* integer = form->FindEntityByName(nullptr, u"Integer");
  ASSERT_NE(integer, nullptr);
  EXPECT_EQ(integer->StatementKind(), stType);
}

TEST_F(CodeComplFormTest, KindsHaveTheirCaptionsAndColours) {
  struct TCase {
    TIxStatementType Kind;
    const char16_t* Caption;
    TColor Color;
  };
  // Colours hold blue in the high byte and red in the low one, so 0xFF0000 is blue and 0x000080 a
  // dark red. Kinds without a colour of their own are black, and a kind without a caption reads
  // "unknown".
  const TCase cases[] = {{stFunction, u"function", 0x008000},   {stMethod, u"method", 0x008000},
                         {stFormalParam, u"parameter", 0xFF0000}, {stIndexProperty, u"index prop", 0xFF0000},
                         {stType, u"type", 0x800000},          {stClass, u"class", 0x000080},
                         {stEvent, u"event", 0xFFFF00},        {stEnumVar, u"enum var", 0xFF00FF},
                         {stLocalConst, u"loc const", clBlack}, {stDataField, u"field", clBlack},
                         {stEnumSetVar, u"unknown", clBlack},  {stReserved, u"reserved", clBlack}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Caption));
    EXPECT_EQ(EntityKindCaption(c.Kind), String(c.Caption));
    EXPECT_EQ(EntityKindColor(c.Kind), c.Color);
  }
}

TEST_F(CodeComplFormTest, ARowShowsTheFilterInRedAndTheModuleInGreyItalics) {
  form->SetSiteContext(context);
  cache->Value = true;
  // "us" occurs only inside Push, so the single row depends on the stored true. The name is then
  // drawn in three pieces, "P", "us" and "h", followed by the module.
  form->CorrrectCompletion(u"us", u"", u"", 1);
  ASSERT_EQ(form->ListBox()->Count(), 1);
  form->Show();
  // Clears the selection, so that the row is painted in its normal colours and the unmatched text
  // is clWindowText.
  form->ListBox()->SetItemIndex(-1);
  const std::vector<TCanvasCall> calls = PaintedCalls();
  // Finds a piece by its exact text and gives null if it was never drawn. The result points into
  // calls, which must stay unchanged while it is used.
  auto find = [&](const String& AText) -> const TCanvasCall* {
    for (const TCanvasCall& call : calls)
      if (call.Operation == u"TextOut" && call.Text == AText) return &call;
    return nullptr;
  };
  const TCanvasCall* kind = find(u"function");
  const TCanvasCall* head = find(u"P");
  const TCanvasCall* match = find(u"us");
  const TCanvasCall* rest = find(u"h");
  const TCanvasCall* module = find(u" (Stack)");
  ASSERT_TRUE(kind && head && match && rest && module);
  EXPECT_EQ(kind->FontColor, 0x008000);
  EXPECT_EQ(match->FontColor, 0x0000FF);
  EXPECT_TRUE(match->FontStyle.Contains(fsBold));
  EXPECT_EQ(rest->FontColor, clWindowText);
  EXPECT_EQ(module->FontColor, 0x808080);
  EXPECT_TRUE(module->FontStyle.Contains(fsItalic));
}

TEST_F(CodeComplFormTest, SystemAndReservedEntitiesHaveNoModuleSuffix) {
  form->AddReserved();
  // Lists ShowMessage, whose module is "-sys-". A suffix for it would be drawn as " (-sys-)", so
  // no drawn text may contain "(-".
  form->CorrrectCompletion(u"Sho", u"", u"", 1);
  form->Show();
  for (const TCanvasCall& call : PaintedCalls()) EXPECT_EQ(call.Text.find(u"(-"), String::npos) << StringToUtf8(call.Text);
}

TEST_F(CodeComplFormTest, AWideRowWidensTheFormUpToAThousandPixels) {
  TIxParEntity* wide = AddEntity(stVar, u"Wide", u"");
  // Four hundred wide letters need more than 1000 pixels, which takes the row past the limit.
  wide->SetEnumPar(String(400, u'W'));
  form->CorrrectCompletion(u"Wide", u"", u"", 1);
  form->Show();
  (void)PaintedCalls();
  // Read only after the list has been painted once; the recorded calls themselves are not needed.
  // Both the required and the actual width stop at the limit.
  EXPECT_EQ(form->RequiredWidth(), 1000);
  EXPECT_EQ(form->Width(), 1000);
}

TEST_F(CodeComplFormTest, ThePopupStaysOnTheScreen) {
  TMonitor* monitor = Screen()->PrimaryMonitor();
  auto* editor = new TPanel(editorForm.get());
  editor->SetParent(editorForm.get());
  editor->SetBounds(0, 0, 300, 200);
  // Expected positions are counted from a point 18 pixels below the editor's top, so a caret at
  // (40, 30) puts the popup 40 right of and 30 below that point.
  const TPoint origin = editor->ClientToScreen(Point(0, 18));
  struct TCase {
    TPoint Caret;
    int Left;
    int Top;
  };
  // Puts the caret 100 pixels from the right edge of the monitor, too close for the popup, which
  // therefore opens 320 pixels to the left of it. The bottom case works the same way, with the
  // popup moved up by 256.
  const int nearRight = monitor->Width() - origin.X - 100;
  const int nearBottom = monitor->Height() - origin.Y - 100;
  const TCase cases[] = {{{40, 30}, origin.X + 40, origin.Y + 30},
                         {{nearRight, 30}, origin.X + nearRight - 320, origin.Y + 30},
                         {{40, nearBottom}, origin.X + 40, origin.Y + nearBottom - 256}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << &c - cases);
    form->SetPosition(editor, c.Caret);
    EXPECT_EQ(form->Left(), c.Left);
    EXPECT_EQ(form->Top(), c.Top);
  }
}

TEST_F(CodeComplFormTest, TabEnterAndADoubleClickCompleteEscapeHides) {
  int keyPresses = 0;
  // Counts carriage returns alone; other characters add nothing.
  form->OnKeyPress = [&](TObject*, char16_t& AKey) { keyPresses += AKey == u'\r'; };
  struct TCase {
    std::uint16_t Key;
    bool Completes;
  };
  for (const TCase c : {TCase{VK_TAB, true}, TCase{VK_RETURN, true}, TCase{VK_ESCAPE, false}}) {
    SCOPED_TRACE(c.Key);
    completed = nullptr;
    // "Sh" leaves two rows, ShowMessage and Shape, so that row 1 can be selected and is distinct
    // from the default row 0.
    form->CorrrectCompletion(u"Sh", u"", u"", 1);
    form->Show();
    form->ListBox()->SetItemIndex(1);
    std::uint16_t key = c.Key;
    // Calls the list's handler directly, so the outcome does not depend on which window has the
    // focus. The key is passed as a variable because the handler takes it by reference.
    form->ListBox()->OnKeyDown(form->ListBox(), key, {});
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(completed != nullptr, c.Completes);
    if (c.Completes) EXPECT_EQ(completedIndex, 1);
  }
  form->Show();
  form->ListBox()->SetItemIndex(0);
  form->ListBox()->DblClick();
  // The single carriage return comes from the double click: completing by Tab or Enter above did
  // not raise OnKeyPress.
  EXPECT_EQ(keyPresses, 1);
  EXPECT_EQ(completedIndex, 0);
  EXPECT_FALSE(form->Visible());
}

TEST_F(CodeComplFormTest, AMultiSelectListKeepsItsSelectionWhenItsWindowIsRecreated) {
  auto* list = new TKxListBox(editorForm.get());
  list->SetParent(editorForm.get());
  list->SetMultiSelect(true);
  for (const char16_t* item : {u"a", u"b", u"c", u"d"}) list->AddItem(item);
  list->SetSelected(1, true);
  list->SetSelected(3, true);
  // Makes sure there is a window for RecreateWnd to drop. The second call builds the new one,
  // whose selection is then checked.
  list->HandleNeeded();
  list->RecreateWnd();
  list->HandleNeeded();
  EXPECT_TRUE(list->Selected(1));
  EXPECT_TRUE(list->Selected(3));
  EXPECT_EQ(list->SelCount(), 2);
  // The platform's own list forgets it.
  auto* plain = new TListBox(editorForm.get());
  plain->SetParent(editorForm.get());
  plain->SetMultiSelect(true);
  plain->AddItem(u"a");
  plain->SetSelected(0, true);
  plain->HandleNeeded();
  plain->RecreateWnd();
  plain->HandleNeeded();
  // With the same steps the plain list comes back with nothing selected, so the selection kept
  // above is the work of TKxListBox.
  EXPECT_EQ(plain->SelCount(), 0);
}

}  // namespace
}  // namespace kx::test
