// Data sources and data links: the notices fanned out to links and each link's view of the
// buffer window.
#include <algorithm>

#include "platform/db/DB.h"

namespace kx {

// ---- TDataSource ----

const TClassInfo& TDataSource::StaticClassInfo() {
  static const TClassInfo info(u"TDataSource", &TComponent::StaticClassInfo(),
                               {Published(u"DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet),
                                Published(u"AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit),
                                Published(u"Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled),
                                PublishedEvent(u"OnDataChange", &TDataSource::OnDataChange)});
  return info;
}

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // The handlers go first: SetDataSet(nullptr) below can change the state, and user code must not
  // be called on a source that is being torn down.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  try {
    SetDataSet(nullptr);
    while (!fDataLinks.empty()) RemoveDataLink(fDataLinks.back());
  } catch (...) {
    // Destructors never throw; the links are detached all the same.
    for (TDataLink* link : fDataLinks) link->fDataSource = nullptr;
    fDataLinks.clear();
  }
}

void TDataSource::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fDataSet) {
    // The set may hear of its own removal before its destructor runs (a common owner tells all
    // its components first): it must not keep this source in its list, or it waits for ever.
    TDataSet* old = fDataSet;
    // Cleared before the call out, so that anything coming back here during the removal finds no
    // set, and UpdateState then yields dsInactive.
    fDataSet = nullptr;
    old->RemoveDataSource(this);
    UpdateState();
  }
}

// A null set gives false. The seen list ends the walk when the masters form a ring that does not
// pass through this source.
bool TDataSource::IsLinkedTo(const TDataSet* ADataSet) const {
  // Up from the data set through its master sources: reaching this source closes a circle.
  std::vector<const TDataSet*> seen;
  while (ADataSet != nullptr) {
    const TDataSource* source = ADataSet->GetDataSource();
    if (source == nullptr) return false;
    if (source == this) return true;
    if (std::find(seen.begin(), seen.end(), ADataSet) != seen.end()) return false;
    seen.push_back(ADataSet);
    ADataSet = source->fDataSet;
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* AValue) {
  if (AValue == fDataSet) return;
  // The circle test runs while the old set is still attached and no field has been touched.
  if (IsLinkedTo(AValue)) DatabaseError(SCircularDataLink, this);
  if (fDataSet != nullptr) {
    TDataSet* old = fDataSet;
    fDataSet = nullptr;
    old->RemoveDataSource(this);
    RemoveFreeNotification(old);
  }
  if (AValue != nullptr) {
    fDataSet = AValue;
    FreeNotification(AValue);
    AValue->AddDataSource(this);
  }
  // Worked out once, after both halves: swapping one browsing set for another leaves the state
  // equal, so SetState tells the links nothing.
  UpdateState();
}

void TDataSource::SetEnabled(bool AValue) {
  // A disabled source reports dsInactive whatever its set does, so the links go blank while the
  // set stays open.
  fEnabled = AValue;
  UpdateState();
}

void TDataSource::Edit() {
  if (fAutoEdit && fState == dsBrowse && fDataSet != nullptr) fDataSet->Edit();
}

void TDataSource::UpdateState() { SetState(fEnabled && fDataSet != nullptr ? fDataSet->State() : dsInactive); }

void TDataSource::SetState(TDataSetState AValue) {
  if (fState == AValue) return;
  const TDataSetState prior = fState;
  // Stored before the links are told, because TDataLink::UpdateState reads it back through
  // State().
  fState = AValue;
  NotifyLinkTypes(deUpdateState, 0, false);
  NotifyLinkTypes(deUpdateState, 0, true);
  if (ComponentState().Contains(csDestroying)) return;
  OnStateChange(this);
  // Going from dsInactive to dsBrowse raises both events; going from dsBrowse to dsEdit raises
  // OnStateChange alone. The null field stands for the whole record.
  if (prior == dsInactive) OnDataChange(this, nullptr);
}

void TDataSource::NotifyLinkTypes(TDataEvent AEvent, std::intptr_t AInfo, bool AVisual) {
  // From the last link back, against a copy: a handler may add or remove links.
  const std::vector<TDataLink*> links = fDataLinks;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    TDataLink* link = *it;
    if (link->fVisualControl != AVisual) continue;
    if (std::find(fDataLinks.begin(), fDataLinks.end(), link) == fDataLinks.end()) continue;
    link->DataEvent(AEvent, AInfo);
  }
}

