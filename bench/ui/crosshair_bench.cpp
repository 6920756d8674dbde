// The cross-hair cursor against repainting.
//
// A cross-hair (both lines, 3-pixel bands) over a 1,920 x 1,080 view of the
// headless platform follows 1,000 scripted mouse moves: on the overlay
// (each move erases the two bands drawn last and draws the new ones, the
// view never redrawn), against repainting the view for the same moves (each
// move has the view redraw the old and the new bands, its fill and the
// lines drawn in its own draw, as a view without overlay would).
//
// Ratio: compare the two times.
#include "headlessbenchscope.h"

#include "core/iptr.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/ucrosshaircursor.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>


namespace
{

constexpr int32 kCrossWidth = 1920;
constexpr int32 kCrossHeight = 1080;
constexpr int32 kCrossMoves = 1000;

/** A headless scope with both cross-hair lines on; the settings go back. */
struct CrossHairBenchScope : HeadlessBenchScope
{
	CrossHairBenchScope ()
	{
		UCrossHairSettings::reset ();
		UCrossHairSettings::setShowHorizontal (true);
	}
	~CrossHairBenchScope () { UCrossHairSettings::reset (); }
};

// The scripted path: never twice the same point.
UPoint crossHairMouseAt (int32 i)
{
	return UPoint (10 + (i * 37) % 1900, 10 + (i * 23) % 1060);
}

void BM_CrossHairOverlay (benchmark::State& state)
{
	CrossHairBenchScope scope;
	auto window = uitest::openFilledWindow (URect (0, 0, kCrossWidth, kCrossHeight), 0xFF808080u, u"bench");
	auto* view = new UCrossHairView (URect (0, 0, kCrossWidth, kCrossHeight));
	window->addView (view);
	window->redraw ();
	view->getCrossHairCursor ()->applyPreferences ();
	view->onMouseEnter (UPoint (5, 5));
	int32 i = 0;
	for (auto _ : state)
		for (int32 m = 0; m < kCrossMoves; m++)
			view->onMouseMove (crossHairMouseAt (i++));
	state.SetItemsProcessed (state.iterations () * kCrossMoves);
	view->onMouseLeave (UPoint (-1, -1));
	window->doClose ();
}
BENCHMARK (BM_CrossHairOverlay)->Unit (benchmark::kMillisecond);

// A view that paints its background and the cross-hair itself.
class RepaintedCrossHairView : public UView
{
public:
	explicit RepaintedCrossHairView (const URect& frame) : UView (frame) {}
	UPoint at;
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (0xFF808080u)));
		port.drawRect (area);
		port.setBrush (UBrush (UColor (0xCCDEDEDEu)));
		port.drawRect (URect (at.x - 1, 0, at.x + 2, getHeight ()));
		port.drawRect (URect (0, at.y - 1, getWidth (), at.y + 2));
		port.setPen (UPen (UColor (0xFF000000u)));
		port.moveTo (UPoint (at.x, 0));
		port.lineTo (UPoint (at.x, getHeight ()));
		port.moveTo (UPoint (0, at.y));
		port.lineTo (UPoint (getWidth (), at.y));
	}
	void bands (URect& vertical, URect& horizontal) const
	{
		vertical = URect (at.x - 2, 0, at.x + 4, getHeight ());
		horizontal = URect (0, at.y - 2, getWidth (), at.y + 4);
	}
};

void BM_CrossHairRepaint (benchmark::State& state)
{
	CrossHairBenchScope scope;
	auto window = uitest::openFilledWindow (URect (0, 0, kCrossWidth, kCrossHeight), 0xFF808080u, u"bench");
	auto* view = new RepaintedCrossHairView (URect (0, 0, kCrossWidth, kCrossHeight));
	window->addView (view);
	window->redraw ();
	int32 i = 0;
	URect vertical, horizontal;
	for (auto _ : state)
		for (int32 m = 0; m < kCrossMoves; m++)
		{
			view->bands (vertical, horizontal);
			view->at = crossHairMouseAt (i++);
			view->redrawRect (vertical);
			view->redrawRect (horizontal);
			view->bands (vertical, horizontal);
			view->redrawRect (vertical);
			view->redrawRect (horizontal);
		}
	state.SetItemsProcessed (state.iterations () * kCrossMoves);
	window->doClose ();
}
BENCHMARK (BM_CrossHairRepaint)->Unit (benchmark::kMillisecond);

} // namespace
