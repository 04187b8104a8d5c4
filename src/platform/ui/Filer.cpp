/*
 * Streams a component tree to and from a tagged binary form that starts with TPF0. The writer
 * emits a class name and a name per component, then its published and defined properties, then its
 * named owned components, with a list end closing the properties and another the children. The
 * reader walks the same layout, finding or creating each component and setting properties through
 * type information. Component factories come from one process-wide registry, while a second maps
 * class names to classes. Loaded runs only after the whole tree has been read.
 */
#include "platform/ui/Filer.h"

#include <map>

#include "platform/rtl/PublishedStrings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Controls.h"

namespace kx {

namespace {

// Held as a function-local static, so it is built on first use and can be filled from static
// initialisers elsewhere. Keys keep their case here, unlike those of the class registry further
// down.
std::map<String, TComponentFactory>& ComponentClasses() {
  static std::map<String, TComponentFactory> classes;
  return classes;
}

// Boolean is an enumeration told apart only by its type name; it is streamed as a true or false
// value instead of an identifier.
bool IsBooleanType(PTypeInfo AType) { return AType != nullptr && AType->Kind == tkEnumeration && AType->Name == u"Boolean"; }

// The published properties of a class, its ancestors' first, as the platform lists them.
std::vector<PPropInfo> PublishedProperties(TClass AClass) {
  // Inserting each parent at the front turns the walk from descendant to root into a list that
  // starts at the root.
  std::vector<TClass> chain;
  for (TClass c = AClass; c != nullptr; c = c->Parent) chain.insert(chain.begin(), c);
  std::vector<PPropInfo> result;
  for (TClass c : chain)
    for (const TPropInfo& info : c->Properties) {
      // A property redeclared by a descendant replaces the inherited entry in place: it is listed
      // once, at the ancestor's position but with the descendant's accessors. If an ancestor has A
      // and B and the descendant redeclares A, the result is the new A, then B.
      bool overridden = false;
      for (PPropInfo& existing : result)
        if (SameText(existing->Name, info.Name)) {
          existing = &info;
          overridden = true;
        }
      if (!overridden) result.push_back(&info);
    }
  return result;
}

bool InheritsFromName(TClass AClass, StringView AName) {
  for (TClass c = AClass; c != nullptr; c = c->Parent)
    if (SameText(c->ClassName, AName)) return true;
  return false;
}

}  // namespace

// Registering a name again replaces its earlier factory.
void RegisterComponentClass(StringView AClassName, TComponentFactory AFactory) {
  ComponentClasses()[String(AClassName)] = std::move(AFactory);
}

void UnRegisterComponentClass(StringView AClassName) { ComponentClasses().erase(String(AClassName)); }

// Gives nullptr for an unknown name and for an entry whose factory is empty; the name must match
// in case.
TComponent* CreateRegisteredComponent(StringView AClassName, TComponent* AOwner) {
  const auto found = ComponentClasses().find(String(AClassName));
  return found != ComponentClasses().end() && found->second ? found->second(AOwner) : nullptr;
}

namespace {

// Keys are upper-cased on every access, which makes these lookups ignore case.
std::map<String, TClass>& PersistentClasses() {
  static std::map<String, TClass> classes;
  return classes;
}

}  // namespace

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses)
    if (c != nullptr) PersistentClasses()[UpperCase(c->ClassName)] = c;
}

void UnRegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses) {
    if (c == nullptr) continue;
    const auto found = PersistentClasses().find(UpperCase(c->ClassName));
    // The entry goes only if it still holds this very class, so another class registered later
    // under the same name survives.
    if (found != PersistentClasses().end() && found->second == c) PersistentClasses().erase(found);
  }
}

TClass GetClass(StringView AClassName) {
  const auto found = PersistentClasses().find(UpperCase(String(AClassName)));
  return found != PersistentClasses().end() ? found->second : nullptr;
}

// TComponentWriter

void TComponentWriter::WriteSignature() { Write("TPF0", 4); }

// One length byte precedes the text, hence the cut at 255 characters. Each character takes one
// byte, and anything outside ASCII is written as a question mark.
void TComponentWriter::WriteStr(StringView AValue) {
  const std::size_t length = std::min<std::size_t>(AValue.size(), 255);
  const auto size = static_cast<std::uint8_t>(length);
  Write(&size, 1);
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = AValue[i];
    const auto byte = static_cast<std::uint8_t>(c < 128 ? c : '?');
    Write(&byte, 1);
  }
}