void TDataSource::DataEvent(TDataEvent AEvent, std::intptr_t AInfo) {
  // Handled ahead of the inactive test, since this is the event that brings a source out of
  // dsInactive.
  if (AEvent == deUpdateState) {
    UpdateState();
    return;
  }
  if (fState == dsInactive) return;
  NotifyLinkTypes(AEvent, AInfo, false);
  NotifyLinkTypes(AEvent, AInfo, true);
  switch (AEvent) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // AInfo is a field pointer for deFieldChange only; for a scroll it is a distance, so it must
      // not be cast.
      OnDataChange(this, AEvent == deFieldChange ? reinterpret_cast<TField*>(AInfo) : nullptr);
      break;
    case deUpdateRecord:
      // The links have already had this event and run their UpdateData, so the handler comes after
      // their edits.
      OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* ALink) {
  fDataLinks.push_back(ALink);
  ALink->fDataSource = this;
  // The set recounts its buffers before the link wakes up, because an activated link fits its
  // window to the set's fBufferCount.
  if (fDataSet != nullptr) fDataSet->UpdateBufferCount();
  ALink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* ALink) {
  // With the pointer cleared, UpdateState below turns the link inactive and not editing; the
  // recount follows once it is off the list.
  ALink->fDataSource = nullptr;
  fDataLinks.erase(std::remove(fDataLinks.begin(), fDataLinks.end(), ALink), fDataLinks.end());
  ALink->UpdateState();
  if (fDataSet != nullptr) fDataSet->UpdateBufferCount();
}

// ---- TDataLink ----

const TClassInfo& TDataLink::StaticClassInfo() {
  static const TClassInfo info(u"TDataLink", &TPersistent::StaticClassInfo());
  return info;
}

// Unhooks by hand rather than through RemoveDataLink, which would run UpdateState and so call
// ActiveChanged and EditingChanged on a dying link.
TDataLink::~TDataLink() {
  fDataSourceFixed = false;
  if (fDataSource != nullptr) {
    TDataSource* source = fDataSource;
    fDataSource = nullptr;
    source->fDataLinks.erase(std::remove(source->fDataLinks.begin(), source->fDataLinks.end(), this),
                             source->fDataLinks.end());
    try {
      if (source->fDataSet != nullptr) source->fDataSet->UpdateBufferCount();
    } catch (...) {
      // Destructors never throw: the window keeps its size until the next change.
    }
  }
}

void TDataLink::SetDataSource(TDataSource* AValue) {
  // Setting the same source again passes even when the source is fixed.
  if (AValue == fDataSource) return;
  if (fDataSourceFixed) DatabaseError(SDataSourceChange, fDataSource);
  // The source keeps both ends in step. Moving between two active sources switches the link off
  // and on, so ActiveChanged runs twice.
  if (fDataSource != nullptr) fDataSource->RemoveDataLink(this);
  if (AValue != nullptr) AValue->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool AValue) {
  if (fReadOnly == AValue) return;
  fReadOnly = AValue;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(fDataSource != nullptr && fDataSource->State() != dsInactive);
  SetEditing(fDataSource != nullptr && IsEditMode(fDataSource->State()) && !fReadOnly);
}

