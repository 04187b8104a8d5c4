#include "platform/ui/DisplayPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>

#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/PlainDialogs.h"
#include "platform/ui/SystemServices.h"
#include "platform/win/DebugOutput.h"

namespace kx {

namespace {

TMouseButton ToButton(TDisplayMouseButton AButton) {
  switch (AButton) {
    case TDisplayMouseButton::Right: return mbRight;
    case TDisplayMouseButton::Middle: return mbMiddle;
    default: return mbLeft;
  }
}

class TKernelDisplayHost : public TDisplayHost {
 public:
  std::shared_ptr<TDeviceContext> CreateContext(int AWidth, int AHeight) override {
    return TDeviceContext::Create(std::max(AWidth, 1), std::max(AHeight, 1));
  }
  cairo_surface_t* ContextSurface(TDeviceContext& AContext) override { return AContext.Surface().get(); }

  TRect FrameEdges(HWND AWindow) override {
    TWinControl* control = FindControl(AWindow);
    if (control == nullptr) return TRect{};
    TRect edges = control->NonClientEdges();
    // The main-menu bar lies in the kernel's frame but is no part of the window system's: the
    // window shows it above the client area.
    if (auto* form = dynamic_cast<TCustomForm*>(control); form != nullptr && form->HasMenuBar())
      edges.Top -= GetSystemMetrics(SM_CYMENU);
    return edges;
  }

  void KeyDown(std::uint16_t AKey) override { Guard([&] { TKeyInjector::KeyDown(AKey); }); }
  void KeyUp(std::uint16_t AKey) override { Guard([&] { TKeyInjector::KeyUp(AKey); }); }
  void Char(char16_t AChar) override { Guard([&] { TKeyInjector::Char(AChar); }); }
  void ModifiersChanged(TShiftState AShift) override { SyncModifierKeys(AShift); }
  void MouseMove(TPoint AScreen, TShiftState AShift) override {
    Guard([&] { TMouseInjector::Move(AScreen, AShift); });
  }
  void MouseDown(TDisplayMouseButton AButton, TPoint AScreen, TShiftState AShift) override {
    Guard([&] { TMouseInjector::Down(ToButton(AButton), AScreen, AShift); });
  }
  void MouseUp(TDisplayMouseButton AButton, TPoint AScreen, TShiftState AShift) override {
    Guard([&] { TMouseInjector::Up(ToButton(AButton), AScreen, AShift); });
  }
  void MouseWheel(int ADelta, TPoint AScreen, TShiftState AShift) override {
    Guard([&] { TMouseInjector::Wheel(ADelta, AScreen, AShift); });
  }
  void MouseLeave() override {
    // A point no window lies on: the control under the pointer sees its leave.
    Guard([&] { TMouseInjector::Move(Point(INT_MIN / 2, INT_MIN / 2)); });
  }

  void CloseRequested(HWND AWindow) override {
    // As the close button does: through the queue, so it runs where other messages run, and as
    // the system command, which a form whose close is greyed ignores.
    if (dynamic_cast<TCustomForm*>(FindControl(AWindow)) != nullptr) PostMessage(AWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void WindowGone(HWND AWindow) override {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(AWindow));
    if (form != nullptr) Guard([&] { form->WindowGone(); });
  }
  void FocusChanged(HWND AWindow, bool AFocused) override {
    Guard([&] { DisplayFocusChanged(AWindow, AFocused); });
    auto* form = dynamic_cast<TCustomForm*>(FindControl(AWindow));
    if (form == nullptr || !AFocused || !form->Visible() || !form->Enabled()) return;
    Guard([&] { form->Activate(); });
  }
  void WindowMoved(HWND AWindow, const TRect& ABounds) override {
    TWinControl* control = FindControl(AWindow);
    if (control == nullptr || control->BoundsRect() == ABounds) return;
    Guard([&] { control->SetBoundsRect(ABounds); });
  }

  void WindowMaximized(HWND AWindow, bool AMaximized, const TRect& ARestore) override {
    auto* form = dynamic_cast<TCustomForm*>(FindControl(AWindow));
    if (form != nullptr) Guard([&] { form->WindowSystemMaximized(AMaximized, ARestore); });
  }

  void DisplayChanged() override { Guard([] { kx::DisplayChanged(); }); }

  void RunLoop(HWND AWindow, const std::function<bool()>& ADone) override {
    TWinControl* control = FindControl(AWindow);
    const auto done = [&] {
      bool result = false;
      HandleExceptions(control, [&] { result = ADone(); });
      return result;
    };
    // A loop of its own for main-thread calls (ShowModal holds one too); waiting ends with the
    // backend's events, a wake-up (posted messages, other threads' calls) or the next timer.
    TMessageLoopScope scope;
    for (;;) {
      Application()->ProcessMessages();
      if (done()) return;
      WaitMessage(-1);
    }
  }

  void ConnectionLost() override { Application()->FallBackToOffscreen(); }

  int MessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                 const std::vector<String>& ALabels) override {
    return ShowPlainMessageBox(AOwner, AText, ACaption, AFlags, ALabels);
  }
  bool FileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) override {
    return ShowPlainFileDialog(ARequest, AFiles);
  }

  void Log(StringView AText) override { DebugOutput(AText); }

 private:
  // What input does to the controls never reaches the backend's event loop as an exception.
  static void Guard(const std::function<void()>& ACall) { HandleExceptions(nullptr, ACall); }
};

std::mutex gPluginLock;
std::string gPluginFolder;

}  // namespace

TDisplayHost* DisplayPluginHost() {
  static TKernelDisplayHost host;
  return &host;
}

TDisplayPluginCreate LoadDisplayPlugin(const std::string& APath, std::string& AError) {
  // RTLD_LOCAL: the plugin's window-system libraries stay out of the process's symbol space.
  void* library = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    AError = error != nullptr ? error : "cannot load " + APath;
    return nullptr;
  }
  auto create = reinterpret_cast<TDisplayPluginCreate>(dlsym(library, KX_DISPLAY_PLUGIN_ENTRY));
  if (create == nullptr) {
    AError = APath + " is not a display plugin";
    dlclose(library);
    return nullptr;
  }
  // The plugin's code must stay mapped as long as a backend of it may live: it is never closed.
  return create;
}

TDisplayBackend* CreatePluginBackend(const std::string& APath, const char* ADisplay, std::string& AError) {
  TDisplayPluginCreate create = LoadDisplayPlugin(APath, AError);
  return create != nullptr ? create(KX_DISPLAY_PLUGIN_VERSION, DisplayPluginHost(), ADisplay, &AError) : nullptr;
}

std::string DisplayPluginPath(const std::string& AName) {
  std::string folder;
  {
    std::lock_guard lock(gPluginLock);
    folder = gPluginFolder;
  }
  if (folder.empty()) {
    Dl_info info{};
    std::string file;
    if (dladdr(reinterpret_cast<const void*>(&DisplayPluginPath), &info) != 0 && info.dli_fname != nullptr)
      file = info.dli_fname;
    // The main program may be named without its folder.
    if (file.find('/') == std::string::npos) {
      char buffer[4096];
      const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
      if (length > 0) file.assign(buffer, static_cast<std::size_t>(length));
    }
    const std::size_t slash = file.rfind('/');
    folder = slash == std::string::npos ? "." : file.substr(0, slash);
  }
  return folder + "/kx-display-" + AName + ".so";
}

void SetDisplayPluginFolder(const std::string& AFolder) {
  std::lock_guard lock(gPluginLock);
  gPluginFolder = AFolder;
}

}  // namespace kx
