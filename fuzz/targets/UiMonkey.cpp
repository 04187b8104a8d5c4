// The visual layer driven as a person drives it: the libraries started by the module's own start
// list on the offscreen display, a scene the input chooses (a form of the common controls, a
// string grid, a business data grid and a multi-column grid over a memory data set, the input,
// message-box, file-selection and driver properties dialogs, a wait window, the profiler
// window), then a run of user events decoded from the rest of the input: key strokes with
// modifiers, typed text with Slovak letters, mouse moves, clicks, double clicks, drags and wheel
// steps inside and outside the windows, a resize, a change of pixel density, closing the window,
// freeing a control while messages for it wait in the queue, the data set edited, emptied or
// closed underneath. Events go through the kernel's key and mouse injectors, as the X11 display
// feeds them, never to a control directly.
//
// A failure is what a user must never meet: a crash or a sanitizer report, a leak once the scene
// is gone, an exception other than the framework's own errors leaving an event (the backends hand
// those to the application, which shows them), or an input that takes longer than a second.
//
// Choices:
// - Modal dialogs run on the offscreen backend's scripted loop: each loop's step takes the events
//   that follow from the input until an end-of-loop event or the input's end, so a box a dialog
//   opens gets its own share of events; a loop left without a step answers as cancelled.
// - A density change is what a move to another monitor does: the monitor's pixels per inch change
//   and the scene's forms scale to it.
// - KX_UI_TRACE in the environment writes each event's kind to stderr, to shorten a failing input.
// - KX_UI_SCENE=<0..9> in the environment pins the scene family (the input's first byte is read
//   and set aside as ever), so that each family gets a fuzzing run of its own: 0 the common
//   controls, 1 the string grid, 2 the input dialog, 3 the message box, 4 the file selection,
//   5 the driver's properties, 6 the data grid, 7 the multi-column grid, 8 the wait window,
//   9 the profiler window. An input found under a pin is kept with its first byte set to the
//   family's number, so that it replays in the same family without the pin.
// - Time moves only through the wait event, on the framework's pinned tick clock, so timers fire
//   and double clicks happen as the input says, the same on every run.
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "UiMonkey.h"
#include "controls/uKCLButton.h"
#include "core/KxAppServices.h"
#include "controls/uKCLCheckBox.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKCLEdit.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPageControl.h"
#include "app/KxDialogs.h"
#include "dialogs/fFileSelectionDialog.h"
#include "dialogs/fInput.h"
#include "dialogs/fWaitWin.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "dialogs/uWaitWin.h"
#include "app/uDLLProject.h"
#include "hbd/uHBDSAProject.h"
#include "hbd/uHBDriver.h"
#include "module/ModuleLibraries.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/ToolBars.h"
#include "profilerw/fProfilingHandler.h"

namespace kx::fuzz {

using namespace ui;

namespace {

std::uint64_t gTicks = 1000000;
TKxDLLProcHandler gDllProc = nullptr;

// The libraries the module carries, started once a process as the module starts them, on the
// offscreen display with a pinned clock.
TOffscreenBackend& Backend() {
  static TOffscreenBackend* backend = [] {
    const std::string home = FreshScratchFolder("ui-home");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("KESTREL_DISPLAY", "offscreen", 1);
    unsetenv("KESTREL_OFFSCREEN_SCRIPT");
    PinTickCount(gTicks);
    // Ended as the module ends, at the process's exit before its statics go (the start list's
    // exit end): the project detaches, then the libraries end in reverse, and their threads (the
    // logs' refresh timer) with them.
    SetModuleLibrariesExitEnd([] {
      if (gDllProc != nullptr) Guarded([] { gDllProc(DLL_PROCESS_DETACH); });
      const auto libraries = ModuleLibraries();
      for (std::size_t i = libraries.size(); i-- > 0;) Guarded(libraries[i].Finalize);
    });
    for (const TModuleLibrary& library : ModuleLibraries()) Guarded(library.Initialize);
    // Then the module's project: its application context and the services the windows ask it for.
    // Without it the scenes would run without the services the module's windows find (the image
    // lists, the driver): the run would look clean and test less, so it stops here.
    try {
      TKxDLLProject::RunApp([] { return Ref<TKxDLLProject>(MakeRef<TKxHbdSAProject>()); }, gDllProc);
    } catch (const Exception& E) {
      std::fprintf(stderr, "the module's project did not start: %s\n", StringToUtf8(E.Message()).c_str());
      std::abort();
    }
    auto* offscreen = dynamic_cast<TOffscreenBackend*>(DisplayBackend());
    if (offscreen == nullptr) {
      std::fprintf(stderr, "the display is not the offscreen one\n");
      std::abort();
    }
    // The framework shows what a handler raised in a box; here it is only counted.
    Application()->OnException = [](TObject*, const Exception&) {};
    return offscreen;
  }();
  return *backend;
}

}  // namespace

namespace ui {

void Pump() { Event([] { Application()->ProcessMessages(); }); }

namespace {

void SetPixelsPerInch(int APPI) {
  Backend().SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APPI}});
}

