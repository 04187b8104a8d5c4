/*
 * Tests a popup that offers a roll's proposals for typed text. UpdateWhisperer asks the roll for
 * items, fills the list box, keeps or resets the chosen row and sizes the popup; painting, keys
 * and clicks then work on that list. The fake roll answers from a vector the test fills, notes the
 * texts it was asked for and can run a hook in the middle of an answer. The popup fetches the roll
 * through a callback, so tests may change the roll's answers between two refills.
 */
#include "dialogs/uKxRollComboEditPopup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "core/uCoreFunc.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::roll_popup {
namespace {

// A proposal with every part a roll may fill.
class Item : public TKxInterfacedObject, public IKxWhispererItem {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxWhispererItem)
 public:
  Item(String AID, String ACaption, String ASecondary = String(), String AHeader = String(), bool AError = false)
      : id(std::move(AID)), caption(std::move(ACaption)), secondary(std::move(ASecondary)),
        header(std::move(AHeader)), error(AError) {
    // The counter is shared by the items of the whole run, so two items with the same id and
    // caption still differ in identification: the first is item1, the next item2.
    static int counter = 0;
    identification = u"item" + IntToStr(++counter);
  }
  String ClassName() const override { return u"Item"; }
  String GetIdentification() override { return identification; }
  String GetID() override { return id; }
  String GetCaption() override { return caption; }
  String GetSecondaryRow() override { return secondary; }
  bool GetHasSecondaryRow() override { return !secondary.empty(); }
  String GetHaderCaption() override { return header; }
  bool GetIsError() override { return error; }
  String GetClassIdentification() override { return u"Item"; }
  String identification, id, caption, secondary, header;
  bool error;
};

class WhisperRoll : public TKRLInterfacedObject, public IKxRoll {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxRoll)
 public:
  String ClassName() const override { return u"WhisperRoll"; }
  Ref<IKxSite> GetRollSite() override { return nullptr; }
  void SetRollSite(const Ref<IKxSite>&) override {}
  TGUID SiteClassID() override { return TGUID{}; }
  std::int32_t GetMask() override { return 0; }
  bool HasSiteCaching() override { return false; }
  bool HasWhisperer() override { return true; }
  Ref<IKxWhispererItems> GetWhispererItems(const String& AText, bool, IKxBusinessObject*) override {
    // The text is noted before the hook runs, so a nested request that got through to the roll
    // would show up as a second entry.
    Asked.push_back(AText);
    if (OnAsk) OnAsk();
    auto items = MakeRef<TKxWhispererItems>();
    for (const Ref<Item>& item : Items) items->Add(Ref<IKxWhispererItem>(static_cast<IKxWhispererItem*>(item.get())));
    if (!Searched.empty()) {
      items->SetUseActuallySearched(true);
      items->SetActuallySearched(Searched);
    }
    return items;
  }
  std::int32_t GetWhispererMinWidth() override { return 280; }
  bool HasOnlyAutoCompleteDataSource() override { return OnlyAutoComplete; }
  std::vector<Ref<Item>> Items;
  std::vector<String> Asked;
  std::function<void()> OnAsk;
  String Searched;
  bool OnlyAutoComplete = false;
};

class PopupTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 320, 240);
    fForm->Show();
    fPopup = new TKxRollComboEditPopup(fForm.get());
    // The height of 50 is a starting value that the test without proposals expects to find
    // unchanged.
    fPopup->SetBounds(10, 40, 200, 50);
    fRoll = MakeRef<WhisperRoll>();
    fPopup->SetOnGetRollEvent([this] { return Ref<IKxRoll>(static_cast<IKxRoll*>(fRoll.get())); });
    fPopup->SetOnSetTextToEditEvent([this](TObject*, const String& AText) { fSetTexts.push_back(AText); });
  }
  void TearDown() override {
    // The form goes first and takes the popup it owns with it, while the environment set up by the
    // base class is still there.
    fForm.reset();
    DialogsTest::TearDown();
  }
  void Fill(int ACount) {
    fRoll->Items.clear();
    // Ids count from 1 and captions from 0: Fill(8) gives 0000000001 with Entry 0 up to 0000000008
    // with Entry 7. The nine fixed zeros make ten characters for counts up to 9.
    for (int i = 0; i < ACount; ++i)
      fRoll->Items.push_back(MakeRef<Item>(u"000000000" + IntToStr(i + 1), u"Entry " + IntToStr(i)));
  }
  TKxPopupRollListBox* List() { return fPopup->Control(); }
  // The calls of painting the list, recorded.
  std::vector<TCanvasCall> PaintCalls() {
    auto context = TDeviceContext::Create(List()->Width(), List()->Height());
    // Recording has to be switched on before PaintTo, since the calls are read back from this
    // context afterwards.
    context->SetRecording(true);
    List()->PaintTo(context.get(), 0, 0);
    return context->Calls();
  }
  std::vector<TCanvasCall> TextCalls() {
    std::vector<TCanvasCall> texts;
    for (const TCanvasCall& call : PaintCalls())
      if (!call.Text.empty()) texts.push_back(call);
    return texts;
  }

  std::unique_ptr<TForm> fForm;
  TKxRollComboEditPopup* fPopup = nullptr;
  Ref<WhisperRoll> fRoll;
  std::vector<String> fSetTexts;
};

TEST_F(PopupTest, ARefillKeepsTheRowAndSizesThePopupForSixEntries) {
  Fill(8);
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"En", nullptr));
  EXPECT_EQ(fPopup->ItemCount(), 8);
  EXPECT_EQ(List()->ItemIndex(), 0);
  // A plain entry is as high as the normal font plus 10. Were that font 15 high, a row would take
  // 25 and the popup 6 * 25 + 4 = 154 for eight entries, but 54 for two.
  const int row = List()->NormalHeightFont() + 10;
  EXPECT_EQ(fPopup->Height(), 6 * row + 4);
  EXPECT_EQ(List()->FilterText(), u"En");

  List()->SetItemIndex(3);
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"Ent", nullptr));
  EXPECT_EQ(List()->ItemIndex(), 3);
  // Fewer entries than the old row: back to the first.
  Fill(2);
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"Entr", nullptr));
  EXPECT_EQ(List()->ItemIndex(), 0);
  EXPECT_EQ(fPopup->Height(), 2 * row + 4);
}

TEST_F(PopupTest, ARefillWithoutProposalsLeavesTheListEmptyAndTheHeightAlone) {
  Fill(0);
  EXPECT_FALSE(fPopup->UpdateWhisperer(u"xyz", nullptr));
  EXPECT_EQ(fPopup->ItemCount(), 0);
  EXPECT_EQ(fPopup->Height(), 50);
}

TEST_F(PopupTest, ARefillWhileOneRunsAnswersFalseAndChangesNothing) {
  Fill(3);
  // Starts as true, so that the later check proves the hook ran and got false back. The nested
  // call has to end before it reaches the roll, which is why Asked holds nothing but the outer
  // text.
  bool inner = true;
  fRoll->OnAsk = [&] {
    fRoll->OnAsk = nullptr;
    inner = fPopup->UpdateWhisperer(u"again", nullptr);
  };
  EXPECT_TRUE(fPopup->UpdateWhisperer(u"En", nullptr));
  EXPECT_FALSE(inner);
  EXPECT_EQ(fRoll->Asked, (std::vector<String>{u"En"}));
  EXPECT_EQ(fPopup->ItemCount(), 3);
}

