/*
 * Picks the grid's colours and swaps the wait-window board in and out, with the in-cell editor's
 * style hook beside them. The colour methods hold no state: under a custom style the row method
 * builds colour names from the row's flags, otherwise it takes system colours. The exchange object
 * keeps two stacks, one of flags for overrides and one of the boards they pushed aside. Init or
 * the setters must supply the context and modal status before an override, and restores undo
 * overrides in reverse order.
 */
#include "bizgrids/uKxMultiGridColors.h"

#include "controls/iKCLStyles.h"
#include "dialogs/fRolForm.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

bool CustomStyle() { return StyleServices().Enabled() && TStyleManager::IsCustomStyleActive(); }

TColor Named(StringView AName) { return GetTOLLANColor(AName); }

// The state part of the "acl_" pair of a row under a custom style.
StringView RowState(bool AReadOnly, bool AFocused, bool AIsActive, bool AIsSelect, bool AIsGap) {
  if (!AIsActive) {
    if (!AIsSelect) return u"InactiveRecordWithoutFocus";
    return AFocused ? u"InactiveSelectedRecordHavingFocus" : u"InactiveSelectedRecordWithoutFocus";
  }
  if (!AFocused) return AIsSelect ? u"ActiveSelectedRecordWithoutFocus" : u"ActiveRecordWithoutFocus";
  // The gap of an editable grid's current row never shows the selection.
  if (!AReadOnly && AIsGap) return u"ActiveRecordHavingFocus";
  return AIsSelect ? u"ActiveSelectedRecordHavingFocus" : u"ActiveRecordHavingFocus";
}

}  // namespace

TColor TKxMultiGridColors::GetBackgroundColor() { return Named(u"acl_GridBackgroundColor"); }

TColor TKxMultiGridColors::GetColorForHorizontalLineRow(bool ARowLine) {
  if (!CustomStyle()) return clBtnShadow;
  return Named(ARowLine ? u"acl_MultiGridExtLineColor" : u"acl_GridLineColor");
}

TColor TKxMultiGridColors::GetFocusedRowFrameColor(bool AFocused) {
  return Named(AFocused ? u"acl_ActiveFrameAroundRecordHavingFocus" : u"acl_InactiveFrameAroundRecordHavingFocus");
}

TColor TKxMultiGridColors::GetHeaderFontColor(bool AFocused, bool AHot) {
  return Named(AFocused && AHot ? u"acl_MultigridHotHeaderFont" : u"acl_MultigridStandardHeaderFont");
}

void TKxMultiGridColors::GetColorsForRow(bool AReadOnly, bool AFocused, bool AIsActive, bool AIsSelect,
                                         bool AForcedRO, bool AIsGap, TColor& ABrushColor, TColor& APenColor,
                                         TColor& AFontColor) {
  if (CustomStyle()) {
    // One state name yields both colours, so they stay a matching pair: a focused, unselected
    // current row gives acl_ActiveRecordHavingFocusFont and acl_ActiveRecordHavingFocusBack.
    const String state(RowState(AReadOnly, AFocused, AIsActive, AIsSelect, AIsGap));
    String font = u"acl_" + state + u"Font";
    String back = u"acl_" + state + u"Back";
    // A forced read-only state replaces both names, whatever the selection or gap, but leaves the
    // pen alone. It counts just for the current row of an editable grid.
    if (AIsActive && !AReadOnly && AForcedRO) {
      const String forced = AFocused ? u"acl_ActiveRecordEditReadOnlyHavingFocus" : u"acl_ActiveRecordEditReadOnlyWithoutFocus";
      back = forced + u"Back";
      font = forced + u"Font";
    }
    ABrushColor = Named(back);
    AFontColor = Named(font);
    APenColor = Named(AReadOnly ? u"acl_ActiveRecordEditReadOnlyWithoutFocusBack" : u"acl_ActiveSelectedRecordWithoutFocusBack");
    return;
  }
  if (AReadOnly) {
    if (AIsActive && AFocused) {
      AFontColor = clHighlightText;
      ABrushColor = clHighlight;
      // Reached without a custom style, so the highlight pair still follows the style services
      // when they are enabled.
      if (StyleServices().Enabled()) {
        AFontColor = StyleServices().GetSystemColor(AFontColor);
        ABrushColor = StyleServices().GetSystemColor(ABrushColor);
      }
    } else if (!AIsActive && AIsSelect) {
      AFontColor = clInactiveCaptionText;
      ABrushColor = clInactiveCaption;
    } else {
      // Also reached by the current row without focus, selected or not: the inactive caption
      // colours above are kept for rows that are not current.
      AFontColor = clWindowText;
      ABrushColor = cl3DLight;
    }
  } else if (AIsActive) {
    AFontColor = clWindowText;
    // Forced read-only outranks the selection: a selected current row then gets cl3DLight, not
    // clInactiveCaption.
    ABrushColor = AForcedRO ? cl3DLight : (AIsSelect ? clInactiveCaption : clWindow);
  } else if (AIsSelect) {
    AFontColor = clInactiveCaptionText;
    ABrushColor = clInactiveCaption;
  } else {
    AFontColor = clWindowText;
    ABrushColor = clWindow;
  }
  APenColor = AReadOnly ? clBtnFace : cl3DLight;
}

