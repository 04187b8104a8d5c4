// Persistent objects and the framework object stream: an object is its registered class id
// followed by whatever its WriteData writes, with no header, version, length or terminator.
// The process-wide class registry maps ids to classes; the reader creates nested objects from
// it and calls Loaded on everything it read once the whole root is in.
//
// Choices made here where the platform's behaviour is not fixed:
// - A class reference is a TKxPersistentClass record (name, parent, virtual constructor) that
//   every persistent class declares with KX_PERSISTENT_CLASS; "exactly this class" compares
//   records, never C++ type names.
// - An object the reader created is freed when its own read fails, and an object freed while
//   its read is still in progress leaves the reader's list of loaded objects, so Loaded never
//   reaches a freed object and nothing leaks on a corrupt stream.
// - Nesting deeper than TKxReader::MaxObjectDepth objects raises "Invalid property value" instead
//   of running out of stack on a hostile stream.
// - Saving flushes the writer before it is freed, so a failing stream reports its write error.
// - A variant that is an array of anything but bytes is refused with the variant cast error;
//   a byte array is taken by its element count, whatever its low bound.
#pragma once

#include <cstdint>

#include "core/KxCollections.h"
#include "core/iKRLStreams.h"
#include "persist/uKxObjectStream.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

class TKxPersistent;
class TKxReader;
class TKxWriter;

// A class reference: what the registry stores and the reader creates objects from.
struct TKxPersistentClass {
  StringView Name;
  const TKxPersistentClass* Parent;
  // The virtual constructor without arguments.
  TKxPersistent* (*Create)();

  bool InheritsFrom(const TKxPersistentClass& AClass) const;
};