TEST_F(PopupTest, EntriesAreMeasuredByTheirParts) {
  fRoll->Items = {MakeRef<Item>(u"0000000001", u"Plain"), MakeRef<Item>(u"0000000002", u"Two rows", u"second"),
                  MakeRef<Item>(u"0000000003", u"Headed", u"", u"Meny"),
                  MakeRef<Item>(u"0000000004", u"All", u"second", u"Meny")};
  const int normal = List()->NormalHeightFont();
  const int small = List()->SmallHeightFont();
  ASSERT_GT(normal, small);
  struct Case {
    bool OnlyAutoComplete;
    std::vector<int> Heights;
  };
  // With a normal font of 15 and a small one of 12 the first case gives 25, 37, 40 and 52: a
  // second row adds the small font's height, a header band that height plus 3. The popup is then
  // 154 + 4 = 158 high. In the second case the headers count for nothing, so the rows are 25, 37,
  // 25 and 37 and the popup is 128 high.
  const Case cases[] = {
      {false, {normal + 10, normal + 10 + small, normal + 10 + small + 3, normal + 10 + small + small + 3}},
      // A roll that only completes shows no header bands.
      {true, {normal + 10, normal + 10 + small, normal + 10, normal + 10 + small}},
  };
  for (const Case& c : cases) {
    fRoll->OnlyAutoComplete = c.OnlyAutoComplete;
    ASSERT_TRUE(fPopup->UpdateWhisperer(u"x", nullptr));
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(List()->Perform(LB_GETITEMHEIGHT, static_cast<WPARAM>(i)), c.Heights[static_cast<std::size_t>(i)]);
      sum += c.Heights[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(fPopup->Height(), sum + 4);
    // The rows stand where their heights put them.
    EXPECT_EQ(List()->ItemRect(2).Top, c.Heights[0] + c.Heights[1]);
    EXPECT_EQ(List()->ItemAtPos(Point(5, c.Heights[0] + 1)), 1);
  }
}

// The rows' points and offsets are for 96 pixels per inch: on a denser screen the text is larger
// and the padding of 10 pixels grows with it.
TEST_F(PopupTest, RowsAreMeasuredAtTheListsDensity) {
  int normalAt96 = 0;
  // 96 has to come first, because its round sets the base height that the other two are compared
  // with.
  for (int ppi : {96, 144, 192}) {
    SCOPED_TRACE(ppi);
    // The density is set before the form is made, so that the form, the popup and its list are
    // created at it. The fixture's form already exists and cannot serve here.
    SetPixelsPerInch(ppi);
    TForm form(nullptr);
    form.SetBounds(0, 0, 320, 240);
    form.Show();
    auto* popup = new TKxRollComboEditPopup(&form);
    popup->SetBounds(10, 40, 200, 50);
    popup->SetOnGetRollEvent([this] { return Ref<IKxRoll>(static_cast<IKxRoll*>(fRoll.get())); });
    Fill(3);
    ASSERT_TRUE(popup->UpdateWhisperer(u"En", nullptr));
    TKxPopupRollListBox* list = popup->Control();
    const int normal = list->NormalHeightFont();
    if (ppi == 96) normalAt96 = normal;
    // Integer arithmetic with a tolerance of a fifth: at 144 the font must reach 1.2 times its
    // height at 96, at 192 1.6 times. For a height of 15 that is 18 and 24. The padding checked
    // next is exact: 10, 15 and 20 pixels.
    EXPECT_GE(normal * 96, normalAt96 * ppi * 8 / 10) << "the text grows with the density";
    EXPECT_EQ(list->Perform(LB_GETITEMHEIGHT, 0), normal + 10 * ppi / 96);
  }
}

TEST_F(PopupTest, WithoutASelectionTheValueIsTheEmptyIdentifier) {
  Fill(2);
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"En", nullptr));
  Ref<IKxWhispererItem> item;
  ASSERT_TRUE(Supports<IKxWhispererItem>(fPopup->GetValue(), item));
  EXPECT_EQ(item->GetID(), u"0000000001");
  // Index -1 clears the selection. GetValue still hands out an item then, so the caller gets an
  // object to ask and not a null value.
  List()->SetItemIndex(-1);
  ASSERT_TRUE(Supports<IKxWhispererItem>(fPopup->GetValue(), item));
  EXPECT_EQ(item->GetID(), u"0000000000");
  EXPECT_EQ(item->GetCaption(), u"");
}

