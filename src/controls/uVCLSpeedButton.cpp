/*
 * Draws and runs a windowless push button that shows a glyph and a caption, and can act as a
 * toggle or as one of a radio group. Mouse and control messages change the button's state fields,
 * and Paint brings them in line with Enabled, draws the face, then hands the content rectangle to
 * the glyph object, which lays out and draws picture and caption. Per-state glyph images are cut
 * on demand from one strip and kept in image lists shared by size through a global cache, so each
 * image taken must be released again. Buttons of a group keep each other in step by broadcasting a
 * message through their parent. An action link copies images, group index and checked state from
 * an action for as long as the button still matches it.
 */
#include "controls/uVCLSpeedButton.h"

#include <algorithm>
#include <functional>

#include "controls/iDPIScaling.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// Created by the first TVCLButtonGlyph and deleted by the destructor that finds it empty, so it
// can be null between buttons. Nothing here locks it.
TVCLGlyphCache* gGlyphCache = nullptr;
int gButtonCount = 0;

bool IsCustomStyle() { return !StyleServices().IsSystemStyle(); }

// 8 x 8 alternating pixels of the two colours: the exclusive button's face.
TSurfaceRef CheckerPattern(TColor AFirst, TColor ASecond) {
  TSurfaceRef pattern = TSurfaceRef::Create(8, 8);
  // Pixels with an even x + y take AFirst: (0, 0) and (1, 1) do, (1, 0) takes ASecond. ColorToRGB
  // resolves system colours at this moment, so a pattern has to be built anew after a colour
  // change; Paint builds one each time.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pattern.SetRawPixel(x, y, ColorToPixel(ColorToRGB((x + y) % 2 == 0 ? AFirst : ASecond)));
  return pattern;
}

}  // namespace

TVCLGlyphCache* GlyphCache() { return gGlyphCache; }
int SpeedButtonCount() { return gButtonCount; }

// TVCLGlyphList

TVCLGlyphList::TVCLGlyphList(int AWidth, int AHeight) : TCustomImageList(nullptr, AWidth, AHeight) {}

bool TVCLGlyphList::Used(int AIndex) const {
  return AIndex >= 0 && AIndex < static_cast<int>(Used_.size()) && Used_[static_cast<std::size_t>(AIndex)];
}

// Adds an image and returns its index, filling a slot freed by Delete before letting the list
// grow. Used_ has one entry for each stored image, whether in use or free.
int TVCLGlyphList::AddMasked(TBitmap& AImage, TColor AMaskColor) {
  const auto free = std::find(Used_.begin(), Used_.end(), false);
  // The masked add can only append, so the image is appended first even when a free slot exists.
  // With slots 0 to 2 and slot 1 free, it lands at 3, is copied over 1, and 3 is removed, which
  // leaves the other indexes as they were.
  int index = TCustomImageList::AddMasked(AImage, AMaskColor);
  if (free != Used_.end()) {
    // The new image goes into the free slot; the copy at the end goes again.
    const int slot = static_cast<int>(free - Used_.begin());
    TBitmap image;
    GetBitmap(index, image);
    Replace(slot, &image, nullptr);
    TCustomImageList::Delete(index);
    index = slot;
  } else {
    Used_.resize(static_cast<std::size_t>(index) + 1, false);
  }
  Used_[static_cast<std::size_t>(index)] = true;
  ++FCount;
  return index;
}

// Only marks the slot as free. The picture stays in the list, because removing it would shift the
// higher indexes that other buttons still hold. A second Delete of the same index, or one out of
// range, does nothing, so FCount stays right.
void TVCLGlyphList::Delete(int AIndex) {
  if (!Used(AIndex)) return;
  Used_[static_cast<std::size_t>(AIndex)] = false;
  --FCount;
}

// TVCLGlyphCache

TVCLGlyphList* TVCLGlyphCache::GetList(int AWidth, int AHeight) {
  // Buttons whose glyph cells have the same size get the same list, the newest being tried first.
  // The cache owns the lists; callers hold plain pointers and give them back through ReturnList.
  for (auto it = GlyphLists.rbegin(); it != GlyphLists.rend(); ++it)
    if ((*it)->Width() == AWidth && (*it)->Height() == AHeight) return it->get();
  GlyphLists.push_back(std::make_unique<TVCLGlyphList>(AWidth, AHeight));
  return GlyphLists.back().get();
}

// Destroys the list only when no slot is in use any more. While another button still has images in
// it, the call leaves it alone.
void TVCLGlyphCache::ReturnList(TVCLGlyphList* AList) {
  if (AList == nullptr || AList->Count() != 0) return;
  std::erase_if(GlyphLists, [AList](const auto& AItem) { return AItem.get() == AList; });
}

// TVCLButtonGlyph

TVCLButtonGlyph::TVCLButtonGlyph(TControl* AControl) : FOriginal(std::make_unique<TBitmap>()), FControl(AControl) {
  FOriginal->OnChange = TNotifyEvent::Of<&TVCLButtonGlyph::OriginalChanged>(this);
  if (gGlyphCache == nullptr) gGlyphCache = new TVCLGlyphCache();
}

TVCLButtonGlyph::~TVCLButtonGlyph() {
  // Has to come before the test below: giving back the images may destroy this glyph's list, and
  // that is what can leave the cache empty.
  ReleaseStateImages();
  if (gGlyphCache != nullptr && gGlyphCache->Empty()) {
    delete gGlyphCache;
    gGlyphCache = nullptr;
  }
}

// Frees the cached index of each state and lets go of the shared list. Needed whenever the strip,
// its glyph count or the system colours change; the next GetStateImageIndex then looks up a list
// for the new cell size.
void TVCLButtonGlyph::ReleaseStateImages() {
  for (int& index : FIndexs) {
    if (index != -1 && FGlyphList != nullptr) FGlyphList->Delete(index);
    index = -1;
  }
  // The indexes must be freed first, since ReturnList keeps a list whose count is not zero.
  if (FGlyphList != nullptr && gGlyphCache != nullptr) gGlyphCache->ReturnList(FGlyphList);
  FGlyphList = nullptr;
}

