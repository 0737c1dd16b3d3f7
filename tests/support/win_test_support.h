// Helpers shared by the Windows tests: pumping messages, finding and starting the programs
// built beside the test executables.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Dispatches this thread's messages for `ms` milliseconds.
void PumpFor(int ms);

// Pumps messages until `done` returns true or `timeoutMs` passes; returns the last `done`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// User and kernel time of this process so far, in seconds (under Wine in 10 ms ticks).
double ProcessCpuSeconds();

// The full path of a program in the test executable's own folder (e.g. L"Diffhawk.exe").
std::wstring SiblingPath(const std::wstring& exeName);

// The ids of the running processes of this executable name (e.g. L"Diffhawk.exe").
std::vector<DWORD> ProcessesNamed(const wchar_t* exeName);

// A child process started for a test, in a job of its own with every process it starts in turn.
// The job ends them all when its handle closes: on Kill, on destruction, and when the test's
// own process ends however it ends (a crash, TerminateProcess, a SIGKILL of its Wine process
// at the test runner's time limit). Every program a test starts goes through here.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // Starts `exePath` with the command-line arguments `arguments`; false when it could not start.
  bool Start(const std::wstring& exePath, const std::wstring& arguments = L"");

  // Waits up to `timeoutMs` for the exit; the exit code, or nothing when still running.
  bool WaitExit(int timeoutMs, DWORD* exitCode = nullptr);
  bool Running() const;
  // Ends the child and everything it started, even when the child itself has ended.
  void Kill();

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_; }

 private:
  HANDLE job_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};
