/*
 * Loads, saves and exports objects that are each tied to one repository key. An opening runs from
 * OpenParams through DoOpen to Refresh, which may swap the path for a language copy and then calls
 * the DoRefresh hook; saving runs from the outermost EndUpdate to the virtual Flush. The base's
 * Flush writes its parameters as separate values, while the version-streamed class replaces that
 * with one value holding the whole object. These steps share the root key and path stored by
 * OpenParams and a counted repository, which lives from its first use until the count returns to
 * zero, so work with it belongs inside a TKxRepositoryBracket.
 */
#include "backend/uDescriptors.h"

#include <vector>

#include "backend/uNonNativeClient.h"
#include "core/uKxError.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variants.h"

namespace kx {

// Fills the constructor slot of a class reference whose class cannot be built, so creating through
// that reference raises instead of returning nil.
TKxPersistent* AbstractDescriptorInstance() { throw EDescriptor(u"An abstract descriptor class cannot be created"); }

// ---------------------------------------------------------------------------------------------
// TKxCustomDescriptor

const TKxPersistentClass& TKxCustomDescriptor::StaticClass() {
  static const TKxPersistentClass info{u"TKxCustomDescriptor", &TKxPersistent::StaticClass(), &AbstractDescriptorInstance};
  return info;
}

TKxCustomDescriptor::TKxCustomDescriptor(Ref<IKxApplicationContext> AAppContext)
    : fParams(std::make_unique<TKxParameters>()), fAppContext(std::move(AAppContext)) {
  // The check reads the member because the argument has already been moved from and is empty here.
  Assert(fAppContext != nullptr, SDescriptorsUnit, __LINE__);
}

TKxCustomDescriptor::~TKxCustomDescriptor() = default;

TKxRepository* TKxCustomDescriptor::GetRepository() {
  // Creation counts as the first use, which is why BeginRepository does not add one of its own
  // when it has to create. With nested brackets the count goes 1, 2, 1, 0 and the repository is
  // freed at the last step.
  if (!fRepository) {
    fRepository = std::make_unique<TKxRepository>(fAppContext, UseLocalStorage());
    ++fRepositoryCount;
  }
  // Set on each call, not just at creation, because the descriptor may have been opened under
  // another root key while the same repository stayed alive.
  fRepository->SetRootKey(fDefaultRootKey);
  return fRepository.get();
}

void TKxCustomDescriptor::BeginRepository() {
  if (fRepository)
    ++fRepositoryCount;
  else
    GetRepository();
}

void TKxCustomDescriptor::EndRepository() {
  // An end without a matching begin is ignored, so the count cannot go negative.
  if (fRepositoryCount <= 0) return;
  if (--fRepositoryCount == 0) fRepository.reset();
}

bool TKxCustomDescriptor::OpenParams(TKxTypeOpen ATypeOpen, TKxRootKey ARootKey, StringView AKeyPath) {
  // Root key and path are stored before DoOpen because DoOpen and Refresh take them from the
  // fields, and so do the error messages below.
  fDefaultRootKey = ARootKey;
  fDefaultKeyPath = String(AKeyPath);
  try {
    return DoOpen(ATypeOpen);
  } catch (const KxError& E) {
    // This one code reaches the caller unchanged; other errors are replaced by KxErrCannotOpenKey,
    // whose text carries the key path and the original message.
    if (E.ErrorCode() == KxErrPassedByDescriptorOpen) throw;
    throw KxError(KxErrCannotOpenKey, Format(SKxCannotOpenKey, {fDefaultKeyPath, E.Message()}), esFatal);
  } catch (const Exception& E) {
    throw KxError::ConvertTo(E, KxErrCannotOpenKey, Format(SKxCannotOpenKey, {fDefaultKeyPath, E.Message()}),
                             esFatal);
  }
}

bool TKxCustomDescriptor::DoOpen(TKxTypeOpen ATypeOpen) {
  fTypeOpen = ATypeOpen;
  // Writing is refused before the descriptor counts as open, since a foreign-language client may
  // be looking at a language copy instead of the key itself.
  if (ATypeOpen == toWriteOnly && SupportsNonNativeClient() && CFxNonNativeClient::IsNonNativeClient())
    throw Exception(Format(SDescriptorNoNonNativeWrite, {ClassName()}));
  // The flag has to be set before Refresh: a DoRefresh that finds no data calls Close, which
  // resets it, and the return below then answers False. Setting it afterwards would hide that
  // failure. An empty path answers False without touching the repository.
  fIsOpen = !fDefaultKeyPath.empty();
  // Only read-only mode loads here; in the other modes the fields keep their contents until the
  // caller fills them or calls Refresh.
  if (fIsOpen && ATypeOpen == toReadOnly) Refresh();
  return fIsOpen;
}

void TKxCustomDescriptor::Close() {
  fDefaultRootKey = ROOT;
  fDefaultKeyPath.clear();
  fIsOpen = false;
  fParams->Clear();
}

void TKxCustomDescriptor::Refresh() {
  if (SupportsNonNativeClient() && CFxNonNativeClient::IsNonNativeClient()) {
    Assert(fDefaultRootKey == ROOT, SDescriptorNonNativeNeedsRoot, SDescriptorsUnit, __LINE__);
    // The path must begin with a backslash because the language prefix is joined straight to it:
    // with language "EN", "\SITES\X" becomes "\LANG\EN\SITES\X". If that key does not exist, the
    // original path stays and the client gets the untranslated definition. A replaced path remains
    // in fDefaultKeyPath for later steps.
    if (!fDefaultKeyPath.empty() && fDefaultKeyPath.front() == u'\\') {
      const String path = u"\\LANG\\" + CFxNonNativeClient::ClientLanguage() + fDefaultKeyPath;
      if (GetRepository()->KeyExists(path)) fDefaultKeyPath = path;
    }
  }
  DoRefresh();
}

void TKxCustomDescriptor::BeginUpdate() {
  // A descriptor that was never opened is also refused, since toReadOnly is the initial mode.
  if (fTypeOpen == toReadOnly) throw KxError(KxErrTypeOpenInBeginUpdate, SKxTypeOpenInBeginUpdate, esFatal);
  ++fUpdateCount;
}

void TKxCustomDescriptor::EndUpdate() {
  if (fTypeOpen == toReadOnly) throw KxError(KxErrTypeOpenInEndUpdate, SKxTypeOpenInEndUpdate, esFatal);
  if (fUpdateCount <= 0) return;
  // Only the outermost end saves, so nested updates cause a single write. The bracket here keeps
  // one repository alive across Flush, whose own bracket merely nests inside it.
  if (--fUpdateCount == 0) {
    TKxRepositoryBracket bracket(*this);
    Flush();
  }
}

// Sends all parameters in one call as a list of names and an array of values matched by position:
// parameters A and B give "A;B;" with their values at indexes 0 and 1. With no parameters nothing
// is written. Descendants that keep their data elsewhere override this.
void TKxCustomDescriptor::Flush() {
  const int count = fParams->Count();
  if (count == 0) return;
  TKxRepositoryBracket bracket(*this);
  String names;
  Variant values = VarArrayCreate({0, count}, varVariant);
  for (int i = 0; i < count; ++i) {
    const TKxParameter* param = fParams->Params(i);
    names += param->Name() + u";";
    Variant value;
    switch (param->DataType()) {
      case dtString:
        value = Variant(param->GetAsString());
        break;
      case dtInteger:
        value = Variant(param->GetAsInteger());
        break;
      case dtBoolean:
        value = Variant(param->GetAsBoolean());
        break;
      case dtFloat:
        value = Variant(param->GetAsFloat());
        break;
      case dtCurrency:
        value = Variant(param->GetAsCurrency());
        break;
      case dtDateTime:
        value = Variant::FromDate(param->GetAsDateTime());
        break;
      default:
        value = param->GetAsVariant();
        break;
    }
    VarArrayPut(values, value, {i});
  }
  TKxRepository* repository = GetRepository();
  repository->SetRootKey(fDefaultRootKey);
  repository->WriteValuesEx(fDefaultKeyPath, true, true, names, values);
}

void TKxCustomDescriptor::ExportProperties(TKxParameters* ACrate) {
  // Checked before the walk; an error raised later, at an unsupported property, leaves the members
  // already added in ACrate.
  if (ACrate == nullptr) throw EDescriptorParamIsNil(SDescriptorParamIsNil);
  // The table chain from the root down, so that inherited properties come first.
  std::vector<TClass> chain;
  for (TClass cls = ClassInfo(); cls != nullptr; cls = cls->Parent) chain.insert(chain.begin(), cls);
  for (TClass cls : chain) {
    for (const TPropInfo& prop : cls->Properties) {
      PTypeInfo type = prop.PropType();
      // A property without type information becomes tkUnknown and ends in the default branch,
      // which raises.
      const TTypeKind kind = type != nullptr ? type->Kind : tkUnknown;
      switch (kind) {
        case tkInteger:
          ACrate->NewFromDataType(dtInteger, prop.Name)->SetAsInteger(static_cast<std::int32_t>(GetOrdProp(this, &prop)));
          break;
        case tkChar:
        case tkString:
        case tkWChar:
        case tkLString:
        case tkWString:
        case tkUString:
          ACrate->NewFromDataType(dtString, prop.Name)->SetAsString(GetStrProp(this, &prop));
          break;
        case tkEnumeration:
          // A Boolean arrives as an enumeration and is told apart by its type name; other
          // enumerations are exported as the name of their value, not its number.
          if (type->Name == u"Boolean")
            ACrate->NewFromDataType(dtBoolean, prop.Name)->SetAsBoolean(GetOrdProp(this, &prop) != 0);
          else
            ACrate->NewFromDataType(dtString, prop.Name)->SetAsString(GetEnumProp(this, &prop));
          break;
        case tkFloat:
          ACrate->NewFromDataType(dtFloat, prop.Name)->SetAsFloat(GetFloatProp(this, &prop));
          break;
        case tkClass: {
          TObject* object = GetObjectProp(this, &prop);
          if (object == nullptr) throw EDescriptorObjectDataTypeIsNil(Format(SDescriptorObjectIsNil, {prop.Name}));
          // Two kinds of object can be exported: string lists as their text and parameter sets as
          // their streamed bytes.
          if (auto* strings = dynamic_cast<TStrings*>(object)) {
            ACrate->NewFromDataType(dtString, prop.Name)->SetAsString(strings->GetTextStr());
          } else if (auto* params = dynamic_cast<TKxParameters*>(object)) {
            ACrate->NewFromDataType(dtVarBytes, prop.Name)->SetAsBytes(params->SaveToBytes());
          } else {
            throw EDescriptorUnsupportedObjectDataType(
                Format(SDescriptorUnsupportedObject, {object->ClassName(), prop.Name}));
          }
          break;
        }
        default:
          throw EDescriptorUnsuportedDataType(Format(SDescriptorUnsupportedType, {prop.Name}));
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TKxVersionStreamedDescriptor

const TKxPersistentClass& TKxVersionStreamedDescriptor::StaticClass() {
  static const TKxPersistentClass info{u"TKxVersionStreamedDescriptor", &TKxCustomDescriptor::StaticClass(),
                                       &AbstractDescriptorInstance};
  return info;
}

const TClassInfo& TKxVersionStreamedDescriptor::StaticClassInfo() {
  static const TClassInfo info(u"TKxVersionStreamedDescriptor", nullptr,
                               {Published(u"ID", &TKxVersionStreamedDescriptor::ID)});
  return info;
}

String TKxVersionStreamedDescriptor::KeyOf(StringView AId) {
  String key = GetDescriptorKey();
  // Adds the separator only where it is missing, so "\A" and "\A\" both give "\A\X" for the id X.
  if (key.empty() || key.back() != u'\\') key += u'\\';
  return key + String(AId);
}

bool TKxVersionStreamedDescriptor::Open(StringView AId, TKxTypeOpen ATypeOpen) {
  return OpenID(AId, KeyOf(AId), ATypeOpen);
}

bool TKxVersionStreamedDescriptor::OpenID(StringView AId, StringView AKeyPath, TKxTypeOpen ATypeOpen) {
  // The id is stored before opening because a DoRefresh override may consult it to decide whether
  // to load at all.
  fID = String(AId);
  const bool result = OpenParams(ATypeOpen, GetDefaultRootKey(), AKeyPath);
  if (!result) fID.clear();
  return result;
}

bool TKxVersionStreamedDescriptor::Delete(StringView AId) {
  TKxRepositoryBracket bracket(*this);
  TKxRepository* repository = GetRepository();
  repository->SetRootKey(GetDefaultRootKey());
  return repository->DeleteKey(KeyOf(AId));
}

// The version goes out ahead of the descendants' own fields, so their ReadData can test
// fReadVersion to learn which fields follow. Descendants must call this first, in reading as in
// writing.
void TKxVersionStreamedDescriptor::WriteData(TKxWriter& AWriter) {
  TKxCustomDescriptor::WriteData(AWriter);
  AWriter.WriteInteger(GetVersion());
}

void TKxVersionStreamedDescriptor::ReadData(TKxReader& AReader) {
  TKxCustomDescriptor::ReadData(AReader);
  fReadVersion = AReader.ReadInteger();
}

void TKxVersionStreamedDescriptor::DoRefresh() {
  TKxCustomDescriptor::DoRefresh();
  TKxRepositoryBracket bracket(*this);
  Variant values;
  // A failed read closes the descriptor, which makes the running open answer False.
  if (!GetRepository()->ReadValuesEx(fDefaultKeyPath, false, false, u"Data", values)) {
    Close();
    return;
  }
  // The answer is an array with one slot per requested name, so slot 0 is "Data". A stored object
  // is itself an array; anything else means there is no object, and the fields are cleared while
  // the descriptor stays open.
  const Variant data = VarIsArray(values) ? VarArrayGet(values, {0}) : Variant();
  if (VarIsArray(data))
    LoadFromVariant(data);
  else
    ClearData();
}

void TKxVersionStreamedDescriptor::Flush() {
  TKxRepositoryBracket bracket(*this);
  // Wrapped in a one-element array to match the single name, as DoRefresh expects when it reads
  // slot 0. A failed write closes the descriptor, so IsOpen tells the caller the outcome.
  const Variant values = VarArrayOf({SaveToVariant()});
  if (!GetRepository()->WriteValuesEx(fDefaultKeyPath, true, false, u"Data", values)) Close();
}

}  // namespace kx
