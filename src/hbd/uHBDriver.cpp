#include "hbd/uHBDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/KxDialogs.h"
#include "core/KxFinalizers.h"
#include "core/uClasses.h"
#include "core/uCoreFunc.h"
#include "hbd/iKRLPCharBuffers.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Masks.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/ThreadRoom.h"
#include "platform/win/WriteWithoutWaiting.h"

namespace kx {

namespace {

constexpr StringView SHBDriverUnit = u"uHBDriver";

// A plain pointer: the library's end frees the driver, whenever that comes (in a module at the
// process's exit, in a test at any time), and nothing is left for the exit handlers.
TKxCustomHBDriver* Driver = nullptr;

// Read-only memory over bytes that somebody else owns for as long as the stream lives.
class THostBytesStream final : public TCustomMemoryStream {
 public:
  THostBytesStream(const void* AData, std::int32_t ASize) {
    SetPointer(const_cast<void*>(AData), ASize > 0 ? ASize : 0);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
};

// A memory stream that keeps its memory when it is emptied, for the next statement.
class TKeptMemoryStream final : public TMemoryStream {
 protected:
  void* Realloc(std::int64_t& ANewCapacity) override {
    if (ANewCapacity <= Capacity() && Memory() != nullptr) {
      ANewCapacity = Capacity();
      return Memory();
    }
    return TMemoryStream::Realloc(ANewCapacity);
  }
};

constexpr std::int64_t kMaxSpareReceivedBytes = std::int64_t{16} << 20;

std::int32_t SizeOf(TStream& AStream) {
  const std::int64_t size = AStream.Size();
  if (size > std::numeric_limits<std::int32_t>::max()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  return static_cast<std::int32_t>(size);
}

// Whether ABlob begins as every saved parameter set does (as far as it goes): the bytes that an
// empty set and a set of one parameter have in common.
bool StartsAsSettings(TMemoryStream& ABlob) {
  TKxParameters empty;
  TKxParameters one;
  one.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u"/");
  const TBytes a = empty.SaveToBytes();
  const TBytes b = one.SaveToBytes();
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  const auto* bytes = static_cast<const std::uint8_t*>(ABlob.Memory());
  const std::size_t size = static_cast<std::size_t>(ABlob.Size());
  for (std::size_t i = 0; i < head && i < size; ++i)
    if (bytes[i] != a[i]) return false;
  return size > 0;
}

}  // namespace

String ReasonLine(StringView AText) {
  // One line a text, so that a host reads them with any line reader; CR LF counts as one break.
  // A control character quoted from the input (a NUL in an order, an escape in a file's name) would
  // cut the line for a reader of C strings or act on a terminal: it is shown by its number.
  // Trimmed only after: a NUL at the end is shown, not dropped as white space.
  String flat;
  flat.reserve(AText.size() + 1);
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') continue;
    if (c == u'\r' || c == u'\n' || c == u'\t') {
      flat += u' ';
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      constexpr char16_t hex[] = u"0123456789abcdef";
      flat += u"\\x";
      flat += hex[c >> 4];
      flat += hex[c & 15];
    } else {
      flat += c;
    }
  }
  return Trim(flat);
}

// Runs an operation; the message of an error that ends it goes to the host too before it is raised
// on (ATransfer: a transfer's, which a visual run shows in a box instead).
template <typename TOperation>
bool TKxCustomHBDriver::PassingErrorsToHost(TOperation AOperation, TWork AWork, bool ATransfer) {
  try {
    return AOperation();
  } catch (const std::bad_alloc&) {
    TellFailure(OutOfMemoryText(AWork), ATransfer);
    throw;
  } catch (const EOutOfMemory&) {
    TellFailure(OutOfMemoryText(AWork), ATransfer);
    throw;
  } catch (const EStreamError& e) {
    // A memory stream that could not grow (the statement handed over, the bytes read) ran out of
    // memory as well: its own message names no file.
    TellFailure(e.Message() == SMemoryStreamError ? OutOfMemoryText(AWork) : e.Message(), ATransfer);
    throw;
  } catch (const Exception& e) {
    // A silent abort shows nothing.
    TellFailure(e.Message(), ATransfer && dynamic_cast<const EAbort*>(&e) == nullptr);
    throw;
  } catch (const std::exception& e) {
    TellFailure(Utf8ToString(e.what()), ATransfer);
    throw;
  }
}

String TKxCustomHBDriver::OutOfMemoryText(TWork AWork) {
  // Little is left to make the words with: they may fail too, and then the run time's stand.
  switch (AWork) {
    case TWork::Send: {
      const String file = !fTransferFile.empty() ? fTransferFile : NextOrderFile();
      return file.empty() ? String(SHBDOutOfMemoryOrderUnnamed) : Format(SHBDOutOfMemoryOrder, {QuotedInput(file)});
    }
    case TWork::Receive:
      return fTransferFile.empty() ? String(SHBDOutOfMemoryStatementUnnamed)
                                   : Format(SHBDOutOfMemoryStatement, {QuotedInput(fTransferFile)});
    case TWork::Settings:
      break;
  }
  return String(SHBDOutOfMemorySettings);
}

void TKxCustomHBDriver::TellFailure(StringView AText, bool ATransfer) {
  // A person runs a visual transfer: whatever ends it (a statement that is no XML as much as a
  // missing folder) is told in a box, as the driver's own failures are; the host then has the
  // answer 0 alone, as after those.
  if (ATransfer && IsRunVisual() && !IsBlank(AText)) {
    try {
      ShowMessageEx(DoGetDriverName(), String(AText), mdError, nullptr, false, 0);
      return;
    } catch (...) {
      // No box could be shown (no interactive context): the host is told instead.
    }
  }
  PassErrorToHost(AText);
}

bool IsSystemFileName(StringView AName) {
  return AName.find(u'\0') == StringView::npos && !HasLoneSurrogate(AName);
}

bool OnThreadOfItsOwn(void (*AWork)(void*), void* AContext) noexcept {
  constexpr std::size_t kStack = std::size_t{1} << 20;
  struct TRun {
    void (*Work)(void*);
    void* Context;
  } run{AWork, AContext};
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread{};
  const bool made = ::pthread_attr_setstacksize(&attributes, kStack) == 0 &&
                    ::pthread_create(
                        &thread, &attributes,
                        [](void* ARun) -> void* {
                          const TRun& work = *static_cast<const TRun*>(ARun);
                          work.Work(work.Context);
                          try {
                            CallFinalizeProcs();
                          } catch (...) {
                          }
                          return nullptr;
                        },
                        &run) == 0;
  ::pthread_attr_destroy(&attributes);
  if (made) ::pthread_join(thread, nullptr);
  return made;
}

TKxCustomHBDriver* HBDriver() { return Driver; }
void SetHBDriver(std::unique_ptr<TKxCustomHBDriver> ADriver) {
  TKxCustomHBDriver* previous = Driver;
  Driver = ADriver.release();
  delete previous;
}

void TKxCustomHBDriver::CheckRawBuffer(const void* ABuffer, std::int32_t ASize) {
  if (ASize < 0 || (ABuffer == nullptr && ASize > 0)) throw EArgumentException(SHBDriverBadArguments);
}

std::int32_t TKxCustomHBDriver::GetDriverName(char16_t* ABufferDest, std::int32_t ASize) {
  CheckRawBuffer(ABufferDest, ASize);
  Assert(ASize % 2 == 0, SHBDriverBadBufferSize, SHBDriverUnit, __LINE__);
  return KRLPCharStringBuff::CopyStringToBuffer(DoGetDriverName(), ABufferDest, ASize / 2);
}

void TKxCustomHBDriver::InitDriverProperties(const void* AData, std::int32_t ASize) {
  CheckRawBuffer(AData, ASize);
  DoInitDriverProperties(AData, ASize);
}

void TKxCustomHBDriver::DoInitDriverProperties(const void* AData, std::int32_t ASize) {
  // Made aside and swapped in: the blob is never seen empty or half written.
  auto blob = std::make_unique<TMemoryStream>();
  if (ASize > 0) blob->Write(AData, ASize);
  fProperties = std::move(blob);
}

void TKxCustomHBDriver::InitDriverPropertiesForHost(const void* AData, std::int32_t ASize) {
  PassingErrorsToHost(
      [&] {
        InitDriverProperties(AData, ASize);
        return true;
      },
      TWork::Settings);
}

bool TKxCustomHBDriver::EditPropertiesForHost() {
  // The dialog runs deep on the calling thread's stack: the room is asked for before anything else
  // is done. Telling its lack takes more than a small stack holds (the reasons file's name resolved,
  // the error raised and the trace its raising captures), so that is done on a thread of the
  // module's own, and this one answers without raising.
  if (const std::size_t left = StackLeft(); left < HBDPropertiesDialogStack) {
    auto tell = [this, left] {
      try {
        PassingErrorsToHost(
            [&]() -> bool {
              throw Exception(Format(SHBDStackTooSmall,
                                     {IntToStr(static_cast<std::int64_t>(HBDPropertiesDialogStack >> 10)),
                                      IntToStr(static_cast<std::int64_t>(left >> 10))}));
            },
            TWork::Settings);
      } catch (...) {
      }
    };
    OnThreadOfItsOwn([](void* ATell) { (*static_cast<decltype(tell)*>(ATell))(); }, &tell);
    return false;
  }
  PassingErrorsToHost(
      [&] {
        EditProperties();
        return true;
      },
      TWork::Settings);
  return true;
}

void TKxCustomHBDriver::EditProperties() {
  // The dialog lays its text out with Pango, whose GLib ends the process where one of its threads
  // or an allocation cannot be had: the room is made sure of before, and a call without it answers
  // 0 with the reason.
  if (!AddressSpaceHolds(HBDPropertiesDialogAddressSpace)) throw EOutOfMemory(SOutOfMemory);
  std::unique_ptr<TKxCustomModalDialogSettings> dialog = CreatePropertiesDialog();
  TKxParameters params;
  LoadProperties(params);
  dialog->LoadingProperties(params);
  if (dialog->ShowModal(nullptr) == mrOk) {
    params.Clear();
    dialog->SavingProperties(params);
    SaveProperties(params);
  }
}

std::int32_t TKxCustomHBDriver::GetPropertiesSize() { return SizeOf(*fProperties); }

std::int32_t TKxCustomHBDriver::ReadWhole(TMemoryStream& AStream, void* ABuffer, std::int32_t ASize) {
  CheckRawBuffer(ABuffer, ASize);
  AStream.SetPosition(0);
  if (ASize == 0) return 0;
  return static_cast<std::int32_t>(AStream.Read(ABuffer, ASize));
}

std::int32_t TKxCustomHBDriver::GetPropertiesData(void* ABuffer, std::int32_t ASize) {
  return ReadWhole(*fProperties, ABuffer, ASize);
}

std::int32_t TKxCustomHBDriver::GetReceivedData(void* ABuffer, std::int32_t ASize) {
  return ReadWhole(*fReceivedData, ABuffer, ASize);
}

std::int32_t TKxCustomHBDriver::SendPaymentOrder(const void* AData, std::int32_t ASize) {
  // The document is loaded from the host's bytes where they lie: the host keeps them for the
  // call, the document keeps nothing of them after the load, and a 10 MB order is not copied twice.
  // Bad arguments (an order of 2 GiB or more arrives with a negative size) are told as
  // InitDriverProperties tells them.
  fTransferFile.clear();
  return PassingErrorsToHost(
             [&] {
               CheckRawBuffer(AData, ASize);
               THostBytesStream bytes(AData, ASize);
               Ref<IKxXMLDOMDocument> document = NewXMLDOMDocument();
               return document->LoadFromStream(bytes, true) && DoSendPaymentOrder(*document);
             },
             TWork::Send, true)
             ? 1
             : 0;
}

std::int32_t TKxCustomHBDriver::ReceiveBankStatement() {
  fTransferFile.clear();
  // Written straight into the stream that GetReceivedData reads (instead of through two byte
  // copies), which replaces the previous statement only once the new one is whole.
  std::unique_ptr<TMemoryStream> received = std::move(fSpareReceivedData);
  // Its memory serves the next statement, whatever ends this one.
  struct TKeepSpare {
    std::unique_ptr<TMemoryStream>& Spare;
    std::unique_ptr<TMemoryStream>& Stream;
    ~TKeepSpare() {
      if (Stream && !Spare && Stream->Capacity() <= kMaxSpareReceivedBytes) Spare = std::move(Stream);
    }
  } keepSpare{fSpareReceivedData, received};
  // A statement the driver loads is written into it as it is parsed, without the tree a load
  // builds (some ten times the statement) only to be saved at once; one the driver makes
  // otherwise, or that the plain path does not take, is saved from the document.
  Ref<TKxXMLDOMDocument> document;
  if (!PassingErrorsToHost(
          [&] {
            if (!received) received = std::make_unique<TKeptMemoryStream>();
            received->SetSize(0);
            document = Ref<TKxXMLDOMDocument>(new TKxXMLDOMDocument);
            document->CreateEmpty(SHBDStatementRootElement, u"");
            document->SaveOnLoad(received.get(), 1200);
            return DoReceiveBankStatement(*document);
          },
          TWork::Receive, true))
    return 0;
  if (!document->SavedOnLoad() && !PassingErrorsToHost(
                                      [&] {
                                        received->SetSize(0);
                                        document->SaveToStream(*received, 1200);
                                        return true;
                                      },
                                      TWork::Receive, true))
    return 0;
  // The answer is the size: a statement beyond 32 bits cannot be handed over, and the host is told.
  if (received->Size() > std::numeric_limits<std::int32_t>::max()) {
    const String text = Format(SHBDStatementTooLarge, {IntToStr(received->Size())});
    received.reset();
    TellFailure(text, true);
    return 0;
  }
  std::swap(fReceivedData, received);
  if (received->Capacity() <= kMaxSpareReceivedBytes) fSpareReceivedData = std::move(received);
  return SizeOf(*fReceivedData);
}

void TKxCustomHBDriver::SetExtraProperty(const char16_t* AName, const char16_t* AValue) {
  DoSetExtraProperty(KRLPCharStringBuff::GetStringFormBuffer(AName), KRLPCharStringBuff::GetStringFormBuffer(AValue));
}

void TKxCustomHBDriver::DoSetExtraProperty(StringView AName, StringView AValue) {
  if (TKxParameter* existing = fExtraParameters->ParamByName(AName); existing != nullptr) {
    existing->SetAsString(AValue);
    return;
  }
  fExtraParameters->NewFromDataType(dtString, AName)->SetAsString(AValue);
}

void TKxCustomHBDriver::FillPaymentOrderSupportedUFs(TKRLStringList&) {}

void TKxCustomHBDriver::LoadProperties(TKxParameters& AParams) {
  if (fProperties->Size() == 0) {
    AParams.Clear();
    return;
  }
  fProperties->SetPosition(0);
  try {
    // The object stream's load reads nothing from fewer than two bytes and leaves the set as it
    // was: a single byte gives the settings of none, as an empty blob does.
    AParams.LoadFromStream(*fProperties);
  } catch (const Exception& e) {
    String cause;
    if (!StartsAsSettings(*fProperties))
      cause = SHBDriverSettingsForeign;
    else if (dynamic_cast<const EReadError*>(&e) != nullptr)
      cause = SHBDriverSettingsCutShort;
    else
      cause = Format(SHBDriverSettingsDamaged, {e.Message()});
    throw Exception(Format(SHBDriverSettingsUnreadable, {IntToStr(fProperties->Size()), cause}));
  }
}

void TKxCustomHBDriver::SaveProperties(TKxParameters& AParams) {
  // Made aside and swapped in: the blob is never seen empty or half written.
  auto blob = std::make_unique<TMemoryStream>();
  AParams.SaveToStream(*blob);
  fProperties = std::move(blob);
}

String TKxCustomHBDriver::ExtraProperty(StringView AName) const { return fExtraParameters->ParamAsString(AName, u""); }

bool TKxCustomHBDriver::ExtraPropertyExists(StringView AName) const { return fExtraParameters->ParamExist(AName); }

bool TKxCustomHBDriver::IsRunVisual() const { return ExtraProperty(u"RunVisual") == u"A"; }

void TKxCustomHBDriver::LogError(StringView AText) {
  if (fLog != nullptr) fLog->WriteEvent(logError, AText);
}

namespace {

// Where a name leads, to tell whether two names are one file: the identity of the file it names,
// links followed; for a name of no file (yet), the path an opening that makes the file would make
// it at, with a dangling link followed and the links of its folders resolved.
struct TNameTarget {
  bool Exists = false;
  TDataFileIdentity Identity;
  std::filesystem::path Path;
};

// The identity a status of the system tells.
TDataFileIdentity IdentityOf(const struct statx& status) {
  TDataFileIdentity AIdentity;
  AIdentity.Device = makedev(status.stx_dev_major, status.stx_dev_minor);
  AIdentity.Inode = status.stx_ino;
  AIdentity.HasBirth = (status.stx_mask & STATX_BTIME) != 0;
  AIdentity.BirthSeconds = AIdentity.HasBirth ? status.stx_btime.tv_sec : 0;
  AIdentity.BirthNanoseconds = AIdentity.HasBirth ? status.stx_btime.tv_nsec : 0;
  return AIdentity;
}

// The identity of the file AName leads to (links followed), or, with AName empty, of the file open
// on ADescriptor; false when there is none.
bool DataIdentityOf(int ADescriptor, const char* AName, TDataFileIdentity& AIdentity) {
  struct statx status {};
  if (::statx(ADescriptor, AName, *AName == '\0' ? AT_EMPTY_PATH : 0, STATX_INO | STATX_BTIME, &status) != 0)
    return false;
  AIdentity = IdentityOf(status);
  return true;
}

TNameTarget TargetOf(StringView AName) {
  TNameTarget target;
  std::filesystem::path path(StringToUtf8(AName));
  if (!path.empty() && DataIdentityOf(AT_FDCWD, path.c_str(), target.Identity)) {
    target.Exists = true;
    return target;
  }
  std::error_code error;
  // As many links as the system follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    path = std::filesystem::absolute(path, error);
    if (error || !std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  target.Path = error ? path.lexically_normal() : resolved;
  return target;
}

// The name as the folder of this moment makes it: a host may change its folder after a relative name.
String AbsoluteName(StringView AName) {
  if (IsBlank(AName) || !IsSystemFileName(AName)) return String(AName);
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(StringToUtf8(AName)), error);
  return error ? String(AName) : Utf8ToString(path.string());
}

// Replaces the descriptor held in AHeld by ADescriptor's duplicate, or, without one, by a path
// descriptor of AName; none is held when neither can be had.
void Hold(int& AHeld, StringView AName, int ADescriptor) {
  if (AHeld >= 0) ::close(AHeld);
  AHeld = -1;
  if (ADescriptor >= 0)
    AHeld = ::fcntl(ADescriptor, F_DUPFD_CLOEXEC, 0);
  else if (!IsBlank(AName) && IsSystemFileName(AName))
    AHeld = ::open(StringToUtf8(AName).c_str(), O_PATH | O_CLOEXEC);
}

bool SameFile(const TNameTarget& A, const TNameTarget& B) {
  if (A.Exists || B.Exists) return A.Exists && B.Exists && A.Identity.Is(B.Identity);
  return A.Path == B.Path;
}

// Adds the identity of the file open on ADescriptor to AKnown, once.
void Remember(std::vector<TDataFileIdentity>& AKnown, int ADescriptor) {
  TDataFileIdentity identity;
  if (ADescriptor < 0 || !DataIdentityOf(ADescriptor, "", identity)) return;
  for (const TDataFileIdentity& known : AKnown)
    if (known.Is(identity) && known.HasBirth == identity.HasBirth) return;
  AKnown.push_back(identity);
}

// Where the one name of a file with one name is: its folder's identity and the name in it. Found
// without listing any folder, through the path the system keeps for an open file.
struct TOwnName {
  bool Known = false;
  TDataFileIdentity Folder;
  String Name;
};

// The name of the file open on ADescriptor, or, without one, of the file AName leads to; unknown
// for a file of several names (or of none), and where the system's path for it cannot be had or no
// longer leads to it (a rename meanwhile).
TOwnName OwnNameOf(StringView AName, int ADescriptor, const TDataFileIdentity& AIdentity) {
  TOwnName own;
  int fd = ADescriptor;
  if (fd < 0) fd = ::open(StringToUtf8(AName).c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return own;
  char path[PATH_MAX + 1];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, PATH_MAX);
  struct statx status {};
  const bool single = ::statx(fd, "", AT_EMPTY_PATH, STATX_NLINK, &status) == 0 && status.stx_nlink == 1;
  if (fd != ADescriptor) ::close(fd);
  if (!single || length <= 1 || length >= PATH_MAX || path[0] != '/') return own;
  path[length] = '\0';
  TDataFileIdentity at;
  if (!DataIdentityOf(AT_FDCWD, path, at) || !at.Is(AIdentity)) return own;
  char* const slash = std::strrchr(path, '/');
  own.Name = Utf8ToString(slash + 1);
  *slash = '\0';
  own.Known = DataIdentityOf(AT_FDCWD, slash == path ? "/" : path, own.Folder);
  return own;
}

}  // namespace

// What a data folder holds that the file being written cannot tell of itself: the entries the
// mask takes that are symbolic links (a link leads anywhere, and to another file whenever its
// target is replaced, with no change of the folder), and, only when a file of several names is
// asked about, the identities of the other entries the mask takes. Listing a folder of 10,000
// orders at every reason cost 50 times the reason itself, so a listing is kept. Where the folder
// can be watched (inotify), the watch is set before the listing is read, and every entry made,
// removed or renamed since is queued: a check reads the queue and looks at those names alone, and
// lists again only when the queue says the folder itself changed or overflowed. Where it cannot,
// the listing is kept while the folder's change time stays, which every such change moves: then
// only on a file system whose times this machine's clock sets (a server's clock may run behind,
// and a change in the same tick would then leave the time as it was), and only of a folder last
// changed well before the listing began, so that a change in the tick of the one before cannot
// hide behind an equal time.
class TKxCustomHBDriver::TDataFolderIndexes {
 public:
  // Whether the file ATarget leads to (AOwn: its one name, where it has one) is one of AFolder's
  // that AMask takes: by its name where it is not there yet; where it is, by its own name, by any
  // link of the folder that leads to it and, for a file of several names, by its identity.
  bool Holds(const TNameTarget& ATarget, const TOwnName& AOwn, StringView AFolder, StringView AMask) {
    if (IsBlank(AFolder) || !IsSystemFileName(AFolder)) return false;
    const std::string folder = StringToUtf8(AFolder);
    struct statx status {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_CTIME | STATX_MTIME | STATX_BTIME | STATX_TYPE,
                &status) != 0 ||
        !S_ISDIR(status.stx_mode))
      return false;
    const TDataFileIdentity is = IdentityOf(status);
    if (!ATarget.Exists) {
      TDataFileIdentity at;
      return MatchesMask(Utf8ToString(ATarget.Path.filename().string()), AMask) &&
             DataIdentityOf(AT_FDCWD, ATarget.Path.parent_path().c_str(), at) && at.Is(is);
    }
    if (AOwn.Known && AOwn.Folder.Is(is) && MatchesMask(AOwn.Name, AMask)) return true;
    TListing& listing = ListingOf(folder, AMask, status, !AOwn.Known);
    if (!listing.Valid) return false;
    for (const std::string& link : listing.Links) {
      TDataFileIdentity identity;
      if (DataIdentityOf(AT_FDCWD, (folder + "/" + link).c_str(), identity) && identity.Is(ATarget.Identity))
        return true;
    }
    if (!AOwn.Known)
      for (const auto& [name, identity] : listing.Files)
        if (identity.Is(ATarget.Identity)) return true;
    return false;
  }

