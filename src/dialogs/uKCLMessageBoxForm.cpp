#include "dialogs/uKCLMessageBoxForm.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "app/iInteractiveACe.h"
#include "app/iTollanStyleManagerACe.h"
#include "controls/iDPIScaling.h"
#include "controls/uCallOnMainThread.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLImage.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLSpeedButton.h"
#include "core/KxAppServices.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/iKRLMessageBox.h"
#include "dialogs/uDialogWaitWinBoard.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/TextLayout.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {

constexpr std::uint16_t VK_C = 'C';
// The system metric of a caption button's width, and that width at 96 pixels per inch where the
// platform's metrics answer none.
constexpr int SM_CXSIZE = 30;
constexpr int CaptionButtonWidth = 36;

int S(int AValue) { return CFxDPIScaling::ScaleByPPI(AValue); }

// The type's icon and the copy button at 96 pixels per inch; both are made at the box's density.
constexpr int kIconSize = 32;

// The box's text: a word longer than its line (a path) is broken where it must, as the box's
// layout measures it, rather than cut at the label's edge.
class TMessageLabel : public TKCLLabel {
 public:
  using TKCLLabel::TKCLLabel;

 protected:
  void DoDrawText(TRect& ARect, unsigned AFlags) override { TKCLLabel::DoDrawText(ARect, AFlags | DT_EDITCONTROL); }
};
constexpr int kCopyButtonSize = 25;

struct TButtonInfo {
  const char16_t* Caption;
  TModalResult Result;
};
constexpr TButtonInfo ButtonInfos[] = {
    {u"&Áno", mrYes},         {u"&Nie", mrNo},          {u"OK", mrOk},          {u"&Storno", mrCancel},
    {u"&Prerušiť", mrAbort},  {u"&Opakovať", mrRetry},  {u"&Ignorovať", mrIgnore}, {u"&Všetko", mrAll},
    {u"Ne &všetko", mrNoToAll}, {u"Áno &všetko", mrYesToAll}, {u"Nápoveda", 0},   {u"&Zavrieť", mrClose},
};

String DoubleAmpersands(const String& AText) {
  String result;
  for (char16_t c : AText) {
    result += c;
    if (c == u'&') result += c;
  }
  return result;
}

String RemoveAmpersands(const String& AText) {
  String result;
  for (char16_t c : AText)
    if (c != u'&') result += c;
  return result;
}

bool Has(const std::vector<TMsgDlgBtn>& AButtons, TMsgDlgBtn AButton) {
  return std::find(AButtons.begin(), AButtons.end(), AButton) != AButtons.end();
}

}  // namespace

String MsgDlgButtonCaption(TMsgDlgBtn AButton) { return ButtonInfos[AButton].Caption; }
TModalResult MsgDlgButtonResult(TMsgDlgBtn AButton) { return ButtonInfos[AButton].Result; }

std::vector<TMsgDlgBtn> MessageDlgButtons(TMsgDlgButtons AButtons, TMsgDlgParams AParams) {
  std::vector<TMsgDlgBtn> result;
  switch (AButtons) {
    case mdbOk: result = {mbOK}; break;
    case mdbOkCancel: result = {mbOK, mbCancel}; break;
    case mdbRetryCancel: result = {mbRetry, mbCancel}; break;
    case mdbYesNo: result = {mbYes, mbNo}; break;
    case mdbYesNoCancel: result = {mbYes, mbNo, mbCancel}; break;
    case mdbAbortRetryIgnore: result = {mbAbort, mbRetry, mbIgnore}; break;
    case mdbYesYesAllCancel: result = {mbYes, mbYesToAll, mbCancel}; break;
    default: Assert(false, SMessageBoxFormUnit, 201);
  }
  if (AParams.Contains(mdpHelp)) result.push_back(mbHelp);
  return result;
}

String RemoveTrailingLineBreak(const String& AText) {
  if (AText.ends_with(u"\r\n")) return AText.substr(0, AText.size() - 2);
  if (AText.ends_with(u"\r") || AText.ends_with(u"\n")) return AText.substr(0, AText.size() - 1);
  return AText;
}

