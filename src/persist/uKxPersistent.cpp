/*
 * Keeps a process-wide registry that maps ids to class records, and saves and loads object trees
 * through it. Saving writes the id of the object's class and then its own data; loading reads the
 * id, creates or checks the object, and hands it the reader for the rest. The reader lists the
 * objects it reads, and once the root is complete it calls Loaded on those still alive. Each
 * listed object points back to its reader, so whichever dies first unlinks itself from the other.
 * Classes must be registered before anything is saved or loaded.
 */
#include "persist/uKxPersistent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/uKxError.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr StringView kUnit = u"persist/uKxPersistent.cpp";
constexpr int kFilerBufferSize = 4096;

struct TRegistryEntry {
  std::int32_t Id;
  const TKxPersistentClass* Class;
};

// A function-local static, so the list exists as soon as the first registration needs it, even
// during static initialisation.
std::vector<TRegistryEntry>& Registry() {
  static std::vector<TRegistryEntry> registry;
  return registry;
}

[[noreturn]] void NotRegistered() {
  throw KxError(KxErrPersistentClassNotRegistered, SKxPersistentClassNotRegistered, esFatal);
}

}  // namespace

// Walks the Parent links up to the null that ends the chain. The walk starts at this record, so a
// class counts as inheriting from itself.
bool TKxPersistentClass::InheritsFrom(const TKxPersistentClass& AClass) const {
  for (const TKxPersistentClass* c = this; c != nullptr; c = c->Parent) {
    if (c == &AClass) return true;
  }
  return false;
}

// Stores only the record's address, so the record must outlive the entry; the static records
// returned by StaticClass do. Duplicates are not checked here.
void RegisterPersistentClass(std::int32_t AClassId, const TKxPersistentClass& AClass) {
  Registry().push_back({AClassId, &AClass});
}

const TKxPersistentClass& FindPersistentClass(std::int32_t AClassId) {
  for (const TRegistryEntry& entry : Registry()) {
    if (entry.Id == AClassId) return *entry.Class;
  }
  NotRegistered();
}

std::int32_t GetPersistentClassId(const TKxPersistentClass& AClass) {
  for (const TRegistryEntry& entry : Registry()) {
    if (entry.Class == &AClass) return entry.Id;
  }
  NotRegistered();
}

// The search is by class alone: a class already held under 10 keeps 10 when this is called with
// 20, and no error is raised.
void RegisterPersistentClassOnce(std::int32_t AClassId, const TKxPersistentClass& AClass) {
  for (const TRegistryEntry& entry : Registry()) {
    if (entry.Class == &AClass) return;
  }
  RegisterPersistentClass(AClassId, AClass);
}

