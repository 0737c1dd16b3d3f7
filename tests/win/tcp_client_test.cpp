/*
 * Checks TcpClient against a real loopback peer: what Send puts on the wire, how Connect treats
 * bad hosts and ports, and how arrivals and closes come back as events on the connecting thread.
 * Peer holds the listening socket and the one accepted connection, and drives the far end with
 * blocking calls. Recorder hooks the client's two handlers and logs what they saw. A test
 * connects, lets the peer accept, then sends or closes from the peer side and pumps this thread's
 * messages with PumpUntil or PumpFor until the recorded events settle. Winsock is started once per
 * suite, before any socket is made.
 */
#include "runtime/messages.h"
#include "runtime/tcp_client.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/handles.h"
#include "win_test_support.h"

namespace {

// Ten seconds, used three ways: the default wait in Accept, the receive time-out of each accepted
// socket, and the pump limit of most tests.
constexpr int kTimeoutMs = 10000;

// The far end of the client's connection: a listener on 127.0.0.1, port 0.
class Peer {
 public:
  // Binding to port 0 lets the system choose a free loopback port, and getsockname then reads the
  // chosen number back into port_.
  Peer() {
    listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_.get(), 4);
    int size = sizeof a;
    getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  int Port() const { return port_; }

  // Connects the client to this peer and accepts the connection.
  bool ConnectAndAccept(TcpClient& client) { return client.Connect("127.0.0.1", port_) && Accept(); }

  // Accepts the next connection; false when none comes within the time-out.
  bool Accept(int timeoutMs = kTimeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_.get(), &readable);
    // Splits milliseconds into seconds and microseconds: 10000 gives {10, 0}, and 200 gives {0,
    // 200000}.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores select's first argument. A result of 1 means the only watched socket, the
    // listener, has a connection waiting; 0 means the time-out passed.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return false;
    conn_.reset(accept(listener_.get(), nullptr, nullptr));
    // The receive time-out keeps ReadToEnd from blocking for ever when the client never closes. A
    // timed-out recv returns an error, which ReadToEnd reports as not closed.
    DWORD limit = kTimeoutMs;
    setsockopt(conn_.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    return conn_.get() != INVALID_SOCKET;
  }