 private:
  // An inotify instance watching one folder, owned by the process that made it: a child that
  // inherited it shares its queue, and reading it there would take the parent's events.
  class TWatch {
   public:
    TWatch() = default;
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;
    TWatch(TWatch&& AOther) noexcept { *this = std::move(AOther); }
    TWatch& operator=(TWatch&& AOther) noexcept {
      if (this != &AOther) {
        Close();
        fd_ = std::exchange(AOther.fd_, -1);
        owner_ = AOther.owner_;
      }
      return *this;
    }
    ~TWatch() { Close(); }

    // Watches AFolder from now on; false (and no watch) where inotify cannot be had.
    bool Start(const char* AFolder) {
      Close();
      fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      // Never one of the standard descriptors a host closed: it would put its own file there
      // (dup2) and the watch would read that file.
      if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
        const int above = ::fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd_);
        fd_ = above;
      }
      if (fd_ < 0) return false;
      if (::inotify_add_watch(fd_, AFolder,
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
        Close();
        return false;
      }
      owner_ = ::getpid();
      return true;
    }
    // Whether this process's watch is set (a child's inherited one is dropped, not read).
    bool Set() {
      if (fd_ >= 0 && owner_ != ::getpid()) Close();
      return fd_ >= 0;
    }
    int Descriptor() const { return fd_; }
    void Close() {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
    }