void FinalizeKxPersistent() {
  Registry().clear();
  // clear alone keeps the vector's capacity; this asks for that memory to be given back as well.
  Registry().shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------
// TKxPersistent

const TKxPersistentClass& TKxPersistent::StaticClass() {
  static const TKxPersistentClass info{u"TKxPersistent", nullptr, []() { return new TKxPersistent(); }};
  return info;
}

// Takes the object off the reader's list, so that a root read still in progress does not call
// Loaded on freed memory.
TKxPersistent::~TKxPersistent() {
  if (fReader != nullptr) fReader->Forget(this);
}

void TKxPersistent::Assign(TKxPersistent* /*ASource*/) {
  throw KxError(KxErrPersistentAssignNotImplemented, SKxPersistentAssignNotImplemented, esFatal);
}

void TKxPersistent::ReadData(TKxReader& /*AReader*/) {}

void TKxPersistent::WriteData(TKxWriter& /*AWriter*/) {}

void TKxPersistent::Loaded() { fState.Exclude(TKxPersistentStateItem::Loading); }

void TKxPersistent::SaveToStream(TStream& AStream) {
  TKxWriter writer(AStream, kFilerBufferSize);
  writer.WriteObject(this);
  writer.FlushBuffer();
}

void TKxPersistent::LoadFromStream(TStream& AStream) {
  // With Size 10, position 8 still reads and position 9 returns, leaving the object unchanged
  // without an error.
  if (AStream.Position() >= AStream.Size() - 1) return;
  TKxReader reader(AStream, kFilerBufferSize);
  reader.ReadRootObject(this);
}

TBytes TKxPersistent::SaveToBytes() {
  TBytesStream stream;
  SaveToStream(stream);
  TBytes bytes = stream.Bytes();
  // The stream's buffer may be larger than what was written, so the result is cut to the stream's
  // size.
  bytes.resize(static_cast<std::size_t>(stream.Size()));
  return bytes;
}

void TKxPersistent::LoadFromBytes(const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  LoadFromStream(stream);
}

Variant TKxPersistent::SaveToVariant() {
  TKxVariantStream stream;
  stream.WriteObject(this);
  Variant result;
  stream.WriteToVariant(result);
  return result;
}

void TKxPersistent::LoadFromVariant(const Variant& AValue) {
  TKxVariantStream stream;
  if (stream.ReadFromVariant(AValue) > 0) stream.ReadObject(this);
}

// ---------------------------------------------------------------------------------------------
// TKxReader

TKxReader::TKxReader(TStream& AStream, int ABufSize)
    : TKxReaderDcc(AStream, ABufSize), fLoaded(CFxCollectionsFactory<TKxPersistent*>::NewList()) {}

// Objects usually outlive their reader. Without this their destructors would call Forget on a
// reader that is gone.
TKxReader::~TKxReader() { ReleaseLoaded(); }

// Entries are set to null rather than removed, which keeps the indexes steady for a loop running
// over the list. The scan does not stop at the first match, because an object read twice is listed
// twice.
void TKxReader::Forget(TKxPersistent* AObject) {
  for (int i = fLoaded->GetCount() - 1; i >= 0; --i) {
    if (fLoaded->GetItem(i) == AObject) fLoaded->SetItem(i, nullptr);
  }
}

void TKxReader::ReleaseLoaded() {
  const int count = fLoaded->GetCount();
  for (int i = 0; i < count; ++i) {
    TKxPersistent* object = fLoaded->GetItem(i);
    if (object != nullptr && object->fReader == this) object->fReader = nullptr;
  }
  fLoaded->Clear();
}

TKxPersistent* TKxReader::ReadRootObject(TKxPersistent* AObject) {
  // Drops entries left by an earlier root read that threw, which would otherwise get a Loaded call
  // in this one.
  ReleaseLoaded();
  TKxPersistent* result = ReadObject(AObject);
  try {
    // Objects freed by an earlier Loaded have left the list as nil.
    for (int i = 0; i < fLoaded->GetCount(); ++i) {
      if (TKxPersistent* object = fLoaded->GetItem(i)) object->Loaded();
    }
    ReleaseLoaded();
  } catch (...) {
    // Only an object created here is deleted; one passed in stays with the caller.
    if (AObject == nullptr) delete result;
    throw;
  }
  return result;
}

TKxPersistent* TKxReader::ReadObject(TKxPersistent* AObject) {
  // Checked before the increment, so a refusal leaves the count balanced. The guard lowers it
  // again on every exit, exceptions included.
  if (fDepth >= MaxObjectDepth) PropValueError();
  ++fDepth;
  struct TDepthGuard {
    int& Depth;
    ~TDepthGuard() { --Depth; }
  } depthGuard{fDepth};

  const TKxPersistentClass& storedClass = FindPersistentClass(ReadInteger());
  std::unique_ptr<TKxPersistent> created;
  TKxPersistent* object = AObject;
  if (object != nullptr) {
    // Record addresses are compared, so even a descendant of the stored class is refused.
    if (&object->ClassType() != &storedClass) {
      throw KxError::CreateFmt(KxErrWrongDataStream, SKxWrongDataStream, esFatal,
                               {object->ClassName(), storedClass.Name});
    }
  } else {
    created.reset(storedClass.Create());
    object = created.get();
  }
  // Listing the object before ReadData puts an outer object ahead of those it nests, and lets its
  // destructor find the entry if ReadData throws.
  fLoaded->Add(object);
  object->fReader = this;
  object->fState.Include(TKxPersistentStateItem::Loading);
  object->ReadData(*this);
  // Ownership passes to the caller only now; until here an exception frees the created object.
  created.release();
  return object;
}

// ---------------------------------------------------------------------------------------------
// TKxWriter

void TKxWriter::WriteObject(TKxPersistent* AObject) {
  Assert(AObject != nullptr, kUnit, __LINE__);
  WriteInteger(GetPersistentClassId(AObject->ClassType()));
  AObject->WriteData(*this);
}

// ---------------------------------------------------------------------------------------------
// TKxVariantStream

std::int64_t TKxVariantStream::ReadFromVariant(const Variant& AValue) {
  std::int64_t count = 0;
  if (VarIsArray(AValue)) {
    if ((VarType(AValue) & varTypeMask) != varByte || VarArrayDimCount(AValue) != 1) {
      throw EVariantTypeCastError(
          Format(SVarTypeCouldNotConvert, {VarTypeAsText(VarType(AValue)), VarTypeAsText(varArray | varByte)}));
    }
    // Both bounds are inclusive: 1 to 4 gives 4 - 1 + 1 = 4 bytes.
    count = static_cast<std::int64_t>(VarArrayHighBound(AValue, 1)) - VarArrayLowBound(AValue, 1) + 1;
  }
  SetSize(count);
  if (count > 0) {
    // AValue is const, so the lock is taken on a local variant.
    Variant array = AValue;
    const void* bytes = VarArrayLock(array);
    std::memcpy(Memory(), bytes, static_cast<std::size_t>(count));
    VarArrayUnlock(array);
  }
  SetPosition(0);
  return count;
}

void TKxVariantStream::WriteToVariant(Variant& AValue) {
  const std::int64_t size = Size();
  SetPosition(0);
  if (size == 0) {
    VarClear(AValue);
    return;
  }
  // Array bounds are 32-bit, so a larger size must be refused before the cast below.
  if (size > std::numeric_limits<std::int32_t>::max()) throw EVariantArrayCreateError(SVarArrayCreate);
  const int high = static_cast<int>(size - 1);
  // A one-dimensional byte array based at 0 is resized in place; anything else is replaced. Five
  // bytes give the bounds 0 to 4.
  if (VarType(AValue) == (varArray | varByte) && VarArrayDimCount(AValue) == 1 && VarArrayLowBound(AValue, 1) == 0) {
    VarArrayRedim(AValue, high);
  } else {
    AValue = VarArrayCreate({0, high}, varByte);
  }
  void* bytes = VarArrayLock(AValue);
  std::memcpy(bytes, Memory(), static_cast<std::size_t>(size));
  VarArrayUnlock(AValue);
  SetPosition(0);
}

TKxPersistent* TKxVariantStream::ReadObject(TKxPersistent* AObject) {
  TKxReader reader(*this, kFilerBufferSize);
  return reader.ReadRootObject(AObject);
}

void TKxVariantStream::WriteObject(TKxPersistent* AObject) {
  TKxWriter writer(*this, kFilerBufferSize);
  writer.WriteObject(AObject);
  writer.FlushBuffer();
}

// Copies in pieces of at most CopyPiece bytes, so memory use stays bounded: 2.5 MB goes as 1, 1
// and 0.5 MB. An empty source writes nothing, though its position still moves to 0.
void TKxVariantStream::CopyWhole(TStream& ASource, TStream& ADestination) {
  std::int64_t left = ASource.Size();
  ASource.SetPosition(0);
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, CopyPiece)));
  while (left > 0) {
    const std::int64_t count = std::min(left, CopyPiece);
    ASource.ReadBuffer(piece.data(), count);
    ADestination.WriteBuffer(piece.data(), count);
    left -= count;
  }
}

// Nothing here empties or rewinds this stream first; a caller that wants its content replaced must
// do that.
void TKxVariantStream::LoadFromStream(TStream& AStream) { CopyWhole(AStream, *this); }

void TKxVariantStream::LoadFromFile(StringView AFileName) {
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TKxVariantStream::SaveToStream(TStream& AStream) { CopyWhole(*this, AStream); }

void TKxVariantStream::SaveToFile(StringView AFileName) {
  TFileStream file(AFileName, fmCreate);
  SaveToStream(file);
}

}  // namespace kx
