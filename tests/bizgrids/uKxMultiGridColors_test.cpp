/*
 * Checks which colours the multi grid takes for rows, headers, lines and frames, and when a wait
 * window board may be replaced for a while. The colour tests register a style manager that numbers
 * the names it is asked for, so a returned colour can be turned back into its name. One table of
 * row states runs twice, under a custom style and with plain system colours. The board tests put a
 * known board into the shared wait window manager, try an override in a modal or modeless context,
 * and look at the active board after each restore.
 */
#include "bizgrids/uKxMultiGridColors.h"

#include "bizgrids/uKxMultiGrid.h"

#include <gtest/gtest.h>

#include <vector>

#include "../controls/StyledControlsTest.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uWaitWin.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/gfx/Themes.h"

namespace kx::test {
namespace {

// Answers every colour name with its own number, so that a colour tells which name was asked.
class TNamingStyleManager : public TFakeStyleManager {
 public:
  // Numbers start at 1, so 0 never stands for a name. The first name asked for gets 1, the next
  // new one 2, and asking for the first again gives 1.
  TColor GetTOLLANColor(StringView AColorName) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == AColorName) return static_cast<TColor>(i + 1);
    names.emplace_back(AColorName);
    return static_cast<TColor>(names.size());
  }
  // The reverse of GetTOLLANColor. A 0 or a number beyond the list gives "?", so a colour that did
  // not come from this manager fails the comparison with a readable value.
  String NameOf(TColor AColor) const {
    const auto index = static_cast<std::size_t>(AColor);
    return index >= 1 && index <= names.size() ? names[index - 1] : u"?";
  }
  std::vector<String> names;
};

class KxMultiGridColorsTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fNaming = MakeRef<TNamingStyleManager>();
    // The base SetUp has to run first, because fContext is used here. The cast hands over the
    // pointer of the very interface that the IID names, while fNaming stays with the test to look
    // the names up.
    fContext->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fNaming.get())));
  }
  Ref<TNamingStyleManager> fNaming;
};

struct RowCase {
  // The order differs from GetColorsForRow, which takes focused before active and forcedRO before
  // gap. A row starting {false, true, false, true} is therefore an editable grid with an active,
  // unfocused, selected row.
  bool readOnly, active, focused, selected, gap, forcedRO;
  const char16_t* state;  // custom style: the acl_ pair, "…Back" and "…Font"
  TColor font, brush;     // system colours
};

// Joins the fixture with the parameter source, so that each RowCase passes through both TEST_P
// bodies with a freshly registered style manager.
class KxMultiGridRowColors : public KxMultiGridColorsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(KxMultiGridRowColors, CustomStyleNamesThePair) {
  const RowCase& c = GetParam();
  UseCustomStyle();
  TColor brush = 0, pen = 0, font = 0;
  TKxMultiGridColors::GetColorsForRow(c.readOnly, c.focused, c.active, c.selected, c.forcedRO, c.gap, brush, pen, font);
  String state = c.state;
  // Forced read-only counts only for the current row of an editable grid, and there the selection
  // no longer matters, only the focus. The table leaves the state of those rows empty. Where the
  // grid is read-only or the row is not current, the flag changes nothing and the name from the
  // table stands.
  if (c.active && !c.readOnly && c.forcedRO)
    state = c.focused ? u"ActiveRecordEditReadOnlyHavingFocus" : u"ActiveRecordEditReadOnlyWithoutFocus";
  EXPECT_EQ(fNaming->NameOf(brush), u"acl_" + state + u"Back");
  EXPECT_EQ(fNaming->NameOf(font), u"acl_" + state + u"Font");
  // The pen depends on nothing but the read-only flag of the grid, whatever the state of the row.
  EXPECT_EQ(fNaming->NameOf(pen), c.readOnly ? u"acl_ActiveRecordEditReadOnlyWithoutFocusBack"
                                             : u"acl_ActiveSelectedRecordWithoutFocusBack");
}

TEST_P(KxMultiGridRowColors, SystemColoursWithoutCustomStyle) {
  const RowCase& c = GetParam();
  TColor brush = 0, pen = 0, font = 0;
  TKxMultiGridColors::GetColorsForRow(c.readOnly, c.focused, c.active, c.selected, c.forcedRO, c.gap, brush, pen, font);
  // The system style translates the focused current row of a read-only grid.
  const bool translated = c.readOnly && c.active && c.focused;
  // The first table row is compared with the colour that StyleServices gives for clHighlightText.
  // The third has no focus, so it is compared with the constant clWindowText itself.
  EXPECT_EQ(font, translated ? StyleServices().GetSystemColor(c.font) : c.font);
  EXPECT_EQ(brush, translated ? StyleServices().GetSystemColor(c.brush) : c.brush);
  EXPECT_EQ(pen, c.readOnly ? clBtnFace : cl3DLight);
}

