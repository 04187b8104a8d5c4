// The X selections (CLIPBOARD, PRIMARY) as the display plugin serves and reads them (ICCCM): the
// process owns a selection with one UTF-8 text and answers other programs' requests for TARGETS,
// UTF8_STRING, text/plain;charset=utf-8, TEXT and STRING (Latin-1, '?' for what it lacks); a text
// larger than one request carries goes by INCR. Reading asks the owner for UTF8_STRING (else
// STRING) into a property of a window of its own and takes INCR transfers in.
//
// Choices of the Linux build: ownership is taken at the server's current time. A read is bounded,
// so that no owner holds a dialog: it waits one second at most for the owner's answer and for each
// INCR piece, three seconds for the whole transfer, and takes at most kMaxRead bytes (1 MiB: the
// controls that paste are edits and memos, for which a text of a million characters is already
// far more than anyone types or pastes into them); past any of these, or when the user presses
// Escape meanwhile, it answers that there is nothing. A program that leaves an INCR transfer of
// ours unfinished is forgotten when it starts another or when the text changes.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kx::x11 {

std::string Utf8Of(std::u16string_view AText);
std::u16string Utf16Of(const std::string& AText);

class TX11Selections {
 public:
  enum class TRead : std::uint8_t { Ours, Foreign, Empty };
  // The most bytes a read takes in.
  static constexpr std::size_t kMaxRead = std::size_t{1} << 20;
  // What a read waits for in all (the answer and every INCR piece).
  static constexpr int kReadDeadlineMs = 3000;

  // AAtom interns a name. The helper window is made here (input-only, on the root).
  TX11Selections(xcb_connection_t* AConnection, xcb_window_t ARoot, std::function<xcb_atom_t(const char*)> AAtom);
  ~TX11Selections();
  TX11Selections(const TX11Selections&) = delete;
  TX11Selections& operator=(const TX11Selections&) = delete;

  void Own(xcb_atom_t ASelection, std::string AUtf8);
  // The owner's text; events that are not the read's own go to AOther, which takes them over and
  // answers true when the read is to give up (the user pressed Escape).
  TRead Read(xcb_atom_t ASelection, std::string& AUtf8, const std::function<bool(xcb_generic_event_t*)>& AOther);
  // Handles a selection event or a property change of a transfer; false for any other event.
  bool Handle(const xcb_generic_event_t* AEvent);

 private:
  struct TTransfer {
    xcb_window_t Requestor;
    xcb_atom_t Property;
    xcb_atom_t Type;
    std::string Data;
    std::size_t Offset = 0;
  };
  void Answer(const xcb_selection_request_event_t& ARequest);
  // Writes the next INCR piece once the requestor deleted the last; false when the transfer ended.
  bool Continue(TTransfer& ATransfer);
  // Waits for an event AWanted accepts: nil after a second, past ADeadline, or when AOther, which
  // the other events go to, answers true.
  xcb_generic_event_t* WaitFor(const std::function<bool(const xcb_generic_event_t*)>& AWanted,
                               const std::function<bool(xcb_generic_event_t*)>& AOther,
                               std::chrono::steady_clock::time_point ADeadline);
  // The property's value of our window, deleted once read, into AValue (its type in AType); false
  // when it cannot be read or holds more than kMaxRead bytes.
  bool TakeProperty(xcb_atom_t AProperty, std::string& AValue, xcb_atom_t& AType);

  xcb_connection_t* fConnection;
  xcb_window_t fWindow = 0;
  std::function<xcb_atom_t(const char*)> fAtom;
  std::map<xcb_atom_t, std::string> fOwned;
  std::vector<TTransfer> fTransfers;
  std::size_t fPiece = 0;
};

}  // namespace kx::x11