// --- The form --------------------------------------------------------------------------------------

namespace {
// The message font's height at 96 pixels per inch.
constexpr int kMessageFontHeight = -11;
}  // namespace

TKCLMessageBoxForm::TKCLMessageBoxForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                                       TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                                       TMsgDlgParams AParams, std::int32_t AHelpContext)
    : TForm(Application()) {
  // Built at run time for the screen it shows on: already at that density, with the message
  // font of that density (the platform's 11-pixel face at 96 pixels per inch, scaled once: the
  // default font a new form starts with may already be the screen's).
  SetPixelsPerInch(Screen()->PixelsPerInch());
  Font().SetHeight(CFxDPIScaling::ScaleByPPI(kMessageFontHeight));
  OnShow = TNotifyEvent();
  OnActivate = TNotifyEvent::Of<&TKCLMessageBoxForm::ActivateEvent>(this);
  fWaitWinBoard = MakeRef<TKxDialogWaitWinBoard>(this);

  SetPosition(poScreenCenter);
  SetName(Format(u"MessageForm_%d", {static_cast<std::int64_t>(Handle())}));
  SetKeyPreview(true);
  SetPopupMode(pmAuto);
  SetCaption(RemoveTrailingLineBreak(ACaption));
  fHelpContext = AHelpContext;
  SetBorderStyle(bsDialog);
  fButtons = MessageDlgButtons(AButtons, AParams);
  FType = AType;
  FIconPPI = Screen()->PixelsPerInch();
  FIcon = CreateIcon(AType, FIconPPI);
  FText = RemoveTrailingLineBreak(AText);
  FAdvancedText = AAdvancedText;
  FParams = AParams;
  if (ADefault >= 1 && ADefault <= static_cast<std::int32_t>(fButtons.size()))
    FDefaultButton = fButtons[static_cast<std::size_t>(ADefault - 1)];
  BuildControls();
  Layout();
}

TKCLMessageBoxForm::~TKCLMessageBoxForm() {
  if (fWaitWinBoard) Dispose<IKxWaitWinBoard>::Now(fWaitWinBoard);
}

HRESULT TKCLMessageBoxForm::QueryInterface(const TGUID& iid, void** obj) {
  if (FindInterface<TKCLMessageBoxForm, IKxShowWithoutPopupForm, IKxShowTopMostForm>(this, iid, obj)) return S_OK;
  *obj = nullptr;
  return E_NOINTERFACE;
}

std::unique_ptr<TGraphic> TKCLMessageBoxForm::CreateIcon(TMsgDlgType AType) {
  return CreateIcon(AType, Screen()->PixelsPerInch());
}

std::unique_ptr<TGraphic> TKCLMessageBoxForm::CreateIcon(TMsgDlgType AType, int APPI) {
  Assert(AType <= mdStop, SMessageBoxFormUnit, 282);
  // The icon is made at the box's density: the strip's image drawn for that density (or taken
  // from the one drawn for the least denser above it), not the 96-PPI image scaled, so it stays
  // sharp and whole beside text of that density.
  const int ppi = APPI;
  const auto S = [ppi](int AValue) { return AValue * ppi / 96 + ((AValue * ppi) % 96 * 2 >= 96 ? 1 : 0); };
  const int size = S(kIconSize);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(size, size);
  auto& canvas = bitmap->Canvas();
  canvas.Brush().SetColor(0xFF00FF);
  canvas.FillRect(Rect(0, 0, size, size));
  bitmap->SetTransparentColor(0xFF00FF);
  bitmap->SetTransparent(true);
  if (StyleServices().Enabled() && !StyleServices().IsSystemStyle()) {
    Ref<IKxImageListACe> images;
    if (Supports<IKxImageListACe>(static_cast<IInterface*>(ApplicationContext().get()), images)) {
      auto* list = images->GetImageList(u"MessageBoxTypeImages");
      if (list != nullptr && static_cast<int>(AType) < list->Count()) list->DrawForDpi(canvas, 0, 0, AType, true, ppi);
    }
    return bitmap;
  }
  // The system's icons: a disc with its sign, drawn at the size.
  static constexpr struct {
    TColor Fill;
    const char16_t* Sign;
  } looks[] = {{0x2020C0, u"×"}, {0x00C0F0, u"!"}, {0xC06020, u"?"}, {0xC06020, u"i"}, {0x00C0F0, u"!"},
               {0x2020C0, u"×"}};
  const auto& look = looks[AType];
  canvas.Pen().SetColor(look.Fill);
  canvas.Brush().SetColor(look.Fill);
  canvas.Ellipse(S(1), S(1), size - S(1), size - S(1));
  canvas.Font().SetName(u"Tahoma");
  canvas.Font().SetHeight(-S(20));
  canvas.Font().SetStyle(TFontStyles{fsBold});
  canvas.Font().SetColor(AType == mdWarning || AType == mdExclamation ? TColor(0) : TColor(0xFFFFFF));
  canvas.Brush().SetStyle(bsClear);
  const TSize extent = canvas.TextExtent(look.Sign);
  canvas.TextOut((size - extent.cx) / 2, (size - extent.cy) / 2, look.Sign);
  return bitmap;
}

