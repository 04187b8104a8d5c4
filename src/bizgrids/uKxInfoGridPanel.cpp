// The record counter panel under a grid.
#include "bizgrids/uKxInfoGridPanel.h"

#include <memory>

#include "controls/iDPIScaling.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace kx {

const TClassInfo& TKCLInfoGridPanel::StaticClassInfo() {
  static const TClassInfo info(u"TKCLInfoGridPanel", &TKCLPanel::StaticClassInfo());
  return info;
}

const TClassInfo& TKxInfoGridPanel::StaticClassInfo() {
  static const TClassInfo info(u"TKxInfoGridPanel", &TKCLInfoGridPanel::StaticClassInfo());
  return info;
}

namespace {

// The blanks sit in the captions themselves: one before a description, one after a number. The
// summary therefore reads as one sentence across separate labels.
String Blank(StringView AText) { return u" " + String(AText); }
String Number(int AValue) { return IntToStr(AValue) + u" "; }

}  // namespace

// The panel owns the label while AParent shows it, so the label goes with the panel whichever part
// it stands on.
TKxLabel* TKxInfoGridPanel::MakeLabel(TWinControl* AParent, const String& ACaption, bool ABold) {
  auto* label = new TKxLabel(this);
  label->SetParent(AParent);
  label->SetLayout(tlCenter);
  label->SetCaption(ACaption);
  if (ABold) {
    label->Font().SetStyle(TFontStyles{fsBold});
    label->Font().SetHeight(CFxDPIScaling::UnscaleValue(label->Font().Height()));
  }
  return label;
}

TKxPanel* TKxInfoGridPanel::MakePart(int AWidth) {
  auto* part = new TKxPanel(this);
  part->SetParent(this);
  part->SetBevelOuter(bvNone);
  part->SetBevelInner(bvNone);
  part->ShowCaption = false;
  part->SetAlign(alLeft);
  part->SetWidth(AWidth);
  return part;
}

TKxInfoGridPanel::TKxInfoGridPanel(TComponent* AOwner) : TKCLInfoGridPanel(AOwner) {
  SetBounds(Left(), Top(), 269, 25);
  ShowCaption = false;
  fSummaryPanel = MakePart(150);
  fLabelSummaryDesc = MakeLabel(fSummaryPanel, Blank(SKxInfoTotal), false);
  fActual = MakeLabel(fSummaryPanel, Number(0), true);
  fLabelSummaryDividerDesc = MakeLabel(fSummaryPanel, String(SKxInfoOf), false);
  fAll = MakeLabel(fSummaryPanel, Number(0), true);
  fSpacePanel = MakePart(5);
  // The creation widths place the parts side by side: with the summary at 0 and 150 wide, the
  // space starts at 150 and the selected part at 155.
  fSpacePanel->SetLeft(fSummaryPanel->Left() + fSummaryPanel->Width());
  fSelectedPanel = MakePart(100);
  fSelectedPanel->SetLeft(fSpacePanel->Left() + fSpacePanel->Width());
  fLabelSelectedDesc = MakeLabel(fSelectedPanel, Blank(SKxInfoSelected), false);
  fSelected = MakeLabel(fSelectedPanel, Number(0), true);

  fRecordCountButton = new TKxButton(this);
  fRecordCountButton->SetParent(this);
  fRecordCountButton->SetName(u"btnRecordCount");
  fRecordCountButton->SetAlign(alLeft);
  fRecordCountButton->SetVisible(false);
  fRecordCountButton->SetHint(String(SKxInfoRecordCountHint));
  fRecordCountButton->SetShowHint(true);
  fRecordCountButton->Font().SetHeight(CFxDPIScaling::UnscaleValue(fRecordCountButton->Font().Height()));
  fRecordCountButton->OnClick = TNotifyEvent::Of<&TKxInfoGridPanel::RecordCountClick>(this);
  InitRecordCountButtonCaption();

  // Under the enabled system style the parts take the tab sheet colour, and the two text parts get
  // a raised box; otherwise all three are transparent.
  const bool raised = StyleServices().Enabled() && StyleServices().IsSystemStyle();
  for (TKxPanel* part : {fSummaryPanel, fSpacePanel, fSelectedPanel}) {
    part->SetPanelColor(raised ? TKCLCustPanel::pcTabSheetGray : TKCLCustPanel::pcTransparent);
    if (raised && part != fSpacePanel) {
      auto* bevel = new TBevel(this);
      bevel->SetParent(part);
      bevel->SetAlign(alClient);
      bevel->SetShape(bsBox);
      bevel->SetStyle(bsRaised);
    }
  }

  // Set without the text update: a new panel reads "Celkom: 0 z 0" until a grid pushes numbers.
  fAllCount = 0;
  // The stored count starts at -1, so this 0 counts as a change and hides the selected part and
  // the space before it.
  SetSelectedCount(0);
  fActualNumber = 0;
  LayoutSummary();
  AdjustWidth();
}

