// Seam to waiting on the main thread for a moment on the monotonic clock or a
// wake from another thread. Linux: platform/linux/syseventwait.cpp (a timer
// descriptor and an event descriptor under poll).
#pragma once

#include "core/ftypes.h"

namespace SysEventWait {

struct Waiter;

/** A new waiter; null when the system cannot make one. */
Waiter* create ();
void destroy (Waiter* waiter);

/** Waits until the monotonic clock reaches deadlineNs (negative: no
 * deadline), a wake comes, or maxWaitMs passed (negative: no limit). A wake
 * sent before the call ends the wait at once (and is used up). */
void wait (Waiter* waiter, int64 deadlineNs, int32 maxWaitMs);

/** Ends the current or next wait. Any thread; no allocation. */
void wake (Waiter* waiter);

} // namespace SysEventWait
