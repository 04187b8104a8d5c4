// The component filer: the "TPF0" component stream on the object stream's value encoding. A
// component is written as its class name, its name, its properties (published ones and those it
// defines itself in DefineProperties) and the components it owns, each list ending in a null tag;
// a collection property is written as its items, each a list of properties. Reading sets the
// same properties back; a name that is neither published nor defined raises EReadError.
//
// Choices of the Linux build: every published property that can be written is written unless its
// table entry says it is not stored (the platform's default values are not kept in the tables); a component read into an existing
// instance must be of the class the stream names (or a descendant), else "Invalid stream
// format"; an owned component the stream names is looked up by name first and otherwise made
// through the class registry below; a control read inside a windowed control becomes its child.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "persist/uKxObjectStream.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"

namespace kx {

inline constexpr StringView SInvalidStreamFormat = u"Invalid stream format";
inline constexpr StringView SClassNotFound = u"Class %s not found";
inline constexpr StringView SUnknownStreamProperty = u"Error reading %s.%s: Property %s does not exist";

// Tags the object stream does not name, with the numbers of the platform's enumeration.
inline constexpr TValueType vaIdent = static_cast<TValueType>(7);
inline constexpr TValueType vaBinary = static_cast<TValueType>(10);
inline constexpr TValueType vaSet = static_cast<TValueType>(11);
inline constexpr TValueType vaNil = static_cast<TValueType>(13);
inline constexpr TValueType vaCollection = static_cast<TValueType>(14);

class TComponentReader;
class TComponentWriter;
using TReaderProc = std::function<void(TComponentReader&)>;
using TWriterProc = std::function<void(TComponentWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

// The filer as DefineProperties sees it: while writing, each property with data is written;
// while reading, the property of the name just read is read.
class TPropertyFiler {
 public:
  virtual ~TPropertyFiler() = default;
  virtual void DefineProperty(StringView AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                              bool AHasData) = 0;
  virtual void DefineBinaryProperty(StringView AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                                    bool AHasData) = 0;
};

// An object that streams data of its own besides its published properties.
class TDefinesProperties {
 public:
  virtual ~TDefinesProperties() = default;
  virtual void DefineProperties(TPropertyFiler& AFiler) = 0;
};

class TComponentWriter : public TKxWriterDcc, public TPropertyFiler {
 public:
  explicit TComponentWriter(TStream& AStream, int ABufSize = 4096) : TKxWriterDcc(AStream, ABufSize) {}

  void WriteSignature();
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // A short string: a length byte and the bytes (names are ASCII identifiers).
  void WriteStr(StringView AValue);
  // An identifier value; "True", "False", "nil" and "Null" have tags of their own.
  void WriteIdent(StringView AValue);
  void WriteProperties(const TPersistent* AInstance);
  void WriteCollection(const TCollection* ACollection);
  void WriteComponent(const TComponent* AComponent);
  // The signature, then the component.
  void WriteRootComponent(const TComponent* AComponent);

  void DefineProperty(StringView AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(StringView AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

 private:
  void WritePublished(const TPersistent* AInstance, const String& APrefix);
};

class TComponentReader : public TKxReaderDcc, public TPropertyFiler {
 public:
  explicit TComponentReader(TStream& AStream, int ABufSize = 4096) : TKxReaderDcc(AStream, ABufSize) {}

  // "TPF0", else EReadError "Invalid stream format".
  void ReadSignature();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  String ReadStr();
  String ReadIdent();
  // One property: its name and value, set on AInstance.
  void ReadProperty(TPersistent* AInstance);
  // Clears the collection and reads its items.
  void ReadCollection(TCollection* ACollection);
  // Reads a component into AComponent; nil makes one through the class registry (owned by
  // AOwner). Loaded runs once all is read.
  TComponent* ReadComponent(TComponent* AComponent, TComponent* AOwner = nullptr);
  TComponent* ReadRootComponent(TComponent* ARoot);

  void DefineProperty(StringView AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(StringView AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

 private:
  void ReadPropValue(TPersistent* AInstance, const String& APath);
  void SkipValue();
  TComponent* ReadComponentBody(TComponent* AComponent, TComponent* AOwner, std::vector<TComponent*>& ALoaded);
  String fPropName;
  bool fPropFound = false;
};

// Components the reader can make by class name.
using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;
void RegisterComponentClass(StringView AClassName, TComponentFactory AFactory);
void UnRegisterComponentClass(StringView AClassName);
// A new component of the class registered under AClassName, owned by AOwner; nil when no class is
// registered under that name.
TComponent* CreateRegisteredComponent(StringView AClassName, TComponent* AOwner);

// Persistent classes known to the streaming by name (compared without regard to case), as
// RegisterClasses makes them known; a later class of the same name replaces the earlier one.
// GetClass answers nil for a name no class is registered under.
void RegisterClasses(std::initializer_list<TClass> AClasses);
void UnRegisterClasses(std::initializer_list<TClass> AClasses);
TClass GetClass(StringView AClassName);

// A component written to a stream as the platform does, and read back.
void WriteComponentToStream(TStream& AStream, const TComponent* AComponent);
TComponent* ReadComponentFromStream(TStream& AStream, TComponent* AInstance);

}  // namespace kx