// These four words have value tags of their own and carry no text; ReadIdent turns the tags back
// into the same words.
void TComponentWriter::WriteIdent(StringView AValue) {
  if (SameText(AValue, u"False")) {
    WriteValue(vaFalse);
  } else if (SameText(AValue, u"True")) {
    WriteValue(vaTrue);
  } else if (SameText(AValue, u"nil")) {
    WriteValue(vaNil);
  } else if (SameText(AValue, u"Null")) {
    WriteValue(vaNull);
  } else {
    WriteValue(vaIdent);
    WriteStr(AValue);
  }
}

// Nested objects are flattened into dotted names through APrefix: a Size inside a Font property is
// written as Font.Size. ReadPropValue takes such a path apart again.
void TComponentWriter::WritePublished(const TPersistent* AInstance, const String& APrefix) {
  TClass info = AInstance->ClassInfo();
  if (info == nullptr) return;
  for (PPropInfo prop : PublishedProperties(info)) {
    // A component's name is already in its header, written by WriteComponent.
    if (SameText(prop->Name, u"Name") && dynamic_cast<const TComponent*>(AInstance) != nullptr) continue;
    PTypeInfo type = prop->PropType();
    if (type == nullptr) continue;
    // A property with a Stored function is written only when that function agrees for this
    // instance.
    if (prop->Stored && !prop->Stored(*AInstance)) continue;
    const String name = APrefix + prop->Name;
    if (type->Kind == tkClass) {
      TObject* object = GetObjectProp(AInstance, prop);
      if (auto* collection = dynamic_cast<const TCollection*>(object)) {
        WriteStr(name);
        WriteCollection(collection);
      } else if (auto* strings = dynamic_cast<const TStrings*>(object)) {
        // A string list as the platform streams it: a list of its lines.
        WriteStr(name);
        WriteListBegin();
        for (int i = 0; i < strings->Count(); ++i) WriteString((*strings)[i]);
        // Component references must be tested before the general persistent case: a component is
        // itself a persistent object and would otherwise be written out property by property
        // instead of as a name.
        WriteListEnd();
      } else if (auto* component = dynamic_cast<const TComponent*>(object)) {
        WriteStr(name);
        WriteIdent(component->GetName());
      } else if (auto* nested = dynamic_cast<const TPersistent*>(object)) {
        // Nothing is written for the nested object itself, only for its published properties, each
        // under its full path.
        WritePublished(nested, name + u".");
      } else if (object == nullptr && prop->Set) {
        WriteStr(name);
        WriteValue(vaNil);
      }
      continue;
    }
    // Simple values without a setter are left out, since the reader could not assign them. Class
    // properties were handled above because their contents can be filled in place.
    if (!prop->Set) continue;
    switch (type->Kind) {
      case tkInteger:
      case tkInt64:
      case tkChar:
      case tkWChar:
        WriteStr(name);
        WriteInteger(static_cast<std::int64_t>(GetOrdProp(AInstance, prop)));
        break;
      case tkEnumeration:
        WriteStr(name);
        if (IsBooleanType(type))
          WriteBoolean(GetOrdProp(AInstance, prop) != 0);
        else
          WriteIdent(GetEnumProp(AInstance, prop));
        break;
      case tkSet: {
        WriteStr(name);
        WriteValue(vaSet);
        const std::int64_t bits = GetOrdProp(AInstance, prop);
        // Each set bit becomes the name of its element and an empty string ends the list: bits 5
        // (binary 101) give the names of elements 0 and 2, then the terminator.
        for (int i = 0; i < 64; ++i)
          if ((bits >> i) & 1) WriteStr(GetEnumName(type->CompType, i));
        WriteStr(u"");
        break;
      }
      case tkFloat:
        WriteStr(name);
        WriteFloat(GetFloatProp(AInstance, prop));
        break;
      case tkString:
      case tkLString:
      case tkWString:
      case tkUString:
        WriteStr(name);
        WriteString(GetStrProp(AInstance, prop));
        break;
      default:
        break;  // methods and variants are not streamed here
    }
  }
}

// Published properties come first, then whatever the object defines itself. DefineProperties calls
// back into DefineProperty and DefineBinaryProperty, which on a writer run only the write
// procedures.
void TComponentWriter::WriteProperties(const TPersistent* AInstance) {
  WritePublished(AInstance, String());
  if (auto* definer = dynamic_cast<TDefinesProperties*>(const_cast<TPersistent*>(AInstance)))
    definer->DefineProperties(*this);
}

