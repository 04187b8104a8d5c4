/*
 * Gates the notices of two data links on an enabled flag. The field link drops a notice before its
 * base class sees it, while the record link lets the base class handle it first and holds back
 * only its own event. Switching a link on replays the present state through those same gated
 * methods.
 */
#include "controls/uDataSetLinks.h"

#include "controls/uHelperTWinControl.h"
#include "platform/ui/Controls.h"

namespace kx {

namespace {
// Shared by both link classes. On failure the caller's pointer is cleared, so it holds no stale
// value.
template <typename T>
HRESULT QueryLink(T* ALink, const TGUID& AIID, void** AObj) {
  if (AObj == nullptr) return E_NOINTERFACE;
  if (FindInterface<T, IKxDataSetDataLink>(ALink, AIID, AObj)) return S_OK;
  *AObj = nullptr;
  return E_NOINTERFACE;
}
}  // namespace

// ---- TKxFieldDataLink ----

HRESULT TKxFieldDataLink::QueryInterface(const TGUID& AIID, void** AObj) { return QueryLink(this, AIID, AObj); }

void TKxFieldDataLink::SetEnabled(bool AValue) {
  // An unchanged value stops here, so the replay runs only on a change from off to on.
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  if (!fEnabled) return;
  // The flag is already true, so notices raised by this replay pass the checks in the Do methods.
  Reset();
  EditingChanged();
}

void TKxFieldDataLink::DoDataChange() {
  if (fEnabled) TFieldDataLink::DoDataChange();
}
void TKxFieldDataLink::DoEditingChange() {
  if (fEnabled) TFieldDataLink::DoEditingChange();
}
void TKxFieldDataLink::DoUpdateData() {
  if (fEnabled) TFieldDataLink::DoUpdateData();
}
void TKxFieldDataLink::DoActiveChange() {
  if (fEnabled) TFieldDataLink::DoActiveChange();
}

void TKxFieldDataLink::FocusControl(TField** AField) {
  // A request already taken (null) or meant for another field is left untouched.
  if (AField == nullptr || *AField == nullptr || *AField != Field()) return;
  auto* control = dynamic_cast<TWinControl*>(Control());
  if (control == nullptr) return;
  RevealAndFocusControl(control);
  // Taken only when the control has the focus now; else the data set may try its next control.
  if (control->Focused()) *AField = nullptr;
}

// ---- TKxDataLink ----

HRESULT TKxDataLink::QueryInterface(const TGUID& AIID, void** AObj) { return QueryLink(this, AIID, AObj); }

void TKxDataLink::SetEnabled(bool AValue) {
  if (fEnabled == AValue) return;
  fEnabled = AValue;
  if (!fEnabled) return;
  // Runs this class's own overrides, so OnDataSetChanged and then OnEditingChanged fire where a
  // handler is assigned.
  DataSetChanged();
  EditingChanged();
}

void TKxDataLink::ActiveChanged() {
  TDataLink::ActiveChanged();
  if (fEnabled && OnActiveChanged) OnActiveChanged(this);
}

void TKxDataLink::DataSetChanged() {
  TDataLink::DataSetChanged();
  if (fEnabled && OnDataSetChanged) OnDataSetChanged(this);
}

void TKxDataLink::DataSetScrolled(int ADistance) {
  TDataLink::DataSetScrolled(ADistance);
  if (fEnabled && OnDataSetScrolled) OnDataSetScrolled(ADistance);
}

void TKxDataLink::EditingChanged() {
  TDataLink::EditingChanged();
  if (fEnabled && OnEditingChanged) OnEditingChanged(this);
}

void TKxDataLink::FocusControl(TField** AField) {
  // The handler gets the same variable after the base class, with whatever value that left in it.
  TDataLink::FocusControl(AField);
  if (fEnabled && OnFocusControl) OnFocusControl(AField);
}

void TKxDataLink::RecordChanged(TField* AField) {
  TDataLink::RecordChanged(AField);
  if (fEnabled && OnRecordChanged) OnRecordChanged(AField);
}

void TKxDataLink::UpdateData() {
  TDataLink::UpdateData();
  if (fEnabled && OnUpdateData) OnUpdateData(this);
}

}  // namespace kx