   private:
    int fd_ = -1;
    pid_t owner_ = 0;
  };

  struct TListing {
    std::string Folder;
    String Mask;
    bool Valid = false;
    // Whether it may serve a later check: while the watch's queue allows it, or without a watch,
    // while the folder's times stay.
    bool Kept = false;
    TWatch Watch;
    dev_t Device = 0;
    ino_t Inode = 0;
    statx_timestamp Changed{}, Modified{};
    std::vector<std::string> Links;
    bool HasFiles = false;
    // By name, so that a name removed or replaced takes its identity with it.
    std::vector<std::pair<std::string, TDataFileIdentity>> Files;
  };

  static bool Same(const statx_timestamp& A, const statx_timestamp& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
  }

  // File systems whose times this machine's kernel sets from its own clock, and whose changes the
  // kernel sees all of (a watch on a network file system misses another machine's).
  static bool LocalTimes(const char* AFolder) {
    struct statfs fs {};
    if (::statfs(AFolder, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0xEF53:      // ext2, ext3, ext4
      case 0x58465342:  // XFS
      case 0x9123683E:  // Btrfs
      case 0x01021994:  // tmpfs
      case 0x794C7630:  // overlay
      case 0xF2F52010:  // F2FS
      case 0x2FC12FC1:  // ZFS
      case 0xCA451A4E:  // bcachefs
        return true;
      default:
        return false;
    }
  }

  TListing& ListingOf(const std::string& AFolder, StringView AMask, const struct statx& AStatus, bool AFiles) {
    TListing* listing = nullptr;
    for (TListing& l : listings_)
      if (l.Folder == AFolder && l.Mask == AMask) listing = &l;
    if (listing == nullptr) {
      // Two folders at most are asked about; a host that changes them often leaves a few behind
      // (and their watches go with them).
      if (listings_.size() >= 8) listings_.erase(listings_.begin());
      listing = &listings_.emplace_back();
      listing->Folder = AFolder;
      listing->Mask = String(AMask);
    }
    const dev_t device = makedev(AStatus.stx_dev_major, AStatus.stx_dev_minor);
    if (listing->Valid && listing->Kept && listing->Device == device && listing->Inode == AStatus.stx_ino &&
        (listing->HasFiles || !AFiles)) {
      if (listing->Watch.Set()) {
        if (Follow(*listing)) return *listing;
      } else if (Same(listing->Changed, AStatus.stx_ctime) && Same(listing->Modified, AStatus.stx_mtime)) {
        return *listing;
      }
    }
    List(*listing, AStatus, AFiles);
    return *listing;
  }

  // Brings AListing up to the events queued since its watch was set; false where it must be
  // listed again (the queue overflowed, the folder was moved, removed or unmounted, the watch
  // could not be read).
  static bool Follow(TListing& AListing) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t length = ::read(AListing.Watch.Descriptor(), buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (length == 0) return false;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & ~(IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ISDIR)) != 0 || event->len == 0)
          return false;
        if ((event->mask & IN_ISDIR) != 0) continue;
        const std::string name(event->name);
        if (!MatchesMask(Utf8ToString(name), AListing.Mask)) continue;
        Forget(AListing, name);
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && !Look(AListing, name)) return false;
      }
    }
  }

  static void Forget(TListing& AListing, const std::string& AName) {
    std::erase(AListing.Links, AName);
    std::erase_if(AListing.Files, [&](const auto& AFile) { return AFile.first == AName; });
  }

  // Takes the entry AName of the folder as it stands now, as the listing would; false where the
  // name cannot be looked at (it may be there all the same).
  static bool Look(TListing& AListing, const std::string& AName) {
    const std::string path = AListing.Folder + "/" + AName;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (S_ISLNK(status.st_mode)) {
      AListing.Links.push_back(AName);
    } else if (AListing.HasFiles && !S_ISDIR(status.st_mode)) {
      TDataFileIdentity identity;
      if (DataIdentityOf(AT_FDCWD, path.c_str(), identity)) AListing.Files.emplace_back(AName, identity);
    }
    return true;
  }

  static void List(TListing& AListing, const struct statx& AStatus, bool AFiles) {
    AListing.Valid = AListing.Kept = AListing.HasFiles = false;
    AListing.Links.clear();
    AListing.Files.clear();
    // Set before the folder is read, so that no change after the reading began goes unqueued.
    const bool watched = LocalTimes(AListing.Folder.c_str()) && AListing.Watch.Start(AListing.Folder.c_str());
    if (!watched) AListing.Watch.Close();
    struct timespec began {};
    ::clock_gettime(CLOCK_REALTIME, &began);
    DIR* const entries = ::opendir(AListing.Folder.c_str());
    if (entries == nullptr) {
      AListing.Watch.Close();
      return;
    }
    while (const dirent* entry = ::readdir(entries)) {
      if (entry->d_type == DT_DIR || (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN && !AFiles)) continue;
      if (!MatchesMask(Utf8ToString(entry->d_name), AListing.Mask)) continue;
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(::dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
      }
      if (type == DT_LNK) {
        AListing.Links.emplace_back(entry->d_name);
        continue;
      }
      // Each entry is asked for its identity: the inode an entry lists is not the file's on every
      // file system (an overlay's lower layer).
      TDataFileIdentity identity;
      if (AFiles && type != DT_DIR && DataIdentityOf(::dirfd(entries), entry->d_name, identity))
        AListing.Files.emplace_back(entry->d_name, identity);
    }
    ::closedir(entries);
    AListing.Valid = true;
    AListing.HasFiles = AFiles;
    AListing.Device = makedev(AStatus.stx_dev_major, AStatus.stx_dev_minor);
    AListing.Inode = AStatus.stx_ino;
    AListing.Changed = AStatus.stx_ctime;
    AListing.Modified = AStatus.stx_mtime;
    // Kept when the folder listed is the one asked about (not one put in its place meanwhile),
    // and either watched, or last changed a second or more before the listing began and not
    // while it was listed.
    struct statx after {};
    const bool same =
        ::statx(AT_FDCWD, AListing.Folder.c_str(), 0, STATX_INO | STATX_CTIME | STATX_MTIME, &after) == 0 &&
        makedev(after.stx_dev_major, after.stx_dev_minor) == AListing.Device && after.stx_ino == AStatus.stx_ino;
    if (watched) {
      AListing.Kept = same;
      if (!same) AListing.Watch.Close();
      return;
    }
    AListing.Kept = same && AStatus.stx_ctime.tv_sec + 1 < began.tv_sec && Same(after.stx_ctime, AStatus.stx_ctime) &&
                    Same(after.stx_mtime, AStatus.stx_mtime) && LocalTimes(AListing.Folder.c_str());
  }

  std::vector<TListing> listings_;
};

