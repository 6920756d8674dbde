// Test support for views and windows.
//
// TestWindow: a window of a chosen type (document by default) with the
// ordinary window behaviour, for tests that open it on the headless
// platform.
//
// TestWindowView: a shown window without platform window that collects the
// invalid areas it is handed (window coordinates) and, on redraw, paints
// each of them through its draw device with the device clipped to it, the
// way a platform window redraws only what was invalidated.
//
// FillView: a view painted in one colour; openFilledWindow opens a window
// painted so, surfaceIsAll checks its own surface still is. Main thread.
#pragma once

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/platform/cocoawindow.h"

#include <string>
#include <vector>

namespace uitest {

class TestWindow : public UWindow
{
public:
	explicit TestWindow (const URect& size = URect (0, 0, 200, 100), uint32 style = 0, const char16* name = nullptr,
	                     int32 type = kDocumentWindow)
	: UWindow (size, style, name), type (type)
	{
	}

	int32 type;
	int32 getWindowType () const override { return type; }
};

class TestWindowView : public UWindow
{
public:
	explicit TestWindowView (const URect& size = URect ())
	{
		frame = size;
		updateClientRect ();
	}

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
	bool keepsOnScreen () const override { return false; }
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
			UView::paint (area);
		}
	}
};

/** A view painted in one colour (a packed ARGB word) all over. */
class FillView : public UView
{
public:
	FillView (const URect& size, uint32 argb) : UView (size), color (argb) {}
	uint32 color;
	int32 painted = 0;
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (color)));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
		painted++;
	}
};

/** The headless platform window of an open window, or null. */
inline CocoaBaseWindow* headlessWindowOf (UWindow* window)
{
	void* face = nullptr;
	if (!window->getPlatformWindow () || window->getPlatformWindow ()->queryInterface (FObject::iid, &face) != kResultOk)
		return nullptr;
	auto* object = static_cast<FObject*> (face);
	object->release ();
	return FCast<CocoaBaseWindow> (object);
}

/** A window of the frame painted in one colour, opened and drawn; the
 * pointer's reference beside the one its doClose gives up. */
inline IPtr<TestWindow> openFilledWindow (const URect& frame, uint32 argb, const char16* name = u"Host")
{
	auto window = IPtr<TestWindow>::share (new TestWindow (frame, 0, name));
	window->addView (new FillView (URect (0, 0, frame.getWidth (), frame.getHeight ()), argb));
	window->open ();
	window->redraw ();
	return window;
}

/** Whether the window's own surface still shows only that colour (every
 * third pixel looked at). */
inline bool surfaceIsAll (UWindow* window, uint32 argb)
{
	CocoaBaseWindow* platform = headlessWindowOf (window);
	if (!platform)
		return false;
	const Point& size = platform->getContentSize ();
	for (int32 y = 0; y < size.y; y += 3)
		for (int32 x = 0; x < size.x; x += 3)
			if (platform->getPixel (x, y) != argb)
				return false;
	return true;
}

} // namespace uitest