void TKCLMessageBoxForm::BuildControls() {
  FClientPanel = new TKCLPanel(this);
  FClientPanel->SetName(u"ClientPanel");
  FClientPanel->SetCaption(String());
  FClientPanel->SetParent(this);
  FClientPanel->SetColor(0xFFFFFF);
  FClientPanel->SetPanelColor(TKCLCustPanel::pcWizardWhite);
  FClientPanel->SetBevelOuter(bvNone);
  FClientPanel->SetAlign(alClient);
  FClientPanel->SetTabOrder(0);
  FBottomPanel = new TKCLPanel(this);
  FBottomPanel->SetName(u"BottomPanel");
  FBottomPanel->SetCaption(String());
  FBottomPanel->SetParent(this);
  FBottomPanel->SetAlign(alBottom);
  FBottomPanel->SetBevelOuter(bvNone);
  FBottomPanel->SetTabOrder(1);

  const int count = static_cast<int>(fButtons.size());
  for (int i = 0; i < count; ++i) {
    const TMsgDlgBtn kind = fButtons[static_cast<std::size_t>(i)];
    auto* button = new TKCLButton(this);
    button->SetParent(FBottomPanel);
    button->SetLeft(i + 1);
    button->SetTabOrder(i);
    button->SetName(Format(u"btn%d", {i}));
    button->SetCaption(MsgDlgButtonCaption(kind));
    button->SetModalResult(MsgDlgButtonResult(kind));
    const bool isDefault = kind == FDefaultButton;
    button->SetDefault(isDefault);
    // A hidden form takes no active control: it is set when the form shows. Without a default the
    // first button has it, named, not left to the first tab stop: a text that scrolls is one.
    if (isDefault || i == 0) fDefaultControl = button;
    if (kind == mbHelp) {
      button->OnClick = TNotifyEvent::Of<&TKCLMessageBoxForm::HelpClick>(this);
      FButtonHelp = button;
    }
  }
  CreateMoreButton(count + 1);

  FButtonsLeftPanel = new TKCLPanel(this);
  FButtonsLeftPanel->SetName(u"ButtonsLeftPanel");
  FButtonsLeftPanel->SetCaption(String());
  FButtonsLeftPanel->SetLeft(0);
  FButtonsLeftPanel->SetParent(FBottomPanel);
  FButtonsLeftPanel->SetAlign(alLeft);
  FButtonsLeftPanel->SetBevelOuter(bvNone);
  FBtnCtrlC = new TKCLSpeedButton(this);
  FBtnCtrlC->SetParent(FButtonsLeftPanel);
  FBtnCtrlC->SetFlat(true);
  FBtnCtrlC->SetHint(String(SCopyHint));
  FBtnCtrlC->SetShowHint(true);
  FBtnCtrlC->SetBounds(S(8), (S(33) - S(kCopyButtonSize)) / 2, S(kCopyButtonSize), S(kCopyButtonSize));
  // The glyph comes from the named strip, as every framework speed button takes it; the strip's
  // images hold the enabled and the disabled look side by side, which the button splits.
  Ref<IKxImageListACe> images;
  if (Supports<IKxImageListACe>(static_cast<IInterface*>(ApplicationContext().get()), images) &&
      images->ImageListExists(u"ButtonImages"))
    FBtnCtrlC->SetImageListName(u"ButtonImages");
  FBtnCtrlC->SetImageIndex(27);
  FBtnCtrlC->OnClick = TNotifyEvent::Of<&TKCLMessageBoxForm::CopyClick>(this);

  FBottomPanel->SetBottomInModalDialog(true);
  FBottomPanel->BottomInModalDialogAdjust();

  FImage = new TKCLImage(this);
  FImage->SetBounds(0, 0, 0, 0);
  if (FIcon) {
    FImage->SetName(u"Image");
    FImage->SetParent(FClientPanel);
    PlaceIcon();
    FImage->SetTransparent(true);
  }

  FLabel = new TMessageLabel(this);
  FLabel->SetName(u"Message");
  FLabel->SetParent(FClientPanel);
  FLabel->SetAutoSize(false);
  FLabel->SetWordWrap(true);
  FLabel->SetBiDiMode(BiDiMode());
  fWholeText = FText;
  FLabel->SetCaption(DoubleAmpersands(FText));
}

