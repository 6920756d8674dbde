// The main thread's timers on GLib's main context: every timer of the
// foundation (core/runloop.h) is a timeout source of the default context.
// A source whose callback runs does not fire again until it returns, so a
// loop nested in a timer's callback gets its ticks from timers of its own.
// Every fired timer, like every event (CocoaEventHandler), ends with a pass
// of the main loop (core/mainloop.h): posted messages and deferred changes
// are delivered.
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
	struct Entry;
	std::map<IRunLoopTimer*, Entry*> sources;

	static int fire (void* data);
	static void destroyed (void* data);
};
