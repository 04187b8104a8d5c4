// Menus: items in a tree with the properties the controls copy between menus (caption, checked,
// enabled, visible, default, radio item and group, image, short cut, hint, break, auto check,
// help context, tag, action and click handler), the main menu and the popup menu. A popup menu
// is one of the kernel's menu windows (MenuWindows.h), the same on every backend. Each item has a
// command number, unique in the process, that the menu windows answer with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ShortCuts.h"

namespace kx {

inline constexpr StringView SMenuIndexError = u"Menu index out of range";
inline constexpr StringView SMenuReinserted = u"Menu inserted twice";
inline constexpr StringView SMenuNotFound = u"Sub-menu is not in menu";
inline constexpr StringView cLineCaption = u"-";

KX_EXCEPTION_CLASS(EMenuError, Exception);

enum TMenuBreak : std::uint8_t { mbNone, mbBreak, mbBarBreak };

class TMenu;
class TMenuItem;
class TCustomImageList;
class TMenuWindow;

class TMenuActionLink : public TActionLink {
 public:
  explicit TMenuActionLink(TMenuItem* AClient);
  String ClassName() const override { return u"TMenuActionLink"; }

 protected:
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHintLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsHelpContextLinked() const override;
  bool IsOnExecuteLinked() const override;
  void SetCaption(const String& AValue) override;
  void SetChecked(bool AValue) override;
  void SetEnabled(bool AValue) override;
  void SetHint(const String& AValue) override;
  void SetVisible(bool AValue) override;
  void SetShortCut(TShortCut AValue) override;
  void SetImageIndex(int AValue) override;
  void SetHelpContext(int AValue) override;
  void SetOnExecute(const TNotifyEvent& AValue) override;
  TMenuItem* fItem;
};

class TMenuItem : public TComponent {
  KX_PUBLISHED(TMenuItem)
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  String Caption() const { return fCaption; }
  void SetCaption(const String& AValue);
  bool Checked() const { return fChecked; }
  void SetChecked(bool AValue);
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool AValue);
  bool Visible() const { return fVisible; }
  void SetVisible(bool AValue);
  bool Default() const { return fDefault; }
  void SetDefault(bool AValue);
  bool RadioItem() const { return fRadioItem; }
  void SetRadioItem(bool AValue);
  std::uint8_t GroupIndex() const { return fGroupIndex; }
  void SetGroupIndex(std::uint8_t AValue);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue);
  TShortCut ShortCut() const { return fShortCut; }
  void SetShortCut(TShortCut AValue);
  String Hint() const { return fHint; }
  void SetHint(const String& AValue) { fHint = AValue; }
  TMenuBreak Break() const { return fBreak; }
  void SetBreak(TMenuBreak AValue);
  bool AutoCheck() const { return fAutoCheck; }
  void SetAutoCheck(bool AValue) { fAutoCheck = AValue; }
  int HelpContext() const { return fHelpContext; }
  void SetHelpContext(int AValue) { fHelpContext = AValue; }
  // The images the sub-menu's items draw (nil: none); not owned.
  TCustomImageList* SubMenuImages = nullptr;

  TBasicAction* Action() const { return fActionLink ? fActionLink->Action() : nullptr; }
  void SetAction(TBasicAction* AValue);

  // A separator line: the caption "-".
  bool IsLine() const { return fCaption == cLineCaption; }
  int Command() const { return fCommand; }

  int Count() const { return static_cast<int>(fItems.size()); }
  TMenuItem* Items(int AIndex) const;
  TMenuItem* Parent() const { return fParent; }
  int MenuIndex() const;
  void SetMenuIndex(int AValue);
  void Add(TMenuItem* AItem);
  void Insert(int AIndex, TMenuItem* AItem);
  void Delete(int AIndex);
  void Remove(TMenuItem* AItem);
  // Frees every child item.
  void Clear();
  int IndexOf(const TMenuItem* AItem) const;
  // The child whose caption (without '&') is ACaption, compared without regard to case.
  TMenuItem* Find(StringView ACaption) const;
  // The item (here or below) of that command number or short cut.
  TMenuItem* FindCommand(int ACommand);
  TMenuItem* FindShortCut(TShortCut AShortCut);
  TMenu* GetParentMenu() const;

  // Auto check toggles Checked; then the action link or OnClick.
  virtual void Click();

  TNotifyEvent OnClick;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;

 protected:
  friend class TMenuActionLink;
  friend class TMenu;
  void MenuChanged(bool ARebuild);
  void ActionChange(TObject* ASender, bool ACheckDefaults);
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void TurnSiblingsOff();

  String fCaption;
  bool fChecked = false;
  bool fEnabled = true;
  bool fVisible = true;
  bool fDefault = false;
  bool fRadioItem = false;
  std::uint8_t fGroupIndex = 0;
  int fImageIndex = -1;
  TShortCut fShortCut = 0;
  String fHint;
  TMenuBreak fBreak = mbNone;
  bool fAutoCheck = false;
  int fHelpContext = 0;
  int fCommand = 0;
  TMenuItem* fParent = nullptr;
  TMenu* fMenu = nullptr;
  std::vector<TMenuItem*> fItems;
  std::unique_ptr<TMenuActionLink> fActionLink;
};

class TMenu : public TComponent {
  KX_PUBLISHED(TMenu)
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return fItems; }
  // The item of that command number, short cut; nil for none.
  TMenuItem* FindItem(int ACommand) const { return fItems->FindCommand(ACommand); }
  // Runs the enabled item of that short cut; whether there was one.
  bool IsShortCut(TShortCut AShortCut);
  // Calls the item of that command; whether there was one.
  bool DispatchCommand(int ACommand);
  // Told of every change of an item (ARebuild: items added, removed or moved).
  std::function<void(TMenuItem* Sender, bool Rebuild)> OnChange;

 private:
  TMenuItem* fItems;
};

class TMainMenu : public TMenu {
  KX_PUBLISHED(TMainMenu)
 public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
  bool AutoMerge = false;
};

enum TPopupAlignment : std::uint8_t { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
  KX_PUBLISHED(TPopupMenu)
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  // OnPopup, then the visible items shown in a popup window at the screen point, and Popup
  // returns: the item chosen is clicked when the window closes, and OnClose fires then.
  virtual void Popup(int X, int Y);
  // The window while the menu is (or was last) shown; nil before the first Popup.
  TMenuWindow* Window() const { return fWindow.get(); }
  TComponent* PopupComponent = nullptr;
  TPoint PopupPoint;
  TPopupAlignment Alignment = paLeft;
  bool AutoPopup = true;
  TNotifyEvent OnPopup;
  TNotifyEvent OnClose;

 private:
  std::unique_ptr<TMenuWindow> fWindow;
};

}  // namespace kx
