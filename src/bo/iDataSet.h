// What the expression evaluators, the controls and the framework's datasets share about a
// dataset: the dataset exception and the data-protection exceptions, the evaluator's record of a
// field value and the dataset as the evaluator sees it, the data-protection interface of a
// dataset with the accessibility test the controls and field texts ask, the bookmark that
// holds an object reference, the data link that can be switched off and the list of bookmarks.
// The data-protection interface is declared here beside the rest, so that one header gives the
// controls and the datasets everything they exchange about a dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The framework's dataset exception.
KX_EXCEPTION_CLASS(EKxDataSetException, Exception);
// Raised when data protection hides a field from the user; the evaluators and the roll edits
// catch it apart from other errors.
KX_EXCEPTION_CLASS(EDataProtection, Exception);
KX_EXCEPTION_CLASS(EDataProtection_CannotRead, EDataProtection);

inline constexpr StringView SKxBookmarkSizeMismatch = u"Dáta bookmarku nemajú zodpovedajúcu veľkosť.";

// One field value in the form the expression evaluators consume.
struct TFieldToEvaluatorData {
  TFieldType DataType = ftUnknown;
  std::int64_t DataInt = 0;
  double DataDouble = 0;
  String DataString;
  bool DataBoolean = false;

  // The record of a field's present value, taken from the field as it is (no masking): text
  // kinds as text, integer kinds as integer, Boolean, float kinds as float, date kinds as text
  // and float; any other type, and a nil field, give the empty record (type ftUnknown).
  static TFieldToEvaluatorData FromField(const TField* AField);
  void Clear();
};

// The dataset as the expression evaluator sees it.
class IKxDataSetToEvaluator : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BEBF2688-BA69-4B4D-86DF-A0BEFAFC2970}");
  // The evaluator record of the field of that name in the current row; the empty record (type
  // ftUnknown) when the dataset has no such field.
  virtual TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) = 0;
  // The field's display text as the user may see it; empty when there is no such field.
  virtual String GetFieldDisplayText(const String& AFieldName) = 0;
};

// A dataset whose fields data protection may hide; a dataset without it protects nothing.
class IKxDatasetDataProtection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A54437EE-83C5-4434-924E-74373704A03A}");
  virtual bool Accessible(const String& AFieldName, const String& AObjectLinkField) = 0;
  virtual bool AccessibleByField(TField* AField) = 0;
};

// Whether the user may see the field: true when the dataset is nil or does not offer
// IKxDatasetDataProtection (the absence of protection means access), else its answer.
bool DataProtectionAccessible(TDataSet* ADataSet, TField* AField);
bool DataProtectionAccessible(TDataSet* ADataSet, const String& AFieldName, const String& AObjectLinkField);

// A data link that can be switched off: no notice reaches its control until it is switched on
// again, which replays the present record and editing state. The framework's field and record
// links answer it without counting; the owning control frees its link.
class IKxDataSetDataLink : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B041F830-D1D1-4302-B4F7-E83381D577ED}");
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool AValue) = 0;
};

// Bookmarks as the platform's data sets produce them; the list does not interpret its entries.
class TKxBookmarks : public TObject {
 public:
  using TComparison = std::function<int(const TBookmark& Left, const TBookmark& Right)>;
  String ClassName() const override { return u"TKxBookmarks"; }
  int Add(TBookmark ABookmark);
  int Count() const { return static_cast<int>(fItems.size()); }
  // EListError "List index out of bounds (%d)" out of range.
  const TBookmark& operator[](int AIndex) const;
  void Delete(int AIndex);
  void Clear() { fItems.clear(); }
  // Sorts by AComparison (negative, zero or positive, as Left comes before, with or after Right).
  void Sort(const TComparison& AComparison);

 private:
  std::vector<TBookmark> fItems;
};

struct CFxBookmark {
  // The object reference held in a bookmark of exactly 8 bytes; any other length raises
  // EKxDataSetException "Dáta bookmarku nemajú zodpovedajúcu veľkosť.".
  static TObject* BookmarkToObject(const TBookmark& AInput);
};

}  // namespace kx