// The collection tag itself opens the outer list, so the final list end has no matching
// WriteListBegin. Each item is a list of its properties.
void TComponentWriter::WriteCollection(const TCollection* ACollection) {
  WriteValue(vaCollection);
  for (int i = 0; i < ACollection->Count(); ++i) {
    WriteListBegin();
    WriteProperties(ACollection->Items(i));
    WriteListEnd();
  }
  WriteListEnd();
}

// Both list ends are written even when there are no properties or children, because the reader
// expects each of them.
void TComponentWriter::WriteComponent(const TComponent* AComponent) {
  WriteStr(AComponent->ClassName());
  WriteStr(AComponent->GetName());
  WriteProperties(AComponent);
  WriteListEnd();
  for (int i = 0; i < AComponent->ComponentCount(); ++i) {
    const TComponent* child = AComponent->Components(i);
    // An unnamed child is skipped together with everything it owns.
    if (!child->GetName().empty()) WriteComponent(child);
  }
  WriteListEnd();
}

void TComponentWriter::WriteRootComponent(const TComponent* AComponent) {
  WriteSignature();
  WriteComponent(AComponent);
}

void TComponentWriter::DefineProperty(StringView AName, const TReaderProc&, const TWriterProc& AWriteData,
                                      bool AHasData) {
  // The name must not be written without a value after it, or the reader would take the next name
  // for the value.
  if (!AHasData || !AWriteData) return;
  WriteStr(AName);
  AWriteData(*this);
}

void TComponentWriter::DefineBinaryProperty(StringView AName, const TStreamProc&, const TStreamProc& AWriteData,
                                            bool AHasData) {
  if (!AHasData || !AWriteData) return;
  WriteStr(AName);
  // The data is gathered in memory first because its length has to precede it in the stream.
  TMemoryStream data;
  AWriteData(data);
  WriteValue(vaBinary);
  const auto size = static_cast<std::uint32_t>(data.Size());
  // The length is stored low byte first: 300 (0x12C) becomes 2C 01 00 00.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                 static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  Write(bytes, 4);
  if (size > 0) Write(data.Memory(), size);
}

// TComponentReader

void TComponentReader::ReadSignature() {
  char signature[4] = {};
  // Checking the length first makes a stream shorter than four bytes fail as a wrong format, like
  // one with another signature.
  if (BytesLeft() < 4) throw EReadError(SInvalidStreamFormat);
  Read(signature, 4);
  if (std::string_view(signature, 4) != "TPF0") throw EReadError(SInvalidStreamFormat);
}

// A zero length gives an empty string, which is also what ends the names of a set.
String TComponentReader::ReadStr() {
  std::uint8_t length = 0;
  Read(&length, 1);
  std::string bytes(length, '\0');
  if (length > 0) Read(bytes.data(), length);
  return String(bytes.begin(), bytes.end());
}

String TComponentReader::ReadIdent() {
  switch (static_cast<int>(ReadValue())) {
    case vaIdent: return ReadStr();
    case vaFalse: return u"False";
    case vaTrue: return u"True";
    case vaNil: return u"nil";
    case vaNull: return u"Null";
    default: PropValueError();
  }
}

// Consumes exactly one value of whatever kind, nested ones included, so that reading can go on at
// the next name. NextValue only looks at the tag, so every branch must still read it.
void TComponentReader::SkipValue() {
  switch (static_cast<int>(NextValue())) {
    case vaList:
      ReadValue();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaCollection:
      ReadValue();
      while (!EndOfList()) {
        // An integer may stand before an item; it is read and dropped here and in ReadCollection.
        // WriteCollection does not write one.
        if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) ReadInteger();
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
    case vaSet:
      ReadValue();
      // The empty string that ends the set is consumed by the loop condition.
      while (!ReadStr().empty()) {
      }
      return;
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil:
    case vaNull:
      ReadIdent();
      return;
    case vaBinary: {
      ReadValue();
      std::uint8_t bytes[4];
      Read(bytes, 4);
      // The top byte is widened before the shift so that lengths from 0x80000000 up stay positive.
      const std::int64_t size = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::int64_t{bytes[3]} << 24);
      // The length is checked against what is left before memory is allocated for it, so a damaged
      // length raises an error instead of a huge allocation.
      if (size > BytesLeft()) throw EReadError(SReadError);
      std::vector<std::uint8_t> skip(static_cast<std::size_t>(size));
      if (size > 0) Read(skip.data(), size);
      return;
    }
    case vaExtended:
    case vaDouble:
      ReadFloat();
      return;
    case vaDate:
      ReadDate();
      return;
    case vaInt64:
      ReadInt64();
      return;
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String:
      ReadString();
      return;
    default:
      ReadInteger();
  }
}

