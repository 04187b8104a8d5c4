// The framework's data links: the field link every data-aware styled control uses, and a
// record-level link with one event per notice. Both can be switched off (no notice reaches the
// control) and on again (the present record and editing state are replayed at once), and both
// answer IKxDataSetDataLink without counting: the owning control frees its link. The field link
// brings its control into view (activating tab sheets on the way) when the data set asks for
// its field.
#pragma once

#include <cstdint>
#include <functional>

#include "bo/iDataSet.h"
#include "controls/uVclDBCtrls.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class TKxFieldDataLink : public TFieldDataLink, public IKxDataSetDataLink {
 public:
  TKxFieldDataLink() = default;
  String ClassName() const override { return u"TKxFieldDataLink"; }

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool GetEnabled() override { return fEnabled; }
  void SetEnabled(bool AValue) override;
  bool Enabled() { return GetEnabled(); }

 protected:
  void DoDataChange() override;
  void DoEditingChange() override;
  void DoUpdateData() override;
  void DoActiveChange() override;
  void FocusControl(TField** AField) override;

 private:
  bool fEnabled = true;
};

using TKxDataSetScrollEvent = std::function<void(int Distance)>;
// The dataset's request names its field variable: a handler that takes the request sets it nil.
using TKxDataSetFocusControlEvent = std::function<void(TField** Field)>;
using TKxRecordChangedEvent = std::function<void(TField* Field)>;

class TKxDataLink : public TDataLink, public IKxDataSetDataLink {
 public:
  TKxDataLink() = default;
  String ClassName() const override { return u"TKxDataLink"; }

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool GetEnabled() override { return fEnabled; }
  void SetEnabled(bool AValue) override;
  bool Enabled() { return GetEnabled(); }

  TNotifyEvent OnDataSetChanged;
  TNotifyEvent OnActiveChanged;
  TKxRecordChangedEvent OnRecordChanged;
  TNotifyEvent OnEditingChanged;
  TKxDataSetScrollEvent OnDataSetScrolled;
  TKxDataSetFocusControlEvent OnFocusControl;
  TNotifyEvent OnUpdateData;

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int ADistance) override;
  void EditingChanged() override;
  void FocusControl(TField** AField) override;
  void RecordChanged(TField* AField) override;
  void UpdateData() override;

 private:
  bool fEnabled = true;
};

}  // namespace kx
