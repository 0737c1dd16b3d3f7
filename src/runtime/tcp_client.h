// A TCP client for the runtime's client control: one outgoing connection at a time. The
// connect blocks the calling thread; after it, arriving data and the peer's close come
// as events on that same thread (the UI thread), through a message-only window that
// lives as long as the connection, so a notice left over from an earlier connection can
// never reach a later one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/text.h"

class TcpClient {
 public:
  using EventHandler = std::function<void()>;

  TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;
  ~TcpClient();

  // DataArrived: once for every arrival of data; ReceivedData() gives its bytes.
  void SetDataArrivedHandler(EventHandler handler);
  // ConnectionClosed: once when the peer has closed the connection, after its last data.
  // The socket is closed by then.
  void SetConnectionClosedHandler(EventHandler handler);

  // Opens a connection, closing an earlier one first. Blocks until it is made or has
  // failed. A port below 1 is taken as 1 and its low 16 bits are used; an empty host
  // fails; a dotted IPv4 address is used as it is, any other host is resolved by name and
  // its first IPv4 address used. False on failure, with the socket closed again.
  bool Connect(const Text& host, std::int32_t port);

  // Sends every byte of the text up to its first NUL. False when not connected or when
  // the connection fails before all bytes are out.
  bool Send(const Text& text);

  // A copy of the bytes of the arrival being handled; empty outside the DataArrived event.
  ByteString ReceivedData() const;

  // Stops the notifications and closes the socket. Harmless when not connected, and
  // allowed inside the client's own events.
  void Disconnect();

  bool Connected() const;

 private:
  struct Connection;
  static LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  void OnNotice(WORD event);
  // Reads what has arrived and delivers it; false when nothing was read or the handler ended
  // this connection.
  bool ReceiveAndDeliver();

  EventHandler onDataArrived_;
  EventHandler onConnectionClosed_;
  std::unique_ptr<Connection> connection_;
  std::uint64_t connections_ = 0;
  const ByteString* currentArrival_ = nullptr;
  // The last read found the connection open with nothing to read.
  bool nothingToRead_ = false;
  // Cleared by the destructor: an event under way learns that its handler destroyed the client.
  std::shared_ptr<bool> alive_;
};
