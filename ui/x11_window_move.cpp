// SPDX-License-Identifier: MIT
#include "x11_window_move.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvel::ui {
namespace {

// libxcb replies are malloc'd and released with free; Reply frees one when it leaves scope.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Null without a GUI application or off X11; both callers then stop before asking the server
// anything.
xcb_connection_t* Connection() {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t WindowId(const QWindow* window) {
  return static_cast<xcb_window_t>(window->winId());
}

// From the freedesktop.org window manager hints.
constexpr std::uint32_t kMoveResizeCancel = 11;
constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kFromApplication = 1;

}  // namespace

bool LeftButtonHeldNow(const QWindow* window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == nullptr) return true;
  const Reply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, WindowId(window)), nullptr));
  // A query that fails counts as not held; XCB_BUTTON_MASK_1 is the left button's bit in the
  // pointer mask.
  return pointer != nullptr && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

void CancelWindowMove(const QWindow* window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || window == nullptr) return;
  static constexpr char kName[] = "_NET_WM_MOVERESIZE";
  // With only_if_exists set the atom is not created: where no window manager has interned it, the
  // reply holds XCB_ATOM_NONE and nothing is sent.
  const Reply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
  // The tree query is needed only for the root window, where the window manager listens for this
  // message.
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, WindowId(window)), nullptr));
  if (atom == nullptr || atom->atom == XCB_ATOM_NONE || tree == nullptr) return;

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = WindowId(window);
  message.type = atom->atom;
  message.data.data32[2] = kMoveResizeCancel;
  message.data.data32[3] = kLeftButton;
  message.data.data32[4] = kFromApplication;
  xcb_send_event(connection, 0, tree->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  // Flushed so the message is sent now, not left in the output buffer.
  xcb_flush(connection);
}

}  // namespace korvel::ui
