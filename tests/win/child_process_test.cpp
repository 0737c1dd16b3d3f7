// What a test starts ends with the test, however the test ends: here a stand-in for a test's
// process starts Diffhawk and is then ended from outside, as a crash or the test runner's time
// limit ends a test.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/config_endpoint.h"
#include "app/toggle.h"
#include "config_server_process.h"
#include "desktop_probe.h"
#include "win_test_support.h"

namespace {

constexpr int kTimeoutMs = 20000;

// Whether a Diffhawk has its configuration: its start/stop button is enabled. By then it has
// tried to register F3.
bool DiffhawkReady() {
  for (DWORD id : ProcessesNamed(L"Diffhawk.exe"))
    for (HWND window : ProcessTopWindows(id))
      if (HWND button = FindChildWindow(window, L"Button", Wide(kStoppedCaption)); button && IsWindowEnabled(button))
        return true;
  return false;
}

bool F3IsFree() {
  constexpr int kProbeId = 0x5A5A;
  if (!RegisterHotKey(nullptr, kProbeId, 0, VK_F3)) return false;
  UnregisterHotKey(nullptr, kProbeId);
  return true;
}

// The Linux process ids whose command line holds `token` (Wine shows a Windows program's
// command line there), read through Wine's Z: drive.
std::vector<std::string> LinuxProcessesWith(const std::string& token) {
  std::vector<std::string> found;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring name = entry.cFileName;
    if (name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    std::ifstream in((L"Z:\\proc\\" + name + L"\\cmdline").c_str(), std::ios::binary);
    const std::string commandLine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (commandLine.find(token) != std::string::npos) found.emplace_back(name.begin(), name.end());
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

// SIGKILL to the Wine process of the program whose command line holds `token`, as the test
// runner ends a test at its time limit. Wine runs a Linux program given by its path.
void KillFromLinux(const std::string& token) {
  const std::vector<std::string> pids = LinuxProcessesWith(token);
  ASSERT_EQ(pids.size(), 1u) << "Linux processes of the stand-in";
  std::wstring command = L"/bin/kill -KILL " + std::wstring(pids[0].begin(), pids[0].end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
}

}  // namespace

TEST(ChildProcessTest, ATestEndedFromOutsideWhileItsDiffhawkRunsLeavesNoDiffhawkAndF3Free) {
  const struct {
    const char* name;
    void (*end)(ChildProcess& standIn, const std::string& token);
  } ways[] = {
      {"TerminateProcess", [](ChildProcess& standIn, const std::string&) {
         ASSERT_TRUE(TerminateProcess(standIn.Handle(), 1));
       }},
      {"SIGKILL of its Wine process", [](ChildProcess& standIn, const std::string& token) { KillFromLinux(token); }},
  };
  ConfigServerProcess server;
  ASSERT_TRUE(server.Start(L"", kDefaultConfigPort)) << "port " << kDefaultConfigPort << " busy?";
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(ProcessesNamed(L"Diffhawk.exe").empty()) << "a Diffhawk of an earlier test still runs";
    ASSERT_TRUE(F3IsFree()) << "another program holds F3";
    // Linux lists the processes of every Wine prefix on the machine, and a new prefix gives out
    // the same process ids as another one: the token also holds a random number, so that a
    // run beside this one never owns it.
    const std::string token = "DiffhawkStandIn-" + std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(std::random_device{}()) + "-" + way.name[0];
    const std::wstring readyName(token.begin(), token.end());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    ASSERT_NE(ready, nullptr);
    ChildProcess standIn;
    ASSERT_TRUE(standIn.Start(SiblingPath(L"child_holder.exe"), readyName + L" \"" + SiblingPath(L"Diffhawk.exe") + L"\""));
    HANDLE waits[] = {ready, standIn.Handle()};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, kTimeoutMs), WAIT_OBJECT_0) << "Diffhawk did not start";
    CloseHandle(ready);
    ASSERT_TRUE(WaitUntil(DiffhawkReady, kTimeoutMs)) << "Diffhawk did not get its configuration";
    ASSERT_FALSE(F3IsFree()) << "Diffhawk did not take F3";

    ASSERT_NO_FATAL_FAILURE(way.end(standIn, token));
    ASSERT_TRUE(standIn.WaitExit(kTimeoutMs)) << "the stand-in still runs";
    // Only the stand-in is ended: its own job, not this test's, must end its Diffhawk.
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed(L"Diffhawk.exe").empty(); }, kTimeoutMs))
        << "its Diffhawk outlived it";
    EXPECT_TRUE(F3IsFree()) << "F3 is still held";
  }
}
