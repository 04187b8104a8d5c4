// The flat, windowless button of tool bars, navigators, grids and message boxes: a glyph strip
// with up to four state columns (or images from an image list, one index per state), grouping
// with one button down per group, flat hot tracking, glyph and caption layout by margin and
// spacing, an action link, and this framework's additions: a hyperlink look with caption colours
// of its own, a transparent one-pixel border under styles, the hot state drawn as pressed, extra
// text-drawing flags and a layout rectangle that subclasses may shrink.
//
// Choices of this build: glass surfaces and the text glow do not exist on Linux, so the button
// never paints composited; the image lists have no image names, so the name properties are only
// stored; "the pointer is over the button" when hot tracking is re-evaluated is the point of the
// mouse message that asked for it; the button's checker pattern is an 8 x 8 brush of clBtnFace
// and clBtnHighlight pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"

namespace kx {

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState : std::uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

// The shared image list of one image size: a deleted image only frees its slot, which the next
// image takes.
class TVCLGlyphList : public TCustomImageList {
 public:
  TVCLGlyphList(int AWidth, int AHeight);
  String ClassName() const override { return u"TVCLGlyphList"; }
  // The first free slot (or a new one at the end) takes the image.
  int AddMasked(TBitmap& AImage, TColor AMaskColor);
  // Frees the slot; the pixels stay until the slot is taken again.
  void Delete(int AIndex);
  // The live images.
  int Count() const { return FCount; }
  bool Used(int AIndex) const;

 private:
  std::vector<bool> Used_;
  int FCount = 0;
};

// At most one list per image size in use; one cache per process.
class TVCLGlyphCache : public TObject {
 public:
  String ClassName() const override { return u"TVCLGlyphCache"; }
  // The last-added list of that size, or a new one appended.
  TVCLGlyphList* GetList(int AWidth, int AHeight);
  // A list without live images is freed.
  void ReturnList(TVCLGlyphList* AList);
  bool Empty() const { return GlyphLists.empty(); }
  int ListCount() const { return static_cast<int>(GlyphLists.size()); }

 private:
  std::vector<std::unique_ptr<TVCLGlyphList>> GlyphLists;
};

// The process's glyph cache (nil while no glyph exists and none was made).
TVCLGlyphCache* GlyphCache();
// The speed buttons alive now.
int SpeedButtonCount();

class TVCLButtonGlyph : public TObject {
 public:
  explicit TVCLButtonGlyph(TControl* AControl);
  ~TVCLButtonGlyph() override;
  String ClassName() const override { return u"TVCLButtonGlyph"; }

  TBitmap& Glyph() { return *FOriginal; }
  // Copies the strip; a strip whose width is a whole multiple of its height (at most 4 of them)
  // sets NumGlyphs.
  void SetGlyph(const TBitmap* AValue);
  int NumGlyphs() const { return FNumGlyphs; }
  // 1 to 4; anything else is ignored by the callers' rules.
  void SetNumGlyphs(int AValue);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue) { FImages = AValue; }
  int ImageIndex = -1;
  int DisabledImageIndex = -1;
  int HotImageIndex = -1;
  int PressedImageIndex = -1;
  int SelectedImageIndex = -1;
  bool DrawAsLink = false;
  TColor DrawAsLinkEnabledColor = 0;
  TColor DrawAsLinkDisabledColor = 0;
  bool ThemeTextColor = true;
  bool ThemesEnabled = true;
  TThemedElementDetails ThemeDetails;
  TNotifyEvent OnChange;
  // The glyph strip (its state columns side by side) as drawn for a density other than 96, at
  // the strip's size scaled to it; an empty surface where there is none. A glyph taken from an
  // image list that keeps drawings for other densities answers it, so the button shows the
  // drawing made for its density rather than the 96-PPI strip scaled. A change of the glyph
  // clears it.
  std::function<TSurfaceRef(int ADpi)> DenseStrip;

  // The slot of the state's image in the shared list, built on first demand; -1 for none.
  int GetStateImageIndex(TButtonState AState);
  // The shared list holding this glyph's images (nil before the first one).
  TVCLGlyphList* GlyphList() const { return FGlyphList; }
  void ReleaseStateImages();

