/*
 * Keeps a dataset of rows in step with the dataset of their header object. A change of the header
 * link reaches HeaderChanged and then SetHeaderDataSet, which registers this dataset and its two
 * handlers with the new header and takes them away from the old one. From then on the header's
 * posts, cancels and notifications drive the rows, while edits, inserts and deletes of rows drive
 * the header through EditHeader and UpdateHeaderFields. GetRowsCollection is the common source of
 * the header's rows for filling, inserting, hiding and cancelling, and it needs a header dataset.
 */
#include "data/uKxNotPositionedRowsObjectDataSet.h"

#include "app/uSimpleIOC.h"
#include "bo/iBusinessServices.h"
#include "bo/uDbUtil.h"
#include "core/uKxError.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

namespace {

// The static lives inside the function, so it is constructed at the first call and does not depend
// on the order in which other static objects are initialized. It is nil until
// InitializeNotPositionedRowsObjectDataSet stores a container.
Ref<IKxSimpleIOC>& HeaderLinkContainer() {
  static Ref<IKxSimpleIOC> container;
  return container;
}

Ref<IInterface> NewHeaderDataLink() {
  return Ref<IInterface>(static_cast<IKxHeaderDataLink*>(new TKxHeaderDataLink()));
}

// doNoSoftValidate for as long as it lives, whatever ends its scope.
class TSoftValidationSuppressed {
 public:
  explicit TSoftValidationSuppressed(TKxDataDataSet* ADataSet) : fDataSet(ADataSet) { Change(true); }
  // The option is cleared without looking at its earlier value, so an object of this class may be
  // made only while doNoSoftValidate is off; HeaderBeforePost checks that first.
  ~TSoftValidationSuppressed() { Change(false); }
  // A copy would clear the option at its own end, while the first object still relies on it.
  TSoftValidationSuppressed(const TSoftValidationSuppressed&) = delete;
  TSoftValidationSuppressed& operator=(const TSoftValidationSuppressed&) = delete;

 private:
  void Change(bool AOn) {
    TKxDataDataSetOptions options = fDataSet->Options();
    if (AOn)
      options.Include(doNoSoftValidate);
    else
      options.Exclude(doNoSoftValidate);
    fDataSet->SetOptions(options);
  }
  TKxDataDataSet* fDataSet;
};

// The platform's own Modified flag of a dataset that is no framework dataset.
struct TModifiedFlagAccess : TDataSet {
  using TDataSet::SetModified;
};

}  // namespace

// ---- TKxHeaderDataLink

HRESULT TKxHeaderDataLink::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AObj == nullptr) return E_NOINTERFACE;
  if (FindInterface<TKxHeaderDataLink, IKxHeaderDataLink>(this, AIID, AObj)) {
    _AddRef();
    return S_OK;
  }
  *AObj = nullptr;
  return E_NOINTERFACE;
}

void TKxHeaderDataLink::ActiveChanged() {
  if (fRowsDataSet != nullptr) fRowsDataSet->HeaderChanged();
  TDataLink::ActiveChanged();
}

// ---- TKxNotPositionedRowsObjectDataSet.TKxSorter

void TKxNotPositionedRowsObjectDataSet::TKxSorter::AfterSort() {
  TKxCustomDatasetKeysSorter::AfterSort();
  if (fRowsDataSet->OnAfterSort) fRowsDataSet->OnAfterSort(fRowsDataSet);
}

// ---- TKxNotPositionedRowsObjectDataSet

const TClassInfo& TKxNotPositionedRowsObjectDataSet::StaticClassInfo() {
  using C = TKxNotPositionedRowsObjectDataSet;
  static const TClassInfo info(
      u"TKxNotPositionedRowsObjectDataSet", &TKxObjectDataSet::StaticClassInfo(),
      {Published(u"HeaderSource", &C::HeaderSource, &C::SetHeaderSource),
       PublishedEvent(u"OnGetRowsCollection", &C::OnGetRowsCollection),
       PublishedEvent(u"OnFilterRowEvent", &TKxObjectDataSet::OnFilterRowEvent),
       PublishedEvent(u"HeaderDatasetBeforeSet", &C::HeaderDatasetBeforeSet),
       PublishedEvent(u"HeaderDatasetAfterSet", &C::HeaderDatasetAfterSet),
       PublishedEvent(u"OnLinkedDatasetNotificationEvent", &C::OnLinkedDatasetNotificationEvent),
       Published(u"HideDeletedDependentRows", &C::HideDeletedDependentRows, &C::SetHideDeletedDependentRows),
       PublishedEvent(u"OnAfterSort", &C::OnAfterSort)});
  return info;
}

