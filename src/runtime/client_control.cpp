/*
 * Keeps one TcpClient per control number, made on the first connect and dropped when the control's
 * window is destroyed. Connect creates the client and routes its data and close notices to
 * FireControlEvent for the control's window. Send, receive and disconnect only look the client up;
 * for a control that never connected they return false or an empty string, or do nothing.
 */
#include "runtime/client_control.h"

#include <map>
#include <memory>

#include "runtime/tcp_client.h"
#include "runtime/window_runtime.h"

namespace {

// By control number; UI thread only. An entry goes when its control's window is destroyed.
std::map<UnitId, std::unique_ptr<TcpClient>> clients;

// Routed for TCP client controls. Only WM_DESTROY matters here: erasing the entry destroys the
// client together with its window.
LRESULT ClientControlMessage(UnitId, UnitId control, HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_DESTROY) clients.erase(control);
  return 0;
}

TcpClient* FindClient(UnitId control) {
  const auto found = clients.find(control);
  return found == clients.end() ? nullptr : found->second.get();
}

TcpClient& ClientOf(UnitId control) {
  if (TcpClient* existing = FindClient(control)) return *existing;
  // Fatal, as for any control, when its window is not loaded.
  const auto unit = UnitOfWindowHandle(WindowHandleOf(control));
  // The window number comes from the loaded handle; when the handle maps to no unit, the control's
  // own number is used.
  const UnitId window = unit ? unit->first : control;
  // Set once, on the first client made, through the one-time initialisation of a function-local
  // static.
  static const bool routed = (SetControlMessageRoutine(ControlType::TcpClient, ClientControlMessage), true);
  (void)routed;
  auto client = std::make_unique<TcpClient>();
  client->SetDataArrivedHandler([window, control] { FireControlEvent(window, control, EventKind::DataArrived); });
  client->SetConnectionClosedHandler(
      [window, control] { FireControlEvent(window, control, EventKind::ConnectionClosed); });
  // Stores the client in the map, which owns it, and returns a reference to it.
  return *(clients[control] = std::move(client));
}

}  // namespace

bool ClientConnect(UnitId client, const Text& host, std::int32_t port) { return ClientOf(client).Connect(host, port); }

bool ClientSend(UnitId client, const Text& text) {
  TcpClient* c = FindClient(client);
  return c && c->Send(text);
}

ByteString ClientReceivedData(UnitId client) {
  const TcpClient* c = FindClient(client);
  return c ? c->ReceivedData() : ByteString();
}

void ClientDisconnect(UnitId client) {
  if (TcpClient* c = FindClient(client)) c->Disconnect();
}
