#include "platform/ui/PlainDialogs.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {

struct TBoxButton {
  const char16_t* Caption;
  int Id;
};

std::vector<TBoxButton> BoxButtons(std::uint32_t AFlags) {
  switch (AFlags & 0xF) {
    case MB_OKCANCEL: return {{u"OK", IDOK}, {u"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{u"Abort", IDABORT}, {u"Retry", IDRETRY}, {u"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{u"Yes", IDYES}, {u"No", IDNO}, {u"Cancel", IDCANCEL}};
    case MB_YESNO: return {{u"Yes", IDYES}, {u"No", IDNO}};
    case MB_RETRYCANCEL: return {{u"Retry", IDRETRY}, {u"Cancel", IDCANCEL}};
    default: return {{u"OK", IDOK}};
  }
}

// The icon the flags ask for (MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK),
// drawn as the system's: a disc with its sign.
class TBoxIcon : public TGraphicControl {
 public:
  TBoxIcon(TComponent* AOwner, std::uint32_t AIcon) : TGraphicControl(AOwner), fIcon(AIcon) {}

 protected:
  void Paint() override {
    struct TLook {
      TColor Fill;
      TColor Sign;
      const char16_t* Text;
    };
    const TLook look = fIcon == MB_ICONHAND           ? TLook{0x2020C0, 0xFFFFFF, u"×"}
                       : fIcon == MB_ICONQUESTION     ? TLook{0xC06020, 0xFFFFFF, u"?"}
                       : fIcon == MB_ICONEXCLAMATION  ? TLook{0x00C0F0, 0x000000, u"!"}
                                                      : TLook{0xC06020, 0xFFFFFF, u"i"};
    TCanvas& canvas = Canvas();
    canvas.Pen().SetColor(look.Fill);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(look.Fill);
    canvas.Ellipse(0, 0, Width(), Height());
    canvas.Font().SetHeight(-(Height() * 5 / 8));
    canvas.Font().SetStyle(TFontStyles{fsBold});
    canvas.Font().SetColor(look.Sign);
    canvas.Brush().SetStyle(bsClear);
    const TSize size = canvas.TextExtent(look.Text);
    canvas.TextOut((Width() - size.cx) / 2, (Height() - size.cy) / 2, look.Text);
  }

 private:
  std::uint32_t fIcon;
};

std::vector<String> Lines(StringView AText) {
  std::vector<String> lines;
  String line;
  for (char16_t ch : AText) {
    if (ch == u'\r') continue;
    if (ch == u'\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += ch;
  }
  lines.push_back(line);
  return lines;
}

TCustomForm* NewDialogForm(HWND AOwner, StringView ACaption) {
  auto* form = new TForm(Application());
  form->SetBorderStyle(bsDialog);
  form->SetCaption(String(ACaption));
  auto* owner = dynamic_cast<TCustomForm*>(FindControl(AOwner));
  if (owner != nullptr) {
    form->SetPopupParent(owner);
    form->SetPosition(poOwnerFormCenter);
  } else {
    form->SetPosition(poScreenCenter);
  }
  return form;
}

TButton* AddButton(TCustomForm* AForm, const String& ACaption, TModalResult AResult, int ALeft, int ATop) {
  auto* button = new TButton(AForm);
  button->SetParent(AForm);
  button->SetCaption(ACaption);
  button->SetModalResult(AResult);
  button->SetBounds(ALeft, ATop, 75, 25);
  return button;
}

// The form is freed however its modal run ends.
TModalResult RunAndFree(TCustomForm* AForm) {
  std::unique_ptr<TCustomForm> owned(AForm);
  return AForm->ShowModal();
}

}  // namespace

TCustomForm* CreatePlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                                   const std::vector<String>& ALabels) {
  TCustomForm* form = NewDialogForm(AOwner, ACaption);
  const std::vector<String> lines = Lines(AText);
  const int lineHeight = 18;
  std::size_t longest = 0;
  for (const String& line : lines) longest = std::max(longest, line.size());
  const std::vector<TBoxButton> buttons = BoxButtons(AFlags);
  const int buttonsWidth = static_cast<int>(buttons.size()) * 83 - 8;
  const std::uint32_t icon = AFlags & 0xF0;
  const bool hasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;
  // The icon stands left of the text, the text beside it.
  const int textLeft = hasIcon ? 12 + 32 + 12 : 12;
  const int clientWidth = std::clamp(static_cast<int>(longest) * 7 + textLeft + 12, buttonsWidth + 24, 640);
  if (hasIcon) {
    auto* image = new TBoxIcon(form, icon);
    image->SetName(u"Icon");
    image->SetParent(form);
    image->SetBounds(12, 12, 32, 32);
  }
  int top = 16;
  for (const String& line : lines) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(textLeft, top, clientWidth - textLeft - 12, lineHeight);
    label->SetCaption(line);
    top += lineHeight;
  }
  if (hasIcon) top = std::max(top, 12 + 32);
  top += 16;
  const TRect edges = form->NonClientEdges();
  form->SetBounds(form->Left(), form->Top(), clientWidth + edges.Left + edges.Right,
                  top + 25 + 12 + edges.Top + edges.Bottom);
  const std::uint32_t defaultIndex = (AFlags >> 8) & 0xF;
  int left = clientWidth - 12 - buttonsWidth;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const String caption = i < ALabels.size() && !ALabels[i].empty() ? ALabels[i] : String(buttons[i].Caption);
    TButton* button = AddButton(form, caption, buttons[i].Id, left, top);
    button->SetDefault(i == defaultIndex);
    // The default button has the focus when the box shows, as the platform's box gives it.
    if (i == defaultIndex) button->SetTabOrder(0);
    // Esc answers Cancel where there is one, else the only button.
    button->SetCancel(buttons[i].Id == IDCANCEL || (buttons.size() == 1));
    left += 83;
  }
  return form;
}

int ShowPlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                        const std::vector<String>& ALabels) {
  const TModalResult result = RunAndFree(CreatePlainMessageBox(AOwner, AText, ACaption, AFlags, ALabels));
  return result == mrNone ? IDCANCEL : result;
}

TCustomForm* CreatePlainFileDialog(const TFileDialogRequest& ARequest) {
  StringView caption = ARequest.Title;
  if (caption.empty())
    caption = ARequest.Kind == TFileDialogKind::Save     ? u"Save As"
              : ARequest.Kind == TFileDialogKind::Folder ? u"Select Folder"
                                                         : u"Open";
  TCustomForm* form = NewDialogForm(ARequest.Owner, caption);
  const TRect edges = form->NonClientEdges();
  form->SetBounds(form->Left(), form->Top(), 420 + edges.Left + edges.Right, 112 + edges.Top + edges.Bottom);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(12, 12, 396, 18);
  label->SetCaption(ARequest.Kind == TFileDialogKind::Folder ? u"Folder:" : u"File name:");
  auto* edit = new TEdit(form);
  edit->SetName(u"PathEdit");
  edit->SetParent(form);
  edit->SetBounds(12, 34, 396, 23);
  String path = ARequest.InitialDir;
  if (ARequest.Kind != TFileDialogKind::Folder && !ARequest.FileName.empty()) {
    // A file name with a folder of its own stands as given.
    if (!path.empty() && ARequest.FileName.find(u'/') == String::npos) {
      if (path.back() != u'/') path += u'/';
      path += ARequest.FileName;
    } else {
      path = ARequest.FileName;
    }
  }
  edit->SetText(path);
  AddButton(form, u"OK", mrOk, 250, 75)->SetDefault(true);
  AddButton(form, u"Cancel", mrCancel, 333, 75)->SetCancel(true);
  form->SetActiveControl(nullptr);
  return form;
}

bool ShowPlainFileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) {
  TCustomForm* form = CreatePlainFileDialog(ARequest);
  std::unique_ptr<TCustomForm> owned(form);
  if (form->ShowModal() != mrOk) return false;
  auto* edit = dynamic_cast<TEdit*>(form->FindComponent(u"PathEdit"));
  String path = edit != nullptr ? edit->Text() : String();
  if (path.empty()) return false;
  if (ARequest.Kind == TFileDialogKind::Save && !ARequest.DefaultExt.empty()) {
    const std::size_t slash = path.rfind(u'/');
    const std::size_t dot = path.rfind(u'.');
    if (dot == String::npos || (slash != String::npos && dot < slash)) {
      path += u'.';
      path += ARequest.DefaultExt;
    }
  }
  AFiles = {path};
  return true;
}

}  // namespace kx
