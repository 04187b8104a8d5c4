// The module's one concrete driver, the universal XML driver: a payment order from the host is
// written unchanged as a UTF-8 file into the export folder under a name made from the user's
// designation and today's date, and a bank statement is an XML file found in the import folder.
// A configured command runs after each export and before each import. A visual run asks the user
// through the dialogs seam; a non-visual run takes its inputs from the extra properties.
//
// Where the plain reading would be unsound, the driver does the sound thing:
// - A designation is trimmed of every character up to U+0020 at its ends (blanks, tabs, line
//   breaks and the other C0 controls), as the file name takes it; one that then still holds a path
//   separator ("/" or "\") or a control character (C0, DEL or C1: U+0000 to U+001F, U+007F to
//   U+009F) is refused: the result is 0 and the reason is reported as a failed write is ("../x"
//   must never write outside the export folder).
// - A reason quotes a designation, a file's or a folder's name as QuotedInput shows it: a control
//   character as "\x" and two lower-case hexadecimal digits, not as a blank or a line break.
// - A send or a receive whose folder is longer than the system takes for a path (HBDFolderFault)
//   is refused with a reason that says so and gives its length, not the folder; so is a receive
//   whose statements are moved after processing into such a folder, before anything is read.
// - A receive with no import folder in the settings is refused with a reason that says so.
// - A send with no export folder in the settings is refused and reported (a box in a visual run):
//   the order would otherwise land in whatever folder the host's process is in. A relative folder
//   is still taken as it stands.
// - A non-visual receive with no statement file named reports so; a person who cancels the
//   chooser is told nothing.
// - Failure texts of a non-visual run also go to the module's log, so that an operator can see
//   why an export or import answered 0; they still reach "ErrorMessage_NV" and "Result_State".
// - The order file is written beside its final name and renamed into place (the document's own
//   save does that), so a failed write leaves neither a half file nor a damaged earlier file.
// - A command around a transfer that could not be started, was killed or ended with a status
//   other than 0 is written to the module's log and passed to the host's "ErrorMessagesFile" as
//   one line ("warning: the command … ended with exit status 3"), in both modes; no box shows
//   it, and the transfer's result stays.
// Choice left open: a host learns which statement file a receive read from the driver itself: it
// sets the extra property "StatementFileReport" to the name of a file (a memfd's
// /proc/self/fd/N will do), and once the file to read is decided (the default file, "ImportFile"
// or the file chosen) and before it is read, the driver writes that file's name there as UTF-8,
// exactly as it opens it, replacing what the file held. Nothing else changes: the blob and the
// result are the same with it or without it, but for a report that cannot be written, which fails
// the receive with the reason (the file would still name an earlier receive's statement).
// - The statement file must be a plain file: a FIFO, a device, a socket or a folder is refused,
//   named for what it is, before it is opened for reading (a FIFO's opening would wait for a writer
//   for good); the opening never waits, and the descriptor read is checked again. A file beyond the
//   interface's 32-bit size is refused before it is read.
// - A path (folder, statement file, report file) holding half of a UTF-16 surrogate pair alone is
//   refused with the reason: converted, it would name another file. A designation is never cut
//   inside a pair; half of one in it is a character it may not hold.
// - A failure of a system call carries the system's cause in the non-visual text
//   ("...: Permission denied"); the box shows the driver's text alone.
// - A report is never written over a data file (see uHBDriver): "StatementFileReport",
//   "StatementFileIdentityReport", "StatementFileStateReport" or "StatementFileDigestReport"
//   naming the statement file, the
//   default statement file, the statement read last or an order (by any name: the same file by
//   its device and inode, following links; a name of no file yet by its resolved path), or two
//   reports naming one file, fail the receive with the reason before any of them is opened for
//   writing, for opening a report empties what it names; each write checks again at its moment.
// The host that keeps the statement file's identity beside its name ("StatementFileIdentityReport")
// learns "DEVICE:INODE" of the file as the driver opened it, written after the descriptor was found
// to name a plain file and before its content is handed over; it can then tell whether the name
// still leads to the same file when it moves or deletes it. One that also names
// "StatementFileStateReport" learns the file's state as opened there, from the same fstat:
// "SIZE MTIME CTIME", the times as SECONDS.NANOSECONDS, so that it can tell a file rewritten in
// place (cp, curl -o, a shell's ">" keep the inode) from the one read. The identity's form stays
// "DEVICE:INODE" for the hosts that parse it. A report that cannot be written fails the receive
// with the reason.
// A host that names "StatementFileDigestReport" learns the SHA-256 digest of the very bytes the
// driver read from that descriptor, 64 lower-case hexadecimal digits as sha256sum prints them: the
// content decides then, whatever the file's times say (a touch, a chmod or a hard link moves them
// and changes nothing read; a rewrite in place within the times' granularity keeps them and
// changes the content). The statement is read whole before anything of it is parsed, so the
// digest is of what is handed over, also of a UTF-16 file, which the driver converts. It is a
// report of its own rather than a fourth field of the state, whose three fields hosts parse as
// they stand.
// Choice left open: the order a send would write, which nothing the driver writes for itself may
// land in before the send has named it (a reason of a send whose order is no XML, a warning of a
// receive), is the file of the export folder of the settings that the designation "FileNaming"
// names today, in a visual run too; the name a person types is known only once typed, and then it
// is the order being written.
// Choice left open: the non-visual error texts stay in the transfer's private parameter set (and
// the log); the host sees the result 0, and the texts themselves only when it named a file for them
// in the extra property "ErrorMessagesFile" (see uHBDriver).
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "hbd/uHBDriver.h"
#include "platform/rtl/SearchRec.h"