TKxNotPositionedRowsObjectDataSet::TKxNotPositionedRowsObjectDataSet(TComponent* AOwner)
    : TKxObjectDataSet(AOwner), fKeys(std::make_unique<TStringList>()) {
  IKxSimpleIOC* container = NotPositionedRowsObjectDataSetIOC();
  fHeaderLink = As<IKxHeaderDataLink>(container != nullptr ? container->New(String(SKxHeaderDataLinkName))
                                                           : NewHeaderDataLink());
  // The link calls back through this plain pointer, which the destructor clears again.
  fHeaderLink->SetRowsDataSet(this);
  // The handlers are kept in fields because DetachHeader must hand the header the same objects
  // that SetHeaderDataSet registered.
  fHandlerOnBeforePost = MakeRef<TKxDataSetNotifyEventHandler>(
      neBeforePost, true, TDataSetNotifyEvent::Of<&TKxNotPositionedRowsObjectDataSet::HeaderBeforePost>(this));
  fHandlerOnBeforeCancel = MakeRef<TKxDataSetNotifyEventHandler>(
      neBeforeCancel, true, TDataSetNotifyEvent::Of<&TKxNotPositionedRowsObjectDataSet::HeaderBeforeCancel>(this));
}

// Closing comes first, while the header is still attached, and leaving the header follows. Each
// step has its own try block, so a failed close does not prevent the detaching and no exception
// from either leaves the destructor. The handlers are released only after the header has been
// asked to drop them.
TKxNotPositionedRowsObjectDataSet::~TKxNotPositionedRowsObjectDataSet() {
  Destroying();
  try {
    Close();
  } catch (...) {
    DebugOutputFailure(u"TKxNotPositionedRowsObjectDataSet.Destroy");
  }
  try {
    DetachHeader();
  } catch (...) {
    DebugOutputFailure(u"TKxNotPositionedRowsObjectDataSet.Destroy");
  }
  fHeaderDataSet = nullptr;
  Dispose<IKxDataSetNotifyEventHandler>::Now(fHandlerOnBeforePost);
  Dispose<IKxDataSetNotifyEventHandler>::Now(fHandlerOnBeforeCancel);
  // Whoever else still holds the link must not reach this dataset through it.
  fHeaderLink->SetRowsDataSet(nullptr);
  fHeaderLink = nullptr;
  fKeys.reset();
  fSorter = nullptr;
}

void TKxNotPositionedRowsObjectDataSet::Notification(TComponent* AComponent, TOperation AOperation) {
  TKxObjectDataSet::Notification(AComponent, AOperation);
  // A header that is being freed is only forgotten; DetachHeader is not called on it, and with the
  // pointer nil later calls of it return at once.
  if (AOperation == opRemove && AComponent != nullptr && AComponent == fHeaderDataSet) fHeaderDataSet = nullptr;
}

void TKxNotPositionedRowsObjectDataSet::SetHeaderSource(TDataSource* AValue) {
  fHeaderLink->SetDataSource(AValue);
  // Setting the source may already have led here through the link's ActiveChanged; the repeated
  // call then ends in SetHeaderDataSet, which returns for an unchanged header.
  HeaderChanged();
}

void TKxNotPositionedRowsObjectDataSet::HeaderChanged() {
  // An inactive link leaves the present header dataset in place, so closing the header does not
  // detach the rows.
  if (fHeaderLink->Active()) SetHeaderDataSet(fHeaderLink->GetDataSet());
}

