/*
 * Puts one access test, made by dataset and field name, in front of each read and write of a
 * field's text.
 */
#include "bo/uHelperTField.h"

#include "bo/iDataSet.h"

namespace kx {

bool FieldAccessible(const TField* AField) {
  return DataProtectionAccessible(AField->DataSet(), AField->FieldName(), String());
}

String GetAsString(const TField* AField) {
  // For a hidden field the field's own getter is not called at all, so its value is not even read.
  return FieldAccessible(AField) ? AField->AsString() : String(SKxProtectedFieldText);
}

String GetDisplayText(const TField* AField) {
  return FieldAccessible(AField) ? AField->DisplayText() : String(SKxProtectedFieldText);
}

String GetText(const TField* AField) {
  return FieldAccessible(AField) ? AField->Text() : String(SKxProtectedFieldText);
}

void SetText(TField* AField, const String& AValue) {
  if (FieldAccessible(AField)) AField->SetText(AValue);
}

}  // namespace kx