// Runs when FOriginal reports a change and once more at the end of SetGlyph. It may run several
// times for one assignment, which is harmless as releasing twice has no further effect.
void TVCLButtonGlyph::OriginalChanged(void*) {
  // Drawings of the old glyph at other densities no longer show it.
  DenseStrip = nullptr;
  if (FOriginal->Width() > 0 && FOriginal->Height() > 0) FTransparentColor = FOriginal->TransparentColor();
  ReleaseStateImages();
  OnChange(this);
}

void TVCLButtonGlyph::SetGlyph(const TBitmap* AValue) {
  ReleaseStateImages();
  if (AValue == nullptr) {
    FOriginal->SetSize(0, 0);
  } else {
    FOriginal->Assign(AValue);
  }
  // Guesses the number of glyphs from square cells: 64 by 16 gives 4, while 80 by 16 would give 5
  // and is taken as a single glyph. When the width is no multiple of the height, as in 40 by 16,
  // the present count stays.
  if (AValue != nullptr && AValue->Height() > 0 && AValue->Width() % AValue->Height() == 0) {
    const int glyphs = AValue->Width() / AValue->Height();
    SetNumGlyphs(glyphs > 4 ? 1 : glyphs);
  }
  OriginalChanged(nullptr);
}

// Values outside 1 to 4 are ignored, so FNumGlyphs can be used as a divisor elsewhere.
void TVCLButtonGlyph::SetNumGlyphs(int AValue) {
  if (AValue < 1 || AValue > 4 || AValue == FNumGlyphs) return;
  ReleaseStateImages();
  FNumGlyphs = AValue;
  OnChange(this);
}

// Returns the list index of the picture for a state, cutting it from the strip on first use and
// remembering it in FIndexs. Returns -1 when there is no glyph or a cell would have no width or
// height.
int TVCLButtonGlyph::GetStateImageIndex(TButtonState AState) {
  // A strip with fewer than three glyphs has no picture for the pressed state, so it shares the
  // cached image of bsUp instead of storing a second copy.
  if (AState == bsDown && FNumGlyphs < 3) AState = bsUp;
  int& slot = FIndexs[AState];
  if (slot != -1) return slot;
  if (FOriginal->Width() == 0 && FOriginal->Height() == 0) return -1;
  const int width = FOriginal->Width() / FNumGlyphs;
  const int height = FOriginal->Height();
  if (width <= 0 || height <= 0) return -1;
  if (FGlyphList == nullptr) {
    if (gGlyphCache == nullptr) gGlyphCache = new TVCLGlyphCache();
    FGlyphList = gGlyphCache->GetList(width, height);
  }
  TBitmap image(width, height);
  image.SetPalette(FOriginal->Palette());
  // The state's number is its column, and a state beyond the strip uses column 0. A 32 by 16 strip
  // of two glyphs has cells of 16 by 16; state 1 copies x from 16 to 32, state 3 copies x from 0
  // to 16.
  const int column = static_cast<int>(AState) < FNumGlyphs ? static_cast<int>(AState) : 0;
  image.Canvas().CopyRect(Rect(0, 0, width, height), FOriginal->Canvas(),
                          Rect(column * width, 0, (column + 1) * width, height));
  slot = FGlyphList->AddMasked(image, FOriginal->TransparentMode() == tmFixed ? FTransparentColor : clDefault);
  return slot;
}

int TVCLButtonGlyph::Density() const { return FControl != nullptr ? FormPPIOf(FControl) : 96; }

TSize TVCLButtonGlyph::GlyphSize() const {
  // Glyphs are drawn for 96 pixels per inch: the button shows them at its density.
  const int dpi = Density();
  // The image list wins over the strip as soon as an index is set. With neither, the size is zero
  // and CalcLayout places the caption alone.
  if (FImages != nullptr && ImageIndex != -1) return {FImages->WidthForDpi(dpi), FImages->HeightForDpi(dpi)};
  if (FOriginal->Width() > 0 && FOriginal->Height() > 0)
    return {ScaleForForm(FControl, FOriginal->Width() / FNumGlyphs), ScaleForForm(FControl, FOriginal->Height())};
  return {};
}

