// The event handlers that the window descriptions bind: the descriptions' side of the
// contract, which the application (src/app/) implements.
#pragma once

#include <cstdint>

// MainWindow Created: the start-up sequence.
void OnMainWindowCreated();
// MainWindow Destroying: switches the flicker off and takes the overlay down.
void OnMainWindowClosing();
// 客户1 DataArrived: stores the configuration reply.
void OnConfigReplyReceived();
// 按钮1 Clicked (and F3): starts or stops the flicker.
void OnStartStopClicked();
// 选择框1 Clicked.
void OnBlinkCheckClicked();
// 置顶 Clicked: keeps the main window on top or not.
void OnKeepOnTopClicked();
// 窗口EX1's event: nothing to do.
void OnSkinFrameEvent(std::int32_t code);
// OverlayWindow Resized: the canvas fills the overlay.
void OnOverlaySizeChanged();
