// The columns of the business data grid and the expression extender each of them owns: the
// extender's display value of a row (a linked field, a counted item or an expression), its
// condition and background colour, the counted item list and the result cache per object.
#include <cmath>
#include <cstdint>
#include <memory>
#include <variant>

#include "app/uKestrelConfigSectionACe.h"
#include "backend/iTCPComm.h"
#include "bizgrids/uKxDBGrid.h"
#include "bo/iDataSet.h"
#include "bo/uKxOID.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLFloats.h"
#include "core/iKRLKestrelEnv.h"
#include "data/uFieldParameters.h"
#include "data/uKxCustomObjectDataSet.h"
#include "data/uKxMemoryData.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TypInfo.h"
#include "script/uEvalObj.h"

namespace kx {

// Computes what a business column shows for a row. GetDisplayValue reads a linked field directly
// when the data set has it; otherwise Evaluate lets PrepareSource choose an object, a field list
// or parameters, asks the cache and has ComputeValue run the grid's evaluator. EvalCondition and
// EvalExpressionBackColor take the same way to the source and cache. The three kinds of result
// share one cache per extender under sub keys 0, 1 and 2. Each column owns its extender and the
// extender points back to the column, through which it reaches the grid; the column collection
// passes cache clearing on.
template <>
PTypeInfo TypeInfoOf<TKxUserDefColType>() {
  static const TTypeInfo info = EnumTypeInfo(u"TKxUserDefColType", {u"udtLinked", u"udtCounted", u"udtExpression"});
  return &info;
}

template <>
PTypeInfo TypeInfoOf<TKxUserDefColDisplayType>() {
  // Built on the first call and kept until the program ends, so the returned pointer can be held.
  static const TTypeInfo info =
      EnumTypeInfo(u"TKxUserDefColDisplayType", {u"uddtDefault", u"uddtCheck", u"uddtPercent", u"uddtRol",
                                                 u"uddtDateTime", u"uddtDifferenceInQuantity"});
  return &info;
}

// ---- Configuration ----

namespace {

// One value for all extenders. Each reads it when it makes its cache, so a change does not resize
// caches that already exist.
std::int32_t gUserDefinedColumnsCache = UserDefinedColumnsCacheDefault;

// Every extender property streams only when it differs from zero: a Boolean when True, a number
// or colour when not 0, a text when not empty.
TPropInfo StoredWhenNotZero(TPropInfo AInfo) {
  auto get = AInfo.Get;
  // The lambda keeps its own copy of the getter, so the rule stays usable after this function
  // returns. A value that is no number, real or text is always stored.
  AInfo.Stored = [get](const TObject& AInstance) {
    const TPropValue value = get(AInstance);
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number != 0;
    if (const auto* real = std::get_if<double>(&value)) return *real != 0;
    if (const auto* text = std::get_if<String>(&value)) return !text->empty();
    return true;
  };
  return AInfo;
}

// No data set counts as not being edited.
bool IsEditState(TDataSet* ADataSet) { return ADataSet != nullptr && IsEditMode(ADataSet->State()); }

}  // namespace

std::int32_t UserDefinedColumnsCache() { return gUserDefinedColumnsCache; }
void SetUserDefinedColumnsCache(std::int32_t AValue) { gUserDefinedColumnsCache = AValue; }

void LoadUserDefinedColumnsCache() {
  LoadUserDefinedColumnsCache(FixedFileIn(KRLKestrelEnv::KRLPackagePath(), SKestrelConfigFile));
}

void LoadUserDefinedColumnsCache(const String& AConfigFileName) {
  TMemIniFile ini(AConfigFileName);
  // A missing key gives the default. A value of 0 or less turns result caching off, as GetCache
  // then makes no cache.
  gUserDefinedColumnsCache = ini.ReadInteger(u"Client", SUserDefinedColumnsCacheKey, UserDefinedColumnsCacheDefault);
}

// ---- TKxColExtender ----

const TClassInfo& TKxColExtender::StaticClassInfo() {
  using E = TKxColExtender;
  // ActiveOnSystem is not among the published properties; Assign copies it separately.
  static const TClassInfo info(
      u"TKxColExtender", &TPersistent::StaticClassInfo(),
      {StoredWhenNotZero(Published(u"Active", &E::GetActive, &E::SetActive)),
       StoredWhenNotZero(Published(u"IsSystem", &E::GetIsSystem, &E::SetIsSystem)),
       StoredWhenNotZero(Published(u"IsDesign", &E::GetIsDesign, &E::SetIsDesign)),
       StoredWhenNotZero(Published(u"ColumnID", &E::GetColumnID, &E::SetColumnID)),
       StoredWhenNotZero(Published(u"ColumnType", &E::GetColumnType, &E::SetColumnType)),
       StoredWhenNotZero(Published(u"DisplayType", &E::GetDisplayType, &E::SetDisplayType)),
       StoredWhenNotZero(Published(u"FieldName", &E::GetFieldName, &E::SetFieldName)),
       StoredWhenNotZero(Published(u"Expression", &E::GetExpression, &E::SetExpression)),
       StoredWhenNotZero(Published(u"DisplayLinkedField", &E::GetDisplayLinkedField, &E::SetDisplayLinkedField)),
       StoredWhenNotZero(Published(u"ConditionalFormat", &E::GetConditionalFormat, &E::SetConditionalFormat)),
       StoredWhenNotZero(Published(u"Condition", &E::GetCondition, &E::SetCondition)),
       StoredWhenNotZero(Published(u"IsCondForeColor", &E::GetIsCondForeColor, &E::SetIsCondForeColor)),
       StoredWhenNotZero(Published(u"CondForeColor", &E::GetCondForeColor, &E::SetCondForeColor)),
       StoredWhenNotZero(Published(u"IsCondBackColor", &E::GetIsCondBackColor, &E::SetIsCondBackColor)),
       StoredWhenNotZero(Published(u"CondBackColor", &E::GetCondBackColor, &E::SetCondBackColor)),
       StoredWhenNotZero(Published(u"ExpressionBackColor", &E::GetExpressionBackColor, &E::SetExpressionBackColor)),
       StoredWhenNotZero(Published(u"BackFillRectangle", &E::GetBackFillRectangle, &E::SetBackFillRectangle)),
       StoredWhenNotZero(Published(u"CondBold", &E::GetCondBold, &E::SetCondBold)),
       StoredWhenNotZero(Published(u"CondItalic", &E::GetCondItalic, &E::SetCondItalic)),
       StoredWhenNotZero(Published(u"IsForeColor", &E::GetIsForeColor, &E::SetIsForeColor)),
       StoredWhenNotZero(Published(u"ForeColor", &E::GetForeColor, &E::SetForeColor)),
       StoredWhenNotZero(Published(u"IsBackColor", &E::GetIsBackColor, &E::SetIsBackColor)),
       StoredWhenNotZero(Published(u"BackColor", &E::GetBackColor, &E::SetBackColor)),
       StoredWhenNotZero(Published(u"Bold", &E::GetBold, &E::SetBold)),
       StoredWhenNotZero(Published(u"Italic", &E::GetItalic, &E::SetItalic)),
       StoredWhenNotZero(Published(u"DisplayMask", &E::GetDisplayMask, &E::SetDisplayMask)),
       StoredWhenNotZero(Published(u"DisplayPercent", &E::GetDisplayPercent, &E::SetDisplayPercent)),
       StoredWhenNotZero(Published(u"IsOver100Color", &E::GetIsOver100Color, &E::SetIsOver100Color)),
       StoredWhenNotZero(Published(u"Over100Color", &E::GetOver100Color, &E::SetOver100Color)),
       StoredWhenNotZero(
           Published(u"BusinessObjectCLSID", &E::GetBusinessObjectCLSID, &E::SetBusinessObjectCLSID))});
  return info;
}

// What one evaluation reads. When Memory is set the evaluator gets Fields, otherwise Object, which
// may be null, together with Params. MayEvaluate turns false when the row's link field holds no ID
// of valid length, which leads to an empty cell instead of an error.
struct TKxColExtender::TEvalSource {
  Ref<IKxBusinessObject> Object;
  bool MayEvaluate = true;
  bool Memory = false;
  TKxFieldList Fields;
  TKxParameters Params;
};

// The column is a plain pointer back and is not owned; Grid and SetActive allow for it being null.
TKxColExtender::TKxColExtender(IKxColumnToColExtenderConnector* AColumn)
    : fColumn(AColumn), fHiddenList(std::make_unique<TStringList>()) {}

TKxColExtender::~TKxColExtender() = default;

IKxGridToColumnConnector* TKxColExtender::Grid() const { return fColumn != nullptr ? fColumn->GetGrid() : nullptr; }

// A data set passed in goes before the grid's own; the result may still be null, and callers must
// cope with that.
TDataSet* TKxColExtender::DataSetOrGrids(TDataSet* ADataset) const {
  if (ADataset != nullptr) return ADataset;
  IKxGridToColumnConnector* grid = Grid();
  return grid != nullptr ? grid->GetDataSet() : nullptr;
}

void TKxColExtender::Assign(const TPersistent* ASource) {
  // The cast drops const only to reach the interface's getters; the source is just read. A source
  // without the interface goes to the base class.
  auto* source = dynamic_cast<IKxColExtender*>(const_cast<TPersistent*>(ASource));
  if (source == nullptr) {
    TPersistent::Assign(ASource);
    return;
  }
  // Active goes first because switching it on sets IsDesign and, in the designer, may create a
  // column ID. The assignments of both further down then put the source's values in place.
  SetActive(source->GetActive());
  if (const auto* extender = dynamic_cast<const TKxColExtender*>(ASource))
    SetActiveOnSystem(extender->GetActiveOnSystem());
  SetIsSystem(source->GetIsSystem());
  SetIsDesign(source->GetIsDesign());
  SetColumnID(source->GetColumnID());
  SetColumnType(source->GetColumnType());
  SetDisplayType(source->GetDisplayType());
  SetFieldName(source->GetFieldName());
  SetExpression(source->GetExpression());
  SetDisplayLinkedField(source->GetDisplayLinkedField());
  SetConditionalFormat(source->GetConditionalFormat());
  SetCondition(source->GetCondition());
  SetIsCondForeColor(source->GetIsCondForeColor());
  SetCondForeColor(source->GetCondForeColor());
  SetIsCondBackColor(source->GetIsCondBackColor());
  SetCondBackColor(source->GetCondBackColor());
  SetExpressionBackColor(source->GetExpressionBackColor());
  SetBackFillRectangle(source->GetBackFillRectangle());
  SetCondBold(source->GetCondBold());
  SetCondItalic(source->GetCondItalic());
  SetIsForeColor(source->GetIsForeColor());
  SetForeColor(source->GetForeColor());
  SetIsBackColor(source->GetIsBackColor());
  SetBackColor(source->GetBackColor());
  SetBold(source->GetBold());
  SetItalic(source->GetItalic());
  SetDisplayMask(source->GetDisplayMask());
  SetDisplayPercent(source->GetDisplayPercent());
  SetIsOver100Color(source->GetIsOver100Color());
  SetOver100Color(source->GetOver100Color());
  SetBusinessObjectCLSID(source->GetBusinessObjectCLSID());
}

void TKxColExtender::SetActive(bool AValue) {
  if (AValue == fActive) return;
  // Set before the column's field name is cleared, so whatever the column does on that change
  // already finds the extender active.
  fActive = AValue;
  if (!AValue) return;
  // An active extender supplies the cell's value, so the column gives up its own field name.
  // Switching off again does not bring it back.
  if (fColumn != nullptr) fColumn->SetFieldName(String());
  fIsDesign = true;
  IKxGridToColumnConnector* grid = Grid();
  // An ID is made only in the designer and only when there is none, so an ID already given stays
  // the same.
  if (grid != nullptr && grid->GetComponentState().Contains(csDesigning) && fColumnID.empty())
    fColumnID = KRLGuid::CreateNewPacked();
}

void TKxColExtender::SetActiveOnSystem(bool AValue) {
  // Can be changed only while the extender is inactive; otherwise the call is ignored.
  if (AValue != fActiveOnSystem && !fActive) fActiveOnSystem = AValue;
}

void TKxColExtender::SetExpression(const String& AValue) {
  if (AValue == fExpression) return;
  fExpression = AValue;
  // The counted items are found through the expression, so a new expression drops the list, and
  // state 0 makes LoadHiddenList look again.
  fHiddenList->Clear();
  fHiddenState = 0;
}

String TKxColExtender::GetProperDBMeaning() {
  String path = fColumnType == udtLinked ? fFieldName : fExpression;
  // A linked column with field "Customer" and linked field "Name" yields "Customer.Name" for
  // uddtRol, and "Customer" for the other display types.
  if (fDisplayType == uddtRol) path += u"." + fDisplayLinkedField;
  return path;
}

TKxQREvResultCache* TKxColExtender::GetCache() {
  // Made on first need, so columns that never evaluate an object hold no slots. The result is null
  // when the configured size is 0 or less, and callers then compute each time.
  if (!fCache) {
    const std::int32_t size = UserDefinedColumnsCache();
    if (size > 0) fCache = std::make_unique<TKxQREvResultCache>(size);
  }
  return fCache.get();
}

void TKxColExtender::ClearCache() {
  if (fCache) fCache->Clear();
}

void TKxColExtender::ClearCacheOnCurrentRow() {
  if (!fCache) return;
  IKxGridToColumnConnector* grid = Grid();
  auto* dataSet = dynamic_cast<TKxCustomObjectDataSet*>(grid != nullptr ? grid->GetDataSet() : nullptr);
  // Over another data set there is no object to tell the row by: everything goes.
  const Ref<IKxBusinessObject> object = dataSet != nullptr ? dataSet->GetCurrentObject() : nullptr;
  if (!object) {
    fCache->Clear();
    return;
  }
  const String oid = object->GetOID();
  const std::int32_t version = object->GetVersion();
  // The sub keys are 0 for the display value, 1 for the condition and 2 for the background colour.
  // The entries stay and are only marked invalid, so the next evaluation refreshes them in place.
  for (std::int32_t subKey = 0; subKey <= 2; ++subKey) fCache->SetIsValid(oid, version, subKey, false);
}

// ---- Display value ----

TKxEvalDisplayResult TKxColExtender::GetDisplayValue(TDataSet* ADataset) {
  TDataSet* dataSet = DataSetOrGrids(ADataset);
  TKxEvalDisplayResult result;
  // Stays in the result when the display type does not fit the field, for example uddtPercent on a
  // text field.
  result.Data = String(SKxValueNotComputed);
  const String path = GetProperDBMeaning();
  TField* field = fColumnType == udtLinked && dataSet != nullptr ? dataSet->FindField(path) : nullptr;
  // A linked path the data set has no field for, such as one leading through an object, is
  // evaluated like an expression.
  if (fColumnType != udtLinked || field == nullptr) {
    result = Evaluate(path, 0, dataSet);
  } else {
    Ref<IKxDatasetDataProtection> protection;
    // Asked before the field's value is read. The early return keeps the formatting below from
    // replacing the protection mask.
    if (Supports<IKxDatasetDataProtection>(static_cast<IInterface*>(dataSet), protection) &&
        !protection->Accessible(field->FieldName(), String())) {
      result.Data = String(SKxDataProtectionMask);
      return result;
    }
    switch (fDisplayType) {
      case uddtDefault:
      case uddtRol: {
        const TFieldType type = field->DataType();
        const bool number = type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
                            type == ftCurrency || type == ftBCD || type == ftLargeint;
        // The mask applies to number fields only; the other types go through the checks that
        // follow.
        if (!fDisplayMask.empty() && number)
          result.Data = KRLFloat::FormatFloat(fDisplayMask, field->AsFloat());
        else if (IsEmptyDateField(field))
          result.Data.clear();
        else if (field->IsBlob())
          result.Data = field->AsString();
        else
          result.Data = field->DisplayText();
        break;
      }
      case uddtCheck:
        result.Data = String(SKxCheckNo);
        // A Boolean or integer field decides the check, where any integer but 0 counts as yes.
        // Other field types show no.
        if (auto* boolean = dynamic_cast<TBooleanField*>(field)) {
          result.DataBool = boolean->AsBoolean();
        } else if (auto* integer = dynamic_cast<TIntegerField*>(field)) {
          result.DataBool = integer->AsInteger() != 0;
        }
        if (result.DataBool) result.Data = String(SKxCheckYes);
        break;
      case uddtPercent:
        if (dynamic_cast<TNumericField*>(field) != nullptr) {
          // The raw number is put into DataExt before ResultPercent works on the same result as
          // source and target.
          result.DataExt = field->AsFloat();
          result.ResultPercent(result);
        }
        break;
      case uddtDateTime:
        if (dynamic_cast<TDateTimeField*>(field) != nullptr) {
          result.DataExt = field->AsDateTime();
          // DataExt keeps the raw date even when the field counts as empty and the text is blank.
          result.Data = IsEmptyDateField(field) ? String() : FormatDateTime(fDisplayMask, result.DataExt, FormatSettings());
        }
        break;
      case uddtDifferenceInQuantity:
        if (dynamic_cast<TFloatField*>(field) != nullptr) {
          result.DataExt = field->AsFloat();
          result.Data = field->DisplayText();
        }
        break;
    }
  }
  // Protection is tested first, since a check column would otherwise turn a protected value into a
  // plain yes or no. The check text is set here also for evaluated results, which bring only
  // DataBool.
  if (result.ExceptionType == KxEvETDataProtection)
    result.Data = String(SKxDataProtectionMask);
  else if (fDisplayType == uddtCheck)
    result.Data = String(result.DataBool ? SKxCheckYes : SKxCheckNo);
  else
    result.Data = TranslateCounted(result.Data);
  return result;
}

void TKxColExtender::PrepareSource(TDataSet* ADataSet, TEvalSource& ASource) {
  // Linked and counted columns are evaluated on the row's business object, so they need an object
  // data set. The object may be null, and Evaluate then leaves the cell empty.
  if (fColumnType != udtExpression) {
    auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(ADataSet);
    if (objects == nullptr) throw Exception(SKxCannotEvaluateExpression);
    ASource.Object = objects->GetActiveObject();
    return;
  }
  if (auto* memory = dynamic_cast<TKxMemoryDataset*>(ADataSet)) {
    ASource.Memory = true;
    const TGUID ownClass = KRLGuid::Unpack(fBusinessObjectCLSID);
    for (int i = 0; i < memory->FieldCount(); ++i) {
      TField* field = memory->Fields()[i];
      const String name = field->FieldName();
      const String fieldClass = memory->GetCLSIDForField(name);
      TKxParameter* item = nullptr;
      // The class the data set names for a field goes first. The column's own class is used only
      // for its link field when the data set names none, and the remaining fields are passed as
      // simple values.
      if (!fieldClass.empty() && !KRLGuid::IsNull(fieldClass)) {
        item = ASource.Fields.AddObjectLink(name, field->DisplayName(), KRLGuid::Unpack(fieldClass));
      } else if (!fFieldName.empty() && !fBusinessObjectCLSID.empty() && SameText(name, fFieldName) &&
                 !KRLGuid::IsNull(ownClass)) {
        item = ASource.Fields.AddObjectLink(name, field->DisplayName(), ownClass);
      } else {
        // Stays dtUnknown when the conversion finds no matching data type.
        TKxDataType type = dtUnknown;
        FieldTypeToDataType(field->DataType(), type);
        item = ASource.Fields.Add(name, field->DisplayName(), type);
      }
      // The value goes in for links and simple fields alike, once the entry exists.
      if (item != nullptr) item->SetAsVariant(field->Value());
    }
    return;
  }
  // Any other data set: its fields as parameters, and the object a field names when the column
  // knows the object's class.
  if (ADataSet != nullptr)
    for (int i = 0; i < ADataSet->FieldCount(); ++i)
      if (TKxParameter* parameter = FieldToParameter(ADataSet->Fields()[i])) ASource.Params.Add(parameter);
  // Without a link field, or without a class below, the expression works on the parameters alone
  // and MayEvaluate stays true.
  if (Trim(fFieldName).empty()) return;
  const TGUID objectClass = KRLGuid::Unpack(fBusinessObjectCLSID);
  if (KRLGuid::IsNull(objectClass)) return;
  if (ADataSet == nullptr) throw Exception(SKxCannotEvaluateExpression);
  const String oid = ADataSet->FieldByName(fFieldName)->AsString();
  // A wrong length means the row points to no object; returning here avoids a failing Load.
  ASource.MayEvaluate = CFxOID::IsValidLength(oid);
  if (!ASource.MayEvaluate) return;
  IKxGridToColumnConnector* grid = Grid();
  const Ref<IKxObjectSpace> space = grid != nullptr ? grid->GetObjectSpace() : nullptr;
  if (!space) throw Exception(SKxCannotEvaluateExpression);
  // The object is loaded even when the result is already cached, because OID and version, which
  // form the cache key, are read from it.
  ASource.Object = space->CreateObject(objectClass);
  ASource.Object->Load(oid, nullptr);
}

TKxEvalDisplayResult TKxColExtender::ComputeValue(const String& AExpression, TEvalSource& ASource) {
  IKxGridToColumnConnector* grid = Grid();
  if (grid == nullptr) throw Exception(SKxCannotEvaluateExpression);
  TKxQREvaluator* evaluator = grid->GetEvaluator();
  // An expression column needs a report channel. The evaluator is fetched again after
  // CreateChannel, so that the one used below is the grid's current one.
  if (fColumnType == udtExpression && evaluator->ReportChannel().empty()) {
    grid->CreateChannel();
    evaluator = grid->GetEvaluator();
  }
  // Default and linked role display let the evaluator apply the mask. The other types are
  // evaluated with an empty mask and formatted by the switch at the end.
  const bool plain = fDisplayType == uddtDefault || fDisplayType == uddtRol;
  TKxEvalDisplayResult value;
  if (ASource.Memory) {
    auto* fields = dynamic_cast<TKxFieldListEvaluator*>(evaluator);
    // The evaluator has to match the source: a field list evaluator for memory data, an object
    // evaluator otherwise. A mismatch ends as error text in the cell, through Evaluate.
    if (fields == nullptr) throw Exception(SKxCannotEvaluateExpression);
    value = plain ? fields->EvalDisplayWithDateTimeOption(&ASource.Fields, AExpression, fDisplayMask)
                  : fields->EvalDisplay(&ASource.Fields, AExpression, String());
  } else {
    auto* objects = dynamic_cast<TKxObjectEvaluator*>(evaluator);
    if (objects == nullptr) throw Exception(SKxCannotEvaluateExpression);
    value = plain ? objects->EvalDisplayWithDateTimeOption(ASource.Object, &ASource.Params, AExpression, fDisplayMask)
                  : objects->EvalDisplay(ASource.Object, &ASource.Params, AExpression, String());
  }
  TKxEvalDisplayResult result;
  switch (fDisplayType) {
    case uddtPercent: value.ResultPercent(result); break;
    case uddtDateTime: value.ResultDateTime(result, fDisplayMask); break;
    default: value.Result(result); break;
  }
  return result;
}

TKxEvalDisplayResult TKxColExtender::Evaluate(const String& AExpression, int ASubKey, TDataSet* ADataset) {
  TKxEvalDisplayResult result;
  // A row with nothing to evaluate shows an empty cell, not the placeholder for values not
  // computed.
  result.Data.clear();
  TDataSet* dataSet = DataSetOrGrids(ADataset);
  try {
    TEvalSource source;
    PrepareSource(dataSet, source);
    // Linked and counted columns need an object. An expression can do without one, unless its link
    // field held an ID of the wrong length.
    if (source.Object || (fColumnType == udtExpression && source.MayEvaluate)) {
      String oid;
      std::int32_t version = 0;
      if (source.Object) {
        oid = source.Object->GetOID();
        version = source.Object->GetVersion();
      }
      // The row being edited shows its own values at once.
      if (IsEditState(dataSet) && fGridDrawState.Contains(gdSelected) && fCache && source.Object)
        fCache->SetIsValid(oid, version, ASubKey, false);
      // OID and version form the key, so a result without an object is computed on every call.
      TKxQREvResultCache* cache = source.Object ? GetCache() : nullptr;
      TQREvResultCacheFoundState found = cfsNotFound;
      if (cache != nullptr) result = cache->ValueResultOf(oid, version, ASubKey, found, result);
      if (found != cfsValid) {
        // When this throws, nothing is stored: a missing entry stays missing and an invalid one
        // stays invalid, so the next call tries again.
        result = ComputeValue(AExpression, source);
        if (cache != nullptr) {
          // An invalid entry is still in its chain and is refreshed there. Adding it instead would
          // use up a second slot for the same key.
          if (found == cfsNotValid)
            cache->ChangeValueResult(oid, version, ASubKey, result);
          else
            cache->AddResult(oid, version, ASubKey, result);
        }
      }
    }
  } catch (const ETCPDisconnected&) {
    // This handler stands before the general one, so a lost connection reaches the caller instead
    // of becoming the text of a cell.
    throw;
  } catch (const Exception& E) {
    // Other errors are shown in the cell itself, so one bad expression does not stop the grid from
    // being drawn.
    result.Data = Format(SKxCellError, {E.Message()});
  }
  return result;
}

TKxEvaluationConditionResult TKxColExtender::ComputeCondition(TEvalSource& ASource) {
  IKxGridToColumnConnector* grid = Grid();
  if (grid == nullptr) throw Exception(SKxCannotEvaluateExpression);
  TKxQREvaluator* evaluator = grid->GetEvaluator();
  TKxEvalConditionResult condition;
  if (ASource.Memory) {
    auto* fields = dynamic_cast<TKxFieldListEvaluator*>(evaluator);
    if (fields == nullptr) throw Exception(SKxCannotEvaluateExpression);
    condition = fields->EvalCondition(&ASource.Fields, fCondition);
  } else {
    auto* objects = dynamic_cast<TKxObjectEvaluator*>(evaluator);
    if (objects == nullptr) throw Exception(SKxCannotEvaluateExpression);
    condition = objects->EvalCondition(ASource.Object, &ASource.Params, fCondition);
  }
  // Starts as not met, so the variable has a defined value whatever Result does with it.
  TKxEvaluationConditionResult value = KxECRFalse;
  condition.Result(value);
  return value;
}

bool TKxColExtender::EvalCondition() {
  try {
    IKxGridToColumnConnector* grid = Grid();
    TDataSet* dataSet = grid != nullptr ? grid->GetDataSet() : nullptr;
    TEvalSource source;
    PrepareSource(dataSet, source);
    // Nothing to evaluate counts as a condition not met.
    if (!source.Object && !(fColumnType == udtExpression && source.MayEvaluate)) return false;
    String oid;
    std::int32_t version = 0;
    if (source.Object) {
      oid = source.Object->GetOID();
      version = source.Object->GetVersion();
    }
    // The selected row under edit is judged by its present values: its entry, sub key 1, is marked
    // invalid before the lookup.
    if (IsEditState(dataSet) && fGridDrawState.Contains(gdSelected) && fCache && source.Object)
      fCache->SetIsValid(oid, version, 1, false);
    TKxQREvResultCache* cache = source.Object ? GetCache() : nullptr;
    TQREvResultCacheFoundState found = cfsNotFound;
    TKxEvaluationConditionResult value = KxECRFalse;
    if (cache != nullptr) value = cache->ValueConditionOf(oid, version, found);
    if (found != cfsValid) {
      value = ComputeCondition(source);
      if (cache != nullptr) {
        if (found == cfsNotValid)
          cache->ChangeValueCondition(oid, version, value);
        else
          cache->AddCondition(oid, version, value);
      }
    }
    // Only KxECRTrue meets the condition; any other outcome counts as not met.
    return value == KxECRTrue;
  } catch (...) {
    // A failing condition is a condition not met.
    return false;
  }
}

TColor TKxColExtender::EvalExpressionBackColor() {
  // Sub key 2 keeps the colour apart from the display value of the same object. The null data set
  // means the grid's own.
  const TKxEvalDisplayResult result = Evaluate(fExpressionBackColor, 2, nullptr);
  // The colour is 0 unless the result supplies another one.
  std::int32_t color = 0;
  result.ResultBackColor(color);
  return static_cast<TColor>(color);
}

// ---- Counted items ----

void TKxColExtender::LoadHiddenList() {
  // State 0 means not tried, 1 tried without a list, 2 list loaded. Setting 1 at once keeps a
  // failed search from being repeated for each cell until SetExpression resets it.
  if (fHiddenState != 0) return;
  fHiddenState = 1;
  IKxGridToColumnConnector* grid = Grid();
  if (grid == nullptr) return;
  const Ref<IKxObjectSpace> space = grid->GetObjectSpace();
  auto* dataSet = dynamic_cast<TKxCustomObjectDataSet*>(grid->GetDataSet());
  if (!space || dataSet == nullptr) return;
  // Only a plain field path of at most 31 characters can name a counted field: "Order.S_State"
  // goes on, "S_State+1" stops here.
  if (fExpression.size() >= 32 || fExpression.find_first_of(u" +-()*/") != String::npos) return;

  const std::size_t dot = fExpression.rfind(u'.');
  // For "Order.S_State" the field is "S_State" and "Order" is left as the path to walk; without a
  // dot the field belongs to the data set's own class.
  const String fieldName = dot == String::npos ? fExpression : fExpression.substr(dot + 1);
  TGUID objectClass = dataSet->GetBusinessObjectCLSIDGuid();
  if (dot != String::npos) {
    try {
      std::size_t start = 0;
      const String path = fExpression.substr(0, dot);
      // Each part of the path leads to the class of the next object. For "A.B" start goes 0, 2, 4,
      // which asks the data set's class for A and the class found there for B.
      while (start <= path.size()) {
        std::size_t end = path.find(u'.', start);
        if (end == String::npos) end = path.size();
        const Ref<IKxBusinessObject> object = space->CreateObject(objectClass);
        objectClass = As<IKxBusinessData>(object)->GetFieldClassID(path.substr(start, end - start));
        start = end + 1;
      }
    } catch (const Exception&) {
      // A path that cannot be followed leaves a null class, and the test further down then gives
      // up without an error.
      objectClass = TGUID();
    }
  }

  const String prefix = UpperCase(fieldName.substr(0, 2));
  // The prefix is compared in upper case, so "s_state" passes as well; the field is later looked
  // up as it was written.
  if (prefix != u"S_" && prefix != u"U_" && prefix != u"X_" && prefix != u"Y_") return;
  if (prefix == u"X_" || prefix == u"Y_") {
    auto* contextual = dynamic_cast<IKxAppContext*>(grid->GetInstance());
    const Ref<IKxApplicationContext> context = contextual != nullptr ? contextual->GetAppContext() : ApplicationContext();
    Ref<IKxCountedItemsClassService> service;
    // Fields with X_ or Y_ are looked up in the common class when the service knows the object's
    // class. Without a context or service the class stays as found.
    if (context && TryGetExtension(context.get(), service) && service && service->FindClassObject(objectClass))
      objectClass = KxCountedItemsCommonClass;
  }
  if (KRLGuid::IsNull(objectClass)) return;

  Ref<IKxBusinessData> dummy;
  if (!Supports<IKxBusinessData>(space->GetDummyObject(objectClass), dummy)) return;
  PKxBusinessFieldDescRecord description = nullptr;
  if (!dummy->FindFieldDesc(fieldName, description) || description == nullptr) return;
  Ref<IKxUserFieldItemsDef> definition;
  // The Supports call inside the Assert also fills definition, which the next lines use, so it has
  // to be executed.
  Assert(Supports<IKxUserFieldItemsDef>(description->UserFieldDef2, definition), u"uKxDBGrid", __LINE__);
  const std::int32_t kind = definition->GetKind();
  if (kind < 1 || kind > 3) return;
  fHiddenList->SetTextStr(definition->GetItemsText());
  fHiddenStartValue = definition->GetFirstItemNumber();
  // An empty list stays in state 1, and TranslateCounted then hands the text back unchanged.
  if (fHiddenList->Count() > 0) fHiddenState = 2;
}

String TKxColExtender::TranslateCounted(const String& AText) {
  if (fColumnType != udtCounted) return AText;
  LoadHiddenList();
  // Without a list, or with an empty text, the value is shown as it came.
  if (fHiddenState != 2 || AText.empty()) return AText;
  std::int64_t number = 0;
  if (!TryStrToInt64(AText, number)) return Format(SKxCountedItemNotFound, {AText});
  const std::int64_t start = fHiddenStartValue;
  // With start value 1 and three items last is 3: "2" gives the item at index 1, and "4" is
  // reported as not found.
  const std::int64_t last = start + fHiddenList->Count() - 1;
  // Zero is an item only where the numbering starts at 0; elsewhere it shows as blank.
  if (number == 0 && start != 0) return String();
  if (number < 0 && start < 0) return Format(SKxCountedItemNotFound, {IntToStr(number)});
  // A number below the start value has no item either.
  if (number >= start && number <= last) return fHiddenList->Get(static_cast<int>(number - start));
  return Format(SKxCountedItemNotFound, {IntToStr(number)});
}

// ---- TKxColumn ----

const TClassInfo& TKxColumn::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxColumn", &TColumn::StaticClassInfo(),
      {Published(u"ColExtender", &TKxColumn::ColExtender, &TKxColumn::SetColExtender),
       StoredWhenNotZero(Published(u"Hint", &TKxColumn::Hint, &TKxColumn::SetHint))});
  return info;
}