// F10 and the context-menu key, which the kernel's key table may not name.
constexpr std::uint16_t kF10 = 0x79;
constexpr std::uint16_t kMenuKey = 0x5D;
constexpr std::uint16_t kKeys[] = {
    VK_RETURN, VK_ESCAPE, VK_TAB, VK_SPACE, VK_BACK, VK_DELETE, VK_INSERT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT,
    VK_UP,     VK_DOWN,   VK_PRIOR, VK_NEXT, VK_F2,  VK_F4,     VK_F5,     kF10,    kMenuKey, 'A', 'B', 'C',
    'D',       'E',       'F',    'O',     'P',    'S',       'V',       'X',     'Z',     '0', '1', '5', '9'};
constexpr char16_t kLetters[] = u"aáäbcčdďeéfghiíjklĺľmnňoóôpqrŕsštťuúvwxyýzžAÁČĎÉĽŇÓŠŤÚÝŽ 0123456789.,-/:;";

TShiftState ShiftOf(std::uint8_t AByte) {
  TShiftState shift;
  if (AByte & 1) shift.Include(ssShift);
  if (AByte & 2) shift.Include(ssCtrl);
  if (AByte & 4) shift.Include(ssAlt);
  return shift;
}

// The event language. Every event starts with a byte whose value modulo the count chooses it.
enum TEventKind : std::uint8_t {
  evKey, evText, evMove, evClick, evRightClick, evDoubleClick, evDrag, evWheel, evResize, evDensity, evWait,
  evFreeControl, evClose, evEndOfLoop, evData, evEventKinds
};

// Every control under AParent, depth first.
void CollectControls(TWinControl& AParent, std::vector<TControl*>& AControls) {
  for (int i = 0; i < AParent.ControlCount(); ++i) {
    TControl* control = AParent.Controls(i);
    AControls.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) CollectControls(*windowed, AControls);
  }
}

}  // namespace

TPoint TStage::PointIn(TWinControl& AWindow) {
    const TPoint origin = AWindow.ClientToScreen(Point(0, 0));
    const int width = AWindow.Width() + 80;
    const int height = AWindow.Height() + 80;
    const int x = origin.X - 40 + static_cast<int>((fInput.Byte() * width) / 256);
    const int y = origin.Y - 40 + static_cast<int>((fInput.Byte() * height) / 256);
    return Point(x, y);
}

void TStage::Run(TCustomForm& AWindow, const std::function<bool()>& AClosed, int ADepth) {
    while (fInput.Left() > 0 && !AClosed()) {
      const auto kind = static_cast<TEventKind>(fInput.Byte() % evEventKinds);
      if (kind == evEndOfLoop && ADepth > 0) return;
      Step(kind, AWindow);
      Pump();
    }
}

void TStage::RunShown(TCustomForm& AForm, bool AFreeable) {
  fFreeable = AFreeable ? &AForm : nullptr;
  Event([&] { AForm.Show(); });
  Pump();
  bool closed = false;
  AForm.OnClose = [&closed](TObject*, TCloseAction&) { closed = true; };
  Run(AForm, [&closed] { return closed; }, 0);
  AForm.OnClose = nullptr;
  fFreeable = nullptr;
}

