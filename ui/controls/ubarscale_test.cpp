/*
 * Checks which rectangles UBarScale sends out and how it behaves once moved out of sight. A
 * recording draw function writes each part as text into the vector that barParts points to, so one
 * comparison covers part number, rectangle and order. The pointer must be set before anything
 * paints, since the recorder uses it unchecked, and it is cleared before the local vector behind
 * it goes.
 */
#include "ui/controls/ubarscale.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::vector<std::string>* barParts = nullptr;

void recordBarPart (int32 part, UBarScale*, UDrawPort&, const URect& r)
{
	barParts->push_back (std::to_string (part) + ":" + std::to_string (r.left) + "," + std::to_string (r.top) + "," +
	                     std::to_string (r.right) + "," + std::to_string (r.bottom));
}

// Paints one bar of 100 by 50 and returns its parts in drawing order. A negative markerValue means
// no marker at all, unlike a marker at 0.
std::vector<std::string> barDraw (uint32 style, int32 v, int32 markerValue, int32 kind = 0)
{
	std::vector<std::string> parts;
	barParts = &parts;
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	auto value = adoptPtr (new UIntValue (0, 100));
	value->setValue (v);
	value->setKind (kind);
	auto marker = adoptPtr (new UIntValue (0, 100));
	marker->setValue (markerValue);
	auto scale = adoptPtr (new UBarScale (URect (0, 0, 100, 50), style, recordBarPart, value.get (),
	                                      markerValue >= 0 ? marker.get () : nullptr));
	scale->setDrawDevice (device.get ());
	scale->paint (URect (0, 0, 100, 50));
	barParts = nullptr;
	return parts;
}

} // namespace

TEST (UBarScale, HandsEveryPartToTheDrawFunction)
{
	// The lists start with part 2 because the background is painted before draw runs. In the
	// centred middle case the bar has no extent and is left out, and the marker at 70 leaves no
	// trace because a centred bar draws none.
	struct Case
	{
		const char* what;
		uint32 style;
		int32 value, marker, kind;
		std::vector<std::string> parts;
	} cases[] = {
	    {"minimum: no bar", 0, 0, -1, 0, {"2:0,0,100,50", "0:0,0,100,50"}},
	    {"maximum: no empty part", 0, 100, -1, 0, {"2:0,0,100,50", "1:0,0,100,50"}},
	    {"horizontal with marker", 0, 30, 60, 0, {"2:0,0,100,50", "1:0,0,30,50", "0:30,0,100,50", "1:58,0,60,50"}},
	    {"marker at 0 not drawn", 0, 30, 0, 0, {"2:0,0,100,50", "1:0,0,30,50", "0:30,0,100,50"}},
	    {"vertical", UBarScale::kVertical, 50, 75, 0, {"2:0,0,100,50", "1:0,25,100,50", "0:0,0,100,25", "1:0,12,100,14"}},
	    {"centred middle", UBarScale::kCentered, 50, 70, 0, {"2:0,0,100,50", "0:0,0,50,50", "0:50,0,100,50"}},
	    {"centred right", UBarScale::kCentered, 75, -1, 0, {"2:0,0,100,50", "1:50,0,75,50", "0:0,0,50,50", "0:75,0,100,50"}},
	    {"centred left", UBarScale::kCentered, 25, -1, 0, {"2:0,0,100,50", "1:25,0,50,50", "0:0,0,25,50", "0:50,0,100,50"}},
	    {"centred reversed", UBarScale::kCentered, 25, -1, 4, {"2:0,0,100,50", "1:50,0,75,50", "0:0,0,50,50", "0:75,0,100,50"}},
	    {"centred vertical up", UBarScale::kCentered | UBarScale::kVertical, 100, -1, 0,
	     {"2:0,0,100,50", "1:0,0,100,25", "0:0,25,100,50"}},
	};
	for (const Case& c : cases)
		EXPECT_EQ (barDraw (c.style, c.value, c.marker, c.kind), c.parts) << c.what;

	UBarScale scale (URect (0, 0, 10, 10), 0, nullptr, nullptr, nullptr);
	auto wheel = adoptPtr (new FMessage ("Wheel"));
	EXPECT_EQ (scale.handleMessage (wheel.get ()), 1);
	EXPECT_FLOAT_EQ (scale.getNormalizedMarker (), 0.f);
	{
		// This pointer and the copy both end with the block, which leaves the reference held by
		// scale to keep the marker for the last check.
		auto marker = adoptPtr (new UIntValue (0, 10));
		scale.setMarkerValue (marker.get ());
		marker->setValue (5);
		EXPECT_FLOAT_EQ (scale.getNormalizedMarker (), 0.5f);
		auto copy = IPtr<UBarScale>::adopt (scale.clone ());
		EXPECT_EQ (copy->getMarkerValue (), marker.get ());
	}
	EXPECT_NE (scale.getMarkerValue (), nullptr) << "kept by its reference";
}

TEST (UBarScale, OutOfSightItsValuesHoldTheirChangesUntilItIsDrawn)
{
	// A track header's meter scrolled out of sight: once it finds so, its
	// level and peak announce nothing (it is their only dependent); brought
	// back it is drawn with the level as it is and follows changes again.
	uitest::HeadlessScope scope;
	UController controller {0};
	auto level = adoptPtr (new UIntValue (0, 100));
	auto peak = adoptPtr (new UIntValue (0, 100));
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 200, 400), 0, u"Bars"));
	std::vector<std::string> parts;
	barParts = &parts;
	auto* bar = new UBarScale (URect (0, 0, 20, 100), UBarScale::kVertical, recordBarPart, level.get (), peak.get ());
	window->addView (bar);
	window->open ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_TRUE (platform);
	platform->redrawNow ();
	// The flush delivers waiting notices before the caller looks at the result.
	auto change = [&] (int32 v) {
		level->setValue (v);
		peak->setValue (v);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	};
	change (10);
	EXPECT_FALSE (platform->takeInvalidRects ().empty ());
	platform->redrawNow ();
	bar->setFrame (URect (0, 2000, 20, 2100), true);
	platform->redrawNow ();
	// The move can invalidate areas as well. Emptying the list here lets the later check speak for
	// the value changes alone.
	platform->takeInvalidRects ();
	change (20);
	change (30); // not drawn since the last change: it looks, and tells
	EXPECT_TRUE (level->isUnseen ());
	EXPECT_TRUE (peak->isUnseen ());
	change (40);
	EXPECT_TRUE (platform->takeInvalidRects ().empty ());

	// Emptied so that the search below sees what is drawn after the return, not the earlier draws.
	parts.clear ();
	bar->setFrame (URect (0, 0, 20, 100), true);
	platform->redrawNow ();
	EXPECT_FALSE (level->isUnseen ());
	EXPECT_FALSE (peak->isUnseen ());
	// The top is 59, not 60: 0.4 as a float is slightly more than 0.4, so 100 - 100 * v falls just
	// short of 60 and the cast cuts it down. The marker at the same level ends at 61 and cannot
	// match.
	EXPECT_NE (std::find (parts.begin (), parts.end (), "1:0,59,20,100"), parts.end ()) << "drawn at 40";
	platform->takeInvalidRects ();
	change (50);
	EXPECT_FALSE (platform->takeInvalidRects ().empty ());
	// Closed before the pointer is cleared, because the recorder would write through null if the
	// window still painted.
	window->doClose ();
	barParts = nullptr;
}