namespace kx {

inline constexpr StringView SOrvanoDriverName = u"Univerzálny XML export";
inline constexpr TGUID OrvanoDriverID = TGUID::FromLiteral("{83ECF320-8A92-11D5-8308-0020AFF92537}");
inline constexpr StringView SOrvanoOutputCaption = u"Parametre výstupu";
inline constexpr StringView SOrvanoOutputPrompt = u"Označenie súboru:";
inline constexpr StringView SOrvanoFileCannotBeCreated = u"Súbor '%s'\r\nsa nedá vytvoriť.";
inline constexpr StringView SOrvanoBadDesignation = u"Označenie súboru '%s' obsahuje nepovolený znak.";
inline constexpr StringView SOrvanoErrorCaption = u"Chyba";
inline constexpr StringView SOrvanoFolderMissing = u"Adresár %s neexistuje, preto sa nedá v operácii pokračovať.";
// A folder longer than the system takes for a path: its bytes, then the most there may be.
inline constexpr StringView SOrvanoFolderTooLong =
    u"Adresár má %s bajtov, viac, ako systém pripúšťa pre cestu (najviac %s bajtov), preto sa nedá v operácii "
    u"pokračovať.";
inline constexpr StringView SOrvanoSelectStatement = u"Vyberte prosím súbor výpisu";
inline constexpr StringView SOrvanoStatementMask = u"*.XML";
// What the export folder's orders are named by (PaymentOrderFileName), as a job taking them reads it.
inline constexpr StringView SOrvanoOrderMask = u"*.XML";
inline constexpr StringView SOrvanoFileMissing = u"Súbor '%s'\r\nneexistuje.";
inline constexpr StringView SOrvanoNoExportFolder = u"Adresár pre export nie je nastavený, preto sa nedá v operácii pokračovať.";
inline constexpr StringView SOrvanoNoImportFolder =
    u"Adresár pre import nie je nastavený, preto sa nedá v operácii pokračovať.";
inline constexpr StringView SOrvanoNoStatementNamed = u"Univerzálny XML export: Súbor výpisu nie je zadaný.";
inline constexpr StringView SOrvanoStatementDate = u"Z dňa: %s";
inline constexpr StringView SOrvanoReportNotWritten = u"The statement file's name could not be written into %s";
inline constexpr StringView SOrvanoFileCannotBeOpened = u"Súbor '%s'\r\nsa nedá otvoriť.";
inline constexpr StringView SOrvanoNotAPlainFile = u"Súbor '%s'\r\nnie je obyčajný súbor, ale %s.";
inline constexpr StringView SOrvanoKindFolder = u"adresár";
inline constexpr StringView SOrvanoKindFifo = u"pomenovaná rúra (FIFO)";
inline constexpr StringView SOrvanoKindCharDevice = u"znakové zariadenie";
inline constexpr StringView SOrvanoKindBlockDevice = u"blokové zariadenie";
inline constexpr StringView SOrvanoKindSocket = u"soket";
inline constexpr StringView SOrvanoKindOther = u"súbor neznámeho druhu";
inline constexpr StringView SOrvanoStatementTooLarge =
    u"Súbor '%s'\r\nje väčší, ako môže mať výpis (najviac 2147483647 bajtov).";
inline constexpr StringView SOrvanoBadPath = u"Cesta '%s' obsahuje neplatný znak (polovicu páru UTF-16).";
inline constexpr StringView SOrvanoNulInPath = u"Cesta '%s' obsahuje neplatný znak (NUL).";
inline constexpr StringView SOrvanoIdentityNotWritten = u"The statement file's identity could not be written into %s";
inline constexpr StringView SOrvanoStateNotWritten = u"The statement file's state could not be written into %s";
inline constexpr StringView SOrvanoDigestNotWritten = u"The statement file's digest could not be written into %s";
// The report's kind, its name as the host gave it, and the part the file plays as data
// (SHBDDataFile...: "the statement file itself" and so on).
inline constexpr StringView SOrvanoReportIsDataFile = u"The statement file's %s is not written into %s, which is %s";
inline constexpr StringView SOrvanoReportsOneFile =
    u"The statement file's %s and %s are not written into %s, which both reports name";

class TKxOrvanoHBDriver : public TKxCustomHBDriver {
 public:
  String ClassName() const override { return u"TKxOrvanoHBDriver"; }

