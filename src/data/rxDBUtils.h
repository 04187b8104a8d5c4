// The database routines the memory dataset locates and copies records with: a locate that tries
// the current record first and walks the dataset from its first record otherwise, and the copy of
// one record's values into a dataset being edited.
#pragma once

#include "platform/db/DB.h"

namespace kx {

// Text fields honour loPartialKey and loCaseInsensitive; every other field is compared by value.
// When nothing matches the dataset returns to the record that was current.
bool DataSetLocateThrough(TDataSet* ADataSet, StringView AKeyFields, const Variant& AKeyValues,
                          TLocateOptions AOptions);
// By name: each field of ASource into ADest's field of that name; otherwise by the position of
// the field definitions. ADest must be editing, inserting or setting a key.
void AssignRecord(TDataSet* ASource, TDataSet* ADest, bool AByName);

}  // namespace kx
