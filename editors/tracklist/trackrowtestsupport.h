// Test support of the track list's rows: a project (any test project with
// a root and a track list) whose area shows the list in an open headless
// window, the select tool chosen, 20 pixels a second, and double clicks
// posted through the headless platform as a user makes them; a view's
// pixels as it draws into an offscreen bitmap. Main thread.
#pragma once

#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/edit/gtool.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace trackrowtest {

/** Project: a test project with root, list (the PTrackList), scope and
 * track (the track whose row the rig finds). */
template <class Project>
struct RowAreaRig : Project
{
	UController controller{1};
	IPtr<MEditContext> context;
	IPtr<PTrackViewList> area;
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	IPtr<uitest::TestWindow> window;
	IPtr<GSelectTool> tool = adoptPtr (new GSelectTool);
	int32 rowTop = 0, rowHeight = 0;

	explicit RowAreaRig (const char16* title)
	: window (sharePtr (new uitest::TestWindow (URect (100, 100, 900, 400), 0, title)))
	{}
	~RowAreaRig ()
	{
		if (window->isOpen ())
			window->doClose ();
	}
	/** Opens the window over the list; the track's row is found. */
	void openArea ()
	{
		this->root->applyPendingUpdates ();
		context = IPtr<MEditContext>::adopt (this->root->createEditContext (this->track, true));
		area = adoptPtr (new PTrackViewList (this->list.get (), context.get ()));
		scale->setEnd (TTime (secondsDomain, 600.));
		scale->setUnitsPerPixel (0.05);
		area->setTimeScale (scale.get ());
		this->list->relayout ();
		area->setFrame (URect (0, 0, 800, 300), false);
		window->addView (area.get ());
		area->addRef (); // the window holds one
		area->setTool (tool.get ());
		window->open ();
		window->redraw ();
		ASSERT_TRUE (area->getTrackRow (this->track, rowTop, rowHeight));
	}
	/** The area's point on the screen. */
	Point screen (int32 x, int32 y)
	{
		UPoint p (x, y);
		area->localToScreen (p);
		return Point (p.x, p.y);
	}
	/** Two clicks at the area's point, quick enough for a double click
	 * (then Escape, when asked, for an editor they open). */
	void doubleClickAt (int32 x, int32 y, bool escape = false)
	{
		HeadlessEventHandler& platform = this->scope.platform ();
		int32 t = 0;
		HeadlessEvent click;
		click.kind = HeadlessEvent::kMouseMove;
		click.where = screen (x, y);
		platform.postEvent (click, t += 5);
		for (int32 i = 0; i < 2; i++)
		{
			click.kind = HeadlessEvent::kMouseDown;
			click.clickCount = i + 1;
			platform.postEvent (click, t += 20);
			click.kind = HeadlessEvent::kMouseUp;
			platform.postEvent (click, t += 20);
		}
		if (escape)
		{
			HeadlessKeyEvent key;
			key.keysym = 0xFF1B;
			platform.postKey (key, true, t += 100);
		}
		platform.advance (t + 200);
	}
};

/** The view's pixels (row by row) after paint drew it into the bitmap,
 * the bitmap's size, the view's draw device meanwhile. */
inline std::vector<uint32> offscreenPixels (UView& view, UBitmap& bitmap, const std::function<void ()>& paint)
{
	const UPoint size (bitmap.getWidth (), bitmap.getHeight ());
	{
		auto device = adoptPtr (new UOffscreen (&bitmap));
		view.setDrawDevice (device.get ());
		paint ();
		view.setDrawDevice (nullptr);
	}
	std::vector<uint32> pixels (size_t (size.x * size.y), 0);
	UBitmapAccess access (bitmap.getPlatformBitmap (), Graphics::kReadPremultiplied);
	for (int32 y = 0; y < size.y; y++)
		if (const uint8* row = access.getRow (y))
			std::copy_n (reinterpret_cast<const uint32*> (row), size.x, pixels.begin () + y * size.x);
	return pixels;
}

} // namespace trackrowtest