  // Loops because send may take fewer bytes than offered. A zero or negative result ends the loop
  // with false.
  bool SendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const int n = send(conn_.get(), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Everything until the client closes (or the time-out); `closed` tells which.
  std::string ReadToEnd(bool* closed = nullptr) {
    std::string all;
    char buffer[4096];
    for (;;) {
      const int n = recv(conn_.get(), buffer, sizeof buffer, 0);
      if (n <= 0) {
        // Only a zero return, the client's orderly close, counts as closed. An error or the
        // receive time-out gives false.
        if (closed) *closed = n == 0;
        return all;
      }
      all.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Resetting the accepted socket is how the tests close the connection from the peer's side.
  void Close() { conn_.reset(); }
  SOCKET Connection() const { return conn_.get(); }

 private:
  UniqueSocket listener_;
  UniqueSocket conn_;
  int port_ = 0;
};

// A port on which nothing listens: bound once, then released.
int ClosedPort() {
  Peer probe;
  return probe.Port();
}

// What a client's events saw, in order.
struct Recorder {
  std::vector<std::string> arrivals;
  int closedEvents = 0;
  // Starts true and turns false once an arrival is handled after a close event has already been
  // counted.
  bool closedAfterData = true;
  DWORD thread = 0;

  void Attach(TcpClient& client) {
    // The arrival is copied inside the handler, because a test expects ReceivedData to be empty
    // once the event is over.
    client.SetDataArrivedHandler([this, &client] {
      const ByteString bytes = client.ReceivedData();
      arrivals.emplace_back(bytes.begin(), bytes.end());
      thread = GetCurrentThreadId();
      if (closedEvents) closedAfterData = false;
    });
    client.SetConnectionClosedHandler([this] { ++closedEvents; });
  }
  // TCP may split a stream into any number of arrivals, so tests compare the joined bytes rather
  // than single arrivals.
  std::string All() const {
    std::string all;
    for (const auto& a : arrivals) all += a;
    return all;
  }
};

class TcpClientTest : public testing::Test {
 protected:
  // Winsock must be started before any socket call, including the calls in Peer's constructor.
  // Version 2.2 is the one asked for.
  static void SetUpTestSuite() {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
};

// A client connected to its peer, its events recorded.
class ConnectedTcpClientTest : public TcpClientTest {
 protected:
  // Handlers go on before connecting, so that no event can arrive before they are in place.
  void SetUp() override {
    events.Attach(client);
    ASSERT_TRUE(peer.ConnectAndAccept(client));
  }

  Peer peer;
  TcpClient client;
  Recorder events;
};

TEST_F(TcpClientTest, SendsEveryByteUpToTheNul) {
  Peer peer;
  TcpClient client;
  ASSERT_TRUE(peer.ConnectAndAccept(client));
  EXPECT_TRUE(client.Connected());
  // Each text is sent up to its first NUL. The three-byte "a\0b" puts only "a" on the wire, and
  // the empty text sends nothing yet still succeeds.
  struct {
    Text text;
    const char* sent;
  } const cases[] = {{"99", "99"}, {"", ""}, {Text("a\0b", 3), "a"}, {"找茬|", "找茬|"}};
  std::string expected;
  for (const auto& c : cases) {
    EXPECT_TRUE(client.Send(c.text));
    expected += c.sent;
  }
  client.Disconnect();
  bool closed = false;
  // ReadToEnd returns only at the client's close, so every send must be in this one string: "99" +
  // "" + "a" + "找茬|".
  EXPECT_EQ(peer.ReadToEnd(&closed), expected);
  EXPECT_TRUE(closed) << "the client's disconnect must close the socket";
  EXPECT_FALSE(client.Send("99")) << "no connection any more";
}

TEST_F(TcpClientTest, LargeSendWaitsForRoomAndLosesNothing) {
  Peer peer;
  TcpClient client;
  ASSERT_TRUE(peer.ConnectAndAccept(client));
  // 4 << 20 is 4,194,304 bytes, far more than the socket buffers hold. The bytes cycle through 23
  // letters, so a lost or repeated chunk shifts the pattern.
  std::string data(4 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 23);
  std::string received;
  std::thread reader([&] {
    Sleep(200);  // let the send buffer fill first
    received = peer.ReadToEnd();
  });
  // The reader starts late, so Send meets full buffers and must still succeed with every byte.
  EXPECT_TRUE(client.Send(data));
  client.Disconnect();
  reader.join();
  EXPECT_EQ(received.size(), data.size());
  // Comparing with == inside EXPECT_TRUE avoids printing two multi-megabyte strings on a mismatch.
  EXPECT_TRUE(received == data);
}

TEST_F(TcpClientTest, ConnectFailsWithoutLeavingAConnection) {
  const int closedPort = ClosedPort();
  Peer peer;
  // The negative port is the listener's port less 65536, so its low 16 bits name the listener; for
  // example, port 50000 gives -15536. It must still fail, counting as below 1 rather than
  // wrapping. The host cut by a NUL is empty up to that NUL.
  struct {
    const char* name;
    Text host;
    int port;
  } const cases[] = {
      {"closed port", "127.0.0.1", closedPort},
      {"empty host", "", peer.Port()},
      {"host cut by a NUL", Text("\0" "127.0.0.1", 10), peer.Port()},
      // Below 1 means port 1, where nothing listens, not the listener's port.
      {"port 0", "127.0.0.1", 0},
      {"negative port", "127.0.0.1", peer.Port() - 65536},
  };
  // A fresh client per case, so each failure is judged on its own and must leave no connection
  // behind.
  for (const auto& c : cases) {
    TcpClient client;
    EXPECT_FALSE(client.Connect(c.host, c.port)) << c.name;
    EXPECT_FALSE(client.Connected()) << c.name;
    EXPECT_FALSE(client.Send("99")) << c.name;
  }
  EXPECT_FALSE(peer.Accept(200)) << "no case may have reached the listener";
}

// Only the low 16 bits of the port count. With a listener on 50000, ports 115536 and 377680 reach
// it too. Each client is destroyed at the end of its turn, after the peer has accepted it.
TEST_F(TcpClientTest, PortKeepsItsLow16Bits) {
  Peer peer;
  for (const int port : {peer.Port(), peer.Port() + 65536, peer.Port() + 5 * 65536}) {
    TcpClient client;
    EXPECT_TRUE(client.Connect("127.0.0.1", port)) << port;
    EXPECT_TRUE(peer.Accept()) << port;
  }
}

TEST_F(TcpClientTest, ResolvesHostNames) {
  Peer peer;
  TcpClient client;
  // A name rather than a numeric address, so Connect must resolve it.
  ASSERT_TRUE(client.Connect("localhost", peer.Port()));
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(client.Send("99"));
  client.Disconnect();
  EXPECT_EQ(peer.ReadToEnd(), "99");
}

TEST_F(ConnectedTcpClientTest, DeliversArrivalsOnTheConnectingThread) {
  ASSERT_TRUE(peer.SendAll("OK|找茬示例游戏|380"));
  // 19 is the byte length of the sent text with two bytes for each of its six Chinese characters:
  // 3 + 12 + 4.
  ASSERT_TRUE(PumpUntil([&] { return events.All().size() >= 19; }, kTimeoutMs));
  EXPECT_EQ(events.All(), "OK|找茬示例游戏|380");
  // Arrivals run as this thread's messages, dispatched by PumpUntil, not on a thread of their own.
  EXPECT_EQ(events.thread, GetCurrentThreadId());
  EXPECT_TRUE(client.ReceivedData().empty()) << "valid only inside the event";
  EXPECT_EQ(events.closedEvents, 0);
  EXPECT_TRUE(client.Connected());
}

TEST_F(ConnectedTcpClientTest, DeliversEveryByteOfALargeStreamInOrder) {
  std::string data(1 << 20, '\0');
  // One MiB of bytes from i * 7 + i / 256, cut to char, so neighbouring bytes differ and a
  // misplaced chunk is caught.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  // The writer has its own thread because SendAll blocks once the buffers fill. Only this thread's
  // pumping lets the client drain them.
  std::thread writer([&] { peer.SendAll(data); });
  const bool all = PumpUntil([&] { return events.All().size() >= data.size(); }, 60000);
  writer.join();
  ASSERT_TRUE(all) << events.All().size() << " bytes arrived";
  EXPECT_TRUE(events.All() == data);
  // More than one arrival shows that the stream came in pieces, each delivered as its own event.
  EXPECT_GT(events.arrivals.size(), 1u);
}

TEST_F(ConnectedTcpClientTest, PeerCloseComesAfterTheLastData) {
  ASSERT_TRUE(peer.SendAll("last words"));
  peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return events.closedEvents > 0; }, kTimeoutMs));
  // Extra pumping after the first close gives a second close event, or late data, time to show.
  PumpFor(200);
  EXPECT_EQ(events.All(), "last words");
  EXPECT_EQ(events.closedEvents, 1);
  EXPECT_TRUE(events.closedAfterData);
  EXPECT_FALSE(client.Connected());
}

TEST_F(ConnectedTcpClientTest, ACloseNoticeFromAnotherProgramLeavesTheConnectionOpen) {
  // Any program can post the notice window a socket close notice; socket handles are small
  // numbers, so it can name this socket too.
  HWND notices = nullptr;
  // Walks every message-only window of that class and keeps the one of this process, since other
  // processes may have their own.
  for (HWND h = nullptr; (h = FindWindowExW(HWND_MESSAGE, h, L"DiffhawkTcpClientNotice", nullptr));) {
    DWORD process = 0;
    GetWindowThreadProcessId(h, &process);
    if (process == GetCurrentProcessId()) notices = h;
  }
  ASSERT_NE(notices, nullptr);
  // Every multiple of 4 from 4 to 4096, each carrying FD_CLOSE with no error, so the client's own
  // socket is among those named.
  for (WPARAM socket = 4; socket <= 4096; socket += 4)
    ASSERT_TRUE(PostMessageW(notices, kClientSocketMessage, socket, WSAMAKESELECTREPLY(FD_CLOSE, 0)));
  PumpFor(300);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(events.closedEvents, 0);

  // Data and a real close from the peer must still get through after the forged notices.
  ASSERT_TRUE(peer.SendAll("still here"));
  ASSERT_TRUE(PumpUntil([&] { return events.All() == "still here"; }, kTimeoutMs));
  peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return events.closedEvents > 0; }, kTimeoutMs)) << "the real close still counts";
}