void TKCLMessageBoxForm::ChangeScale(int M, int D) {
  TForm::ChangeScale(M, D);
  // The icon as a box opened at the new density has it, not the old one's in a scaled frame.
  if (FIcon && FImage != nullptr && FImage->Parent() != nullptr && PixelsPerInch() != FIconPPI) {
    FIconPPI = PixelsPerInch();
    FIcon = CreateIcon(FType, FIconPPI);
    PlaceIcon();
  }
}

void TKCLMessageBoxForm::PlaceIcon() {
  const int height = FIcon->Height();
  FImage->SetBounds(ScaleForForm(this, 25), ScaleForForm(this, 25) + (ScaleForForm(this, kIconSize) - height) / 2,
                    FIcon->Width(), height);
  // Emptied first: a resized bitmap keeps its pixels, which would show through the new icon.
  FImage->Picture().Bitmap().SetSize(0, 0);
  FImage->Picture().Bitmap().SetSize(FIcon->Width(), height);
  FImage->Picture().Bitmap().Canvas().Draw(0, 0, *FIcon);
}

void TKCLMessageBoxForm::CreateMoreButton(int AIndex) {
  if (FAdvancedText.empty()) return;
  fMoreButton = new TKCLButton(this);
  fMoreButton->SetParent(FBottomPanel);
  fMoreButton->SetLeft(AIndex);
  fMoreButton->SetTabOrder(AIndex - 1);
  fMoreButton->SetName(Format(u"btn%d", {AIndex}));
  fMoreButton->SetCaption(String(SMoreButton));
  fMoreButton->SetModalResult(mrNone);
  fMoreButton->SetDefault(false);
  fMoreButton->OnClick = TNotifyEvent::Of<&TKCLMessageBoxForm::MoreClick>(this);
}

void TKCLMessageBoxForm::MoreClick(void*) {
  fMoreButton->Hide();
  fWholeText = FText + u"\r\n\r\n" + String(SAdditionalInformation) + u"\r\n" + FAdvancedText;
  Layout();
}

int TKCLMessageBoxForm::GetBottomHeight() { return FBottomPanel->Height(); }

