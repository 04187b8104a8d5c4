// The business layer's label: it shows a field of its data source like the framework's label, or
// the display text of an expression evaluated over the business object of the current row of an
// object dataset ("*****" for protected data and the error text on failure, as the evaluator
// gives them).
//
// Choices of this build: the expression-environment service is the report-channel service of the
// scripting layer: the label opens one channel for its object space with the first evaluation and
// drops it when it is destroyed, both through the service of the object space's application
// context (the global context when no object space was found).
#pragma once

#include <memory>

#include "bo/iObjectSpaces.h"
#include "controls/uDataSetLinks.h"
#include "controls/uKCLLabel.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class TKxObjectEvaluator;
class IKxObjectSpace;

// The record-level link of an expression label.
class TKxDBExpressionLink : public TKxDataLink {
 public:
  TKxDBExpressionLink() { SetVisualControl(true); }
  String ClassName() const override { return u"TKxDBExpressionLink"; }
};

class TKxLabel : public TKCLLabel {
  KX_PUBLISHED(TKxLabel)
 public:
  explicit TKxLabel(TComponent* AOwner);
  ~TKxLabel() override;

  const String& Expression() const { return fExpression; }
  void SetExpression(const String& AValue);
  bool EvaluateOnRecordChange() const { return fEvaluateOnRecordChange; }
  void SetEvaluateOnRecordChange(bool AValue) { fEvaluateOnRecordChange = AValue; }
  TKxOnGetObjectSpaceEvent OnGetObjectSpace;

  virtual void Evaluate();
  void SetDataField(const String& AValue) override;
  void CheckDataLink() override;
  void DataChange(TObject* Sender) override;
  void Reevaluate() override;

  // What tests look at.
  TKxObjectEvaluator* Evaluator() const { return fEvaluator.get(); }

 private:
  TKxObjectEvaluator& GetEvaluator();
  Ref<IKxObjectSpace> GetObjectSpace();
  void LinkChanged(void*) { DataChange(this); }

  String fExpression;
  std::unique_ptr<TKxObjectEvaluator> fEvaluator;
  bool fEvaluateOnRecordChange = false;
  Ref<IKxObjectSpace> fObjectSpace;
  bool fObjectSpaceLooked = false;
};

}  // namespace kx
