/*
 * Gathers completed calls into statistics per method, then lists, sorts, regroups, saves and loads
 * them. An enter makes sure that an entry exists; a completed call adds its duration to that entry
 * and to a child entry under its caller. Entries sit in a TKxMethodsCollection, found by hash and
 * listed through one view per thread plus one for all threads. Coarser groupings come from
 * exporting one output into another that was freshly prepared. The functions at the end create
 * such outputs and dispose of them, except for those they return.
 */
#include "profiler/uProfilerOutputStatistics.h"

#include <algorithm>
#include <memory>

#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLFloats.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "profiler/uHelperTStream.h"
#include "profiler/uKRLWriteBufferedStream.h"

namespace kx {

namespace {

constexpr StringView kStatisticsUnit = u"uProfilerOutputStatistics";
constexpr StringView kSecondsFormat = u"#,##0.000000";
constexpr StringView kCountFormat = u"#,##0";
constexpr std::int32_t kFileBufferSize = 10240;

// Serves as a lookup table: sorted by text, and refusing a second entry with the same text, which
// is how a repeated hash is caught.
Ref<IKxStrings<std::int32_t>> NewSortedStrings() {
  Ref<IKxStrings<std::int32_t>> list = CFxCollectionsFactory<std::int32_t>::NewStrings();
  list->SetSorted(true);
  list->SetDuplicates(dupError);
  return list;
}

// Compares instead of subtracting, because a difference can overflow or wrap: for the unsigned
// thread ids 1 and 2 it would be 4294967295, while this gives -1.
template <typename T>
int CompareNumbers(T ALeft, T ARight) {
  return ALeft < ARight ? -1 : (ALeft > ARight ? 1 : 0);
}

// An entry is created at the first enter of its method, so it may have no completed call yet; it
// then counts as 0 instead of dividing by zero.
double TicksPerCall(const Ref<IKxMethodStatistics>& AStatistics) {
  const std::int32_t calls = AStatistics->GetNumberOfCalls();
  return calls == 0 ? 0 : static_cast<double>(AStatistics->GetSpendTime()) / calls;
}

void DisposeOf(const Ref<IInterface>& AObject) {
  if (AObject) As<IKxDisposable>(AObject)->Dispose();
}

// Disposes an output when the scope is left, also by an exception.
class TDisposeOnExit {
 public:
  // Refers to the caller's variable instead of holding a Ref of its own, so New can call the
  // disposal off by setting that variable to nullptr. The variable must be declared before this
  // object in order to outlive it.
  explicit TDisposeOnExit(Ref<IKxProfilerOutput>& AOutput) : fOutput(AOutput) {}
  TDisposeOnExit(const TDisposeOnExit&) = delete;
  TDisposeOnExit& operator=(const TDisposeOnExit&) = delete;
  ~TDisposeOnExit() {
    // The destructor may run while another exception is on its way, and a second one leaving it
    // would end the program.
    try {
      ::kx::Dispose<IKxProfilerOutput>::Now(fOutput);
    } catch (...) {
    }
  }