// Below the data folders' indexes, which the driver makes and frees.
TKxCustomHBDriver::TKxCustomHBDriver()
    : fProperties(std::make_unique<TMemoryStream>()),
      fReceivedData(std::make_unique<TKeptMemoryStream>()),
      fPaymentOrderSupportedUFs(NewStringList()),
      fFolderIndexes(std::make_unique<TDataFolderIndexes>()) {
  // Called from the constructor, it is the base's (empty) filling; no driver of the module fills it.
  FillPaymentOrderSupportedUFs(*fPaymentOrderSupportedUFs);
  fExtraParameters = std::make_unique<TKxParameters>();
}

TKxCustomHBDriver::~TKxCustomHBDriver() {
  fPaymentOrderSupportedUFs.reset();
  fSpareReceivedData.reset();
  fReceivedData.reset();
  fProperties.reset();
  fExtraParameters.reset();
  if (fLastStatementHeld >= 0) ::close(fLastStatementHeld);
  if (fLastOrderHeld >= 0) ::close(fLastOrderHeld);
}

StringView TKxCustomHBDriver::DataFileRole(StringView AName, int ADescriptor) {
  TNameTarget target;
  if (ADescriptor >= 0) {
    if (!DataIdentityOf(ADescriptor, "", target.Identity)) return {};
    target.Exists = true;
  } else {
    if (IsBlank(AName) || !IsSystemFileName(AName)) return {};
    target = TargetOf(AName);
  }
  // Each name as it stands at this moment: the settings and the extra properties may have changed
  // since the last write, and a name may lead to another file now.
  const std::pair<String, StringView> files[] = {{fStatementFile, SHBDDataFileStatement},
                                                 {ExtraProperty(u"ImportFile"), SHBDDataFileImportFile},
                                                 {DefaultStatementFile(), SHBDDataFileDefaultStatement},
                                                 {fLastStatementFile, SHBDDataFileLastStatement},
                                                 {fOrderFile, SHBDDataFileOrder},
                                                 {fLastOrderFile, SHBDDataFileLastOrder},
                                                 {NextOrderFile(), SHBDDataFileNextOrder}};
  if (target.Exists) {
    for (const auto& [held, role] : {std::pair<int, StringView>{fLastStatementHeld, SHBDDataFileLastStatement},
                                     std::pair<int, StringView>{fLastOrderHeld, SHBDDataFileLastOrder}}) {
      TDataFileIdentity identity;
      if (held >= 0 && DataIdentityOf(held, "", identity) && identity.Is(target.Identity)) return role;
    }
  }
  for (const auto& [name, role] : files) {
    if (IsBlank(name) || !IsSystemFileName(name)) continue;
    if (SameFile(target, TargetOf(name))) return role;
  }
  if (target.Exists) {
    for (const auto& [known, role] :
         {std::pair<const std::vector<TDataFileIdentity>*, StringView>{&fStatementsRead, SHBDDataFileEarlierStatement},
          std::pair<const std::vector<TDataFileIdentity>*, StringView>{&fOrdersWritten, SHBDDataFileEarlierOrder}})
      for (const TDataFileIdentity& identity : *known)
        if (identity.Is(target.Identity)) return role;
  }
  const std::vector<TDataFolder> folders = DataFolders();
  if (folders.empty()) return {};
  const TOwnName own = target.Exists ? OwnNameOf(AName, ADescriptor, target.Identity) : TOwnName();
  std::lock_guard guard(fFolderIndexesLock);
  for (const TDataFolder& folder : folders)
    if (fFolderIndexes->Holds(target, own, folder.Folder, folder.Mask)) return folder.Role;
  return {};
}

