#include "app/handlers.h"

// Stand-in until the configuration exchange lands.
void OnConfigReplyReceived() {}
