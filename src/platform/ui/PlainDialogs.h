// The system message box and the file and folder choosers as forms of the window kernel's own
// controls, for a display backend that shows real windows but has no native dialogs of its own.
// They run modally on the backend installed.
//
// Choices of the Linux build: the box is a dialog-frame form centred on its owner (else on the
// screen), the icon its flags ask for (stop, question, exclamation, information: a disc with its
// sign) at the top left, the text beside it as one label a line, the buttons right-aligned
// beneath them; a text longer than a line is wrapped at blanks, and a word longer than a line (a
// path) where it must, best after a "/", so that the box is no wider than two thirds of the work
// area (nor 640 pixels at 96 pixels per inch) and grows downward; the default button (the first when the flags name one past the last) has the
// focus when the box shows, and Tab goes on from it to the right.
// The folder chooser shows the request's title as its instruction above a tree of folders (the
// home folder, the root, the mounted places), opened at the start folder with it selected; the
// path field below follows the selection and may be typed in (a relative path is taken from the
// selected folder, "~" is the home folder); OK takes the typed folder when the field was changed,
// else the selected one; with ValidateDir a typed folder that does not exist is refused with a
// message and the chooser stays. The save and open choosers show the same tree beside the list
// of the selected folder's files that match the chosen filter, the name field and the filter
// combo; a name typed without an extension gets the chosen filter's extension (its first mask of
// the form "*.ext"), else DefaultExt, only when the request names a DefaultExt, as the
// platform's dialog does; a name that is a folder opens that folder; a save of a file that exists
// asks first with OverwritePrompt (No is the default); an open with FileMustExist refuses a file
// that does not; the filter chosen goes to the request's ChosenFilterIndex. One file is chosen
// even where several may be. An empty start folder is the home folder.
// A folder whose path is not UTF-8 text at some level (a name made under an 8-bit code page)
// cannot be answered: the framework's text, and the settings the answer goes to, cannot hold it
// byte for byte, and a path decoded with U+FFFD would name no folder. Both choosers refuse such a
// path, chosen in the tree or reached by a path typed relative to it, with a box that names it
// (its bytes that are not UTF-8 as \xNN) and stay open, so the caller keeps what it had; the
// status line says why as soon as such a folder is selected. A file whose name is not UTF-8 text
// is listed the same way (greyed, its stray bytes as \xNN) and refused the same way, picked in
// the list or typed as the list shows it: a save would otherwise answer a new file beside it, an
// open a file that does not exist. A name typed is text, so a file whose name only reads like
// such a one (a real backslash) is taken as it is.
// These forms and the box speak the desktop's language: Slovak where the locale (LC_ALL, else
// LC_MESSAGES, else LANG) starts with "sk", English otherwise, read each time one opens. Their
// layouts are made at 96 pixels per inch and scale with the form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

class TCustomForm;

struct TPlainDialogTexts {
  const char16_t* Ok;
  const char16_t* Cancel;
  const char16_t* Yes;
  const char16_t* No;
  const char16_t* Abort;
  const char16_t* Retry;
  const char16_t* Ignore;
  const char16_t* FolderTitle;
  const char16_t* FolderLabel;
  const char16_t* SaveTitle;
  const char16_t* OpenTitle;
  const char16_t* SaveButton;
  const char16_t* OpenButton;
  const char16_t* FileNameLabel;
  const char16_t* SaveTypeLabel;
  const char16_t* OpenTypeLabel;
  const char16_t* Home;
  const char16_t* LookIn;
  const char16_t* NoSuchFolder;  // %s: the path
  const char16_t* NoSuchFile;    // %s: the path
  const char16_t* Replace;       // %s: the file's name
  const char16_t* CannotRead;
  const char16_t* NoRight;
  const char16_t* NotTextFolder;  // %s: the path, its bytes that are not UTF-8 as \xNN
  const char16_t* NotTextFile;    // %s: the path, its bytes that are not UTF-8 as \xNN
  const char16_t* NotTextStatus;
};
// The texts in the desktop's language now.
const TPlainDialogTexts& PlainDialogTexts();

// The box's form, not shown yet: its buttons answer the ids (IDOK ...) as modal results.
TCustomForm* CreatePlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                                   const std::vector<String>& ALabels);
int ShowPlainMessageBox(HWND AOwner, StringView AText, StringView ACaption, std::uint32_t AFlags,
                        const std::vector<String>& ALabels);

// The path of the file system's bytes as text: true with APath set when they are UTF-8 text; else
// the choosers' box says over AOwner (captioned ACaption) why it cannot be chosen, naming the file
// where AFile says the path ends in a file's name and the folders above it are text, else those
// folders (their bytes that are not UTF-8 as \xNN), and false. Every list of files or folders to
// choose from refuses such a path by it (these choosers, the framework's file-selection dialog).
bool ChoosablePath(HWND AOwner, StringView ACaption, const std::string& ABytes, String& APath, bool AFile = false);

// The chooser's form, not shown yet. Its parts are named: "Tree" (the folders), "PathEdit" (the
// folder chooser's path, the file chooser's name), "FileList", "FilterCombo", "OkButton",
// "CancelButton", "Status" (why a folder cannot be read).
TCustomForm* CreatePlainFileDialog(const TFileDialogRequest& ARequest);
// The chosen path, once the chooser ended with OK; empty otherwise.
String PlainFileDialogResult(TCustomForm& AForm);
bool ShowPlainFileDialog(const TFileDialogRequest& ARequest, std::vector<String>& AFiles);

}  // namespace kx
