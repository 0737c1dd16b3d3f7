#include "app/handlers.h"

// Stand-ins until the start/stop toggle lands.
void OnStartStopClicked() {}
void OnBlinkCheckClicked() {}
void OnKeepOnTopClicked() {}
