/*
 * Shows a field's value or the result of an expression over the current business object. The
 * expression text decides which kind of data link the label holds, and CheckDataLink swaps the
 * link when that choice changes. Link events reach DataChange, which ends in Evaluate. The object
 * space, the evaluator and its report channel are obtained on first need and kept for the label's
 * lifetime.
 */
#include "dialogs/uKxLabel.h"

#include "backend/uBackendContext.h"
#include "controls/iCmplKestrel.h"
#include "controls/uHelperTComponent.h"
#include "core/KxAppServices.h"
#include "data/uKxCustomObjectDataSet.h"
#include "script/qrexpr.h"
#include "script/uEvalObj.h"
#include "script/uEvalObjResultTypes.h"

namespace kx {

const TClassInfo& TKxLabel::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxLabel", &TKCLLabel::StaticClassInfo(),
      {Published(u"Expression", &TKxLabel::Expression, &TKxLabel::SetExpression),
       Published(u"EvaluateOnRecordChange", &TKxLabel::EvaluateOnRecordChange, &TKxLabel::SetEvaluateOnRecordChange)});
  return info;
}

namespace {

// Yields null when there is no application context or it lacks the service, so callers must test
// the result.
Ref<IKxReportChannels> ReportChannels(const Ref<IKxObjectSpace>& AObjectSpace) {
  Ref<IKxApplicationContext> context = AObjectSpace ? AObjectSpace->GetAppContext() : ApplicationContext();
  Ref<IKxReportChannels> channels;
  if (!context || !TryGetExtension(context.get(), channels)) return nullptr;
  return channels;
}

}  // namespace

TKxLabel::TKxLabel(TComponent* AOwner) : TKCLLabel(AOwner) {}

TKxLabel::~TKxLabel() {
  if (fEvaluator) {
    try {
      // The channel is dropped before the evaluator is released, because its identifier is read
      // from the evaluator.
      if (auto channels = ReportChannels(fObjectSpace)) channels->DropChannel(fEvaluator->ReportChannel());
    } catch (...) {
      // A destructor must not throw: the host keeps what it could not drop.
    }
    fEvaluator.reset();
  }
}

void TKxLabel::SetExpression(const String& AValue) {
  if (AValue == fExpression) return;
  fExpression = AValue;
  // The link has to be of the expression kind before evaluating, since Evaluate returns early on a
  // label that is not data-aware.
  CheckDataLink();
  Evaluate();
}

void TKxLabel::SetDataField(const String& AValue) {
  fExpression.clear();
  TKCLLabel::SetDataField(AValue);
}

void TKxLabel::CheckDataLink() {
  // The source is read before the old link may be freed; otherwise the replacement link could not
  // be bound to it again.
  TDataSource* source = DataLink() != nullptr ? DataLink()->DataSource() : nullptr;
  if (!fExpression.empty()) {
    if (dynamic_cast<TFieldDataLink*>(DataLink()) != nullptr) FreeDataLink();
    if (DataLink() == nullptr) {
      auto* link = new TKxDBExpressionLink();
      link->OnDataSetChanged = TNotifyEvent::Of<&TKxLabel::LinkChanged>(this);
      link->OnActiveChanged = TNotifyEvent::Of<&TKxLabel::LinkChanged>(this);
      if (fEvaluateOnRecordChange) link->OnRecordChanged = [this](TField*) { Evaluate(); };
      SetDataLink(link);
      RebindDataSource(this, *link, source);
    }
    return;
  }
  if (dynamic_cast<TKxDBExpressionLink*>(DataLink()) != nullptr) FreeDataLink();
  // Only a link created by the base call is rebound; a field link that was already there keeps its
  // binding.
  const bool made = DataLink() == nullptr;
  TKCLLabel::CheckDataLink();
  if (made && DataLink() != nullptr) RebindDataSource(this, *DataLink(), source);
}

void TKxLabel::DataChange(TObject* Sender) {
  // Evaluate runs after the base class, so an expression's text replaces whatever caption the base
  // has set.
  TKCLLabel::DataChange(Sender);
  Evaluate();
}

void TKxLabel::Reevaluate() {
  TKCLLabel::Reevaluate();
  Evaluate();
}

Ref<IKxObjectSpace> TKxLabel::GetObjectSpace() {
  if (!fObjectSpaceLooked) {
    // Set before the search, so an unsuccessful search is remembered as null and not repeated.
    fObjectSpaceLooked = true;
    fObjectSpace = CFxCmplKestrel::FindObjectSpace(OnGetObjectSpace, {this, DataSource()});
  }
  return fObjectSpace;
}

TKxObjectEvaluator& TKxLabel::GetEvaluator() {
  if (!fEvaluator) {
    fEvaluator = std::make_unique<TKxObjectEvaluator>();
    const Ref<IKxObjectSpace> objectSpace = GetObjectSpace();
    if (auto channels = ReportChannels(objectSpace)) fEvaluator->SetReportChannel(channels->CreateChannel(objectSpace));
  }
  return *fEvaluator;
}

void TKxLabel::Evaluate() {
  if (Trim(fExpression).empty() || !IsDBAware(this, DataLink())) return;
  TDataSource* source = DataLink()->DataSource();
  auto* dataSet = dynamic_cast<TKxCustomObjectDataSet*>(source != nullptr ? source->DataSet() : nullptr);
  // Without an object data set the caption stays as it is, whereas a data set with no current
  // object clears it below.
  if (dataSet == nullptr) return;
  const Ref<IKxBusinessObject> object = dataSet->GetCurrentObject();
  if (!object) {
    SetCaption(String());
    return;
  }
  String text;
  GetEvaluator().EvalDisplay(object, nullptr, fExpression, String()).ResultString(text);
  SetCaption(text);
}

}  // namespace kx
