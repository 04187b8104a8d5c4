// The sort-order dialog of the grids is the host's: a service of the root application context's
// service container under a fixed key. Each call looks the service up afresh, forwards the
// arguments unchanged and returns the dialog's answer; a missing container or service reaches
// the caller as the interface-cast error. So the title menu offers the sort order only while
// IsAvailable answers True.
#pragma once

#include "backend/uBackendContext.h"
#include "bo/iKxCore.h"
#include "data/iDynamicSQL.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/StringList.h"

namespace kx {

class TCustomForm;
class TWinControl;

inline constexpr TGUID CLSID_KxOrderByDialog = TGUID::FromLiteral("{F2DA4D70-9316-4B90-AA92-630D6043FD06}");

// A provider of framework data sets; only passed through here.
class IKxDatasetProvider : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DE5E4963-97AA-49E5-985A-2631FC096750}");
};

class IKxOrderByDialog : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{88F94AA4-B0DA-414D-AEF9-3F157322B860}");
  virtual bool ExecuteDynSQL(const Ref<IKxDynamicSQL>& ADynSQL, TCustomForm* AParentForm, TWinControl* AParentControl,
                             TStrings* AReportOrderParams, const String& ASortKeysSource) = 0;
  virtual bool ExecuteProvider(const Ref<IKxDatasetProvider>& AProvider, const Ref<IKxObjectSpace>& AObjectSpace,
                               TCustomForm* AParentForm, TWinControl* AParentControl, TStrings* AReportOrderParams,
                               const String& ASortKeysSource) = 0;
  virtual bool ExecuteMemoryDialog(const Ref<IKxContext>& AContext, String& ASortedColumns, bool& ADescending,
                                   TStringList* AllColumns, TWinControl* WParent) = 0;
};

class CFxOrderByDialog {
 public:
  CFxOrderByDialog() = delete;
  // The root context's service container holds a sort-order dialog service that answers its
  // interface; never raises.
  static bool IsAvailable();
  static bool Execute(const Ref<IKxDynamicSQL>& ADynSQL, TCustomForm* AParentForm, TWinControl* AParentControl,
                      TStrings* AReportOrderParams, const String& ASortKeysSource);
  static bool Execute(const Ref<IKxDatasetProvider>& AProvider, const Ref<IKxObjectSpace>& AObjectSpace,
                      TCustomForm* AParentForm, TWinControl* AParentControl, TStrings* AReportOrderParams,
                      const String& ASortKeysSource);
  static bool ExecuteMemoryDialog(const Ref<IKxContext>& AContext, String& ASortedColumns, bool& ADescending,
                                  TStringList* AllColumns, TWinControl* WParent);
};

}  // namespace kx