  // Glyph position and text rectangle for the client rectangle.
  void CalcLayout(const TRect& AClient, TPoint AOffset, StringView ACaption, TButtonLayout ALayout, int AMargin,
                  int ASpacing, TPoint& AGlyphPos, TRect& ATextBounds, unsigned ABiDiFlags);
  void DrawGlyph(TCanvas& ACanvas, TPoint APos, TButtonState AState, bool ATransparent, bool AHot);
  void DrawCaption(TCanvas& ACanvas, StringView ACaption, TRect ATextBounds, TButtonState AState, unsigned ABiDiFlags);
  // Layout, glyph, caption; the text rectangle.
  TRect Draw(TCanvas& ACanvas, const TRect& AClient, TPoint AOffset, StringView ACaption, TButtonLayout ALayout,
             int AMargin, int ASpacing, TButtonState AState, bool ATransparent, unsigned ABiDiFlags, bool AHot);

 private:
  void OriginalChanged(void* ASender);
  TSize GlyphSize() const;
  // Draws the state's column of DenseStrip at the density; false when it gives none.
  bool DrawDenseGlyph(TCanvas& ACanvas, const TRect& ATarget, TButtonState AState, bool ATransparent, int ADpi);
  // The density of the button the glyph is drawn on (its form's).
  int Density() const;

  std::unique_ptr<TBitmap> FOriginal;
  TVCLGlyphList* FGlyphList = nullptr;
  std::array<int, 4> FIndexs{-1, -1, -1, -1};
  TColor FTransparentColor = clOlive;
  int FNumGlyphs = 1;
  TControl* FControl;
  TCustomImageList* FImages = nullptr;
};