TEST_F(TcpClientTest, DisconnectInsideTheEventStopsFurtherEvents) {
  Peer peer;
  TcpClient client;
  std::vector<std::string> arrivals;
  int closedEvents = 0;
  // Disconnecting inside the first arrival must end all events for that connection, while the
  // arrival's bytes stay readable.
  client.SetDataArrivedHandler([&] {
    const ByteString bytes = client.ReceivedData();
    arrivals.emplace_back(bytes.begin(), bytes.end());
    client.Disconnect();
    EXPECT_TRUE(client.ReceivedData() == bytes) << "the arrival stays readable for the rest of the event";
  });
  client.SetConnectionClosedHandler([&] { ++closedEvents; });
  ASSERT_TRUE(peer.ConnectAndAccept(client));
  ASSERT_TRUE(peer.SendAll("first"));
  ASSERT_TRUE(PumpUntil([&] { return !arrivals.empty(); }, kTimeoutMs));
  bool closed = false;
  // ReadToEnd sees the closure only if the Disconnect inside the handler closed the socket.
  peer.ReadToEnd(&closed);
  EXPECT_TRUE(closed) << "the socket must be closed";
  // Data and a close sent after that must reach no handler.
  peer.SendAll("second");
  peer.Close();
  PumpFor(300);
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0], "first");
  EXPECT_EQ(closedEvents, 0) << "a close we made is no ConnectionClosed";
}