// A filter wins over emptiness: the position shows question marks and the hint tells why. In the
// last branch the number labels are left alone; the caller writes them after this call.
void TKxInfoGridPanel::UpdateSummaryTexts(bool AEmpty) {
  if (fFiltered) {
    fLabelSummaryDesc->SetCaption(String());
    fLabelSummaryDividerDesc->SetCaption(String());
    fActual->SetCaption(u"???");
    fAll->SetCaption(String());
    SetHint(String(SKxInfoFilteredHint));
    SetParentShowHint(false);
    SetShowHint(true);
  } else if (AEmpty) {
    fLabelSummaryDesc->SetCaption(Blank(SKxInfoNoRecords));
    fLabelSummaryDividerDesc->SetCaption(String());
    fActual->SetCaption(String());
    fAll->SetCaption(String());
  } else {
    fLabelSummaryDesc->SetCaption(Blank(SKxInfoRecord));
    fLabelSummaryDividerDesc->SetCaption(String(SKxInfoOf));
  }
}

void TKxInfoGridPanel::SetAllCount(int AValue) {
  if (IsPaging()) {
    // A paging data set gives no total here, so the count is held at 0 and the button takes the
    // place of the summary.
    fAllCount = 0;
    fSummaryPanel->SetVisible(false);
    fRecordCountButton->SetVisible(true);
  } else {
    fAllCount = AValue;
    if (AValue != 0) {
      UpdateSummaryTexts(false);
      fAll->SetCaption(Number(AValue));
    } else {
      UpdateSummaryTexts(true);
      // The position is forgotten together with its caption. Otherwise a later SetActual with the
      // same number would return early and leave the label blank.
      fActualNumber = 0;
    }
  }
  LayoutSummary();
  AdjustWidth();
}

// Depends on the count already stored: with a count of 0 any position is taken as 0. The grid
// therefore has to push the count before the position.
void TKxInfoGridPanel::SetActual(int AValue) {
  if (IsPaging()) {
    fActualNumber = 0;
    return;
  }
  if (fAllCount == 0) {
    fActualNumber = 0;
    UpdateSummaryTexts(true);
    LayoutSummary();
    AdjustWidth();
    return;
  }
  if (AValue == fActualNumber) return;
  fActualNumber = AValue;
  UpdateSummaryTexts(false);
  fActual->SetCaption(Number(AValue));
  LayoutSummary();
  AdjustWidth();
}

// Shows the selected part for a positive count and hides it otherwise. The new value is stored
// last, after the layout and the width have followed the change.
void TKxInfoGridPanel::SetSelectedCount(int AValue) {
  if (AValue == fSelectedCount) return;
  if (AValue <= 0) {
    fSpacePanel->SetVisible(false);
    fSelectedPanel->SetVisible(false);
  } else {
    if (!fSelectedPanel->Visible()) fSelectedPanel->SetVisible(true);
    fSpacePanel->SetVisible(true);
    // Left-aligned parts keep their order by their left edges.
    TControl* first = fSummaryPanel;
    if (IsPaging()) {
      first = fRecordCountButton;
    } else {
      fRecordCountButton->SetVisible(false);
    }
    // The space and the selected part are placed after whichever part comes first, the button when
    // paging or the summary when not, so the alignment keeps that order.
    fSpacePanel->SetLeft(first->Left() + first->Width());
    fSelectedPanel->SetLeft(fSpacePanel->Left() + fSpacePanel->Width());
    fSelected->SetCaption(Number(AValue));
    if (!IsPaging()) UpdateSummaryTexts(!(fAllCount != 0 || fFiltered));
  }
  LayoutSelected();
  AdjustWidth();
  fSelectedCount = AValue;
}

// Switching off hides the selected part at once. Switching on shows nothing by itself; the part
// appears with the next positive count that differs from the stored one.
void TKxInfoGridPanel::SetMultiSelect(bool AValue) {
  if (AValue == fMultiSelect) return;
  fMultiSelect = AValue;
  if (!AValue) {
    fSelectedPanel->SetVisible(false);
    fSpacePanel->SetVisible(false);
    AdjustWidth();
  }
}

