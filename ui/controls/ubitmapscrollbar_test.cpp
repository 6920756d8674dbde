#include "ui/controls/ubitmapscrollbar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/uscrollvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The 16 parts: arrows 15 x 24, track 15 x 10, thumb middle 15 x 3 and caps
// of capLength, track end caps 15 x 2; the horizontal ones turned.
IPtr<UBitmapCollection> scrollBarParts (int32 capLength = 4)
{
	auto parts = adoptPtr (new UBitmapCollection);
	const std::pair<int32, int32> vertical[] = {{15, 24}, {15, 24}, {15, 10}, {15, 3}, {15, capLength}, {15, capLength}};
	for (const auto& [w, h] : vertical)
		parts->add (uitest::filledBitmap (w, h, 0xFF808080u).detach (), "");
	for (const auto& [w, h] : vertical)
		parts->add (uitest::filledBitmap (h, w, 0xFF808080u).detach (), "");
	for (const auto& [w, h] : {std::pair {15, 2}, std::pair {15, 2}, std::pair {2, 15}, std::pair {2, 15}})
		parts->add (uitest::filledBitmap (w, h, 0xFF808080u).detach (), "");
	return parts;
}

IPtr<UScrollValue> scrollBarValue (int32 max, int32 page, int32 v = 0)
{
	auto value = adoptPtr (new UScrollValue);
	value->setMax (max);
	value->setPageSize (page);
	value->setValue (v);
	return value;
}

// Hears the value's changes with the virtual clock's time.
class ScrollBarChangeLog : public CmObject
{
public:
	std::vector<std::pair<uint32, int32>> changes;
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (auto* value = dynamic_cast<UValue*> (sender))
			changes.emplace_back (UController::getTickCount (), value->getValue ());
	}
};

class ScrollBarWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	std::vector<std::string> messages;
	int32 handleMessage (FMessage* message) override
	{
		if (message && (message->hasId ("VerticalScroll") || message->hasId ("HorizontalScroll") ||
		                message->hasId ("ScrollDone")))
			messages.push_back (message->getId ());
		return uitest::TestWindow::handleMessage (message);
	}
};

} // namespace

TEST (UBitmapScrollBar, MeasuresArrowsTrackAndThumb)
{
	auto parts = scrollBarParts ();
	auto value = scrollBarValue (100, 25, 50);
	auto bar = adoptPtr (new UBitmapScrollBar (URect (0, 0, 20, 100), parts.get (), UBitmapScrollBar::kVertical,
	                                           value.get (), false, 2, 0));
	EXPECT_EQ (bar->getFrame ().getWidth (), 15) << "narrowed to the arrow's thickness";
	EXPECT_EQ (bar->getArrowSize (), 12);
	EXPECT_EQ (bar->getTrackLength (), 76);
	EXPECT_EQ (bar->getLineStep (), 1);
	EXPECT_EQ (bar->getPageStep (), 5);
	const URect thumb = bar->computeThumbRect ();
	EXPECT_EQ (bar->getThumbLength (), 15) << "76 x 25 / 125";
	EXPECT_EQ (thumb.top, 43) << "12 + 61 x 50 / 100 + 0.5";
	EXPECT_EQ (thumb.bottom, 58);

	auto bigCaps = scrollBarParts (8);
	auto capped = adoptPtr (new UBitmapScrollBar (URect (0, 0, 15, 100), bigCaps.get (), UBitmapScrollBar::kVertical,
	                                              value.get (), false, 2, 0));
	capped->computeThumbRect ();
	EXPECT_EQ (capped->getThumbLength (), 18) << "the least thumb: caps of 8 and 8 and a middle of 2";

	struct Case
	{
		const char* what;
		int32 max, page;
		int32 thumbLength;
		bool fixed;
	};
	const Case cases[] = {
	    {"an unset page gives the least thumb", 100, -1, 10, false},
	    {"an unset page on a one-unit range", 1, -1, 10, false},
	    {"range 0: fixed over the whole bar, even length", 0, 25, 76, true},
	};
	for (const Case& c : cases)
	{
		auto v = scrollBarValue (c.max, c.page);
		auto b = adoptPtr (new UBitmapScrollBar (URect (0, 0, 15, 100), parts.get (), UBitmapScrollBar::kVertical,
		                                         v.get (), false, 2, 0));
		const URect r = b->computeThumbRect ();
		EXPECT_EQ (b->getThumbLength (), c.thumbLength) << c.what;
		EXPECT_EQ (b->isThumbFixed (), c.fixed) << c.what;
		if (c.fixed)
		{
			EXPECT_EQ (r.getHeight (), 100) << c.what;
		}
	}
}