// The state name serves the custom style and the last two colours serve the system style, and the
// two need not agree. The first editable row, a selected gap, is named like an unselected row
// under the custom style but keeps clInactiveCaption, the brush of a selected one, in system
// colours.
INSTANTIATE_TEST_SUITE_P(
    Rows, KxMultiGridRowColors,
    ::testing::Values(
        // read-only grid
        RowCase{true, true, true, true, false, false, u"ActiveSelectedRecordHavingFocus", clHighlightText, clHighlight},
        RowCase{true, true, true, false, true, false, u"ActiveRecordHavingFocus", clHighlightText, clHighlight},
        RowCase{true, true, false, true, false, false, u"ActiveSelectedRecordWithoutFocus", clWindowText, cl3DLight},
        RowCase{true, true, false, false, false, true, u"ActiveRecordWithoutFocus", clWindowText, cl3DLight},
        RowCase{true, false, true, true, false, false, u"InactiveSelectedRecordHavingFocus", clInactiveCaptionText,
                clInactiveCaption},
        RowCase{true, false, false, false, false, false, u"InactiveRecordWithoutFocus", clWindowText, cl3DLight},
        // editable grid: the gap of the current row ignores the selection under a custom style
        RowCase{false, true, true, true, true, false, u"ActiveRecordHavingFocus", clWindowText, clInactiveCaption},
        RowCase{false, true, true, true, false, false, u"ActiveSelectedRecordHavingFocus", clWindowText,
                clInactiveCaption},
        RowCase{false, true, true, false, false, false, u"ActiveRecordHavingFocus", clWindowText, clWindow},
        RowCase{false, true, false, true, false, false, u"ActiveSelectedRecordWithoutFocus", clWindowText,
                clInactiveCaption},
        RowCase{false, true, false, false, true, false, u"ActiveRecordWithoutFocus", clWindowText, clWindow},
        // forced read-only current row: cl3DLight whatever the selection
        RowCase{false, true, true, true, false, true, u"", clWindowText, cl3DLight},
        RowCase{false, true, false, false, false, true, u"", clWindowText, cl3DLight},
        // other rows
        RowCase{false, false, true, true, false, false, u"InactiveSelectedRecordHavingFocus", clInactiveCaptionText,
                clInactiveCaption},
        RowCase{false, false, false, true, false, false, u"InactiveSelectedRecordWithoutFocus", clInactiveCaptionText,
                clInactiveCaption},
        RowCase{false, false, true, false, false, true, u"InactiveRecordWithoutFocus", clWindowText, clWindow}));

TEST_F(KxMultiGridColorsTest, FramesHeadersLinesAndBackground) {
  // This has to be asked before UseCustomStyle, since the same call gives a named style colour
  // afterwards.
  EXPECT_EQ(TKxMultiGridColors::GetColorForHorizontalLineRow(true), clBtnShadow);
  UseCustomStyle();
  // The colours are fetched while this array is being filled, so the custom style must already be
  // on. For the header font both flags must be true to get the hot colour; one alone gives the
  // standard one.
  const struct {
    TColor color;
    const char16_t* name;
  } cases[] = {
      {TKxMultiGridColors::GetBackgroundColor(), u"acl_GridBackgroundColor"},
      {TKxMultiGridColors::GetColorForHorizontalLineRow(true), u"acl_MultiGridExtLineColor"},
      {TKxMultiGridColors::GetColorForHorizontalLineRow(false), u"acl_GridLineColor"},
      {TKxMultiGridColors::GetFocusedRowFrameColor(true), u"acl_ActiveFrameAroundRecordHavingFocus"},
      {TKxMultiGridColors::GetFocusedRowFrameColor(false), u"acl_InactiveFrameAroundRecordHavingFocus"},
      {TKxMultiGridColors::GetHeaderFontColor(true, true), u"acl_MultigridHotHeaderFont"},
      {TKxMultiGridColors::GetHeaderFontColor(false, true), u"acl_MultigridStandardHeaderFont"},
      {TKxMultiGridColors::GetHeaderFontColor(true, false), u"acl_MultigridStandardHeaderFont"},
  };
  // The names can be looked up after all colours are fetched, because the list in the style
  // manager only grows and a number keeps its meaning.
  for (const auto& c : cases) EXPECT_EQ(fNaming->NameOf(c.color), c.name);
  // The grid reaches them as its own.
  EXPECT_EQ(TKxMultiGrid::TKxMultiGridColors::GetBackgroundColor(), TKxMultiGridColors::GetBackgroundColor());
}

// ---- Exchange board ----

