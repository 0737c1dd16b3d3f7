// The reference configuration server (config_server.exe) as a real process for a test:
// started with the test's options, its port read back, what it received read from its record.
#pragma once

#include <windows.h>

#include <string>

#include "win_test_support.h"

class ConfigServerProcess {
 public:
  ConfigServerProcess() = default;
  ConfigServerProcess(const ConfigServerProcess&) = delete;
  ConfigServerProcess& operator=(const ConfigServerProcess&) = delete;
  // Kills the server if it still runs and removes its files.
  ~ConfigServerProcess();

  // Starts config_server.exe with `options` (see its --help) on `port` (0: any free port)
  // and waits until it listens. False when it did not start listening within the time-out.
  bool Start(const std::wstring& options = L"", int port = 0, int timeoutMs = 10000);

  // The port it listens on.
  int Port() const { return port_; }
  // Every byte it has received so far.
  std::string Received() const;
  ChildProcess& Process() { return process_; }

 private:
  ChildProcess process_;
  std::wstring portFile_;
  std::wstring recordFile_;
  int port_ = 0;
};
