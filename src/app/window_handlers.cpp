/*
 * Keeps the overlay's canvas 画板1 at the overlay's top-left corner, and as large as the overlay,
 * whenever the overlay is resized.
 */
#include "forms/handlers.h"
#include "forms/forms.h"
#include "runtime/window_runtime.h"

void OnOverlaySizeChanged() {
  WriteControlProperty(OverlayWindow, 画板1, PropertyKind::Top, 0);
  WriteControlProperty(OverlayWindow, 画板1, PropertyKind::Left, 0);
  WriteControlProperty(OverlayWindow, 画板1, PropertyKind::Width, ReadControlProperty(OverlayWindow, PropertyKind::Width));
  WriteControlProperty(OverlayWindow, 画板1, PropertyKind::Height,
                       ReadControlProperty(OverlayWindow, PropertyKind::Height));
}

// The skin frame's events carry nothing this program acts on.
void OnSkinFrameEvent(std::int32_t) {}
