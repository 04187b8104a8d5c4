// The abstract home-banking driver: everything the module's exported functions touch. It keeps the
// properties blob the host stores for it, the bytes of the last statement received and the extra
// properties the host sets for a run, and frames the two transfers (XML bytes in, an XML document
// out). A concrete driver supplies its identity, the transfers and its properties dialog.
//
// Where the plain reading would be unsound, the driver does the sound thing:
// - SetExtraProperty replaces the value of an existing property of that name (compared without
//   case) instead of adding a second one that reads never see: a host that sets "FileNaming" or
//   "ImportFile" for every run must not get the first run's value for all later ones.
// - Raw arguments are checked before memory is touched: a negative size, or a null pointer with a
//   positive size, raises EArgumentException, so the export answers 0 and the blob stays as it was.
// Choice left open: GetWhoIsWho answers HBDriverWhoIsWho, the same number on every call.
// Choice left open: the failure texts of a transfer reach a host that asks for them, and no other.
// A host that sets the extra property "ErrorMessagesFile" to a file's name gets each text of the
// non-visual error list, and the message of an error that ends a transfer (an order or a statement
// that is no XML; no box shows it), appended to that file as one line of UTF-8 (ReasonLine: its own
// line breaks and tabs turned into blanks, any other control character shown as "\x00"; a value
// the reason quotes from the input shows its tabs and line breaks so as well, QuotedInput); the
// file is made when missing. The exports answer and store exactly as
// without it. InitDriverProperties and EditProperties pass their failure's message the same way.
// - A blob of a single byte is taken as the object stream takes it: it reads nothing from fewer
//   than two bytes, so the settings are none, as for an empty blob.
// - Settings that cannot be read fail every operation that needs them with one text that says so,
//   with the blob's size and what is wrong (cut short, damaged, or no settings of this driver: the
//   bytes do not begin as saved settings do), instead of
//   the object stream's own error; the bytes are kept as the host handed them.
// - A new blob (a save, the host's bytes) is made aside and swapped in, so that no reader ever
//   sees it empty or half written.
// - Nothing the module writes for itself (a reason, a command's warning, a report the host asked
//   for) is ever written into a file it reads or writes as data: the statement the running receive
//   reads or is about to read ("ImportFile", the file chosen), the default statement file of the
//   settings, the statement file read last, the order the running send writes, the order written
//   last, the order a send would write now (NextOrderFile: a failing send's reason is written
//   before the send has named its order) and every statement read and order written earlier in
//   the process. One rule decides it (DataFileRole), at the moment of each write and not once
//   before: the write's file is compared with the file each data name leads to then, by device and
//   inode with links followed, and, where neither is a file yet, by the path an opening would make
//   it at; it is compared again on the descriptor opened (without emptying it), so a name that
//   leads elsewhere meanwhile changes nothing. The statement read last and the order written last
//   are known by what they are, not by their names: each is held open from its read or write until
//   the next, and compared by device and inode, so that one renamed, moved (by the after-export
//   command too) or named relative to a folder the host has left is still recognised; their names
//   (made absolute when they are taken) stay as a further check. Such a write is not made and the data file stays
//   byte for byte: a reason or a warning goes to the log alone, a report fails its transfer with a
//   reason that names the part the file plays.
// Choice left open: the statements read and the orders written before the last ones are known by
//   their identity alone (40 bytes each; nothing tells when such a file is gone, so the list
//   grows by one a transfer), kept for the driver's life: device, inode and the file's birth time
//   (statx), which tells a file that was given the inode of a deleted one from that one. They are
//   not held open (a host that receives thousands of statements in one process would run out of
//   descriptors), so a renamed or moved one is still recognised, while one whose file system keeps
//   no birth time is judged by device and inode alone: a later file given its inode is then taken
//   for it, and gets no reason (the log has it), rather than a data file getting one.
// - A file of the import folder that the statements' mask takes, and one of the export folder that
//   the orders' mask takes, is data before any transfer names it: a person chooses a statement
//   from what the folder offers, a job uploads the orders it finds there, and masks match without
//   regard to case ("0001mmdd.xml" is an order to a job taking "*.XML"). It is found by its name
//   in the folder, or, for a file that is there, by any entry of the folder leading to it.
// A statement is received into the memory of the statement before the last one (a host receives
// one after another in one process, and a fresh buffer was faulted in page by page each time),
// while the last one stays readable until the new one is whole; a buffer beyond 16 MiB is not kept.
// The document DoReceiveBankStatement gets writes a statement loaded into it straight into that
// memory as it is parsed (TKxXMLDOMDocument::SaveOnLoad), without the tree a load builds, some ten
// times the statement: the driver hands the statement on and never looks into it. A driver that
// must look into it loads it into a document of its own; one that builds the statement otherwise
// gets it saved from the document, as does a statement the plain load does not take.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/KRLStringList.h"
#include "core/KxAppServices.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "persist/uKxParameters.h"
#include "persist/uXML.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Streams.h"

