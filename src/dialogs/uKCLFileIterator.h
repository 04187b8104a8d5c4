// The framework's file iterator: a component that walks a folder (optionally into its subfolders)
// and asks its events which files to report. The file-selection dialog fills its list with it.
//
// Linux answers where the original asked the system's find functions:
// - entries are visited in the order readdir returns them; a folder whose name begins with "." is
//   never entered, so "." and ".." and hidden folders are all skipped;
// - Size is the low 32 bits of the file size, Time the local modification time packed as a DOS
//   date and time (bits 25-31 year since 1980, 21-24 month, 16-20 day, 11-15 hour, 5-10 minute,
//   0-4 seconds / 2), Attr faReadOnly (1) when the owner may not write the file and faHidden (2)
//   when its name begins with ".";
// - the default root folder is "/", and the path delimiter "/";
// - links are followed, to folders too; a walk remembers each folder it entered by device and
//   inode and never enters one twice, so links that lead back into the tree cannot make it
//   report files again or loop without end (the original's find functions had no such links);
// - a name that is not UTF-8 text (made under an 8-bit code page) is reported with each byte that
//   is not as \xNN, the path as the file system holds it beside it (TKCLFileInfo's Path).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sets.h"

namespace kx {

KX_EXCEPTION_CLASS(EKCLFileIteratorError, Exception);

inline constexpr StringView SFileIteratorBusy =
    u"Vyhľadávanie súborov nie je v tejto chvíli dostupné, skúste ich spustiť neskôr.";
inline constexpr StringView SFileIteratorCannotChange =
    u"Nie je možné meniť nastavenie v priebehu vyhľadávania, skúste zmenu vykonať neskôr.";

inline constexpr std::int32_t faFileIteratorReadOnly = 0x01;
inline constexpr std::int32_t faFileIteratorHidden = 0x02;

enum TKCLFileIteratorOption : std::uint8_t { fiPath, fiDetails, fiRecurseFolders };
using TKCLFileIteratorOptions = TSet<TKCLFileIteratorOption, std::uint8_t>;

enum TKCLFileIteratorStatus : std::uint8_t { fsIdle, fsActive, fsTerminated };

struct TKCLFileInfo {
  std::int32_t Size = 0;
  std::int32_t Time = 0;
  std::int32_t Attr = 0;
  // The file's path as the file system holds it: the name reported is text, where a name that is
  // not UTF-8 text shows each byte that is not as \xNN (ShownFileName).
  std::string Path;
};

using TKCLFileEvent = std::function<void(TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo)>;
using TKCLFileQueryEvent =
    std::function<void(TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo, bool& ACanAdd)>;
using TKCLIteratorEvent = std::function<void(TObject* ASender)>;

class TKCLCustFileIterator : public TComponent {
 public:
  explicit TKCLCustFileIterator(TComponent* AOwner);
  String ClassName() const override { return u"TKCLCustFileIterator"; }

  // Walks RootFolder; raises when a walk is already running.
  void Iterate();
  // Asks a running walk to stop at its next entry.
  void Cancel();

  TKCLFileIteratorOptions Options() const { return FOptions; }
  void SetOptions(TKCLFileIteratorOptions AValue);
  const String& RootFolder() const { return FRootFolder; }
  void SetRootFolder(const String& AValue);
  TKCLFileIteratorStatus Status() const { return FStatus; }
  bool IsIdle() const { return FStatus == fsIdle; }

  TKCLFileEvent OnAddFile;
  TKCLFileQueryEvent OnAddFileQuery;
  TKCLIteratorEvent OnActivate;
  TKCLIteratorEvent OnTerminate;

 protected:
  virtual void SearchFolder(const String& AFolder);
  virtual void DoAddFile(const String& AFileName, const TKCLFileInfo& AFileInfo);
  virtual void DoAddFileQuery(const String& AFileName, const TKCLFileInfo& AFileInfo, bool& ACanAdd);
  virtual void DoActivate();
  virtual void DoTerminate();

 private:
  void CheckCanChange() const;
  // The walk's end: OnTerminate, then idle again, even when OnTerminate raises.
  void FinishWalk();

  TKCLFileIteratorOptions FOptions{fiPath, fiDetails, fiRecurseFolders};
  TKCLFileIteratorStatus FStatus = fsIdle;
  String FRootFolder = u"/";
  // The folders this walk has entered: device and inode.
  std::set<std::pair<std::uint64_t, std::uint64_t>> FWalked;
};

class TKCLFileIterator : public TKCLCustFileIterator {
 public:
  using TKCLCustFileIterator::TKCLCustFileIterator;
  String ClassName() const override { return u"TKCLFileIterator"; }
};

// Packs a local date and time as the DOS file-time word pair.
std::int32_t PackDosFileTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond);

}  // namespace kx
