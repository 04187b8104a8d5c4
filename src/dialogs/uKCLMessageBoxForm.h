// The framework's own message box: a form built at run time with an icon, a word-wrapped text
// that scrolls when it is too tall, a row of buttons, an optional "Viac" button unfolding more
// information and a small button copying the whole box to the clipboard; Esc, Alt+F4 and Ctrl+C
// follow the buttons it has. It answers the modal result of the pressed button.
//
// Choices of this build: the message font is the form's default font; the system icons do not
// exist on Linux, so the unstyled icon is drawn here (a red disc with a cross for errors and
// stops, a yellow one with "!" for warnings, a blue one with "?" or "i"); the caption width
// without a style is measured in the form's font, with a caption button SM_CXSIZE wide; the
// window has no system menu to grey, so a disabled exit is the ignored close command and the
// swallowed Alt+F4; the scroll box hides its horizontal bar by giving the label the box's width
// less the vertical bar; over a nil parent interface the box is shown over no parent form. A box
// whose default names none of its buttons (an OK box shown with 0) has no default button and
// shows with its first button focused, as any form that becomes active with no active control
// does; Enter presses the focused button. The box is made at the screen's density, and so are
// its images: the type's icon is S(32) square, its strip image taken as drawn for that density
// (the unstyled disc drawn at that size), and the copy button S(25) square with its glyph from
// the button strip drawn for that density, so neither is a 96-PPI image scaled up. The box is no
// wider than two thirds of its monitor's work area (nor 482 pixels at 96 pixels per inch): its text
// wraps at blanks, and a word longer than a line (a path) where it must, best after a "/". A text
// longer than the work area holds shows its start and its end with "…" between (a box comes up at
// once whatever it quotes); Ctrl+C copies the whole. Where it scrolls, Tab reaches it and the keys
// scroll it, Enter and Esc still the buttons'.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/KxDialogs.h"
#include "app/iGUIServicesACe.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uWaitWin.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace kx {

class TKCLPanel;
class TKCLImage;
class TKCLLabel;
class TKCLSpeedButton;
class TKCLButton;
class TScrollBox;


inline constexpr std::uint32_t WM_KX_REDRAW = 17449;
inline constexpr std::uint32_t WM_KX_SETWAITWINBOARD = 17454;
inline constexpr StringView SMessageBoxFormUnit = u"kx/kcl/uKCLMessageBoxForm";
inline constexpr StringView SMoreButton = u"Viac";
inline constexpr StringView SAdditionalInformation = u"Doplňujúce informácie:";
inline constexpr StringView SCopyHint = u"Skopírovať do schránky Ctrl+C";
inline constexpr StringView SCannotCopy = u"Nepodarilo sa uložiť text do schránky.";

String MsgDlgButtonCaption(TMsgDlgBtn AButton);
TModalResult MsgDlgButtonResult(TMsgDlgBtn AButton);
// The buttons of a set in order (Help appended with mdpHelp); another set is an assertion.
std::vector<TMsgDlgBtn> MessageDlgButtons(TMsgDlgButtons AButtons, TMsgDlgParams AParams);
String RemoveTrailingLineBreak(const String& AText);

