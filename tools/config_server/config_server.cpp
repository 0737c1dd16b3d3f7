// The reference configuration server: answers the request "99" with a reply of "|"-separated
// fields in GBK, by default the sample game's layout; can misbehave on purpose for tests.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
using Socket = SOCKET;
// The value socket and accept return on failure on each platform, so the shared code can test
// handles the same way.
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
#endif

#include "sample_game/sample_game_layout.h"

// Two levels make the port macro expand before it is turned into text; one level would put the
// macro's name into the help.
#define DIFFHAWK_STRINGIZE2(x) #x
#define DIFFHAWK_STRINGIZE(x) DIFFHAWK_STRINGIZE2(x)
#define DIFFHAWK_DEFAULT_CONFIG_PORT_TEXT DIFFHAWK_STRINGIZE(DIFFHAWK_DEFAULT_CONFIG_PORT)

namespace {

const char kHelp[] =
    "usage: config_server [options]\n"
    "\n"
    "Listens on 127.0.0.1 and answers each connection that sends the request \"99\" with\n"
    "one reply: \"|\"-separated fields in GBK, by default \"OK\", the sample game's title and\n"
    "its two layouts (16 numbers). Connections are served one at a time; after answering,\n"
    "the server keeps the connection open until the client closes it. Other requests get\n"
    "no answer: the connection is closed.\n"
    "\n"
    "Where to listen:\n"
    "  --port N          TCP port; 0 takes any free port (default: the port the built-in\n"
    "                    endpoint names, " DIFFHAWK_DEFAULT_CONFIG_PORT_TEXT ")\n"
    "  --port-file FILE  write the port in use, and a line end, to FILE once listening\n"
    "                    (the port is also printed on standard output)\n"
    "  --once            serve one connection, then exit\n"
    "\n"
    "What to answer (the last one given wins):\n"
    "  --reply TEXT      the whole reply, fields separated by \"|\" (UTF-8, sent as GBK)\n"
    "  --reply-file FILE one field per line (UTF-8, sent as GBK); lines starting with \"#\"\n"
    "                    are comments, an empty line is an empty field\n"
    "  --reply-hex HEX   the reply's exact bytes as hex digits (for NUL bytes and the like)\n"
    "  --garbage N       N bytes that are neither NUL nor \"|\", so they never form a reply\n"
    "\n"
    "How to misbehave:\n"
    "  --fields N        answer only the reply's first N fields\n"
    "  --chunk N         send the answer in pieces of N bytes...\n"
    "  --delay MS        ...with MS milliseconds between them (also alone: before the answer)\n"
    "  --never-answer    read and record the request, answer nothing, keep the connection\n"
    "  --close-at-once   close each connection as soon as it is accepted\n"
    "  --close-after-reply  close the connection right after the answer\n"
    "\n"
    "Records:\n"
    "  --record FILE     every byte received, byte for byte, from every connection in turn\n"
    "  --help            this text\n";

// Parse fills one of these from the command line; Run, Serve and Answer only read it afterwards.
struct Options {
  int port = DIFFHAWK_DEFAULT_CONFIG_PORT;
  std::string portFile;
  bool once = false;
  std::string reply;  // GBK bytes
  // Below 0 keeps every field; 0 or more trims the reply once parsing ends.
  long fields = -1;
  // 0 sends the whole reply in one piece.
  std::size_t chunk = 0;
  int delayMs = 0;
  bool neverAnswer = false;
  bool closeAtOnce = false;
  bool closeAfterReply = false;
  std::string recordFile;
};

// The default exit code 2 marks bad usage; callers pass 1 for failures of sockets, files or
// conversion.
[[noreturn]] void Fail(const std::string& message, int code = 2) {
  std::cerr << "config_server: " << message << "\n";
  std::exit(code);
}

// Writes OK, the title, then eight numbers for each of the two layouts in the order listed: 18
// fields in all.
std::string DefaultReply() {
  std::ostringstream out;
  out << "OK|" << sample_game::kTitle;
  for (const auto& l : {sample_game::kBeautyLayout, sample_game::kEveryoneLayout})
    for (int v : {l.OverlayWidth, l.OverlayHeight, l.OverlayTop, l.OverlayLeft, l.SnapshotTop, l.SnapshotLeft,
                  l.SnapshotWidth, l.SnapshotHeight})
      out << '|' << v;
  return out.str();
}

std::string GbkFromUtf8(const std::string& utf8) {
  // Empty text returns at once; the size queries below would otherwise report 0 and fail it.
  if (utf8.empty()) return utf8;
#ifdef _WIN32
  // The first call only measures and, with MB_ERR_INVALID_CHARS, rejects malformed UTF-8; the
  // second converts the input already checked.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) Fail("the reply text is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  BOOL lossy = FALSE;
  // Code page 936 is GBK; lossy turns true when a character had to be replaced by the default
  // character, which is treated as an error below.
  const int m = WideCharToMultiByte(936, 0, wide.data(), n, nullptr, 0, nullptr, &lossy);
  std::string gbk(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(936, 0, wide.data(), n, gbk.data(), m, nullptr, &lossy);
  if (lossy) Fail("the reply text has characters that GBK cannot hold");
  return gbk;
#else
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("no UTF-8 to GBK conversion on this system", 1);
  std::string in = utf8;
  // Each UTF-8 character takes at least one byte and becomes at most two GBK bytes, so twice the
  // input size fits; the unused tail is trimmed after conversion.
  std::string out(in.size() * 2 + 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size();
  std::size_t outLeft = out.size();
  const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) Fail("the reply text is not UTF-8 or has characters that GBK cannot hold");
  out.resize(out.size() - outLeft);
  return out;
#endif
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Lines are joined with "|" before conversion: a trailing CR from CRLF files is dropped, "#" lines
// add no field, and an empty line adds an empty field, so lines "OK", "" and "x" give OK||x.
std::string ReplyFromFieldFile(const std::string& path) {
  std::istringstream lines(ReadFile(path));
  std::string line;
  std::string reply;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '#') continue;
    if (!first) reply += '|';
    reply += line;
    first = false;
  }
  return GbkFromUtf8(reply);
}

std::string FromHex(const std::string& hex) {
  // Checking length and digits first means stoi always sees two valid hex digits and cannot throw;
  // "00" yields a NUL byte.
  if (hex.size() % 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    Fail("--reply-hex takes hex digits, two per byte");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Garbage(std::size_t n) {
  std::string bytes(n, '\0');
  // A fixed seed gives the same bytes on every run; any byte drawn as NUL or "|" is redrawn, so
  // the output never holds either.
  std::uint32_t state = 2463534242u;
  for (char& b : bytes) {
    do {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<char>(state & 0xFF);
    } while (b == '\0' || b == '|');
  }
  return bytes;
}

// The first n fields, split as the client splits: a byte with its high bit set takes the
// next byte with it, so a "|" inside a double-byte character is no separator.
std::string FirstFields(const std::string& reply, long n) {
  // Counts the field that i lies in and returns the text before the n-th separator. For "OK|a|b"
  // and n 2, the first bar raises the count to 2 and the second returns "OK|a". With n 0 no bar
  // matches and the result is empty; with n beyond the field count, the whole reply comes back.
  long fields = 1;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (static_cast<unsigned char>(reply[i]) >= 0x80) {
      ++i;
    } else if (reply[i] == '|') {
      if (fields == n) return reply.substr(0, i);
      ++fields;
    }
  }
  return n <= 0 ? std::string() : reply;
}

long Number(const std::string& option, const char* value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value, &end, 10);
  // Rejects overflow, empty or non-numeric text, trailing characters and negatives, so every
  // caller gets a value from 0 up.
  if (errno || end == value || *end || n < 0) Fail(option + " takes a number of 0 or more");
  return n;
}

// Options apply left to right, so the last reply option overwrites earlier ones; --fields is
// applied after the loop, so it trims whichever reply won wherever it appears.
Options Parse(const std::vector<std::string>& args) {
  Options o;
  o.reply = DefaultReply();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value so it is never read as an option itself.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) Fail(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      std::exit(0);
    } else if (a == "--port") {
      const long port = Number(a, value().c_str());
      if (port > 65535) Fail("--port takes 0 to 65535");
      o.port = static_cast<int>(port);
    } else if (a == "--port-file") {
      o.portFile = value();
    } else if (a == "--once") {
      o.once = true;
    } else if (a == "--reply") {
      o.reply = GbkFromUtf8(value());
    } else if (a == "--reply-file") {
      o.reply = ReplyFromFieldFile(value());
    } else if (a == "--reply-hex") {
      o.reply = FromHex(value());
    } else if (a == "--garbage") {
      o.reply = Garbage(static_cast<std::size_t>(Number(a, value().c_str())));
    } else if (a == "--fields") {
      o.fields = Number(a, value().c_str());
    } else if (a == "--chunk") {
      o.chunk = static_cast<std::size_t>(Number(a, value().c_str()));
    } else if (a == "--delay") {
      o.delayMs = static_cast<int>(Number(a, value().c_str()));
    } else if (a == "--never-answer") {
      o.neverAnswer = true;
    } else if (a == "--close-at-once") {
      o.closeAtOnce = true;
    } else if (a == "--close-after-reply") {
      o.closeAfterReply = true;
    } else if (a == "--record") {
      o.recordFile = value();
    } else {
      Fail("unknown option " + a + " (see --help)");
    }
  }
  if (o.fields >= 0) o.reply = FirstFields(o.reply, o.fields);
  return o;
}

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// send may take fewer bytes than asked, so it loops; an error or a 0 result stops it with false.
bool SendAll(Socket s, const char* data, std::size_t n) {
  while (n > 0) {
    const int sent = send(s, data, static_cast<int>(n), 0);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}

// One file serves the whole run and is truncated when opened, so each connection's bytes follow
// the previous ones; an empty path records nothing. Each write is flushed so the record stays
// complete even if the process is killed.
class Recorder {
 public:
  explicit Recorder(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) Fail("cannot write " + path, 1);
  }
  ~Recorder() {
    if (file_) std::fclose(file_);
  }
  void Add(const char* data, std::size_t n) {
    if (!file_) return;
    std::fwrite(data, 1, n, file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

// Reads into `received` (and the record) until it holds `want` bytes or the client has
// closed; with want 0, until the client has closed. False once the client has closed.
bool Receive(Socket s, std::string& received, std::size_t want, Recorder& record) {
  char buffer[4096];
  while (want == 0 || received.size() < want) {
    const int n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    // Bytes are appended, so Serve's second call keeps the request in received and the final count
    // covers both.
    received.append(buffer, static_cast<std::size_t>(n));
    record.Add(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

void Answer(Socket s, const Options& o) {
  // With chunking the delay goes between pieces and none before the first; without it, one delay
  // precedes the whole reply. A 10-byte reply in chunks of 4 goes out as 4, 4 and 2 bytes with two
  // pauses; an empty reply sends nothing.
  Pause(o.chunk ? 0 : o.delayMs);
  const std::size_t step = o.chunk ? o.chunk : o.reply.size();
  for (std::size_t at = 0; at < o.reply.size(); at += step) {
    if (at) Pause(o.delayMs);
    if (!SendAll(s, o.reply.data() + at, std::min(step, o.reply.size() - at))) return;
  }
}

void Serve(Socket client, const Options& o, Recorder& record) {
  // Returns without reading; Run closes the socket.
  if (o.closeAtOnce) {
    std::cout << "closed a connection at once\n" << std::flush;
    return;
  }
  std::string received;
  // Asks for 2 bytes but may hold more, since one recv can return up to 4096; only the first two
  // are compared. Fewer than 2 means the client closed or the read failed first.
  const bool open = Receive(client, received, 2, record);
  if (received.compare(0, 2, "99") != 0) {
    std::cout << "no request \"99\" (" << received.size() << " bytes): closed\n" << std::flush;
    return;
  }
  if (!o.neverAnswer) {
    Answer(client, o);
    std::cout << "answered " << o.reply.size() << " bytes\n" << std::flush;
  }
  // Waits until the client closes, unless it already has; with --close-after-reply Run closes the
  // connection right away, while --never-answer still waits here.
  if (open && !o.closeAfterReply) Receive(client, received, 0, record);
  std::cout << "connection ended after " << received.size() << " bytes received\n" << std::flush;
}

int Run(const std::vector<std::string>& args) {
  const Options o = Parse(args);
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) Fail("no Winsock", 1);
#else
  // Ignoring SIGPIPE makes send to a closed peer return an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
#endif
  const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == kNoSocket) Fail("no socket", 1);
#ifndef _WIN32
  // A fixed port must be usable again at once after a run.
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(o.port));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0)
    Fail("cannot listen on 127.0.0.1:" + std::to_string(o.port), 1);
  socklen_t size = sizeof address;
  // With port 0 the system picks a free port; reading the bound address back gives the real one to
  // print and write.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);

  Recorder record(o.recordFile);
  std::cout << "listening on 127.0.0.1:" << port << "\n" << std::flush;
  // The port file is written after listen, so a reader that sees it can connect at once.
  if (!o.portFile.empty()) {
    std::ofstream file(o.portFile, std::ios::binary | std::ios::trunc);
    file << port << "\n";
    if (!file.flush()) Fail("cannot write " + o.portFile, 1);
  }
  for (;;) {
    const Socket client = accept(listener, nullptr, nullptr);
    // A failed accept is retried; connections are served one at a time, so the next waits in the
    // backlog of 8.
    if (client == kNoSocket) continue;
    Serve(client, o, record);
    CloseSocket(client);
    if (o.once) break;
  }
  CloseSocket(listener);
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // Each argument is converted from UTF-16 to UTF-8, since Parse treats --reply text as UTF-8; n
    // counts the terminator, so the string holds n - 1 bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
