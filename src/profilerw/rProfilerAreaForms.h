// The detail forms with content: the persistence action's SQL with its parameters, the
// application server's SQL by the called operation, and a TCP command's data as a hexadecimal
// dump. They look the SQL up in the repository through IKxProfilerSQLLookup.
//
// Choices: the three forms share this unit. The SQL edit has no syntax highlighter (the
// project's editor has no SQL one). Every other area's form is the base's label.
#pragma once

#include "profilerw/rProfilerArea.h"
#include "profilerw/uProfilerSQLLookup.h"

namespace kx {

class TKxSynEdit;
class TKxPanel;
class TKxCheckBox;
class TKxStringGrid;

inline constexpr StringView SProfilerWordWrap = u"Zalamovanie riadkov";

// name=value items split at character 30, each as "name:" CR LF value, 80 dashes between two.
String ProfilerFormatParameters(const String& AData);

class TKxProfilerPSAAreaForm : public TKxProfilerAreaForm {
 public:
  explicit TKxProfilerPSAAreaForm(TComponent* AOwner);
  String ClassName() const override { return u"TKxProfilerPSAAreaForm"; }
  void InitializeForm() override;
  TWinControl* GetFocusControl() override;

  TKxSynEdit* synText = nullptr;
  TKxPanel* pnBottom = nullptr;
  TKxCheckBox* cbxWordWrap = nullptr;

 protected:
  void DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) override;

 private:
  void WordWrapClick(void* Sender);

  Ref<IKxProfilerSQLLookup> fDesc;
  Ref<TKxProfilerAreaPSA::IKxMethodDecoder> fMethodDecoder;
};

class TKxProfilerAppServerAreaForm : public TKxProfilerAreaForm {
 public:
  explicit TKxProfilerAppServerAreaForm(TComponent* AOwner);
  String ClassName() const override { return u"TKxProfilerAppServerAreaForm"; }
  void InitializeForm() override;
  TWinControl* GetFocusControl() override;

  TKxSynEdit* synText = nullptr;

 protected:
  void DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) override;

 private:
  Ref<IKxProfilerSQLLookup> fDesc;
  Ref<TKxProfilerAreaAppServer::IKxMethodDecoder> fMethodDecoder;
};

class TKxProfilerTCPAreaForm : public TKxProfilerAreaForm {
 public:
  explicit TKxProfilerTCPAreaForm(TComponent* AOwner);
  String ClassName() const override { return u"TKxProfilerTCPAreaForm"; }
  void InitializeForm() override;
  TWinControl* GetFocusControl() override;

  TKxPanel* pnBottom = nullptr;
  TKxStringGrid* grdData = nullptr;

 protected:
  void DoUpdateData(const Ref<IKxMethodStatistics>& AStatistics) override;

 private:
  void ShowDump(const String& AHexData);

  Ref<TKxProfilerAreaTCP::IKxMethodDecoder> fMethodDecoder;
};

}  // namespace kx
