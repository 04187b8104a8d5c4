// The text accessors of a field as the framework reads and writes them: a field that the data
// protection of its dataset hides reads "*****" (even when it holds no value) and ignores a text
// written to it. Every framework text access to a field goes through these functions.
// They are free functions taking the field, not a field subclass, so that they apply to every
// field class the platform makes.
#pragma once

#include "platform/db/DB.h"
#include "platform/rtl/Strings.h"

namespace kx {

// What a hidden field shows in place of its value.
inline constexpr StringView SKxProtectedFieldText = u"*****";

// Whether the user may see the field: true for a field without dataset or whose dataset offers
// no data protection.
bool FieldAccessible(const TField* AField);

// The field's own string value when accessible, else "*****".
String GetAsString(const TField* AField);
// The shown text (the field's OnGetText handler or its own text with DisplayText true) when
// accessible, else "*****".
String GetDisplayText(const TField* AField);
// The edit text (the same with DisplayText false) when accessible, else "*****".
String GetText(const TField* AField);
// Passes the text to the field's OnSetText handler, or without one to the field's own text
// setter, when accessible; otherwise nothing happens and nothing is raised.
void SetText(TField* AField, const String& AValue);

}  // namespace kx
