// What the memory datasets share with their users: the memory dataset's exceptions (the record
// that does not fit the row limit has its own class, so that a framework dataset can report it in
// its own words), the question whether a column holds Unicode data, and moving a record one place
// up or down in a dataset whose order the user sets by hand.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

KX_EXCEPTION_CLASS(ERxMemDS, Exception);
KX_EXCEPTION_CLASS(ERxMemDSRecordSizeOverflow, ERxMemDS);

class IKxDatasetFields : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CCE68886-F694-4AF6-BDD2-4C0CF7093381}");
  virtual bool HasUnicodeData(const String& AFieldName) = 0;
};

// Both do nothing while a record is being edited or inserted, and at the end they would move past.
class IKxMoveRecord : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C14638E8-E9B9-4F1B-963D-BBE0510D34F6}");
  virtual void MoveRecordUp() = 0;
  virtual void MoveRecordDown() = 0;
};

}  // namespace kx