class TKCLMessageBoxForm : public TForm, public IKxShowWithoutPopupForm, public IKxShowTopMostForm {
 public:
  TKCLMessageBoxForm(const String& ACaption, const String& AText, const String& AAdvancedText, TMsgDlgType AType,
                     TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                     std::int32_t AHelpContext);
  ~TKCLMessageBoxForm() override;
  String ClassName() const override { return u"TKCLMessageBoxForm"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  // The form's life is its owner's: references do not count.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  bool GetWithoutPopupForm() override { return fWithoutPopupForm; }
  void SetWithoutPopupForm(bool AValue) override { fWithoutPopupForm = AValue; }
  bool GetTopMostForm() override { return fTopMostForm; }
  void SetTopMostForm(bool AValue) override { fTopMostForm = AValue; }

  // A new icon for the type, owned by the caller, at the screen's density or at APPI.
  static std::unique_ptr<TGraphic> CreateIcon(TMsgDlgType AType);
  static std::unique_ptr<TGraphic> CreateIcon(TMsgDlgType AType, int APPI);
  void SetWaitWinBoard();
  const std::vector<TMsgDlgBtn>& Buttons() const { return fButtons; }
  TMsgDlgBtn DefaultButton() const { return FDefaultButton; }
  bool ExitButtonDisabled() const { return FDisableExitButton; }
  TKCLLabel* MessageLabel() const { return FLabel; }
  TKCLImage* IconImage() const { return FImage; }
  TKCLSpeedButton* CopyButton() const { return FBtnCtrlC; }
  TKCLPanel* BottomPanel() const { return FBottomPanel; }
  TKCLPanel* ClientPanel() const { return FClientPanel; }
  TScrollBox* ScrollBox() const { return fScrollBox; }
  std::int32_t HelpContext() const { return fHelpContext; }
  // The whole box as text, as Ctrl+C copies it.
  String CopyText() {
    String text;
    GetCopyText(text);
    return text;
  }
  void Copy();
  void Layout();

 protected:
  virtual int GetBottomHeight();
  virtual void BuildControls();
  virtual void CreateMoreButton(int AIndex);
  virtual void GetCopyText(String& AText);
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void Dispatch(TMessage& AMessage) override;
  void ChangeScale(int M, int D) override;
  void CreateParams(TCreateParams& AParams) override;
  void DoShow() override;
  void DoClose(TCloseAction& AAction) override;

 private:
  int CaptionWidth();
  // The monitor the box shows on: the active form's, else the primary one.
  TMonitor* BoxMonitor();
  void FitToMonitor();
  void SetClientSize(int AWidth, int AHeight);
  void MoreClick(void* ASender);
  void CopyClick(void* ASender);
  void HelpClick(void* ASender);
  void ActivateEvent(void* ASender);
  // The icon made at the form's density and placed as the box places it.
  void PlaceIcon();

  bool fWithoutPopupForm = false;
  bool fTopMostForm = false;
  TKCLPanel* FBottomPanel = nullptr;
  TKCLPanel* FClientPanel = nullptr;
  TKCLPanel* FButtonsLeftPanel = nullptr;
  TKCLImage* FImage = nullptr;
  TKCLLabel* FLabel = nullptr;
  TKCLSpeedButton* FBtnCtrlC = nullptr;
  TKCLButton* FButtonHelp = nullptr;
  TKCLButton* fMoreButton = nullptr;
  TKCLButton* fDefaultControl = nullptr;
  TScrollBox* fScrollBox = nullptr;
  bool FDisableExitButton = false;
  std::vector<TMsgDlgBtn> fButtons;
  std::unique_ptr<TGraphic> FIcon;
  TMsgDlgType FType = mdError;
  // The density FIcon was made at.
  int FIconPPI = 96;
  String FText;
  // The whole text the label stands for (the more information too once it is unfolded), which
  // Ctrl+C copies; the label shows a screen's worth of it.
  String fWholeText;
  String FAdvancedText;
  TMsgDlgBtn FDefaultButton = mbYes;
  TMsgDlgParams FParams;
  std::int32_t fHelpContext = 0;
  Ref<IKxWaitWinBoard> fWaitWinBoard;
  Ref<IKxWaitWinBoard> fOldWaitWinBoard;
};

// Shows the framework's message box on the main thread over the parent (a form, nil or a
// sentinel); the pressed button's modal result.
struct KCLMessageBoxForm {
  KCLMessageBoxForm() = delete;
  static std::int32_t Show(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep, TCustomForm* AParentForm,
                           std::int32_t AHelpContext);
  // Over a parent that shows the box itself (ShowModalOnMe); the parent comes before the beep
  // flag here. A nil parent shows the box over none.
  static std::int32_t Show(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           std::int32_t ADefault, TMsgDlgParams AParams, const Ref<IKxParentForm>& AParentForm,
                           bool AWithBeep, std::int32_t AHelpContext);
  static std::int32_t ShowFmt(const String& ACaption, const String& AText, FormatArgs AArgs, TMsgDlgType AType,
                              TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep,
                              TCustomForm* AParentForm, std::int32_t AHelpContext);
  static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                          TCustomForm* AParentForm, std::int32_t AHelpContext);
  static void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                          const Ref<IKxParentForm>& AParentForm, bool AWithBeep, std::int32_t AHelpContext);
  static void ShowSimpleMessage(const String& AText, TCustomForm* AParentForm);

 private:
  // The check, the sound and, on the main thread, the form shown by AShowModal and freed.
  static std::int32_t InnerShow(const String& ACaption, const String& AText, TMsgDlgType AType,
                                TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep,
                                std::int32_t AHelpContext, const std::function<std::int32_t(TCustomForm*)>& AShowModal);
};

}  // namespace kx