TEST_F(PopupTest, KeysMoveTheListOrGoToTheEdit) {
  Fill(8);
  fRoll->Items[1]->id = u"0000000000";  // an error row
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"En", nullptr));
  fPopup->Show(Point(10, 40));
  // The 280 comes from the roll's minimum width, which beats the 200 set in SetUp.
  EXPECT_EQ(fPopup->Width(), 280);
  struct Case {
    std::uint16_t Key;
    TShiftState Shift;
    int Index;       // the row after the key
    bool Swallowed;  // the edit does not see the key
  };
  // The cases build on each other, since the row carries over: Down goes from 0 to 1, Left, Right
  // and Home leave it there, Ctrl+End jumps to 7, Ctrl+Home back to 0, and Up stops at 0. A
  // swallowed key comes back as 0; Down moves the list and is still passed on to the edit.
  const Case cases[] = {
      {VK_DOWN, {}, 1, false}, {VK_LEFT, {}, 1, false},       {VK_RIGHT, {}, 1, false},
      {VK_HOME, {}, 1, false}, {VK_END, {ssCtrl}, 7, true},   {VK_HOME, {ssCtrl}, 0, true},
      {VK_UP, {}, 0, false},
  };
  for (const Case& c : cases) {
    std::uint16_t key = c.Key;
    fPopup->KeyDown(key, c.Shift);
    EXPECT_EQ(List()->ItemIndex(), c.Index) << c.Key;
    EXPECT_EQ(key == 0, c.Swallowed) << c.Key;
  }
  EXPECT_TRUE(fSetTexts.empty());
  // End copies the chosen caption into the edit and lets the edit move its caret.
  std::uint16_t key = VK_END;
  fPopup->KeyDown(key, {});
  EXPECT_EQ(key, VK_END);
  EXPECT_EQ(fSetTexts, (std::vector<String>{u"Entry 0"}));
  // ... but never the caption of a row without an object.
  List()->SetItemIndex(1);
  fPopup->KeyDown(key, {});
  EXPECT_EQ(fSetTexts.size(), 1u);
  EXPECT_TRUE(fPopup->Visible());
}

TEST_F(PopupTest, AClickOnARowChoosesItAndClosesAccepting) {
  Fill(4);
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"En", nullptr));
  fPopup->Show(Point(10, 40));
  std::vector<bool> closes;
  fPopup->OnCloseUp = [&closes](bool AAccept) { closes.push_back(AAccept); };
  const TRect row = List()->ItemRect(2);
  // Pressing the button is enough: the row is chosen and the popup closes accepting before a
  // release arrives. The 4 pixels keep the point off the row's edges.
  List()->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(row.Left + 4, row.Top + 4));
  EXPECT_EQ(List()->ItemIndex(), 2);
  EXPECT_EQ(closes, (std::vector<bool>{true}));
  // Below the last row nothing is chosen and nothing closes.
  List()->Perform(WM_LBUTTONUP, 0, MakeLParam(4, List()->ClientHeight() - 1));
  EXPECT_EQ(closes.size(), 1u);
  EXPECT_EQ(List()->ItemIndex(), 2);
}

TEST_F(PopupTest, TypedWordsAreCutOutWithoutDiacriticsOrCase) {
  struct Part {
    String Text;
    bool Bold;
  };
  struct Case {
    String Filter;
    String Text;
    std::vector<Part> Parts;
  };
  // The pieces keep the spelling of the text, not of the filter. For "ces kor" on "Koruna česká",
  // kor matches at 0 and gives "Kor"; the next match is ces at 7, so "una " stays plain, "čes" is
  // bold and the rest, "ká", is plain. For "eu euro" on "Euro EU" both words match at 0, and euro
  // wins because it stands later in the filter.
  const Case cases[] = {
      {u"ces kor", u"Koruna česká", {{u"Kor", true}, {u"una ", false}, {u"čes", true}, {u"ká", false}}},
      {u"", u"Koruna", {{u"Koruna", false}}},
      // The earliest match wins; at the same place the later word of the filter.
      {u"run k", u"Koruna", {{u"K", true}, {u"o", false}, {u"run", true}, {u"a", false}}},
      {u"eu euro", u"Euro EU", {{u"Euro", true}, {u" ", false}, {u"EU", true}}},
      {u"euro eu", u"Euro EU", {{u"Eu", true}, {u"ro ", false}, {u"EU", true}}},
      // Two spaces make an empty word, which matches nothing.
      {u"a  b", u"xyz", {{u"xyz", false}}},
  };
  for (const Case& c : cases) {
    const auto parts = TKxPopupRollListBox::SplitHighlighted(c.Text, TKxPopupRollListBox::FilterWords(c.Filter));
    ASSERT_EQ(parts.size(), c.Parts.size()) << std::string(c.Filter.begin(), c.Filter.end());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].Text, c.Parts[i].Text);
      EXPECT_EQ(parts[i].Bold, c.Parts[i].Bold);
    }
  }
}