void TDataLink::SetActive(bool AValue) {
  if (fActive == AValue) return;
  fActive = AValue;
  if (AValue) {
    // The window is placed before ActiveChanged, so a handler can already rely on ActiveRecord and
    // RecordCount.
    UpdateRange();
  } else {
    fFirstRecord = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool AValue) {
  if (fEditing == AValue) return;
  fEditing = AValue;
  EditingChanged();
}

// Slides the link's window so that it holds the set's active row and stays within the set's
// buffers. With active row 7, 10 buffers and a link of 5 rows, lowest is 3 and highest 5: a first
// row of 0 becomes 3, and 6 becomes 5.
void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  int lowest = dataSet->fActiveRecord - fBufferCount + 1;
  if (lowest < 0) lowest = 0;
  int highest = dataSet->fBufferCount - fBufferCount;
  if (highest < 0) highest = 0;
  if (highest > dataSet->fActiveRecord) highest = dataSet->fActiveRecord;
  if (fFirstRecord < lowest) fFirstRecord = lowest;
  if (fFirstRecord > highest) fFirstRecord = highest;
}

void TDataLink::SetBufferCount(int AValue) {
  if (AValue < 1) AValue = 1;
  if (fBufferCount == AValue) return;
  fBufferCount = AValue;
  if (fActive) {
    // Fitted twice: first to the new size with the present buffers, then again because the recount
    // may change the set's buffers or active row.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  if (!fActive || dataSet == nullptr || dataSet->State() == dsSetKey) return 0;
  // Row within the link's window: active row 7 with first row 3 gives 4. SetActiveRecord does the
  // reverse sum and sends no event.
  return dataSet->fActiveRecord - fFirstRecord;
}

void TDataLink::SetActiveRecord(int AValue) {
  TDataSet* dataSet = DataSet();
  if (!fActive || dataSet == nullptr || dataSet->State() == dsSetKey) return;
  dataSet->fActiveRecord = AValue + fFirstRecord;
}

int TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!fActive || dataSet == nullptr) return 0;
  if (dataSet->State() == dsSetKey) return 1;
  const int count = dataSet->fRecordCount - fFirstRecord;
  // With 6 records held and first row 3, a link of 5 rows shows 3; with 10 held, the 7 left are
  // cut to 5.
  return std::max(0, std::min(count, fBufferCount));
}

bool TDataLink::Eof() const { return fActive && DataSet()->Eof(); }

bool TDataLink::Edit() {
  if (!fReadOnly && fDataSource != nullptr) fDataSource->Edit();
  // The answer comes back through the state change, not from the call: with AutoEdit off the link
  // stays out of editing and this is false.
  return fEditing;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent holds back RecordChanged, so the link's own writes to the fields do not
  // reload it. Reset clears the flag even when UpdateData throws.
  fUpdating = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{fUpdating};
  UpdateData();
}

void TDataLink::DataEvent(TDataEvent AEvent, std::intptr_t AInfo) {
  if (AEvent == deUpdateState) {
    UpdateState();
    return;
  }
  if (!fActive) return;
  switch (AEvent) {
    case deFieldChange:
    case deRecordChange:
      if (!fUpdating) RecordChanged(reinterpret_cast<TField*>(AInfo));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      TDataSet* dataSet = DataSet();
      if (dataSet->State() != dsSetKey) {
        const int active = dataSet->fActiveRecord;
        // AInfo is how far the buffered rows moved. With first row 3, 5 rows and AInfo -1 the
        // window becomes 2 to 6; if the active row is 7, count is 1 and the first row returns to
        // 3. In dsSetKey the window stays put and count is 0.
        const int first = fFirstRecord + static_cast<int>(AInfo);
        const int last = first + fBufferCount - 1;
        if (active > last) {
          count = active - last;
        } else if (active < first) {
          count = active - first;
        }
        fFirstRecord = first + count;
      }
      if (AEvent == deDataSetChange) {
        DataSetChanged();
      } else if (AEvent == deDataSetScroll) {
        DataSetScrolled(count);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(AInfo));
      break;
    default:
      break;
  }
}

}  // namespace kx