TEST (UBitmapScrollBar, DrawsTrackPiecesThumbAndArrows)
{
	auto parts = scrollBarParts ();
	auto value = scrollBarValue (100, 25, 0);
	auto bar = adoptPtr (new UBitmapScrollBar (URect (0, 0, 15, 100), parts.get (), UBitmapScrollBar::kVertical,
	                                           value.get (), false, 2, 0));
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	bar->setDrawDevice (device.get ());
	auto drawn = [&] () {
		device->take ();
		bar->draw (URect (0, 0, 15, 100));
		std::vector<std::string> kept;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawBitmap", 0) == 0)
				kept.push_back (call);
		return kept;
	};
	// Thumb 12..27: the track after it tiled from 27 to 89 (6 whole copies
	// and 2 rows), the caps and the middle, then both arrows' normal halves.
	const std::vector<std::string> expected = {
	    "drawBitmapRect 0,0,15,10 0,27,15,37 0", "drawBitmapRect 0,0,15,10 0,37,15,47 0",
	    "drawBitmapRect 0,0,15,10 0,47,15,57 0", "drawBitmapRect 0,0,15,10 0,57,15,67 0",
	    "drawBitmapRect 0,0,15,10 0,67,15,77 0", "drawBitmapRect 0,0,15,10 0,77,15,87 0",
	    "drawBitmapRect 0,0,15,2 0,87,15,89 0",  "drawBitmap 0,12 0",
	    "drawBitmap 0,23 0",                     "drawBitmapRect 0,0,15,3 0,16,15,19 0",
	    "drawBitmapRect 0,0,15,3 0,19,15,22 0",  "drawBitmapRect 0,0,15,1 0,22,15,23 0",
	    "drawBitmapRect 0,0,15,12 0,0,15,12 0",  "drawBitmapRect 0,0,15,12 0,88,15,100 0"};
	EXPECT_EQ (drawn (), expected);

	// Too short for its arrows: only the arrows, each over half the bar.
	bar->setFrame (URect (0, 0, 15, 20), false);
	EXPECT_EQ (drawn (), (std::vector<std::string> {"drawBitmapRect 0,0,15,12 0,0,15,10 0",
	                                                 "drawBitmapRect 0,0,15,12 0,10,15,20 0"}));
	EXPECT_TRUE (bar->isTooShort ());
	bar->setDrawDevice (nullptr);
}

TEST (UBitmapScrollBar, WheelStepsSmallRangesAndMovesLargeOnesByShares)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	auto parts = scrollBarParts ();
	struct Case
	{
		const char* what;
		uint32 style;
		int32 max, kind;
		double distance;
		bool shift;
		int32 expected; // from 500 (or 50 for small ranges)
	};
	const Case cases[] = {
	    {"small range, horizontal: up one", 0, 100, 0, 3.0, false, 51},
	    {"small range, vertical: the distance turns", UBitmapScrollBar::kVertical, 100, 0, 3.0, false, 49},
	    {"small range, no distance", 0, 100, 0, 0.0, false, 50},
	    {"large range: 1 % a unit", 0, 1000, 0, 2.0, false, 520},
	    {"large range with Shift: 0.2 %", 0, 1000, 0, 5.0, true, 510},
	    {"reversed kind turns it", 0, 1000, 4, 2.0, false, 480},
	    {"kind 1 takes no wheel", 0, 1000, 1, 2.0, false, 500},
	};
	for (const Case& c : cases)
	{
		auto value = scrollBarValue (c.max, 10, c.max / 2);
		value->setKind (c.kind);
		auto bar = adoptPtr (new UBitmapScrollBar (URect (0, 0, 200, 15), parts.get (), c.style, value.get (), false, 2, 0));
		scope.platform ().setModifierState (c.shift ? uint32 (kNativeShift) : 0u);
		controller.updateModifiers ();
		FMessage wheel ("Wheel");
		wheel.setFloat ("Distance", c.distance);
		EXPECT_EQ (bar->handleMessage (&wheel), 1) << c.what;
		EXPECT_EQ (value->getValue (), c.expected) << c.what;
	}
	scope.platform ().setModifierState (0);
}