TEST_F(TcpClientTest, NoticesOfAnEarlierConnectionNeverReachTheNextOne) {
  Peer oldPeer;
  Peer newPeer;
  TcpClient client;
  Recorder events;
  events.Attach(client);
  ASSERT_TRUE(oldPeer.ConnectAndAccept(client));
  // The old connection's data and close are left undispatched in the queue while the client
  // reconnects.
  ASSERT_TRUE(oldPeer.SendAll("stale"));
  oldPeer.Close();
  Sleep(200);  // the old notices are queued now, not yet dispatched
  ASSERT_TRUE(newPeer.ConnectAndAccept(client));
  ASSERT_TRUE(newPeer.SendAll("fresh"));
  // 5 is the length of "fresh". The PumpFor that follows gives any stale notice the chance to be
  // dispatched.
  ASSERT_TRUE(PumpUntil([&] { return events.All().size() >= 5; }, kTimeoutMs));
  PumpFor(300);
  EXPECT_EQ(events.All(), "fresh");
  EXPECT_EQ(events.closedEvents, 0);
  EXPECT_TRUE(client.Connected());
}

TEST_F(TcpClientTest, HandlerMayDestroyTheClient) {
  Peer peer;
  auto client = std::make_unique<TcpClient>();
  int arrivals = 0;
  // The handler destroys the client it belongs to, so the client must not run another handler or
  // touch its own members once this returns.
  client->SetDataArrivedHandler([&] {
    ++arrivals;
    client.reset();
  });
  client->SetConnectionClosedHandler([&] { ADD_FAILURE() << "no events after the client is gone"; });
  ASSERT_TRUE(peer.ConnectAndAccept(*client));
  // Data and the close together, so the close's reading of the rest runs into the handler.
  ASSERT_TRUE(peer.SendAll("bye"));
  peer.Close();
  // Done once the handler has reset the pointer. The extra pumping then checks that no close event
  // follows.
  ASSERT_TRUE(PumpUntil([&] { return client == nullptr; }, kTimeoutMs));
  PumpFor(300);
  EXPECT_EQ(arrivals, 1);
}

}  // namespace
