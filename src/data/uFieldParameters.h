// The conversions between a field's native buffer value and a typed parameter: the parameter
// data type of a field type, a parameter made from a field, the copies in both directions, and
// the normalised timestamp of a date, time or date-time value that the datasets and the copies
// share. A routine that posts a dataset being edited stands beside them.
#pragma once

#include "persist/uKxParameters.h"
#include "platform/db/DB.h"

namespace kx {

inline constexpr StringView SKxFieldToParamsError = u"Chyba pri prevode poľa do parametrov";
inline constexpr StringView SKxUnsupportedFtString = u"Unsuported data type ftString.";

// The parameter data type of a field type; false for a type that has no parameter.
bool FieldTypeToDataType(TFieldType AFieldType, TKxDataType& ADataType);

// The native value of a date, time or date-time field as a timestamp: a date gives its day
// number, a time its milliseconds with day 693594, a date-time its milliseconds converted when
// not zero (a conversion error leaves the timestamp zero); then a negative time becomes 0 and a
// day number below 1 becomes 1.
TTimeStamp NativeToTimeStamp(TFieldType AFieldType, const void* ABuffer);
// The timestamp in the field's storage form: the day number, the milliseconds, or for a
// date-time the milliseconds as a double.
void TimeStampToNative(TFieldType AFieldType, const TTimeStamp& AStamp, void* ABuffer);

// A new parameter, owned by the caller, named after the field, typed by its field type and
// holding its value; nil for a field type without parameter.
TKxParameter* FieldToParameter(const TField* AField);
// Copies a native field value into the parameter (nothing for a nil parameter). A blob field
// goes through its stream into a raw or memo parameter; another parameter class raises
// EKxDataSetException "Chyba pri prevode poľa do parametrov".
void FieldBufferToParameter(TKxParameter* AParam, const TField* AField, const void* ABuffer);
// Copies the parameter's value into a native field buffer (nothing for a nil parameter or
// buffer).
void ParameterToFieldBuffer(const TKxParameter* AParam, const TField* AField, void* ABuffer);

// Posts the dataset when it is being edited, inserted or its key set; nothing otherwise. The
// data dataset's soft-validation option that ANoSoftValidate asks for is that dataset's own.
void PostDataSetIfEditing(TDataSet* ADataSet, bool ANoSoftValidate);

}  // namespace kx