int TKCLMessageBoxForm::CaptionWidth() {
  const auto& style = StyleServices();
  const bool systemModal = FParams.Contains(mdpSystemModal);
  const TSize text = TextMetrics().TextExtent(Font().Data(), Caption());
  if (!style.Enabled() || style.IsSystemStyle()) {
    const int size = GetSystemMetrics(SM_CXSIZE) > 0 ? GetSystemMetrics(SM_CXSIZE) : CaptionButtonWidth;
    int width = text.cx + size + 2 * GetSystemMetrics(SM_CXBORDER);
    if (systemModal) width += size;
    return width;
  }
  const int buttons = 22;
  int width = text.cx + buttons + (Width() - ClientWidth()) / 2;
  if (systemModal) width += buttons;
  return width;
}

void TKCLMessageBoxForm::Layout() {
  // At the box's own density: laid out again after a change of it, as a box opened there is.
  const auto S = [this](int AValue) { return ScaleForForm(this, AValue); };
  const int imageWidth = FImage->Width();
  // No wider than two thirds of the work area: a long text goes on over more lines.
  const TMonitor* monitor = BoxMonitor();
  const int widest =
      std::min(S(482), monitor != nullptr ? monitor->WorkareaRect.Width() * 2 / 3 - (Width() - ClientWidth()) : S(482));
  const int w0 = std::max(widest - S(25) - S(10) - S(40) - imageWidth, S(40));
  // No more than the work area holds, which the box could show scrolled: laying out and drawing a
  // text of any length would keep the box from coming up.
  const TRect area = monitor != nullptr ? monitor->WorkareaRect : Screen()->PrimaryMonitor()->WorkareaRect;
  const String shown = CutToArea(TextMetrics(), FLabel->Font().Data(), fWholeText, TSize{area.Width(), area.Height()});
  FLabel->SetCaption(DoubleAmpersands(shown));
  const TTextLayout layout = LayoutText(TextMetrics(), FLabel->Font().Data(), shown, Rect(0, 0, w0, 0),
                                        DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
  const int w = layout.Bounds.Width();
  const int h = layout.Bounds.Height();

  int clientWidth = S(140);
  clientWidth = std::max(clientWidth, FBottomPanel->GetOptimalWidth());
  clientWidth = std::max(clientWidth, S(25) + imageWidth + S(10) + w + S(40));
  clientWidth = std::max(clientWidth, std::min(widest, CaptionWidth()));
  SetClientSize(clientWidth, ClientHeight());
  FBottomPanel->BottomInModalDialogAdjust();
  const int bottom = GetBottomHeight();
  SetClientSize(ClientWidth(), std::min(Screen()->PrimaryMonitor()->WorkareaRect.Height() - (Height() - ClientHeight()),
                                        std::max(S(82) + bottom, S(25) + h + S(25) + bottom)));
  FitToMonitor();

  const int labelLeft = S(25) + imageWidth + S(10);
  const int labelTop = std::max(S(25), (ClientHeight() - bottom - h) / 2);
  // The text's room: above the buttons' bar, as the box is now (the panel may not be aligned to
  // the size just set yet).
  const int room = ClientHeight() - bottom;
  FLabel->SetBounds(labelLeft, labelTop, w, h);
  // Its last lines would lie under the bar: a text a little shorter than the room, but not by its
  // margin above, too.
  fScrollBox = ScrollTextAboveButtons(fScrollBox, this, FClientPanel, {FLabel}, room, S(20));
}

void TKCLMessageBoxForm::SetClientSize(int AWidth, int AHeight) {
  SetBounds(Left(), Top(), Width() - ClientWidth() + AWidth, Height() - ClientHeight() + AHeight);
}

// The box always fits the work area, also when no form of the framework is active (inside the
// module there is none): its text scrolls rather than its buttons leaving the screen.
TMonitor* TKCLMessageBoxForm::BoxMonitor() {
  TCustomForm* active = Screen()->ActiveForm();
  return active != nullptr && active != this ? active->Monitor() : Screen()->PrimaryMonitor();
}

void TKCLMessageBoxForm::FitToMonitor() {
  TMonitor* monitor = BoxMonitor();
  if (monitor == nullptr) return;
  const TRect area = monitor->WorkareaRect;
  if (Top() < area.Top || Top() + Height() > area.Bottom || Left() < area.Left || Left() + Width() > area.Right) {
    SetPosition(poDesigned);
    const int width = std::min(Width(), area.Width());
    const int height = std::min(Height(), area.Height());
    SetBounds(area.Left + (area.Width() - width) / 2, area.Top + (area.Height() - height) / 2, width, height);
  }
}

void TKCLMessageBoxForm::ActivateEvent(void*) {
  if (FParams.Contains(mdpSystemModal)) {
    const TRect bounds = BoundsRect();
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetBoundsRect(bounds);
  }
  FDisableExitButton = !Has(fButtons, mbOK) && !Has(fButtons, mbCancel);
  if (FDisableExitButton) EnableMenuItem(GetSystemMenu(Handle(), false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (FParams.Contains(mdpSystemModal))
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TKCLMessageBoxForm::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  const bool exitDisabled = !Has(fButtons, mbOK) && !Has(fButtons, mbCancel);
  if (AKey == VK_F4 && AShift.Contains(ssAlt) && exitDisabled) {
    AKey = 0;
    return;
  }
  if (AKey == VK_ESCAPE && AShift.Empty()) {
    if (Has(fButtons, mbCancel)) {
      SetModalResult(mrCancel);
    } else if (Has(fButtons, mbOK)) {
      SetModalResult(mrOk);
    }
    AKey = 0;
    return;
  }
  if (AKey == VK_C && AShift == TShiftState{ssCtrl}) {
    FBtnCtrlC->Click();
    AKey = 0;
    return;
  }
  TForm::KeyDown(AKey, AShift);
}

void TKCLMessageBoxForm::CopyClick(void*) { Copy(); }

void TKCLMessageBoxForm::HelpClick(void*) { Application()->HelpContext(fHelpContext); }

void TKCLMessageBoxForm::Copy() {
  MessageBeep(0);
  String text;
  GetCopyText(text);
  if (!OpenClipboard(Handle())) {
    KRLSystemMessageBox::ShowMessage(Caption(), String(SCannotCopy), mdError, false, this);
    return;
  }
  EmptyClipboard();
  std::vector<std::uint8_t> bytes((text.size() + 1) * 2, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  SetClipboardData(CF_UNICODETEXT, bytes);
  CloseClipboard();
}

void TKCLMessageBoxForm::GetCopyText(String& AText) {
  const String line = String(27, u'-') + u"\r\n";
  String buttons;
  for (TMsgDlgBtn kind : fButtons) buttons += RemoveAmpersands(MsgDlgButtonCaption(kind)) + u"   ";
  AText = line + Caption() + u"\r\n" + line + DoubleAmpersands(fWholeText) + u"\r\n" + line + buttons + u"\r\n" + line;
}

void TKCLMessageBoxForm::SetWaitWinBoard() { PostMessage(Handle(), WM_KX_SETWAITWINBOARD, 0, 0); }

void TKCLMessageBoxForm::DoShow() {
  TForm::DoShow();
  if (fDefaultControl != nullptr && fDefaultControl->CanFocus()) SetActiveControl(fDefaultControl);
  SetWaitWinBoard();
}

void TKCLMessageBoxForm::DoClose(TCloseAction& AAction) {
  TForm::DoClose(AAction);
  WaitWinManager()->SetBoard(fOldWaitWinBoard, false);
  fOldWaitWinBoard = nullptr;
}

void TKCLMessageBoxForm::CreateParams(TCreateParams& AParams) {
  TForm::CreateParams(AParams);
  if (fWithoutPopupForm) {
    CFxShowWindows::CreateModalFormParamsWithoutPopupForm(this, AParams);
  } else {
    CFxShowWindows::CreateModalFormParams(this, AParams);
  }
  if (fTopMostForm) CFxShowWindows::CreateModalFormTopMostForm(this, AParams);
}

void TKCLMessageBoxForm::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KX_REDRAW:
      RedrawWindow(Handle(), RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
      return;
    case WM_KX_SETWAITWINBOARD:
      fOldWaitWinBoard = WaitWinManager()->Board();
      WaitWinManager()->SetBoard(fWaitWinBoard, false);
      if (CanFocus()) SetFocus();
      return;
    case WM_DPICHANGED:
      // Scaled, the text would wrap where a box opened at the new density does not (text does not
      // grow by the ratio of the densities): laid out again there, its place kept.
      TForm::Dispatch(AMessage);
      Layout();
      return;
    case WM_SYSCOMMAND:
      if ((AMessage.WParam & 0xFFF0) == SC_CLOSE) {
        if (!Has(fButtons, mbOK) && !Has(fButtons, mbCancel)) return;
        Close();
        return;
      }
      break;
    default:
      break;
  }
  TForm::Dispatch(AMessage);
}

// --- Showing ---------------------------------------------------------------------------------------

std::int32_t KCLMessageBoxForm::InnerShow(const String& ACaption, const String& AText, TMsgDlgType AType,
                                          TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                          bool AWithBeep, std::int32_t AHelpContext,
                                          const std::function<std::int32_t(TCustomForm*)>& AShowModal) {
  Ref<IKxInteractiveACe> interactive;
  if (Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive))
    interactive->CheckCanShowWindow(Format(u"%0:s: %1:s\r\n%2:s", {ACaption, AText, String()}), nullptr);
  if (AWithBeep || AType != mdConfirm) {
    std::uint32_t sound = MB_ICONASTERISK;
    if (AType == mdError || AType == mdStop) sound = MB_ICONHAND;
    if (AType == mdWarning || AType == mdExclamation) sound = MB_ICONEXCLAMATION;
    MessageBeep(sound);
  }
  return CallOnMainThread<std::int32_t>([&]() -> std::int32_t {
    auto form = std::make_unique<TKCLMessageBoxForm>(ACaption, AText, String(), AType, AButtons, ADefault, AParams,
                                                     AHelpContext);
    return AShowModal(form.get());
  });
}

std::int32_t KCLMessageBoxForm::Show(const String& ACaption, const String& AText, TMsgDlgType AType,
                                     TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                     bool AWithBeep, TCustomForm* AParentForm, std::int32_t AHelpContext) {
  return InnerShow(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AHelpContext,
                   [AParentForm](TCustomForm* AForm) { return KCLModalPath::ShowModal(AForm, AParentForm); });
}

std::int32_t KCLMessageBoxForm::Show(const String& ACaption, const String& AText, TMsgDlgType AType,
                                     TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                                     const Ref<IKxParentForm>& AParentForm, bool AWithBeep,
                                     std::int32_t AHelpContext) {
  return InnerShow(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, AHelpContext,
                   [&AParentForm](TCustomForm* AForm) {
                     if (!AParentForm) return KCLModalPath::ShowModal(AForm, static_cast<TCustomForm*>(nullptr));
                     return AParentForm->ShowModalOnMe(AForm);
                   });
}

std::int32_t KCLMessageBoxForm::ShowFmt(const String& ACaption, const String& AText, FormatArgs AArgs,
                                        TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                                        TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm,
                                        std::int32_t AHelpContext) {
  return Show(ACaption, Format(AText, AArgs), AType, AButtons, ADefault, AParams, AWithBeep, AParentForm,
              AHelpContext);
}

void KCLMessageBoxForm::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                                    TCustomForm* AParentForm, std::int32_t AHelpContext) {
  Show(ACaption, AText, AType, mdbOk, 0, TMsgDlgParams(), AWithBeep, AParentForm, AHelpContext);
}

void KCLMessageBoxForm::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                    const Ref<IKxParentForm>& AParentForm, bool AWithBeep,
                                    std::int32_t AHelpContext) {
  Show(ACaption, AText, AType, mdbOk, 0, TMsgDlgParams(), AParentForm, AWithBeep, AHelpContext);
}

void KCLMessageBoxForm::ShowSimpleMessage(const String& AText, TCustomForm* AParentForm) {
  ShowMessage(Application()->Title(), AText, mdInformation, false, AParentForm, 0);
}

}  // namespace kx
