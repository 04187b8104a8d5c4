// The statistics view of the profiler window: one methods list of a grouping, narrowed to a
// thread and a text filter, with the callers and the children calls of the selected statistics,
// the detail form of the selected method's area and a text export of each list. Built in code and
// used only as a container: its panel is moved into a page of the window.
//
// Choices: the view keeps the rows, selections and column widths of its three lists itself and
// answers them to whatever control shows them, so its behaviour holds with or without a screen.
// The thread list keeps its nodes (key text and the key's position) the same way. The export's
// save dialog offers no hide-read-only or sizing options (the platform's dialog has none).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "profilerw/rProfilerArea.h"
#include "profilerw/uProfilerListText.h"

namespace kx {

class TKCLPanel;
class TKCLLabel;
class TKCLToolBar;
class TKxComboBox;
class TKCLTreeView;
class TListView;
class TListItem;
class TPopupMenu;
class TCanvas;
class TImageList;

// A list of 16 x 16 pictures owned by AOwner, cut from the module's bitmap strip AResource
// (fuchsia transparent): the window's tool bar and thread tree take theirs when they are made.
TImageList* NewProfilingImageList(TComponent* AOwner, StringView AResource);

// The hourglass cursor while it lives; the cursor before it afterwards.
class TKxProfilerHourglass {
 public:
  TKxProfilerHourglass() : fSaved(Screen()->Cursor()) { Screen()->SetCursor(crHourGlass); }
  ~TKxProfilerHourglass() { Screen()->SetCursor(fSaved); }
  TKxProfilerHourglass(const TKxProfilerHourglass&) = delete;
  TKxProfilerHourglass& operator=(const TKxProfilerHourglass&) = delete;

 private:
  TCursor fSaved;
};

// The view's three lists, top to bottom.
enum TKxProfilerList : std::uint8_t { plCallers, plMethods, plChildren };

inline constexpr StringView ProfilerFilterPresets[] = {
    u"",          u"[.]Load$",      u"[.]LoadEntityValues$", u"[.]Load$|[.]LoadEntityValues$",
    u"[.]Save$",  u"[.]Validate$",  u"TCP.*(Send|Recv)",     u"^PA|^SRV.PA",
};
inline constexpr StringView SProfilerExportFilter = u"Text as comma-separated values(csv)|*.csv";

class TKxProfilingHandlerFrame : public TForm {
 public:
  explicit TKxProfilingHandlerFrame(TComponent* AOwner);
  ~TKxProfilingHandlerFrame() override;
  String ClassName() const override { return u"TKxProfilingHandlerFrame"; }

  // The panels follow their buttons (both hidden), the lists get their columns, the thread list
  // is filled.
  void Initialize();
  const Ref<IKxMethodsList>& MethodsList() const { return fMethodsList; }
  void SetMethodsList(const Ref<IKxMethodsList>& AValue);
  // For good: the frames of the coarser groupings show no detail forms.
  void HideMethodDetail();
  // The selected thread, the sort and the column widths of another view.
  void UpdateSettings(TKxProfilingHandlerFrame* AFrom);
  void DisposeData();
  void Dispose();
  TWinControl* DockTo() const;
  void SetDockTo(TWinControl* AValue);
  // The window's activation: the method list takes the focus.
  void FrameActivate();

  // The thread list: one node a key of the list ("All thread" first), the key's position as data.
  int ThreadNodeCount() const { return static_cast<int>(fThreadNodes.size()); }
  String ThreadNodeText(int ANode) const { return fThreadNodes.at(static_cast<std::size_t>(ANode)).first; }
  int SelectedThreadNode() const { return fSelectedThreadNode; }
  void SelectThreadNode(int ANode);

  // The filter text, as the combo box's change sets it.
  String FilterText() const;
  void SetFilterText(const String& AValue);

  int RowCount(TKxProfilerList AList) const { return fRows[AList]; }
  // The statistics of a row; nil outside the rows.
  Ref<IKxMethodStatistics> RowStatistics(TKxProfilerList AList, int ARow) const;
  int SelectedRow(TKxProfilerList AList) const { return fSelected[AList]; }
  Ref<IKxMethodStatistics> SelectedStatistics(TKxProfilerList AList) const;
  // A selection made by the user (for the method list: the details follow).
  void SelectRow(TKxProfilerList AList, int ARow);
  // A click on a column: sort by its tag (again: the other way), keeping the selected statistics.
  void ColumnClick(TKxProfilerList AList, int AColumn);
  // In the callers or children list: selects the same statistics in the method list.
  void DoubleClick(TKxProfilerList AList);
  int ColumnWidth(TKxProfilerList AList, int AColumn) const { return fWidths[AList].at(static_cast<std::size_t>(AColumn)); }
  void SetColumnWidth(TKxProfilerList AList, int AColumn, int AWidth);
  TKxProfilerList FocusedList() const { return fFocused; }

