// The business data grid's rows handed to other programs as text: on the clipboard (by row IDs of
// a framework data set, or by bookmarks of any data set), into a string list, and one cell's text.
//
// Choices of this build:
// - CopyCellContentToClipboard on a grid without a data set, or without a column at the selected
//   index, leaves the clipboard alone.
// - The record and the left column are remembered before the rows to copy are collected:
//   collecting the selected rows of a plain data set walks it to its end, and the copy would
//   otherwise put the cursor back on the last record instead of the one that was current.
#include "app/KxDialogs.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxDBGridTransfer.h"
#include "core/iKRLFloats.h"
#include "data/uDataDataSet.h"
#include "dialogs/uWaitWin.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemServices.h"

namespace kx {


// Turns the selected rows of the grid, or one of its cells, into text. The public Save methods
// check the kind of data set and choose the sequenced or bookmark way of keeping the position,
// then end in CopyByIds or CopyByBookmarks. Both drive a TKxDBGridTransferRun in a fixed order:
// confirm, remember the position, collect the rows, detach the grid, read the rows directly from
// the data set, reattach, select again and restore. The error handlers follow the same order of
// reattaching before restoring, since the run holds the grid's update lock and its data source.
String TKxDBGridTransferRun::WithoutCommas(const String& AText) {
  String result;
  // A mask such as "#,##0.00" becomes "###0.00".
  for (char16_t c : AText)
    if (c != u',') result += c;
  return result;
}

void TKxDBGridTransferRun::SelectIdsAgain(TKxDBGrid& AGrid, TStrings* AIDs) {
  TKxParameters params;
  for (int i = 0; i < AIDs->Count(); ++i) {
    // Each ID becomes a string parameter named by its position, "0", "1" and so on; the list lives
    // only for the call of SelectRowsFromParams.
    TKxParameter* param = TKxParameter::CreateFromDataType(dtString, IntToStr(i));
    params.Add(param);
    param->SetAsString(AIDs->Get(i));
  }
  AGrid.SelectRowsFromParams(&params);
}

// ---- The run ----

TKxDBGridTransferRun::TKxDBGridTransferRun(TKxDBGrid& AGrid, bool ASequenced)
    : fGrid(AGrid), fSequenced(ASequenced) {
  // Both pointers are kept here because the grid no longer has a data source once Detach has run,
  // while the copy still reads through fDataSet.
  fSource = AGrid.DataSource();
  fDataSet = fSource != nullptr ? fSource->DataSet() : nullptr;
}

bool TKxDBGridTransferRun::Confirm(TKxDBGrid& AGrid, bool AWithQuestion, int ALimit) {
  const int selected = AGrid.SelectedRows().Count();
  // The limit itself still passes without a question: with ALimit 100, 100 rows are copied at once
  // and 101 rows ask first.
  if (!AWithQuestion || selected <= ALimit) return true;
  return MessageBoxShow(String(SKxCopyQuestionCaption), Format(SKxCopyQuestion, {selected}), mdConfirm, mdbYesNo, 0,
                        TMsgDlgParams(), GetParentForm(&AGrid), false, 0) == mrYes;
}

void TKxDBGridTransferRun::RememberPosition() {
  // Restore tests the same flag, so the record number or the bookmark written here is the one it
  // reads back. A data set must be present.
  if (fSequenced) {
    fRecNo = fDataSet->RecNo();
  } else {
    fBookmark = fDataSet->GetBookmark();
  }
  fLeftCol = fGrid.LeftCol();
  fRemembered = true;
}

void TKxDBGridTransferRun::Detach() {
  // A position remembered earlier is kept, because collecting the rows may have moved the cursor
  // since.
  if (!fRemembered) RememberPosition();
  fGrid.BeginUpdate();
  // Set only after BeginUpdate has succeeded, so that Restore calls EndUpdate exactly when there
  // is a lock to release.
  fLocked = true;
  fGrid.SetDataSource(nullptr);
  fDetached = true;
}

void TKxDBGridTransferRun::Reattach() {
  if (!fDetached) return;
  // Cleared before the call, so a second Reattach from an error handler does nothing, even when
  // setting the source has thrown.
  fDetached = false;
  fGrid.SetDataSource(fSource);
}

void TKxDBGridTransferRun::Restore() {
  // Without a lock there is nothing to undo, and clearing the flag keeps a second call from
  // releasing the update lock twice.
  if (!fLocked) return;
  fLocked = false;
  try {
    if (fSequenced) {
      // Only a positive record number can be returned to; otherwise the cursor stays where the
      // copy left it.
      if (fRecNo > 0) fDataSet->SetRecNo(fRecNo);
    } else if (!fBookmark.empty() && fDataSet->BookmarkValid(fBookmark)) {
      fDataSet->GotoBookmark(fBookmark);
    }
    // The qualified call runs the base grid's SetLeftCol itself and passes by any override further
    // down.
    fGrid.TKVclCustomGrid::SetLeftCol(fLeftCol);
  } catch (...) {
    // The lock is released on this path too, or the grid would stay locked in its update.
    fGrid.EndUpdate();
    throw;
  }
  fGrid.EndUpdate();
}

void TKxDBGridTransferRun::StartProgress(const String& AText, int AMax) { StartProgressWaitWin(String(), AText, AMax, 0); }

void TKxDBGridTransferRun::StepProgress() { StepItWaitWin(); }

void TKxDBGridTransferRun::StopProgress() { WaitWinManager()->Stop(100); }

// ---- Clipboard by row IDs ----

void TKxDBGrid::SaveDataToClipboard(bool AWithQuestion, int ALimit) {
  TKxDBGridProfilerBracket profile(*this, u"SaveDataToClipboard");
  // Rows are found again by ID, so a grid over another kind of data set leaves the clipboard as it
  // is.
  if (!IsDataDataSetDriven()) return;
  TStringList ids;
  if (IsDataSetSequenced()) {
    SaveDataToClipboardSequenced(&ids, AWithQuestion, ALimit);
  } else {
    SaveDataToClipboardNotSequenced(&ids, AWithQuestion, ALimit);
  }
}

namespace {

// The ID variants of the clipboard copy and of the copy into a string list. AList nil: the
// clipboard; else the string list with AWithColumnHeading as SaveDataToStrings takes it.
void CopyByIds(TKxDBGrid& AGrid, bool ASequenced, TStrings* AIDs, bool AWithQuestion, int ALimit, TStrings* AList,
               int AWithColumnHeading, bool ASelectRowsAgain, bool AShowWaitWin) {
  TKxDBGridTransferRun run(AGrid, ASequenced);
  auto* data = dynamic_cast<TKxDataDataSet*>(run.DataSet());
  // Read before the data source is taken away. Without a selection beforehand, the clipboard copy
  // selects nothing afterwards.
  const bool hadSelection = AGrid.SelectedRows().Count() > 0;
  // A refusal returns before the cursor, the grid or the target has been touched.
  if (!TKxDBGridTransferRun::Confirm(AGrid, AWithQuestion, ALimit)) return;
  run.RememberPosition();
  AGrid.FillSortedStringsFromSelectedRows(AIDs);
  run.Detach();
  try {
    TStringList fields;
    try {
      String text;
      String line;
      // Called even when no heading is wanted, because it also fills the field list that
      // GetRowText works from.
      AGrid.GetTitleLine(line, &fields, data);
      const bool toClipboard = AList == nullptr;
      // The clipboard text always starts with the title line. For a list, 0 leaves it out, 2 asks
      // for the fields alone, and other values put the line before the rows.
      if (toClipboard || AWithColumnHeading != 0) {
        text += line;
        text += SKxCrLf;
      }
      // Heading mode 2 adds one list entry per field and reads no rows; the text built above is
      // dropped.
      if (!toClipboard && AWithColumnHeading == 2) {
        for (int i = 0; i < fields.Count(); ++i) AList->Add(fields.Get(i));
      } else {
        const bool progress = toClipboard || AShowWaitWin;
        if (progress) TKxDBGridTransferRun::StartProgress(String(SKxCopyProgress), AIDs->Count());
        try {
          for (int i = 0; i < AIDs->Count(); ++i) {
            // An ID that can no longer be found is left out of the text but still counts as a
            // progress step.
            if (data != nullptr && data->SeekID(AIDs->Get(i))) {
              AGrid.GetRowText(line, &fields, data);
              text += line;
              text += SKxCrLf;
            }
            if (progress) TKxDBGridTransferRun::StepProgress();
          }
        } catch (...) {
          if (progress) TKxDBGridTransferRun::StopProgress();
          throw;
        }
        if (progress) TKxDBGridTransferRun::StopProgress();
        if (toClipboard) {
          // Set once, after the last row was read, so an error in the loop leaves the former
          // clipboard content in place.
          Clipboard().SetAsText(text);
        } else {
          // The whole text is one list entry with line breaks inside, not one entry per row.
          AList->Add(text);
        }
      }
    } catch (...) {
      // The data source has to be back before the outer handler selects the rows again.
      run.Reattach();
      throw;
    }
    run.Reattach();
  } catch (...) {
    // An error while selecting again is swallowed here, so that the first error is the one that
    // reaches the caller.
    try {
      if (AList == nullptr ? hadSelection : ASelectRowsAgain) TKxDBGridTransferRun::SelectIdsAgain(AGrid, AIDs);
    } catch (...) {
    }
    run.Restore();
    throw;
  }
  try {
    // On the normal path an error in selecting again does reach the caller, but only after the
    // position is restored.
    if (AList == nullptr ? hadSelection : ASelectRowsAgain) TKxDBGridTransferRun::SelectIdsAgain(AGrid, AIDs);
  } catch (...) {
    run.Restore();
    throw;
  }
  run.Restore();
}

// The bookmark variants of the clipboard copy.
void CopyByBookmarks(TKxDBGrid& AGrid, bool ASequenced, bool AWithQuestion, int ALimit) {
  TKxDBGridTransferRun run(AGrid, ASequenced);
  TDataSet* dataSet = run.DataSet();
  const bool hadSelection = AGrid.SelectedRows().Count() > 0;
  if (!TKxDBGridTransferRun::Confirm(AGrid, AWithQuestion, ALimit)) return;
  Ref<IKxBookmarkList> bookmarks = CFxSpecializedCollectionsFactory::NewBookmarkList();
  run.RememberPosition();
  AGrid.FillSortedListFromSelectedRows(bookmarks);
  run.Detach();
  auto reselect = [&] {
    // Works from the list as the copy left it, so bookmarks deleted as invalid are not selected
    // again.
    if (!hadSelection) return;
    for (int i = 0; i < bookmarks->GetCount(); ++i)
      TBookmarkListHelper::SelectBookmark(AGrid.SelectedRows(), bookmarks->GetItem(i));
  };
  try {
    TStringList fields;
    try {
      String text;
      String line;
      AGrid.GetTitleLine(line, &fields, dataSet);
      text += line;
      text += SKxCrLf;
      TKxDBGridTransferRun::StartProgress(String(SKxCopyProgress), bookmarks->GetCount());
      try {
        int i = 0;
        while (i < bookmarks->GetCount()) {
          const TBookmark bookmark = bookmarks->GetItem(i);
          // The index moves on only after a valid bookmark, since Delete pulls the next one into
          // place i. With A, B and C where B is invalid, i goes 0, 1, 1, 2, and the three steps
          // match the count given to StartProgress.
          if (dataSet->BookmarkValid(bookmark)) {
            dataSet->GotoBookmark(bookmark);
            AGrid.GetRowText(line, &fields, dataSet);
            text += line;
            text += SKxCrLf;
            ++i;
          } else {
            bookmarks->Delete(i);
          }
          TKxDBGridTransferRun::StepProgress();
        }
      } catch (...) {
        TKxDBGridTransferRun::StopProgress();
        throw;
      }
      TKxDBGridTransferRun::StopProgress();
      Clipboard().SetAsText(text);
    } catch (...) {
      run.Reattach();
      throw;
    }
    run.Reattach();
    reselect();
  } catch (...) {
    run.Restore();
    throw;
  }
  run.Restore();
}

}  // namespace

void TKxDBGrid::SaveDataToClipboardSequenced(TStrings* AList, bool AWithQuestion, int ALimit) {
  // The null list chooses the clipboard; the heading mode and the two flags after it have no
  // effect then.
  CopyByIds(*this, true, AList, AWithQuestion, ALimit, nullptr, 1, false, true);
}

void TKxDBGrid::SaveDataToClipboardNotSequenced(TStrings* AList, bool AWithQuestion, int ALimit) {
  CopyByIds(*this, false, AList, AWithQuestion, ALimit, nullptr, 1, false, true);
}

// ---- Clipboard by bookmarks ----

void TKxDBGrid::SaveDataToClipboard2(bool AWithQuestion, int ALimit) {
  TKxDBGridProfilerBracket profile(*this, u"SaveDataToClipboard2");
  if (!IsDataSetDriven()) return;
  if (IsDataSetSequenced()) {
    SaveDataToClipboard2Sequenced(AWithQuestion, ALimit);
  } else {
    SaveDataToClipboard2NotSequenced(AWithQuestion, ALimit);
  }
}

void TKxDBGrid::SaveDataToClipboard2Sequenced(bool AWithQuestion, int ALimit) {
  CopyByBookmarks(*this, true, AWithQuestion, ALimit);
}

void TKxDBGrid::SaveDataToClipboard2NotSequenced(bool AWithQuestion, int ALimit) {
  CopyByBookmarks(*this, false, AWithQuestion, ALimit);
}

// ---- String list ----

void TKxDBGrid::SaveDataToStrings(bool AWithQuestion, int AWithColumnHeading, bool ASelectRowsAgain,
                                  bool AShowWaitWin, int ALimit, TStrings* AList) {
  TKxDBGridProfilerBracket profile(*this, u"SaveDataToStrings");
  if (AList == nullptr) return;
  // Cleared before the other checks, so a refused question or an unsuitable data set leaves an
  // empty list, not old text.
  AList->Clear();
  if (!IsDataDataSetDriven()) return;
  TStringList ids;
  if (IsDataSetSequenced()) {
    SaveDataToStringsSequenced(&ids, AWithQuestion, AWithColumnHeading, ASelectRowsAgain, AShowWaitWin, ALimit, AList);
  } else {
    SaveDataToStringsNotSequenced(&ids, AWithQuestion, AWithColumnHeading, ASelectRowsAgain, AShowWaitWin, ALimit,
                                  AList);
  }
}

void TKxDBGrid::SaveDataToStringsSequenced(TStrings* mList, bool AWithQuestion, int AWithColumnHeading,
                                           bool ASelectRowsAgain, bool AShowWaitWin, int ALimit, TStrings* AList) {
  // mList collects the row IDs, AList receives the text.
  CopyByIds(*this, true, mList, AWithQuestion, ALimit, AList, AWithColumnHeading, ASelectRowsAgain, AShowWaitWin);
}

void TKxDBGrid::SaveDataToStringsNotSequenced(TStrings* mList, bool AWithQuestion, int AWithColumnHeading,
                                              bool ASelectRowsAgain, bool AShowWaitWin, int ALimit, TStrings* AList) {
  CopyByIds(*this, false, mList, AWithQuestion, ALimit, AList, AWithColumnHeading, ASelectRowsAgain, AShowWaitWin);
}

// ---- One cell ----

void TKxDBGrid::CopyCellContentToClipboard() {
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return;
  // The pressed column goes first; the selected index is used only when no business column is
  // pressed.
  TKxColumn* column = dynamic_cast<TKxColumn*>(PressedCol());
  if (column == nullptr) {
    const int index = SelectedIndex();
    if (index < 0 || index >= Columns().Count()) return;
    column = Columns()[index];
  }
  String identifier = column->FieldName();
  if (!identifier.empty() && identifier[0] == u'$') {
    // The part between the first two dollar signs is the name: "$Price$Sum" gives "Price". Without
    // a second sign the whole rest is taken.
    const String rest = identifier.substr(1);
    identifier = rest.substr(0, rest.find(u'$'));
  } else if (identifier.empty() && column->ColExtender()->GetActive()) {
    // An active extender's column has no field name of its own, so its column ID stands in. If no
    // field bears that name, the text comes from the extender below.
    identifier = column->GetIdentificator();
  }
  if (identifier.empty()) return;
  String text;
  if (TField* field = dataSet->FindField(identifier)) {
    if (auto* numeric = dynamic_cast<TNumericField*>(field)) {
      text = KRLFloat::FormatFloat(TKxDBGridTransferRun::WithoutCommas(numeric->DisplayFormat()), field->AsFloat());
    } else {
      text = field->Text();
    }
  } else {
    TKxColExtender* extender = column->ColExtender();
    const String mask = extender->GetDisplayMask();
    // The mask is changed only for this one call and put back on both ways out, because the grid
    // draws its cells with the same extender.
    extender->SetDisplayMask(TKxDBGridTransferRun::WithoutCommas(mask));
    try {
      text = extender->GetDisplayValueAsString(dataSet);
    } catch (...) {
      extender->SetDisplayMask(mask);
      throw;
    }
    extender->SetDisplayMask(mask);
  }
  Clipboard().SetAsText(text);
}

}  // namespace kx