// The field fHeaderDataSet itself is left set; the callers clear it afterwards.
void TKxNotPositionedRowsObjectDataSet::DetachHeader() {
  if (fHeaderDataSet == nullptr) return;
  fHeaderDataSet->RemoveLinkedDataset(this);
  fHeaderDataSet->RemoveEvent(fHandlerOnBeforePost);
  fHeaderDataSet->RemoveEvent(fHandlerOnBeforeCancel);
  fHeaderDataSet->RemoveFreeNotification(this);
}

void TKxNotPositionedRowsObjectDataSet::SetHeaderDataSet(TDataSet* ADataSet) {
  // A dataset of another kind becomes nil here and so counts as no header: the old one is left and
  // no new one is attached.
  auto* header = dynamic_cast<TKxCustomObjectDataSet*>(ADataSet);
  if (header == fHeaderDataSet) return;
  if (fHeaderDataSet != nullptr) {
    TKxCustomObjectDataSet* old = fHeaderDataSet;
    DetachHeader();
    fHeaderDataSet = nullptr;
    // The event comes after the detaching, so its handler gets the old header as argument while
    // HeaderDataSet() already answers nil.
    HeaderDatasetBeforeSet(old);
  }
  fHeaderDataSet = header;
  if (fHeaderDataSet != nullptr) {
    fHeaderDataSet->AddLinkedDataset(this);
    fHeaderDataSet->AddEvent(fHandlerOnBeforePost);
    fHeaderDataSet->AddEvent(fHandlerOnBeforeCancel);
    // A header freed before the rows must not stay behind as a dangling pointer.
    fHeaderDataSet->FreeNotification(this);
    HeaderDatasetAfterSet(fHeaderDataSet);
  }
}

void TKxNotPositionedRowsObjectDataSet::SetUpdateHeaderDatasetFields(bool AValue) {
  const bool switchedOn = AValue && !fUpdateHeaderDatasetFields;
  fUpdateHeaderDatasetFields = AValue;
  if (switchedOn) UpdateHeaderFields();
}

// ---- Rows of the header

Ref<IKxBusinessMonikerCollection> TKxNotPositionedRowsObjectDataSet::GetRowsCollection() {
  if (fHeaderDataSet == nullptr)
    throw KxError(KxErrNotAssignedHeaderDataSet, SKxNotAssignedHeaderDataSet, esSerious);
  // No header dataset is an error, but a header dataset without a current object just gives nil,
  // which callers must check for.
  const Ref<IKxBusinessObject> header = fHeaderDataSet->GetCurrentObject();
  if (!header) return nullptr;
  Ref<IKxBusinessMonikerCollection> rows;
  if (OnGetRowsCollection) OnGetRowsCollection(header, rows);
  if (!rows) rows = As<IKxRowsOwner>(header)->GetRows();
  return rows;
}

void TKxNotPositionedRowsObjectDataSet::FillRows() {
  const Ref<IKxBusinessMonikerCollection> rows = GetRowsCollection();
  // Without a collection the items are left as they are, not emptied.
  if (!rows) return;
  const Ref<IKxMonikerDataCollection> monikers = GetCollection();
  RefillCollection([&] {
    const Ref<IKxBusinessMonikerEnumerator> enumerator = rows->GetEnumerator(0);
    while (enumerator->MoveNext()) {
      const Ref<IKxBusinessMoniker> row = enumerator->GetCurrent();
      if (AcceptsRow(row)) monikers->AddMoniker(row);
    }
  });
}

void TKxNotPositionedRowsObjectDataSet::RowsFocusControl(std::int32_t ACollectionIndex, const String& AFieldName) {
  const Ref<IKxBusinessMonikerCollection> rows = GetRowsCollection();
  if (!rows || ACollectionIndex < 0 || ACollectionIndex >= rows->GetCount()) return;
  // The row is matched by its OID because filtering and sorting can give it another position in
  // the dataset. With header rows A, B, C and B filtered out, index 2 means C, which is found at i
  // = 1 and reached by First and MoveBy(1).
  const String oid = rows->GetOID(ACollectionIndex);
  const Ref<IKxMonikerDataCollection> monikers = GetCollection();
  const std::int32_t count = Collection()->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (monikers->GetMonikerItem(i)->MonikerOID() != oid) continue;
    First();
    MoveBy(i);
    FocusControl(AFieldName);
    return;
  }
}

