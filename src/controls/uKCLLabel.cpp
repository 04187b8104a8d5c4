/*
 * Shows its own caption or the text of a data set field, and adds link looks, quarter-turned text
 * and a font colour taken from the parent. The data link is made when a source or field is first
 * set; its change event runs DataChange, which copies FieldText into the caption. SetBounds and
 * DoDrawText both go by the two vertical flags, so measuring and drawing must stay in step. Link
 * and panel colours are written into Font itself and therefore have to be applied again when the
 * style, the parent or loading changes.
 */
#include "controls/uKCLLabel.h"

#include "controls/iKCLStyles.h"
#include "controls/iLabelOnPanel.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTControl.h"
#include "controls/uVclDBCtrls.h"

namespace kx {

const TClassInfo& TKCLCustLabel::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustLabel", &TCustomLabel::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLLabel::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLLabel", &TKCLCustLabel::StaticClassInfo(),
      {Published(u"DataField", &TKCLCustLabel::DataField, &TKCLCustLabel::SetDataField),
       Published(u"DataSource", &TKCLCustLabel::DataSource, &TKCLCustLabel::SetDataSource),
       Published(u"VerticalUp", &TKCLCustLabel::VerticalUp, &TKCLCustLabel::SetVerticalUp),
       Published(u"VerticalDown", &TKCLCustLabel::VerticalDown, &TKCLCustLabel::SetVerticalDown),
       Published(u"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar),
       Published(u"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent),
       Published(u"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap),
       Published(u"AutoSize", &TControl::AutoSize, &TControl::SetAutoSize)});
  return info;
}

TKCLCustLabel::TKCLCustLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
  fControlStyle.Include(csReplicatable);
  SetAutoSize(true);
  SetShowAccelChar(true);
  TStyleElements elements = StyleElements();
  // Without seFont the style leaves the text colour to Font, which the link and panel colours rely
  // on.
  elements.Exclude(seFont);
  SetStyleElements(elements);
}

TKCLCustLabel::~TKCLCustLabel() { FreeDataLink(); }

void TKCLCustLabel::FreeDataLink() {
  delete FDataLink;
  // Cleared so that a second call deletes nothing and CheckDataLink can make a new link.
  FDataLink = nullptr;
}

void TKCLCustLabel::CheckDataLink() {
  // A link installed through SetDataLink is kept, so a descendant's own kind is not replaced.
  if (FDataLink != nullptr) return;
  auto* link = new TKxFieldDataLink();
  link->SetControl(this);
  link->OnDataChange = TNotifyEvent::Of<&TKCLCustLabel::DataChangeHandler>(this);
  FDataLink = link;
}

TDataSource* TKCLCustLabel::DataSource() const { return FDataLink != nullptr ? FDataLink->DataSource() : nullptr; }

void TKCLCustLabel::SetDataSource(TDataSource* AValue) {
  CheckDataLink();
  RebindDataSource(this, *FDataLink, AValue);
  // Field text may hold an ampersand, which accelerator handling would turn into an underline:
  // "A&B" would show as AB with the B underlined.
  if (AValue != nullptr) SetShowAccelChar(false);
}

String TKCLCustLabel::DataField() const {
  auto* link = dynamic_cast<TKxFieldDataLink*>(FDataLink);
  return link != nullptr ? link->FieldName() : String();
}

void TKCLCustLabel::SetDataField(const String& AValue) {
  CheckDataLink();
  if (auto* link = dynamic_cast<TFieldDataLink*>(FDataLink)) link->SetFieldName(AValue);
  if (!AValue.empty()) SetShowAccelChar(false);
}

TField* TKCLCustLabel::Field() const {
  auto* link = dynamic_cast<TKxFieldDataLink*>(FDataLink);
  return link != nullptr && IsDBAware(this, link) ? link->Field() : nullptr;
}

void TKCLCustLabel::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomLabel::Notification(AComponent, AOperation);
  // Lets go of a data source that is being destroyed, before the link could use a dangling
  // pointer.
  if (AOperation == opRemove && FDataLink != nullptr && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

String TKCLCustLabel::FieldText() const {
  if (TField* field = Field()) {
    if (!DataProtectionAccessible(this, FDataLink)) return u"*****";
    // Zero is 30 December 1899 in the platform's date count, so it is taken as "no date" and not
    // displayed.
    if ((field->DataType() == ftDate || field->DataType() == ftDateTime) && field->AsFloat() == 0) return String();
    return field->DisplayText();
  }
  return ComponentState().Contains(csDesigning) ? GetName() : String();
}

String TKCLCustLabel::GetLabelText() const {
  if (!IsDBAware(this, FDataLink)) return TCustomLabel::GetLabelText();
  // A paint copy draws the label for another record than the current one. The caption holds the
  // current record's text, so the field is asked directly.
  if (ControlState().Contains(csPaintCopy)) return FieldText();
  return Caption();
}

void TKCLCustLabel::DataChange(TObject*) {
  if (dynamic_cast<TKxFieldDataLink*>(FDataLink) != nullptr && IsDBAware(this, FDataLink)) SetCaption(FieldText());
}

bool TKCLCustLabel::IsDataLinked() { return IsDBAware(this, FDataLink); }
bool TKCLCustLabel::GetDataLinkEnabled() { return DBAwareGetEnabled(this, FDataLink); }
void TKCLCustLabel::SetDataLinkEnabled(bool AValue) { DBAwareSetEnabled(this, FDataLink, AValue); }

bool TKCLCustLabel::IsCaptionStored() const {
  return DfmStoreProperty(this, FDataLink, Caption()) && kx::IsCaptionStored(this);
}

void TKCLCustLabel::Loaded() {
  TCustomLabel::Loaded();
  if (ComponentState().Contains(csDesigning)) DataChange(this);
  // Done here as well as in SetParent, because font properties read from the form can overwrite
  // the colour set when the parent was assigned.
  ApplyPanelFontColor();
}

void TKCLCustLabel::SetName(const String& ANewName) {
  TCustomLabel::SetName(ANewName);
  if (DfmImprintNameToProperty(this, FDataLink, Caption())) SetCaption(ANewName);
}

void TKCLCustLabel::SetAutoSize(bool AValue) {
  // Raised only on a change from off to on; repeating the present value passes even under a fixed
  // data source.
  if (AValue && !AutoSize() && IsDBAware(this, FDataLink) && FDataLink->DataSourceFixed())
    DatabaseError(SNotAllowedInCtrlGrid, this);
  TCustomLabel::SetAutoSize(AValue);
}

void TKCLCustLabel::SetParent(TWinControl* AParent) {
  TCustomLabel::SetParent(AParent);
  ApplyPanelFontColor();
}

void TKCLCustLabel::ApplyPanelFontColor() {
  Ref<IKxLabelOnPanel> onPanel;
  TColor color = clNone;
  // The colour is used only when the panel answers true; otherwise the label keeps its own font
  // colour.
  if (Parent() != nullptr && Supports<IKxLabelOnPanel>(Parent(), onPanel) && onPanel->GetLabelFontColor(color))
    Font().SetColor(color);
}

void TKCLCustLabel::ApplyLinkStyle() {
  SetCursor(crHandPoint);
  TFontStyles style = Font().Style();
  style.Include(fsUnderline);
  Font().SetStyle(style);
  Font().SetColor(GetTOLLANColor(u"acl_LabelLink"));
  Repaint();
}

void TKCLCustLabel::SetStyle(TKCLCustLabelStyle AValue) {
  FStyle = AValue;
  // At design time only the flag is set, so the underline and link colour do not get into the
  // form's stored font.
  if (AValue == lsLink && !ComponentState().Contains(csDesigning)) ApplyLinkStyle();
}

void TKCLCustLabel::SetVerticalUp(bool AValue) {
  if (fVerticalUp == AValue) return;
  fVerticalUp = AValue;
  // The other flag is cleared directly; going through its setter would adjust and repaint an extra
  // time. At most one of the two is set.
  if (AValue) fVerticalDown = false;
  // Orientation counts tenths of a degree anticlockwise: 900 makes the text run upwards, and 2700
  // in SetVerticalDown makes it run downwards.
  Font().SetOrientation(AValue ? 900 : 0);
  AdjustSize();
  Repaint();
}

void TKCLCustLabel::SetVerticalDown(bool AValue) {
  if (fVerticalDown == AValue) return;
  fVerticalDown = AValue;
  if (AValue) fVerticalUp = false;
  Font().SetOrientation(AValue ? 2700 : 0);
  AdjustSize();
  Repaint();
}

void TKCLCustLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // For turned text with AutoSize on, the caller's width and height are replaced by measured ones.
  if (AutoSize() && (fVerticalUp || fVerticalDown)) {
    // Turned text: its height across, its width along.
    TControlCanvas canvas;
    canvas.SetControl(this);
    // Measured as level text and then swapped: a text 80 wide and 13 high gives a label 13 wide
    // and 80 high.
    canvas.Font().SetOrientation(0);
    const String text = GetLabelText();
    // A space stands in for an empty text so that the label keeps the width of one line.
    AWidth = canvas.TextHeight(text.empty() ? u" " : text);
    AHeight = canvas.TextWidth(text);
  }
  TCustomLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TKCLCustLabel::ChangeScale(int M, int D) {
  // One ancestor at any depth with this interface is enough to leave the label unscaled.
  for (TWinControl* parent = Parent(); parent != nullptr; parent = parent->Parent())
    if (Supports<IKCLControlOverrideAlign>(parent)) return;
  TCustomLabel::ChangeScale(M, D);
}

void TKCLCustLabel::DoDrawText(TRect& ARect, unsigned AFlags) {
  // Calls that only calculate the rectangle go to the base even for turned text, since nothing is
  // drawn in them.
  if ((!fVerticalUp && !fVerticalDown) || (AFlags & DT_CALCRECT) != 0) {
    TCustomLabel::DoDrawText(ARect, AFlags);
    return;
  }
  TCanvas& canvas = Canvas();
  canvas.Font().Assign(&Font());
  // A clear brush keeps TextOut from filling a box behind the letters.
  canvas.Brush().SetStyle(bsClear);
  if (!Enabled()) canvas.Font().SetColor(clGrayText);
  const String text = GetLabelText();
  if (fVerticalUp)
    canvas.TextOut(ARect.Left, ARect.Bottom, text);
  else
    canvas.TextOut(ARect.Right, ARect.Top, text);
}

bool TKCLCustLabel::UseRightToLeftAlignment() const {
  return FieldAlignmentMirrored(BiDiMode() != bdLeftToRight, Field(), Alignment());
}

void TKCLCustLabel::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KX_STYLECOLORSCHANGED:
      // ApplyLinkStyle copied the link colour into Font, so a new style shows only after it is
      // fetched again.
      if (FStyle == lsLink) ApplyLinkStyle();
      return;
    case CM_GETDATALINK:
      // The pointer travels as a TDataLink, and the receiver must cast it back to exactly that
      // type. Zero means the label is not data-aware.
      AMessage.Result = IsDBAware(this, FDataLink) ? reinterpret_cast<LRESULT>(FDataLink) : 0;
      return;
    default: TCustomLabel::Dispatch(AMessage);
  }
}

}  // namespace kx
