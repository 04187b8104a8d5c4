// Small containers for the helpers' tests: a site form, a panel that passes its parent's path on,
// a page control and its tab sheets, and a hidden container that shows itself when revealed.
#pragma once

#include "ControlsTestSupport.h"
#include "controls/iControls.h"
#include "controls/uHelperTControl.h"
#include "controls/uHelperTWinControl.h"
#include "platform/ui/Forms.h"

namespace kx::test {

// Adds no behaviour: the form is recognised solely by answering the marker interface in
// QueryInterface.
class TTestSiteForm : public TForm, public IKxSiteFormMarker {
  KX_TEST_UNCOUNTED(IKxSiteFormMarker)
 public:
  using TForm::TForm;
};

class TTestPanel : public TWinControl, public IKxWinControl {
  KX_TEST_UNCOUNTED(IKxWinControl)
 public:
  using TWinControl::TWinControl;
  TWinControl* GetParent() override { return Parent(); }
  // The base must be named in the call; a bare SetParent would call this override again without
  // end.
  void SetParent(TWinControl* AParent) override { TWinControl::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  // The kx:: qualifier reaches the free helper, because inside the class the bare name finds this
  // member, which takes no argument.
  String TabbedParentPath() override { return kx::TabbedParentPath(this); }
  bool IsOnVisiblePage() override { return kx::IsOnVisiblePage(this); }
};

class TTestPageControl;

class TTestTabSheet : public TWinControl, public IKCLTabSheet {
  KX_TEST_UNCOUNTED(IKCLTabSheet)
 public:
  using TWinControl::TWinControl;
  TWinControl* GetParent() override { return Parent(); }
  void SetParent(TWinControl* AParent) override { TWinControl::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  String TabbedParentPath() override { return kx::TabbedParentPath(this); }
  bool IsOnVisiblePage() override { return kx::IsOnVisiblePage(this); }
  // Defined below TTestPageControl, since the dynamic_cast in it needs the complete type.
  Ref<IKCLPageControl> GetPageControl() override;
};

class TTestPageControl : public TWinControl, public IKCLPageControl {
  KX_TEST_UNCOUNTED(IKCLPageControl)
 public:
  using TWinControl::TWinControl;
  TWinControl* GetParent() override { return Parent(); }
  void SetParent(TWinControl* AParent) override { TWinControl::SetParent(AParent); }
  TWinControl* GetControl() override { return this; }
  String TabbedParentPath() override { return kx::TabbedParentPath(this); }
  bool IsOnVisiblePage() override { return kx::IsOnVisiblePage(this); }
  // Counts each request, even one for the page that is already active. A direct SetActivePage is
  // not counted, so fActivations tells the two routes apart.
  bool KxSetActivePage(const Ref<IKCLTabSheet>& APage) override {
    ++fActivations;
    SetActivePage(APage);
    return fActive == APage.get();
  }
  Ref<IKCLTabSheet> GetActivePage() override { return Ref<IKCLTabSheet>(fActive); }
  void SetActivePage(const Ref<IKCLTabSheet>& AValue) override { fActive = AValue.get(); }
  // A new sheet on this page control, named and owned by AOwner.
  TTestTabSheet* AddSheet(TComponent* AOwner, const String& AName) {
    auto* sheet = new TTestTabSheet(AOwner);
    sheet->SetName(AName);
    sheet->TWinControl::SetParent(this);
    sheet->SetBounds(0, 0, 100, 100);
    return sheet;
  }
  int fActivations = 0;

 private:
  // A plain pointer that keeps nothing alive. A Ref to a sheet would not either, as sheets do not
  // count references; the sheet has to live through its owner.
  IKCLTabSheet* fActive = nullptr;
};

// Null when the sheet has no parent or its parent is some other control, because the dynamic_cast
// then yields null.
inline Ref<IKCLPageControl> TTestTabSheet::GetPageControl() {
  return Ref<IKCLPageControl>(dynamic_cast<TTestPageControl*>(Parent()));
}

class TTestRevealTarget : public TWinControl, public IKxRevealTarget {
  KX_TEST_UNCOUNTED(IKxRevealTarget)
 public:
  using TWinControl::TWinControl;
  // Counts every call, including one made while the control is already visible.
  void Reveal() override {
    ++fReveals;
    Show();
  }
  int fReveals = 0;
};

}  // namespace kx::test
