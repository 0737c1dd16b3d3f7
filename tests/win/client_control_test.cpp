// The TCP client control as the runtime hosts it: addressed by its UnitId, its events
// fired through the window's event bindings.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "config_server_process.h"
#include "forms/forms.h"
#include "runtime/client_control.h"
#include "runtime/window_runtime.h"
#include "win_test_support.h"

namespace {

constexpr int kTimeoutMs = 15000;

// Plain globals, because the bound handlers are bare functions with no context; SetUp clears
// arrived and closedEvents, and eventThread is overwritten by each arrival.
std::string arrived;
int closedEvents = 0;
DWORD eventThread = 0;

// The received bytes are read inside the event and appended, so several arrivals join into one
// string; the thread is recorded to show that events run on the thread that pumps messages.
void OnArrival() {
  const ByteString bytes = ClientReceivedData(客户1);
  arrived.append(bytes.begin(), bytes.end());
  eventThread = GetCurrentThreadId();
}
void OnClosed() { ++closedEvents; }

const std::array kEvents{EventBinding(EventKind::DataArrived, OnArrival),
                         EventBinding(EventKind::ConnectionClosed, OnClosed)};
const std::array<ControlTemplate, 1> kControls{
    {{.Id = 客户1, .Name = "客户1", .Type = ControlType::TcpClient, .Visible = false, .Events = kEvents}}};
const WindowTemplate kWindow{.Id = MainWindow, .Name = "MainWindow", .Title = "client", .Width = 200, .Height = 100,
                             .Controls = kControls};
const std::array<const WindowTemplate*, 1> kWindows{&kWindow};

// Each test gets a fresh runtime and a newly loaded window, so 客户1 starts unconnected and the
// event counters start from zero.
class ClientControl : public testing::Test {
 protected:
  void SetUp() override {
    arrived.clear();
    closedEvents = 0;
    InitRuntime(kWindows);
    ASSERT_TRUE(LoadWindow(MainWindow));
  }
  void TearDown() override { UnloadWindow(MainWindow, true); }
};

// The server replies once and then closes, and PumpUntil dispatches until the close event. Because
// the arrival is dispatched before the close, arrived already holds the whole reply when the loop
// stops.
TEST_F(ClientControl, ArrivalsAndTheCloseFireTheControlsEvents) {
  ConfigServerProcess server;
  ASSERT_TRUE(server.Start(L"--once --close-after-reply --reply-hex 414243"));
  ASSERT_TRUE(ClientConnect(客户1, "127.0.0.1", server.Port()));
  ASSERT_TRUE(ClientSend(客户1, "99"));
  ASSERT_TRUE(PumpUntil([] { return closedEvents > 0; }, kTimeoutMs));
  EXPECT_EQ(arrived, "ABC");
  EXPECT_EQ(closedEvents, 1);
  EXPECT_EQ(eventThread, GetCurrentThreadId());
  EXPECT_TRUE(ClientReceivedData(客户1).empty()) << "valid only inside DataArrived";
  EXPECT_FALSE(ClientSend(客户1, "99")) << "closed after the peer's close";
}

TEST_F(ClientControl, OperationsBeforeAnyConnectDoNothing) {
  EXPECT_FALSE(ClientSend(客户1, "99"));
  EXPECT_TRUE(ClientReceivedData(客户1).empty());
  ClientDisconnect(客户1);
}

// The second server is started and then destroyed at the end of its scope, so its port is one
// where nobody listens any more.
TEST_F(ClientControl, ConnectSucceedsOnlyWhereAServerListens) {
  ConfigServerProcess server;
  ASSERT_TRUE(server.Start(L"--never-answer"));
  int closedPort = 0;
  {
    ConfigServerProcess gone;
    ASSERT_TRUE(gone.Start());
    closedPort = gone.Port();
  }
  // The cases run in order on the same control. After a successful connect, a failing connect must
  // also leave ClientSend false, so a failed connect drops the earlier connection as well. The
  // table expects a port 65536 above the listening one to connect too, and an empty host to fail.
  struct {
    const char* host;
    int port;
    bool connects;
  } const cases[] = {
      {"127.0.0.1", server.Port(), true},
      {"localhost", server.Port(), true},
      {"127.0.0.1", server.Port() + 65536, true},
      {"127.0.0.1", closedPort, false},
      {"", server.Port(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientConnect(客户1, c.host, c.port), c.connects) << c.host << ":" << c.port;
    EXPECT_EQ(ClientSend(客户1, "99"), c.connects) << c.host << ":" << c.port;
  }
}

TEST_F(ClientControl, DisconnectClosesTheConnection) {
  ConfigServerProcess server;
  ASSERT_TRUE(server.Start(L"--once --never-answer"));
  ASSERT_TRUE(ClientConnect(客户1, "127.0.0.1", server.Port()));
  ASSERT_TRUE(ClientSend(客户1, "99"));
  // A local disconnect closes the connection without firing ConnectionClosed, which is why
  // closedEvents stays 0 below.
  ClientDisconnect(客户1);
  // The server serves its one connection until the client closes it, then exits.
  EXPECT_TRUE(server.Process().WaitExit(kTimeoutMs));
  EXPECT_EQ(server.Received(), "99");
  EXPECT_EQ(closedEvents, 0);
}

TEST_F(ClientControl, DestroyingTheWindowClosesTheConnection) {
  ConfigServerProcess server;
  ASSERT_TRUE(server.Start(L"--never-answer"));
  ASSERT_TRUE(ClientConnect(客户1, "127.0.0.1", server.Port()));
  // Unloading must close the connection. Otherwise the server, which serves one connection at a
  // time, would never read the second connection's "99", and the pump below would time out.
  UnloadWindow(MainWindow, true);
  ASSERT_TRUE(LoadWindow(MainWindow));
  // A fresh control connects anew; the server served the first connection to its end.
  ASSERT_TRUE(ClientConnect(客户1, "127.0.0.1", server.Port()));
  ASSERT_TRUE(ClientSend(客户1, "99"));
  // Served one at a time: the second is read only once the first has been closed.
  EXPECT_TRUE(PumpUntil([&] { return server.Received() == "99"; }, kTimeoutMs));
}

}  // namespace
