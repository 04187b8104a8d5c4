/*
 * Offers text for the selections this process owns and fetches text from those that other programs
 * own, all through one off-screen input-only window. Own stores a text and claims the selection;
 * Handle, fed with the connection's events, then passes requests to Answer, which writes the text
 * into the requestor's property at once or queues a transfer that Continue advances as the
 * requestor deletes each piece. Read goes the other way: it asks for a conversion, lets WaitFor
 * pump events until the answer comes and takes the value out with TakeProperty. WaitFor calls
 * Handle as well, so fOwned and fTransfers can change while a read is running.
 */
#include "platform/x11/X11Selections.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kx::x11 {

namespace {

// As the wanted type it makes the server return the value whatever its type, so that Read can tell
// INCR from text by the type that comes back.
constexpr std::uint32_t kAnyPropertyType = 0;

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// xcb hands its replies over as malloc memory, hence std::free as the deleter. A failed request
// gives a null pointer, which callers test for.
template <typename T>
TReply<T> Reply(T* AReply) {
  return TReply<T>(AReply, &std::free);
}

// Encodes the code as it is, without a test for surrogates or values past 0x10ffff; Utf8Of and
// Read pass in codes that are already sound. 0x20ac takes the three-byte branch and becomes e2 82
// ac.
void AppendUtf8(std::string& AOut, std::uint32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xc0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3f));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xe0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3f));
    AOut += static_cast<char>(0x80 | (ACode & 0x3f));
  } else {
    AOut += static_cast<char>(0xf0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3f));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3f));
    AOut += static_cast<char>(0x80 | (ACode & 0x3f));
  }
}

// Latin-1 for the old STRING target.
std::string Latin1Of(const std::string& AUtf8) {
  // Goes by UTF-16 units, so a character above 0xffff, being a pair, becomes two question marks.
  std::string latin;
  for (char16_t c : Utf16Of(AUtf8)) latin += c < 0x100 ? static_cast<char>(c) : '?';
  return latin;
}

}  // namespace

std::string Utf8Of(std::u16string_view AText) {
  std::string utf8;
  utf8.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    std::uint32_t code = AText[i];
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < AText.size() && AText[i + 1] >= 0xdc00 && AText[i + 1] < 0xe000) {
      // Joins a surrogate pair: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. The
      // extra step of i skips the second half.
      code = 0x10000 + ((code - 0xd800) << 10) + (AText[i + 1] - 0xdc00);
      ++i;
    } else if (code >= 0xd800 && code < 0xe000) {
      // A half without its partner has no UTF-8 form and becomes the replacement character.
      code = 0xfffd;
    }
    AppendUtf8(utf8, code);
  }
  return utf8;
}

std::u16string Utf16Of(const std::string& AText) {
  std::u16string text;
  text.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<std::uint8_t>(AText[i]);
    // The top bits of the first byte give the length: 110 for two bytes, 1110 for three, 11110 for
    // four. 0 marks a byte that cannot start a character, such as a stray continuation byte.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    // Tested before the loop, so that a sequence cut off by the end of the text is not read past
    // it.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= AText.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(AText[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xc0) == 0x80;
      code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and what lies beyond Unicode are not characters.
    if (valid && ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                  (code >= 0xd800 && code < 0xe000) || code > 0x10ffff))
      valid = false;
    if (!valid) {
      // Just one byte is skipped, so that sound text right after the damage survives: e2 82 41
      // gives two replacement characters and then 'A'.
      text += u'\ufffd';
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(length);
    if (code >= 0x10000) {
      text += static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
      text += static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
    } else {
      text += static_cast<char16_t>(code);
    }
  }
  return text;
}

TX11Selections::TX11Selections(xcb_connection_t* AConnection, xcb_window_t ARoot,
                               std::function<xcb_atom_t(const char*)> AAtom)
    : fConnection(AConnection), fAtom(std::move(AAtom)) {
  fWindow = xcb_generate_id(fConnection);
  // The pieces of an incoming INCR transfer show up as property changes on this window; without
  // the mask Read would wait for them in vain.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(fConnection, 0, fWindow, ARoot, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  // A piece of an INCR transfer: well within one request.
  const std::uint32_t most = xcb_get_maximum_request_length(fConnection) * 4;
  // The server counts in units of four bytes, and 1024 bytes stay free for the rest of the
  // request. A maximum of 65535 units is 262140 bytes and gives pieces of 261116; larger maximums
  // are capped at 262144.
  fPiece = std::min<std::size_t>(most > 1024 ? most - 1024 : 4096, 256 * 1024);
}