// Works out where glyph and caption go, in two steps: centre both across the layout direction,
// then place them along it by margin and spacing. A margin of -1 means centred, a negative spacing
// means the free room is shared out. The results include the client origin and AOffset.
void TVCLButtonGlyph::CalcLayout(const TRect& AClient, TPoint AOffset, StringView ACaption, TButtonLayout ALayout,
                                 int AMargin, int ASpacing, TPoint& AGlyphPos, TRect& ATextBounds,
                                 unsigned ABiDiFlags) {
  // Right-aligned text mirrors the button, so a glyph on the left moves to the right and the other
  // way round. Top and bottom layouts are not affected.
  if ((ABiDiFlags & DT_RIGHT) != 0) {
    if (ALayout == blGlyphLeft) {
      ALayout = blGlyphRight;
    } else if (ALayout == blGlyphRight) {
      ALayout = blGlyphLeft;
    }
  }
  const TPoint clientSize = Point(AClient.Width(), AClient.Height());
  const TSize glyph = GlyphSize();
  const TPoint glyphSize = Point(glyph.cx, glyph.cy);
  TPoint textSize;
  if (!ACaption.empty()) {
    TRect measure = Rect(0, 0, clientSize.X, 0);
    TControlCanvas canvas;
    canvas.SetControl(FControl);
    // DT_CALCRECT draws nothing and only sets the rectangle to the size of the text. It uses the
    // same flags as the later drawing, so that both agree on the extent.
    DrawText(canvas.Handle(), ACaption, measure, DT_CALCRECT | ABiDiFlags);
    textSize = Point(measure.Right - measure.Left, measure.Bottom - measure.Top);
  }
  TPoint textPos;
  if (ALayout == blGlyphLeft || ALayout == blGlyphRight) {
    // The added 1 rounds an odd remainder up: a glyph 16 high in 21 pixels gets (21 - 16 + 1) / 2
    // = 3.
    AGlyphPos.Y = (clientSize.Y - glyphSize.Y + 1) / 2;
    textPos.Y = (clientSize.Y - textSize.Y + 1) / 2;
  } else {
    AGlyphPos.X = (clientSize.X - glyphSize.X + 1) / 2;
    textPos.X = (clientSize.X - textSize.X + 1) / 2;
  }
  // With only one part to show there is no gap. This must precede the margin sums, or a negative
  // spacing would push a lone glyph or caption to a third of the room instead of the centre.
  if (textSize.X == 0 || glyphSize.X == 0) ASpacing = 0;
  const bool horizontal = ALayout == blGlyphLeft || ALayout == blGlyphRight;
  const int total = horizontal ? clientSize.X : clientSize.Y;
  const int glyphExtent = horizontal ? glyphSize.X : glyphSize.Y;
  const int textExtent = horizontal ? textSize.X : textSize.Y;
  // Say total is 100, glyph 16 and text 40. Margin -1 with spacing -1 gives (100 - 56) / 3 = 14
  // for both. Margin -1 with spacing 4 gives a margin of (100 - 60 + 1) / 2 = 20. Margin 10 with
  // spacing -1 gives (100 - 66) / 2 = 17, so the text has 17 pixels on either side.
  if (AMargin == -1) {
    if (ASpacing < 0) {
      AMargin = (total - (glyphExtent + textExtent)) / 3;
      ASpacing = AMargin;
    } else {
      AMargin = (total - (glyphExtent + ASpacing + textExtent) + 1) / 2;
    }
  } else if (ASpacing < 0) {
    ASpacing = (total - (AMargin + glyphExtent + textExtent)) / 2;
  }
  switch (ALayout) {
    case blGlyphLeft:
      AGlyphPos.X = AMargin;
      textPos.X = AGlyphPos.X + glyphSize.X + ASpacing;
      break;
    case blGlyphRight:
      AGlyphPos.X = clientSize.X - AMargin - glyphSize.X;
      textPos.X = AGlyphPos.X - ASpacing - textSize.X;
      break;
    case blGlyphTop:
      AGlyphPos.Y = AMargin;
      textPos.Y = AGlyphPos.Y + glyphSize.Y + ASpacing;
      break;
    case blGlyphBottom:
      AGlyphPos.Y = clientSize.Y - AMargin - glyphSize.Y;
      textPos.Y = AGlyphPos.Y - ASpacing - textSize.Y;
      break;
  }
  // Up to here positions are relative to the client area; now they become canvas coordinates.
  // Adding the offset to both parts makes glyph and caption move together when the button is
  // pressed.
  AGlyphPos.X += AClient.Left + AOffset.X;
  AGlyphPos.Y += AClient.Top + AOffset.Y;
  ATextBounds = Bounds(textPos.X + AClient.Left + AOffset.X, textPos.Y + AClient.Top + AOffset.Y, textSize.X, textSize.Y);
}

// Draws from the image list if one is set, otherwise from the strip. For the strip it tries a
// drawing made for the present density first, then the theme's icon drawing at 96 PPI, then the
// shared list scaled to the density.
void TVCLButtonGlyph::DrawGlyph(TCanvas& ACanvas, TPoint APos, TButtonState AState, bool ATransparent, bool AHot) {
  if (FImages != nullptr) {
    int index = ImageIndex;
    // ImageIndex is the fallback for each special index left at -1. The state's own index is
    // assigned after the hot one and so takes precedence over it.
    if (AHot && HotImageIndex != -1) index = HotImageIndex;
    if (AState == bsDisabled && DisabledImageIndex != -1) index = DisabledImageIndex;
    if (AState == bsDown && PressedImageIndex != -1) index = PressedImageIndex;
    if (AState == bsExclusive && SelectedImageIndex != -1) index = SelectedImageIndex;
    if (index < 0 || index >= FImages->Count()) return;
    // The enabled flag is false only for a disabled button without a disabled image of its own; a
    // dedicated image is drawn as it is.
    FImages->DrawForDpi(ACanvas, APos.X, APos.Y, index, AState != bsDisabled || DisabledImageIndex != -1, Density());
    return;
  }
  if (FOriginal->Width() == 0 || FOriginal->Height() == 0) return;
  const int index = GetStateImageIndex(AState);
  if (index < 0 || FGlyphList == nullptr) return;
  const int dpi = Density();
  const TRect target = Bounds(APos.X, APos.Y, FGlyphList->WidthForDpi(dpi), FGlyphList->HeightForDpi(dpi));
  if (dpi != 96 && DenseStrip && DrawDenseGlyph(ACanvas, target, AState, ATransparent, dpi)) return;
  if (ThemesEnabled && dpi == 96) {
    TThemedButton detail = tbPushButtonNormal;
    if (AState == bsDisabled) detail = tbPushButtonDisabled;
    if (AState == bsDown || AState == bsExclusive) detail = tbPushButtonPressed;
    StyleServices().DrawIcon(ACanvas.Handle(), StyleServices().GetElementDetails(detail), target, *FGlyphList, index);
    return;
  }
  // An exclusive button keeps its background, because Paint may have laid the checkered face there
  // and a fill would cover it.
  if (!ATransparent && AState != bsExclusive) {
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(target);
  }
  FGlyphList->DrawForDpi(ACanvas, APos.X, APos.Y, index, true, dpi);
}

