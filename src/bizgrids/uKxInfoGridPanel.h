// The record counter panel under a grid: the current record, the number of records and the
// number of selected records, pushed in by the linked grid. Over a data set that pages its
// records the panel shows a button that asks for the count on request instead of the totals.
//
// Choices of this build where the behaviour is left open or the platform differs:
// - The base panel of the grid foundations is declared here: it is the framework panel and adds
//   nothing.
// - Labels are centred in the height of their own part (each part fills the panel's height).
// - A new panel keeps its creation texts (" Celkom: ", "0 ", "z ", "0 ") until a grid sets the
//   numbers: the position starts at 0 without the "no records" text update.
#pragma once

#include <functional>

#include "controls/uKCLPanel.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "dialogs/uKxLabel.h"
#include "platform/ui/ExtCtrls.h"

namespace kx {

inline constexpr StringView SKxInfoRecord = u"Záznam: ";
inline constexpr StringView SKxInfoOf = u"z ";
inline constexpr StringView SKxInfoTotal = u"Celkom: ";
inline constexpr StringView SKxInfoSelected = u"Označené: ";
inline constexpr StringView SKxInfoNoRecords = u"Žiadne záznamy";
inline constexpr StringView SKxInfoRecordCount = u"Počet záznamov";
inline constexpr StringView SKxInfoRecordCountHint = u"Zobrazí počet záznamov v databáze vyhovujúcich vybranému filtru.";
inline constexpr StringView SKxInfoFilteredHint =
    u"Spôsob filtrovania zoznamu neumožňuje zobraziť\r\npočet záznamov a aktuálnu pozíciu.";

class TKCLInfoGridPanel : public TKCLPanel {
  KX_PUBLISHED(TKCLInfoGridPanel)
 public:
  explicit TKCLInfoGridPanel(TComponent* AOwner) : TKCLPanel(AOwner) {}
};

using TKxOnIsPagingDataSetEvent = std::function<bool()>;
using TKxOnRecordCountEvent = std::function<int()>;

class TKxInfoGridPanel : public TKCLInfoGridPanel {
  KX_PUBLISHED(TKxInfoGridPanel)
 public:
  explicit TKxInfoGridPanel(TComponent* AOwner);

  int AllCount() const { return fAllCount; }
  void SetAllCount(int AValue);
  int SelectedCount() const { return fSelectedCount; }
  void SetSelectedCount(int AValue);
  int Actual() const { return fActualNumber; }
  void SetActual(int AValue);
  bool MultiSelect() const { return fMultiSelect; }
  void SetMultiSelect(bool AValue);
  bool Filtered() const { return fFiltered; }
  void SetFiltered(bool AValue) { fFiltered = AValue; }
  bool AutoSize() const { return fAutoSize; }
  // The panel's width follows its visible parts (the panel's own rule, not the control's).
  void SetAutoSize(bool AValue) override { fAutoSize = AValue; }
  int LeftTextSpace() const { return fLeftTextSpace; }
  void SetLeftTextSpace(int AValue) { fLeftTextSpace = AValue; }

  void InitRecordCountButtonCaption();
  // Fetches the count and position again while the count button is shown.
  void UpdateRecordCount();

  void Loaded() override;

  TKxOnIsPagingDataSetEvent OnIsPagingDataSet;
  TKxOnRecordCountEvent OnRecordCount;
  TKxOnRecordCountEvent OnRecordPosition;

  // The parts, for the grids and for inspection.
  TKxPanel& SummaryPanel() const { return *fSummaryPanel; }
  TKxPanel& SelectedPanel() const { return *fSelectedPanel; }
  TKxPanel& SpacePanel() const { return *fSpacePanel; }
  TKxLabel& LabelSummaryDesc() const { return *fLabelSummaryDesc; }
  TKxLabel& LabelSummaryDividerDesc() const { return *fLabelSummaryDividerDesc; }
  TKxLabel& LabelSelectedDesc() const { return *fLabelSelectedDesc; }
  TKxLabel& SelectedLabel() const { return *fSelected; }
  TKxLabel& AllLabel() const { return *fAll; }
  TKxLabel& ActualLabel() const { return *fActual; }
  TKxButton& RecordCountButton() const { return *fRecordCountButton; }

 protected:
  void Dispatch(TMessage& AMessage) override;

 private:
  bool IsPaging() const { return OnIsPagingDataSet && OnIsPagingDataSet(); }
  void UpdateSummaryTexts(bool AEmpty);
  void LayoutSummary();
  void LayoutSelected();
  void AdjustWidth();
  void RecalcButtonWidth();
  void RecordCountClick(void* Sender);
  TKxLabel* MakeLabel(TWinControl* AParent, const String& ACaption, bool ABold);
  TKxPanel* MakePart(int AWidth);

  TKxPanel* fSummaryPanel = nullptr;
  TKxPanel* fSelectedPanel = nullptr;
  TKxPanel* fSpacePanel = nullptr;
  TKxLabel* fLabelSummaryDesc = nullptr;
  TKxLabel* fLabelSummaryDividerDesc = nullptr;
  TKxLabel* fLabelSelectedDesc = nullptr;
  TKxLabel* fSelected = nullptr;
  TKxLabel* fAll = nullptr;
  TKxLabel* fActual = nullptr;
  TKxButton* fRecordCountButton = nullptr;
  bool fMultiSelect = false;
  bool fFiltered = false;
  int fAllCount = 0;
  bool fAutoSize = true;
  int fSelectedCount = -1;
  int fActualNumber = 0;
  int fLeftTextSpace = 5;
};

}  // namespace kx
