// The file-selection dialog: the files of one folder that match a set of masks, listed by name
// with an optional description per file, sorted by name, a default file preselected; the chosen
// file comes back as a full path.
//
// Choices of the Linux build:
// - the description routines receive the file's platform record (its 64-bit size and local
//   modification time) rather than the iterator's packed one;
// - the result joins the folder and the name with "/" (TrimPath), and the folder listed is that
//   trimmed one, so that the list and the result name the same folder;
// - a parameter set that cannot take the placement when the dialog closes loses it silently: the
//   chosen file is still returned;
// - a file whose name is not UTF-8 text (from a client of an 8-bit code page) is listed with each
//   byte that is not as \xNN and described by its own bytes (its date), and OK on it is refused
//   with the platform choosers' box (ChoosablePath), the dialog left open: the answer is text, and
//   no text names that file;
// - the placement and the column widths are pixels of a density, so the density is kept beside
//   them ("PixelsPerInch"); reopened at another, they are scaled from it by the form's own way
//   of a live density change (RestoreKeptAtDpi) and only then pulled onto the work area. A
//   placement kept without it (before it was kept) is taken to be of the density the dialog
//   opens at: the pixels were the screen's when they were kept, and a desktop's density seldom
//   changes, so this reads such a placement exactly as it was read before; taking 96 would double
//   every one kept on a 192-PPI desktop.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/KxDialogs.h"
#include "bo/iKxCore.h"
#include "dialogs/fMemorySelectionDialog.h"
#include "dialogs/uKCLFileIterator.h"

namespace kx {

class TKxFileIterator;
class TKxParameters;
class TWideStringField;

inline constexpr StringView SFileSelDialogForm = u"FileSelDialogForm";
inline constexpr StringView SFileSelGridColumns = u"GridColumns";
// The density the placement and the widths were kept at.
inline constexpr StringView SFileSelPixelsPerInch = u"PixelsPerInch";
inline constexpr StringView SFileSelWaitCaption = u"Načítanie dát";
inline constexpr StringView SFileSelWaitText = u"Prebieha načítanie dát.";

using TKxGetFileDescriptionRoutine = TKxFileDescriptionFunc;
using TKxGetFileDescriptionWithContextRoutine =
    std::function<String(const String& AFileName, const TSearchRec& AFileInfo, const Ref<IKxContext>& AContext)>;

class TKxFileSelectionDialog : public TKxMemorySelectionDialog {
 public:
  explicit TKxFileSelectionDialog(TComponent* AOwner);
  ~TKxFileSelectionDialog() override;
  String ClassName() const override { return u"TKxFileSelectionDialog"; }
  bool UsesStoredProperties() override { return false; }

  // The whole dialog: the chosen file's full path, or the empty text on Cancel or without files.
  static String Execute(TCustomForm* AParentForm, const String& ACaption, const String& AFolder, const String& AMask,
                        const TKxGetFileDescriptionRoutine& ADescriptionFunc, const String& ADefaultFileName,
                        TKxParameters* AParams);
  // Fills the list from the iterator's folder, sorted, with ADefaultFileName current when listed.
  void Fill(const String& ADefaultFileName);

  TWideStringField* dtMainFileName = nullptr;
  TWideStringField* dtMainDescription = nullptr;
  TKxFileIterator* FileIterator = nullptr;

  String fFileMask;
  TKxGetFileDescriptionRoutine fGetDescriptionRountine;
  TKxGetFileDescriptionWithContextRoutine fGetDescriptionWithContextRountine;
  TKxParameters* fParamsEx = nullptr;

 protected:
  void DoShow() override;
  bool Validate() override;

 private:
  void FileIteratorActivate(TObject* ASender);
  void FileIteratorAddFileQuery(TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo,
                                bool& ACanAdd);
  void FileIteratorAddFile(TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo);
  TKxParameters* StoredPlacement(bool ACreate);
  // The columns' widths as kept ("GridColumns").
  void RestoreColumnWidths(TKxParameters& AStored);
  // The files listed whose names are not UTF-8 text: the name shown, the path's bytes.
  std::map<String, std::string> fForeignPaths;
};

}  // namespace kx
