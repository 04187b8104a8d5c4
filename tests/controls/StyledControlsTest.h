// The fixture of the styled controls: a style manager that answers every acl_ colour from a
// table (a name the table lacks is white, as before any colour table is loaded), installed in the
// process's application context, and a custom style to switch on. Drawings are recorded on a
// context of their own.
#pragma once

#include <map>
#include <memory>

#include "ControlsTestSupport.h"
#include "app/iTollanStyleManagerACe.h"
#include "controls/iKCLStyles.h"
#include "fakes/FakeAppServices.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Controls.h"

namespace kx::test {

class TFakeStyleManager : public TInterfacedObject, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxTollanStyleManagerACe)
 public:
  void Lock() override {}
  void Unlock() override {}
  void SetStyleFromRegistry(TSelectedStyle ADefault) override { fStyle = ADefault; }
  TSelectedStyle GetSelectedStyle() override { return fStyle; }
  TColor GetTOLLANColor(StringView AColorName) override {
    auto it = fColors.find(String(AColorName));
    return it == fColors.end() ? static_cast<TColor>(0xFFFFFF) : it->second;
  }
  TSelectedStyle fStyle = ssTollan;
  std::map<String, TColor> fColors{
      {u"acl_ControlSecondaryColorFull", 0x0000A0}, {u"acl_ControlSecondaryColorLight", 0x0000F0},
      {u"acl_BlankColor", 0x00F0F0},                {u"acl_LabelLink", 0xC04000},
      {u"acl_PanelBottomInModalDialog", 0xE0E0E0},  {u"acl_PanelColorDefault", 0xF4F4F4},
      {u"acl_PanelColorWizardWhite", 0xFEFEFE},     {u"acl_PanelTabSheetGrayColor", 0xD0D0D0},
      {u"acl_Custom", 0x00C0FF}};
};

class StyledControlsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fPreviousContext = ApplicationContext();
    fContext = MakeRef<fakes::TFakeApplicationContext>();
    fManager = MakeRef<TFakeStyleManager>();
    fContext->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
    SetApplicationContext(Ref<IKxApplicationContext>(fContext.get()));
    fStyle.LoadFromStream(*StyleStream());
  }
  void TearDown() override {
    if (TStyleManager::IsCustomStyleActive()) UseSystemStyle();
    SetApplicationContext(fPreviousContext);
    ControlsTest::TearDown();
  }
  // A custom style with a flat push button (its text black) and no transparent parts.
  static std::unique_ptr<TStream> StyleStream() {
    static const char kStyle[] =
        "[Style]\r\nName=Flat test\r\n"
        "[SystemColors]\r\nclBtnFace=$00E8E8E8\r\nclWindowText=$00303030\r\n"
        "[Element.Button.1]\r\nFillColor=$00DDDDDD\r\nBorderColor=$00999999\r\nTextColor=$00000000\r\n";
    return std::make_unique<TBytesStream>(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  }
  void UseCustomStyle() {
    TStyleManager::SetStyle(&fStyle);
    NotifyStyleChanged();
  }
  void UseSystemStyle() {
    TStyleManager::SetStyle(u"Windows");
    NotifyStyleChanged();
  }
  // The calls recorded while the control paints itself into a new context of its size.
  static std::vector<TCanvasCall> RecordPaint(TWinControl& AControl) {
    auto context = TDeviceContext::Create(AControl.Width(), AControl.Height());
    context->SetRecording(true);
    AControl.PaintTo(context.get(), 0, 0);
    return context->Calls();
  }

  Ref<IKxApplicationContext> fPreviousContext;
  Ref<fakes::TFakeApplicationContext> fContext;
  Ref<TFakeStyleManager> fManager;
  TCustomStyle fStyle;
};

}  // namespace kx::test