void TStage::Step(std::uint8_t AKind, TCustomForm& AWindow) {
    if (std::getenv("KX_UI_TRACE") != nullptr) std::fprintf(stderr, "event %d at %zu\n", AKind, fInput.Left());
    switch (static_cast<TEventKind>(AKind)) {
      case evKey: {
        const std::uint16_t key = kKeys[fInput.Byte() % std::size(kKeys)];
        const TShiftState shift = ShiftOf(fInput.Byte());
        Event([&] { TKeyInjector::KeyStroke(key, shift); });
        break;
      }
      case evText: {
        String text;
        for (int n = fInput.Byte() % 8; n > 0; --n) text.push_back(kLetters[fInput.Byte() % (std::size(kLetters) - 1)]);
        Event([&] { TKeyInjector::TypeText(text); });
        break;
      }
      case evMove: {
        const TPoint at = PointIn(AWindow);
        Event([&] { TMouseInjector::Move(at); });
        break;
      }
      case evClick:
      case evRightClick: {
        const TPoint at = PointIn(AWindow);
        const TShiftState shift = ShiftOf(fInput.Byte());
        const TMouseButton button = AKind == evClick ? mbLeft : mbRight;
        Event([&] {
          TMouseInjector::Move(at, shift);
          TMouseInjector::Down(button, at, shift);
        });
        Pump();
        Event([&] { TMouseInjector::Up(button, at, shift); });
        break;
      }
      case evDoubleClick: {
        const TPoint at = PointIn(AWindow);
        Event([&] {
          TMouseInjector::Click(at);
          TMouseInjector::Click(at);
        });
        break;
      }
      case evDrag: {
        const TPoint from = PointIn(AWindow);
        const TPoint to = PointIn(AWindow);
        Event([&] {
          TMouseInjector::Move(from);
          TMouseInjector::Down(mbLeft, from);
        });
        Pump();
        Event([&] { TMouseInjector::Move(Point((from.X + to.X) / 2, (from.Y + to.Y) / 2)); });
        Event([&] { TMouseInjector::Move(to); });
        Event([&] { TMouseInjector::Up(mbLeft, to); });
        break;
      }
      case evWheel: {
        const TPoint at = PointIn(AWindow);
        const int delta = (fInput.Byte() & 1) ? 120 : -120;
        Event([&] { TMouseInjector::Wheel(delta, at); });
        break;
      }
      case evResize: {
        const int width = 120 + fInput.Byte() * 4;
        const int height = 80 + fInput.Byte() * 3;
        Event([&] { AWindow.SetBounds(AWindow.Left(), AWindow.Top(), width, height); });
        break;
      }
      case evDensity: {
        static constexpr int kDensities[] = {96, 120, 144, 192};
        const int ppi = kDensities[fInput.Byte() % std::size(kDensities)];
        const int was = AWindow.PixelsPerInch();
        SetPixelsPerInch(ppi);
        if (ppi != was) Event([&] {
            AWindow.ChangeScale(ppi, was);
            AWindow.SetPixelsPerInch(ppi);
          });
        break;
      }
      case evWait:
        gTicks += 50 + fInput.Byte() * 20;
        PinTickCount(gTicks);
        Pump();
        break;
      case evFreeControl: {
        // A control freed while messages for it still wait in the queue.
        if (fFreeable != &AWindow) break;
        std::vector<TControl*> controls;
        CollectControls(AWindow, controls);
        std::erase_if(controls, [&](TControl* AControl) { return AControl->Owner() != &AWindow; });
        if (controls.empty()) break;
        TControl* victim = controls[fInput.Byte() % controls.size()];
        if (auto* windowed = dynamic_cast<TWinControl*>(victim); windowed != nullptr && windowed->HandleAllocated()) {
          PostMessage(windowed->Handle(), WM_PAINT);
          PostMessage(windowed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
        }
        Event([&] { delete victim; });
        break;
      }
      case evClose:
        Event([&] { AWindow.Close(); });
        break;
      case evData: {
        const std::uint8_t what = fInput.Byte();
        if (DataEvent) Event([&] { DataEvent(what); });
        break;
      }
      case evEndOfLoop:
      case evEventKinds:
        break;
    }
  }

}  // namespace ui