// Declares a persistent class: its class reference, its name and its virtual constructor.
// Class must be default-constructible.
#define KX_PERSISTENT_CLASS(Class, ParentClass)                                                       \
 public:                                                                                              \
  static const ::kx::TKxPersistentClass& StaticClass() {                                              \
    static const ::kx::TKxPersistentClass info{u"" #Class, &ParentClass::StaticClass(),               \
                                               []() -> ::kx::TKxPersistent* { return new Class(); }}; \
    return info;                                                                                      \
  }                                                                                                   \
  static ::kx::StringView StaticClassName() { return u"" #Class; }                                    \
  const ::kx::TKxPersistentClass& ClassType() const override { return StaticClass(); }

enum class TKxPersistentStateItem : std::uint8_t { Loading = 0 };

// The set of TKxPersistentStateItem, by bit number.
struct TKxPersistentState {
  std::uint8_t Bits = 0;
  bool Contains(TKxPersistentStateItem AItem) const { return (Bits >> static_cast<int>(AItem)) & 1; }
  void Include(TKxPersistentStateItem AItem) { Bits |= std::uint8_t(1u << static_cast<int>(AItem)); }
  void Exclude(TKxPersistentStateItem AItem) { Bits &= std::uint8_t(~(1u << static_cast<int>(AItem))); }
  bool Empty() const { return Bits == 0; }
};

// Registry of persistent classes. Registration appends; lookups take the first match, so the
// earliest registration wins both ways. Filled at start-up on one thread, read afterwards.
void RegisterPersistentClass(std::int32_t AClassId, const TKxPersistentClass& AClass);
// KxError 1750 when no entry has the id.
const TKxPersistentClass& FindPersistentClass(std::int32_t AClassId);
// The id of the first entry of exactly this class (an ancestor's entry does not count); KxError
// 1750 when there is none.
std::int32_t GetPersistentClassId(const TKxPersistentClass& AClass);
// Registers the class under AClassId unless it is registered already: units whose start-up may
// run more than once in a process (tests restart the framework) register through it.
void RegisterPersistentClassOnce(std::int32_t AClassId, const TKxPersistentClass& AClass);
// Shutdown: the registry is emptied.
void FinalizeKxPersistent();

class TKxPersistent : public TObject {
 public:
  static const TKxPersistentClass& StaticClass();
  static StringView StaticClassName() { return u"TKxPersistent"; }

  TKxPersistent() = default;
  ~TKxPersistent() override;

  virtual const TKxPersistentClass& ClassType() const { return StaticClass(); }
  String ClassName() const override { return String(ClassType().Name); }
  TKxPersistentState State() const { return fState; }

  virtual void Clear() {}
  // KxError 1752 here; classes that can copy override it.
  virtual void Assign(TKxPersistent* ASource);
  virtual void ReadData(TKxReader& AReader);
  virtual void WriteData(TKxWriter& AWriter);
  // Ends the Loading state; descendants finish their set-up here and call this one.
  virtual void Loaded();

  // The object at the stream's position.
  void SaveToStream(TStream& AStream);
  // Reads only when at least two bytes are left at the position; the stream then stands right
  // after the object.
  void LoadFromStream(TStream& AStream);
  TBytes SaveToBytes();
  void LoadFromBytes(const TBytes& ABytes);
  // A variant array of bytes, indexed from 0; unassigned for an object that wrote nothing.
  Variant SaveToVariant();
  // Reads only when the variant held at least one byte.
  void LoadFromVariant(const Variant& AValue);

 protected:
  TKxPersistentState fState;

 private:
  friend class TKxReader;
  // The reader whose current root read holds this object in its list of loaded objects.
  TKxReader* fReader = nullptr;
};

class TKxReader : public TKxReaderDcc {
 public:
  // Deeper nesting of objects than this is refused as corrupt.
  static constexpr int MaxObjectDepth = 1000;

  TKxReader(TStream& AStream, int ABufSize);
  ~TKxReader() override;

  bool Perform64IO() const { return fPerform64IO; }

  // Reads one object as the root of a read: the object and all it nests, then Loaded on each in
  // the order their reading began. With AObject nil the object is created and the caller owns it.
  virtual TKxPersistent* ReadRootObject(TKxPersistent* AObject);
  // Reads one object within a root read. A given object must be of exactly the stored class
  // (KxError 1751) and is read into; with nil a new object of the stored class is created, which
  // the caller owns once this returns.
  virtual TKxPersistent* ReadObject(TKxPersistent* AObject);

 private:
  friend class TKxPersistent;
  void Forget(TKxPersistent* AObject);
  void ReleaseLoaded();

  Ref<IKxList<TKxPersistent*>> fLoaded;
  bool fPerform64IO = false;
  int fDepth = 0;
};

class TKxWriter : public TKxWriterDcc {
 public:
  using TKxWriterDcc::TKxWriterDcc;
  // The class id of the object's exact class (KxError 1750 before anything is written when it
  // has none), then the object's WriteData.
  virtual void WriteObject(TKxPersistent* AObject);
};

// A memory stream that carries one persistent object and converts itself to and from a variant
// array of bytes.
class TKxVariantStream : public TKRLMemoryStream {
 public:
  String ClassName() const override { return u"TKxVariantStream"; }

  // Replaces the content with the bytes of a variant byte array and moves to 0; the byte count,
  // 0 for a variant that is no array.
  std::int64_t ReadFromVariant(const Variant& AValue);
  // The whole content into AValue: cleared for an empty stream, otherwise a byte array with
  // bounds 0 to size - 1. The position ends at 0.
  void WriteToVariant(Variant& AValue);

  TKxPersistent* ReadObject(TKxPersistent* AObject);
  void WriteObject(TKxPersistent* AObject);

  // Copies the whole of AStream, from its beginning, in at this stream's position.
  void LoadFromStream(TStream& AStream);
  void LoadFromFile(StringView AFileName);
  // Copies the whole of this stream, from its beginning, out at AStream's position.
  void SaveToStream(TStream& AStream) override;
  void SaveToFile(StringView AFileName);

 private:
  static constexpr std::int64_t CopyPiece = 1024 * 1024;
  static void CopyWhole(TStream& ASource, TStream& ADestination);
};

}  // namespace kx