TX11Selections::~TX11Selections() {
  if (xcb_connection_has_error(fConnection) == 0) xcb_destroy_window(fConnection, fWindow);
}

// Replaces an earlier text of the same selection. Transfers already under way hold their own copy
// of the data and go on with it.
void TX11Selections::Own(xcb_atom_t ASelection, std::string AUtf8) {
  fOwned[ASelection] = std::move(AUtf8);
  xcb_set_selection_owner(fConnection, fWindow, ASelection, XCB_CURRENT_TIME);
  xcb_flush(fConnection);
}

bool TX11Selections::Handle(const xcb_generic_event_t* AEvent) {
  // The top bit marks events that a client sent, as SelectionNotify is, and must be masked off
  // before comparing. The event itself stays the caller's to free.
  switch (AEvent->response_type & 0x7f) {
    case XCB_SELECTION_REQUEST:
      Answer(*reinterpret_cast<const xcb_selection_request_event_t*>(AEvent));
      return true;
    case XCB_SELECTION_CLEAR: {
      const auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(AEvent);
      if (e->owner != fWindow) return false;
      // Another client has taken the selection. With the text gone, Answer refuses requests for
      // it.
      fOwned.erase(e->selection);
      return true;
    }
    case XCB_SELECTION_NOTIFY:
      // An answer that came after its read gave up.
      return reinterpret_cast<const xcb_selection_notify_event_t*>(AEvent)->requestor == fWindow;
    case XCB_PROPERTY_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(AEvent);
      // Read picks the changes it needs in WaitFor before they get here; what is left, such as the
      // echo of our own deletions, needs no action.
      if (e->window == fWindow) return true;
      if (e->state != XCB_PROPERTY_DELETE) return false;
      const auto it = std::find_if(fTransfers.begin(), fTransfers.end(), [&](const TTransfer& ATransfer) {
        return ATransfer.Requestor == e->window && ATransfer.Property == e->atom;
      });
      if (it == fTransfers.end()) return false;
      if (!Continue(*it)) {
        // Copied first, since erase invalidates the iterator.
        const xcb_window_t requestor = it->Requestor;
        fTransfers.erase(it);
        // Its property changes are no longer of interest, unless another transfer goes there.
        if (std::none_of(fTransfers.begin(), fTransfers.end(),
                         [&](const TTransfer& ATransfer) { return ATransfer.Requestor == requestor; })) {
          const std::uint32_t none = 0;
          xcb_change_window_attributes(fConnection, requestor, XCB_CW_EVENT_MASK, &none);
        }
      }
      xcb_flush(fConnection);
      return true;
    }
    default: return false;
  }
}

