#include "platform/ui/PlainDialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Masks.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FolderTree.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

const TPlainDialogTexts kEnglish{
    u"OK", u"Cancel", u"Yes", u"No", u"Abort", u"Retry", u"Ignore", u"Select Folder", u"Folder:", u"Save As", u"Open",
    u"Save", u"Open", u"File name:", u"Save as type:", u"Files of type:", u"Home", u"Look in:",
    u"The folder “%s” does not exist.", u"The file “%s” does not exist.",
    u"“%s” already exists.\r\nDo you want to replace it?", u"This folder cannot be read.",
    u"This folder cannot be read: you have no right to open it.",
    u"The name of the folder “%s” is not valid UTF-8 text, so it cannot be kept.\r\n"
    u"Bytes that are not UTF-8 are shown as \\xNN.",
    u"The name of the file “%s” is not valid UTF-8 text, so it cannot be kept.\r\n"
    u"Bytes that are not UTF-8 are shown as \\xNN.",
    u"The path of this folder is not valid UTF-8 text: it cannot be chosen."};

const TPlainDialogTexts kSlovak{
    u"OK", u"Zrušiť", u"Áno", u"Nie", u"Prerušiť", u"Opakovať", u"Ignorovať",
    u"Výber priečinka", u"Priečinok:", u"Uložiť ako", u"Otvoriť", u"Uložiť",
    u"Otvoriť", u"Názov súboru:", u"Uložiť vo formáte:", u"Typ súborov:",
    u"Domov", u"Priečinok:",
    u"Priečinok „%s“ neexistuje.", u"Súbor „%s“ neexistuje.",
    u"Súbor „%s“ už existuje.\r\nChcete ho nahradiť?",
    u"Tento priečinok nemožno čítať.",
    u"Tento priečinok nemožno čítať: nemáte právo ho otvoriť.",
    u"Názov priečinka „%s“ nie je platný text UTF-8, preto ho nemožno ponechať.\r\n"
    u"Bajty, ktoré nie sú UTF-8, sú zobrazené ako \\xNN.",
    u"Názov súboru „%s“ nie je platný text UTF-8, preto ho nemožno ponechať.\r\n"
    u"Bajty, ktoré nie sú UTF-8, sú zobrazené ako \\xNN.",
    u"Cesta k tomuto priečinku nie je platný text UTF-8: nemožno ho zvoliť."};

struct TBoxButton {
  String Caption;
  int Id;
};