// ---- Exchange board ----

TKxExchangeWaitWinBoard::TKxExchangeWaitWinBoard()
    : fPreviousBoards(CFxCollectionsFactory<Ref<IKxWaitWinBoard>>::NewList()) {}

TKxExchangeWaitWinBoard::~TKxExchangeWaitWinBoard() {
  fPreviousBoards->Clear();
  fPreviousBoards = nullptr;
}

void TKxExchangeWaitWinBoard::Init(Ref<IKxContext> AContext, TKxForModalStatus AForModalStatus) {
  fContext = std::move(AContext);
  fForModalStatus = AForModalStatus;
}

bool TKxExchangeWaitWinBoard::ShouldReplace() {
  if (fForModalStatus == fmsNone) return false;
  // Checked before the fmsAny answer, so a context is required even where its services are not
  // looked up.
  Assert(static_cast<bool>(fContext), u"base/lib/cmpl/uKxMultiGrid", __LINE__);
  if (fForModalStatus == fmsAny) return true;
  Ref<IKxContextItems> items;
  // Finding the site-container service marks the context as modeless; a context without item
  // lookup counts as modal.
  const bool modeless = Supports<IKxContextItems>(fContext, items) && items->GetService(SID_KxSiteContainerProvider);
  return fForModalStatus == fmsModal ? !modeless : modeless;
}

bool TKxExchangeWaitWinBoard::OverrideBoard(Ref<IKxWaitWinBoard> ANewBoard) {
  if (fForModalStatus == fmsNone) return false;
  const bool replace = ShouldReplace();
  if (replace) {
    TKxWaitWinManager* manager = WaitWinManager();
    fPreviousBoards->Add(manager->GetActiveBoard());
    manager->SetBoard(std::move(ANewBoard), true);
  }
  fReplaced.push_back(replace);
  return replace;
}

bool TKxExchangeWaitWinBoard::OverrideWithNullBoard() { return OverrideBoard(NullWaitWinBoard()); }

void TKxExchangeWaitWinBoard::RestoreBoard() {
  if (fReplaced.empty()) return;
  const bool replaced = fReplaced.back();
  // The flag goes even when no board comes back. After overrides flagged true then false, the
  // first restore drops false and changes nothing, the second drops true and returns the board.
  fReplaced.pop_back();
  if (!replaced || fPreviousBoards->GetCount() == 0) return;
  // Holds its own reference, so that deleting the list entry cannot release the board before it is
  // set again.
  Ref<IKxWaitWinBoard> board = fPreviousBoards->Last();
  fPreviousBoards->Delete(fPreviousBoards->GetCount() - 1);
  WaitWinManager()->SetBoard(std::move(board), true);
}

// ---- In-cell editor style hook ----

namespace {

TStyleHook* MakeInplaceEditHook(TWinControl* AControl) { return new TKxInplaceEditStyleHook(AControl); }
const TStyleHookClassInfo gInplaceEditStyleHook{u"TKxInplaceEditStyleHook", &MakeInplaceEditHook};

}  // namespace

const TStyleHookClassInfo* TKxInplaceEditStyleHook::Class() { return &gInplaceEditStyleHook; }

}  // namespace kx
