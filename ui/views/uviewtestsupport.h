// Test support: a root view that plays the window of a view tree while
// windows are not views. It answers itself as window, is visible by its own
// shown flag, collects the invalid areas it is handed (window coordinates)
// and, on redraw, paints each of them through its draw device with the
// device clipped to it, the way a platform window redraws only what was
// invalidated. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/views/uview.h"

#include <vector>

namespace uitest {

class TestWindowView : public UView
{
public:
	using UView::UView;

	std::vector<URect> invalid;   ///< collected, not yet redrawn
	bool collecting = false;      ///< collects updates: no redraw at once
	int32 redraws = 0;            ///< redraw calls
	const UView* focusView = nullptr;

	UView* getWindow () const override { return const_cast<TestWindowView*> (this); }
	bool isVisible () const override { return isShown (); }
	void getWindowOffset (UPoint&) const override {}
	bool isCollectingUpdates () const override { return collecting; }
	bool isViewFocused (const UView* view) const override { return view == focusView; }
	bool invalidateRect (const URect& area) override
	{
		if (area.isEmpty ())
			return true;
		invalid.push_back (area);
		return true;
	}
	void redraw () override
	{
		redraws++;
		std::vector<URect> areas;
		areas.swap (invalid);
		UPoint offset;
		auto device = IPtr<UDrawDevice>::adopt (getDrawDevice (offset));
		for (const URect& area : areas)
		{
			if (device)
				device->setClipRect (area);
			paint (area);
		}
	}
};

} // namespace uitest
