// The main thread's timers on GLib's main context: every timer of the
// foundation (core/runloop.h) is a source of the default context of our own,
// due at times it keeps itself (one period after the last due time, the
// missed ones skipped, as TimerSchedule does). A reentrant timer
// (IRunLoopTimer::isReentrant: every platform timer) fires at its next due
// time in a loop nested in its own firing too, so a modal window opened
// from its tick, or from a message its firing's pass delivered, sees it
// tick on. Any other source is not dispatched again until its callback
// returns: a loop nested in a tick of the loop's own gets its ticks from
// timers of its own. Every fired timer, like every event
// (CocoaEventHandler), ends with a pass of the main loop (core/mainloop.h):
// posted messages and deferred changes are delivered.
// Main thread.
#pragma once

#include "core/runloop.h"

#include <map>

class GlibRunLoop : public IRunLoop
{
public:
	static GlibRunLoop& instance ();

	bool addTimer (IRunLoopTimer* timer, uint32 periodMs) override;
	void removeTimer (IRunLoopTimer* timer) override;
	int32 count () const { return (int32)sources.size (); }

private:
	struct Source;
	std::map<IRunLoopTimer*, Source*> sources; // each holds a reference

	void forget (IRunLoopTimer* timer);
	static int dispatch (struct _GSource* source, int (*callback) (void*), void* data);
};