namespace kx {

// A file by what it is: its device and inode, and its birth time where the file system keeps one
// (an inode given again after a deletion belongs to a file born later).
struct TDataFileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool HasBirth = false;
  std::int64_t BirthSeconds = 0;
  std::uint32_t BirthNanoseconds = 0;
  bool Is(const TDataFileIdentity& AOther) const {
    return Device == AOther.Device && Inode == AOther.Inode &&
           (!HasBirth || !AOther.HasBirth ||
            (BirthSeconds == AOther.BirthSeconds && BirthNanoseconds == AOther.BirthNanoseconds));
  }
};

inline constexpr StringView SHBDriverBadBufferSize = u"Nesprávna veľkosť bufferu.";
inline constexpr StringView SHBDriverBadArguments = u"Invalid buffer or size passed to the driver.";
// Settings the driver cannot read: their size in bytes, then what is wrong with them.
inline constexpr StringView SHBDriverSettingsUnreadable = u"Nastavenia ovládača (%s B) sa nedajú prečítať: %s.";
inline constexpr StringView SHBDriverSettingsCutShort = u"údaje sú neúplné";
inline constexpr StringView SHBDriverSettingsForeign = u"nie sú to nastavenia tohto ovládača";
inline constexpr StringView SHBDriverSettingsDamaged = u"údaje sú poškodené (%s)";
inline constexpr StringView SHBDStatementTooLarge =
    u"Výpis má v UTF-16 %s bajtov, viac, ako sa dá odovzdať (najviac 2147483647 bajtov).";
// A call that failed for want of memory: what could not be done, and the file (the std::bad_alloc
// of the run time, or the parser's own, names neither).
inline constexpr StringView SHBDOutOfMemoryOrder = u"Out of memory: the payment order could not be written into %s";
inline constexpr StringView SHBDOutOfMemoryOrderUnnamed = u"Out of memory: the payment order could not be written";
inline constexpr StringView SHBDOutOfMemoryStatement = u"Out of memory: the statement file %s could not be received";
inline constexpr StringView SHBDOutOfMemoryStatementUnnamed = u"Out of memory: no statement could be received";
inline constexpr StringView SHBDOutOfMemorySettings = u"Out of memory: the driver's settings could not be taken";
inline constexpr StringView SHBDStackTooSmall =
    u"The driver's settings could not be shown: the properties dialog needs %s KiB of the calling thread's stack, and %s "
    u"KiB are left";
// What the properties dialog needs of the calling thread's stack, and of the process's address space
// (GLib's threads and allocations, under Pango, end the process where they cannot be had).
inline constexpr std::size_t HBDPropertiesDialogStack = std::size_t{256} << 10;
inline constexpr std::size_t HBDPropertiesDialogAddressSpace = std::size_t{64} << 20;
inline constexpr StringView SHBDStatementRootElement = u"TOLLAN-RZ-BankStatement";
inline constexpr std::int32_t HBDriverWhoIsWho = 0x4F52564E;  // "ORVN"

class TKxCustomHBDriver : public TObject {
 public:
  TKxCustomHBDriver();
  ~TKxCustomHBDriver() override;
  String ClassName() const override { return u"TKxCustomHBDriver"; }

  // ---- What the exported functions call.
  // Characters written (no terminating zero); raises for an odd size and when the name does not fit.
  std::int32_t GetDriverName(char16_t* ABufferDest, std::int32_t ASize);
  TGUID GetDriverID() { return DoGetDriverID(); }
  std::int32_t GetBankInfo() { return DoGetBankInfo(); }
  std::int32_t GetSupportedStructureID() { return DoGetSupportedStructureID(); }
  std::int32_t GetWhoIsWho() { return DoGetWhoIsWho(); }
  // Checks the raw arguments, then DoInitDriverProperties.
  void InitDriverProperties(const void* AData, std::int32_t ASize);
  void EditProperties();
  // What the exports call: the operation above, its failure's message passed to the host as a
  // transfer's is.
  void InitDriverPropertiesForHost(const void* AData, std::int32_t ASize);
  // False, without raising, where the calling thread's stack is too small for the dialog.
  bool EditPropertiesForHost();
  std::int32_t GetPropertiesSize();
  std::int32_t GetPropertiesData(void* ABuffer, std::int32_t ASize);
  std::int32_t SendPaymentOrder(const void* AData, std::int32_t ASize);
  std::int32_t ReceiveBankStatement();
  std::int32_t GetReceivedData(void* ABuffer, std::int32_t ASize);
  void SetExtraProperty(const char16_t* AName, const char16_t* AValue);