// No path returns early, so a refused request gets its SelectionNotify too. The property in it
// stays None, which means refusal, until a branch has written a value; the value has to be in
// place before the notification, because the requestor reads it on that signal.
void TX11Selections::Answer(const xcb_selection_request_event_t& ARequest) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = ARequest.time;
  notify.requestor = ARequest.requestor;
  notify.selection = ARequest.selection;
  notify.target = ARequest.target;
  notify.property = XCB_ATOM_NONE;
  // Obsolete clients name no property: the target's name is used.
  const xcb_atom_t property = ARequest.property != XCB_ATOM_NONE ? ARequest.property : ARequest.target;
  const auto owned = fOwned.find(ARequest.selection);
  const xcb_atom_t utf8 = fAtom("UTF8_STRING");
  if (owned != fOwned.end()) {
    if (ARequest.target == fAtom("TARGETS")) {
      // Has to agree with the targets the next branch accepts: a requestor picks from this list.
      const xcb_atom_t targets[] = {fAtom("TARGETS"), utf8, fAtom("text/plain;charset=utf-8"), fAtom("TEXT"),
                                    XCB_ATOM_STRING};
      xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, ARequest.requestor, property, XCB_ATOM_ATOM, 32,
                          sizeof targets / sizeof targets[0], targets);
      notify.property = property;
    } else if (ARequest.target == utf8 || ARequest.target == fAtom("text/plain;charset=utf-8") ||
               ARequest.target == fAtom("TEXT") || ARequest.target == XCB_ATOM_STRING) {
      const bool latin = ARequest.target == XCB_ATOM_STRING;
      // TEXT is answered as UTF-8, which is what its requestors read nowadays.
      const xcb_atom_t type = latin                                ? static_cast<xcb_atom_t>(XCB_ATOM_STRING)
                              : ARequest.target == fAtom("TEXT") ? utf8
                                                                   : ARequest.target;
      // The text is copied, so a transfer outlives a later Own or the loss of the selection.
      TTransfer transfer{ARequest.requestor, property, type, latin ? Latin1Of(owned->second) : owned->second};
      if (transfer.Data.size() <= fPiece) {
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, transfer.Requestor, property, transfer.Type, 8,
                            static_cast<std::uint32_t>(transfer.Data.size()), transfer.Data.data());
      } else {
        // INCR: the size first; each piece once the requestor deleted the one before.
        std::erase_if(fTransfers, [&](const TTransfer& AOld) {
          return AOld.Requestor == transfer.Requestor && AOld.Property == transfer.Property;
        });
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Deletions on a foreign window are reported only to clients that select them. This comes
        // before the INCR property is written, so that its deletion, which calls for the first
        // piece, is not missed.
        xcb_change_window_attributes(fConnection, transfer.Requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(transfer.Data.size());
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, transfer.Requestor, property, fAtom("INCR"), 32, 1,
                            &size);
        fTransfers.push_back(std::move(transfer));
      }
      notify.property = property;
    }
  }
  xcb_send_event(fConnection, 0, ARequest.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  xcb_flush(fConnection);
}

// Offset counts the bytes sent so far. With pieces of 261116 bytes, a text of 600000 goes out as
// 261116, 261116, 77768 and 0; the call that writes the 0 returns false, and Handle then drops the
// transfer.
bool TX11Selections::Continue(TTransfer& ATransfer) {
  const std::size_t length = std::min(fPiece, ATransfer.Data.size() - ATransfer.Offset);
  // The last piece is empty: that ends the transfer.
  xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, ATransfer.Requestor, ATransfer.Property, ATransfer.Type, 8,
                      static_cast<std::uint32_t>(length), ATransfer.Data.data() + ATransfer.Offset);
  ATransfer.Offset += length;
  return length > 0;
}

// The event returned is the caller's to free. Events that Handle took are freed here, and the
// others belong to AOther, even when it ends the wait.
xcb_generic_event_t* TX11Selections::WaitFor(const std::function<bool(const xcb_generic_event_t*)>& AWanted,
                                             const std::function<bool(xcb_generic_event_t*)>& AOther,
                                             std::chrono::steady_clock::time_point ADeadline) {
  // The second starts anew with each call, while ADeadline is shared by all the waits of one read.
  const auto deadline = std::min(ADeadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
  xcb_flush(fConnection);
  for (;;) {
    // The queue is emptied before sleeping: xcb may already have read events off the socket, and
    // poll would not report those.
    while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
      if (AWanted(event)) return event;
      // Requests for our own selections are answered meanwhile: the owner may be this process.
      if (Handle(event))
        std::free(event);
      else if (AOther(event))
        return nullptr;
    }
    // A broken connection yields no more events and would keep poll returning at once.
    if (xcb_connection_has_error(fConnection) != 0) return nullptr;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return nullptr;
    pollfd fd{xcb_get_file_descriptor(fConnection), POLLIN, 0};
    // The result does not matter: after data, a timeout or a signal the loop looks at the queue
    // and the clock again.
    poll(&fd, 1, static_cast<int>(left));
  }
}

bool TX11Selections::TakeProperty(xcb_atom_t AProperty, std::string& AValue, xcb_atom_t& AType) {
  // A word more than the most we take tells a value that is larger; such a one stays unread.
  constexpr std::uint32_t words = kMaxRead / 4 + 1;
  // The 1 asks the server to delete the property once it is read to its end. In an INCR transfer
  // that deletion tells the owner to write the next piece.
  auto value = Reply(xcb_get_property_reply(
      fConnection, xcb_get_property(fConnection, 1, fWindow, AProperty, kAnyPropertyType, 0, words), nullptr));
  if (!value || value->bytes_after != 0) return false;
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(value.get()));
  // The words asked for hold up to four bytes more than the limit: a value of 1048578 bytes leaves
  // bytes_after at 0 and is stopped here.
  if (length > kMaxRead) return false;
  AType = value->type;
  AValue.assign(static_cast<const char*>(xcb_get_property_value(value.get())), length);
  return true;
}