// The base constructor runs before the extender exists, so calls back from the collection at that
// time must not count on one.
TKxColumn::TKxColumn(TCollection* ACollection)
    : TColumn(ACollection), fColExtender(std::make_unique<TKxColExtender>(this)) {}

// reset sets the pointer to null before it deletes the extender, so a call back during the
// deletion finds none.
TKxColumn::~TKxColumn() { fColExtender.reset(); }

void TKxColumn::SetColExtender(TKxColExtender* AValue) {
  // Copies the settings and takes no ownership. The column keeps the same extender object all its
  // life, so pointers to it stay good as long as the column does.
  if (AValue != nullptr && AValue != fColExtender.get()) fColExtender->Assign(AValue);
}

// Null when the column is in no grid or in one without the connector interface; callers have to
// test it.
IKxGridToColumnConnector* TKxColumn::Grid() const { return dynamic_cast<IKxGridToColumnConnector*>(TColumn::Grid()); }

bool TKxColumn::IsFixed() const {
  IKxGridToColumnConnector* grid = Grid();
  return grid != nullptr && grid->GetIsColumnFixed(Index());
}

// A column without an active extender counts as a system column.
bool TKxColumn::IsSystem() const { return fColExtender->GetActive() ? fColExtender->GetIsSystem() : true; }

