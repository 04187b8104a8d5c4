// The colour choices of the multi-column grid, the exchange of the calling thread's wait-window
// board around work that must not show a wait window, and the style hook of the grid's in-cell
// editor.
//
// Deliberately paired: the exchange board remembers for every OverrideBoard whether it replaced
// the board, and RestoreBoard puts a board back only for a call that replaced one. Otherwise a restore paired with an override that replaced nothing
// would take off an earlier replacement that is still in use.
//
// Choices of this build: the colour choices are a class of their own beside the grid, which
// names it as its own TKxMultiGrid::TKxMultiGridColors; the context's item lookup is the service
// lookup of the working context (the same interface), asked for the service registered under the
// site-container key.
#pragma once

#include <cstdint>
#include <vector>

#include "bo/iKxCore.h"
#include "controls/uKCLEdit.h"
#include "core/KxCollections.h"
#include "dialogs/uWaitWin.h"
#include "platform/gfx/Colors.h"

namespace kx {

// With a custom style active every colour is a named colour of the style's colour file,
// otherwise a system colour.
class TKxMultiGridColors {
 public:
  TKxMultiGridColors() = delete;

  static TColor GetBackgroundColor();
  static TColor GetColorForHorizontalLineRow(bool ARowLine);
  static TColor GetFocusedRowFrameColor(bool AFocused);
  static TColor GetHeaderFontColor(bool AFocused, bool AHot);
  // AReadOnly: the grid's; AIsActive: the current row; AForcedRO: a forced read-only state;
  // AIsGap: the indicator part of the row is painted.
  static void GetColorsForRow(bool AReadOnly, bool AFocused, bool AIsActive, bool AIsSelect, bool AForcedRO,
                              bool AIsGap, TColor& ABrushColor, TColor& APenColor, TColor& AFontColor);
};

class TKxExchangeWaitWinBoard {
 public:
  enum TKxForModalStatus : std::uint8_t { fmsNone, fmsAny, fmsModal, fmsModeless };

  TKxExchangeWaitWinBoard();
  ~TKxExchangeWaitWinBoard();
  TKxExchangeWaitWinBoard(const TKxExchangeWaitWinBoard&) = delete;
  TKxExchangeWaitWinBoard& operator=(const TKxExchangeWaitWinBoard&) = delete;

  void Init(Ref<IKxContext> AContext, TKxForModalStatus AForModalStatus);
  void SetContext(Ref<IKxContext> AContext) { fContext = std::move(AContext); }
  TKxForModalStatus ForModalStatus() const { return fForModalStatus; }
  void SetForModalStatus(TKxForModalStatus AValue) { fForModalStatus = AValue; }

  // True when the thread's board was replaced by ANewBoard.
  bool OverrideBoard(Ref<IKxWaitWinBoard> ANewBoard);
  bool OverrideWithNullBoard();
  // Undoes the latest OverrideBoard not yet undone: puts the replaced board back when it replaced.
  void RestoreBoard();

 private:
  bool ShouldReplace();

  Ref<IKxList<Ref<IKxWaitWinBoard>>> fPreviousBoards;
  // One entry per OverrideBoard not yet undone: whether it replaced.
  std::vector<bool> fReplaced;
  TKxForModalStatus fForModalStatus = fmsNone;
  Ref<IKxContext> fContext;
};

// The in-cell editor paints no frame of its own: the grid's cell is its frame.
class TKxInplaceEditStyleHook : public TKCLCustEditStyleHook {
 public:
  explicit TKxInplaceEditStyleHook(TWinControl* AControl) : TKCLCustEditStyleHook(AControl) {}
  String ClassName() const override { return u"TKxInplaceEditStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

 protected:
  void PaintNC(TCanvas&) override {}
};

}  // namespace kx