// Draws the state's cell from a strip supplied for this density. Each false return comes before
// anything is painted, so DrawGlyph can go on with its other ways of drawing.
bool TVCLButtonGlyph::DrawDenseGlyph(TCanvas& ACanvas, const TRect& ATarget, TButtonState AState, bool ATransparent,
                                     int ADpi) {
  const TSurfaceRef strip = DenseStrip(ADpi);
  if (!strip || FNumGlyphs <= 0) return false;
  // The state's column, as GetStateImageIndex takes it from the 96-PPI strip.
  if (AState == bsDown && FNumGlyphs < 3) AState = bsUp;
  const int column = static_cast<int>(AState) < FNumGlyphs ? static_cast<int>(AState) : 0;
  const int width = strip.Width() / FNumGlyphs;
  const int height = strip.Height();
  if (width <= 0 || height <= 0) return false;
  // The cell is copied pixel by pixel into a surface of its own, which keeps the strip's alpha.
  // The carrier bitmap has to be declared as 32 bit with defined alpha for Draw to blend it.
  TSurfaceRef image = TSurfaceRef::Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetRawPixel(x, y, strip.RawPixel(column * width + x, y));
  if (!ATransparent && AState != bsExclusive) {
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(ATarget);
  }
  TBitmap carrier;
  carrier.SetPixelFormat(pf32bit);
  carrier.SetAlphaFormat(afDefined);
  carrier.SetHandle(image);
  // Drawn at the cell's own size from the top left corner; ATarget's width and height matter only
  // for the background fill.
  ACanvas.Draw(ATarget.Left, ATarget.Top, carrier);
  return true;
}

void TVCLButtonGlyph::DrawCaption(TCanvas& ACanvas, StringView ACaption, TRect ATextBounds, TButtonState AState,
                                  unsigned ABiDiFlags) {
  ACanvas.Brush().SetStyle(bsClear);
  const unsigned flags = ABiDiFlags | DT_CENTER | DT_VCENTER | DT_NOCLIP;
  if (!ThemesEnabled) {
    // The disabled look without themes is an embossed one: the text in the highlight colour one
    // pixel down and right, then the shadow colour on top. This changes the canvas font, which
    // Paint assigns afresh each time.
    if (AState == bsDisabled) {
      TRect shifted = ATextBounds;
      shifted.Offset(1, 1);
      ACanvas.Font().SetColor(clBtnHighlight);
      DrawText(ACanvas.Handle(), ACaption, shifted, flags);
      ACanvas.Font().SetColor(clBtnShadow);
    }
    DrawText(ACanvas.Handle(), ACaption, ATextBounds, flags);
    return;
  }
  TColor color;
  // Link colours come first. An enabled caption keeps the font's colour under the system style or
  // when ThemeTextColor is off. In the other cases, a disabled caption among them, the style is
  // asked, and the font's colour serves if it has no answer.
  if (DrawAsLink) {
    color = AState == bsDisabled ? DrawAsLinkDisabledColor : DrawAsLinkEnabledColor;
  } else if (AState != bsDisabled && (StyleServices().IsSystemStyle() || !ThemeTextColor)) {
    color = ACanvas.Font().Color();
  } else if (!StyleServices().GetElementColor(ThemeDetails, ecTextColor, color)) {
    color = ACanvas.Font().Color();
  }
  StyleServices().DrawText(ACanvas.Handle(), ThemeDetails, ACaption, ATextBounds, TextFormatOf(flags), color);
}

TRect TVCLButtonGlyph::Draw(TCanvas& ACanvas, const TRect& AClient, TPoint AOffset, StringView ACaption,
                            TButtonLayout ALayout, int AMargin, int ASpacing, TButtonState AState, bool ATransparent,
                            unsigned ABiDiFlags, bool AHot) {
  TPoint glyphPos;
  TRect textBounds;
  CalcLayout(AClient, AOffset, ACaption, ALayout, AMargin, ASpacing, glyphPos, textBounds, ABiDiFlags);
  DrawGlyph(ACanvas, glyphPos, AState, ATransparent, AHot);
  DrawCaption(ACanvas, ACaption, textBounds, AState, ABiDiFlags);
  return textBounds;
}

// TVCLCustomSpeedButton

const TClassInfo& TVCLCustomSpeedButton::StaticClassInfo() {
  // Built on the first call and shared afterwards. It names the parent class's info, so that one
  // is set up before it.
  static const TClassInfo info(u"TVCLCustomSpeedButton", &TGraphicControl::StaticClassInfo(), {Published(u"Caption", &TControl::Caption, &TControl::SetCaption)});
  return info;
}

TVCLCustomSpeedButton::TVCLCustomSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TVCLButtonGlyph>(this)) {
  FGlyph->OnChange = TNotifyEvent::Of<&TVCLCustomSpeedButton::GlyphChanged>(this);
  SetBounds(0, 0, 23, 22);
  // This replaces the inherited style set instead of adding to it, so flags such as csOpaque are
  // absent until SetTransparent or other code includes them.
  fControlStyle = TControlStyle{csCaptureMouse, csDoubleClicks};
  SetParentFont(true);
  SetColor(clBtnFace);
  FImageChangeLink = std::make_unique<TChangeLink>();
  FImageChangeLink->OnChange = TNotifyEvent::Of<&TVCLCustomSpeedButton::ImageListChange>(this);
  ++gButtonCount;
}

TVCLCustomSpeedButton::~TVCLCustomSpeedButton() {
  // The change link dies with the button, so the list must forget it first. This also has to
  // happen while FGlyph exists, as SetImages stores the list there.
  if (Images() != nullptr) Images()->UnRegisterChanges(FImageChangeLink.get());
  FGlyph.reset();
  --gButtonCount;
}

void TVCLCustomSpeedButton::SetGlyph(const TBitmap* AValue) {
  FGlyph->SetGlyph(AValue);
  Invalidate();
}

void TVCLCustomSpeedButton::SetNumGlyphs(int AValue) {
  // Counts above 4 are cut to 4 here, whereas the glyph object would ignore them: 7 becomes 4.
  if (AValue > 4) AValue = 4;
  if (AValue <= 0 || AValue == NumGlyphs()) return;
  FGlyph->SetNumGlyphs(AValue);
  Invalidate();
}

void TVCLCustomSpeedButton::SetFlat(bool AValue) {
  if (AValue == FFlat) return;
  FFlat = AValue;
  Invalidate();
}

void TVCLCustomSpeedButton::SetLayout(TButtonLayout AValue) {
  if (AValue == FLayout) return;
  FLayout = AValue;
  Invalidate();
}

