#include "app/config_reply.h"
#include "app/globals.h"
#include "app/program_ids.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/callback_guard.h"
#include "runtime/client_control.h"
#include "runtime/program.h"
#include "runtime/window_runtime.h"

namespace {

// TCP keeps no message boundaries and the reply has no end mark: when the text ends
// inside a field the rest may still be on its way. That field counts once the sender has
// been quiet this long (or something closes it: a "|", a NUL).
constexpr UINT kLastFieldQuietMs = 500;

// Every arrival of this run, joined.
ConfigReplyBuffer replyBuffer;

// Fields 2 to 9 fill BeautyGameLayout, 10 to 17 EveryoneGameLayout, in this member order.
std::atomic<std::int32_t> GameLayout::* const kLayoutMembers[8] = {
    &GameLayout::OverlayWidth, &GameLayout::OverlayHeight, &GameLayout::OverlayTop,   &GameLayout::OverlayLeft,
    &GameLayout::SnapshotTop,  &GameLayout::SnapshotLeft,  &GameLayout::SnapshotWidth, &GameLayout::SnapshotHeight};

void StoreConfigFields(const ConfigReplyFields& reply) {
  if (reply.Usable >= 1) GameWindowTitle = reply.Title;
  for (std::int32_t field = 2; field <= reply.Usable; ++field) {
    GameLayout& layout = field <= 9 ? BeautyGameLayout : EveryoneGameLayout;
    const auto index = static_cast<std::size_t>(field - 2);
    (layout.*kLayoutMembers[index % 8]).store(reply.Numbers[index]);
  }
}

void StopQuietTimer() {
  if (IsWindowLoaded(MainWindow)) KillTimer(WindowHandleOf(客户1), kConfigReplyQuietTimerId);
}

void CALLBACK OnLastFieldQuiet(HWND, UINT, UINT_PTR, DWORD);

// Stores what the collected text holds; once it holds fields 1 to 17, the exchange ends.
void TakeCollectedReply(bool lastFieldClosed) {
  StopQuietTimer();
  ConfigReplyText = replyBuffer.Collected;
  ConfigReplyFields reply = ParseConfigReply(ConfigReplyText, lastFieldClosed);
  ConfigFields = std::move(reply.Fields);
  StoreConfigFields(reply);
  if (reply.Complete()) {
    ClientDisconnect(客户1);
    WriteControlProperty(MainWindow, 按钮1, PropertyKind::Disabled, 0);
  } else if (!lastFieldClosed && !replyBuffer.Truncated && ConfigReplyLastFieldOpen(ConfigReplyText)) {
    SetTimer(WindowHandleOf(客户1), kConfigReplyQuietTimerId, kLastFieldQuietMs, OnLastFieldQuiet);
  }
}

void CALLBACK OnLastFieldQuiet(HWND, UINT, UINT_PTR, DWORD) {
  GuardCallback(kHandlerFailed, [] {
    StopQuietTimer();
    if (HandlersBlocked() || !IsWindowLoaded(MainWindow)) return;
    TakeCollectedReply(true);
  });
}

}  // namespace

void OnConfigReplyReceived() {
  AppendConfigArrival(replyBuffer, ClientReceivedData(客户1));
  TakeCollectedReply(replyBuffer.EndedByNul);
}