std::vector<TBoxButton> BoxButtons(std::uint32_t AFlags) {
  const TPlainDialogTexts& t = PlainDialogTexts();
  switch (AFlags & 0xF) {
    case MB_OKCANCEL: return {{t.Ok, IDOK}, {t.Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{t.Abort, IDABORT}, {t.Retry, IDRETRY}, {t.Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{t.Yes, IDYES}, {t.No, IDNO}, {t.Cancel, IDCANCEL}};
    case MB_YESNO: return {{t.Yes, IDYES}, {t.No, IDNO}};
    case MB_RETRYCANCEL: return {{t.Retry, IDRETRY}, {t.Cancel, IDCANCEL}};
    default: return {{t.Ok, IDOK}};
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

// The monitor the box will show on, as the form places itself: the active form's, else its
// owner's, else the one under it.
const TMonitor* BoxMonitor(TCustomForm& AForm) {
  TCustomForm* active = Screen()->ActiveForm();
  if (active != nullptr && active != &AForm) return active->Monitor();
  if (TCustomForm* owner = AForm.PopupParent()) return owner->Monitor();
  return Screen()->MonitorFromRect(AForm.BoundsRect());
}

// A line of the box's text as lines no wider than AWidth pixels in AFont: broken at blanks, and a
// word longer than a line (a path) where it must, best after a "/", so that nothing is cut.
std::vector<String> WrapLine(const String& ALine, int AWidth, const TFontData& AFont) {
  if (ALine.empty()) return {ALine};
  std::vector<String> lines;
  for (TTextLine& line : LayoutText(TextMetrics(), AFont, ALine, Rect(0, 0, AWidth, 0),
                                    DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX)
                             .Lines)
    lines.push_back(std::move(line.Text));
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
  const int lineHeight = 18;
  const std::vector<TBoxButton> buttons = BoxButtons(AFlags);
  const int buttonsWidth = static_cast<int>(buttons.size()) * 83 - 8;
  const std::uint32_t icon = AFlags & 0xF0;
  const bool hasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;
  // The icon stands left of the text, the text beside it.
  const int textLeft = hasIcon ? 12 + 32 + 12 : 12;
  // The layout is made at 96 pixels per inch and scales with the form once it is placed; the text
  // is measured in the font it will be drawn with there, so that no line outgrows its label.
  const TMonitor* monitor = BoxMonitor(*form);
  const int pixelsPerInch = std::max(monitor->PixelsPerInch, 1);
  TFontData font = form->Font().Data();
  font.Height = static_cast<int>(std::lround(static_cast<double>(font.Height) * pixelsPerInch / 96));
  const auto measure = [&](StringView ALine) {
    const int shown = TextMetrics().TextExtent(font, ALine).cx;
    return (shown * 96 + pixelsPerInch - 1) / pixelsPerInch;
  };
  // No wider than two thirds of the work area (640 at most, as a line longer than that is hard to
  // read): a longer text goes on over more lines.
  const TRect edges = form->NonClientEdges();
  const int maxClientWidth =
      std::max(buttonsWidth + 24, std::min(640, monitor->WorkareaRect.Width() * 2 / 3 * 96 / pixelsPerInch -
                                                    edges.Left - edges.Right));
  // No taller than the work area: a longer text scrolls above the buttons, its lines narrower by
  // the scroll bar.
  const int maxClientHeight = monitor->WorkareaRect.Height() * 96 / pixelsPerInch - edges.Top - edges.Bottom;
  // No more of the text than the work area holds, which the box could show scrolled: a label a
  // line, each laid out, would keep a box that quotes a long text from coming up.
  const String shown = CutToArea(TextMetrics(), font, AText,
                                 TSize{monitor->WorkareaRect.Width(), monitor->WorkareaRect.Height()});
  const auto wrap = [&](int AWidth) {
    std::vector<String> wrapped;
    for (const String& paragraph : Lines(shown)) {
      std::vector<String> paragraphLines = WrapLine(paragraph, AWidth * pixelsPerInch / 96, font);
      wrapped.insert(wrapped.end(), paragraphLines.begin(), paragraphLines.end());
    }
    return wrapped;
  };
  std::vector<String> lines = wrap(maxClientWidth - textLeft - 12);
  const int buttonsHeight = 25 + 12;
  const bool scrolls = 16 + static_cast<int>(lines.size()) * lineHeight + 16 + buttonsHeight > maxClientHeight;
  if (scrolls) lines = wrap(maxClientWidth - textLeft - GetSystemMetrics(SM_CXVSCROLL));
  // A short text keeps the width of seven pixels a character it always had.
  int textWidth = 0;
  for (const String& line : lines) textWidth = std::max({textWidth, measure(line), static_cast<int>(line.size()) * 7});
  const int clientWidth =
      std::clamp(textWidth + textLeft + (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 12), buttonsWidth + 24, maxClientWidth);
  if (hasIcon) {
    auto* image = new TBoxIcon(form, icon);
    image->SetName(u"Icon");
    image->SetParent(form);
    image->SetBounds(12, 12, 32, 32);
  }
  int top = 16;
  std::vector<TControl*> text;
  for (const String& line : lines) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(textLeft, top, clientWidth - textLeft - (scrolls ? 0 : 12), lineHeight);
    label->SetCaption(line);
    text.push_back(label);
    top += lineHeight;
  }
  if (hasIcon) top = std::max(top, 12 + 32);
  top = std::min(top + 16, std::max(maxClientHeight - buttonsHeight, 16 + lineHeight + 16));
  form->SetBounds(form->Left(), form->Top(), clientWidth + edges.Left + edges.Right,
                  top + buttonsHeight + edges.Top + edges.Bottom);
  ScrollTextAboveButtons(nullptr, form, form, text, top - 16, lineHeight);
  // A default past the last button is the first, as the platform takes it.
  std::uint32_t defaultIndex = (AFlags >> 8) & 0xF;
  if (defaultIndex >= buttons.size()) defaultIndex = 0;
  int left = clientWidth - 12 - buttonsWidth;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const String caption = i < ALabels.size() && !ALabels[i].empty() ? ALabels[i] : String(buttons[i].Caption);
    TButton* button = AddButton(form, caption, buttons[i].Id, left, top);
    button->SetDefault(i == defaultIndex);
    // The default button has the focus when the box shows, as the platform's box gives it; Tab
    // still goes on from it to the button on its right.
    if (i == defaultIndex)
      form->OnShow = TNotifyEvent(
          [](void* AButton, void*) {
            auto* shown = static_cast<TButton*>(AButton);
            if (shown->CanFocus()) GetParentForm(shown)->SetActiveControl(shown);
          },
          button);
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


const TPlainDialogTexts& PlainDialogTexts() {
  // The first of the locale variables set decides, as the C library's message catalogues do.
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  return locale != nullptr && locale[0] == 's' && locale[1] == 'k' ? kSlovak : kEnglish;
}

namespace {

String WithPath(const char16_t* AText, const String& APath) { return Format(AText, {APath}); }

// A chooser's box: a warning over AOwner with its caption.
void TellOver(HWND AOwner, StringView ACaption, const String& AText) {
  if (DisplayBackend() != nullptr) DisplayBackend()->MessageBox(AOwner, AText, ACaption, MB_OK | MB_ICONEXCLAMATION, {});
}

TLabel* AddLabel(TCustomForm* AForm, const String& ACaption, int ALeft, int ATop, int AWidth) {
  auto* label = new TLabel(AForm);
  label->SetParent(AForm);
  label->SetBounds(ALeft, ATop, AWidth, 18);
  label->SetCaption(ACaption);
  return label;
}

// A list of files with the kernel's standard scroll bar and the wheel, as the platform's list.
class TChooserFileList : public TCustomListBox {
 public:
  explicit TChooserFileList(TComponent* AOwner) : TCustomListBox(AOwner) {}
  // Each file's name as the file system holds it, beside the name Items shows.
  std::vector<std::string> Bytes;
  bool IsText(int AIndex) const {
    return AIndex < 0 || AIndex >= static_cast<int>(Bytes.size()) || IsUtf8Text(Bytes[static_cast<std::size_t>(AIndex)]);
  }
  void Invalidate() override {
    UpdateScrollBar();
    TCustomListBox::Invalidate();
  }
  void ChangeScale(int M, int D) override {
    TCustomListBox::ChangeScale(M, D);
    // From the height before a run of changes: 192 -> 144 -> 192 gives the rows as they were.
    if (D != 0 && M != D) SetItemHeight(std::max(1, fItemHeightScale.Scale(ItemHeight(), M, D)));
  }
  void ShowItem(int AIndex) { MakeVisible(AIndex); }

 protected:
  // Each file with a page glyph before its name, the name in the middle of its row.
  void DrawItem(HDC ADC, int AIndex, const TRect& ARect, TOwnerDrawState AState) override {
    TCanvas canvas;
    canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
    const bool selected = AState.Contains(odSelected);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ARect);
    const int size = ARect.Height() * 3 / 4;
    const int left = ARect.Left + 3;
    const int top = ARect.Top + (ARect.Height() - size) / 2;
    canvas.Pen().SetColor(clGray);
    canvas.Brush().SetColor(clWhite);
    canvas.Rectangle(Rect(left + size / 8, top, left + size * 7 / 8, top + size));
    canvas.Font().Assign(&Font());
    // Greyed as the tree greys a folder that cannot be chosen.
    if (!IsText(AIndex)) canvas.Font().SetColor(clGrayText);
    const String& name = Items()[static_cast<std::size_t>(AIndex)];
    const int textLeft = left + size + 4;
    const TSize extent = canvas.TextExtent(name);
    const TRect textBox = Rect(textLeft - 2, ARect.Top, std::min(ARect.Right, textLeft + extent.cx + 2), ARect.Bottom);
    if (selected) {
      canvas.Brush().SetColor(Focused() ? clHighlight : clBtnFace);
      canvas.FillRect(textBox);
      if (Focused()) canvas.Font().SetColor(clHighlightText);
    }
    canvas.Brush().SetStyle(bsClear);
    canvas.TextOut(textLeft, ARect.Top + (ARect.Height() - extent.cy) / 2, name);
    if (AState.Contains(odFocused)) canvas.DrawFocusRect(textBox);
  }

  void Dispatch(TMessage& AMessage) override {
    switch (AMessage.Msg) {
      case WM_VSCROLL: {
        const int code = static_cast<int>(AMessage.WParam & 0xFFFF);
        const int page = VisibleRows();
        if (code == SB_LINEUP) SetTopIndex(TopIndex() - 1);
        if (code == SB_LINEDOWN) SetTopIndex(TopIndex() + 1);
        if (code == SB_PAGEUP) SetTopIndex(TopIndex() - page);
        if (code == SB_PAGEDOWN) SetTopIndex(TopIndex() + page);
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) SetTopIndex(static_cast<int>((AMessage.WParam >> 16) & 0xFFFF));
        return;
      }
      case WM_MOUSEWHEEL:
        SetTopIndex(TopIndex() - static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF) * 3 / 120);
        AMessage.Result = 1;
        return;
      default: TCustomListBox::Dispatch(AMessage);
    }
    if (AMessage.Msg == WM_SIZE) UpdateScrollBar();
  }

 private:
  void UpdateScrollBar() {
    if (!HandleAllocated() || fUpdating) return;
    fUpdating = true;
    TScrollInfo info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMax = std::max(Count() - 1, 0);
    info.nPage = static_cast<std::uint32_t>(VisibleRows());
    SetScrollInfo(Handle(), SB_VERT, info, true);
    if (IsScrollBarVisible(Handle(), SB_VERT)) {
      info.fMask = SIF_POS;
      info.nPos = TopIndex();
      SetScrollInfo(Handle(), SB_VERT, info, true);
    }
    fUpdating = false;
  }
  bool fUpdating = false;
  TScaledValue fItemHeightScale;
};

// One description and its masks of a filter text "text|*.a;*.b|text|mask".
struct TFilterPair {
  String Text;
  std::vector<String> Masks;
};

std::vector<TFilterPair> ParseFilter(const String& AFilter) {
  std::vector<String> parts;
  std::size_t start = 0;
  while (start <= AFilter.size() && !AFilter.empty()) {
    std::size_t end = AFilter.find(u'|', start);
    if (end == String::npos) end = AFilter.size();
    parts.push_back(AFilter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<TFilterPair> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterPair pair{parts[i], {}};
    std::size_t from = 0;
    const String& masks = parts[i + 1];
    while (from <= masks.size()) {
      std::size_t end = masks.find(u';', from);
      if (end == String::npos) end = masks.size();
      const String mask = Trim(StringView(masks).substr(from, end - from));
      if (!mask.empty()) pair.Masks.push_back(mask);
      from = end + 1;
    }
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

bool HasExtension(const String& AName) {
  const std::size_t slash = AName.rfind(u'/');
  const std::size_t dot = AName.rfind(u'.');
  return dot != String::npos && (slash == String::npos || dot > slash + 1) && dot + 1 < AName.size();
}

// As the file system names it: a home folder made under an 8-bit code page need not be text.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? std::string(home) : std::string("/");
}

// A typed path as the file system names it: "~" is the home folder, a relative one is taken
// from ABase, a folder of the tree whose name need not be text.
std::string TypedPath(const String& AText, const std::string& ABase) {
  const String text = Trim(AText);
  if (text == u"~" || text.starts_with(u"~/"))
    return NormalFolderPath(HomeFolder() + StringToUtf8(text.substr(1)), ABase);
  return NormalFolderPath(StringToUtf8(text), ABase);
}

// The file a path of text names: itself when it exists, else the file beside it whose name is not
// text and shows as the path's name, else the path.
std::string NamedFile(const std::string& APath) {
  struct stat info {};
  const std::size_t slash = APath.rfind('/');
  if (::lstat(APath.c_str(), &info) == 0 || slash == std::string::npos) return APath;
  const std::string folder = APath.substr(0, std::max<std::size_t>(slash, 1));
  const String name = Utf8ToString(APath.substr(slash + 1));
  const TFolderEntries entries = ReadFolderBytes(folder, true, true);
  for (std::size_t i = 0; i < entries.Files.size(); ++i)
    if (entries.Files[i] == name && !IsUtf8Text(entries.FileBytes[i])) return JoinedPath(folder, entries.FileBytes[i]);
  return APath;
}

// What the choosers have in common: the tree, the status line, OK and Cancel, the answer.
class TChooserForm : public TForm {
 public:
  TChooserForm(const TFileDialogRequest& ARequest, StringView ACaption)
      : TForm(Application()), fRequest(ARequest), fTexts(PlainDialogTexts()) {
    SetBorderStyle(bsDialog);
    SetCaption(String(ACaption));
    auto* owner = dynamic_cast<TCustomForm*>(FindControl(ARequest.Owner));
    if (owner != nullptr) {
      SetPopupParent(owner);
      SetPosition(poOwnerFormCenter);
    } else {
      SetPosition(poScreenCenter);
    }
    fTree = new TFolderTreeView(this);
    fTree->SetName(u"Tree");
    fTree->SetParent(this);
    fTree->OnChange = TNotifyEvent::Of<&TChooserForm::TreeChange>(this);
    fStatus = new TLabel(this);
    fStatus->SetName(u"Status");
    fStatus->SetParent(this);
    fStatus->Font().SetColor(clGrayText);
    fStatus->SetCaption(String());
  }
  const String& Answer() const { return fAnswer; }

 protected:
  void SetClientSize(int AWidth, int AHeight) {
    const TRect edges = NonClientEdges();
    SetBounds(Left(), Top(), AWidth + edges.Left + edges.Right, AHeight + edges.Top + edges.Bottom);
  }
  // The path field both choosers type into, below their tree.
  void AddPathEdit(int ALeft, int ATop, int AWidth) {
    fEdit = new TEdit(this);
    fEdit->SetName(u"PathEdit");
    fEdit->SetParent(this);
    fEdit->SetBounds(ALeft, ATop, AWidth, 23);
  }
  void AddButtons(const String& AOk, int ALeft, int ATop, int AGapDown) {
    fOk = AddButton(this, AOk, mrNone, ALeft, ATop);
    fOk->SetName(u"OkButton");
    fOk->SetDefault(true);
    fOk->OnClick = TNotifyEvent::Of<&TChooserForm::OkClick>(this);
    fCancel = AddButton(this, fTexts.Cancel, mrCancel, AGapDown > 0 ? ALeft : ALeft + 81, ATop + AGapDown);
    fCancel->SetName(u"CancelButton");
    fCancel->SetCancel(true);
  }
  // The folder the tree starts at, selected and in view.
  void StartTree(const String& AStart) {
    fTree->SetPlaces(FolderPlaces(fTexts.Home));
    String start = Utf8ToString(AStart.empty() ? HomeFolder() : TypedPath(AStart, HomeFolder()));
    fTree->SelectPath(start);
    TreeChange(fTree);
  }
  virtual void FolderSelected(const String& APath) = 0;
  // Checks what was typed or chosen; true with fAnswer set to end the chooser.
  virtual bool Accept() = 0;
  void Tell(const String& AText) { TellOver(HandleAllocated() ? Handle() : 0, Caption(), AText); }
  bool TextPath(const std::string& ABytes, String& APath, bool AFile = false) {
    return ChoosablePath(HandleAllocated() ? Handle() : 0, Caption(), ABytes, APath, AFile);
  }
  int Ask(const String& AText) {
    if (DisplayBackend() == nullptr) return IDNO;
    return DisplayBackend()->MessageBox(HandleAllocated() ? Handle() : 0, AText, Caption(),
                                        MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, {});
  }

  TFileDialogRequest fRequest;
  const TPlainDialogTexts& fTexts;
  TFolderTreeView* fTree = nullptr;
  TLabel* fStatus = nullptr;
  TEdit* fEdit = nullptr;
  TButton* fOk = nullptr;
  TButton* fCancel = nullptr;
  String fAnswer;

 private:
  void TreeChange(void*) {
    TTreeNode* node = fTree->Selected();
    const int error = node != nullptr ? fTree->ReadError(node) : 0;
    // What refuses OK comes first: such a folder may also be one that cannot be read.
    if (node != nullptr && !fTree->IsTextPath(node))
      fStatus->SetCaption(fTexts.NotTextStatus);
    else
      fStatus->SetCaption(error == 0 ? String() : String(error == EACCES || error == EPERM ? fTexts.NoRight : fTexts.CannotRead));
    if (node != nullptr) FolderSelected(fTree->PathOf(node));
  }
  void OkClick(void*) {
    if (Accept()) SetModalResult(mrOk);
  }
};

// The folder chooser: the instruction, the tree, the path field, OK and Cancel.
class TFolderChooser : public TChooserForm {
 public:
  explicit TFolderChooser(const TFileDialogRequest& ARequest) : TChooserForm(ARequest, PlainDialogTexts().FolderTitle) {
    SetClientSize(400, 380);
    AddLabel(this, ARequest.Title, 12, 10, 376)->SetName(u"Instruction");
    fTree->SetBounds(12, 32, 376, 250);
    fStatus->SetBounds(12, 286, 376, 18);
    TLabel* folder = AddLabel(this, fTexts.FolderLabel, 12, 312, 80);
    AddPathEdit(92, 309, 296);
    AddButtons(fTexts.Ok, 232, 343, 0);
    // Cut to a short or narrow work area, the tree gives up the room: the field and the buttons
    // below it keep their distance to the chooser's lower edge, within reach.
    fTree->SetAnchors({akLeft, akTop, akRight, akBottom});
    for (TControl* below : std::initializer_list<TControl*>{fStatus, fEdit})
      below->SetAnchors({akLeft, akRight, akBottom});
    folder->SetAnchors({akLeft, akBottom});
    for (TControl* button : std::initializer_list<TControl*>{fOk, fCancel}) button->SetAnchors({akRight, akBottom});
    StartTree(!ARequest.FileName.empty() ? ARequest.FileName : ARequest.InitialDir);
    // The tree has the focus when the chooser shows.
    fTree->SetTabOrder(0);
  }

 protected:
  void FolderSelected(const String& APath) override {
    fEdit->SetText(APath);
    fShown = APath;
  }
  bool Accept() override {
    const String typed = Trim(fEdit->Text());
    const TTreeNode* selected = fTree->Selected();
    if (typed.empty() || typed == fShown) return selected != nullptr && TextPath(fTree->PathBytes(selected), fAnswer);
    String path;
    if (!TextPath(TypedPath(typed, fTree->PathBytes(selected)), path)) {
      fEdit->SetFocus();
      fEdit->SelectAll();
      return false;
    }
    if (fRequest.ValidateDir && !FolderExists(path)) {
      Tell(WithPath(fTexts.NoSuchFolder, typed));
      fEdit->SetFocus();
      fEdit->SelectAll();
      return false;
    }
    fAnswer = path;
    return true;
  }

 private:
  String fShown;
};

// The save and open choosers: the tree beside the folder's files, the name and the filter.
class TFileChooser : public TChooserForm {
 public:
  explicit TFileChooser(const TFileDialogRequest& ARequest)
      : TChooserForm(ARequest, !ARequest.Title.empty()                    ? StringView(ARequest.Title)
                               : ARequest.Kind == TFileDialogKind::Save ? StringView(PlainDialogTexts().SaveTitle)
                                                                          : StringView(PlainDialogTexts().OpenTitle)),
        fFilters(ParseFilter(ARequest.Filter)) {
    const bool save = ARequest.Kind == TFileDialogKind::Save;
    SetClientSize(620, 420);
    AddLabel(this, fTexts.LookIn, 12, 10, 220);
    fTree->SetBounds(12, 32, 220, 280);
    fList = new TChooserFileList(this);
    fList->SetName(u"FileList");
    fList->SetParent(this);
    fList->SetBounds(240, 32, 368, 280);
    fList->SetItemHeight(18);
    fList->OnChange = TNotifyEvent::Of<&TFileChooser::ListChange>(this);
    fList->OnDblClick = TNotifyEvent::Of<&TFileChooser::ListDblClick>(this);
    fStatus->SetBounds(12, 316, 596, 18);
    TLabel* nameLabel = AddLabel(this, fTexts.FileNameLabel, 12, 345, 120);
    AddPathEdit(132, 342, 388);
    TLabel* typeLabel = AddLabel(this, save ? fTexts.SaveTypeLabel : fTexts.OpenTypeLabel, 12, 379, 120);
    fFilter = new TComboBox(this);
    fFilter->SetName(u"FilterCombo");
    fFilter->SetParent(this);
    fFilter->SetStyle(csDropDownList);
    fFilter->SetBounds(132, 376, 388, 23);
    for (const TFilterPair& pair : fFilters) fFilter->AddItem(pair.Text);
    if (!fFilters.empty())
      fFilter->SetItemIndex(std::clamp(ARequest.FilterIndex, 1, static_cast<int>(fFilters.size())) - 1);
    fFilter->OnChange = TNotifyEvent::Of<&TFileChooser::FilterChange>(this);
    AddButtons(save ? fTexts.SaveButton : fTexts.OpenButton, 533, 341, 34);
    // Cut to a short or narrow work area, the tree and the list give up the room: the fields and
    // the buttons below them keep their distance to the chooser's lower and right edges.
    fTree->SetAnchors({akLeft, akTop, akBottom});
    fList->SetAnchors({akLeft, akTop, akRight, akBottom});
    for (TControl* below : std::initializer_list<TControl*>{fStatus, fEdit, fFilter})
      below->SetAnchors({akLeft, akRight, akBottom});
    for (TControl* label : std::initializer_list<TControl*>{nameLabel, typeLabel})
      label->SetAnchors({akLeft, akBottom});
    for (TControl* button : std::initializer_list<TControl*>{fOk, fCancel}) button->SetAnchors({akRight, akBottom});
    // The folder of a name that has one, else the initial folder.
    String folder = ARequest.InitialDir;
    String name = ARequest.FileName;
    if (const std::size_t slash = name.rfind(u'/'); slash != String::npos) {
      folder = slash == 0 ? String(u"/") : name.substr(0, slash);
      name = name.substr(slash + 1);
    }
    StartTree(folder);
    fEdit->SetText(name);
    // The name has the focus when the chooser shows, the filter after it.
    fEdit->SetTabOrder(0);
    fFilter->SetTabOrder(1);
  }

 protected:
  void FolderSelected(const String&) override {
    fFolder = fTree->PathBytes(fTree->Selected());
    Refill();
  }
  bool Accept() override {
    String typed = Trim(fEdit->Text());
    if (typed.empty()) {
      fEdit->SetFocus();
      return false;
    }
    // A name picked in the list is the file's own, which need not be text; a name typed is text,
    // in a folder that need not be.
    const std::string bytes = fEdit->Text() == fPicked ? JoinedPath(fFolder, fPickedBytes) : TypedPath(typed, fFolder);
    String path;
    if (!TextPath(bytes, path, true)) return false;
    // A folder typed opens it.
    if (FolderExists(path)) {
      fTree->SelectPath(path);
      fEdit->SetText(String());
      fEdit->SetFocus();
      return false;
    }
    const std::size_t slash = path.rfind(u'/');
    const String parent = slash == 0 ? String(u"/") : path.substr(0, slash);
    if (!FolderExists(parent)) {
      Tell(WithPath(fTexts.NoSuchFolder, parent));
      return false;
    }
    if (!fRequest.DefaultExt.empty() && !HasExtension(path)) {
      path += u'.';
      path += Extension();
    }
    // A name typed as the list shows one that is not text means that file, never a new one.
    if (!TextPath(NamedFile(StringToUtf8(path)), path, true)) return false;
    if (fRequest.Kind == TFileDialogKind::Save) {
      if (fRequest.OverwritePrompt && FileExists(path) && Ask(WithPath(fTexts.Replace, path.substr(path.rfind(u'/') + 1))) != IDYES)
        return false;
    } else if (fRequest.FileMustExist && !FileExists(path)) {
      Tell(WithPath(fTexts.NoSuchFile, path));
      return false;
    }
    fAnswer = path;
    if (fRequest.ChosenFilterIndex != nullptr && fFilter->ItemIndex() >= 0) *fRequest.ChosenFilterIndex = fFilter->ItemIndex() + 1;
    return true;
  }

 private:
  // The extension a name without one gets: the chosen filter's, when it names one, else DefaultExt.
  String Extension() const {
    const int index = fFilter->ItemIndex();
    if (index >= 0 && index < static_cast<int>(fFilters.size()) && !fFilters[static_cast<std::size_t>(index)].Masks.empty()) {
      const String& mask = fFilters[static_cast<std::size_t>(index)].Masks.front();
      if (mask.starts_with(u"*.") && mask.size() > 2 && mask.find_first_of(u"*?[", 2) == String::npos) return mask.substr(2);
    }
    return fRequest.DefaultExt;
  }
  void Refill() {
    const TFolderEntries entries = ReadFolderBytes(fFolder, true);
    const int index = fFilter != nullptr ? fFilter->ItemIndex() : -1;
    const std::vector<String>* masks =
        index >= 0 && index < static_cast<int>(fFilters.size()) ? &fFilters[static_cast<std::size_t>(index)].Masks : nullptr;
    fList->Clear();
    fList->Bytes.clear();
    fPicked.clear();
    for (std::size_t f = 0; f < entries.Files.size(); ++f) {
      const String& file = entries.Files[f];
      bool match = masks == nullptr || masks->empty();
      for (std::size_t i = 0; masks != nullptr && i < masks->size() && !match; ++i) match = MatchesMask(file, (*masks)[i]);
      if (!match) continue;
      fList->Items().push_back(file);
      fList->Bytes.push_back(entries.FileBytes[f]);
    }
    fList->SetTopIndex(0);
    fList->Invalidate();
  }
  void ListChange(void*) {
    const int index = fList->ItemIndex();
    if (index < 0 || index >= fList->Count()) return;
    fPicked = fList->Items()[static_cast<std::size_t>(index)];
    fPickedBytes = fList->Bytes[static_cast<std::size_t>(index)];
    fEdit->SetText(fPicked);
  }
  void ListDblClick(void*) {
    if (fList->ItemIndex() >= 0 && Accept()) SetModalResult(mrOk);
  }
  void FilterChange(void*) { Refill(); }

  std::vector<TFilterPair> fFilters;
  TChooserFileList* fList = nullptr;
  TComboBox* fFilter = nullptr;
  std::string fFolder;  // as the file system names it
  // The name last picked in the list as it shows and as the file system holds it: two files may
  // show alike, one of them not text.
  String fPicked;
  std::string fPickedBytes;
};

}  // namespace

bool ChoosablePath(HWND AOwner, StringView ACaption, const std::string& ABytes, String& APath, bool AFile) {
  if (!IsUtf8Text(ABytes)) {
    const std::string folder = AFile ? ABytes.substr(0, std::max<std::size_t>(ABytes.rfind('/'), 1)) : ABytes;
    const bool file = AFile && IsUtf8Text(folder);
    const TPlainDialogTexts& texts = PlainDialogTexts();
    TellOver(AOwner, ACaption, WithPath(file ? texts.NotTextFile : texts.NotTextFolder, ShownFileName(file ? ABytes : folder)));
    return false;
  }
  APath = Utf8ToString(ABytes);
  return true;
}

TCustomForm* CreatePlainFileDialog(const TFileDialogRequest& ARequest) {
  if (ARequest.Kind == TFileDialogKind::Folder) return new TFolderChooser(ARequest);
  return new TFileChooser(ARequest);
}

String PlainFileDialogResult(TCustomForm& AForm) {
  auto* chooser = dynamic_cast<TChooserForm*>(&AForm);
  return chooser != nullptr && AForm.ModalResult() == mrOk ? chooser->Answer() : String();
}

bool ShowPlainFileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles) {
  std::unique_ptr<TCustomForm> form(CreatePlainFileDialog(ARequest));
  if (form->ShowModal() != mrOk) return false;
  const String path = PlainFileDialogResult(*form);
  if (path.empty()) return false;
  AFiles = {path};
  return true;
}

}  // namespace kx
