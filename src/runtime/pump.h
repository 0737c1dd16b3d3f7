// Dispatches the calling thread's pending window messages until its queue is empty or a
// quit message is next; the quit message stays queued. The native build has no message
// queue, so there it does nothing.
#pragma once

void PumpMessages();
