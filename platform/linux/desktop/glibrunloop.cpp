#include "platform/linux/desktop/glibrunloop.h"

#include "core/mainloop.h"
#include "platform/linux/desktop/callbackguard.h"

#include <glib.h>

struct GlibRunLoop::Entry
{
	GlibRunLoop* loop;
	IRunLoopTimer* timer;
	guint source;
	bool once;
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
	auto* entry = new Entry{this, timer, 0, periodMs == 0};
	entry->source = g_timeout_add_full (G_PRIORITY_DEFAULT, periodMs, &GlibRunLoop::fire, entry, &GlibRunLoop::destroyed);
	sources[timer] = entry;
	return true;
}

void GlibRunLoop::removeTimer (IRunLoopTimer* timer)
{
	auto found = sources.find (timer);
	if (found == sources.end ())
		return;
	Entry* entry = found->second;
	sources.erase (found);
	entry->timer = nullptr; // a firing in progress ends without touching it
	g_source_remove (entry->source);
}

int GlibRunLoop::fire (void* data)
{
	auto* entry = static_cast<Entry*> (data);
	if (!entry->timer)
		return G_SOURCE_REMOVE;
	bool once = entry->once;
	IRunLoopTimer* timer = entry->timer;
	if (once)
		entry->loop->sources.erase (timer);
	guardCallback ("timer", [timer] {
		timer->fire ();
		// A pass of the main loop ends with the posted messages and the
		// deferred changes.
		MainLoop::pass ();
	});
	return once ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void GlibRunLoop::destroyed (void* data)
{
	delete static_cast<Entry*> (data);
}
