/*
 * Gives tests a message pump with a time limit, paths of programs beside the test executable, the
 * ids of running processes by name, this process's processor time, and ChildProcess. ChildProcess
 * keeps a job handle, a process handle and an id together: Start fills all three, Kill ends the
 * job and clears them, and the move operations hand them over, leaving the source empty.
 */
#include "win_test_support.h"

#include <tlhelp32.h>

#include <utility>

void PumpFor(int ms) {
  // The condition never holds, so this pumps for the whole time and the false it returns is
  // dropped.
  PumpUntil([] { return false; }, ms);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Checked after the queue is drained and before the deadline, so even a timeoutMs of 0 drains
    // once and asks done once.
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    // Sleeps up to 10 ms or until input arrives for this thread, so the loop does not spin between
    // messages.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

std::wstring SiblingPath(const std::wstring& exeName) {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  std::wstring self(path, n);
  const auto slash = self.find_last_of(L"\\/");
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the result is exeName
  // alone.
  return self.substr(0, slash + 1) + exeName;
}

std::vector<DWORD> ProcessesNamed(const wchar_t* exeName) {
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // Names compare without regard to case, and every match is kept, so two copies of a program give
  // two ids.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, exeName) == 0) found.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

// The source is left with null handles and id 0, so its destructor's Kill returns at once.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : job_(std::exchange(other.job_, nullptr)),
      process_(std::exchange(other.process_, nullptr)),
      id_(std::exchange(other.id_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    job_ = std::exchange(other.job_, nullptr);
    process_ = std::exchange(other.process_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ChildProcess::~ChildProcess() { Kill(); }

bool ChildProcess::Start(const std::wstring& exePath, const std::wstring& arguments) {
  Kill();
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return false;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Closing the last handle of the job ends every process in it, which is what Kill and the test's
  // own exit rely on.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &info)) {
    CloseHandle(job);
    return false;
  }
  if (!AssignProcessToJobObject(job, info.hProcess)) {
    // The child is still suspended here, so it is ended before running any of its code.
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    CloseHandle(job);
    return false;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  job_ = job;
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  return true;
}

bool ChildProcess::WaitExit(int timeoutMs, DWORD* exitCode) {
  if (!process_) return false;
  // A timeout and a failed wait both give false, and exitCode is then left untouched.
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_, exitCode);
  return true;
}

bool ChildProcess::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

void ChildProcess::Kill() {
  if (!process_) return;
  // Also what the child started: a program it left running, or the debugger Wine started for
  // a crash, which would hold the test's output open long after the test.
  TerminateJobObject(job_, 1);
  WaitForSingleObject(process_, 5000);
  CloseHandle(process_);
  CloseHandle(job_);
  // Cleared fields make a later Kill, including the destructor's, return at once.
  process_ = job_ = nullptr;
  id_ = 0;
}

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    // FILETIME counts 100 ns units; the two halves form one 64-bit count, so 15000000 units give
    // 1.5 s.
    return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