// Sets one property from the value that follows in the stream. Each recursion strips one part of
// the path: Font.Size on a component becomes Size on its Font object.
void TComponentReader::ReadPropValue(TPersistent* AInstance, const String& APath) {
  // A dotted name reaches a nested persistent property.
  const auto dot = APath.find(u'.');
  TClass info = AInstance->ClassInfo();
  if (dot != String::npos) {
    PPropInfo prop = info != nullptr ? info->FindProperty(StringView(APath).substr(0, dot)) : nullptr;
    auto* nested = prop != nullptr ? dynamic_cast<TPersistent*>(GetObjectProp(AInstance, prop)) : nullptr;
    // When the path leads to no persistent object, control falls through to the lookup below with
    // the full dotted name, so the instance can still claim it in DefineProperties.
    if (nested == nullptr) {
      fPropName = APath;
      fPropFound = false;
    } else {
      ReadPropValue(nested, APath.substr(dot + 1));
      return;
    }
  }
  PPropInfo prop = info != nullptr ? info->FindProperty(APath) : nullptr;
  if (prop == nullptr) {
    // These two fields are the link to DefineProperty: the instance offers all its defined
    // properties, the one matching fPropName reads the value and sets fPropFound. If none does,
    // the property is unknown and reading stops with an error.
    fPropName = APath;
    fPropFound = false;
    if (auto* definer = dynamic_cast<TDefinesProperties*>(AInstance)) definer->DefineProperties(*this);
    if (!fPropFound) {
      const auto* component = dynamic_cast<const TComponent*>(AInstance);
      throw EReadError(SUnknownStreamProperty,
                       {component != nullptr ? component->GetName() : AInstance->ClassName(), APath, APath});
    }
    return;
  }
  PTypeInfo type = prop->PropType();
  switch (type->Kind) {
    case tkClass: {
      TObject* object = GetObjectProp(AInstance, prop);
      if (auto* collection = dynamic_cast<TCollection*>(object)) {
        // Any other value for a collection falls through to SkipValue, which keeps the stream in
        // step.
        if (NextValue() == vaCollection) {
          ReadCollection(collection);
          return;
        }
      }
      if (dynamic_cast<TStrings*>(object) != nullptr && NextValue() == vaList) {
        // The lines go to the property's setter, which copies them.
        TPublishedStringList lines;
        ReadListBegin();
        while (!EndOfList()) lines.Add(ReadString());
        ReadListEnd();
        SetObjectProp(AInstance, prop, &lines);
        return;
      }
      SkipValue();  // references to other components are not resolved here
      return;
    }
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
      SetOrdProp(AInstance, prop, ReadInt64());
      return;
    case tkEnumeration:
      if (IsBooleanType(type)) {
        SetOrdProp(AInstance, prop, ReadBoolean() ? 1 : 0);
      } else {
        const int value = GetEnumValue(type, ReadIdent());
        // A name the enumeration does not have is an error, not a default; the same holds for the
        // elements of a set.
        if (value < 0) PropValueError();
        SetOrdProp(AInstance, prop, value);
      }
      return;
    case tkSet: {
      CheckValue(vaSet);
      std::int64_t bits = 0;
      // Rebuilds the mask from the names: elements 0 and 2 give 1 | 4 = 5. The property is set
      // once, after the terminator.
      for (String name = ReadStr(); !name.empty(); name = ReadStr()) {
        const int value = GetEnumValue(type->CompType, name);
        if (value < 0) PropValueError();
        bits |= std::int64_t{1} << value;
      }
      SetOrdProp(AInstance, prop, bits);
      return;
    }
    case tkFloat:
      SetFloatProp(AInstance, prop, ReadFloat());
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(AInstance, prop, ReadString());
      return;
    default:
      SkipValue();
  }
}

void TComponentReader::ReadProperty(TPersistent* AInstance) { ReadPropValue(AInstance, ReadStr()); }

