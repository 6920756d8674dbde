#include "platform/linux/desktop/glibrunloop.h"

#include "core/mainloop.h"
#include "platform/linux/desktop/callbackguard.h"

#include <glib.h>

// A timer's source: ready at its due time (GLib's ready time, monotonic
// microseconds), set anew before each firing.
struct GlibRunLoop::Source
{
	GSource base; // first: GLib allocates the whole and hands it back
	GlibRunLoop* loop;
	IRunLoopTimer* timer; // null once removed: a firing in progress ends without it
	gint64 period;        // microseconds; 0: once
	gint64 due;
};

GlibRunLoop& GlibRunLoop::instance ()
{
	static GlibRunLoop* loop = new GlibRunLoop; // lives as long as the process
	return *loop;
}

bool GlibRunLoop::addTimer (IRunLoopTimer* timer, uint32 periodMs)
{
	if (!timer)
		return false;
	removeTimer (timer);
	// No prepare or check: the ready time says when. Nothing of its own to
	// finalise.
	static GSourceFuncs funcs = {nullptr, nullptr, &GlibRunLoop::dispatch, nullptr, nullptr, nullptr};
	GSource* base = g_source_new (&funcs, sizeof (Source));
	auto* source = reinterpret_cast<Source*> (base);
	source->loop = this;
	source->timer = timer;
	source->period = (gint64)periodMs * 1000;
	source->due = g_get_monotonic_time () + source->period;
	g_source_set_priority (base, G_PRIORITY_DEFAULT);
	g_source_set_can_recurse (base, timer->isReentrant ());
	g_source_set_ready_time (base, source->due);
	g_source_attach (base, nullptr);
	sources[timer] = source; // the reference g_source_new gave
	return true;
}

void GlibRunLoop::forget (IRunLoopTimer* timer)
{
	auto found = sources.find (timer);
	if (found == sources.end ())
		return;
	Source* source = found->second;
	sources.erase (found);
	source->timer = nullptr;
	g_source_destroy (&source->base); // out of the context; a firing under way holds its own reference
	g_source_unref (&source->base);
}

void GlibRunLoop::removeTimer (IRunLoopTimer* timer)
{
	forget (timer);
}

int GlibRunLoop::dispatch (GSource* base, GSourceFunc, void*)
{
	auto* source = reinterpret_cast<Source*> (base);
	IRunLoopTimer* timer = source->timer;
	if (!timer)
		return G_SOURCE_REMOVE;
	g_source_ref (base); // the firing's own: the timer may go inside it
	if (source->period == 0)
		source->loop->forget (timer);
	else
	{
		// The next due time before the firing: a loop nested in it fires a
		// reentrant timer there, never at once again. Missed firings are
		// skipped, not caught up.
		gint64 now = g_source_get_time (base);
		gint64 late = now - source->due;
		source->due += late >= 0 ? source->period * (late / source->period + 1) : 0;
		g_source_set_ready_time (base, source->due);
	}
	guardCallback ("timer", [timer] {
		timer->fire ();
		// A pass of the main loop ends with the posted messages and the
		// deferred changes.
		MainLoop::pass ();
	});
	const bool keep = source->timer != nullptr;
	// A firing that ran past the next due time (a loaded machine) leaves one
	// period before the next: a timer ready again at once would be dispatched
	// ahead of every source of lower priority in each pass of the loop, and
	// the toolkit's layout and drawing (idle priorities) would wait for as
	// long as the firings overran.
	if (keep && source->period > 0)
	{
		const gint64 after = g_get_monotonic_time ();
		if (after >= source->due)
		{
			source->due = after + source->period;
			g_source_set_ready_time (base, source->due);
		}
	}
	g_source_unref (base);
	return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
