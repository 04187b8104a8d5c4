// The helpers of windowed controls: focus within a usable form, the search among children, the
// page a control lies on and the tabbed path of site forms, whether the control lies in the
// active window, re-creation of a handle, styled scroll bars, and bringing a control into view
// (activating the tab sheets on the way). The blur cover of modal dialogs lives here too; its
// form is uBluring's.
//
// The active window is the platform's active form when it is shown, else the first shown form in
// the screen's order (the active one first): the rule the dialogs layer's ActiveWindowHandle
// follows.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"

namespace kx {

bool CanFocusInForm(TWinControl* AControl);
void TrySetFocus(TWinControl* AControl);
// AControl is a child of AParent at any depth; nil gives false.
bool ContainsChild(const TWinControl* AParent, const TControl* AControl);
// Visible, and on the active page of every page control above it.
bool IsOnVisiblePage(TWinControl* AControl);
// "TSiteForm.<page control>.<sheet>…" below a site form; empty elsewhere.
String TabbedParentPath(TWinControl* AControl);
bool IsInActiveWindow(TWinControl* AControl);
// The active window, or the first visible form after it in Z order when it is hidden; 0 when
// none. The dialogs layer's CFxShowWindows.ActiveWindowHandle answers this same rule.
HWND ActiveWindowHandle();

void SelectNext(TWinControl* AControl, TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop);
bool DoKeyPress(TWinControl* AControl, TWMKey& AMessage);
// Destroys the handle with csRecreating set, so the control keeps its state for the next one;
// without a handle, or while a re-creation runs, destroys it without touching the flag.
void DestroyHandleRecreating(TWinControl* AControl);
// Shows or hides the bar, sets its information and, under a custom style, repaints the frame.
int SetStyledScrollInfo(HWND AWnd, int ABar, const TScrollInfo& AScrollInfo, bool AFlag);

// Makes the control reachable by the user: its tab sheets activated, hidden containers revealed.
bool RevealControl(TControl* AControl);
void RevealAndFocusControl(TControl* AControl);

// The blur cover: a half-transparent form of AColor over the client area of AControl.
void BlurControl(TWinControl* AControl, TColor AColor, std::uint8_t ABlendValue);
// Covers AForm in white at 180 when the client configuration asks for the modal-dialog veil.
void BlurDialog(TCustomForm* AForm, IKxApplicationContext* AAppContext);
// Takes off the first cover of AForm; a form without one stays as it is.
void UnblurDialog(TCustomForm* AForm);

}  // namespace kx
