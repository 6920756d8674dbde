// Test support of the schemes: what an element draws, as the pixels of a
// 40 by 30 headless window whose view fills black and then lets the test
// draw.
#pragma once

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"
#include "ui/views/uviewtestsupport.h"

#include <functional>

namespace schemetest {

// A view that draws one scheme element over its whole frame.
struct SchemeProbeView : UView
{
	std::function<void (UDrawPort&, const URect&)> paintWith;
	using UView::UView;
	void draw (const URect&) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (uint32 (0xFF000000))));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
		paintWith (port, URect (0, 0, getWidth (), getHeight ()));
	}
};

// The pixels of the element drawn into a 40 by 30 window.
struct SchemePixels
{
	uitest::HeadlessScope headless;
	UController controller{1};
	IPtr<uitest::TestWindow> window;
	CocoaBaseWindow* platform = nullptr;

	explicit SchemePixels (std::function<void (UDrawPort&, const URect&)> paint)
	{
		auto* view = new SchemeProbeView (URect (0, 0, 40, 30));
		view->paintWith = std::move (paint);
		window = sharePtr (new uitest::TestWindow (URect (0, 0, 40, 30), 0, u"scheme"));
		window->addView (view);
		window->open ();
		platform = uitest::headlessWindowOf (window.get ());
		window->redraw ();
	}
	~SchemePixels () { window->doClose (); }
	uint32 at (int32 x, int32 y) const { return platform->getPixel (x, y); }
};

} // namespace schemetest