void TKxColumn::Assign(const TPersistent* ASource) {
  // The base part goes first, because switching on the extender clears the field name that is
  // copied here.
  TColumn::Assign(ASource);
  const auto* source = dynamic_cast<const TKxColumn*>(ASource);
  if (source == nullptr) return;
  TCollection* collection = Collection();
  // The extender's many property changes are bracketed as one update of the collection, and the
  // bracket is closed on the error path too.
  if (collection != nullptr) collection->BeginUpdate();
  try {
    fColExtender->Assign(source->ColExtender());
  } catch (...) {
    if (collection != nullptr) collection->EndUpdate();
    throw;
  }
  if (collection != nullptr) collection->EndUpdate();
}

// The data path of the cell: the extender's path when it is active, otherwise the plain field
// name.
String TKxColumn::CookFieldName() { return fColExtender->GetActive() ? fColExtender->GetProperDBMeaning() : FieldName(); }

String TKxColumn::GetIdentificator() {
  if (fColExtender->GetActive()) return fColExtender->GetColumnID();
  if (!FieldName().empty()) return FieldName();
  // Works on a copy, so the title keeps its text. A caption "a=b" gives the identifier "^a^b",
  // which contains no equals sign.
  String caption = Title()->Caption();
  for (char16_t& c : caption)
    if (c == u'=') c = u'^';
  return u"^" + caption;
}

