#include "platform/linux/desktop/viewanimation.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/systhread.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/desktop/uwindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (DesktopViewAnimation, &CmObject::metaClass, 1);

namespace
{

constexpr uint32 kViewAnimationTickMs = 16;
constexpr double kViewAnimationHold = 0.01; // the first key frame's share of the duration

} // namespace

bool DesktopViewAnimation::kindOfName (const char* name, int32& kind)
{
	if (!name)
		return false;
	if (std::strcmp (name, "DissolveViewAnimation") == 0)
		kind = kDissolve;
	else if (std::strcmp (name, "SwipeViewAnimation") == 0)
		kind = kSwipe;
	else if (std::strcmp (name, "RippleViewAnimation") == 0)
		kind = kRipple;
	else
		return false;
	return true;
}

double DesktopViewAnimation::timeAt (double fraction)
{
	if (!(fraction > kViewAnimationHold))
		return 1.0;
	if (fraction >= 1.0)
		return 0.0;
	return 1.0 - (fraction - kViewAnimationHold) / (1.0 - kViewAnimationHold);
}

DesktopViewAnimation::DesktopViewAnimation (DesktopWindow* owner, int32 asked, double duration)
: window (owner), framework (owner ? owner->getWindow () : nullptr), kind (asked),
  seconds (duration > 0 ? duration : kDefaultSeconds), startNs (SysThread::monotonicNanoseconds ())
{
	if (framework)
		framework->addRef ();
	timer = g_timeout_add (kViewAnimationTickMs, &DesktopViewAnimation::onTick, this);
}

DesktopViewAnimation::~DesktopViewAnimation ()
{
	if (timer)
		g_source_remove (timer);
	if (framework)
		framework->release ();
}

double DesktopViewAnimation::progress () const
{
	double elapsed = double (SysThread::monotonicNanoseconds () - startNs) / 1e9;
	return std::clamp (elapsed / seconds, 0.0, 1.0);
}

int DesktopViewAnimation::onTick (void* data)
{
	auto* self = static_cast<DesktopViewAnimation*> (data);
	auto keep = IPtr<DesktopViewAnimation>::share (self);
	guardCallback ("view animation", [self] {
		if (self->window && self->window->getContentView ())
			gtk_widget_queue_draw (self->window->getContentView ());
		if (self->progress () >= 1.0)
		{
			self->timer = 0; // this source ends with the return
			self->finish ();
		}
	});
	return self->timer ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void DesktopViewAnimation::paint (cairo_t* context, double width, double height)
{
	const double shown = 1.0 - timeAt (progress ()); // 0 transparent, 1 the content
	if (kind != kSwipe)
	{
		cairo_paint_with_alpha (context, shown);
		return;
	}
	// The content uncovered from the left up to a soft edge.
	const double front = shown * (width + kSwipeEdge);
	cairo_pattern_t* mask = cairo_pattern_create_linear (front - kSwipeEdge, 0, front, 0);
	cairo_pattern_add_color_stop_rgba (mask, 0, 0, 0, 0, 1);
	cairo_pattern_add_color_stop_rgba (mask, 1, 0, 0, 0, 0);
	cairo_save (context);
	cairo_rectangle (context, 0, 0, std::min (front, width), height);
	cairo_clip (context);
	cairo_mask (context, mask);
	cairo_restore (context);
	cairo_pattern_destroy (mask);
}

void DesktopViewAnimation::finish ()
{
	if (finished)
		return;
	finished = true;
	auto keep = IPtr<DesktopViewAnimation>::share (this);
	if (timer)
	{
		g_source_remove (timer);
		timer = 0;
	}
	if (window)
	{
		window->animationEnded (this);
		window = nullptr;
	}
	if (UWindow* told = std::exchange (framework, nullptr))
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("BaseCoreAnimation finished"));
		told->handleMessage (message.get ());
		told->release ();
	}
}