namespace {

// Events for the modal loops to come: each loop takes its share of the input.
void ScriptModalLoops(TStage& AStage) {
  for (int depth = 1; depth <= 3; ++depth)
    Backend().AddModalStep([&AStage, depth](TCustomForm& AForm) {
      AStage.Run(AForm, [&AForm] { return AForm.ModalResult() != mrNone; }, depth);
    });
}

void DropModalSteps() {
  // A step left over would act on the next scene's dialog.
  while (Backend().PendingModalSteps() > 0) {
    TForm probe(nullptr);
    probe.SetBounds(0, 0, 10, 10);
    Event([&] { probe.ShowModal(); });
  }
}

// The scenes.

void ControlsScene(TStage& AStage) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(200, 150, 480, 340);
  form->SetCaption(u"Ovládacie prvky");
  auto* menu = new TMainMenu(form.get());
  for (const char16_t* caption : {u"&Súbor", u"Ú&pravy"}) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    for (const char16_t* sub : {u"&Nový", u"&Otvoriť", u"-", u"&Koniec"}) {
      auto* child = new TMenuItem(menu);
      child->SetCaption(sub);
      item->Add(child);
    }
    menu->Items()->Add(item);
  }
  auto* popup = new TPopupMenu(form.get());
  for (const char16_t* caption : {u"&Kopírovať", u"&Vložiť", u"Vy&mazať"}) {
    auto* item = new TMenuItem(popup);
    item->SetCaption(caption);
    popup->Items()->Add(item);
  }
  auto* bar = new TToolBar(form.get());
  bar->SetParent(form.get());
  for (int i = 0; i < 3; ++i) {
    auto* button = new TToolButton(form.get());
    button->SetParent(bar);
    if (i == 2) {
      button->SetStyle(tbsDropDown);
      button->SetDropdownMenu(popup);
    }
  }
  auto* pages = new TKCLPageControl(form.get());
  pages->SetParent(form.get());
  pages->SetBounds(8, 40, 460, 240);
  TKCLTabSheet* sheets[3];
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new TKCLTabSheet(form.get());
    sheets[i]->SetPageControl(pages);
    sheets[i]->SetCaption(i == 0 ? u"&Všeobecné" : i == 1 ? u"&Platobné príkazy" : u"&Bankové výpisy");
  }
  auto* edit = new TKCLEdit(form.get());
  edit->SetParent(sheets[0]);
  edit->SetBounds(8, 8, 200, 22);
  edit->SetPopupMenu(popup);
  auto* combo = new TKCLComboBox(form.get());
  combo->SetParent(sheets[0]);
  combo->SetBounds(8, 40, 200, 22);
  for (const char16_t* item : {u"Ponechať", u"Presunúť", u"Zmazať"}) combo->Items().push_back(item);
  auto* memo = new TKCLMemo(form.get());
  memo->SetParent(sheets[1]);
  memo->SetBounds(8, 8, 300, 120);
  auto* check = new TKCLCheckBox(form.get());
  check->SetParent(sheets[2]);
  check->SetBounds(8, 8, 200, 20);
  check->SetCaption(u"&Podpisovať");
  auto* ok = new TKCLButton(form.get());
  ok->SetParent(form.get());
  ok->SetBounds(300, 290, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TKCLButton(form.get());
  cancel->SetParent(form.get());
  cancel->SetBounds(385, 290, 75, 25);
  cancel->SetCaption(u"Storno");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  AStage.RunShown(*form, true);
}

void InputDialogScene(TStage& AStage, TFuzzInput& AInput) {
  String value = AInput.ShortText();
  const std::int32_t maxLength = AInput.Byte() % 40;
  const char16_t password = (AInput.Byte() & 1) ? u'*' : u'\0';
  ScriptModalLoops(AStage);
  Event([&] {
    TKxInputDialog::Execute(nullptr, u"Odoslanie príkazu", u"Označenie súboru:", value, maxLength, password, 0, 0, 0);
  });
}