  // ---- What the concrete driver uses.
  // Raises, naming the blob's size and what is wrong with it, when the blob is no settings.
  void LoadProperties(TKxParameters& AParams);
  void SaveProperties(TKxParameters& AParams);
  bool IsRunVisual() const;
  // The extra property's value; empty when it was never set.
  String ExtraProperty(StringView AName) const;
  bool ExtraPropertyExists(StringView AName) const;

  // The log that failures of non-visual runs are written to; none writes nothing. Not owned.
  void SetLog(TKxMonitorLog* ALog) { fLog = ALog; }
  void LogError(StringView AText);
  // Appends AText to the host's "ErrorMessagesFile" (see the header); nothing when none is set,
  // the file cannot be written or it is a data file.
  void PassErrorToHost(StringView AText);

  // ---- The files the module reads or writes as data (see the header).
  // The part that the file AName leads to now plays as data (one of the SHBDDataFile texts), or,
  // with ADescriptor, the part of the file open on it; empty when it plays none.
  StringView DataFileRole(StringView AName, int ADescriptor = -1);
  // Opens AName for one of the module's own writes: appending (the descriptor kept non-blocking)
  // or replacing what it holds (emptied only once it is known to be no data file). -1 with errno
  // when it cannot be opened; -1 with ARole set when it is a data file, which is left untouched.
  // The opening never waits (a FIFO no one reads fails at once), and the file is made (0600) when
  // it is missing.
  int OpenOwnFile(StringView AName, bool AAppend, StringView& ARole);
  // Whether two names lead to one file, as DataFileRole compares them.
  static bool NamesOneFile(StringView AName, StringView AOther);

  // Checks a host's pointer and size: raises EArgumentException for a negative size or a null
  // pointer with a positive size.
  static void CheckRawBuffer(const void* ABuffer, std::int32_t ASize);

 protected:
  virtual String DoGetDriverName() = 0;
  virtual TGUID DoGetDriverID() = 0;
  virtual std::int32_t DoGetBankInfo() = 0;
  virtual std::int32_t DoGetSupportedStructureID() { return 1; }
  virtual bool DoSendPaymentOrder(IKxXMLDOMDocument& ADocument) = 0;
  virtual bool DoReceiveBankStatement(IKxXMLDOMDocument& ADocument) = 0;
  virtual std::unique_ptr<TKxCustomModalDialogSettings> CreatePropertiesDialog() = 0;
  virtual std::int32_t DoGetWhoIsWho() { return HBDriverWhoIsWho; }
  virtual void DoInitDriverProperties(const void* AData, std::int32_t ASize);
  virtual void DoSetExtraProperty(StringView AName, StringView AValue);
  virtual void FillPaymentOrderSupportedUFs(TKRLStringList& AList);
  // What a concrete driver tells of its data files: the statement the running receive reads (empty
  // once it is over), the statement read last, the order the running send writes (empty once it
  // is over) and the order written last.
  // The last ones are held open (ADescriptor: the statement's own descriptor, else the name is
  // opened), so that a rename, a move or the host's change of folder leaves them known.
  void SetStatementFile(StringView AFileName) {
    fStatementFile = AFileName;
    if (!AFileName.empty()) fTransferFile = AFileName;
  }
  void SetLastStatementFile(StringView AFileName, int ADescriptor = -1);
  void SetOrderFile(StringView AFileName) {
    fOrderFile = AFileName;
    if (!AFileName.empty()) fTransferFile = AFileName;
  }
  void SetLastOrderFile(StringView AFileName);
  // The settings' default statement file, when they switch it on; empty when none.
  virtual String DefaultStatementFile() { return String(); }
  // The order file a send would write now, as far as the driver knows it before the send; empty
  // when none.
  virtual String NextOrderFile() { return String(); }
  // A folder whose files of a mask are data to whatever takes them from it (a person choosing a
  // statement, a job uploading the orders), with the part such a file plays.
  struct TDataFolder {
    String Folder;
    String Mask;
    StringView Role;
  };
  virtual std::vector<TDataFolder> DataFolders() { return {}; }