  // The order file's name: the trimmed designation brought to 4 characters (zeros on the left,
  // or cut), the month and the day of ADate with 2 digits each, and ".XML".
  static String PaymentOrderFileName(StringView ADesignation, TDateTime ADate);
  // Whether a designation may become part of a file name in the export folder.
  static bool IsValidDesignation(StringView ADesignation);

 protected:
  String DoGetDriverName() override { return String(SOrvanoDriverName); }
  TGUID DoGetDriverID() override { return OrvanoDriverID; }
  std::int32_t DoGetBankInfo() override { return 0; }
  bool DoSendPaymentOrder(IKxXMLDOMDocument& ADocument) override;
  bool DoReceiveBankStatement(IKxXMLDOMDocument& ADocument) override;
  std::unique_ptr<TKxCustomModalDialogSettings> CreatePropertiesDialog() override;
  void DoInitDriverProperties(const void* AData, std::int32_t ASize) override;

 private:
  // A failure shown in a box in a visual run, collected in AParams and logged in a non-visual one.
  // A failed system call's cause (ASystemError, an errno) follows the non-visual text as ": " and
  // the system's text; the box shows AText alone.
  void ReportFailure(TKxParameters& AParams, StringView ACaption, StringView AText, TMsgDlgType AType,
                     StringView ANonVisualText, int ASystemError = 0);
  // False, with the reason reported, for a path with half of a surrogate pair alone (it has no
  // UTF-8 form and would name another file).
  bool CheckPath(TKxParameters& AParams, StringView APath);
  // False, with the reason reported, for the folder setting AKey longer than the system takes for
  // a path (see HBDFolderFault).
  bool CheckFolderLength(TKxParameters& AParams, StringView AKey);
  // Runs a transfer's command through the unit function of this name (which it hides inside the
  // driver) and passes how a command went wrong to the log and the host (see the header).
  void RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName);
  // False, with the reason reported, when a report the host asked for is a data file or two
  // reports are one file (see the header); nothing is opened for writing.
  bool CheckReportsApart(TKxParameters& AParams);
  // Writes AText into the host's report of AProperty, when it asked for one (see the header);
  // false, with the reason reported, when it cannot or the file is a data file (see uHBDriver).
  bool WriteReport(TKxParameters& AParams, StringView AProperty, std::string_view AText);
  // Writes "DEVICE:INODE" of the statement file opened (AStatus, from its descriptor) into the
  // host's "StatementFileIdentityReport", its state into "StatementFileStateReport" and the digest
  // of AContent, the bytes read from it, into "StatementFileDigestReport" (see the header); false,
  // with the reason reported, when it cannot.
  bool ReportStatementIdentity(TKxParameters& AParams, const struct stat& AStatus, const TBytes& AContent);
  // Replaces what AReportFile holds with AText (mode 0600 when it is made): 0, or the errno; 0
  // with ARole set, and nothing written, when the file is a data file.
  int WriteHostReport(StringView AReportFile, std::string_view AText, StringView& ARole);
  String DefaultStatementFile() override;
  // The export folder of the settings and the name "FileNaming" makes today (see the header).
  String NextOrderFile() override;
  std::vector<TDataFolder> DataFolders() override;

  // The four reports: the extra property, what the reason calls its content, and the reason when
  // it cannot be written.
  struct TReportKind {
    StringView Property;
    StringView What;
    StringView NotWritten;
  };
  static constexpr TReportKind ReportKinds[] = {
      {u"StatementFileReport", u"name", SOrvanoReportNotWritten},
      {u"StatementFileIdentityReport", u"identity", SOrvanoIdentityNotWritten},
      {u"StatementFileStateReport", u"state", SOrvanoStateNotWritten},
      {u"StatementFileDigestReport", u"digest", SOrvanoDigestNotWritten}};
};

// The description the statement selection shows beside a file: the date it was last changed.
String StatementFileDescription(const String& AFileName, const TSearchRec& AFileInfo);

// The unit's start and end: the module's driver object is made and freed.
void InitializeOrvano();
void FinalizeOrvano();

}  // namespace kx