void TVCLCustomSpeedButton::SetSpacing(int AValue) {
  if (AValue == FSpacing) return;
  FSpacing = AValue;
  Invalidate();
}

void TVCLCustomSpeedButton::SetMargin(int AValue) {
  // -1 is allowed because CalcLayout reads it as centred; anything lower has no meaning there.
  if (AValue == FMargin || AValue < -1) return;
  FMargin = AValue;
  Invalidate();
}

void TVCLCustomSpeedButton::SetTransparent(bool AValue) {
  if (AValue == FTransparent) return;
  FTransparent = AValue;
  // csOpaque promises the parent that the button covers its whole area. It must follow
  // FTransparent, or the parent would not paint the background that a transparent button lets
  // through.
  if (AValue) {
    fControlStyle.Exclude(csOpaque);
  } else {
    fControlStyle.Include(csOpaque);
  }
  Invalidate();
}

void TVCLCustomSpeedButton::SetDrawTransparentBorder(bool AValue) {
  if (AValue == fDrawTransparentBorder) return;
  fDrawTransparentBorder = AValue;
  Repaint();
}

void TVCLCustomSpeedButton::SetDrawAsLink(bool AValue) {
  if (AValue == fDrawAsLink) return;
  fDrawAsLink = AValue;
  // The glyph object draws the caption and works from its own copy of the link settings, so the
  // setters for the flag and both colours write to both places.
  FGlyph->DrawAsLink = AValue;
  if (AValue) SetCursor(crHandPoint);
}

void TVCLCustomSpeedButton::SetDrawAsLinkEnabledColor(TColor AValue) {
  fDrawAsLinkEnabledColor = AValue;
  FGlyph->DrawAsLinkEnabledColor = AValue;
}

void TVCLCustomSpeedButton::SetDrawAsLinkDisabledColor(TColor AValue) {
  fDrawAsLinkDisabledColor = AValue;
  FGlyph->DrawAsLinkDisabledColor = AValue;
}

// Moves the button from one image list to another. The old list is released while Images() still
// returns it, then the new one gets the change link and the free notification.
void TVCLCustomSpeedButton::SetImages(TCustomImageList* AValue) {
  if (AValue == Images()) return;
  if (Images() != nullptr) {
    Images()->RemoveFreeNotification(this);
    Images()->UnRegisterChanges(FImageChangeLink.get());
  }
  FGlyph->SetImages(AValue);
  // List and strip exclude each other: a list coming in clears the embedded glyph.
  if (AValue != nullptr && !Glyph().Empty()) FGlyph->SetGlyph(nullptr);
  if (AValue != nullptr) {
    AValue->RegisterChanges(FImageChangeLink.get());
    AValue->FreeNotification(this);
  }
  Invalidate();
}

// Generates the five index setters. They check no range, since DrawGlyph compares the index with
// the list's count at drawing time.
#define KX_SPEED_IMAGE_INDEX(Setter, Field)            \
  void TVCLCustomSpeedButton::Setter(int AValue) {     \
    if (AValue == FGlyph->Field) return;               \
    FGlyph->Field = AValue;                            \
    Invalidate();                                      \
  }
KX_SPEED_IMAGE_INDEX(SetImageIndex, ImageIndex)
KX_SPEED_IMAGE_INDEX(SetDisabledImageIndex, DisabledImageIndex)
KX_SPEED_IMAGE_INDEX(SetHotImageIndex, HotImageIndex)
KX_SPEED_IMAGE_INDEX(SetPressedImageIndex, PressedImageIndex)
KX_SPEED_IMAGE_INDEX(SetSelectedImageIndex, SelectedImageIndex)
#undef KX_SPEED_IMAGE_INDEX

void TVCLCustomSpeedButton::ImageListChange(void*) {
  // During loading the properties are still incomplete, and during destruction there is nothing
  // left to redraw.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  // The lists of this build carry no names, so there is nothing to reconcile but the picture.
  Invalidate();
}

void TVCLCustomSpeedButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TGraphicControl::Notification(AComponent, AOperation);
  // The list is being destroyed, so the pointer is dropped at once. The button's destructor then
  // sees null and does not touch the list.
  if (AOperation == opRemove && AComponent != nullptr && AComponent == Images()) FGlyph->SetImages(nullptr);
}

void TVCLCustomSpeedButton::Loaded() {
  TGraphicControl::Loaded();
  // Cuts the first state image ahead of the first paint; the returned index is not needed because
  // FIndexs remembers it.
  FGlyph->GetStateImageIndex(Enabled() ? bsUp : bsDisabled);
}

void TVCLCustomSpeedButton::Click() { TGraphicControl::Click(); }

// Changes the toggle state. A button without a group is never put down here, and a button that is
// down in a group without FAllowAllUp refuses to come up; there, only another button going down
// releases it, through ButtonPressed.
void TVCLCustomSpeedButton::SetDown(bool AValue) {
  if (FGroupIndex == 0) AValue = false;
  if (AValue == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = AValue;
  if (AValue) {
    if (FState == bsUp) Invalidate();
    FState = bsExclusive;
  } else {
    FState = bsUp;
    Repaint();
  }
  // FDown must be set by now, since the siblings read Down() from the sender while the message is
  // being dispatched.
  if (AValue) UpdateExclusive();
}

void TVCLCustomSpeedButton::SetGroupIndex(int AValue) {
  if (AValue == FGroupIndex) return;
  FGroupIndex = AValue;
  // A button that joins a group while up releases nobody, but the members still copy its
  // FAllowAllUp. One that joins while down also releases the member that was down.
  UpdateExclusive();
}

void TVCLCustomSpeedButton::SetAllowAllUp(bool AValue) {
  if (AValue == FAllowAllUp) return;
  FAllowAllUp = AValue;
  UpdateExclusive();
}

// Tells the siblings about this button's state. The dispatch is direct, so all of them have
// reacted when it returns. Every child of the parent gets the message, this button included, which
// is why ButtonPressed ignores itself and other groups.
void TVCLCustomSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || Parent() == nullptr) return;
  TMessage message{CM_BUTTONPRESSED, 0, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  for (int i = 0; i < Parent()->ControlCount(); ++i) Parent()->Controls(i)->Dispatch(message);
}