 private:
  static std::int32_t ReadWhole(TMemoryStream& AStream, void* ABuffer, std::int32_t ASize);
  // What a call does, for the words of its failure for want of memory.
  enum class TWork { Settings, Send, Receive };
  template <typename TOperation>
  bool PassingErrorsToHost(TOperation AOperation, TWork AWork, bool ATransfer = false);
  // A failure's text: in a box in a visual transfer (ATransfer), else to the host.
  void TellFailure(StringView AText, bool ATransfer);
  // A failure for want of memory in words: what could not be done, and the file.
  String OutOfMemoryText(TWork AWork);

  std::unique_ptr<TMemoryStream> fProperties;
  std::unique_ptr<TMemoryStream> fReceivedData;
  // The statement before the last one: its memory takes the next statement (see ReceiveBankStatement).
  std::unique_ptr<TMemoryStream> fSpareReceivedData;
  std::unique_ptr<TKRLStringList> fPaymentOrderSupportedUFs;
  std::unique_ptr<TKxParameters> fExtraParameters;
  TKxMonitorLog* fLog = nullptr;
  // The data files by their names (see the header).
  String fStatementFile;
  String fLastStatementFile;
  String fOrderFile;
  String fLastOrderFile;
  // The data file the running transfer named last (kept past its end, for its failure's words).
  String fTransferFile;
  // The statement read last and the order written last by what they are: a descriptor (O_PATH, or
  // the statement's own read one) held until the next replaces it; -1 when none. Held, the file's
  // inode number is not given to another file meanwhile.
  int fLastStatementHeld = -1;
  int fLastOrderHeld = -1;
  // Every statement read and order written, the last ones too, by identity (see the header).
  std::vector<TDataFileIdentity> fStatementsRead;
  std::vector<TDataFileIdentity> fOrdersWritten;
  // What the data folders hold beyond the file a write names, kept while they stay unchanged.
  class TDataFolderIndexes;
  std::unique_ptr<TDataFolderIndexes> fFolderIndexes;
  std::mutex fFolderIndexesLock;
};

// The parts a data file plays, as a reason names them ("..., which is the statement file read last").
inline constexpr StringView SHBDDataFileStatement = u"the statement file itself";
inline constexpr StringView SHBDDataFileImportFile = u"the statement file \"ImportFile\" names";
inline constexpr StringView SHBDDataFileDefaultStatement = u"the default statement file";
inline constexpr StringView SHBDDataFileLastStatement = u"the statement file read last";
inline constexpr StringView SHBDDataFileOrder = u"the payment order file being written";
inline constexpr StringView SHBDDataFileLastOrder = u"the payment order file written last";
inline constexpr StringView SHBDDataFileNextOrder = u"the payment order file a send would write";
inline constexpr StringView SHBDDataFileEarlierStatement = u"a statement file read earlier";
inline constexpr StringView SHBDDataFileEarlierOrder = u"a payment order file written earlier";
inline constexpr StringView SHBDDataFileImportFolder = u"a statement file of the import folder";
inline constexpr StringView SHBDDataFileExportFolder = u"a payment order file of the export folder";

// Whether AName can name a file for the system: a NUL would cut it there, half of a surrogate pair
// alone has no UTF-8 form; either would name another file, which is never opened in its stead.
bool IsSystemFileName(StringView AName);

// A reason as its line in the host's "ErrorMessagesFile": trimmed, CR LF, CR, LF and tab a blank
// each, any other control character (U+0000 to U+001F, U+007F to U+009F) as "\x" and its two
// lower-case hex digits.
String ReasonLine(StringView AText);

// Runs AWork(AContext) on a thread of its own with a stack of the usual size, whatever the calling
// thread's, and waits for its end: for work too deep for a host thread's small stack. False, AWork
// not run, where no thread could be made. The thread's per-thread state of the framework goes with
// it, as on the framework's own threads.
bool OnThreadOfItsOwn(void (*AWork)(void*), void* AContext) noexcept;

// The module's one driver; none outside the module's life (see uOrvano).
TKxCustomHBDriver* HBDriver();
void SetHBDriver(std::unique_ptr<TKxCustomHBDriver> ADriver);

}  // namespace kx