  bool ShowCallers() const;
  void SetShowCallers(bool AValue);
  bool ShowChildrenCalls() const;
  void SetShowChildrenCalls(bool AValue);

  // The export of a list; copying puts it on the clipboard, saving asks for a file.
  String ListText(TKxProfilerList AList) const;
  void CopyToClipboard(TKxProfilerList AList);
  void SaveToFile(TKxProfilerList AList);
  // Ctrl+C alone copies the list.
  void ListKeyDown(TKxProfilerList AList, std::uint16_t AKey, TShiftState AShift);

  TKxProfilerAreaForm* SelectedFrameForm() const { return fSelectedFrameForm; }
  TWinControl* MethodDetailFocusControl() const { return fDetailFocusControl; }

  TKCLPanel* pnFrame = nullptr;
  TKCLToolBar* tbTools = nullptr;
  TActionList* aclFrame = nullptr;
  TAction* actShowCallers = nullptr;
  TAction* actShowChildrenCalls = nullptr;
  TKCLPanel* pnTheaders = nullptr;
  TKCLPanel* pnLists = nullptr;
  TKCLPanel* pnCallers = nullptr;
  TKCLPanel* pnMethodStatistics = nullptr;
  TKxComboBox* edMethodStatisticsFilter = nullptr;
  TKCLPanel* pnChildrenCalls = nullptr;
  TKCLPanel* pnMethodDetail = nullptr;
  TKCLPanel* pnMethodDetail2 = nullptr;
  TKCLLabel* lblMethodDetail = nullptr;
  TSaveDialog* KCLSaveDialog1 = nullptr;
  TKCLTreeView* tvThreads = nullptr;
  TListView* lvCallers = nullptr;
  TListView* lvMethodStatistics = nullptr;
  TListView* lvChildrenCalls = nullptr;
  TPopupMenu* mnuListView = nullptr;
  TListView* ListView(TKxProfilerList AList) const;

 private:
  // The list view shows the view's rows, selection and widths.
  void ListChanged(TKxProfilerList AList);
  TListView* NewListView(TWinControl* AParent, TAlign AAlign);
  TKxProfilerList ListOfView(TObject* AView) const;
  void ListData(TObject* Sender, TListItem& AItem, int AIndex);
  void ListDrawItem(TObject* Sender, TListItem& AItem, TCanvas& ACanvas);
  void ListSelect(void* Sender);
  void ListDblClick(void* Sender);
  void CopyClick(void* Sender);
  void SaveClick(void* Sender);
  void ThreadChange(void* Sender);
  void ShowThreads();
  bool fSyncing = false;

  void FillThreads();
  void ApplyFilter();
  void RefreshDetails();
  void ShowDetailForm(const Ref<IKxMethodStatistics>& AStatistics);
  void SelectByHash(TKxProfilerList AList, std::uint32_t AHash, bool AFocus);
  Ref<IKxMethodsList> ListOf(TKxProfilerList AList) const;
  void SetRows(TKxProfilerList AList, int ARows);
  void ShowCallersExecute(void* Sender);
  void ShowChildrenCallsExecute(void* Sender);
  void FilterChange(void* Sender);

  Ref<IKxMethodsList> fMethodsList;
  // Positions in fMethodsList of the rows that pass the filter; absent without a filter.
  std::optional<std::vector<std::int32_t>> fMethodsListVisibleIndexes;
  Ref<IKxMethodsList> fChildrenCalls;
  Ref<IKxMethodsList> fCallers;
  std::map<String, TKxProfilerAreaForm*> fAreaFrameCache;
  TKxProfilerAreaForm* fSelectedFrameForm = nullptr;
  bool fStartCleaningThread = false;
  bool fDestroying = false;
  bool fDetailHidden = false;
  std::vector<std::pair<String, std::int32_t>> fThreadNodes;
  int fSelectedThreadNode = -1;
  std::array<int, 3> fRows{};
  std::array<int, 3> fSelected{-1, -1, -1};
  std::array<std::vector<int>, 3> fWidths;
  TKxProfilerList fFocused = plMethods;
  TWinControl* fDetailFocusControl = nullptr;
};

}  // namespace kx