namespace {

// A vertical 15 x 100 bar at (10, 10) of a window at (100, 100).
class BitmapScrollBarMouseTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<ScrollBarWindow> window;
	IPtr<UBitmapCollection> parts = scrollBarParts ();
	ScrollBarChangeLog log;

	UBitmapScrollBar* open (UScrollValue* value)
	{
		value->setTarget (&log, 0, false);
		auto* bar = new UBitmapScrollBar (URect (10, 10, 25, 110), parts.get (), UBitmapScrollBar::kVertical, value, false,
		                                  2, 0);
		window = adoptPtr (new ScrollBarWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (bar);
		EXPECT_TRUE (window->open ());
		return bar;
	}
	// Holds the button at the bar's point for ms, then releases.
	void hold (const UPoint& at, int32 ms)
	{
		auto& p = scope.platform ();
		HeadlessEvent down;
		down.kind = HeadlessEvent::kMouseDown;
		down.where = Point (at.x + 110, at.y + 110);
		p.postEvent (down, 10);
		HeadlessEvent up = down;
		up.kind = HeadlessEvent::kMouseUp;
		p.postEvent (up, 10 + ms);
		p.advance (ms + 100);
	}
};

} // namespace

TEST_F (BitmapScrollBarMouseTest, PagingRepeatsThenBecomesADragAtTheMouse)
{
	// The bar's own steps: a line of 100 / 76 = 1, a page of 5.
	auto value = scrollBarValue (100, 25, 0);
	open (value.get ());
	hold (UPoint (7, 60), 1200);
	ASSERT_GE (log.changes.size (), 6u);
	for (size_t i = 0; i < 4; ++i)
		EXPECT_EQ (log.changes[i].second, int32 (5 * (i + 1))) << "page " << i;
	// The headless tracking step waits 1/120 s, so delays end up to two
	// steps late.
	EXPECT_NEAR (int32 (log.changes[1].first - log.changes[0].first), 500, 20) << "the first repeat after 500 ms";
	EXPECT_LT (int32 (log.changes[2].first - log.changes[1].first), 40) << "then every 20 ms";
	EXPECT_EQ (value->getValue (), 56) << "at 55 the thumb's end passed the mouse: a drag held it there";
	EXPECT_EQ (window->messages, (std::vector<std::string> {"VerticalScroll", "ScrollDone"}));

	// A press on the thumb drags it: 30 pixels down of 61 free.
	window->messages.clear ();
	value->setValue (0);
	uitest::scriptDrag (scope.platform (), {Point (117, 130), Point (117, 160)});
	EXPECT_EQ (value->getValue (), 49) << "30 x 100 / 61 + 0.5";
}

TEST_F (BitmapScrollBarMouseTest, ArrowsStepAndAFixedThumbIgnoresTheTrack)
{
	auto value = scrollBarValue (100, 25, 50);
	UBitmapScrollBar* bar = open (value.get ());
	hold (UPoint (7, 5), 100);
	EXPECT_EQ (value->getValue (), 49) << "one line back, no repeat within 500 ms";
	hold (UPoint (7, 95), 100);
	EXPECT_EQ (value->getValue (), 50);
	EXPECT_EQ (bar->getPressedPart (), UBitmapScrollBar::kNoPart);
	value->setLineStep (3);
	value->setPageStep (12);
	bar->updateFrom (value.get (), 1);
	EXPECT_EQ (bar->getLineStep (), 3) << "a scroll value's steps, taken on its change";
	EXPECT_EQ (bar->getPageStep (), 12);
	hold (UPoint (7, 95), 100);
	EXPECT_EQ (value->getValue (), 53);

	auto fixed = scrollBarValue (0, 25, 0);
	UBitmapScrollBar* still = open (fixed.get ());
	window->messages.clear ();
	hold (UPoint (7, 50), 100);
	EXPECT_TRUE (window->messages.empty ()) << "a fixed thumb leaves the track dead";
	EXPECT_TRUE (still->isThumbFixed ());
	hold (UPoint (7, 5), 100);
	EXPECT_EQ (window->messages, (std::vector<std::string> {"VerticalScroll", "ScrollDone"}));

	auto disabled = scrollBarValue (100, 25, 50);
	disabled->setEnabled (false);
	open (disabled.get ());
	hold (UPoint (7, 5), 100);
	EXPECT_EQ (disabled->getValue (), 50);
}
