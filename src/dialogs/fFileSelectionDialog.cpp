#include "dialogs/fFileSelectionDialog.h"

#include <algorithm>
#include <vector>

#include "controls/iKCLFunc.h"
#include "core/uCoreFunc.h"
#include "data/uKxMemoryData.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/uCtlFunc.h"
#include "dialogs/uKxFileIterator.h"
#include "dialogs/uWaitWin.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Masks.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SearchRec.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/FolderTree.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/PlainDialogs.h"

namespace kx {

namespace {

String BareName(const String& AFileName) {
  const std::size_t slash = AFileName.rfind(u'/');
  return slash == String::npos ? AFileName : AFileName.substr(slash + 1);
}

}  // namespace

TKxFileSelectionDialog::TKxFileSelectionDialog(TComponent* AOwner) : TKxMemorySelectionDialog(AOwner) {
  SetCaption(u"KxFileSelectionDialog");
  auto field = [this](StringView AName, StringView ALabel) {
    auto* f = new TWideStringField(this);
    f->SetFieldName(String(AName));
    f->SetDisplayLabel(String(ALabel));
    f->SetSize(100);
    f->SetDataSet(dtMain);
    return f;
  };
  dtMainFileName = field(u"FileName", u"Názov súboru");
  dtMainFileName->SetDisplayWidth(30);
  dtMainDescription = field(u"Description", u"Popis");

  FileIterator = new TKxFileIterator(this);
  FileIterator->SetOptions({fiPath, fiDetails});
  FileIterator->OnActivate = [this](TObject* ASender) { FileIteratorActivate(ASender); };
  FileIterator->OnAddFileQuery = [this](TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo,
                                        bool& ACanAdd) {
    FileIteratorAddFileQuery(ASender, AFileName, AFileInfo, ACanAdd);
  };
  FileIterator->OnAddFile = [this](TObject* ASender, const String& AFileName, const TKCLFileInfo& AFileInfo) {
    FileIteratorAddFile(ASender, AFileName, AFileInfo);
  };

  // The columns come from the open data set's fields.
  fParamsEx = nullptr;
  dtMain->Open();
  if (List() != nullptr) List()->SetTitleButtons(true);
}

TKxFileSelectionDialog::~TKxFileSelectionDialog() {
  try {
    TKxParameters* stored = StoredPlacement(true);
    if (stored != nullptr) {
      SaveFormPlacement(this, stored);
      stored->GetOrCreateParam(dtInteger, SFileSelPixelsPerInch)->SetAsInteger(PixelsPerInch());
    }
    if (stored != nullptr && List() != nullptr) {
      String widths;
      for (int i = 0; i < List()->ColumnCount(); ++i) widths += IntToStr(List()->ColumnWidth(i)) + u";";
      stored->GetOrCreateParam(dtString, SFileSelGridColumns)->SetAsString(widths);
    }
    dtMain->Close();
  } catch (...) {
    // A failed write-back loses the remembered placement, nothing else.
  }
}

TKxParameters* TKxFileSelectionDialog::StoredPlacement(bool ACreate) {
  if (fParamsEx == nullptr) return nullptr;
  TKxParameter* entry =
      ACreate ? fParamsEx->GetOrCreateParam(dtList, SFileSelDialogForm) : fParamsEx->ParamByName(SFileSelDialogForm);
  if (entry == nullptr || entry->DataType() != dtList) return nullptr;
  return static_cast<TKxParameters*>(entry);
}

void TKxFileSelectionDialog::DoShow() {
  TKxMemorySelectionDialog::DoShow();
  if (fParamsEx != nullptr) {
    // Never smaller than designed, however it was made smaller and kept.
    HoldToDesignSize(this);
    SetBorderStyle(bsSizeable);
    TKxParameters* stored = StoredPlacement(false);
    if (stored == nullptr) return;
    // The place and the widths are pixels of the density they were kept at: put back there, they
    // come to this one as a live change would bring them, and only then onto the work area.
    const int kept = stored->ParamAsInteger(SFileSelPixelsPerInch, PixelsPerInch());
    const int state = stored->ParamAsInteger(kPlacementState, 0);
    const int keptWidth = stored->ParamAsInteger(kPlacementWidth, Width());
    const int keptHeight = stored->ParamAsInteger(kPlacementHeight, Height());
    RestoreKeptAtDpi(kept, [&] {
      SetBounds(stored->ParamAsInteger(kPlacementLeft, Left()), stored->ParamAsInteger(kPlacementTop, Top()),
                keptWidth, keptHeight);
      RestoreColumnWidths(*stored);
    });
    // A place larger than the screen as it was kept opens maximised; one that fitted there and
    // grew past the screen by the density alone is cut to the work area as any other place: the
    // user never maximised it, and kept so it would reopen maximised at the density it fitted at.
    const TRect screen = KCLRect::GetScreenBounds();
    const bool larger = keptWidth > screen.Width() || keptHeight > screen.Height();
    SetFormPlacement(this, Top(), Left(), larger ? Width() : std::min(Width(), screen.Width()),
                     larger ? Height() : std::min(Height(), screen.Height()), state);
  } else if (List() != nullptr) {
    List()->FitLastColumn(100);
  }
}

void TKxFileSelectionDialog::RestoreColumnWidths(TKxParameters& AStored) {
  if (List() == nullptr) return;
  const String widths = AStored.ParamAsString(SFileSelGridColumns, u"");
  std::size_t start = 0;
  for (int i = 0; i < List()->ColumnCount(); ++i) {
    const std::size_t end = widths.find(u';', start);
    if (end == String::npos) break;
    const int width = StrToIntDef(widths.substr(start, end - start), -1);
    if (width >= 0) List()->SetColumnWidth(i, width);
    start = end + 1;
  }
}

void TKxFileSelectionDialog::FileIteratorActivate(TObject*) {
  dtMain->EmptyTable();
  fForeignPaths.clear();
}

bool TKxFileSelectionDialog::Validate() {
  if (!TKxMemorySelectionDialog::Validate()) return false;
  if (dtMain->IsEmpty()) return true;
  const auto foreign = fForeignPaths.find(dtMainFileName->AsString());
  String path;
  return foreign == fForeignPaths.end() || ChoosablePath(Handle(), Caption(), foreign->second, path, true);
}

void TKxFileSelectionDialog::FileIteratorAddFileQuery(TObject*, const String& AFileName, const TKCLFileInfo&,
                                                      bool& ACanAdd) {
  // A name without an extension gets a bare "." so that a mask such as "*." finds it.
  String name = AnsiUpperCase(BareName(AFileName));
  if (name.find(u'.') == String::npos) name += u'.';
  ACanAdd = false;
  std::size_t start = 0;
  while (!ACanAdd && start <= fFileMask.size()) {
    std::size_t end = fFileMask.find(u';', start);
    if (end == String::npos) end = fFileMask.size();
    const String mask = AnsiUpperCase(StringView(fFileMask).substr(start, end - start));
    ACanAdd = MatchesMask(name, mask);
    start = end + 1;
  }
  Application()->ProcessMessages();
}

void TKxFileSelectionDialog::FileIteratorAddFile(TObject*, const String& AFileName, const TKCLFileInfo& AFileInfo) {
  dtMain->Append();
  const String name = BareName(AFileName);
  dtMainFileName->SetAsString(name);
  // A name that is not text is read by its bytes, and refused when chosen (Validate).
  if (!IsUtf8Text(AFileInfo.Path)) fForeignPaths[name] = AFileInfo.Path;
  if (fGetDescriptionRountine || fGetDescriptionWithContextRountine) {
    TSearchRec info;
    if (GetSearchRecOfBytes(AFileInfo.Path, info)) info.Name = name;
    if (fGetDescriptionRountine)
      dtMainDescription->SetAsString(fGetDescriptionRountine(AFileName, info));
    else
      dtMainDescription->SetAsString(fGetDescriptionWithContextRountine(AFileName, info, Context()));
  }
  dtMain->Post();
}

void TKxFileSelectionDialog::Fill(const String& ADefaultFileName) {
  WaitWinManager()->Start(String(SFileSelWaitCaption), String(SFileSelWaitText), -1, 0);
  try {
    FileIterator->Iterate();
  } catch (...) {
    WaitWinManager()->Stop(100);
    throw;
  }
  WaitWinManager()->Stop(100);
  dtMain->SortOnFields(u"FileName", true, false);
  if (ADefaultFileName.empty() || !dtMain->Locate(u"FileName", Variant(ADefaultFileName), 0)) dtMain->First();
}

String TKxFileSelectionDialog::Execute(TCustomForm* AParentForm, const String& ACaption, const String& AFolder,
                                       const String& AMask, const TKxGetFileDescriptionRoutine& ADescriptionFunc,
                                       const String& ADefaultFileName, TKxParameters* AParams) {
  TKxFileSelectionDialog dialog(nullptr);
  dialog.SetCaption(ACaption);
  // The folder listed is the one the result names.
  dialog.FileIterator->SetRootFolder(TrimPath(AFolder));
  dialog.fFileMask = AMask;
  dialog.fGetDescriptionRountine = ADescriptionFunc;
  if (!ADescriptionFunc && dialog.List() != nullptr) dialog.List()->SetColumnVisible(1, false);
  dialog.fParamsEx = AParams;
  dialog.Fill(ADefaultFileName);
  if (KCLModalPath::ShowModal(&dialog, AParentForm) != mrOk) return String();
  if (dialog.dtMain->IsEmpty()) return String();
  return TrimPath(AFolder) + dialog.dtMainFileName->AsString();
}

}  // namespace kx