// Receiving side of UpdateExclusive: comes up if the sender is down too, and takes over the
// sender's FAllowAllUp so that the whole group has the same rule.
void TVCLCustomSpeedButton::ButtonPressed(int AGroup, TVCLCustomSpeedButton* ASender) {
  if (AGroup != FGroupIndex || ASender == nullptr || ASender == this) return;
  if (ASender->Down() && FDown) {
    // Written directly, since SetDown would refuse without FAllowAllUp. Clearing it before the
    // action is unchecked also means that a SetDown(false) coming back from there finds nothing to
    // do.
    FDown = false;
    FState = bsUp;
    if (auto* action = dynamic_cast<TCustomAction*>(Action())) action->SetChecked(false);
    Invalidate();
  }
  FAllowAllUp = ASender->AllowAllUp();
}

// Makes up for enter and leave messages that did not arrive, for instance while the mouse was
// captured. Only flat buttons need it, and a message is sent only when the known position differs.
void TVCLCustomSpeedButton::UpdateTracking(bool APointerInside) {
  if (!FFlat || !Enabled()) return;
  if (APointerInside != FMouseInControl) Perform(APointerInside ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

void TVCLCustomSpeedButton::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Enabled()) return;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  // Set even when the button is already down, so that MouseUp can toggle it up again.
  FDragging = true;
}

// While the left button is held, the face follows the pointer: pressed inside, up outside. A
// button that is already down stays bsExclusive in both cases.
void TVCLCustomSpeedButton::MouseMove(TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseMove(AShift, X, Y);
  const bool inside = ClientRect().Contains(Point(X, Y));
  if (FDragging) {
    TButtonState newState;
    if (inside) {
      newState = FDown ? bsExclusive : bsDown;
    } else {
      newState = FDown ? bsExclusive : bsUp;
    }
    if (newState != FState) {
      FState = newState;
      Invalidate();
    }
  } else if (!FMouseInControl) {
    UpdateTracking(inside);
  }
}

// Ends the press. Without a group the button springs back; in a group, a release inside toggles
// it. Click follows after that, so a handler sees the final Down value.
void TVCLCustomSpeedButton::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TGraphicControl::MouseUp(AButton, AShift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  const bool inside = ClientRect().Contains(Point(X, Y));
  if (FGroupIndex == 0) {
    FState = bsUp;
    // Cleared so that UpdateTracking below sees a difference if the pointer is still inside, and
    // sends a fresh enter message that restores the hot look of a flat button.
    FMouseInControl = false;
    if (inside) Invalidate();
  } else if (inside) {
    SetDown(!FDown);
    // SetDown(true) does not redraw here, because MouseDown left FState at bsDown and not bsUp. It
    // also covers a refused release, where FDown stays true.
    if (FDown) Repaint();
  } else {
    if (FDown) FState = bsExclusive;
    // Released outside: the toggle keeps its value, and a button that was down goes back to its
    // exclusive look.
    Repaint();
  }
  if (inside) Click();
  UpdateTracking(inside);
}

void TVCLCustomSpeedButton::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_LBUTTONUP:
      // The button runs its own Click on mouse up.
      fControlState.Exclude(csClicked);
      TControl::Dispatch(AMessage);
      return;
    case WM_LBUTTONDBLCLK:
      TGraphicControl::Dispatch(AMessage);
      if (FDown) OnDblClickDown(this);
      return;
    case CM_BUTTONPRESSED:
      ButtonPressed(static_cast<int>(AMessage.WParam), reinterpret_cast<TVCLCustomSpeedButton*>(AMessage.LParam));
      return;
    case CM_DIALOGCHAR:
      // The accelerator works only while button and parent can be seen and used. Result 1 marks
      // the key as handled. It runs Click without passing through SetDown.
      if (IsAccel(static_cast<char16_t>(AMessage.WParam), Caption()) && Enabled() && Visible() && Parent() != nullptr &&
          Parent()->Showing()) {
        Click();
        AMessage.Result = 1;
        return;
      }
      TGraphicControl::Dispatch(AMessage);
      return;
    case CM_ENABLEDCHANGED:
      // FState is not changed here; the Repaint below leads to Paint, which sets or clears
      // bsDisabled.
      FGlyph->GetStateImageIndex(Enabled() ? bsUp : bsDisabled);
      UpdateTracking(FMouseInControl);
      Repaint();
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      return;
    case CM_SYSCOLORCHANGE:
      // The state images were made with the old colours, so they are dropped and the current one
      // is cut again before repainting.
      FGlyph->ReleaseStateImages();
      FGlyph->GetStateImageIndex(FState);
      Invalidate();
      return;
    case CM_MOUSEENTER: {
      TGraphicControl::Dispatch(AMessage);
      const bool styles = StyleServices().Enabled();
      // Without styles only a flat button has a hot look, and it is held back while some control
      // has the mouse captured. With styles every button tracks the pointer, even a disabled one,
      // though that one is not repainted.
      if (((FFlat && !FMouseInControl && Enabled() && DragMode() != dmAutomatic && GetCaptureControl() == nullptr) ||
           styles) &&
          !ComponentState().Contains(csDesigning)) {
        FMouseInControl = true;
        if (Enabled()) Repaint();
      }
      return;
    }
    case CM_MOUSELEAVE: {
      TGraphicControl::Dispatch(AMessage);
      // Without styles, a drag keeps FMouseInControl set when the pointer leaves; MouseUp settles
      // it.
      if ((FFlat && FMouseInControl && Enabled() && !FDragging) || StyleServices().Enabled()) {
        FMouseInControl = false;
        if (Enabled()) Invalidate();
      }
      return;
    }
    default:
      TGraphicControl::Dispatch(AMessage);
  }
}