void TKxCustomHBDriver::SetLastStatementFile(StringView AFileName, int ADescriptor) {
  fLastStatementFile = AbsoluteName(AFileName);
  Hold(fLastStatementHeld, fLastStatementFile, ADescriptor);
  Remember(fStatementsRead, fLastStatementHeld);
}

void TKxCustomHBDriver::SetLastOrderFile(StringView AFileName) {
  fLastOrderFile = AbsoluteName(AFileName);
  Hold(fLastOrderHeld, fLastOrderFile, -1);
  Remember(fOrdersWritten, fLastOrderHeld);
}

bool TKxCustomHBDriver::NamesOneFile(StringView AName, StringView AOther) {
  return SameFile(TargetOf(AName), TargetOf(AOther));
}

int TKxCustomHBDriver::OpenOwnFile(StringView AName, bool AAppend, StringView& ARole) {
  ARole = DataFileRole(AName);
  if (!ARole.empty()) return -1;
  // Never emptied at the opening: only once the descriptor is known to lead to no data file.
  const int fd = ::open(StringToUtf8(AName).c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (AAppend ? O_APPEND : 0), 0600);
  if (fd < 0) return -1;
  ARole = DataFileRole(AName, fd);
  if (!ARole.empty()) {
    ::close(fd);
    return -1;
  }
  if (AAppend) return fd;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

void TKxCustomHBDriver::PassErrorToHost(StringView AText) {
  const String file = ExtraProperty(u"ErrorMessagesFile");
  if (IsBlank(file) || IsBlank(AText)) return;
  const std::string bytes = StringToUtf8(ReasonLine(AText)) + "\n";
  if (!IsSystemFileName(file)) return;
  // A reasons file that is a data file gets nothing: the reason is in the log alone.
  StringView role;
  const int fd = OpenOwnFile(file, true, role);
  if (fd < 0) return;
  // O_APPEND keeps the line whole beside another writer; a line the file does not take whole now
  // (a FIFO no one reads, a full disk, the file-size limit) is not written.
  WriteWithoutWaiting(fd, bytes, TWriteExtent::Whole);
  ::close(fd);
}

}  // namespace kx
