/*
 * Runs a timed reveal of a window's content: a GLib timer asks for redraws, and paint composites
 * the context's current source as far as the clock has got. The state shown is computed from the
 * elapsed time, not from a count of ticks, so late ticks skip steps without lengthening the
 * transition. The last tick and an outside interruption both end in finish, which stops the timer,
 * tells the desktop window and then the framework window. Either of them may drop its reference on
 * the way, so the running methods hold their own.
 */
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
	// The match is exact, including case; kind stays untouched when no name fits.
	if (std::strcmp (name, "DissolveViewAnimation") == 0)
		kind = kDissolve;
	else if (std::strcmp (name, "SwipeViewAnimation") == 0)
		kind = kSwipe;
	else if (std::strcmp (name, "RippleViewAnimation") == 0)
		kind = kRipple;
	else if (std::strcmp (name, "VeloraAboutAnimation") == 0)
		kind = kAboutReveal;
	else
		return false;
	return true;
}

double DesktopViewAnimation::timeAt (double fraction)
{
	// Written as a negation so that NaN also lands here and counts as the start.
	if (!(fraction > kViewAnimationHold))
		return 1.0;
	if (fraction >= 1.0)
		return 0.0;
	// The rest of the duration is stretched over 1 to 0: 0.505 gives 1 - 0.495 / 0.99 = 0.5.
	return 1.0 - (fraction - kViewAnimationHold) / (1.0 - kViewAnimationHold);
}

// A duration that is not positive is replaced by the default, which keeps the division in progress
// away from zero.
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
	// The source carries a bare pointer to this object, so it must be gone before the object is.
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
	// Finishing can make the window drop its reference, yet the timer field is still read after
	// the guarded block.
	auto keep = IPtr<DesktopViewAnimation>::share (self);
	guardCallback ("view animation", [self] {
		if (self->window && self->window->getContentView ())
			gtk_widget_queue_draw (self->window->getContentView ());
		if (self->progress () >= 1.0)
		{
			// Cleared first, so that finish does not remove the source now being dispatched; the
			// zero also selects G_SOURCE_REMOVE below.
			self->timer = 0; // this source ends with the return
			self->finish ();
		}
	});
	return self->timer ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

double DesktopViewAnimation::aboutBlockAt (double elapsed)
{
	if (!(elapsed > 0))
		return 100.0;
	if (elapsed >= kAboutBlockSeconds)
		return 1.0;
	// Linear between the two ends: after 1 s the block is 100 - 49.5 = 50.5.
	return 100.0 - 99.0 * elapsed / kAboutBlockSeconds;
}

double DesktopViewAnimation::aboutShownAt (double elapsed)
{
	return std::clamp (elapsed / kAboutSeconds, 0.0, 1.0);
}

double DesktopViewAnimation::aboutGlowAt (double elapsed)
{
	const double shown = aboutShownAt (elapsed);
	// A parabola that peaks at 1 when half the content is shown: a share of 0.25 gives 0.75.
	return 4.0 * shown * (1.0 - shown);
}

void DesktopViewAnimation::paint (cairo_t* context, double width, double height)
{
	if (kind == kAboutReveal)
	{
		paintAboutReveal (context, width, height);
		return;
	}
	const double shown = 1.0 - timeAt (progress ()); // 0 transparent, 1 the content
	if (kind != kSwipe)
	{
		cairo_paint_with_alpha (context, shown);
		return;
	}
	// The content uncovered from the left up to a soft edge.
	const double front = shown * (width + kSwipeEdge);
	// The front runs past the right side by the edge's width, so the soft edge has left the
	// picture at the end. With width 200 and half shown, the front is 117.5: opaque up to 82.5,
	// then fading to clear at 117.5.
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

void DesktopViewAnimation::paintAboutReveal (cairo_t* context, double width, double height)
{
	const double elapsed = progress () * seconds;
	const double block = aboutBlockAt (elapsed);
	const double shown = aboutShownAt (elapsed);
	// The context only lends its source, and another source is set on it below, so a reference is
	// taken.
	cairo_pattern_t* content = cairo_pattern_reference (cairo_get_source (context));
	if (block > 1.0 && width >= 1 && height >= 1)
	{
		// The content shrunk by the block size, then drawn back enlarged
		// without smoothing: blocks of that size.
		const int small_w = std::max (1, int (width / block + 0.5));
		// At least one pixel remains, however coarse the block. Width 200 with block 50.5 gives 4
		// pixels, each drawn 50 wide.
		const int small_h = std::max (1, int (height / block + 0.5));
		cairo_surface_t* small = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, small_w, small_h);
		cairo_t* shrink = cairo_create (small);
		cairo_scale (shrink, small_w / width, small_h / height);
		cairo_set_source (shrink, content);
		cairo_paint (shrink);
		cairo_destroy (shrink);
		cairo_save (context);
		cairo_scale (context, width / small_w, height / small_h);
		cairo_set_source_surface (context, small, 0, 0);
		// The filter belongs to the pattern that the previous line created, so it can only be set
		// after it.
		cairo_pattern_set_filter (cairo_get_source (context), CAIRO_FILTER_NEAREST);
		cairo_paint_with_alpha (context, shown);
		cairo_restore (context);
		cairo_surface_destroy (small);
	}
	else
		cairo_paint_with_alpha (context, shown);
	cairo_pattern_destroy (content);
	// The flash over it.
	const double glow = aboutGlowAt (elapsed);
	if (glow > 0)
	{
		const double radius = std::max (width, height);
		cairo_pattern_t* flash = cairo_pattern_create_radial (72, 95, 0, 72, 95, radius);
		// At 1.75 s the glow is 1: solid white at the centre, a quarter as strong at 35 % of the
		// radius, clear at its end.
		cairo_pattern_add_color_stop_rgba (flash, 0, 1, 1, 1, glow);
		cairo_pattern_add_color_stop_rgba (flash, 0.35, 1, 1, 1, glow * 0.25);
		cairo_pattern_add_color_stop_rgba (flash, 1, 1, 1, 1, 0);
		cairo_save (context);
		cairo_rectangle (context, 0, 0, width, height);
		cairo_set_source (context, flash);
		cairo_fill (context);
		cairo_restore (context);
		cairo_pattern_destroy (flash);
	}
}

void DesktopViewAnimation::finish ()
{
	if (finished)
		return;
	// Set before anyone is told, so that a call back into finish from either window returns at
	// once.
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
	// Emptying the field first leaves exactly one release, the one below; the destructor then
	// finds null.
	if (UWindow* told = std::exchange (framework, nullptr))
	{
		auto message = IPtr<FMessage>::adopt (new FMessage ("BaseCoreAnimation finished"));
		told->handleMessage (message.get ());
		told->release ();
	}
}