void TComponentReader::ReadCollection(TCollection* ACollection) {
  CheckValue(vaCollection);
  // EndUpdate must match this call on both ways out, so the handler below calls it before passing
  // the exception on.
  ACollection->BeginUpdate();
  try {
    // The streamed items replace those already there rather than adding to them.
    ACollection->Clear();
    while (!EndOfList()) {
      if (NextValue() == vaInt8 || NextValue() == vaInt16 || NextValue() == vaInt32) ReadInteger();
      TCollectionItem* item = ACollection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    ACollection->EndUpdate();
    throw;
  }
  ACollection->EndUpdate();
}

// Reads one component and, by recursion, those it owns. AComponent, when given, is filled instead
// of a new instance; ALoaded collects each component before its children.
TComponent* TComponentReader::ReadComponentBody(TComponent* AComponent, TComponent* AOwner,
                                                std::vector<TComponent*>& ALoaded) {
  const String className = ReadStr();
  const String name = ReadStr();
  TComponent* component = AComponent;
  // A component the owner already has under this name, such as one made in its constructor, is
  // filled in place instead of being created twice.
  if (component == nullptr && AOwner != nullptr && !name.empty()) component = AOwner->FindComponent(name);
  if (component == nullptr) {
    auto it = ComponentClasses().find(className);
    if (it == ComponentClasses().end()) throw EReadError(SClassNotFound, {className});
    // The instance may be of a class derived from the streamed one, but an existing instance of an
    // unrelated class is refused below.
    component = it->second(AOwner);
  } else if (!InheritsFromName(component->ClassInfo(), className) && !SameText(component->ClassName(), className)) {
    throw EReadError(SInvalidStreamFormat);
  }
  // A control read inside a windowed control is its child, as the designer placed it.
  auto* control = dynamic_cast<TControl*>(component);
  auto* parent = dynamic_cast<TWinControl*>(AOwner);
  // The parent is set before any property is read, and a control that already has one keeps it.
  if (control != nullptr && parent != nullptr && control->Parent() == nullptr && control != parent)
    control->SetParent(parent);
  // Loading comes before the first property; the matching Loaded call waits in ReadComponent.
  component->Loading();
  ALoaded.push_back(component);
  if (!name.empty() && component->GetName() != name) component->SetName(name);
  while (!EndOfList()) ReadProperty(component);
  // This closes the properties. What follows up to the next list end are children, read with this
  // component as their owner.
  ReadListEnd();
  while (!EndOfList()) ReadComponentBody(nullptr, component, ALoaded);
  ReadListEnd();
  return component;
}

TComponent* TComponentReader::ReadComponent(TComponent* AComponent, TComponent* AOwner) {
  std::vector<TComponent*> loaded;
  TComponent* result = ReadComponentBody(AComponent, AOwner, loaded);
  // Loaded runs in reading order, owners before what they own: a root with A (owning A1) and B
  // gives root, A, A1, B. If reading throws, none of them gets the call.
  for (TComponent* component : loaded) component->Loaded();
  return result;
}

// With a null ARoot the root is created from its registered class and has no owner.
TComponent* TComponentReader::ReadRootComponent(TComponent* ARoot) {
  ReadSignature();
  return ReadComponent(ARoot, nullptr);
}

void TComponentReader::DefineProperty(StringView AName, const TReaderProc& AReadData, const TWriterProc&, bool) {
  // Only the first match reads: once fPropFound is set, later definitions are passed over, so the
  // value is consumed once. The flag for existing data matters only when writing.
  if (fPropFound || !SameText(AName, fPropName) || !AReadData) return;
  AReadData(*this);
  fPropFound = true;
}

void TComponentReader::DefineBinaryProperty(StringView AName, const TStreamProc& AReadData, const TStreamProc&,
                                            bool) {
  if (fPropFound || !SameText(AName, fPropName) || !AReadData) return;
  CheckValue(vaBinary);
  std::uint8_t bytes[4];
  Read(bytes, 4);
  const std::int64_t size = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::int64_t{bytes[3]} << 24);
  if (size > BytesLeft()) throw EReadError(SReadError);
  // The procedure gets its own stream holding just this property's bytes, so however much it
  // reads, the reader stays placed after the value.
  TMemoryStream data;
  data.SetSize(size);
  if (size > 0) Read(data.Memory(), size);
  data.SetPosition(0);
  AReadData(data);
  fPropFound = true;
}

void WriteComponentToStream(TStream& AStream, const TComponent* AComponent) {
  TComponentWriter writer(AStream);
  writer.WriteRootComponent(AComponent);
  // Pushes out what the writer still holds in its buffer before it goes out of scope.
  writer.FlushBuffer();
}

// A null AInstance asks for a new root, which comes back without an owner, so the caller must look
// after it.
TComponent* ReadComponentFromStream(TStream& AStream, TComponent* AInstance) {
  TComponentReader reader(AStream);
  return reader.ReadRootComponent(AInstance);
}

}  // namespace kx