 private:
  Ref<IKxProfilerOutput>& fOutput;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxMethodStatistics

TKxMethodStatistics::TKxMethodStatistics(const Ref<IKxProfilerOutput>& AOwner,
                                         Ref<IKxProfilerMathodCallData> AMathodCallData, TKxOutputGroupBy AGroupBy)
    : fHashedData(std::move(AMathodCallData)), fGroupBy(AGroupBy) {
  Assert(static_cast<bool>(AOwner), kStatisticsUnit, __LINE__);
  fOwner = As<IKxProfilerOutputExportStatistics>(AOwner);
  // The child entries are created for this entry alone and are not the owner's entries for the
  // same methods, so this list may dispose of them.
  fChildrenCalls = MakeRef<TKxMethodsCollection>(AOwner, true);
}

TKxMethodStatistics::~TKxMethodStatistics() {
  try {
    TKxMethodStatistics::Dispose();
  } catch (...) {
  }
}

// The texts, GetCallers and the adding of child calls all go through fOwner, so none of them may
// be used after this.
void TKxMethodStatistics::Dispose() {
  fOwner = nullptr;
  ::kx::Dispose<IKxMethodsList>::Now(fChildrenCalls);
}

// A loaded file may carry a frequency of 0 (or less): there are no seconds to convert to, so the
// texts show the tick counts themselves instead of an infinite or undefined quotient.
String TKxMethodStatistics::SecondsText(double ATicks) {
  // With 10000 ticks a second, 25000 ticks are shown as 2.5 seconds with six decimals; with a
  // frequency of 0 the text is the count 25000 itself.
  const std::int64_t frequency = fOwner->GetPerformanceFrequency();
  if (frequency <= 0) return KRLFloat::FormatFloat(kCountFormat, ATicks);
  return KRLFloat::FormatFloat(kSecondsFormat, ATicks / static_cast<double>(frequency));
}

String TKxMethodStatistics::GetNumberOfCallsText() {
  return KRLFloat::FormatFloat(kCountFormat, static_cast<double>(fNumberOfCalls));
}

// Seconds per call: 30000 ticks in 3 calls at 10000 ticks a second give 1. The frequency must not
// be 0, as it is a divisor here.
double TKxMethodStatistics::AvgCall() {
  if (fNumberOfCalls == 0) return 0;
  const double frequency = static_cast<double>(fOwner->GetPerformanceFrequency());
  return static_cast<double>(fSpendTime) / frequency / static_cast<double>(fNumberOfCalls);
}

String TKxMethodStatistics::GetAvgCallText() {
  // Keeps a frequency of 0 or less away from AvgCall. SecondsText then gets the ticks per call and
  // shows them as a plain count.
  if (fOwner->GetPerformanceFrequency() <= 0)
    return SecondsText(fNumberOfCalls == 0 ? 0 : static_cast<double>(fSpendTime) / fNumberOfCalls);
  return KRLFloat::FormatFloat(kSecondsFormat, AvgCall());
}

// The area is looked up through the application context of the owning output, so that output must
// have been connected to one before a method text is asked for.
Ref<IKxProfilerArea> TKxMethodStatistics::GetProfilerArea() {
  const Ref<IKxApplicationContext> context = As<IKxAppContext>(fOwner)->GetAppContext();
  Assert(static_cast<bool>(context), kStatisticsUnit, __LINE__);
  const Ref<IKxProfilerACeController> controller = As<IKxProfilerACeController>(As<IKxProfilerACe>(context));
  return controller->FindArea(fHashedData->GetArea());
}

// An entry grouped by area and method can cover several classes, so the full area name stands
// where the class caption would be; grouped by area alone, the text ends there.
String TKxMethodStatistics::BuildMethodText() {
  const Ref<IKxProfilerArea> area = GetProfilerArea();
  switch (fGroupBy) {
    case ogbAreaClassMethod:
      return area->GetArea() + u"." + area->GetClassCaption(fHashedData) + u"." + area->GetMethodCaption(fHashedData);
    case ogbAreaMethod:
      return area->GetArea() + u"." + area->GetFullAreaName() + u"." + area->GetMethodCaption(fHashedData);
    case ogbArea:
      return area->GetArea() + u"." + area->GetFullAreaName();
  }
  AssertionFailure(StringView(), kStatisticsUnit, __LINE__);
}

String TKxMethodStatistics::GetMethodText() {
  // The text is built once and kept, which matters when sorting by method asks for it in every
  // comparison. An exception's message is kept in the same way, so a failed lookup shows up as the
  // text of that entry, does not stop the listing, and is not tried again.
  if (fDisplayMethod.empty()) {
    try {
      fDisplayMethod = BuildMethodText();
    } catch (const Exception& e) {
      fDisplayMethod = e.Message();
    }
  }
  return fDisplayMethod;
}

Ref<IKxMethodsList> TKxMethodStatistics::GetCallers() {
  const Ref<IKxMethodsList> owned = As<IKxMethodsList>(fOwner);
  const Ref<TKxMethodsCollection> callers = MakeRef<TKxMethodsCollection>(fOwner, false);
  const std::uint32_t hash = GetHash();
  // Callers are not recorded anywhere: an item is a caller if its child list holds this entry's
  // hash, so each request walks the owner's list. The result is built not to dispose of its items,
  // which still belong to the owner.
  for (std::int32_t i = 0, count = owned->GetCount(); i < count; ++i) {
    const Ref<IKxMethodStatistics> item = owned->GetItem(i);
    if (As<IKxMethodsListInternals>(item->GetChildrenCalls())->FindByHash(hash)) callers->Add(item);
  }
  return callers;
}

void TKxMethodStatistics::TakeMinimum(std::int64_t AValue, const Ref<IKxMethodData>& AEnterMD,
                                      const Ref<IKxMethodData>& AExitMD) {
  // A minimum of -1 means that no call has been counted yet, so the first duration is taken as it
  // is. Durations 7, 3 and 5 move it from -1 to 7, then to 3, where it stays. Of equally short
  // calls the first keeps its method data.
  if (fMinCall == -1 || (fMinCall >= 0 && AValue < fMinCall)) {
    fMinCall = AValue;
    fMinCallEnterMD = AEnterMD;
    fMinCallExitMD = AExitMD;
  }
}

void TKxMethodStatistics::AddCall(std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                                  const Ref<IKxMethodData>& AExitMD) {
  ++fNumberOfCalls;
  fSpendTime += ADuration;
  TakeMinimum(ADuration, AEnterMD, AExitMD);
  // Strictly greater, so of equally long calls the first one keeps its enter and exit data.
  if (ADuration > fMaxCall) {
    fMaxCall = ADuration;
    fMaxCallEnterMD = AEnterMD;
    fMaxCallExitMD = AExitMD;
  }
}

// The child entry counts only the time spent under this caller. If B runs 40 ticks under A and 60
// under C, B's own entry holds 100, while the child entries for B hold 40 in A and 60 in C.
void TKxMethodStatistics::AddChildCall(const Ref<IKxMethodStatistics>& AChild, std::int64_t ADuration) {
  Assert(static_cast<bool>(AChild), kStatisticsUnit, __LINE__);
  const Ref<IKxMethodsListInternals> children = As<IKxMethodsListInternals>(fChildrenCalls);
  Ref<IKxMethodStatistics> item = children->FindByHash(AChild->GetHash());
  if (!item) {
    item = fOwner->CreateStatistics(AChild->GetMethodCallData(), AChild->GetGroupBy());
    children->Add(item);
  }
  fChildrenSpendTime += ADuration;
  // Child entries keep totals but no method data, hence the two nulls.
  As<IKxMethodStatisticsInternals>(item)->AddCall(ADuration, nullptr, nullptr);
}

// Adds up the totals only; the child lists are folded in by MergeChildren. Merging 1 call of 5
// ticks into 2 calls of 10 and 20 gives 3 calls, 35 ticks, a minimum of 5 and a maximum of 20.
void TKxMethodStatistics::Merge(const Ref<IKxMethodStatistics>& AStatistics) {
  Assert(static_cast<bool>(AStatistics), kStatisticsUnit, __LINE__);
  fNumberOfCalls += AStatistics->GetNumberOfCalls();
  fSpendTime += AStatistics->GetSpendTime();
  // A statistics without calls has no minimum to offer.
  if (AStatistics->GetMinCall() >= 0) TakeMinimum(AStatistics->GetMinCall(), nullptr, nullptr);
  if (AStatistics->GetMaxCall() > fMaxCall) fMaxCall = AStatistics->GetMaxCall();
}

void TKxMethodStatistics::MergeChild(const Ref<IKxMethodStatistics>& AChild, TKxOutputGroupBy AGroupBy) {
  Assert(static_cast<bool>(AChild), kStatisticsUnit, __LINE__);
  const Ref<IKxMethodsListInternals> children = As<IKxMethodsListInternals>(fChildrenCalls);
  // The hash is taken under the target grouping, not the one the child was collected with. That is
  // what lets children differing only in class meet in one item when grouping by area and method.
  Ref<IKxMethodStatistics> item = children->FindByHash(AChild->GetMethodCallData()->GetHash(AGroupBy));
  if (!item) {
    item = fOwner->CreateStatistics(AChild->GetMethodCallData(), AGroupBy);
    children->Add(item);
  }
  fChildrenSpendTime += AChild->GetSpendTime();
  As<IKxMethodStatisticsInternals>(item)->Merge(AChild);
}

void TKxMethodStatistics::MergeChildren(const Ref<IKxMethodStatistics>& AStatistics, TKxOutputGroupBy AGroupBy) {
  Assert(static_cast<bool>(AStatistics), kStatisticsUnit, __LINE__);
  const Ref<IKxMethodsList> children = AStatistics->GetChildrenCalls();
  for (std::int32_t i = 0, count = children->GetCount(); i < count; ++i) MergeChild(children->GetItem(i), AGroupBy);
}

// ReadData takes the fields in exactly this order, and no field is labelled, so a change on one
// side needs the same change on the other and a new DataVersion.
void TKxMethodStatistics::WriteData(TStream& AStream) {
  TStreamHelper::WriteByte(AStream, DataVersion);
  As<IKxProfilerStream>(fHashedData)->WriteData(AStream);
  TStreamHelper::WriteInt32(AStream, fNumberOfCalls);
  TStreamHelper::WriteInt64(AStream, fSpendTime);
  TStreamHelper::WriteInt64(AStream, fMinCall);
  TStreamHelper::WriteInt64(AStream, fMaxCall);
  As<IKxProfilerStream>(fChildrenCalls)->WriteData(AStream);
  TStreamHelper::WriteInt64(AStream, fChildrenSpendTime);
  TStreamHelper::WriteByte(AStream, fGroupBy);
}

void TKxMethodStatistics::ReadData(TStream& AStream) {
  CFxProfilerFunc::CheckDataVersion(TStreamHelper::ReadByte(AStream), DataVersion);
  // Fills the existing call data object in place, so an entry that is to be read needs one that no
  // other entry shares.
  As<IKxProfilerStream>(fHashedData)->ReadData(AStream);
  fNumberOfCalls = TStreamHelper::ReadInt32(AStream);
  fSpendTime = TStreamHelper::ReadInt64(AStream);
  fMinCall = TStreamHelper::ReadInt64(AStream);
  fMaxCall = TStreamHelper::ReadInt64(AStream);
  As<IKxProfilerStream>(fChildrenCalls)->ReadData(AStream);
  fChildrenSpendTime = TStreamHelper::ReadInt64(AStream);
  // Replaces the grouping given to the constructor. It comes last in the data, so an entry must be
  // read to the end before it is put into a list by its hash.
  fGroupBy = static_cast<TKxOutputGroupBy>(TStreamHelper::ReadByte(AStream));
}

// ---------------------------------------------------------------------------------------------
// TKxMethodsCollection

TKxMethodsCollection::TKxMethodsCollection(const Ref<IKxProfilerOutput>& AOwner, bool ACanDisposeMethods)
    : fKeys(NewSortedStrings()),
      fHashList(NewSortedStrings()),
      fOwner(As<IKxProfilerOutputExport>(AOwner)),
      fCanDisposeMethods(ACanDisposeMethods) {
  // A position of -1 only creates the key, so even an empty list has a view that can be selected.
  AddToView(String(SProfilerAllThreadKey), -1);
  fSelectKeys = fKeys->IndexOf(String(SProfilerAllThreadKey));
}

TKxMethodsCollection::~TKxMethodsCollection() {
  try {
    TKxMethodsCollection::Dispose();
  } catch (...) {
  }
}

void TKxMethodsCollection::Dispose() {
  // Moving the items out first leaves the list empty while they are disposed of, and a second
  // Dispose finds none to dispose of again.
  std::vector<Ref<IKxMethodStatistics>> methods = std::move(fMethods);
  fMethods.clear();
  if (fCanDisposeMethods)
    for (const Ref<IKxMethodStatistics>& item : methods) DisposeOf(item);
  // Without a selected key there is no view, so GetCount returns 0 and GetItem throws.
  fSelectKeys = -1;
  if (fKeys) fKeys->Clear();
  fViews.clear();
  if (fHashList) fHashList->Clear();
  fOwner = nullptr;
}

// Enters AKey with an empty view when it is missing; appends APosition unless it is negative.
void TKxMethodsCollection::AddToView(const String& AKey, std::int32_t APosition) {
  // The keys are kept sorted while new views go to the end of fViews, so a key's place says
  // nothing about its view; the index is stored as the key's data value.
  std::int32_t view = 0;
  if (!fKeys->TryGetValue(AKey, view)) {
    view = static_cast<std::int32_t>(fViews.size());
    fViews.emplace_back();
    fKeys->AddData(AKey, view);
  }
  if (APosition >= 0) fViews[static_cast<std::size_t>(view)].push_back(APosition);
}

// Goes from the selected place in fKeys through its data value to the view. An index outside the
// keys gives null, which GetCount and Sort treat as nothing to show.
std::vector<std::int32_t>* TKxMethodsCollection::SelectedView() {
  if (fSelectKeys < 0 || fSelectKeys >= fKeys->GetCount()) return nullptr;
  return &fViews[static_cast<std::size_t>(fKeys->GetDataValue(fSelectKeys))];
}

// Views and the hash list refer to an entry by its position in fMethods, so that vector must only
// grow and never be reordered. A third entry, of thread 7, gets position 2, which is entered under
// its hash, in the view of all threads and in that of Thread_7. The views are not sorted again
// here.
void TKxMethodsCollection::Add(const Ref<IKxMethodStatistics>& AStatistics) {
  Assert(static_cast<bool>(AStatistics), kStatisticsUnit, __LINE__);
  const auto position = static_cast<std::int32_t>(fMethods.size());
  // The hash list refuses a duplicate before anything is entered.
  fHashList->AddData(UIntToStr(AStatistics->GetHash()), position);
  fMethods.push_back(AStatistics);
  AddToView(String(SProfilerAllThreadKey), position);
  AddToView(Format(u"Thread_%d", {static_cast<std::int32_t>(AStatistics->GetMethodCallData()->GetThreadID())}),
            position);
}

// Searches all entries whichever view is selected, unlike GetCount and GetItem; the collecting of
// calls depends on that.
Ref<IKxMethodStatistics> TKxMethodsCollection::FindByHash(std::uint32_t AHash) {
  std::int32_t position = 0;
  if (!fHashList->TryGetValue(UIntToStr(AHash), position)) return nullptr;
  return fMethods[static_cast<std::size_t>(position)];
}

std::int32_t TKxMethodsCollection::GetCount() {
  const std::vector<std::int32_t>* view = SelectedView();
  return view ? static_cast<std::int32_t>(view->size()) : 0;
}

Ref<IKxMethodStatistics> TKxMethodsCollection::GetItem(std::int32_t AIndex) {
  const std::vector<std::int32_t>* view = SelectedView();
  if (!view || AIndex < 0 || static_cast<std::size_t>(AIndex) >= view->size()) throw EListError(SListIndexError, {AIndex});
  // Two steps: the index picks a place in the view, and the number found there is the position in
  // fMethods. With a view of 2, 0, 1, index 0 returns the third entry added.
  return fMethods[static_cast<std::size_t>((*view)[static_cast<std::size_t>(AIndex)])];
}

// Choosing the current field again flips the direction; a different field starts ascending.
void TKxMethodsCollection::ToggleSort(TKxSortField ASortField) {
  if (ASortField == fSortField) {
    fSortOrder = fSortOrder == soAscending ? soDescending : soAscending;
  } else {
    fSortOrder = soAscending;
    fSortField = ASortField;
  }
  Sort();
}

void TKxMethodsCollection::SetSortSettings(TKxSortSettings ASettings) {
  fSortField = ASettings.SortField;
  fSortOrder = ASettings.SortOrder;
  Sort();
}

// Sorting touches the selected view only, so a newly chosen one has to be sorted now. The index is
// checked later, in SelectedView.
void TKxMethodsCollection::SetSelectedKey(std::int32_t AIndex) {
  fSelectKeys = AIndex;
  Sort();
}

Ref<IKxStrings<std::int32_t>> TKxMethodsCollection::GetKeys() {
  Ref<IKxStrings<std::int32_t>> keys = CFxCollectionsFactory<std::int32_t>::NewStrings();
  // The data value is the key's place in fKeys, which is what SetSelectedKey expects, so it still
  // fits if the caller reorders the copy.
  for (std::int32_t i = 0, count = fKeys->GetCount(); i < count; ++i) keys->AddData(fKeys->GetString(i), i);
  return keys;
}

int TKxMethodsCollection::CompareItems(std::int32_t L, std::int32_t R) {
  const Ref<IKxMethodStatistics>& left = fMethods[static_cast<std::size_t>(L)];
  const Ref<IKxMethodStatistics>& right = fMethods[static_cast<std::size_t>(R)];
  int result = 0;
  switch (fSortField) {
    case sfUnknown:
      break;
    case sfMethod:
      result = AnsiCompareText(left->GetMethodText(), right->GetMethodText());
      break;
    case sfWithChildren:
      // The numeric fields are compared right against left, so ascending order puts the largest
      // first: with 50 on the left and 20 on the right the result is -1 and the 50 leads. Only the
      // method text runs from low to high.
      result = CompareNumbers(right->GetSpendTime(), left->GetSpendTime());
      break;
    case sfWithoutChildren:
      result = CompareNumbers(right->GetSpendTimeWithoutChildren(), left->GetSpendTimeWithoutChildren());
      break;
    case sfNumberOfCalls:
      result = CompareNumbers(right->GetNumberOfCalls(), left->GetNumberOfCalls());
      break;
    case sfMinCall:
      result = CompareNumbers(right->GetMinCall(), left->GetMinCall());
      break;
    case sfMaxCall:
      result = CompareNumbers(right->GetMaxCall(), left->GetMaxCall());
      break;
    case sfAvgCall:
      // By the number: compared as texts, an average of 9 s would sort before one of 10 s. The
      // items of one list share their owner's frequency, so ticks a call compare alike.
      result = CompareNumbers(TicksPerCall(right), TicksPerCall(left));
      break;
    case sfThread:
      result = CompareNumbers(right->GetMethodCallData()->GetThreadID(), left->GetMethodCallData()->GetThreadID());
      break;
  }
  return fSortOrder == soDescending ? -result : result;
}

void TKxMethodsCollection::Sort() {
  if (fSortField == sfUnknown) return;
  std::vector<std::int32_t>* view = SelectedView();
  if (!view) return;
  // Moves the positions inside the view and leaves fMethods as it is, so the hash list stays
  // valid. The comparison must be strictly less than 0, since std::sort requires that no element
  // precede itself. Entries that compare equal may end up in either order.
  std::sort(view->begin(), view->end(), [this](std::int32_t L, std::int32_t R) { return CompareItems(L, R) < 0; });
}

void TKxMethodsCollection::WriteData(TStream& AStream) {
  TStreamHelper::WriteByte(AStream, DataVersion);
  TStreamHelper::WriteInt32(AStream, static_cast<std::int32_t>(fMethods.size()));
  // Goes through fMethods and not the view, so all entries are written in the order they were
  // added, whatever key or sorting is selected. Each entry writes its child list through this same
  // method.
  for (const Ref<IKxMethodStatistics>& item : fMethods) As<IKxProfilerStream>(item)->WriteData(AStream);
}

void TKxMethodsCollection::ReadData(TStream& AStream) {
  CFxProfilerFunc::CheckDataVersion(TStreamHelper::ReadByte(AStream), DataVersion);
  const std::int32_t count = TStreamHelper::ReadInt32(AStream);
  const Ref<IKxProfilerOutputExportStatistics> owner = As<IKxProfilerOutputExportStatistics>(fOwner);
  for (std::int32_t i = 0; i < count; ++i) {
    // An empty placeholder that the entry's ReadData overwrites, as it does the grouping passed
    // below. It is created anew in each round because the entry goes on using it.
    const Ref<IKxProfilerMathodCallData> callData = MakeRef<TKxProfilerMathodCallData>(u"", u"", u"", 0);
    const Ref<IKxMethodStatistics> item = owner->CreateStatistics(callData, ogbAreaClassMethod);
    try {
      As<IKxProfilerStream>(item)->ReadData(AStream);
      // Must follow ReadData, since the hash and the thread view come from the data just read. A
      // hash that is already in the list raises an error and ends the loading.
      Add(item);
    } catch (...) {
      // Not in the list yet, so nothing else would dispose of it.
      DisposeOf(item);
      throw;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TKxProfilerOutputStatistics

TKxProfilerOutputStatistics::TKxProfilerOutputStatistics()
    : fMethodsCalls(MakeRef<TKxMethodsCollection>(Ref<IKxProfilerOutput>(static_cast<IKxProfilerOutputExportStatistics*>(this)), true)) {}

TKxProfilerOutputStatistics::~TKxProfilerOutputStatistics() {
  try {
    ::kx::Dispose<IKxMethodsList>::Now(fMethodsCalls);
  } catch (...) {
  }
}

void TKxProfilerOutputStatistics::Dispose() {
  TKxProfilerOutputStack::Dispose();
  ::kx::Dispose<IKxMethodsList>::Now(fMethodsCalls);
}

Ref<IKxMethodsList> TKxProfilerOutputStatistics::Methods() {
  Assert(static_cast<bool>(fMethodsCalls), kStatisticsUnit, __LINE__);
  return fMethodsCalls;
}

void TKxProfilerOutputStatistics::Add(const Ref<IKxMethodStatistics>& AStatistics) {
  As<IKxMethodsListInternals>(Methods())->Add(AStatistics);
}

Ref<IKxMethodStatistics> TKxProfilerOutputStatistics::FindByHash(std::uint32_t AHash) {
  return As<IKxMethodsListInternals>(Methods())->FindByHash(AHash);
}

Ref<IKxMethodStatistics> TKxProfilerOutputStatistics::ItemOf(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                             TKxOutputGroupBy AGroupBy) {
  return FindByHash(ACallData->GetHash(AGroupBy));
}

// The entry is made at the enter and not at the exit because a child completes before its caller,
// and AddCompletedCall needs the caller's entry by then.
void TKxProfilerOutputStatistics::OnEnter(const Ref<IKxProfilerMathodCallData>& ACallData) {
  EnsureStatistics(ACallData, ogbAreaClassMethod);
}

void TKxProfilerOutputStatistics::OnCallCompleted(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                  const Ref<IKxStackRecord>& AParent, std::int64_t ADuration,
                                                  const Ref<IKxMethodData>& AEnterMD,
                                                  const Ref<IKxMethodData>& AExitMD) {
  AddCompletedCall(ACallData, ogbAreaClassMethod, AParent, ADuration, AEnterMD, AExitMD);
}

void TKxProfilerOutputStatistics::EnsureStatistics(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                   TKxOutputGroupBy AGroupBy) {
  // Init must have supplied a frequency before the first enter is replayed or another output is
  // exported into this one.
  Assert(GetPerformanceFrequency() > 0, SProfilerOutputNotInitialized, kStatisticsUnit, __LINE__);
  if (!ItemOf(ACallData, AGroupBy)) Add(CreateStatistics(ACallData, AGroupBy));
}

// Does not put the entry into any list. The caller does that: EnsureStatistics into the method
// list, AddChildCall and MergeChild into a child list, and the reader once the data is loaded.
Ref<IKxMethodStatistics> TKxProfilerOutputStatistics::CreateStatistics(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                                      TKxOutputGroupBy AGroupBy) {
  return MakeRef<TKxMethodStatistics>(Ref<IKxProfilerOutput>(static_cast<IKxProfilerOutputExportStatistics*>(this)),
                                      ACallData, AGroupBy);
}

void TKxProfilerOutputStatistics::AddCompletedCall(const Ref<IKxProfilerMathodCallData>& ACallData,
                                                   TKxOutputGroupBy AGroupBy, const Ref<IKxStackRecord>& AParent,
                                                   std::int64_t ADuration, const Ref<IKxMethodData>& AEnterMD,
                                                   const Ref<IKxMethodData>& AExitMD) {
  const Ref<IKxMethodStatistics> statistics = ItemOf(ACallData, AGroupBy);
  // A completed call must have had its entry made by OnEnter, or by ExitProc for an exit without
  // an enter.
  if (!statistics) throw EProfiler(SProfilerDataConsistency);
  As<IKxMethodStatisticsInternals>(statistics)->AddCall(ADuration, AEnterMD, AExitMD);
  // The same duration is counted twice on purpose: in the method's own entry and in the caller's
  // child entry. A call of 40 ticks from A to B adds 40 to B and 40 to B below A; A's own time
  // grows only when A completes.
  if (AParent) {
    const Ref<IKxMethodStatistics> parent = ItemOf(AParent->GetMethodCallData(), AGroupBy);
    Assert(static_cast<bool>(parent), kStatisticsUnit, __LINE__);
    As<IKxMethodStatisticsInternals>(parent)->AddChildCall(statistics, ADuration);
  }
}

// Does not create the target, so EnsureStatistics has to be called with the same grouping first.
void TKxProfilerOutputStatistics::MergeStatistics(const Ref<IKxMethodStatistics>& AStatistics,
                                                  TKxOutputGroupBy AGroupBy) {
  const Ref<IKxMethodStatistics> target = ItemOf(AStatistics->GetMethodCallData(), AGroupBy);
  if (!target) throw EProfiler(SProfilerDataConsistency);
  As<IKxMethodStatisticsInternals>(target)->Merge(AStatistics);
}

// Several source entries can meet in one target. Grouped by area and method, TFoo.Run with 2 calls
// and 30 ticks and TBar.Run with 1 call and 10 ticks, same area and thread, become one entry with
// 3 calls and 40 ticks. The source is read through its selected view and stays unchanged.
void TKxProfilerOutputStatistics::ExportStatistics(const Ref<IKxProfilerOutput>& ADestination,
                                                   TKxOutputGroupBy AGroupBy) {
  const Ref<IKxProfilerOutputExportStatistics> destination = As<IKxProfilerOutputExportStatistics>(ADestination);
  Assert(static_cast<bool>(destination), kStatisticsUnit, __LINE__);
  const Ref<IKxMethodsList> methods = Methods();
  const std::int32_t count = methods->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxMethodStatistics> statistics = methods->GetItem(i);
    destination->EnsureStatistics(statistics->GetMethodCallData(), AGroupBy);
    destination->MergeStatistics(statistics, AGroupBy);
  }
  const Ref<IKxMethodsListInternals> targets = As<IKxMethodsListInternals>(destination);
  // The second pass folds in the child lists; the first has already created a target for each
  // entry visited here. It uses the same count and grouping, so a missing target means that the
  // two passes disagree.
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxMethodStatistics> statistics = methods->GetItem(i);
    const Ref<IKxMethodStatistics> target = targets->FindByHash(statistics->GetMethodCallData()->GetHash(AGroupBy));
    Assert(static_cast<bool>(target), kStatisticsUnit, __LINE__);
    As<IKxMethodStatisticsInternals>(target)->MergeChildren(statistics, AGroupBy);
  }
}

void TKxProfilerOutputStatistics::WriteData(TStream& AStream) {
  TStreamHelper::WriteByte(AStream, DataVersion);
  // Written ahead of the entries because their tick counts can be turned into seconds only with
  // the frequency they were measured at.
  TStreamHelper::WriteInt64(AStream, GetPerformanceFrequency());
  As<IKxProfilerStream>(Methods())->WriteData(AStream);
}

void TKxProfilerOutputStatistics::ReadData(TStream& AStream) {
  const TKxProfilerDataVersion version = TStreamHelper::ReadByte(AStream);
  CFxProfilerFunc::CheckDataVersion(version, DataVersion);
  // An older file has no frequency: the one the output was prepared with stays.
  if (version == 2) SetPerformanceFrequency(TStreamHelper::ReadInt64(AStream));
  As<IKxProfilerStream>(Methods())->ReadData(AStream);
}

// ---------------------------------------------------------------------------------------------
// CFxProfilerOutputStatistic

Ref<IKxProfilerOutput> CFxProfilerOutputStatistic::New(const Ref<IKxProfilingHandler>& AProfilerHandler) {
  const Ref<TKxProfilerOutputStatistics> made = MakeRef<TKxProfilerOutputStatistics>();
  Ref<IKxProfilerOutput> output(static_cast<IKxProfilerOutputExportStatistics*>(made.get()));
  // Covers an exception from PrepareOutput: the half prepared output is then disposed of before
  // the exception leaves.
  TDisposeOnExit onFailure(output);
  AProfilerHandler->PrepareOutput(output);
  Ref<IKxProfilerOutput> result = output;
  output = nullptr;  // prepared: handed over undisposed
  return result;
}

void CFxProfilerOutputStatistic::WriteGrouping(const Ref<IKxProfilingHandler>& AProfilerHandler,
                                               const Ref<IKxExportStatistics>& ASource, TStream& AStream,
                                               TKxOutputGroupBy AGroupBy) {
  // Each grouping gets an output of its own, which lives only until its data is written; the
  // source can then serve the next grouping.
  Ref<IKxProfilerOutput> output = New(AProfilerHandler);
  TDisposeOnExit disposer(output);
  ASource->ExportStatistics(output, AGroupBy);
  As<IKxProfilerStream>(output)->WriteData(AStream);
}

void CFxProfilerOutputStatistic::SaveToFile(const Ref<IKxProfilingHandler>& AProfilerHandler,
                                            const String& AFileName) {
  TFileStream stream(AFileName, fmCreate);
  TStreamHelper::WriteUTF8String(stream, SProfilerFileHeader);
  {
    Ref<IKxProfilerOutput> output = New(AProfilerHandler);
    TDisposeOnExit disposer(output);
    // The file holds three outputs without labels, from the finest grouping to the coarsest.
    // Readers tell them apart by position only, so this order is part of the format.
    As<IKxExportStatistics>(AProfilerHandler)->ExportStatistics(output, ogbAreaClassMethod);
    As<IKxProfilerStream>(output)->WriteData(stream);
    // The coarser groupings are derived from the output just written and not from the handler
    // again, so all three sections rest on the same collected calls.
    const Ref<IKxExportStatistics> source = As<IKxExportStatistics>(output);
    WriteGrouping(AProfilerHandler, source, stream, ogbAreaMethod);
    WriteGrouping(AProfilerHandler, source, stream, ogbArea);
  }
  TStreamHelper::WriteUTF8String(stream, SProfilerFileTrailer);
}

void CFxProfilerOutputStatistic::SaveOutputsToFile(const TKxProfilerFileOutputs& AOutputs, const String& AFileName) {
  TKRLWriteBufferedStream stream(kFileBufferSize, new TFileStream(AFileName, fmCreate | fmShareDenyWrite));
  TStreamHelper::WriteUTF8String(stream, SProfilerFileHeader);
  // The outputs are written in the order of the container, which must be the order in which
  // LoadFromFile fills it.
  for (const Ref<IKxProfilerOutput>& output : AOutputs) As<IKxProfilerStream>(output)->WriteData(stream);
  TStreamHelper::WriteUTF8String(stream, SProfilerFileTrailer);
  // Comes after the trailer, so that the last buffered bytes reach the file as well.
  stream.Flush();
}

TKxProfilerFileOutputs CFxProfilerOutputStatistic::LoadFromFile(const Ref<IKxProfilingHandler>& AProfilerHandler,
                                                                const String& AFileName) {
  TMemoryStream stream;
  stream.LoadFromFile(AFileName);
  const String notProfilerData = Format(SProfilerFileNotProfilerData, {AFileName});
  // Tested before any output is created, so a foreign file is turned away with nothing to clean
  // up.
  if (TStreamHelper::ReadUTF8String(stream) != SProfilerFileHeader) throw EProfiler(notProfilerData);
  TKxProfilerFileOutputs outputs;
  try {
    for (Ref<IKxProfilerOutput>& output : outputs) {
      output = New(AProfilerHandler);
      // Each output starts reading where the one before stopped, so all of them share the one
      // stream and have to be read in sequence.
      As<IKxProfilerStream>(output)->ReadData(stream);
    }
    // Finding the trailer exactly here shows that the outputs used up the data as it was written;
    // a file with missing or extra data in between is refused.
    if (TStreamHelper::ReadUTF8String(stream) != SProfilerFileTrailer) throw EProfiler(notProfilerData);
  } catch (...) {
    // Loading may stop at any output, so this goes over finished ones, a partly read one and slots
    // not yet filled.
    DisposeProfilerFileOutputs(outputs);
    throw;
  }
  return outputs;
}

void DisposeProfilerFileOutputs(TKxProfilerFileOutputs& AOutputs) {
  for (Ref<IKxProfilerOutput>& output : AOutputs) {
    // The try block sits inside the loop so that a failure with one output does not keep the rest
    // from being disposed of, nor replace the exception LoadFromFile is about to pass on.
    try {
      ::kx::Dispose<IKxProfilerOutput>::Now(output);
    } catch (...) {
    }
  }
}

}  // namespace kx