class TVCLCustomSpeedButton : public TGraphicControl {
  KX_PUBLISHED(TVCLCustomSpeedButton)
 public:
  explicit TVCLCustomSpeedButton(TComponent* AOwner);
  ~TVCLCustomSpeedButton() override;

  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int AValue);
  bool Down() const { return FDown; }
  void SetDown(bool AValue);
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout AValue);
  int Margin() const { return FMargin; }
  void SetMargin(int AValue);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int AValue);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool AValue);
  int NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int AValue);
  TBitmap& Glyph() { return FGlyph->Glyph(); }
  void SetGlyph(const TBitmap* AValue);
  TCustomImageList* Images() const { return FGlyph->Images(); }
  void SetImages(TCustomImageList* AValue);
  int ImageIndex() const { return FGlyph->ImageIndex; }
  void SetImageIndex(int AValue);
  int DisabledImageIndex() const { return FGlyph->DisabledImageIndex; }
  void SetDisabledImageIndex(int AValue);
  int HotImageIndex() const { return FGlyph->HotImageIndex; }
  void SetHotImageIndex(int AValue);
  int PressedImageIndex() const { return FGlyph->PressedImageIndex; }
  void SetPressedImageIndex(int AValue);
  int SelectedImageIndex() const { return FGlyph->SelectedImageIndex; }
  void SetSelectedImageIndex(int AValue);
  String ImageName() const { return FImageName; }
  void SetImageName(const String& AValue) { FImageName = AValue; }
  String DisabledImageName() const { return FDisabledImageName; }
  void SetDisabledImageName(const String& AValue) { FDisabledImageName = AValue; }
  String HotImageName() const { return FHotImageName; }
  void SetHotImageName(const String& AValue) { FHotImageName = AValue; }
  String PressedImageName() const { return FPressedImageName; }
  void SetPressedImageName(const String& AValue) { FPressedImageName = AValue; }
  String SelectedImageName() const { return FSelectedImageName; }
  void SetSelectedImageName(const String& AValue) { FSelectedImageName = AValue; }

  unsigned DrawTextFlags() const { return FDrawTextFlags; }
  void SetDrawTextFlags(unsigned AValue) { FDrawTextFlags = AValue; }
  bool DrawTransparentBorder() const { return fDrawTransparentBorder; }
  void SetDrawTransparentBorder(bool AValue);
  bool DrawAsLink() const { return fDrawAsLink; }
  void SetDrawAsLink(bool AValue);
  TColor DrawAsLinkEnabledColor() const { return fDrawAsLinkEnabledColor; }
  void SetDrawAsLinkEnabledColor(TColor AValue);
  TColor DrawAsLinkDisabledColor() const { return fDrawAsLinkDisabledColor; }
  void SetDrawAsLinkDisabledColor(TColor AValue);
  bool DrawHotAsExclusive() const { return fDrawHotAsExclusive; }
  void SetDrawHotAsExclusive(bool AValue) { fDrawHotAsExclusive = AValue; }

  TButtonState State() const { return FState; }
  bool MouseInControl() const { return FMouseInControl; }
  TVCLButtonGlyph& ButtonGlyph() { return *FGlyph; }

  void Click() override;
  void Loaded() override;
  // The rectangle glyph and caption are laid out in; the bounding rectangle here.
  virtual TRect GetPaintRect(const TRect& ABoundingRect) { return ABoundingRect; }

  TNotifyEvent OnDblClickDown;

 protected:
  void Paint() override;
  void Dispatch(TMessage& AMessage) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;
  std::unique_ptr<TControlActionLink> CreateActionLink() override;
  // Hot tracking for a pointer inside (or outside) the button.
  void UpdateTracking(bool APointerInside);

 private:
  friend class TVCLSpeedButtonActionLink;
  void GlyphChanged(void*) { Invalidate(); }
  void ImageListChange(void*);
  void UpdateExclusive();
  void ButtonPressed(int AGroup, TVCLCustomSpeedButton* ASender);
  void PaintFace(TRect& APaintRect, TPoint& AOffset);

  int FGroupIndex = 0;
  std::unique_ptr<TVCLButtonGlyph> FGlyph;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  int FSpacing = 4;
  bool FTransparent = true;
  int FMargin = -1;
  bool FFlat = false;
  bool FMouseInControl = false;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  String FImageName;
  String FDisabledImageName;
  String FHotImageName;
  String FPressedImageName;
  String FSelectedImageName;
  unsigned FDrawTextFlags = 0;
  bool fDrawTransparentBorder = true;
  bool fDrawAsLink = false;
  TColor fDrawAsLinkEnabledColor = 0;
  TColor fDrawAsLinkDisabledColor = 0;
  bool fDrawHotAsExclusive = false;
  TButtonState FState = bsUp;
};

class TVCLSpeedButton : public TVCLCustomSpeedButton {
  KX_PUBLISHED(TVCLSpeedButton)
 public:
  explicit TVCLSpeedButton(TComponent* AOwner) : TVCLCustomSpeedButton(AOwner) {}
};

// The link of a speed button to its action: Checked and GroupIndex follow the button's group,
// the image follows the action's list.
class TVCLSpeedButtonActionLink : public TControlActionLink {
 public:
  // EInvalidCast when the client is no TVCLSpeedButton.
  explicit TVCLSpeedButtonActionLink(TControl* AClient);
  String ClassName() const override { return u"TVCLSpeedButtonActionLink"; }
  int ImageIndex() const { return FImageIndex; }
  bool IsGroupIndexLinked() const;
  void SetGroupIndex(int AValue);
  // The action's image at AIndex, drawn on fuchsia, is the glyph.
  bool IsGlyphLinked(int AIndex) const;
  bool IsImageNameLinked() const;

 protected:
  friend class TVCLCustomSpeedButton;
  bool IsCheckedLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetChecked(bool AValue) override;
  void SetImageIndex(int AValue) override;

 private:
  TVCLSpeedButton* Button() const { return static_cast<TVCLSpeedButton*>(fControl); }
  int FImageIndex = -1;
};

// Copies image AIndex of AList, on fuchsia, into ABitmap (sized to the list).
void CopyActionImage(TCustomImageList& AList, int AIndex, TBitmap& ABitmap);

}  // namespace kx