// ---- The header

void TKxNotPositionedRowsObjectDataSet::EditHeader() {
  TDataSource* source = HeaderSource();
  TDataSet* header = source != nullptr ? source->DataSet() : nullptr;
  // A header already being edited is left alone, so repeated row changes do not call Edit on it
  // again.
  if (header == nullptr || IsEditMode(header->State())) return;
  header->Edit();
  // A framework dataset has its own method for the flag. For another dataset the member pointer is
  // taken through TModifiedFlagAccess, whose using-declaration makes SetModified accessible; the
  // pointer still belongs to TDataSet, so it can be applied to a plain TDataSet.
  if (auto* common = dynamic_cast<TKxCommonDataSet*>(header)) {
    common->SetModifiedFlag(true);
  } else {
    (header->*(&TModifiedFlagAccess::SetModified))(true);
  }
}

void TKxNotPositionedRowsObjectDataSet::UpdateHeaderFields() {
  TDataSource* source = HeaderSource();
  auto* header = dynamic_cast<TKxCustomObjectDataSet*>(source != nullptr ? source->DataSet() : nullptr);
  if (header != nullptr && fUpdateHeaderDatasetFields) header->UpdateFields(false, false);
}

void TKxNotPositionedRowsObjectDataSet::HeaderBeforePost(TDataSet*) {
  // With no row being edited there is nothing to post, and the header goes on alone.
  if (State() != dsEdit && State() != dsInsert) return;
  // Rows posted on behalf of their header do not ask the soft-validation question.
  // An option the application set stays set.
  if (Options().Contains(doNoSoftValidate)) {
    Post();
    return;
  }
  TSoftValidationSuppressed suppressed(this);
  Post();
}

void TKxNotPositionedRowsObjectDataSet::HeaderBeforeCancel(TDataSet*) {
  if (State() == dsEdit || State() == dsInsert) Cancel();
}

void TKxNotPositionedRowsObjectDataSet::LinkedDatasetNotification(TKxDataDataSet* ASender, std::int32_t ACode) {
  // The application's handler runs before the dataset's own reaction, and also for codes the
  // switch ignores.
  if (OnLinkedDatasetNotificationEvent) OnLinkedDatasetNotificationEvent(ASender, ACode);
  switch (ACode) {
    case KxLinkedHeaderRenewed:
      // A pending row edit is given up before the refresh, as it belongs to the state before the
      // header was renewed.
      if (IsEditMode(State())) Cancel();
      if (Active()) {
        RefreshAndRestoreLastSelectedItem();
        // This dataset may be a header itself, so the notice is passed on to the datasets linked
        // to it, after its own rows are fresh.
        NotifyLinkedDatasets(KxLinkedHeaderRenewed);
      }
      break;
    case KxLinkedHeaderFieldChanged:
      UpdateFields(false, false);
      break;
    default:
      break;
  }
}

// ---- Inserting, deleting, cancelling

Ref<IKxBusinessObject> TKxNotPositionedRowsObjectDataSet::GetInsertObject() {
  // An object supplied by the inherited method wins; only without one does the header's collection
  // create a row. That row is in the collection from then on, which is why DoBeforeCancel has to
  // take it out.
  Ref<IKxBusinessObject> object = TKxObjectDataSet::GetInsertObject();
  if (object) return object;
  if (const Ref<IKxBusinessMonikerCollection> rows = GetRowsCollection()) {
    object = rows->AddNewObject();
    if (object) object->Prefill();
  }
  return object;
}

void TKxNotPositionedRowsObjectDataSet::DoDeleteItem(TKxDataItem* AItem) {
  // doNoDelete refuses the delete here as in every data dataset.
  if (Options().Contains(doNoDelete)) return;
  // A row is only marked: the header deletes it when the header is saved.
  if (const Ref<IKxBusinessObject> object = ObjectOfItem(AItem)) object->MarkForDelete();
}

