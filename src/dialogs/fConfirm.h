// Confirmation of operations that run over many objects: a Yes/No/Cancel question with a box
// "the answer applies to all" and a box "warn at the end", and a master that remembers the
// answers per kind of question over one run, collects the errors of the objects that failed,
// keeps a wait window up meanwhile and shows the collected errors at the end.
//
// Choices of this build: the message-box form builds its controls inside its own constructor,
// where an override cannot run yet, so the two forms here add their controls in their own
// constructors (BuildControls runs the inherited building and then theirs) and lay the box out
// again; AllowWarnAtEnd is kept and readable but, as everywhere else in the framework, never
// shows the warn-at-end box of the master's questions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/KxDialogs.h"
#include "core/KxCollections.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxPanel;
class TKxCheckBox;
class TKxLabel;
class TKxMemo;
class TCustomForm;

inline constexpr StringView SConfirmApplyToAll = u"&Platí pre všetky";
inline constexpr StringView SConfirmWarnAtEnd = u"Varovanie vypísať až na &konci operácie";
inline constexpr StringView SConfirmErrorsHeading = u"Chyby, ktoré nastali počas operácie:";

struct TKxAutoConfirmationRec {
  std::int32_t Result = 0;
  bool ApplyToAll = false;
  bool WarnAtEnd = false;
};

class TKxAutoConfirmationItem {
 public:
  TKxAutoConfirmationItem(const TGUID& AType, const String& AMessage)
      : FConfirmationType(AType), FConfirmationMessage(AMessage) {}
  TGUID FConfirmationType;
  String FConfirmationMessage;
  TKxAutoConfirmationRec FAutoConfirmationRec;
};

class TKxConfirmationMessageForm : public TKCLMessageBoxForm {
 public:
  TKxConfirmationMessageForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                             TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams,
                             std::int32_t AHelpContext);
  String ClassName() const override { return u"TKxConfirmationMessageForm"; }
  TKxCheckBox* CheckBoxAllInOne() const { return FCheckBoxAllInOne; }
  TKxCheckBox* CheckBoxWarnAtEnd() const { return FCheckBoxWarnAtEnd; }
  TKxPanel* BottomControlsPanel() const { return FBottomControlsPanel; }

 protected:
  int GetBottomHeight() override;
  void BuildControls() override;

 private:
  void BuildOwnControls();
  TKxPanel* FBottomControlsPanel = nullptr;
  TKxCheckBox* FCheckBoxAllInOne = nullptr;
  TKxCheckBox* FCheckBoxWarnAtEnd = nullptr;
};

class TKxConfirmationResultMessageForm : public TKCLMessageBoxForm {
 public:
  TKxConfirmationResultMessageForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                                   TMsgDlgType AType, TMsgDlgButtons AButtons, std::int32_t ADefault,
                                   TMsgDlgParams AParams, std::int32_t AHelpContext);
  String ClassName() const override { return u"TKxConfirmationResultMessageForm"; }
  TKxLabel* ResultLabel() const { return FResultLabel; }
  TKxLabel* WarningsLabel() const { return FWarningsLabel; }
  TKxMemo* WarningsMemo() const { return FWarningsMemo; }
  TKxPanel* ControlsPanel() const { return FControlsPanel; }
  TKxPanel* MemoPanel() const { return FMemoPanel; }

 protected:
  void BuildControls() override;

 private:
  void BuildOwnControls();
  TKxPanel* FControlsPanel = nullptr;
  TKxPanel* FMemoPanel = nullptr;
  TKxLabel* FResultLabel = nullptr;
  TKxLabel* FWarningsLabel = nullptr;
  TKxMemo* FWarningsMemo = nullptr;
};

// The modal result of a Yes/No/Cancel question; an answer in ARec given with ApplyToAll is
// taken without asking, and a non-Cancel answer is written back into ARec.
std::int32_t ShowConfirmation(TCustomForm* AParentForm, const String& ACaption, const String& AText,
                              std::int32_t ADefault, TKxAutoConfirmationRec* ARec, TNotifyEvent AOnShowDialog,
                              bool AShowWarnAtEnd);

class TKxAutoConfirmationMaster {
 public:
  explicit TKxAutoConfirmationMaster(bool AStarted);
  ~TKxAutoConfirmationMaster();
  TKxAutoConfirmationMaster(const TKxAutoConfirmationMaster&) = delete;
  TKxAutoConfirmationMaster& operator=(const TKxAutoConfirmationMaster&) = delete;

  // A wait window is opened only when both texts are given.
  void Start(const String& AWaitWinCaption, const String& AWaitWinText);
  void Stop();
  std::int32_t ShowDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription,
                          std::int32_t ADefault, const TGUID& AType, TNotifyEvent AOnShowDialog);
  std::int32_t ShowDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription,
                          std::int32_t ADefault, TNotifyEvent AOnShowDialog);
  void ShowResultDialog(TCustomForm* AParentForm, const String& ACaption, const String& AResultText);
  void Update();
  void AddErrorMsg(const String& AMsg);
  void AddConvertedError(const Exception& E, const String& AObjectDesc);

  bool AllowWarnAtEnd() const { return FAllowWarnAtEnd; }
  void SetAllowWarnAtEnd(bool AValue) { FAllowWarnAtEnd = AValue; }
  bool WarnAtEnd() const { return FWarnAtEnd; }
  void SetWarnAtEnd(bool AValue) { FWarnAtEnd = AValue; }
  bool Started() const { return FStarted; }
  const Ref<IKxList<String>>& ErrorMsgList() const { return FErrorMsgList; }
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TKxAutoConfirmationItem* Item(int AIndex) const { return FItems[static_cast<std::size_t>(AIndex)].get(); }

 private:
  TKxAutoConfirmationItem* AddItem(const TGUID& AType, const String& AMessage);
  TKxAutoConfirmationItem* FindItemByType(const TGUID& AType) const;
  TKxAutoConfirmationItem* FindItemByMessage(const String& AMessage) const;

  std::vector<std::unique_ptr<TKxAutoConfirmationItem>> FItems;
  bool FWait = false;
  bool FStarted = false;
  Ref<IKxList<String>> FErrorMsgList;
  bool FAllowWarnAtEnd = false;
  bool FWarnAtEnd = false;
};

}  // namespace kx