class BoardContext : public fakes::TFakeBusinessContext, public IKxContextItems {
  KX_IMPLEMENTS(fakes::TFakeBusinessContext, IKxContextItems)
 public:
  BoardContext() : TFakeBusinessContext(nullptr, nullptr, u"board") {}
  // Only the site container service is answered. Whether it yields an object is what tells the
  // exchange code which kind of context it has.
  Ref<IInterface> GetService(const TGUID& AServiceID) override {
    return AServiceID == SID_KxSiteContainerProvider ? item : nullptr;
  }
  // Null makes the context count as modal, and a set item makes it modeless.
  Ref<IInterface> item;
};

class KxExchangeWaitWinBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    fOriginal = MakeRef<TKxWaitWinBoard>();
    fOther = MakeRef<TKxWaitWinBoard>();
    WaitWinManager()->SetBoard(fOriginal, true);
    fContext = MakeRef<BoardContext>();
  }
  // The manager is shared beyond this fixture, so the board is taken out again and cannot reach
  // the next test.
  void TearDown() override { WaitWinManager()->SetBoard(nullptr, true); }
  // The raw pointer serves only to compare identities; the tests never call through it.
  IKxWaitWinBoard* Active() { return WaitWinManager()->GetActiveBoard().get(); }
  void Modeless() { fContext->item = Ref<IInterface>(static_cast<IKxWaitWinBoard*>(fOther.get())); }

  Ref<IKxWaitWinBoard> fOriginal;
  Ref<IKxWaitWinBoard> fOther;
  Ref<BoardContext> fContext;
};

TEST_F(KxExchangeWaitWinBoard, ReplacesOnlyInTheKindOfContextItWasSetUpFor) {
  const struct {
    TKxExchangeWaitWinBoard::TKxForModalStatus status;
    bool modeless;
    bool replaces;
  } cases[] = {
      {TKxExchangeWaitWinBoard::fmsNone, false, false},   {TKxExchangeWaitWinBoard::fmsAny, false, true},
      {TKxExchangeWaitWinBoard::fmsAny, true, true},      {TKxExchangeWaitWinBoard::fmsModal, false, true},
      {TKxExchangeWaitWinBoard::fmsModal, true, false},   {TKxExchangeWaitWinBoard::fmsModeless, false, false},
      {TKxExchangeWaitWinBoard::fmsModeless, true, true},
  };
  for (const auto& c : cases) {
    // Doubling the status leaves room for the flag, so every pair has its own number: a status of
    // value 3 traces as 6 when modal and 7 when modeless.
    SCOPED_TRACE(static_cast<int>(c.status) * 2 + c.modeless);
    // The context is shared by all passes, so an item set by an earlier modeless case must be
    // cleared first.
    fContext->item = nullptr;
    if (c.modeless) Modeless();
    TKxExchangeWaitWinBoard board;
    board.Init(Ref<IKxContext>(fContext.get()), c.status);
    EXPECT_EQ(board.OverrideBoard(fOther), c.replaces);
    EXPECT_EQ(Active(), c.replaces ? fOther.get() : fOriginal.get());
    // Restore is called even where nothing was replaced, and then it must leave the original board
    // alone.
    board.RestoreBoard();
    EXPECT_EQ(Active(), fOriginal.get());
  }
}

TEST_F(KxExchangeWaitWinBoard, RestoreAfterAnOverrideThatReplacedNothingKeepsTheOpenReplacement) {
  TKxExchangeWaitWinBoard board;
  board.Init(Ref<IKxContext>(fContext.get()), TKxExchangeWaitWinBoard::fmsModal);
  EXPECT_TRUE(board.OverrideWithNullBoard());
  EXPECT_EQ(Active(), NullWaitWinBoard().get());
  Modeless();  // the inner call runs where the board must not replace
  EXPECT_FALSE(board.OverrideBoard(fOther));
  // The refused override still counts as one level. This first restore only closes that level, and
  // the second one takes the null board away. Without the count, the inner restore would end the
  // outer replacement too early.
  board.RestoreBoard();
  EXPECT_EQ(Active(), NullWaitWinBoard().get());
  board.RestoreBoard();
  EXPECT_EQ(Active(), fOriginal.get());
  board.RestoreBoard();  // unpaired: nothing left to undo
  EXPECT_EQ(Active(), fOriginal.get());
}

TEST_F(KxExchangeWaitWinBoard, AContextIsRequiredOnceItMayReplace) {
  TKxExchangeWaitWinBoard board;
  // Only the status is set and Init is never called, so this object has no context during the
  // whole test.
  board.SetForModalStatus(TKxExchangeWaitWinBoard::fmsNone);
  EXPECT_FALSE(board.OverrideBoard(fOther));  // never replaces: no context needed
  board.SetForModalStatus(TKxExchangeWaitWinBoard::fmsAny);
  // The assertion comes before any exchange, which is why the original board is still active
  // afterwards.
  EXPECT_THROW(board.OverrideBoard(fOther), EAssertionFailed);
  EXPECT_EQ(Active(), fOriginal.get());
}

}  // namespace
}  // namespace kx::test
