/*
 * Runs config_server.exe as a child process and passes it two temporary files on its command line.
 * It then polls the port file until the server writes its listening port followed by a newline.
 * The record file is read back on demand by Received. The destructor kills the process and deletes
 * both files.
 */
#include "config_server_process.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::wstring TempFileName(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  wchar_t name[MAX_PATH];
  GetTempFileNameW(folder, prefix, 0, name);
  return name;
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ConfigServerProcess::~ConfigServerProcess() {
  process_.Kill();
  if (!portFile_.empty()) DeleteFileW(portFile_.c_str());
  if (!recordFile_.empty()) DeleteFileW(recordFile_.c_str());
}

bool ConfigServerProcess::Start(const std::wstring& options, int port, int timeoutMs) {
  portFile_ = TempFileName(L"csp");
  recordFile_ = TempFileName(L"csr");
  // GetTempFileName made the file; the server writes it only once it listens.
  DeleteFileW(portFile_.c_str());
  std::wostringstream args;
  args << L"--port " << port << L" --port-file \"" << portFile_ << L"\" --record \"" << recordFile_ << L"\" "
       << options;
  if (!process_.Start(SiblingPath(L"config_server.exe"), args.str())) return false;
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    const std::string text = ReadAll(portFile_);
    // A trailing newline marks a complete write, so a partial read without one is retried after 20
    // ms.
    if (!text.empty() && text.back() == '\n') {
      port_ = std::stoi(text);
      return port_ > 0;
    }
    // Gives up early when the server has exited, rather than waiting out the whole time-out.
    if (!process_.Running() || GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

std::string ConfigServerProcess::Received() const { return ReadAll(recordFile_); }
