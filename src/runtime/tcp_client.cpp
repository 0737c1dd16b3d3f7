#include "runtime/tcp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/callback_guard.h"
#include "runtime/codepage.h"
#include "runtime/fatal.h"
#include "runtime/handles.h"
#include "runtime/hidden_window.h"
#include "runtime/messages.h"
#include "runtime/program.h"

namespace {

constexpr wchar_t kNoticeClassName[] = L"DiffhawkTcpClientNotice";
constexpr std::size_t kReceiveBufferBytes = 64 * 1024;
// How long a send waits for room in a full send buffer before the peer is given up.
constexpr long kSendStallSeconds = 30;

bool StartWinsock() {
  // Once per process; the process's end releases it.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Four decimal numbers of 0 to 255 separated by dots, nothing else.
bool ParseDottedIPv4(const Text& host, in_addr& address) {
  std::uint32_t value = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    std::uint32_t part = 0;
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<std::uint32_t>(host[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return false;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= host.size() || host[i] != '.') return false;
      ++i;
    }
  }
  if (i != host.size()) return false;
  address.s_addr = htonl(value);
  return true;
}

bool ResolveIPv4(const Text& host, in_addr& address) {
  if (ParseDottedIPv4(host, address)) return true;
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(WideFromGbk(host).c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (const ADDRINFOW* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
      ok = true;
      break;
    }
  }
  FreeAddrInfoW(found);
  return ok;
}

}  // namespace

struct TcpClient::Connection {
  // Declared before the socket: the socket closes first, then its notices' window goes.
  UniqueWindow window;
  UniqueSocket socket;
  std::uint64_t number = 0;
  std::vector<char> buffer;
};

TcpClient::TcpClient() : alive_(std::make_shared<bool>(true)) {}

TcpClient::~TcpClient() {
  *alive_ = false;
  currentArrival_ = nullptr;
  connection_.reset();
}

void TcpClient::SetDataArrivedHandler(EventHandler handler) { onDataArrived_ = std::move(handler); }
void TcpClient::SetConnectionClosedHandler(EventHandler handler) { onConnectionClosed_ = std::move(handler); }

bool TcpClient::Connected() const { return connection_ != nullptr; }

bool TcpClient::Connect(const Text& host, std::int32_t port) {
  Disconnect();
  const Text name = host.substr(0, host.find('\0'));
  if (name.empty() || !StartWinsock()) return false;
  in_addr address{};
  if (!ResolveIPv4(name, address)) return false;

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr = address;
  peer.sin_port = htons(static_cast<u_short>(std::max(port, 1) & 0xFFFF));

  auto connection = std::make_unique<Connection>();
  connection->socket.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!connection->socket) return false;
  if (connect(connection->socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR)
    return false;

  connection->window = CreateHiddenWindow(kNoticeClassName, &TcpClient::NoticeProc);
  if (!connection->window) return false;
  SetWindowLongPtrW(connection->window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  connection->buffer.resize(kReceiveBufferBytes);
  connection->number = ++connections_;
  if (WSAAsyncSelect(connection->socket.get(), connection->window.get(), kClientSocketMessage, FD_READ | FD_CLOSE) ==
      SOCKET_ERROR)
    return false;
  connection_ = std::move(connection);
  return true;
}

bool TcpClient::Send(const Text& text) {
  if (!connection_) return false;
  const SOCKET s = connection_->socket.get();
  const char* data = text.c_str();
  std::size_t left = text.find('\0');
  if (left == Text::npos) left = text.size();
  while (left > 0) {
    const int chunk = static_cast<int>(std::min<std::size_t>(left, 1 << 20));
    const int sent = send(s, data, chunk, 0);
    if (sent > 0) {
      data += sent;
      left -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      // The socket is non-blocking since WSAAsyncSelect: wait for room in the send buffer.
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(s, &writable);
      timeval wait{kSendStallSeconds, 0};
      if (select(0, nullptr, &writable, nullptr, &wait) == 1) continue;
    }
    return false;
  }
  return true;
}

ByteString TcpClient::ReceivedData() const { return currentArrival_ ? *currentArrival_ : ByteString(); }

void TcpClient::Disconnect() {
  if (!connection_) return;
  WSAAsyncSelect(connection_->socket.get(), connection_->window.get(), 0, 0);
  connection_.reset();
}

LRESULT CALLBACK TcpClient::NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message != kClientSocketMessage) return DefWindowProcW(window, message, wParam, lParam);
  return GuardCallback(kHandlerFailed, [&] {
    auto* client = reinterpret_cast<TcpClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A notice for a socket that is no longer this window's (it was closed meanwhile) is dropped.
    if (client && client->connection_ && client->connection_->window.get() == window &&
        static_cast<SOCKET>(wParam) == client->connection_->socket.get())
      client->OnNotice(WSAGETSELECTEVENT(lParam));
    return LRESULT{0};
  });
}

bool TcpClient::ReceiveAndDeliver() {
  Connection& c = *connection_;
  const int n = recv(c.socket.get(), c.buffer.data(), static_cast<int>(c.buffer.size()), 0);
  nothingToRead_ = n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
  if (n <= 0) return false;
  ByteString arrival;
  try {
    arrival.assign(c.buffer.begin(), c.buffer.begin() + n);
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(0, "分配 " + std::to_string(n) + " 字节内存失败!");
  }
  if (HandlersBlocked() || !onDataArrived_) return true;
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t number = c.number;
  // A copy: the handler may replace the client's handlers or destroy the client.
  const EventHandler handler = onDataArrived_;
  // Saved and restored: a handler that pumps messages may run a nested arrival.
  const ByteString* outer = std::exchange(currentArrival_, &arrival);
  handler();
  if (!*alive) return false;
  currentArrival_ = outer;
  return connection_ && connection_->number == number;
}

void TcpClient::OnNotice(WORD event) {
  if (event == FD_READ) {
    ReceiveAndDeliver();
    return;
  }
  if (event != FD_CLOSE) return;
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t number = connection_->number;
  // The peer has closed: what it sent before is still waiting to be read.
  while (ReceiveAndDeliver()) {
  }
  if (!*alive || !connection_ || connection_->number != number) return;
  // Still open: the notice was not the system's (any program can post one to the window).
  if (nothingToRead_) return;
  Disconnect();
  if (HandlersBlocked() || !onConnectionClosed_) return;
  const EventHandler handler = onConnectionClosed_;
  handler();
}
