/*
 * Finds the running Diffhawk from outside and drives it the way a player would. FindDiffhawk
 * gathers its main window, start button, combo box and overlay window, and fails unless all four
 * exist. The other functions take that result and poll with WaitUntil until the windows show the
 * wanted state. WaitDiffhawkReady therefore has to succeed before any of them is called.
 */
#include "remote_diffhawk.h"

#include "app/toggle.h"
#include "desktop_probe.h"

std::optional<RemoteDiffhawk> FindDiffhawk() {
  RemoteDiffhawk app;
  app.Main = FindWindowW(L"\"kelvora\"", nullptr);
  if (!app.Main) return std::nullopt;
  GetWindowThreadProcessId(app.Main, &app.ProcessId);
  // The button's caption is either of two, so the stopped caption is looked for first, then the
  // running one.
  app.Button = FindChildWindow(app.Main, L"Button", Wide(kStoppedCaption));
  if (!app.Button) app.Button = FindChildWindow(app.Main, L"Button", Wide(kRunningCaption));
  app.Combo = FindChildWindow(app.Main, L"ComboBox");
  app.Overlay = FindProcessWindowByClass(app.ProcessId, L"WTWindow");
  if (!app.Button || !app.Combo || !app.Overlay) return std::nullopt;
  return app;
}

std::optional<RemoteDiffhawk> WaitDiffhawkReady(int timeoutMs) {
  std::optional<RemoteDiffhawk> app;
  const bool ready = WaitUntil(
      [&] {
        app = FindDiffhawk();
        return app && IsWindowEnabled(app->Button);
      },
      timeoutMs);
  return ready ? app : std::nullopt;
}

bool SetPeriodText(const RemoteDiffhawk& app, const std::wstring& text) {
  SendMessageW(app.Combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return WaitUntil([&] { return WindowText(app.Combo) == text; }, 5000);
}

bool ToggleFlicker(const RemoteDiffhawk& app, bool running, int timeoutMs) {
  const std::wstring wanted = Wide(running ? kRunningCaption : kStoppedCaption);
  // Already in the wanted state: pressing F3 now would switch it the other way.
  if (WindowText(app.Button) == wanted) return true;
  PressKey(VK_F3);
  // Only stopping also waits for the overlay to be hidden; starting is done once the caption
  // changes.
  return WaitUntil([&] { return WindowText(app.Button) == wanted && (running || !IsWindowVisible(app.Overlay)); },
                   timeoutMs);
}
