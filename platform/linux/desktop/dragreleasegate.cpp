#include "platform/linux/desktop/dragreleasegate.h"

#include "platform/linux/desktop/callbackguard.h"

#include <gtk/gtk.h>

#include <vector>

namespace
{

bool isHeldInput (GdkEventType type)
{
	switch (type)
	{
		case GDK_MOTION_NOTIFY:
		case GDK_BUTTON_PRESS:
		case GDK_2BUTTON_PRESS:
		case GDK_3BUTTON_PRESS:
		case GDK_BUTTON_RELEASE:
		case GDK_KEY_PRESS:
		case GDK_KEY_RELEASE:
		case GDK_SCROLL: return true;
		default: return false;
	}
}

struct ReleaseGate
{
	enum Stage
	{
		kWatching, ///< no release yet
		kTelling,  ///< the release held, its position not yet sent
		kAwaiting, ///< its position sent, the answer awaited
		kGiven,    ///< the release given back to the toolkit
	};
	GdkDragContext* context = nullptr;
	Stage stage = kWatching;
	GdkEvent* release = nullptr;
	std::vector<GdkEvent*> after; ///< input queued behind the release
	gint64 deadlineUs = 0;

	/** Takes the release, and all input behind it, from the front of the
	 * toolkit's queue (a peek reads what the window system holds). */
	void take ()
	{
		while (GdkEvent* next = gdk_event_peek ())
		{
			const GdkEventType type = next->type;
			gdk_event_free (next);
			if (stage == kWatching ? type != GDK_BUTTON_RELEASE : !isHeldInput (type))
				return;
			GdkEvent* taken = gdk_event_get ();
			if (!taken)
				return;
			if (stage == kWatching)
			{
				release = taken;
				stage = kTelling;
				deadlineUs = g_get_monotonic_time () + gint64 (DragReleaseGate::kAnswerLimitMs) * 1000;
			}
			else
				after.push_back (taken);
		}
	}
	enum Told
	{
		kNoTarget, ///< nothing that takes drops under the release
		kSent,     ///< the position went to the target
		kNoted,    ///< an earlier position's answer still awaited: only noted
	};
	/** The release's position to the drag (the toolkit's own step for a
	 * motion). */
	Told tell ()
	{
		const GdkEventButton& b = release->button;
		GdkScreen* screen = b.window ? gdk_window_get_screen (b.window) : gdk_screen_get_default ();
		GdkWindow* dest = nullptr;
		GdkDragProtocol protocol = GDK_DRAG_PROTO_NONE;
		const gint x = (gint)b.x_root;
		const gint y = (gint)b.y_root;
		gdk_drag_find_window_for_screen (context, gdk_drag_context_get_drag_window (context), screen, x, y, &dest,
		                                 &protocol);
		const bool noted = gdk_drag_motion (context, dest, protocol, x, y, gdk_drag_context_get_suggested_action (context),
		                                    gdk_drag_context_get_actions (context), b.time);
		if (!dest)
			return kNoTarget;
		g_object_unref (dest);
		return noted ? kNoted : kSent;
	}
	void giveBack ()
	{
		if (release)
			gdk_event_put (release);
		for (GdkEvent* event : after)
			gdk_event_put (event);
		if (release)
			gdk_event_free (release);
		for (GdkEvent* event : after)
			gdk_event_free (event);
		release = nullptr;
		after.clear ();
		stage = kGiven;
	}
	/** A pass of the loop, before the toolkit's events are dispatched. */
	void pass ()
	{
		if (stage == kGiven)
			return;
		take ();
		if (stage == kWatching)
			return;
		switch (tell ())
		{
			case kNoTarget: giveBack (); break; // released over nothing: the drag fails
			case kNoted: break;
			case kSent:
				// Its answer is awaited next; sent again once that came (a
				// later pass not waiting any more), which changes nothing,
				// the release goes.
				if (stage == kTelling)
					stage = kAwaiting;
				else
					giveBack ();
				break;
		}
		if (stage != kGiven && g_get_monotonic_time () >= deadlineUs)
			giveBack ();
	}
	gint timeoutMs () const
	{
		if (stage != kTelling && stage != kAwaiting)
			return -1;
		const gint64 left = deadlineUs - g_get_monotonic_time ();
		return left <= 0 ? 0 : gint ((left + 999) / 1000);
	}
};

} // namespace

//------------------------------------------------------------------------
// A source of the main loop above the toolkit's events that is never
// ready: its prepare and check run ahead of the toolkit's in each pass.
struct DragReleaseGate::Source
{
	GSource base; // GLib's, first
	ReleaseGate* gate;
};

namespace
{

gboolean prepareGate (GSource* source, gint* timeout)
{
	ReleaseGate* gate = reinterpret_cast<DragReleaseGate::Source*> (source)->gate;
	guardCallback ("drag release", [&] { gate->pass (); });
	*timeout = gate->timeoutMs ();
	return FALSE;
}

gboolean checkGate (GSource* source)
{
	ReleaseGate* gate = reinterpret_cast<DragReleaseGate::Source*> (source)->gate;
	guardCallback ("drag release", [&] { gate->pass (); });
	return FALSE;
}

gboolean dispatchGate (GSource*, GSourceFunc, gpointer)
{
	return G_SOURCE_CONTINUE;
}

GSourceFuncs gateFuncs = {prepareGate, checkGate, dispatchGate, nullptr, nullptr, nullptr};

} // namespace

DragReleaseGate::DragReleaseGate (GdkDragContext* context)
{
	source = reinterpret_cast<Source*> (g_source_new (&gateFuncs, sizeof (Source)));
	source->gate = new ReleaseGate;
	source->gate->context = GDK_DRAG_CONTEXT (g_object_ref (context));
	// Above the toolkit's events (GDK_PRIORITY_EVENTS, the default).
	g_source_set_priority (&source->base, G_PRIORITY_DEFAULT - 1);
	g_source_attach (&source->base, nullptr);
}

DragReleaseGate::~DragReleaseGate ()
{
	g_source_destroy (&source->base);
	ReleaseGate* gate = source->gate;
	if (gate->stage != ReleaseGate::kGiven)
		gate->giveBack ();
	g_object_unref (gate->context);
	delete gate;
	g_source_unref (&source->base);
}
