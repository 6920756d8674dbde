// Test support: a root view that plays the window of a view tree while
// windows are not views. It answers itself as window, is visible by its own
// shown flag, collects the invalid areas it is handed (window coordinates)
// and, on redraw, paints each of them through its draw device with the
// device clipped to it, the way a platform window redraws only what was
// invalidated. Main thread.
#pragma once

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/views/uview.h"

#include <string>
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

	int32 windowType = 0;            ///< 8: keeps its focus to itself
	bool platformWindow = true;      ///< answers hasPlatformWindow
	UView* initialFocus = nullptr;   ///< not counted
	UView* mouseView = nullptr;      ///< set through setMouseView, not counted
	bool knowsMouse = false;         ///< getMousePosition answers mouse
	UPoint mouse;                    ///< window coordinates
	int32 buttons = 0;               ///< getMouseButtons
	std::vector<std::string> messages; ///< IDs of the messages handled

	UView* getWindow () const override { return const_cast<TestWindowView*> (this); }
	int32 getWindowType () const override { return windowType; }
	bool hasPlatformWindow () const override { return platformWindow; }
	UView* getInitialFocusView () const override { return initialFocus; }
	void setInitialFocusView (UView* view) override { initialFocus = view; }
	void setMouseView (UView* view) override { mouseView = view; }
	void forgetView (UView* view) override
	{
		if (view == initialFocus)
			initialFocus = nullptr;
		if (view == mouseView)
			mouseView = nullptr;
	}
	bool getMousePosition (UPoint& where) const override
	{
		if (knowsMouse)
			where = mouse;
		return knowsMouse;
	}
	int32 getMouseButtons () const override { return buttons; }
	int32 handleMessage (FMessage* message) override
	{
		messages.push_back (message->getId ());
		return 0;
	}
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