namespace {

// Splits the free height in two: a part 25 high without a border and a label 13 high give a top of
// 6.
int CentredTop(TWinControl& APart, TControl& ALabel) {
  return (APart.Height() - ALabel.Height() - 2 * APart.BorderWidth()) / 2;
}

}  // namespace

// Each label starts 2 pixels after the one before it, and the part then closes 2 pixels after the
// last. A description at 5 that is 40 wide puts the position label at 47.
void TKxInfoGridPanel::LayoutSummary() {
  if (!fSummaryPanel->Visible()) return;
  TKxPanel& part = *fSummaryPanel;
  fLabelSummaryDesc->SetLeft(fLeftTextSpace);
  fLabelSummaryDesc->SetTop(CentredTop(part, *fLabelSummaryDesc));
  TControl* previous = fLabelSummaryDesc;
  for (TKxLabel* label : {fActual, fLabelSummaryDividerDesc, fAll}) {
    label->SetLeft(previous->Left() + previous->Width() + 2);
    label->SetTop(label == fLabelSummaryDividerDesc ? fLabelSummaryDesc->Top() : CentredTop(part, *label));
    previous = label;
  }
  part.SetWidth(fAll->Left() + fAll->Width() + 2);
}

void TKxInfoGridPanel::LayoutSelected() {
  if (!fSelectedPanel->Visible()) return;
  TKxPanel& part = *fSelectedPanel;
  fLabelSelectedDesc->SetLeft(fLeftTextSpace);
  fLabelSelectedDesc->SetTop(CentredTop(part, *fLabelSelectedDesc));
  fSelected->SetLeft(fLabelSelectedDesc->Left() + fLabelSelectedDesc->Width() + 2);
  fSelected->SetTop(CentredTop(part, *fSelected));
  part.SetWidth(fSelected->Left() + fSelected->Width() + 2);
}

// Sums the visible parts: a summary of 150, a selected part of 100 and a space of 5 make 255. With
// AutoSize off the width is left as it was set.
void TKxInfoGridPanel::AdjustWidth() {
  if (!fAutoSize) return;
  int width = IsPaging() ? fRecordCountButton->Width() : fSummaryPanel->Width();
  if (fSelectedPanel->Visible()) width += fSelectedPanel->Width() + fSpacePanel->Width();
  SetWidth(width);
}

// A temporary auto-sized label without an owner measures the caption. The button takes that width
// plus 23 and one scaled pixel, and the panel follows.
void TKxInfoGridPanel::RecalcButtonWidth() {
  TKxLabel measure(nullptr);
  measure.SetAutoSize(true);
  measure.Font().SetName(u"MS Shell Dlg 2");
  measure.SetCaption(fRecordCountButton->Caption());
  fRecordCountButton->SetWidth(measure.Width() + CFxDPIScaling::ScaleValue(1) + 23);
  AdjustWidth();
}

void TKxInfoGridPanel::InitRecordCountButtonCaption() {
  fRecordCountButton->SetCaption(String(SKxInfoRecordCount));
  RecalcButtonWidth();
}

void TKxInfoGridPanel::RecordCountClick(void*) {
  // An event that is not set counts as 0. A count of 120 at position 3 gives "Záznam: 3 z 120"; a
  // count of 0 gives the text for no records.
  const int count = OnRecordCount ? OnRecordCount() : 0;
  const int position = OnRecordPosition ? OnRecordPosition() : 0;
  if (count != 0)
    fRecordCountButton->SetCaption(
        Format(String(SKxInfoRecord) + u"%0:d " + String(SKxInfoOf) + u"%1:d", {position, count}));
  else
    fRecordCountButton->SetCaption(String(SKxInfoNoRecords));
  RecalcButtonWidth();
}

void TKxInfoGridPanel::UpdateRecordCount() {
  if (fRecordCountButton->Visible()) RecordCountClick(fRecordCountButton);
}

void TKxInfoGridPanel::Loaded() {
  TKCLInfoGridPanel::Loaded();
  LayoutSummary();
  // Puts the count back to "unknown" so that the next line is not turned away as unchanged and
  // hides the selected part again after loading.
  fSelectedCount = -1;
  SetSelectedCount(0);
  AdjustWidth();
}

void TKxInfoGridPanel::Dispatch(TMessage& AMessage) {
  // The labels are centred by the height of their part, so a new size needs both layouts again
  // before the base class handles the message.
  if (AMessage.Msg == WM_SIZE) {
    LayoutSummary();
    LayoutSelected();
    AdjustWidth();
  }
  TKCLInfoGridPanel::Dispatch(AMessage);
}

}  // namespace kx