// ---- TKxDBGridColumns ----

const TClassInfo& TKxDBGridColumns::StaticClassInfo() {
  static const TClassInfo info(u"TKxDBGridColumns", &TKCLDBGridColumns::StaticClassInfo());
  return info;
}

// A column being made or freed is no business column yet (or any more): the collection may lay
// its grid out from inside the column's own constructor and destructor.
namespace {
TKxColumn* BusinessColumn(const TKxDBGridColumns& AColumns, int AIndex) {
  auto* column = dynamic_cast<TKxColumn*>(AColumns.TKCLDBGridColumns::Items(AIndex));
  return column != nullptr && column->ColExtender() != nullptr ? column : nullptr;
}
}  // namespace

// The comparison is exact, and the first match wins where two columns share an identifier, as two
// columns without field names and with equal captions do. The result is null when none matches.
TKxColumn* TKxDBGridColumns::GetColumnByIdentificator(const String& AIdentificator) const {
  for (int i = 0; i < Count(); ++i)
    if (TKxColumn* column = BusinessColumn(*this, i); column != nullptr && column->GetIdentificator() == AIdentificator)
      return column;
  return nullptr;
}

void TKxDBGridColumns::ClearCacheOnColumns() {
  // Empties each extender's whole cache, for all rows.
  for (int i = 0; i < Count(); ++i)
    if (TKxColumn* column = BusinessColumn(*this, i)) column->ColExtender()->ClearCache();
}

void TKxDBGridColumns::ClearCacheOnCurrentRow() {
  // Marks only the current object's entries invalid, except where no current object can be found;
  // the extender then empties its cache.
  for (int i = 0; i < Count(); ++i)
    if (TKxColumn* column = BusinessColumn(*this, i)) column->ColExtender()->ClearCacheOnCurrentRow();
}

}  // namespace kx