TEST_F(PopupTest, TheListDrawsMatchesBoldErrorsRedAndItalicsWhileLoading) {
  fRoll->Items = {MakeRef<Item>(u"0000000001", u"Koruna česká", u"CZK kor"),
                  MakeRef<Item>(u"0000000000", u"Kor nenájdená", u"", u"", true)};
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"kor", nullptr));
  auto texts = TextCalls();
  // Returns a pointer into texts, so a result is good only until texts is assigned again; the
  // checks on it are finished before the loading part paints anew.
  auto find = [&texts](StringView AText) -> const TCanvasCall* {
    for (const TCanvasCall& call : texts)
      if (call.Text == AText) return &call;
    return nullptr;
  };
  ASSERT_NE(find(u"Kor"), nullptr);
  EXPECT_TRUE(find(u"Kor")->FontStyle.Contains(fsBold));
  EXPECT_FALSE(find(u"una česká")->FontStyle.Contains(fsBold));
  EXPECT_TRUE(find(u"kor")->FontStyle.Contains(fsBold));  // the second row
  // The error row: red, whole, not highlighted.
  const TCanvasCall* error = find(u"Kor nenájdená");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->FontColor, clRed);
  EXPECT_FALSE(error->FontStyle.Contains(fsBold));

  // Loading changes the font style without a refill: the same rows are painted in italics until
  // StopUpdateWhisperer, then upright again.
  fPopup->StartUpdateWhisperer();
  EXPECT_TRUE(List()->IsLoading());
  texts = TextCalls();
  for (const TCanvasCall& call : texts) EXPECT_TRUE(call.FontStyle.Contains(fsItalic));
  fPopup->StopUpdateWhisperer();
  texts = TextCalls();
  for (const TCanvasCall& call : texts) EXPECT_FALSE(call.FontStyle.Contains(fsItalic));
}

TEST_F(PopupTest, TheRollsSearchedTextIsHighlightedInsteadOfTheTyped) {
  fRoll->Items = {MakeRef<Item>(u"0000000001", u"Koruna česká")};
  fRoll->Searched = u"česká";
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"ceska", nullptr));
  EXPECT_EQ(List()->FilterText(), u"česká");
}

TEST_F(PopupTest, RendersProposalsWithHeadersSecondRowsAndHighlights) {
  fRoll->Items = {MakeRef<Item>(u"0000000001", u"Koruna česká", u"CZK · Česká republika", u"Meny"),
                  MakeRef<Item>(u"0000000002", u"Euro", u"EUR · eurozóna"),
                  MakeRef<Item>(u"0000000003", u"Kuna chorvátska", u"HRK · zrušená"),
                  MakeRef<Item>(u"0000000000", u"Ďalšie meny sa nenašli", u"", u"", true)};
  ASSERT_TRUE(fPopup->UpdateWhisperer(u"ces kor", nullptr));
  fPopup->Show(Point(10, 40));
  Application()->ProcessMessages();
  // With KX_RENDER_KEEP set, the picture goes to that directory and can be looked at after the
  // run; otherwise it goes to the test's temporary directory. The test checks that the file is
  // there, not what it shows.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-roll-combo-edit-popup.png";
  RenderFormToPng(*fPopup, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test::roll_popup
