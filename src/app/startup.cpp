/*
 * Runs the main window's start-up. It disables the start button, keeps a single instance, turns
 * the stored endpoint text into a host and a port, connects to the server and sends the
 * configuration request. Only after the connection succeeds does it load the overlay, make it
 * layered, start the blink worker, select the first period and register F3. A run without a server
 * therefore never has an overlay to flicker.
 */
#include <windows.h>

#include "app/blink_loop.h"
#include "app/blink_period.h"
#include "app/config_endpoint.h"
#include "app/config_reply.h"
#include "app/program_ids.h"
#include "app/toggle.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/client_control.h"
#include "runtime/window_runtime.h"
#include "utility/hex_text.h"
#include "utility/hotkeys.h"
#include "utility/instance_guard.h"
#include "utility/rc4.h"
#include "utility/window_style.h"

namespace {

constexpr BYTE kOverlayAlpha = 225;
constexpr std::int32_t kF3 = VK_F3;

// Without the server there is nothing to attach to; the window still shows, so the player
// learns why instead of facing a program that runs invisibly and blocks every new start.
void ReportServerUnreachable() {
  SetWindowTopmost(WindowHandleOf(MainWindow), true);
  ShowMessageBox("无法连接配置服务器，找茬功能不可用。请检查网络后重新启动本程序。", MB_OK | MB_ICONWARNING,
                 "Diffhawk", WindowHandleOf(MainWindow));
}

}  // namespace

void OnMainWindowCreated() {
  // The button stays disabled until TakeCollectedReply has stored all 17 fields and enables it.
  WriteControlProperty(MainWindow, 按钮1, PropertyKind::Disabled, 1);
  GuardSingleInstance();

  Text endpoint;
  {
    const ByteString cipher = HexTextToBytes(kConfigEndpointText);
    const ByteString plain = Rc4Decrypt(cipher, kConfigEndpointKey);
    endpoint = ToText(plain);
  }
  // The endpoint text is "host|port": piece 1 is the text before the first "|", piece 2 the text
  // after it.
  const TextArray pieces = SplitText(endpoint, "|");
  const Text& host = pieces[1];
  // The port is truncated toward zero into 32 bits, the same way as the blink period.
  const std::int32_t port = TruncateToInt32(ToNumber(pieces[2]));

  if (!ClientConnect(客户1, host, port)) {
    ReportServerUnreachable();
    return;
  }
  ClientSend(客户1, kConfigRequest);
  LoadWindow(OverlayWindow);
  SetWindowTopmost(WindowHandleOf(MainWindow), true);
  SetWindowLayered(WindowHandleOf(OverlayWindow), kOverlayAlpha, 0, true);
  StartBlinkWorker();
  // Item 0 is "100", the shortest period in the list.
  WriteControlProperty(MainWindow, 组合框1, PropertyKind::CurrentItem, 0);
  RegisterAppHotKey(WindowHandleOf(MainWindow), 0, kF3, OnF3HotKeyStub, kStartStopHotKeyId);
}