// Ours comes back with AUtf8 empty, as the text is not copied out of fOwned. Only a refusal leads
// on to the second target; silence or a failed read ends with Empty.
TX11Selections::TRead TX11Selections::Read(xcb_atom_t ASelection, std::string& AUtf8,
                                           const std::function<bool(xcb_generic_event_t*)>& AOther) {
  AUtf8.clear();
  auto owner = Reply(xcb_get_selection_owner_reply(fConnection, xcb_get_selection_owner(fConnection, ASelection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return TRead::Empty;
  if (owner->owner == fWindow) return fOwned.contains(ASelection) ? TRead::Ours : TRead::Empty;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
  const xcb_atom_t property = fAtom("KX_SELECTION");
  for (const xcb_atom_t target : {fAtom("UTF8_STRING"), static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
    // Clears what an earlier read may have left, so that an old value is not taken for this
    // answer.
    xcb_delete_property(fConnection, fWindow, property);
    xcb_convert_selection(fConnection, fWindow, ASelection, target, property, XCB_CURRENT_TIME);
    xcb_generic_event_t* answer = WaitFor(
        [&](const xcb_generic_event_t* AEvent) {
          const auto* e = reinterpret_cast<const xcb_selection_notify_event_t*>(AEvent);
          // Comparing the target as well keeps a late answer to the first attempt from passing for
          // the second.
          return (AEvent->response_type & 0x7f) == XCB_SELECTION_NOTIFY && e->requestor == fWindow &&
                 e->selection == ASelection && e->target == target;
        },
        AOther, deadline);
    if (answer == nullptr) return TRead::Empty;
    const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(answer)->property == XCB_ATOM_NONE;
    std::free(answer);
    if (refused) continue;
    xcb_atom_t type = XCB_ATOM_NONE;
    std::string value;
    // For an INCR answer this also deletes the announcement, which starts the flow of pieces.
    if (!TakeProperty(property, value, type)) return TRead::Empty;
    if (type != fAtom("INCR")) {
      AUtf8 = std::move(value);
    } else {
      // The size the owner announces is the least it sends: more than we take is not waited for.
      std::uint32_t announced = 0;
      // A value too short to hold the size leaves 0: nothing is reserved, and the limit is
      // enforced piece by piece below.
      if (value.size() >= sizeof announced) std::memcpy(&announced, value.data(), sizeof announced);
      if (announced > kMaxRead) return TRead::Empty;
      AUtf8.reserve(announced);
      // The owner writes the pieces as we delete them; an empty one ends.
      for (;;) {
        xcb_generic_event_t* piece = WaitFor(
            [&](const xcb_generic_event_t* AEvent) {
              const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(AEvent);
              return (AEvent->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && e->window == fWindow &&
                     e->atom == property && e->state == XCB_PROPERTY_NEW_VALUE;
            },
            AOther, deadline);
        std::string part;
        const bool taken = piece != nullptr && TakeProperty(property, part, type);
        std::free(piece);
        // Tested before appending, so the text does not grow past the limit; a partial text is
        // dropped and not returned.
        if (!taken || AUtf8.size() + part.size() > kMaxRead) {
          AUtf8 = std::string();
          return TRead::Empty;
        }
        if (part.empty()) break;
        AUtf8 += part;
      }
    }
    if (target == XCB_ATOM_STRING) {
      std::string utf8;
      utf8.reserve(AUtf8.size());
      // A Latin-1 byte is its own code point: e9 becomes c3 a9. The cast keeps a signed char from
      // turning it into 0xffffffe9. Since bytes from 0x80 up take two, the result can be twice as
      // long as what was received.
      for (char c : AUtf8) AppendUtf8(utf8, static_cast<std::uint8_t>(c));
      AUtf8 = std::move(utf8);
    }
    return TRead::Foreign;
  }
  return TRead::Empty;
}

}  // namespace kx::x11
