// The TCP client control's operations, on a control addressed by its UnitId (a control's
// number also names its window). UI thread only. The control's DataArrived and
// ConnectionClosed events fire on the UI thread, through the runtime's event binding.
#pragma once

#include <cstdint>

#include "runtime/text.h"
#include "runtime/unit.h"

// Connects the control's client, blocking until connected or failed (see TcpClient::Connect).
// The control's window must be loaded.
bool ClientConnect(UnitId client, const Text& host, std::int32_t port);
// Sends every byte of the text, without its NUL.
bool ClientSend(UnitId client, const Text& text);
// The bytes of the arrival being handled; valid only inside the control's DataArrived event.
ByteString ClientReceivedData(UnitId client);
// Stops the notifications and closes the socket.
void ClientDisconnect(UnitId client);