// The inherited delete runs first, so that the row is marked by the time the header's rows are
// searched. The search then drops every marked row still shown, not just the current one.
void TKxNotPositionedRowsObjectDataSet::InternalDelete() {
  TKxObjectDataSet::InternalDelete();
  if (!fHideDeletedDependentRows) return;
  const Ref<IKxBusinessMonikerCollection> rows = GetRowsCollection();
  if (!rows) return;
  const Ref<IKxCustomDataCollection>& collection = Collection();
  const std::int32_t count = rows->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxBusinessObject> row = rows->GetBusinessObject(i);
    if (!row || !row->GetState().Contains(osMarkForDelete)) continue;
    // The position is looked up anew for each row, because an earlier Delete shifts the items
    // behind it.
    const std::int32_t index = collection->GetDataItemIndexByOID(row->GetOID());
    if (index >= 0) collection->Delete(index);
  }
}

void TKxNotPositionedRowsObjectDataSet::DoBeforeCancel() {
  TKxObjectDataSet::DoBeforeCancel();
  // This must happen before the cancel itself, while the state is still dsInsert and the current
  // object is the new row.
  if (State() != dsInsert) return;
  const Ref<IKxBusinessObject> object = GetCurrentObject();
  if (!object) return;
  // A handler replaces the marking, so it decides alone what becomes of the object; the removal
  // from the header's rows follows in both cases.
  if (OnDeleteObject) {
    OnDeleteObject(this, object);
  } else {
    object->MarkForDelete();
  }
  // GetRowsCollection raises an error without a header dataset, which would break off the cancel.
  if (fHeaderDataSet != nullptr) {
    if (const Ref<IKxBusinessMonikerCollection> rows = GetRowsCollection()) {
      const std::int32_t index = rows->IndexOfObject(object);
      if (index >= 0) rows->Remove(index);
    }
  }
  UpdateHeaderFields();
}

void TKxNotPositionedRowsObjectDataSet::DoBeforeEdit() {
  TKxObjectDataSet::DoBeforeEdit();
  // The inherited step comes first: if it raises an exception to refuse the edit, the header is
  // not touched.
  EditHeader();
}

void TKxNotPositionedRowsObjectDataSet::DoBeforeInsert() {
  TKxObjectDataSet::DoBeforeInsert();
  EditHeader();
}

void TKxNotPositionedRowsObjectDataSet::DoAfterPost() {
  TKxObjectDataSet::DoAfterPost();
  UpdateHeaderFields();
}

void TKxNotPositionedRowsObjectDataSet::DoAfterDelete() {
  TKxObjectDataSet::DoAfterDelete();
  UpdateHeaderFields();
}

// ---- Opening and sorting

void TKxNotPositionedRowsObjectDataSet::DoOpen() {
  TKxObjectDataSet::DoOpen();
  // Filling asks GetRowsCollection, so opening without a header dataset fails with its error.
  FillRows();
}

void TKxNotPositionedRowsObjectDataSet::DoAfterOpen() {
  TKxObjectDataSet::DoAfterOpen();
  Sorter()->ActualizeSortingInfo();
}

Ref<IKRLSorter> TKxNotPositionedRowsObjectDataSet::CreateSorter() {
  Ref<TKxSorter> sorter = MakeRef<TKxSorter>(this);
  return Ref<IKRLSorter>(sorter.get());
}

const Ref<IKRLSorter>& TKxNotPositionedRowsObjectDataSet::Sorter() {
  // The sorter is made at first use because CreateSorter is virtual, and a call from the
  // constructor would not reach a descendant's override.
  if (!fSorter) fSorter = CreateSorter();
  return fSorter;
}

// ---- Start-up

IKxSimpleIOC* NotPositionedRowsObjectDataSetIOC() { return HeaderLinkContainer().get(); }

void InitializeNotPositionedRowsObjectDataSet() {
  Ref<IKxSimpleIOC> container(new TKxSimpleIOC);
  // The factory is registered before the container is stored, so a dataset that finds a container
  // can also get its link from it.
  container->RegisterType(String(SKxHeaderDataLinkName), NewHeaderDataLink);
  HeaderLinkContainer() = container;
}

void FinalizeNotPositionedRowsObjectDataSet() { HeaderLinkContainer() = nullptr; }

}  // namespace kx