// Draws the styled face and returns the rectangle and offset for the content. It also hands the
// chosen theme element to FGlyph, which has to happen before Draw, as DrawCaption takes its text
// colour from it.
void TVCLCustomSpeedButton::PaintFace(TRect& APaintRect, TPoint& AOffset) {
  TCanvas& canvas = Canvas();
  TCustomStyleServices& styles = StyleServices();
  if (!FTransparent) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ClientRect());
  }
  // The order decides: disabled beats pressed, and pressed beats hot.
  TThemedButton detail;
  if (!Enabled()) {
    detail = tbPushButtonDisabled;
  } else if (FState == bsDown || FState == bsExclusive) {
    detail = tbPushButtonPressed;
  } else if (FMouseInControl) {
    detail = tbPushButtonHot;
  } else {
    detail = tbPushButtonNormal;
  }
  const bool pressed = FState == bsDown || FState == bsExclusive;
  TRect bounding = ClientRect();
  if (fDrawTransparentBorder && IsCustomStyle()) bounding.Inflate(-1, -1);
  // Under the system style a flat button has a face only while pressed or hot, and a raised one
  // has it unless drawn as a link. Under a custom style the link and fDrawHotAsExclusive settings
  // suppress the face in every case.
  bool drawFace;
  if (FFlat && !IsCustomStyle()) {
    drawFace = pressed || FMouseInControl;
  } else if (IsCustomStyle()) {
    drawFace = (!FFlat || pressed || FMouseInControl) && !fDrawAsLink && !fDrawHotAsExclusive;
  } else {
    drawFace = !fDrawAsLink;
  }
  const TThemedElementDetails details = styles.GetElementDetails(detail);
  if (drawFace) styles.DrawElement(canvas.Handle(), details, bounding);
  TRect content = bounding;
  // A style that gives the element no content margins answers an empty rectangle: the glyph
  // and caption then take the whole face, as the push button's do.
  if (!styles.GetElementContentRect(canvas.Handle(), details, bounding, content) || content.IsEmpty())
    content = bounding;
  APaintRect = content;
  AOffset = Point(0, 0);
  if (pressed && FFlat && styles.IsSystemStyle()) AOffset = Point(1, 0);
  FGlyph->ThemeDetails = details;
  FGlyph->ThemesEnabled = true;
  FGlyph->ThemeTextColor = StyleElements().Contains(seFont);
}

void TVCLCustomSpeedButton::Paint() {
  // FState follows Enabled only here. Ending the drag means that a button disabled while held does
  // not click on release. Once enabled again, a grouped button that is down returns to
  // bsExclusive, others to bsUp.
  if (!Enabled()) {
    FState = bsDisabled;
    FDragging = false;
  } else if (FState == bsDisabled) {
    FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
  }
  TCanvas& canvas = Canvas();
  // Assigned on every paint, so the underline and the colours set during drawing do not carry over
  // to the next one.
  canvas.Font().Assign(&Font());
  if (fDrawAsLink) {
    TFontStyles style = canvas.Font().Style();
    style.Include(fsUnderline);
    canvas.Font().SetStyle(style);
  }
  TRect paintRect;
  TPoint offset;
  if (StyleServices().Enabled()) {
    PaintFace(paintRect, offset);
  } else {
    FGlyph->ThemesEnabled = false;
    paintRect = ClientRect();
    const bool down = FState == bsDown || FState == bsExclusive;
    if (FFlat) {
      if (down || (FMouseInControl && FState != bsDisabled) || ComponentState().Contains(csDesigning)) {
        TRect edge = paintRect;
        // BF_MIDDLE also fills the interior, so a transparent button gets only the border.
        DrawEdge(canvas.Handle(), edge, down ? BDR_SUNKENINNER : BDR_RAISEDINNER,
                 FTransparent ? BF_RECT : BF_RECT | BF_MIDDLE);
      } else if (!FTransparent) {
        canvas.Brush().SetStyle(bsSolid);
        canvas.Brush().SetColor(Color());
        canvas.FillRect(paintRect);
      }
      paintRect.Inflate(-1, -1);
    } else {
      TRect edge = paintRect;
      // BF_ADJUST shrinks the rectangle to the area inside the border, and that becomes the room
      // for the content.
      DrawEdge(canvas.Handle(), edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      paintRect = edge;
    }
    // A flat button under the pointer leaves out the checkered face, which keeps its hot look
    // distinct.
    if (FState == bsExclusive && (!FFlat || !FMouseInControl)) {
      canvas.Brush().SetPattern(CheckerPattern(clBtnFace, clBtnHighlight));
      canvas.FillRect(paintRect);
      // The pattern is taken out again so that later fills with this brush are solid.
      canvas.Brush().SetPattern(TSurfaceRef());
      canvas.Brush().SetStyle(bsSolid);
    }
    offset = down ? Point(1, 1) : Point(0, 0);
  }
  const TRect layout = GetPaintRect(paintRect);
  TButtonState state = FState;
  // Only the copy passed to Draw changes. FState keeps the real state, on which the mouse handling
  // depends.
  if (fDrawHotAsExclusive && FMouseInControl && FState != bsDisabled) state = bsDown;
  FGlyph->Draw(canvas, layout, offset, Caption(), FLayout, FMargin, FSpacing, state, FTransparent,
               UseRightToLeftReading() ? FDrawTextFlags | DT_RTLREADING : FDrawTextFlags, false);
}

// Takes over image and group index from the action. A button with its own image list copies just
// the index; otherwise the picture is copied from the action's list into the glyph. With
// ACheckDefaults, an image index that is already set is kept.
void TVCLCustomSpeedButton::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TGraphicControl::ActionChange(ASender, ACheckDefaults);
  auto* action = dynamic_cast<TCustomAction*>(ASender);
  if (action == nullptr) return;
  auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(ActionLink());
  if (Images() != nullptr) {
    if (!ACheckDefaults || ImageIndex() == -1) SetImageIndex(action->ImageIndex());
    if (ACheckDefaults || FGroupIndex == 0) SetGroupIndex(action->GroupIndex());
    return;
  }
  // Compared before the glyph can be cleared below, since afterwards there would be nothing left
  // to compare.
  const bool glyphLinked = link != nullptr && link->IsGlyphLinked(link->ImageIndex());
  // Two cases are left out: a glyph that did not come from the action when defaults are checked,
  // and a plain update where link and action both have no image.
  if (link != nullptr && !(ACheckDefaults && !glyphLinked && !Glyph().Empty()) &&
      !(!ACheckDefaults && link->FImageIndex == -1 && action->ImageIndex() == -1)) {
    link->FImageIndex = action->ImageIndex();
    // Emptying the glyph lets the copy below run. If the glyph matched its old image and the
    // action now has index 5, FImageIndex becomes 5 and image 5 is copied, provided the list has
    // that many.
    if (link->FImageIndex != -1) FGlyph->SetGlyph(nullptr);
  }
  if (ACheckDefaults || FGroupIndex == 0) SetGroupIndex(action->GroupIndex());
  TCustomImageList* images = action->ActionList() != nullptr ? action->ActionList()->Images() : nullptr;
  if (link != nullptr && images != nullptr && Glyph().Empty() && link->FImageIndex >= 0 &&
      link->FImageIndex < images->Count()) {
    TBitmap bitmap;
    CopyActionImage(*images, link->FImageIndex, bitmap);
    SetGlyph(&bitmap);
  }
}

