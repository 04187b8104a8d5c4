// What a frame's creator sets up on it (dock, data source, class of content, conversion of old
// settings, data stamp) and the frame's link to the events of its data source's dataset.
#pragma once

#include "controls/iControls.h"
#include "controls/iFrame.h"
#include "data/uDataDataSet.h"
#include "dialogs/iFrameContextContainer.h"
#include "dialogs/iFrameDataStamp.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class TDataSource;

class IKxFrame2 : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AF575A6F-38B3-48A0-B917-4E46AEDA6AE9}");
  virtual void DatasetChangedOn(TDataSource* ADataSource, const Ref<IKxDatasetEvents>& ADataset) = 0;
};

class IKxFrameSetup : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{00D0FD4F-402E-4DEB-9A46-D90298FCC0EB}");
  virtual Ref<IKxWinControl> GetDock() = 0;
  virtual void SetDock(const Ref<IKxWinControl>& AValue) = 0;
  virtual TDataSource* GetDataSource() = 0;
  virtual void SetDataSource(TDataSource* AValue) = 0;
  virtual TGUID GetCLSID() = 0;
  virtual void SetCLSID(const TGUID& AValue) = 0;
  virtual Ref<IKxFrameContextContainer> GetFrameContext() = 0;
  virtual TGUID GetDataConversionCLSID() = 0;
  virtual void SetDataConversionCLSID(const TGUID& AValue) = 0;
  virtual Ref<IKxFrameDataStamp> GetDataStamp() = 0;
  virtual void SetDataStamp(const Ref<IKxFrameDataStamp>& AValue) = 0;
};

// The converter of a frame's old settings: fills the frame's new, empty settings list from
// wherever older versions kept them in the whole crate.
class IKxFrameSettingsConverter : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6D8AC5E3-5BD0-4751-98B9-A91ECF6BD5A4}");
  virtual void Convert(TKxParameters* ACrate, TKxParameters* AEntry) = 0;
};

}  // namespace kx
