#include "app/handlers.h"
#include "forms/forms.h"
#include "runtime/window_runtime.h"

// Stand-in until the start-up sequence lands: only shows the main window.
void OnMainWindowCreated() { WriteControlProperty(MainWindow, PropertyKind::Visible, 1); }