std::unique_ptr<TControlActionLink> TVCLCustomSpeedButton::CreateActionLink() {
  return std::make_unique<TVCLSpeedButtonActionLink>(this);
}

const TClassInfo& TVCLSpeedButton::StaticClassInfo() {
  static const TClassInfo info(u"TVCLSpeedButton", &TVCLCustomSpeedButton::StaticClassInfo());
  return info;
}

// TVCLSpeedButtonActionLink

void CopyActionImage(TCustomImageList& AList, int AIndex, TBitmap& ABitmap) {
  ABitmap.SetSize(AList.Width(), AList.Height());
  ABitmap.Canvas().Brush().SetStyle(bsSolid);
  ABitmap.Canvas().Brush().SetColor(clFuchsia);
  ABitmap.Canvas().FillRect(Rect(0, 0, AList.Width(), AList.Height()));
  AList.Draw(ABitmap.Canvas(), 0, 0, AIndex, true);
}

TVCLSpeedButtonActionLink::TVCLSpeedButtonActionLink(TControl* AClient) : TControlActionLink(AClient) {
  // The client must be a TVCLSpeedButton or derive from it; another TVCLCustomSpeedButton, or
  // null, raises EInvalidCast. The methods below count on this when they use Button().
  if (dynamic_cast<TVCLSpeedButton*>(AClient) == nullptr) throw EInvalidCast(String(SInvalidCast));
}

// Checked is linked only for a grouped button that may come up by itself and now agrees with the
// action. In other groups SetChecked leaves the button alone.
bool TVCLSpeedButtonActionLink::IsCheckedLinked() const {
  auto* action = CustomAction();
  return TControlActionLink::IsCheckedLinked() && action != nullptr && Button()->GroupIndex() != 0 &&
         Button()->AllowAllUp() && Button()->Down() == action->Checked();
}

// Linked means equal: a button given a group index of its own no longer follows the action.
bool TVCLSpeedButtonActionLink::IsGroupIndexLinked() const {
  auto* action = CustomAction();
  return action != nullptr && Button()->GroupIndex() == action->GroupIndex();
}

void TVCLSpeedButtonActionLink::SetGroupIndex(int AValue) {
  if (IsGroupIndexLinked()) Button()->SetGroupIndex(AValue);
}

void TVCLSpeedButtonActionLink::SetChecked(bool AValue) {
  if (IsCheckedLinked()) Button()->SetDown(AValue);
}

// Image lists have no names here, so a name can never break the link.
bool TVCLSpeedButtonActionLink::IsImageNameLinked() const { return true; }

bool TVCLSpeedButtonActionLink::IsImageIndexLinked() const {
  auto* action = CustomAction();
  if (!TControlActionLink::IsImageIndexLinked() || action == nullptr) return false;
  // A button with a glyph shows a copied picture, so the index remembered by the link counts;
  // without one, its own ImageIndex does.
  if (!Button()->Glyph().Empty()) return FImageIndex == action->ImageIndex();
  return Button()->ImageIndex() == action->ImageIndex();
}

// Decides whether the glyph is still the copy of list image AIndex by rendering that image again
// and comparing every pixel. Differing sizes or an index out of range give false before any
// rendering.
bool TVCLSpeedButtonActionLink::IsGlyphLinked(int AIndex) const {
  auto* action = CustomAction();
  TCustomImageList* images =
      action != nullptr && action->ActionList() != nullptr ? action->ActionList()->Images() : nullptr;
  TBitmap& glyph = Button()->Glyph();
  if (images == nullptr || glyph.Width() != images->Width() || glyph.Height() != images->Height()) return false;
  if (AIndex < 0 || AIndex >= images->Count()) return false;
  TBitmap image;
  CopyActionImage(*images, AIndex, image);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if (ColorToRGB(image.Pixel(x, y)) != ColorToRGB(glyph.Pixel(x, y))) return false;
  return true;
}

void TVCLSpeedButtonActionLink::SetImageIndex(int AValue) {
  auto* action = CustomAction();
  if (action == nullptr || action->ActionList() == nullptr || action->ActionList()->Images() == nullptr) return;
  // A glyph that is not linked to the action belongs to the button and is kept.
  if (!IsImageIndexLinked() && !Button()->Glyph().Empty()) return;
  TCustomImageList* images = action->ActionList()->Images();
  if (AValue < 0 || AValue >= images->Count()) {
    Button()->SetGlyph(nullptr);
  } else if (IsGlyphLinked(FImageIndex) || Button()->Glyph().Empty()) {
    TBitmap bitmap;
    CopyActionImage(*images, AValue, bitmap);
    Button()->SetGlyph(&bitmap);
  }
  // Stored last, because IsGlyphLinked above has to compare the glyph with the image of the
  // previous index.
  FImageIndex = AValue;
}

}  // namespace kx