void MessageBoxScene(TStage& AStage, TFuzzInput& AInput) {
  String text;
  for (int lines = 1 + AInput.Byte() % 80; lines > 0; --lines) text += u"Riadok správy so slovenskými znakmi ľščťžýáíé\r\n";
  const auto type = static_cast<TMsgDlgType>(AInput.Byte() % 6);
  const auto buttons = static_cast<TMsgDlgButtons>(AInput.Byte() % 7);
  ScriptModalLoops(AStage);
  Event([&] { KCLMessageBoxForm::Show(u"Orvano", text, type, buttons, 0, {}, false, nullptr, 0); });
}

void FileSelectionScene(TStage& AStage, TFuzzInput& AInput) {
  const std::filesystem::path folder = FreshScratchFolder("ui-files");
  for (int i = AInput.Byte() % 12; i > 0; --i)
    std::ofstream(folder / ("vypis" + std::to_string(i) + ".xml")) << "<Document/>";
  ScriptModalLoops(AStage);
  Event([&] {
    TKxFileSelectionDialog::Execute(nullptr, u"Výber výpisu", Utf8ToString(folder.string()) + u"/", u"*.xml", nullptr,
                                    u"", nullptr);
  });
}

void PropertiesScene(TStage& AStage) {
  if (HBDriver() == nullptr) return;
  ScriptModalLoops(AStage);
  Event([] { HBDriver()->EditProperties(); });
}

void WaitWindowScene(TStage& AStage, TFuzzInput& AInput) {
  const std::int32_t steps = 1 + AInput.Byte() % 20;
  Event([&] { StartProgressWaitWin(u"Export", u"Zapisujem platobný príkaz", steps, 0); });
  Pump();
  TCustomForm* form = nullptr;
  for (int i = 0; i < Screen()->FormCount(); ++i)
    if (auto* wait = dynamic_cast<TWaitWinForm*>(Screen()->Forms(i))) form = wait;
  if (form != nullptr) {
    // The work behind the window steps on, or is broken off, as the input says.
    AStage.DataEvent = [](std::uint8_t AWhat) {
      if (AWhat % 3 == 0)
        BreakWaitWin();
      else
        StepItWaitWin();
    };
    bool hidden = false;
    AStage.Run(*form, [&hidden] {
      hidden = true;
      for (int i = 0; i < Screen()->FormCount(); ++i)
        if (dynamic_cast<TWaitWinForm*>(Screen()->Forms(i)) != nullptr) hidden = false;
      return hidden;
    }, 0);
    AStage.DataEvent = nullptr;
  }
  Event([] { StopWaitWin(0); });
}

void ProfilerWindowScene(TStage& AStage) {
  // Made as the profiler's control form makes it: on the application's context and its
  // profiler service.
  auto form = std::make_unique<TKxProfilingForm>(nullptr);
  bool ready = false;
  Event([&] {
    form->ConnectToAppContext(ApplicationContext());
    form->Initialize();
    ready = true;
  });
  if (ready) AStage.RunShown(*form, false);
}

}  // namespace

void StartUiMonkey() { Backend(); }

int FuzzUiMonkey(const std::uint8_t* AData, std::size_t ASize) {
  Backend();
  TFuzzInput input(AData, ASize);
  TStage stage(input);
  SetPixelsPerInch(96);
  static const int pinned = [] {
    const char* scene = std::getenv("KX_UI_SCENE");
    return scene != nullptr && *scene != '\0' ? std::atoi(scene) % 10 : -1;
  }();
  const int chosen = input.Byte() % 10;
  switch (pinned >= 0 ? pinned : chosen) {
    case 0: ControlsScene(stage); break;
    case 1: StringGridScene(stage); break;
    case 2: InputDialogScene(stage, input); break;
    case 3: MessageBoxScene(stage, input); break;
    case 4: FileSelectionScene(stage, input); break;
    case 5: PropertiesScene(stage); break;
    case 6: DataGridScene(stage); break;
    case 7: MultiGridScene(stage); break;
    case 8: WaitWindowScene(stage, input); break;
    case 9: ProfilerWindowScene(stage); break;
  }
  DropModalSteps();
  // What the scene left in the queue (a posted close, a deferred click) runs before the next one.
  Pump();
  ResetInputState();
  return 0;
}

}  // namespace kx::fuzz
