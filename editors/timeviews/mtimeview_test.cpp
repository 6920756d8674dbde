// The event time view with its image and the schemes: the colours of an
// event by its state, the draw-state flags by size, drawing the events of
// its contexts, finding and collecting them, selecting under the cursor
// and telling other views of a selection change.
#include "editors/timeviews/mtimeview.h"
#include "editors/tracklist/meventoverlapdata.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gactionprocessor.h"
#include "transport/tgtransport.h"
#include "transport/transport_testsupport.h"
#include "editors/transport/transportdevice.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "storage/sysfolders.h"
#include "vdtest/tempfolder.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/fades/crossfadecandidates.h"
#include "editors/fades/pcrossfadeeditor.h"
#include "editors/fades/pfadeeditor.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/prangeselecttool.h"
#include "model/data/prangeselection.h"
#include "platform/headless/headlesskeys.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "storage/fattributes.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "ui/graphics/uskindependent.h"
#include "editors/timeviews/peventcolors.h"
#include "editors/timeviews/pnodesizing.h"
#include "editors/timeviews/pveloraeventimagescheme.h"
#include "editors/timeviews/timeviewmodel.h"
#include "editors/tracklist/meventoverlapdata.h"
#include "framework/edit/gtool.h"
#include "model/commands/commandtestsupport.h"
#include "ui/controls/uscale.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/edit/meventselection.h"
#include "model/math/mranges.h"
#include "model/nodes/mlistnode.h"
#include "objects/cmarray.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The class records of the model's test events (kept by the model's own
// tests, which this binary does not link).
DEFINE_FCLASS (MTestNote, &MEvent::metaClass, 0);
DEFINE_FCLASS (MTestPart, &MPartEvent::metaClass, 0);
DEFINE_FCLASS (MTestTrack, &MPartEvent::metaClass, 0);

namespace
{

/** A time view over the contexts it is given, one 40-pixel row each (in the
 * order given), at 10 pixels a second. */
class EventRowsView : public MTimeView
{
public:
	explicit EventRowsView (PTimeScale* scale) : MTimeView (URect (0, 0, 600, 200))
	{
		setTimeScale (scale);
		setEventImage (new MEventImage (this));
	}
	~EventRowsView () override { setTimeScale (nullptr); }

	std::vector<MEditContext*> rows;
	bool knowsRows = false; ///< answers the rows' rectangles
	bool throughScale = false; ///< the events' x through the scale (else 10 pixels a second)
	uint64 layout = 0; ///< the layout revision (0: the rows are asked on every hit test)
	int32 rowHeight = 40;
	/** From this row on the rows sit one row height lower: the space above
	 * it is no row's (-1: none). */
	int32 gapAbove = -1;
	bool pins = false; ///< answers pinsEventNames

	std::vector<URect> invalidated; ///< every rectangle asked to be redrawn

	bool invalidateRect (const URect& area) override
	{
		invalidated.push_back (area);
		return MTimeView::invalidateRect (area);
	}
	bool pinsEventNames () const override { return pins; }
	int32 countViewContexts () const override { return int32 (rows.size ()); }
	bool getViewContextRect (int32 index, URect& out) const override
	{
		const int32 top = rowTop (index);
		out = URect (0, top, 600, top + rowHeight);
		return knowsRows;
	}
	int32 rowTop (int32 index) const { return (index + (gapAbove >= 0 && index >= gapAbove ? 1 : 0)) * rowHeight; }
	uint64 getViewLayoutRevision () const override { return layout; }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		auto row = std::find (rows.begin (), rows.end (), context);
		if (row == rows.end ())
			return false;
		const int32 top = rowTop (int32 (row - rows.begin ()));
		const double start = context->getGlobalStart (event), end = context->getGlobalEnd (event);
		const auto left = throughScale ? pixelAt (start) : int32 (start * 10.);
		const auto right = throughScale ? pixelAt (end) : int32 (end * 10.);
		out = URect (left, top + 1, std::max (right, left + 1), top + rowHeight - 1);
		return true;
	}
};

struct EventViewRig
{
	commandtest::Project project;
	UController controller{1};
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	uitest::TestWindowView window{URect (0, 0, 600, 200)};
	EventRowsView* view = nullptr;
	IPtr<MEditContext> a = project.context (project.trackA);
	IPtr<MEditContext> b = project.context (project.trackB);
	// Track A: "one" 1-3 s, "two" 2-4 s over it; track B: "three" 5-8 s.
	MTestPart* one = project.put (project.trackA, commandtest::newPart (1, 2, u"one"));
	MTestPart* two = project.put (project.trackA, commandtest::newPart (2, 2, u"two"));
	MTestPart* three = project.put (project.trackB, commandtest::newPart (5, 3, u"three"));

	EventViewRig ()
	{
		resetEventDisplaySettings ();
		// The scheme's row height is read from the skin in use: a test before
		// may have left a skin of its own behind in what the coordinates read.
		ISkinDependent::skinLoaded ();
		scale->setEnd (TTime (secondsDomain, 60.));
		scale->setUnitsPerPixel (0.1);
		view = new EventRowsView (scale.get ());
		view->addContext (b.get ());
		view->addContext (a.get ());
		view->rows = {a.get (), b.get ()};
		window.addView (view);
	}
	~EventViewRig ()
	{
		window.removeAllViews ();
		setEventImageScheme (nullptr);
		resetEventDisplaySettings ();
	}
	/** The draw state of the event as the view's image lays it out. */
	MEventDrawState stateOf (MEvent* event, MContext* context, const URect& rect)
	{
		MEventDrawState state (event, context, view->getEventImage ());
		prepareEventDrawState (state, MEventImageScheme::getInstance (), rect, rect, rect);
		return state;
	}
	std::vector<std::string> namesDrawn (uitest::RecordingDrawDevice& device)
	{
		std::vector<std::string> names;
		for (const std::string& call : device.take ())
			if (call.rfind ("drawString ", 0) == 0)
				names.push_back (call.substr (11, call.find (' ', 11) - 11));
		return names;
	}
};

} // namespace

TEST (EventImageScheme, BothSchemesColourAnEventByItsState)
{
	EventViewRig rig;
	rig.view->setFlag (MTimeView::kSelectionShown, true);
	const URect rect (10, 1, 30, 39);
	const struct
	{
		bool selected;
		bool muted;
		int frame;   // built-in colour of the default scheme's frame
		bool white;  // the name in white
	} cases[] = {{false, false, 9, true}, {true, false, 12, true}, {false, true, 7, false}, {true, true, 13, false}};
	for (const auto& c : cases)
	{
		rig.one->setSelected (c.selected);
		rig.one->setMuted (c.muted);
		setEventImageScheme (nullptr);
		MEventDrawState plain = rig.stateOf (rig.one, rig.a.get (), rect);
		using S = MEventDrawState;
		EXPECT_EQ (plain.has (S::kSelected), c.selected);
		EXPECT_EQ (plain.has (S::kMuted), c.muted);
		EXPECT_EQ (plain.color (S::kFrameColor), UColor (c.frame)) << c.selected << c.muted;
		const UColor eventColour = MEventImageScheme::getInstance ()->getEventColor (rig.one, rig.a.get ());
		EXPECT_EQ (plain.color (S::kBackColor), c.muted ? UColor (9) : eventColour);
		EXPECT_EQ (plain.color (S::kTextColor), UColor (c.white && !MEventImageScheme::isLight (eventColour) ? 1 : 0));

		// The edition's: the frame a darker shade of the back unless
		// selected or muted; a muted event's back and data fill are one.
		setEventImageScheme (new PVeloraEventImageScheme);
		MEventDrawState edition = rig.stateOf (rig.one, rig.a.get (), rect);
		EXPECT_EQ (edition.color (S::kInnerFrameColor), edition.color (S::kBackColor));
		EXPECT_EQ (edition.color (S::kHandleColor), edition.color (S::kFrameColor));
		EXPECT_EQ (c.muted ? edition.color (S::kDataFillColor) : eventColour, edition.color (S::kBackColor));
		if (!c.selected && !c.muted)
		{
			EXPECT_NE (edition.color (S::kFrameColor), edition.color (S::kBackColor));
			EXPECT_FALSE (MEventImageScheme::isLight (edition.color (S::kFrameColor)));
		}
	}
	// Drawing changes nothing in the model.
	EXPECT_TRUE (rig.one->isMuted ());
	EXPECT_TRUE (rig.one->isSelected ());
}

TEST (EventImageScheme, AColourIndexBeyondTheSetGivesTheDefaultColour)
{
	EventViewRig rig;
	MEventImageScheme* scheme = MEventImageScheme::getInstance ();
	const UColor fallback = scheme->getEventColor (rig.one, rig.a.get ());
	UColorSet* set = getEventColorSet (rig.project.root.get ());
	ASSERT_NE (set, nullptr);
	const struct
	{
		int32 index;
		bool own;
	} cases[] = {{0, true}, {3, true}, {set->count (), false}, {100000, false}, {-5, false}};
	for (const auto& c : cases)
	{
		rig.one->setInt (MColorCommand::kIndexKey, c.index);
		UColor found;
		EXPECT_EQ (findObjectColor (found, rig.one, rig.a.get ()), c.own) << c.index;
		const UColor drawn = scheme->getEventColor (rig.one, rig.a.get ());
		EXPECT_EQ (drawn, c.own ? set->getColor (c.index) : fallback) << c.index;
		uint32 argb = 0;
		EXPECT_EQ (PColorProvider::instance ().getColor (argb, rig.one, rig.a.get ()), c.own) << c.index;
	}
	// An own colour wins over the index.
	rig.one->setInt (MColorCommand::kColorKey, int64 (0xFF102030u));
	EXPECT_EQ (scheme->getEventColor (rig.one, rig.a.get ()), UColor (0xFF102030u));
}

TEST (EventImageScheme, DrawStateFlagsFollowTheEventsSize)
{
	EventViewRig rig;
	using S = MEventDrawState;
	const struct
	{
		int32 width;
		int32 height;
		bool small;
		bool low;
		bool narrow;
	} cases[] = {{40, 38, false, false, false}, {40, 19, false, true, false}, {40, 17, true, true, false},
	             {7, 38, false, false, true},   {8, 38, false, false, false}, {0, 10, true, true, true}};
	for (const auto& c : cases)
	{
		MEventDrawState state = rig.stateOf (rig.one, rig.a.get (), URect (10, 1, 10 + c.width, 1 + c.height));
		EXPECT_EQ (state.has (S::kSmall), c.small) << c.width << "x" << c.height;
		EXPECT_EQ (state.has (S::kLow), c.low) << c.width << "x" << c.height;
		EXPECT_EQ (state.has (S::kNarrow), c.narrow) << c.width << "x" << c.height;
		EXPECT_GE (state.eventRect.getWidth (), 1);
	}
	// Names come and go with the setting; an event without a name has none.
	EXPECT_TRUE (rig.stateOf (rig.one, rig.a.get (), URect (10, 1, 50, 39)).has (S::kNameShown));
	setEventDisplaySetting (kShowEventNames, 0);
	EXPECT_FALSE (rig.stateOf (rig.one, rig.a.get (), URect (10, 1, 50, 39)).has (S::kNameShown));
	setEventDisplaySetting (kShowEventNames, 1);
	rig.one->setNodeName (u"");
	EXPECT_FALSE (rig.stateOf (rig.one, rig.a.get (), URect (10, 1, 50, 39)).has (S::kNameShown));
}

TEST (EventImageScheme, ZonesFollowTheToolTheOptionsAndTheSelection)
{
	EventViewRig rig;
	using S = MEventDrawState;
	using namespace timeviewmodel;
	const struct
	{
		bool selected;
		int32 toolFlags;
		uint32 options;
		bool selectTool;
		int32 height;
		bool sizeHandles;
		bool takes;
		bool front;
	} cases[] = {
	    {true, kToolSizesEvents, 0, false, 38, true, false, false},
	    {false, kToolSizesEvents, 0, false, 38, false, false, false},
	    {true, kToolSizesEvents, 0, false, 19, false, false, false}, // too low for any zone
	    {true, kToolTakes, kEventTakesZone, false, 38, false, true, false},
	    {true, kToolTakes, 0, false, 38, false, false, false},
	    {true, 0, kEventTakesZone, false, 38, false, false, false},
	    {true, 0, kEventFrontZone, true, 38, false, false, true},
	    {false, 0, kEventFrontZone, true, 38, false, false, false},
	    {false, 0, kEventFrontZone | kEventHoverRedraw, true, 38, false, false, true}, // every event counts as hovered
	    {true, 0, kEventFrontZone, false, 38, false, false, false},
	};
	for (const auto& c : cases)
	{
		IPtr<GTool> tool = c.selectTool ? IPtr<GTool>::adopt (new GSelectTool) : IPtr<GTool>::adopt (new GTool);
		tool->setToolFlags (c.toolFlags);
		rig.view->setTool (tool.get ());
		setEventImageOptions (c.options);
		rig.one->setSelected (c.selected);
		const MEventDrawState state = rig.stateOf (rig.one, rig.a.get (), URect (10, 1, 50, 1 + c.height));
		const int line = int (&c - cases);
		EXPECT_EQ (state.has (S::kSizeHandles), c.sizeHandles) << line;
		EXPECT_EQ (state.has (S::kTakesButton), c.takes) << line;
		EXPECT_EQ (state.has (S::kFrontButton), c.front) << line;
		rig.view->setTool (nullptr);
	}
}

TEST (MTimeView, DrawsTheEventsOfItsContextsInTheUpdate)
{
	EventViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	// Update rectangle: the names drawn (rows from the last context up, each
	// in the order of the starts).
	const struct
	{
		URect update;
		std::vector<std::string> names;
	} cases[] = {{URect (0, 0, 600, 200), {"three", "one", "two"}},
	             {URect (0, 0, 600, 39), {"one", "two"}},
	             {URect (45, 0, 600, 200), {"three", "two"}}, // "one" ends at 30, the inset reaches 35
	             {URect (200, 0, 600, 200), {}}};
	for (const auto& c : cases)
	{
		device->take ();
		rig.view->draw (c.update);
		EXPECT_EQ (rig.namesDrawn (*device), c.names) << c.update.left << "," << c.update.bottom;
	}
	// The layered loop and the simple loop draw the same events.
	for (int32 flag : {int32 (MTimeView::kLayeredDrawing), int32 (MTimeView::kSimpleDrawing)})
	{
		rig.view->setFlag (flag, true);
		device->take ();
		rig.view->draw (URect (0, 0, 600, 200));
		std::vector<std::string> names = rig.namesDrawn (*device);
		std::sort (names.begin (), names.end ());
		EXPECT_EQ (names, (std::vector<std::string> {"one", "three", "two"})) << flag;
		rig.view->setFlag (flag, false);
	}
	rig.window.setDrawDevice (nullptr);
}

// Layered drawing analyses the overlaps: a take completely under a later
// one is not drawn (unless the diagnostic option asks for covered takes),
// and a change of the model starts the analysis over.
TEST (MTimeView, LayeredDrawingLeavesOutCompletelyCoveredTakes)
{
	EventViewRig rig;
	rig.project.put (rig.project.trackB, commandtest::newPart (20, 2, u"under"));
	MTestPart* over = rig.project.put (rig.project.trackB, commandtest::newPart (20, 2, u"over"));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	// The names drawn, and a "framed" for each take framed at 20 s: the
	// name of one wholly under another is hidden, not drawn.
	URect at20;
	ASSERT_TRUE (rig.view->getEventRect (over, rig.b.get (), at20));
	const std::string frame = "frameRect " + std::to_string (at20.left) + "," + std::to_string (at20.top) + "," +
	                          std::to_string (at20.right) + "," + std::to_string (at20.bottom);
	auto drawn = [&] () {
		device->take ();
		rig.view->draw (URect (0, 0, 600, 200));
		std::vector<std::string> names;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawString ", 0) == 0)
				names.push_back (call.substr (11, call.find (' ', 11) - 11));
			else if (call == frame)
				names.push_back ("framed");
		std::sort (names.begin (), names.end ());
		return names;
	};
	rig.view->setFlag (MTimeView::kLayeredDrawing, true);
	EXPECT_EQ (drawn (), (std::vector<std::string> {"framed", "one", "over", "three", "two"}));
	EXPECT_EQ (rig.view->getOverlapData ()->getMode (), 2);
	EXPECT_FALSE (rig.view->getOverlapData ()->isDrawing ()) << "the pass ended";
	MEventOverlapData::setGlobalOptions (MEventOverlapData::kDrawCoveredEvents);
	EXPECT_EQ (drawn (), (std::vector<std::string> {"framed", "framed", "one", "over", "three", "two"}));
	MEventOverlapData::setGlobalOptions (0);
	// The take on top removed: the analysis of the old events is not used.
	ASSERT_TRUE (rig.project.trackB->getChildNode ()->removeChild (over));
	auto kept = IPtr<MEvent>::adopt (over); // the node hands its reference over
	EXPECT_EQ (drawn (), (std::vector<std::string> {"framed", "one", "three", "two", "under"}));
	ASSERT_TRUE (rig.project.trackB->getChildNode ()->insertChild (kept.detach ()));
	rig.view->setFlag (MTimeView::kLayeredDrawing, false);
	EXPECT_EQ (drawn (), (std::vector<std::string> {"framed", "framed", "one", "over", "three", "two"}));
	EXPECT_EQ (rig.view->getOverlapData ()->getMode (), 0);
	rig.window.setDrawDevice (nullptr);
}

TEST (MTimeView, AnEventBeyondItsPartIsDrawnMutedWithoutTouchingTheModel)
{
	EventViewRig rig;
	// A part from 10 to 14 s whose content holds a note inside and one
	// after its end.
	MTestPart* part = rig.project.put (rig.project.trackB, commandtest::newPart (10, 4, u"part"));
	auto* inside = new MTestNote (1, 1);
	auto* beyond = new MTestNote (5, 1);
	ASSERT_TRUE (part->getChildNode ()->insertChild (inside));
	ASSERT_TRUE (part->getChildNode ()->insertChild (beyond));
	IPtr<MEditContext> content = rig.project.context (part);
	content->setParent (rig.b.get ());
	rig.view->rows = {content.get ()};

	struct EventMutedLog : MEventImage
	{
		using MEventImage::MEventImage;
		std::vector<std::pair<MEvent*, bool>> drawn;
		void draw (MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect, const URect& updateRect,
		           const URect& visibleRect, uint32 extraFlags) override
		{
			MEventDrawState state (event, context, this);
			prepareEventDrawState (state, MEventImageScheme::getInstance (), eventRect, updateRect, visibleRect);
			state.flags |= extraFlags;
			drawn.emplace_back (event, (extraFlags & MEventDrawState::kForceMuted) != 0);
			MEventImage::draw (event, context, port, eventRect, updateRect, visibleRect, extraFlags);
		}
	};
	auto* log = new EventMutedLog (rig.view);
	rig.view->setEventImage (log);
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	rig.view->draw (URect (0, 0, 600, 200));
	rig.window.setDrawDevice (nullptr);
	ASSERT_EQ (log->drawn.size (), 2u);
	EXPECT_EQ (log->drawn[0], std::make_pair (static_cast<MEvent*> (inside), false));
	EXPECT_EQ (log->drawn[1], std::make_pair (static_cast<MEvent*> (beyond), true));
	EXPECT_FALSE (beyond->isMuted ());
	EXPECT_EQ (beyond->getFlags () & MEvent::kMuted, 0u);
}

TEST (EventImage, DrawsFrameBackgroundAndNameInOrderAndFindsTheSizeEdges)
{
	EventViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	MEventImage* image = rig.view->getEventImage ();
	const URect rect (50, 41, 80, 79);
	{
		UDrawPort port (rig.view);
		device->take ();
		image->draw (rig.three, rig.b.get (), port, rect, rect, URect (0, 0, 600, 200));
	}
	// Frame on the event's rectangle, the background a pixel in, then the
	// name clipped two pixels in: in this order.
	const std::vector<std::string> calls = device->take ();
	auto at = [&calls] (const std::string& call) {
		return std::find (calls.begin (), calls.end (), call) - calls.begin ();
	};
	const auto frame = at ("frameRect 50,41,80,79");
	const auto back = at ("drawRect 51,42,79,78");
	const auto nameClip = at ("setClipRect 52,43,78,77");
	const auto name = std::find_if (calls.begin (), calls.end (), [] (const std::string& call) {
		                  return call.rfind ("drawString three ", 0) == 0;
	                  }) - calls.begin ();
	const auto end = std::ptrdiff_t (calls.size ());
	EXPECT_LT (frame, back);
	EXPECT_LT (back, nameClip);
	EXPECT_LT (nameClip, name);
	EXPECT_LT (name, end);
	// The port's clip is as it was.
	EXPECT_EQ (calls.back (), "setClipRect -30000,-30000,30000,30000");
	rig.window.setDrawDevice (nullptr);

	// Size edges of "one" (10,1 to 30,39): the handles are 8 x 8 in the
	// bottom corners; elsewhere nothing.
	const struct
	{
		UPoint where;
		int32 edge;
	} points[] = {{UPoint (12, 32), 1}, {UPoint (18, 37), 1}, {UPoint (22, 32), 2}, {UPoint (28, 37), 2},
	              {UPoint (20, 10), 0}, {UPoint (12, 20), 0}};
	for (const auto& p : points)
	{
		URect found;
		EXPECT_EQ (image->hitTestSizeEdge (rig.a.get (), rig.one, p.where, &found), p.edge)
		    << p.where.x << "," << p.where.y;
		EXPECT_EQ (found, URect (10, 1, 30, 39));
	}
	// A context the view does not edit has no edges.
	IPtr<MEditContext> elsewhere = rig.project.context (rig.project.trackB);
	EXPECT_EQ (image->hitTestSizeEdge (elsewhere.get (), rig.three, UPoint (52, 76), nullptr), 0);
}

namespace {

/** The first text the rig's event image draws for its third event in the
 * rectangle, "(none)" without one. */
std::string drawnEventName (EventViewRig& rig, uitest::RecordingDrawDevice& device, const URect& rect)
{
	{
		UDrawPort port (rig.view);
		device.take ();
		rig.view->getEventImage ()->draw (rig.three, rig.b.get (), port, rect, rect, URect (0, 0, 600, 200));
	}
	for (const std::string& call : device.take ())
		if (call.rfind ("drawString ", 0) == 0)
			return call.substr (11, call.rfind (' ', call.rfind (' ', call.rfind (' ') - 1) - 1) - 11);
	return std::string ("(none)");
}

} // namespace

// A take's name on an event too short for it is shortened to the name box
// (as the info line shortens it: "..." in the middle, letters dropped first
// below 90 pixels), never cut at the event's edge.
TEST (EventImage, ANameTooLongForItsEventIsShortenedInsideIt)
{
	EventViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	auto drawn = [&] (const URect& rect) { return drawnEventName (rig, *device, rect); };
	// The name font: the scheme's font 5 (the event is not small).
	UFont font;
	if (UScheme* scheme = UScheme::getCurrent ())
		font = scheme->getFont (5);
	auto widthOf = [&] (const std::string& text) { return font.getStringWidth (String (text.c_str ()).text16 ()); };
	const std::string name = "Track 001_01 Vocals";
	ASSERT_TRUE (rig.three->setNodeName (String (name.c_str ()).text16 ()));
	const int32 whole = widthOf (name);
	EXPECT_EQ (drawn (URect (10, 41, 10 + 5 + whole + 4, 79)), name);
	// The text starts 5 pixels into the event; the box ends 2 before its
	// right edge.
	for (const int32 room : {whole - 10, 100, 90, 60, 30})
	{
		const std::string shown = drawn (URect (10, 41, 10 + 5 + room + 2, 79));
		EXPECT_NE (shown, name) << room;
		EXPECT_LT (widthOf (shown), room) << room << ": " << shown;
		if (room >= 90)
		{
			EXPECT_NE (shown.find ("..."), std::string::npos) << room << ": " << shown;
		}
	}
	rig.window.setDrawDevice (nullptr);
}

// Takes of one length whose names differ only in their numbers read alike
// in a narrow box (below 90 pixels names lose letters, every digit judged
// as the font's widest): "Track 001_01", whose "1"s a font draws narrow,
// stayed whole beside "Trck002_01". Where even the widest digits fit, the
// name stays whole. A measuring stand-in draws "1" narrower than the other
// digits (the rig's font draws every digit alike).
TEST (EventImage, NamesDifferingInTheirDigitsShortenAlike)
{
	struct NarrowOnes : uitest::RecordingDrawDevice
	{
		int32 getStringWidth (const char16* text) override
		{
			int32 width = RecordingDrawDevice::getStringWidth (text);
			for (const char16* c = text; c && *c; c++)
				if (*c == u'1')
					width -= 3;
			return width;
		}
		int32 getUnitWidths (const char16*, double*) override { return -1; }
	};
	EventViewRig rig;
	auto device = adoptPtr (new NarrowOnes);
	rig.window.setDrawDevice (device.get ());
	auto drawn = [&] (const char16* name, int32 room) {
		EXPECT_TRUE (rig.three->setNodeName (name));
		// The text starts 5 pixels into the event; the box ends 2 before
		// its right edge.
		return drawnEventName (rig, *device, URect (10, 41, 10 + 5 + room + 2, 79));
	};
	UFont font;
	if (UScheme* scheme = UScheme::getCurrent ())
		font = scheme->getFont (5);
	device->setFont (font);
	const int32 narrow = device->getStringWidth (u"Track 001_01");
	const int32 even = device->getStringWidth (u"Track 002_02");
	ASSERT_LT (narrow, even) << "the stand-in's narrow ones";
	ASSERT_LT (even, 89);
	// Room for the narrow "1"s only: both shortened, alike.
	for (const int32 room : {narrow, narrow + 2})
	{
		std::string first = drawn (u"Track 001_01", room);
		std::string second = drawn (u"Track 002_01", room);
		EXPECT_NE (first, "Track 001_01") << room;
		for (std::string* shown : {&first, &second})
			for (char& c : *shown)
				if (c >= '0' && c <= '9')
					c = '#';
		EXPECT_EQ (first, second) << room;
	}
	// Room for the widest digits: both whole.
	EXPECT_EQ (drawn (u"Track 001_01", even + 1), "Track 001_01");
	EXPECT_EQ (drawn (u"Track 002_01", even + 1), "Track 002_01");
	rig.window.setDrawDevice (nullptr);
}

// A long take whose start is scrolled off keeps its name readable at the
// left edge of what is shown, in a view that pins names (the project's
// track area); elsewhere, and for a take starting in view or wholly off
// it, the name stays at the take's left.
TEST (EventImage, ATakeScrolledIntoKeepsItsNameAtTheShownLeftEdge)
{
	EventViewRig rig;
	const struct
	{
		const char* what;
		bool pins;
		URect event;
		int32 nameLeft;
	} cases[] = {
	    {"pinned at the shown edge", true, URect (10, 41, 400, 79), 101},
	    {"a view that does not pin", false, URect (10, 41, 400, 79), 11},
	    {"a take starting in view", true, URect (150, 41, 400, 79), 151},
	    {"a take wholly left of the view", true, URect (10, 41, 100, 79), 11},
	};
	const URect shown (100, 0, 600, 200);
	for (const auto& c : cases)
	{
		rig.view->pins = c.pins;
		MEventDrawState state (rig.three, rig.b.get (), rig.view->getEventImage ());
		prepareEventDrawState (state, MEventImageScheme::getInstance (), c.event, shown, shown);
		ASSERT_TRUE (state.has (MEventDrawState::kNameShown)) << c.what;
		EXPECT_EQ (state.nameRect.left, c.nameLeft) << c.what;
		EXPECT_EQ (state.nameRect.top, 42) << c.what;
	}
}

namespace
{
/** A take stacked by its priority, as recorded audio takes are. */
class PriorityTake : public MTestPart
{
public:
	PriorityTake (double start, double length, MDataNode* node, int32 priority)
	    : MTestPart (start, length, node), priority (priority)
	{
	}
	int32 getOrderMode () const override { return kOrderByPriority; }
	int32 getPriority () const override { return priority; }
	int32 priority;
};

PriorityTake* newTake (double start, double length, const char16* name, int32 priority)
{
	IPtr<MPartNode> node = IPtr<MPartNode>::adopt (new MPartNode (name));
	return new PriorityTake (start, length, node.get (), priority);
}
} // namespace

// A take recorded over part of another hides what lies under it: the name
// of the take below keeps to the part of it that is seen (shortened there,
// its take number kept), and no piece of it shows past the take on top.
// A take over its start moves the name past that take's right edge, where
// the take below is seen again (it used to show its name nowhere). A take
// below it, or one over a later stretch, leaves the name whole.
TEST (EventImage, ATakesNameKeepsToThePartNotCoveredByATakeOverIt)
{
	UFont font;
	if (UScheme* scheme = UScheme::getCurrent ())
		font = scheme->getFont (5);
	auto widthOf = [&] (const std::string& text) { return font.getStringWidth (String (text.c_str ()).text16 ()); };
	const std::string name = "Track 001_03";
	// The take from 20 to 40 s (200 to 400 pixels), its text from 205.
	const int32 fits = 205 + widthOf (name) + 2;
	enum Shown
	{
		kWhole,
		kShortened,
		kNone
	};
	const struct
	{
		const char* what;
		double otherStart, otherLength; ///< seconds; no other take when the length is 0
		bool otherAbove;
		Shown shown;
		int32 room;     ///< pixels the shortened name has
		int32 nameLeft; ///< the name box's left edge
	} cases[] = {
	    {"alone", 0., 0., true, kWhole, 0, 201},
	    {"a take over a later stretch", 35., 3., true, kWhole, 0, 201},
	    {"a take over it just past its name", fits / 10., 3., true, kWhole, 0, 201},
	    {"a take over it across its name", 23., 3., true, kShortened, 230 - 2 - 205, 201},
	    {"a take over it further on", 26., 3., true, kShortened, 260 - 2 - 205, 201},
	    {"a take below it across its name", 23., 3., false, kWhole, 0, 201},
	    {"a take over its start", 18., 4., true, kWhole, 0, 221},
	    {"a take below it over its start", 18., 4., false, kWhole, 0, 201},
	    {"a take over it from the same start", 20., 3., true, kWhole, 0, 231},
	    {"a take over it wholly", 19., 22., true, kNone, 0, 0},
	};
	for (const auto& c : cases)
	{
		EventViewRig rig;
		auto device = adoptPtr (new uitest::RecordingDrawDevice);
		rig.window.setDrawDevice (device.get ());
		MTestPart* take = rig.project.put (rig.project.trackB, newTake (20., 20., u"Track 001_03", 1));
		if (c.otherLength > 0.)
			rig.project.put (rig.project.trackB, newTake (c.otherStart, c.otherLength, u"Track 001_04", c.otherAbove ? 2 : 0));
		URect rect;
		ASSERT_TRUE (rig.view->getEventRect (take, rig.b.get (), rect)) << c.what;
		{
			UDrawPort port (rig.view);
			device->take ();
			rig.view->getEventImage ()->draw (take, rig.b.get (), port, rect, rect, URect (0, 0, 600, 200));
		}
		std::vector<std::string> drawn;
		std::vector<int32> drawnLeft;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawString ", 0) == 0)
			{
				const size_t rectAt = call.rfind (' ', call.rfind (' ', call.rfind (' ') - 1) - 1);
				drawn.push_back (call.substr (11, rectAt - 11));
				drawnLeft.push_back (std::atoi (call.c_str () + rectAt + 1));
			}
		if (c.shown == kNone)
		{
			EXPECT_TRUE (drawn.empty ()) << c.what << ": " << (drawn.empty () ? "" : drawn[0]);
		}
		else
		{
			ASSERT_EQ (drawn.size (), 1u) << c.what;
			EXPECT_EQ (drawnLeft[0], c.nameLeft) << c.what << ": where the name goes";
			if (c.shown == kWhole)
			{
				EXPECT_EQ (drawn[0], name) << c.what;
			}
			else
			{
				EXPECT_NE (drawn[0], name) << c.what;
				EXPECT_LE (widthOf (drawn[0]), c.room) << c.what << ": " << drawn[0];
				EXPECT_EQ (drawn[0].back (), '3') << c.what << ": the take number lost in " << drawn[0];
			}
		}
		rig.window.setDrawDevice (nullptr);
	}
}

// Takes of one track differ by their take number alone: in any room a
// shortened name keeps it, so two takes side by side never read alike.
TEST (EventImage, ShortenedTakeNamesKeepTheirTakeNumbers)
{
	EventViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	UFont font;
	if (UScheme* scheme = UScheme::getCurrent ())
		font = scheme->getFont (5);
	auto widthOf = [&] (const std::string& text) { return font.getStringWidth (String (text.c_str ()).text16 ()); };
	auto drawn = [&] (const char16* name, int32 room) {
		EXPECT_TRUE (rig.three->setNodeName (name));
		const URect rect (10, 41, 10 + 5 + room + 2, 79);
		{
			UDrawPort port (rig.view);
			device->take ();
			rig.view->getEventImage ()->draw (rig.three, rig.b.get (), port, rect, rect, URect (0, 0, 600, 200));
		}
		for (const std::string& call : device->take ())
			if (call.rfind ("drawString ", 0) == 0)
				return call.substr (11, call.rfind (' ', call.rfind (' ', call.rfind (' ') - 1) - 1) - 11);
		return std::string ("(none)");
	};
	const struct
	{
		const char16* first;
		const char16* second;
		char firstEnd, secondEnd;
	} pairs[] = {
	    {u"Track 001_02", u"Track 001_03", '2', '3'},
	    {u"Track 001_09", u"Track 001_10", '9', '0'},
	    {u"Vocals Lead_01", u"Vocals Lead_02", '1', '2'},
	};
	for (const auto& pair : pairs)
		for (const int32 room : {20, 26, 30, 38, 50, 70, 89, 95})
		{
			const std::string a = drawn (pair.first, room);
			const std::string b = drawn (pair.second, room);
			EXPECT_NE (a, b) << room;
			EXPECT_LE (widthOf (a), room) << room << ": " << a;
			EXPECT_LE (widthOf (b), room) << room << ": " << b;
			EXPECT_EQ (a.back (), pair.firstEnd) << room << ": " << a;
			EXPECT_EQ (b.back (), pair.secondEnd) << room << ": " << b;
		}
	rig.window.setDrawDevice (nullptr);
}

TEST (MTimeView, FindsCollectsAndSelectsItsEvents)
{
	EventViewRig rig;
	// Point: the event found, plain and layered (the front-most: the later
	// start lies on top where two meet).
	const struct
	{
		UPoint where;
		MEvent* plain;
		MEvent* layered;
	} points[] = {{UPoint (15, 20), rig.one, rig.one},
	              {UPoint (25, 20), rig.two, rig.two},
	              {UPoint (30, 20), rig.two, rig.two}, // the right edge of "one" belongs to both
	              {UPoint (55, 60), rig.three, rig.three},
	              {UPoint (55, 20), nullptr, nullptr},
	              {UPoint (5, 20), nullptr, nullptr}};
	for (int32 mode = 0; mode < 4; mode++)
	{
		const bool layered = (mode & 1) != 0;
		rig.view->setFlag (MTimeView::kLayeredDrawing, layered);
		rig.view->knowsRows = (mode & 2) != 0;
		for (const auto& p : points)
		{
			MEvent* event = nullptr;
			MContext* context = nullptr;
			const bool found = rig.view->findEventsAt (p.where, event, context);
			MEvent* expected = layered ? p.layered : p.plain;
			EXPECT_EQ (event, expected) << p.where.x << "," << p.where.y << " mode " << mode;
			EXPECT_EQ (found, expected != nullptr);
			if (expected)
			{
				EXPECT_EQ (context, expected == rig.three ? rig.b.get () : rig.a.get ());
			}
		}
	}
	rig.view->setFlag (MTimeView::kLayeredDrawing, false);
	// A long event reaches far beyond where the look-up starts once the
	// view hears of it; where it lies under a later one, the later wins.
	MTestPart* longOne = rig.project.put (rig.project.trackB, commandtest::newPart (0, 30, u"long"));
	rig.view->updateFrom (rig.project.root.get (), 0);
	for (bool rows : {false, true})
	{
		rig.view->knowsRows = rows;
		MEvent* event = nullptr;
		MContext* context = nullptr;
		EXPECT_TRUE (rig.view->findEventsAt (UPoint (250, 60), event, context));
		EXPECT_EQ (event, longOne);
		EXPECT_TRUE (rig.view->findEventsAt (UPoint (55, 60), event, context));
		EXPECT_EQ (event, rig.three);
	}
	rig.view->knowsRows = false;
	ASSERT_TRUE (rig.project.trackB->getChildNode ()->removeChild (longOne));
	longOne->release ();
	rig.view->updateFrom (rig.project.root.get (), 0);

	// Rectangle: the events inside or touching it.
	const struct
	{
		URect rect;
		std::vector<MEvent*> events;
	} rects[] = {{URect (0, 0, 600, 200), {rig.one, rig.two, rig.three}},
	             {URect (0, 0, 15, 39), {rig.one}},
	             {URect (35, 0, 50, 200), {rig.two, rig.three}},
	             {URect (45, 0, 49, 39), {}}};
	for (const auto& r : rects)
	{
		CmArray list;
		EXPECT_EQ (rig.view->collectObjectsInRect (r.rect, list), !r.events.empty ());
		ASSERT_EQ (list.size (), int32 (r.events.size ())) << r.rect.left;
		for (size_t i = 0; i < r.events.size (); i++)
			EXPECT_EQ (list.at (int32 (i)), r.events[i]) << r.rect.left;
	}

	// Under the cursor pixel: every event there, in one bracketed change.
	GSelection* selection = rig.view->getSelection ();
	ASSERT_NE (selection, nullptr);
	rig.view->selectObjectsAt (25);
	EXPECT_FALSE (rig.three->isSelected ());
	EXPECT_TRUE (rig.one->isSelected ());
	EXPECT_TRUE (rig.two->isSelected ());
	EXPECT_EQ (selection->count (), 2);
	EXPECT_TRUE (rig.view->hasFlag (MTimeView::kSelectionChanged));
	EXPECT_TRUE (rig.view->hasFlag (MTimeView::kSelectionShown));
	rig.view->selectObjectsAt (55);
	EXPECT_TRUE (rig.three->isSelected ());
	EXPECT_FALSE (rig.one->isSelected ());
	double start = 0., end = 0.;
	ASSERT_TRUE (rig.view->getSelectionTimes (start, end));
	EXPECT_DOUBLE_EQ (start, 5.);
	EXPECT_DOUBLE_EQ (end, 8.);
}

TEST (MTimeView, ASelectionChangeIsBroadcastOnceAndOutlivesItsContexts)
{
	EventViewRig rig;
	UDesktop* desktop = UDesktop::instance ();
	ASSERT_NE (desktop, nullptr);
	FMessenger* messenger = FMessenger::instance ();
	messenger->dispatchPending ();
	// A view on track B in a window of its own hears it (the window hands
	// the message on to it); the first view, in the front window, does not
	// hear itself.
	struct HearingWindow : uitest::TestWindowView
	{
		using TestWindowView::TestWindowView;
		UView* listener = nullptr;
		int32 handleMessage (FMessage* message) override
		{
			if (listener && message->hasId ("Selection Changed"))
				return listener->handleMessage (message);
			return TestWindowView::handleMessage (message);
		}
	};
	HearingWindow otherWindow{URect (0, 0, 600, 200)};
	auto* other = new EventRowsView (rig.scale.get ());
	otherWindow.listener = other;
	other->rows = {rig.b.get ()};
	other->addContext (rig.b.get ());
	otherWindow.addView (other);
	desktop->windowOpened (&otherWindow);
	desktop->windowOpened (&rig.window);

	rig.view->broadcastSelectionChange ();
	EXPECT_TRUE (messenger->hasPending (static_cast<CmObject*> (desktop), "Selection Changed"));
	// A quiet change is not told, once.
	rig.view->setFlag (MTimeView::kQuietSelection, true);
	rig.view->broadcastSelectionChange ();
	EXPECT_FALSE (rig.view->hasFlag (MTimeView::kQuietSelection));

	// The message holds the contexts: the view lets go of them before
	// delivery.
	rig.view->rows.clear ();
	rig.view->removeContext (rig.a.get ());
	rig.view->removeContext (rig.b.get ());
	rig.a = nullptr;
	other->setFlag (MTimeView::kSelectionChanged, false);
	rig.view->setFlag (MTimeView::kSelectionChanged, false);
	messenger->dispatchPending ();
	EXPECT_FALSE (messenger->hasPending (static_cast<CmObject*> (desktop), "Selection Changed"));
	EXPECT_TRUE (other->hasFlag (MTimeView::kSelectionChanged));
	EXPECT_TRUE (other->hasFlag (MTimeView::kQuietSelection));
	EXPECT_FALSE (rig.view->hasFlag (MTimeView::kSelectionChanged));
	desktop->windowClosed (&rig.window);
	desktop->windowClosed (&otherWindow);
	otherWindow.removeAllViews ();
}

TEST (EventCover, EventsInAPartAreCoveredByTheirOverlaps)
{
	EventViewRig rig;
	// A part from 10 s on track B: "a" 1-4 s partly under the later "b"
	// 3-5 s, "c" 6-7 s wholly under "d" 6-8 s (a tie in the order covers),
	// "e" 9-10 s alone (part times). An event lies under those after it.
	MTestPart* part = rig.project.put (rig.project.trackB, commandtest::newPart (10, 20, u"part"));
	auto note = [part] (double start, double length) {
		auto* made = new MTestNote (start, length);
		EXPECT_TRUE (part->getChildNode ()->insertChild (made));
		return made;
	};
	MTestNote* a = note (1, 3);
	MTestNote* b = note (3, 2);
	MTestNote* c = note (6, 1);
	MTestNote* d = note (6, 2);
	MTestNote* e = note (9, 1);
	IPtr<MEditContext> content = rig.project.context (part);
	content->setParent (rig.b.get ());
	MEventImage* image = rig.view->getEventImage ();
	const struct
	{
		MTestNote* event;
		int32 state;
	} cases[] = {{a, 1}, {c, 2}, {e, 0}};
	for (const auto& k : cases)
	{
		MRanges ranges;
		EXPECT_EQ (computeCoverState (image, false, k.event, content.get (), &ranges), k.state) << k.event->getStart ();
		EXPECT_EQ (ranges.isEmpty (), k.state == 0) << k.event->getStart ();
	}
	(void)b;
	// Aware of lanes, events of the same lane (all of them here) do not
	// cover; events on a track are never covered.
	MRanges none;
	EXPECT_EQ (computeCoverState (image, true, c, content.get (), &none), 0);
	EXPECT_EQ (computeCoverState (image, false, rig.one, rig.a.get (), &none), 0);
	// The filter: never the event itself; a muted one covers unless lanes
	// count.
	EventCoverFilter plain (c, false);
	EXPECT_FALSE (plain.accept (c));
	d->setMuted (true);
	EXPECT_TRUE (plain.accept (d));
	EXPECT_FALSE (EventCoverFilter (c, true).accept (d));
}

TEST (NodeSizing, RequestsForOneNodeMergeIntoOneEntry)
{
	commandtest::Project project;
	IPtr<MEditContext> a = project.context (project.trackA);
	IPtr<MEditContext> b = project.context (project.trackB);
	PNodeSizingArray sizes;
	addNodeSizing (sizes, a.get (), 4., 6.);
	addNodeSizing (sizes, b.get (), 1., 2.);
	addNodeSizing (sizes, a.get (), 5., 9.);
	addNodeSizing (sizes, a.get (), 2., 3.);
	ASSERT_EQ (sizes.size (), 2);
	PNodeSizingData* first = sizes.find (a.get ());
	ASSERT_NE (first, nullptr);
	EXPECT_DOUBLE_EQ (first->start, 2.);
	EXPECT_DOUBLE_EQ (first->end, 9.);
	EXPECT_DOUBLE_EQ (sizes.find (b.get ())->end, 2.);
	auto copy = IPtr<PNodeSizingData>::adopt (static_cast<PNodeSizingData*> (first->clone ()));
	EXPECT_EQ (copy->node, first->node);
	EXPECT_DOUBLE_EQ (copy->start, 2.);
}

namespace
{

/** The editor of the rig: its scale (10 pixels a second) is the view's, the
 * unit holds the view and the snapper, the snap switch is on. */
struct SnapperRig
{
	EventViewRig rig;
	IPtr<PTimeEditController> editor = adoptPtr (new MTimeEditController);
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	IPtr<UIntValue> snapOn = adoptPtr (new UIntValue (0, 1));
	IPtr<PSnapper> snapper;

	SnapperRig ()
	{
		editor->getTimeScale ()->setEnd (TTime (secondsDomain, 60.));
		editor->getTimeScale ()->setUnitsPerPixel (0.1);
		rig.view->setTimeScale (editor->getTimeScale ());
		editor->addUnitController (unit.get ());
		unit->addView (rig.view);
		snapper = adoptPtr (new PSnapper (unit.get ()));
		editor->setSnapper (snapper.get ());
		snapOn->setValue (1);
		editor->setSnapSwitch (snapOn.get ());
	}
	~SnapperRig ()
	{
		editor->setSnapper (nullptr);
		rig.view->setTimeScale (rig.scale.get ());
	}
	double snap (int32 mode, double seconds, CmObject* drag = nullptr, bool* answer = nullptr)
	{
		snapper->getModeValue ()->setValueAndNotify (mode);
		TTime time (secondsDomain, seconds);
		const bool result = snapper->snapTime (time, drag, 0);
		if (answer)
			*answer = result;
		return time.seconds ();
	}
};

} // namespace

TEST (Snapper, EveryModeTakesItsCandidatesWithinTwentyPixels)
{
	SnapperRig s;
	timeedittest::StubDevice device;
	// Events: "one" 1-3 s and "two" 2-4 s on A, "three" 5-8 s on B; the
	// cursor at 20 s.
	s.editor->setPosition (TTime (secondsDomain, 20.), true);
	const struct
	{
		const char* what;
		int32 mode;
		double time, expected;
	} cases[] = {
	    {"events: 20 pixels away is taken", PSnapper::kEvents, 10., 8.},
	    {"events: 21 pixels is not", PSnapper::kEvents, 10.1, 10.1},
	    {"events: the nearest edge", PSnapper::kEvents, 4.4, 4.},
	    {"cursor", PSnapper::kMagneticCursor, 21.5, 20.},
	    {"cursor out of reach", PSnapper::kMagneticCursor, 23., 23.},
	    {"events + cursor: the cursor wins a tie", PSnapper::kEventsCursor, 14., 14.},
	    {"events + cursor: the nearer event", PSnapper::kEventsCursor, 8.5, 8.},
	    {"events + cursor: only the cursor in reach", PSnapper::kEventsCursor, 19., 20.},
	    {"grid relative without an offset leaves the time", PSnapper::kGridRelative, 3.33, 3.33},
	};
	for (const auto& c : cases)
		EXPECT_DOUBLE_EQ (s.snap (c.mode, c.time), c.expected) << c.what;

	// A tie between the event edge 8 and the cursor 10 at 9 s: the cursor.
	s.editor->setPosition (TTime (secondsDomain, 10.), true);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEventsCursor, 9.), 10.);

	// The grid modes take what the view's grid gives.
	TTime grid (secondsDomain, 3.33);
	s.rig.view->snapTimeToGrid (grid, 0);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kGrid, 3.33), grid.seconds ());
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kGridEventsCursor, 3.33), std::fabs (grid.seconds () - 3.33) <= 0.33 ? grid.seconds () : 3.);

	// While the transport runs the cursor does not attract.
	device.running = true;
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kMagneticCursor, 10.5), 10.5);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kGridCursor, 3.33), grid.seconds ());
	device.running = false;

	// A dragged event whose end lies nearer an edge lands with its end there:
	// "two" (2 s long) at 5.6 s ends at 7.6, 0.4 s before "three"'s end.
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 5.6, s.rig.two), 6.);

	// Shuffle answers false; snap off holds a negative time at 0.
	bool answer = true;
	s.snap (PSnapper::kShuffle, 3., nullptr, &answer);
	EXPECT_FALSE (answer);
	EXPECT_TRUE (s.snapper->isSnapSuppressed ());
	int32 x = 55;
	EXPECT_FALSE (s.snapper->snapPixel (x, nullptr));
	s.snapOn->setValue (0);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, -1.), 0.);
	EXPECT_FALSE (s.snapper->isSnapSuppressed ());
}

TEST (Snapper, EventEdgesFollowEveryEditAtOnce)
{
	// The view indexes its event edges between snaps: every edit, its undo
	// and redo must show in the very next snap, before any message is
	// delivered. "three" (5-8 s) on B; 20 pixels are 2 s.
	SnapperRig s;
	commandtest::Project& p = s.rig.project;
	MListNode* listB = p.list (p.trackB);
	ASSERT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 8.);

	ASSERT_TRUE (adoptPtr (new MMoveCommand (s.rig.three, listB, listB, 0, 15))->submit (u"Move", p.root.get ()));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 9.5) << "the old end is gone";
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 16.), 15.) << "the new start is there";
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 8.) << "undo brings the old end back";
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 16.), 15.) << "redo";
	ASSERT_TRUE (p.history ()->undo ());

	p.wait ();
	MTestPart* added = commandtest::newPart (10, 1, u"added");
	ASSERT_TRUE (adoptPtr (new MInsertCommand (added, listB))->submit (u"Insert", p.root.get ()));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 10.) << "an added event's start";
	ASSERT_TRUE (adoptPtr (new MRemoveCommand (added, listB))->submit (u"Remove", p.root.get ()));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 8.) << "a removed event's start is gone";
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 9.5), 10.) << "undoing the removal";

	// Selected events are skipped while the select tool drags.
	s.rig.three->setSelected (true);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 10.) << "the selected end is skipped";
	s.rig.three->setSelected (false);
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 8.);

	// The contexts: one leaving takes its edges, joining brings them back,
	// a context shown on another node shows that node's edges (A's events
	// end at 4 s at the latest, 43 pixels from 8.3 s).
	ASSERT_TRUE (s.rig.view->removeContext (s.rig.b.get ()));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 8.3) << "B left";
	ASSERT_TRUE (s.rig.view->addContext (s.rig.b.get ()));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 8.) << "B joined again";
	MEvent* container = s.rig.b->getContainer ();
	ASSERT_TRUE (s.rig.b->setContainer (nullptr, container, p.list (p.trackA)));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 8.3) << "B shows A's node";
	ASSERT_TRUE (s.rig.b->setContainer (nullptr, container, listB));
	EXPECT_DOUBLE_EQ (s.snap (PSnapper::kEvents, 8.3), 8.) << "B shows its own node again";
}

TEST (MTimeView, KeptRowRectanglesFollowTheLayoutAndTheModel)
{
	// The rows' rectangles are kept under the view's layout revision: a new
	// order or height without any edit moves the hit test with it, and an
	// edit under the same layout shows at once. "one" 1-3 s, "two" 2-4 s on
	// A, "three" 5-8 s on B.
	EventViewRig rig;
	rig.view->knowsRows = true;
	rig.view->layout = 1;
	const auto at = [&] (int32 x, int32 y) {
		MEvent* event = nullptr;
		MContext* context = nullptr;
		rig.view->findEventsAt (UPoint (x, y), event, context);
		return event;
	};
	struct Case
	{
		const char* what;
		std::vector<MEditContext*> rows;
		int32 height;
		int32 x, y;
		MEvent* expected;
	};
	const Case cases[] = {
	    {"B in the second row", {rig.a.get (), rig.b.get ()}, 40, 55, 60, rig.three},
	    {"A in the first row", {rig.a.get (), rig.b.get ()}, 40, 15, 20, rig.one},
	    {"the rows swapped: B first", {rig.b.get (), rig.a.get ()}, 40, 55, 20, rig.three},
	    {"the rows swapped: A second", {rig.b.get (), rig.a.get ()}, 40, 35, 60, rig.two},
	    {"the old place of B is A's now", {rig.b.get (), rig.a.get ()}, 40, 55, 60, nullptr},
	    {"rows of 100 pixels: B below 100", {rig.a.get (), rig.b.get ()}, 100, 55, 150, rig.three},
	    {"rows of 100 pixels: A over 40 to 80", {rig.a.get (), rig.b.get ()}, 100, 25, 60, rig.two},
	    {"between rows", {rig.a.get (), rig.b.get ()}, 100, 55, 100, nullptr},
	    {"below every row", {rig.a.get (), rig.b.get ()}, 40, 55, 120, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		if (rig.view->rows != c.rows || rig.view->rowHeight != c.height)
		{
			rig.view->rows = c.rows;
			rig.view->rowHeight = c.height;
			rig.view->layout++;
		}
		EXPECT_EQ (at (c.x, c.y), c.expected);
	}
	// Under the same layout an edit shows in the next hit test.
	MListNode* listB = rig.project.list (rig.project.trackB);
	ASSERT_TRUE (adoptPtr (new MMoveCommand (rig.three, listB, listB, 0, 15))->submit (u"Move", rig.project.root.get ()));
	EXPECT_EQ (at (55, 60), nullptr);
	EXPECT_EQ (at (165, 60), rig.three);
}

TEST (MTimeView, KeptEventRectanglesFollowTheScalesZoomAndScroll)
{
	// With the rows kept, the events' rectangles are kept too, under the
	// layout revision and the scale's map: a zoom, a scroll or an offset
	// moves the hit test with no edit and no new layout, plain and layered.
	// "three" 5-8 s on B (the row at y 40-80).
	EventViewRig rig;
	rig.view->knowsRows = true;
	rig.view->layout = 1;
	rig.view->throughScale = true;
	struct Case
	{
		const char* what;
		double unitsPerPixel;
		double start;
		int32 offset;
		int32 x;
		bool hit;
	};
	const Case cases[] = {
	    {"10 pixels a second: 50 to 80", 0.1, 0., 0, 55, true},
	    {"10 pixels a second: past the end", 0.1, 0., 0, 85, false},
	    {"20 pixels a second: 100 to 160", 0.05, 0., 0, 110, true},
	    {"20 pixels a second: the old place", 0.05, 0., 0, 55, false},
	    {"scrolled by 4 s: 10 to 40", 0.1, 4., 0, 15, true},
	    {"scrolled by 4 s: the old place", 0.1, 4., 0, 55, false},
	    {"offset by 100 pixels: 150 to 180", 0.1, 0., 100, 155, true},
	};
	for (const bool layered : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE (std::string (c.what) + (layered ? ", layered" : ", plain"));
			rig.view->setFlag (MTimeView::kLayeredDrawing, layered);
			rig.scale->setUnitsPerPixel (c.unitsPerPixel);
			rig.scale->setStart (TTime (secondsDomain, c.start));
			rig.scale->setPixelOffset (c.offset);
			MEvent* event = nullptr;
			MContext* context = nullptr;
			EXPECT_EQ (rig.view->findEventsAt (UPoint (c.x, 60), event, context), c.hit);
			EXPECT_EQ (event, c.hit ? rig.three : nullptr);
		}
}

TEST (MTimeView, TheHitTestFollowsEveryEditAtOnce)
{
	// The view indexes each row's events between hit tests: every edit, its
	// undo and redo must show in the very next one, before any message is
	// delivered, plain and layered. "three" 5-8 s on B (the row at y 40-80).
	SnapperRig s;
	commandtest::Project& p = s.rig.project;
	MListNode* listB = p.list (p.trackB);
	const auto at = [&] (int32 x) {
		MEvent* event = nullptr;
		MContext* context = nullptr;
		s.rig.view->findEventsAt (UPoint (x, 60), event, context);
		return event;
	};
	for (bool layered : {false, true})
	{
		SCOPED_TRACE (layered ? "layered" : "plain");
		s.rig.view->setFlag (MTimeView::kLayeredDrawing, layered);
		ASSERT_EQ (at (55), s.rig.three);
		ASSERT_TRUE (adoptPtr (new MMoveCommand (s.rig.three, listB, listB, 0, 15))->submit (u"Move", p.root.get ()));
		EXPECT_EQ (at (55), nullptr) << "the old place is empty";
		EXPECT_EQ (at (165), s.rig.three) << "the new place";
		ASSERT_TRUE (p.history ()->undo ());
		EXPECT_EQ (at (55), s.rig.three) << "undo";
		EXPECT_EQ (at (165), nullptr);
		ASSERT_TRUE (p.history ()->redo ());
		EXPECT_EQ (at (165), s.rig.three) << "redo";
		ASSERT_TRUE (p.history ()->undo ());
		p.wait ();

		// An event put over "three" is on top where they meet.
		MTestPart* added = commandtest::newPart (6, 1, u"added");
		ASSERT_TRUE (adoptPtr (new MInsertCommand (added, listB))->submit (u"Insert", p.root.get ()));
		EXPECT_EQ (at (65), added) << "the added event lies on top";
		EXPECT_EQ (at (75), s.rig.three);
		ASSERT_TRUE (adoptPtr (new MRemoveCommand (added, listB))->submit (u"Remove", p.root.get ()));
		EXPECT_EQ (at (65), s.rig.three) << "the removed event is gone";
		ASSERT_TRUE (p.history ()->undo ());
		EXPECT_EQ (at (65), added) << "undoing the removal";
		ASSERT_TRUE (p.history ()->undo ());
		EXPECT_EQ (at (65), s.rig.three) << "undoing the insertion";
		p.wait ();
	}
}

TEST (Snapper, ModeSetsTheGridFlagAndAStoredModeIsHeldInRange)
{
	SnapperRig s;
	PTimeScale* scale = s.editor->getTimeScale ();
	for (int32 mode = 0; mode < PSnapper::kModeCount; mode++)
	{
		s.snapper->getModeValue ()->setValueAndNotify (mode);
		const bool grid = mode != PSnapper::kEvents && mode != PSnapper::kMagneticCursor && mode != PSnapper::kEventsCursor;
		EXPECT_EQ ((scale->getFlags () & PTimeScale::kGridSnap) != 0, grid) << PSnapper::modeName (mode);
	}
	EXPECT_STREQ (PSnapper::modeName (7), "Events + Grid + Cursor");
	const struct
	{
		int64 stored;
		int32 mode;
	} cases[] = {{5, 5}, {12, 7}, {-3, 0}};
	for (const auto& c : cases)
	{
		FAttributes attributes;
		attributes.setInt ("Mode", c.stored);
		s.snapper->loadAttributes (attributes);
		EXPECT_EQ (s.snapper->getMode (), c.mode) << c.stored;
		FAttributes back;
		s.snapper->storeAttributes (back);
		int32 written = -1;
		EXPECT_TRUE (back.getInt32 ("Mode", written));
		EXPECT_EQ (written, c.mode);
	}
	auto copy = adoptPtr (static_cast<PSnapper*> (s.snapper->clone ()));
	EXPECT_EQ (copy->getModeValue (), s.snapper->getModeValue ());
}

namespace
{

/** The event rows of the rig in an open window with 40-pixel rows as the
 * view's vertical scale and the range tool; the editor's snap is off. */
struct RangeToolRig
{
	uitest::HeadlessScope headless;
	commandtest::Project project;
	UController controller{1};
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 700, 300), 0, u"Range"));
	IPtr<UScale> rows = adoptPtr (new UScale (1., 0.1, 4.));
	IPtr<PRangeSelectTool> tool = adoptPtr (new PRangeSelectTool);
	EventRowsView* view = nullptr;
	IPtr<MEditContext> a = project.context (project.trackA);
	IPtr<MEditContext> b = project.context (project.trackB);
	MTestPart* three = project.put (project.trackB, commandtest::newPart (5, 3, u"three"));
	std::vector<std::string> opened;

	/** contextRows: no vertical scale, the range takes the view's rows. */
	explicit RangeToolRig (bool contextRows = false, int32 gapAbove = -1)
	{
		resetEventDisplaySettings ();
		scale->setEnd (TTime (secondsDomain, 60.));
		scale->setUnitsPerPixel (0.1);
		for (int32 i = 0; i < 5; i++)
			rows->addTab (40);
		view = new EventRowsView (scale.get ());
		view->knowsRows = true;
		view->addContext (b.get ());
		view->addContext (a.get ());
		view->rows = {a.get (), b.get ()};
		view->gapAbove = gapAbove;
		if (!contextRows)
			view->setVerticalScale (rows.get ());
		window->addView (view);
		view->setTool (tool.get ());
		window->open ();
		window->redraw ();
	}
	~RangeToolRig ()
	{
		if (window->isOpen ())
			window->doClose ();
		resetEventDisplaySettings ();
	}
	PRangeSelection* range () { return FCast<PRangeSelection> (view->getSelection ()); }
	Point screen (int32 x, int32 y)
	{
		UPoint p (x, y);
		view->localToScreen (p);
		return Point (p.x, p.y);
	}
	/** Hover at the first point, then press, move through the rest, release. */
	void drag (const std::vector<UPoint>& points, uint32 held = 0)
	{
		if (held)
		{
			HeadlessEvent mod;
			mod.kind = HeadlessEvent::kModifiers;
			mod.key.state = held;
			headless.platform ().postEvent (mod, 1);
		}
		HeadlessEvent move;
		move.kind = HeadlessEvent::kMouseMove;
		move.where = screen (points.front ().x, points.front ().y);
		headless.platform ().postEvent (move, 5);
		headless.platform ().advance (20);
		std::vector<Point> onScreen;
		for (const UPoint& point : points)
			onScreen.push_back (screen (point.x, point.y));
		uitest::scriptDrag (headless.platform (), onScreen, held);
	}
	void doubleClick (int32 x, int32 y)
	{
		int32 t = 0;
		for (int32 click = 1; click <= 2; click++)
		{
			HeadlessEvent down;
			down.kind = HeadlessEvent::kMouseDown;
			down.where = screen (x, y);
			down.clickCount = click;
			headless.platform ().postEvent (down, t += 20);
			HeadlessEvent up = down;
			up.kind = HeadlessEvent::kMouseUp;
			headless.platform ().postEvent (up, t += 20);
		}
		headless.platform ().advance (t + 400);
	}
	/** Start and end seconds, first and last row. */
	std::vector<double> state ()
	{
		TTime s, e;
		range ()->getRange (s, e);
		return {s.seconds (), e.seconds (), double (range ()->getFirstTrack ()), double (range ()->getLastTrack ())};
	}
};

} // namespace

TEST (RangeTool, GesturesDrawExtendAndEditTheRange)
{
	RangeToolRig rig;
	ASSERT_NE (rig.range (), nullptr);
	EXPECT_TRUE (rig.range ()->isActive ());

	// A click without moving: a point on the row under the pointer.
	rig.drag ({UPoint (300, 50)});
	EXPECT_EQ (rig.range ()->getState (), PRangeSelection::kPoint);
	EXPECT_EQ (rig.state (), (std::vector<double>{30, 30, 1, 1}));
	EXPECT_EQ (rig.range ()->getRightPixel () - rig.range ()->getLeftPixel (), 2);

	// A drag over three rows, right to left.
	rig.drag ({UPoint (400, 10), UPoint (300, 50), UPoint (200, 90)});
	EXPECT_EQ (rig.state (), (std::vector<double>{20, 40, 0, 2}));
	EXPECT_TRUE (rig.range ()->isShading ());
	EXPECT_TRUE (rig.range ()->isNotifying ()) << "reports are on again";

	// Shift-click after the end extends it with the start fixed; before the
	// start, with the end fixed.
	rig.drag ({UPoint (500, 130)}, kNativeShift);
	EXPECT_EQ (rig.state ()[0], 20);
	EXPECT_EQ (rig.state ()[1], 50);
	rig.drag ({UPoint (100, 130)}, kNativeShift);
	EXPECT_EQ (rig.state ()[0], 10);
	EXPECT_EQ (rig.state ()[1], 50);

	// Near the right edge: only the end moves, the rows stay.
	const std::vector<double> before = rig.state ();
	rig.drag ({UPoint (501, 20), UPoint (540, 170)});
	EXPECT_EQ (rig.state (), (std::vector<double>{10, 54, before[2], before[3]}));

	// Near the bottom edge: only the rows.
	const int32 bottom = rig.range ()->getBottomPixel ();
	rig.drag ({UPoint (300, bottom - 1), UPoint (300, 185)});
	EXPECT_EQ (rig.state ()[0], 10);
	EXPECT_EQ (rig.state ()[1], 54);
	EXPECT_EQ (rig.state ()[3], 4);

	// Command and Shift: a new range over all tracks; then Command inside
	// toggles the row under the pointer, all other rows made explicit.
	PRangeSelectTool::setModifier ("Exclude Row", 4);
	PRangeSelectTool::setModifier ("Select Full Vertical", 5);
	rig.drag ({UPoint (560, 50), UPoint (580, 60)}, kNativeShift | kNativeControl);
	EXPECT_TRUE (rig.range ()->isAllTracks ());
	rig.drag ({UPoint (570, 90)}, kNativeControl);
	EXPECT_FALSE (rig.range ()->isAllTracks ());
	EXPECT_FALSE (rig.range ()->isRowSelected (2));
	EXPECT_TRUE (rig.range ()->isRowSelected (1) && rig.range ()->isRowSelected (3));
	EXPECT_EQ (rig.state ()[0], 56) << "the toggle leaves the times";
	EXPECT_EQ (rig.state ()[1], 58);

	// Without the modifiers a new range never covers all tracks.
	rig.drag ({UPoint (100, 50), UPoint (200, 60)});
	EXPECT_FALSE (rig.range ()->isAllTracks ());
}

// A drag over rows ends where the button went up, also when the toolkit
// lags at the release (the button found up while the last motion and the
// release still wait in the queue).
TEST (RangeTool, ADragEndsWhereTheButtonWentUp)
{
	for (bool lag : {false, true})
	{
		RangeToolRig rig;
		if (lag)
			rig.headless.platform ().lagReleaseAfterMotionTo (rig.screen (300, 50));
		rig.drag ({UPoint (400, 10), UPoint (300, 50), UPoint (200, 90)});
		EXPECT_EQ (rig.state (), (std::vector<double>{20, 40, 0, 2})) << (lag ? "lagging" : "");
	}
}

// A Shift-drag that starts inside the range: the rows follow the pointer
// and, once it moves sideways, the nearer end follows it (the other end
// fixed); moved only up or down, the times stay. Either ends where the
// button went up, also when the toolkit lags at the release right after
// a motion that had not yet moved sideways.
TEST (RangeTool, AShiftDragInsideTheRangeEndsWhereTheButtonWentUp)
{
	const struct
	{
		const char* what;
		std::vector<UPoint> points;
		std::vector<double> state;
	} cases[] = {
	    {"sideways", {UPoint (300, 50), UPoint (301, 50), UPoint (450, 50)}, {40, 45, 0, 1}},
	    {"down only", {UPoint (300, 50), UPoint (301, 90), UPoint (300, 130)}, {20, 40, 0, 3}},
	};
	for (const auto& c : cases)
		for (bool lag : {false, true})
		{
			RangeToolRig rig;
			rig.drag ({UPoint (400, 10), UPoint (300, 50), UPoint (200, 90)});
			ASSERT_EQ (rig.state (), (std::vector<double>{20, 40, 0, 2}));
			if (lag)
				rig.headless.platform ().lagReleaseAfterMotionTo (rig.screen (c.points[1].x, c.points[1].y));
			rig.drag (c.points, kNativeShift);
			EXPECT_EQ (rig.state (), c.state) << c.what << (lag ? ", lagging" : "");
		}
}

// A range emptied (Select None) while the pointer rests over one of its
// edges or inside it: the next press there draws a new range from the
// press, never sizes or moves the emptied one by the hover seen before.
TEST (RangeTool, APressAfterTheRangeWasEmptiedDrawsANewRange)
{
	const struct
	{
		const char* where;
		int32 x;
	} cases[] = {{"the left edge", 200}, {"the right edge", 401}, {"inside", 300}};
	for (const auto& at : cases)
	{
		RangeToolRig rig;
		rig.drag ({UPoint (200, 10), UPoint (400, 90)});
		ASSERT_EQ (rig.state (), (std::vector<double>{20, 40, 0, 2})) << at.where;
		// The pointer comes to rest over the range: its hover is seen.
		HeadlessEvent rest;
		rest.kind = HeadlessEvent::kMouseMove;
		rest.where = rig.screen (at.x, 50);
		rig.headless.platform ().postEvent (rest, 5);
		rig.headless.platform ().advance (20);
		rig.range ()->removeAll ();
		ASSERT_EQ (rig.range ()->getState (), PRangeSelection::kEmpty);
		// Pressed where the pointer rests, dragged 150 pixels on and a row down.
		uitest::scriptDrag (rig.headless.platform (), {rig.screen (at.x, 50), rig.screen (at.x + 150, 90)});
		rig.headless.platform ().advance (200);
		EXPECT_EQ (rig.range ()->getState (), PRangeSelection::kSpan) << at.where;
		EXPECT_EQ (rig.state (), (std::vector<double>{at.x / 10., at.x / 10. + 15., 1, 2})) << at.where;
	}
}

TEST (RangeTool, DoubleClickSelectsAnEventAndTheSecondRangeSwaps)
{
	RangeToolRig rig;
	// "three" (5 to 8 s) lies on row 1.
	rig.doubleClick (60, 60);
	EXPECT_EQ (rig.state (), (std::vector<double>{5, 8, 1, 1}));

	// Range B: the first toggle keeps the view's range and copies it.
	EXPECT_TRUE (rig.tool->toggleStoredSelection ());
	EXPECT_TRUE (rig.tool->isShowingSecond ());
	EXPECT_EQ (rig.state (), (std::vector<double>{5, 8, 1, 1}));
	rig.drag ({UPoint (300, 10), UPoint (400, 10)});
	EXPECT_EQ (rig.state ()[0], 30);
	EXPECT_TRUE (rig.tool->toggleStoredSelection ());
	EXPECT_FALSE (rig.tool->isShowingSecond ());
	EXPECT_EQ (rig.state (), (std::vector<double>{5, 8, 1, 1})) << "A again";
	EXPECT_TRUE (rig.tool->toggleStoredSelection ());
	EXPECT_EQ (rig.state ()[0], 30) << "B again";

	// Detached, the tool parks B in the view; the view parks its own range.
	rig.view->setTool (nullptr);
	EXPECT_NE (rig.view->getObject ("StoredSelection B", "PStoredRangeSelection"), nullptr);
}

TEST (RangeTool, AViewWithoutVerticalScaleGivesItsContextRowsToTheRange)
{
	EventViewRig rig;
	rig.view->knowsRows = true;
	auto tool = adoptPtr (new PRangeSelectTool);
	rig.view->setTool (tool.get ());
	auto* range = FCast<PRangeSelection> (rig.view->getSelection ());
	ASSERT_TRUE (range && range->hasRowLayout ());
	EXPECT_EQ (range->countLayoutRows (), 2);
	range->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 3.));
	range->setTracks (1, 1);
	EXPECT_EQ (range->getTopPixel (), 40);
	EXPECT_EQ (range->getBottomPixel (), 80);
	EXPECT_EQ (range->rowAt (55), 1);
	rig.view->setTool (nullptr);
}

// The view's rows with space between them that is no row's (the event
// area's collapsed folder entry: 40 to 80 here, rows 0 to 40 and 80 to
// 120): a range ending there reaches no row beside the space, one wholly
// in it none, so no edit through it lands on the track above.
TEST (RangeTool, ARangeInTheSpaceBetweenRowsReachesNoRowThere)
{
	const struct
	{
		const char8* what;
		int32 fromY, toY;
		int32 first, last; // -1: no row
	} cases[] = {
	    {"the space alone", 50, 70, -1, -1},
	    {"a click in the space", 60, 60, -1, -1},
	    {"the space and the row below", 50, 100, 1, 1},
	    {"the row below up into the space", 100, 50, 1, 1},
	    {"the row above and the space", 10, 60, 0, 0},
	    {"the space up into the row above", 70, 10, 0, 0},
	    {"across the space", 10, 100, 0, 1},
	    {"the row above alone", 10, 30, 0, 0},
	};
	for (const auto& c : cases)
	{
		RangeToolRig rig (true, 1);
		ASSERT_NE (rig.range (), nullptr) << c.what;
		ASSERT_EQ (rig.range ()->countLayoutRows (), 2) << c.what;
		if (c.fromY == c.toY)
			rig.drag ({UPoint (200, c.fromY)});
		else
			rig.drag ({UPoint (100, c.fromY), UPoint (150, (c.fromY + c.toY) / 2), UPoint (200, c.toY)});
		EXPECT_EQ (rig.range ()->countTracks (), c.first < 0 ? 0 : c.last - c.first + 1) << c.what;
		if (c.first < 0)
			continue;
		EXPECT_EQ (rig.range ()->getFirstTrack (), c.first) << c.what;
		EXPECT_EQ (rig.range ()->getLastTrack (), c.last) << c.what;
	}
	// Shift-click in the space after a range on the row below: the rows stay
	// the row below's.
	RangeToolRig rig (true, 1);
	rig.drag ({UPoint (100, 100), UPoint (200, 100)});
	rig.drag ({UPoint (250, 60)}, kNativeShift);
	EXPECT_EQ (rig.range ()->getFirstTrack (), 1);
	EXPECT_EQ (rig.range ()->getLastTrack (), 1);
}

TEST (TimeViewCommands, RangeSidesSelectionsAndLocatesAnswerAsGiven)
{
	SnapperRig s;
	timeedittest::StubDevice device;
	auto command = [&s] (const char8* category, const char8* name, bool perform) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return s.rig.view->handleMessage (message.get ());
	};
	auto cursorAt = [&s] (double seconds) { s.editor->setPosition (TTime (secondsDomain, seconds), true); };
	EXPECT_EQ (command ("Edit", "Left Selection Side to Cursor", false), 0) << "an event selection";

	auto tool = adoptPtr (new PRangeSelectTool);
	s.rig.view->setTool (tool.get ());
	auto* range = FCast<PRangeSelection> (s.rig.view->getSelection ());
	ASSERT_NE (range, nullptr);
	auto times = [range] {
		TTime a, b;
		range->getRange (a, b);
		return std::vector<double>{a.seconds (), b.seconds ()};
	};
	range->select (TTime (secondsDomain, 10.), TTime (secondsDomain, 14.));
	const struct
	{
		const char8* name;
		double cursor;
		std::vector<double> expected;
	} sides[] = {
	    {"Left Selection Side to Cursor", 5., {5., 14.}},
	    {"Right Selection Side to Cursor", 20., {5., 20.}},
	    {"Left Selection Side to Cursor", 30., {30., 30.}},
	    {"Select from Start to Cursor", 7., {0., 7.}},
	    {"Select from Cursor to End", 7., {7., 60.}},
	};
	for (const auto& c : sides)
	{
		cursorAt (c.cursor);
		EXPECT_EQ (command ("Edit", c.name, false), 1) << c.name;
		EXPECT_EQ (command ("Edit", c.name, true), 1) << c.name;
		EXPECT_EQ (times (), c.expected) << c.name << " at " << c.cursor;
	}
	cursorAt (0.);
	EXPECT_EQ (command ("Edit", "Select from Start to Cursor", false), -1) << "the cursor at 0";
	EXPECT_EQ (command ("Edit", "Select from Cursor to End", false), 1);

	// The transport on the selection's times (the range is 7 to 60 s now):
	// Locators to Selection (P) sets the cycle without playing, Loop
	// Selection sets and plays it, Locate Selection (L) and its end move the
	// position.
	const struct
	{
		const char8* name;
		const char* call;
		bool started;
	} selectionCommands[] = {{"Locators to Selection", "cycle 7.000000 60.000000", false},
	                         {"Loop Selection", "cycle 7.000000 60.000000", true},
	                         {"Locate Selection", "locate 7.000000 0", false},
	                         {"Locate Selection End", "locate 60.000000 0", false}};
	for (const auto& c : selectionCommands)
	{
		device.calls.clear ();
		device.cycleStarted = false;
		EXPECT_EQ (command ("Transport", c.name, false), 1) << c.name;
		EXPECT_TRUE (device.calls.empty ()) << c.name << ": asking does nothing";
		EXPECT_EQ (command ("Transport", c.name, true), 1) << c.name;
		EXPECT_EQ (device.calls, std::vector<std::string>{c.call}) << c.name;
		EXPECT_EQ (device.cycleStarted, c.started) << c.name;
	}

	// Next and previous event edges (starts 1, 2, 5, ends 3, 4, 8; 10
	// pixels a second): an edge on the position's pixel is passed over.
	const struct
	{
		bool next;
		double from, to;
	} locates[] = {{true, 0., 1.}, {true, 1., 2.}, {true, 2.04, 3.}, {true, 4.5, 5.},
	               {true, 8., 8.}, {false, 4.5, 4.}, {false, 0.5, 0.}, {false, 9., 8.}};
	for (const auto& c : locates)
	{
		device.position = TTime (secondsDomain, c.from);
		device.calls.clear ();
		EXPECT_EQ (command ("Transport", c.next ? "Locate Next Event" : "Locate Previous Event", true), 1);
		EXPECT_DOUBLE_EQ (device.position.seconds (), c.to) << c.next << " from " << c.from;
		EXPECT_EQ (device.calls.empty (), c.from == c.to) << "no locate without another edge";
	}
	s.rig.view->setTool (nullptr);
}

TEST (TimeViewCommands, LocateNextEventWaitsForTheTransportAtMostFiveSeconds)
{
	// The program's transport (no stub): the device over a global transport
	// whose queue nothing drains, on a clock that moves only by sleeping.
	transporttest::Rig transportRig;
	auto device = IPtr<TransportDevice>::adopt (new TransportDevice);
	SnapperRig s;
	auto action = adoptPtr (new GAction ("Transport", "Locate Next Event"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	static std::vector<std::string> told;
	told.clear ();
	AlertHandler was = setAlertHandler ([] (const char16* text, const char16*, const char16*, const char16*, int32) {
		told.push_back (String (text).text8 ());
		return int32 (1);
	});
	const int64 before = transportRig.host.nanoseconds ();
	EXPECT_EQ (s.rig.view->handleMessage (message.get ()), 1);
	const int64 waited = transportRig.host.nanoseconds () - before;
	EXPECT_GE (waited, 5000ll * 1000000) << "the locate is waited for";
	EXPECT_LE (waited, 5010ll * 1000000) << "and no longer than five seconds";
	EXPECT_TRUE (transportRig.transport->hasPendingCommands ());
	// The user is told once that the cursor has not moved yet.
	FMessenger::instance ()->dispatchPending ();
	ASSERT_EQ (told.size (), 1u);
	EXPECT_NE (told[0].find ("has not yet moved to the next event"), std::string::npos) << told[0];
	transportRig.tickAt (transportRig.now () + 0.01);
	EXPECT_FALSE (transportRig.transport->hasPendingCommands ());
	EXPECT_DOUBLE_EQ (transportRig.transport->getPositionSeconds (), 1.) << "the first event's start";
	setAlertHandler (was);
}

TEST (Snapper, ZeroCrossingSwitchOutlivesSavingTheDefaults)
{
	// Skins bind the switch for the program's life: saving the defaults
	// writes its state and keeps the very value, still live.
	vdtest::TempFolder folder;
	SysFolders::setOverride (SysFolders::kPreferences, folder.path ().c_str ());
	const FDefaultPool saved (FDefaultPool::instance ());
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "PSnapper", 50)); // the program's hooks
	UValue* snap = getSnapToZeroCrossing ();
	const int32 was = snap->getValue ();
	auto pool = IPtr<FDefaultPool>::adopt (new FDefaultPool);
	pool->afterLoad ();
	snap->setValue (1);
	EXPECT_TRUE (pool->save (true));
	EXPECT_EQ (getSnapToZeroCrossing (), snap);
	EXPECT_EQ (snap->getValue (), 1);
	int32 stored = -1;
	FDefaults* group = FDefaultPool::instance ().findGroup ("ostraval", 0, false);
	ASSERT_NE (group, nullptr);
	group->getInt ("ostraval", stored);
	EXPECT_EQ (stored, 1);
	snap->setValue (0);
	EXPECT_EQ (snap->getValue (), 0) << "the bound value still takes changes";
	group->setInt ("ostraval", 1);
	pool->afterLoad (); // the load hooks read the switch back
	EXPECT_EQ (snap->getValue (), 1);
	snap->setValue (was);
	FDefaultPool::instance ().restore (saved);
	SysFolders::setOverride (SysFolders::kPreferences, nullptr);
}

TEST (TimeViewCommands, HeadAndTailCutsAreOneStepAndCollapseTheRange)
{
	SnapperRig s;
	auto tool = adoptPtr (new PRangeSelectTool);
	s.rig.view->setTool (tool.get ());
	auto* range = FCast<PRangeSelection> (s.rig.view->getSelection ());
	ASSERT_NE (range, nullptr);
	auto command = [&s] (const char8* name, bool perform) {
		auto action = adoptPtr (new GAction ("Edit", name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return s.rig.view->handleMessage (message.get ());
	};
	range->select (TTime (secondsDomain, 2.5), TTime (secondsDomain, 3.5));
	EXPECT_EQ (command ("Cut Head", false), 1);
	EXPECT_EQ (command ("Cut Head", true), 1);
	EXPECT_DOUBLE_EQ (s.rig.one->getStart (), 2.5);
	EXPECT_DOUBLE_EQ (s.rig.two->getStart (), 2.5);
	TTime a, b;
	range->getRange (a, b);
	EXPECT_EQ (b.seconds (), 2.5) << "the range collapses to the cut";
	range->select (TTime (secondsDomain, 30.), TTime (secondsDomain, 31.));
	EXPECT_EQ (command ("Cut Tail", false), -1) << "nothing under the range";
	s.rig.view->setTool (nullptr);
}

TEST (TimeViewCommands, TheViewSnapsThroughTheEditorsSnapper)
{
	SnapperRig s;
	s.snapper->getModeValue ()->setValueAndNotify (PSnapper::kEvents);
	TTime time (secondsDomain, 9.5);
	EXPECT_TRUE (s.rig.view->snapTime (time, 10, nullptr, 0));
	EXPECT_DOUBLE_EQ (time.seconds (), 8.);
	s.snapper->getModeValue ()->setValueAndNotify (PSnapper::kShuffle);
	time.setValue (9.5);
	EXPECT_FALSE (s.rig.view->snapTime (time, 10, nullptr, 0));
	s.snapOn->setValue (0);
	s.snapper->getModeValue ()->setValueAndNotify (PSnapper::kEvents);
	EXPECT_FALSE (s.rig.view->snapTime (time, 10, nullptr, 0)) << "snap off";
	EXPECT_DOUBLE_EQ (time.seconds (), 9.5);
}

namespace {

/** A clip of ten seconds at 48 kHz, every sample 1. */
IPtr<PAudioClip> tenSecondClip ()
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate (48000.f);
	std::vector<int16> frames (48000 * 10, 1);
	memory->write ((int32)frames.size (), frames.data ());
	return adoptPtr (new PAudioClip (memory.get ()));
}

} // namespace

// The audio commands through the view's command path: the view hands what
// it does not take to its current context's edit methods, an audio track's
// answer the audio command table, and an edit is one undo step.
TEST (TimeViewCommands, AudioCommandsReachTheAudioTracksEditMethods)
{
	EventViewRig rig;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto* track = new MAudioTrackEvent (rig.project.root.get (), MTrackConnection (), u"Take");
	ASSERT_TRUE (rig.project.root->getTrackList ()->insertChild (track));
	EXPECT_EQ (track->getEditMethods (), &MAudioEditMethods::shared ());
	IPtr<MEditContext> takes = rig.project.context (track);
	rig.view->addContext (takes.get ());
	rig.view->activateContext (takes.get ());
	IPtr<PAudioClip> clip = tenSecondClip ();
	auto* event = new MAudioEvent (clip.get ());
	event->setStart (2.);
	event->setLength (48000. * 4.);
	ASSERT_TRUE (track->getChildNode ()->insertChild (event));
	rig.view->getSelection ()->add (event);

	auto command = [&rig] (const char8* category, const char8* name, bool perform) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return rig.view->handleMessage (message.get ());
	};
	EXPECT_EQ (command ("Audio", "Remove Fades", false), -1) << "no fade yet";
	EXPECT_EQ (command ("Audio", "Open Fade Editors", false), -1);
	EXPECT_EQ (command ("Audio", "Open Process History", false), 1);
	transport->locateNow (TTime (secondsDomain, 5.));
	const commandtest::Bytes before = rig.project.bytes ();
	EXPECT_EQ (command ("Audio", "Fade Out to Cursor", false), 1);
	EXPECT_EQ (command ("Audio", "Fade Out to Cursor", true), 1);
	EXPECT_NEAR (event->getFadeOutLength (), 48000., 1e-6);
	const commandtest::Bytes after = rig.project.bytes ();
	EXPECT_EQ (command ("Audio", "Remove Fades", false), 1);
	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.project.bytes (), before);
	ASSERT_TRUE (rig.project.history ()->redo ());
	EXPECT_EQ (rig.project.bytes (), after);
	// With a track of another kind current (the marker track above the
	// takes, say), the chosen take's track still answers the audio edits.
	rig.view->activateContext (rig.a.get ());
	EXPECT_NE (rig.view->getEditMethods (), &MAudioEditMethods::shared ());
	EXPECT_EQ (command ("Audio", "Remove Fades", false), 1);
	// An event of that other track chosen first (Select All with the
	// signature track shown chooses its change first): the take's track
	// still answers, and the edit reaches the take.
	rig.view->getSelection ()->removeAll ();
	rig.view->getSelection ()->add (rig.one);
	rig.view->getSelection ()->add (event);
	EXPECT_NE (rig.view->getEditMethods (rig.one), &MAudioEditMethods::shared ());
	EXPECT_EQ (command ("Audio", "Remove Fades", false), 1);
	EXPECT_EQ (command ("Audio", "Remove Fades", true), 1);
	EXPECT_NEAR (event->getFadeOutLength (), 0., 1e-6);
	// Only the other track's event: its table has its say.
	rig.view->getSelection ()->remove (event);
	EXPECT_LE (command ("Audio", "Remove Fades", false), 0);
	rig.view->getSelection ()->removeAll ();
	EXPECT_EQ (command ("Audio", "Remove Fades", false), 0) << "nothing chosen: the current track has no audio table";
	rig.view->removeContext (takes.get ());
}

// "Open Fade Editors" through the view's command path: refused without a
// chosen audio event with a fade, else the editor of each fade the event
// has; a second opening retargets the open editor; applying a preset is one
// undo step and undoing it gives back the stored bytes.
TEST (TimeViewCommands, TheFadeEditorsOpenOnTheChosenTakesFades)
{
	EventViewRig rig;
	rig.project.root->activate (); // the editors follow the list through the root's updater
	auto* track = new MAudioTrackEvent (rig.project.root.get (), MTrackConnection (), u"Take");
	ASSERT_TRUE (rig.project.root->getTrackList ()->insertChild (track));
	IPtr<MEditContext> takes = rig.project.context (track);
	rig.view->addContext (takes.get ());
	rig.view->activateContext (takes.get ());
	IPtr<PAudioClip> clip = tenSecondClip ();
	MAudioEvent* events[2] = {};
	for (int32 i = 0; i < 2; i++)
	{
		events[i] = new MAudioEvent (clip.get ());
		events[i]->setStart (1. + 5. * i);
		events[i]->setLength (48000. * 4.);
		ASSERT_TRUE (track->getChildNode ()->insertChild (events[i]));
	}
	auto command = [&rig] (bool perform) {
		auto action = adoptPtr (new GAction ("Audio", "Open Fade Editors"));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return rig.view->handleMessage (message.get ());
	};
	auto closeAll = [] {
		for (int32 kind : {PFadeEditor::kFadeIn, PFadeEditor::kFadeOut})
			for (PFadeEditor* editor : PFadeEditor::openEditors (kind))
				editor->requestClose ();
	};
	EXPECT_EQ (command (false), -1) << "nothing chosen";
	rig.view->getSelection ()->add (events[0]);
	EXPECT_EQ (command (false), -1) << "a take without fades";
	EXPECT_EQ (command (true), -1);
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeOut).empty ());

	events[0]->setFadeOutLength (24000.);
	events[1]->setFadeOutLength (12000.);
	events[1]->setFadeInLength (12000.);
	EXPECT_EQ (command (false), 1);
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeOut).empty ()) << "asking opens nothing";
	ASSERT_EQ (command (true), 1);
	ASSERT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeOut).size (), 1u);
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeIn).empty ()) << "the take has no fade-in";
	PFadeEditor* out = PFadeEditor::openEditors (PFadeEditor::kFadeOut).front ();
	EXPECT_EQ (out->getEvent (), events[0]);

	// The other take: the open fade-out editor follows it, a fade-in editor
	// opens beside it.
	rig.view->getSelection ()->removeAll ();
	rig.view->getSelection ()->add (events[1]);
	ASSERT_EQ (command (true), 1);
	ASSERT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeOut).size (), 1u);
	EXPECT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeOut).front (), out);
	EXPECT_EQ (out->getEvent (), events[1]);
	ASSERT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeIn).size (), 1u);
	PFadeEditor* in = PFadeEditor::openEditors (PFadeEditor::kFadeIn).front ();
	EXPECT_EQ (in->getEvent (), events[1]);
	EXPECT_GE (out->getFrame ().left, in->getFrame ().right) << "side by side";

	const commandtest::Bytes before = rig.project.bytes ();
	const int32 steps = rig.project.history ()->countUndoSteps ();
	out->applyPreset (0);
	ASSERT_TRUE (out->apply ());
	EXPECT_EQ (rig.project.history ()->countUndoSteps (), steps + 1);
	const commandtest::Bytes after = rig.project.bytes ();
	EXPECT_NE (after, before);
	ASSERT_TRUE (rig.project.history ()->undo ());
	EXPECT_EQ (rig.project.bytes (), before);
	ASSERT_TRUE (rig.project.history ()->redo ());
	EXPECT_EQ (rig.project.bytes (), after);
	closeAll ();
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeOut).empty ());
	rig.view->removeContext (takes.get ());
}

// "Activate Next Part" makes the unit's second context current, "Activate
// Previous Part" its last; asking changes nothing, one context answers -1.
TEST (TimeViewCommands, ActivateNextAndPreviousPartMoveTheCurrentContext)
{
	EventViewRig rig;
	rig.view->appendContext (rig.project.context (rig.project.addTrack (u"C")).get ());
	auto command = [&rig] (const char8* name, bool perform) {
		auto action = adoptPtr (new GAction ("Edit", name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return rig.view->handleMessage (message.get ());
	};
	ASSERT_EQ (rig.view->countContexts (), 3);
	MEditContext* first = rig.view->getContext ();
	MEditContext* second = rig.view->getContextAt (1);
	EXPECT_EQ (command ("Activate Next Part", false), 1);
	EXPECT_EQ (rig.view->getContext (), first) << "asking changes nothing";
	EXPECT_EQ (command ("Activate Next Part", true), 1);
	EXPECT_EQ (rig.view->getContext (), second);
	EXPECT_EQ (command ("Activate Previous Part", true), 1);
	EXPECT_EQ (rig.view->getContext (), first);
	while (rig.view->countContexts () > 1)
		rig.view->removeContext (rig.view->getContextAt (1));
	EXPECT_EQ (command ("Activate Next Part", false), -1) << "one context";
}

// "Open Crossfade Editor" through the view's command path: refused without
// a chosen crossfade, else the crossfade editor of it, the take chosen on
// either side; a second opening closes the first editor.
TEST (TimeViewCommands, TheCrossfadeEditorOpensOnAChosenCrossfade)
{
	EventViewRig rig;
	auto* track = new MAudioTrackEvent (rig.project.root.get (), MTrackConnection (), u"Take");
	ASSERT_TRUE (rig.project.root->getTrackList ()->insertChild (track));
	IPtr<MEditContext> takes = rig.project.context (track);
	rig.view->addContext (takes.get ());
	rig.view->activateContext (takes.get ());
	IPtr<PAudioClip> clip = tenSecondClip ();
	MAudioEvent* events[2] = {};
	for (int32 i = 0; i < 2; i++)
	{
		events[i] = new MAudioEvent (clip.get ());
		events[i]->setStart (1. + 1.5 * i);
		events[i]->setLength (48000. * 2.);
		events[i]->setOffset (48000. * 3. * i);
		ASSERT_TRUE (track->getChildNode ()->insertChild (events[i]));
	}
	auto command = [&rig] (bool perform) {
		auto action = adoptPtr (new GAction ("Audio", "Open Crossfade Editor"));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return rig.view->handleMessage (message.get ());
	};
	rig.view->getSelection ()->add (events[1]);
	EXPECT_EQ (command (false), -1) << "overlapping takes without a crossfade";
	events[0]->linkCrossfadePartner (events[1]);
	events[0]->setFadeOutLength (24000.);
	events[1]->setFadeInLength (24000.);
	EXPECT_EQ (command (false), 1) << "the right take brings its crossfade";
	EXPECT_EQ (PCrossfadeEditor::openEditor (), nullptr) << "asking opens nothing";
	ASSERT_EQ (command (true), 1);
	PCrossfadeEditor* first = PCrossfadeEditor::openEditor ();
	ASSERT_NE (first, nullptr);
	ASSERT_EQ (first->getCrossfadeController ()->countCandidates (), 1);
	EXPECT_EQ (first->getCrossfadeController ()->getCandidates ().front ()->getLeft (), events[0]);
	ASSERT_EQ (command (true), 1);
	EXPECT_NE (PCrossfadeEditor::openEditor (), first) << "one crossfade editor at a time";
	PCrossfadeEditor::openEditor ()->requestClose ();
	EXPECT_EQ (PCrossfadeEditor::openEditor (), nullptr);
	rig.view->removeContext (takes.get ());
}

namespace
{

/** The rig's events drawn by the edition's scheme onto a 600 x 200
 * offscreen at 50 pixels a second: "one" 50-150 and "two" 100-200 in the
 * first row (y 1-39), "three" 250-400 in the second (y 41-79). */
struct EventPicture
{
	EventViewRig rig;
	IPtr<UBitmap> bitmap = adoptPtr (new UBitmap (UPoint (600, 200), 0));
	std::vector<uint32> pixels;

	EventPicture ()
	{
		setEventImageScheme (new PVeloraEventImageScheme);
		rig.view->throughScale = true;
		rig.scale->setUnitsPerPixel (0.02);
	}
	void draw ()
	{
		auto device = adoptPtr (new UOffscreen (bitmap.get ()));
		rig.view->setDrawDevice (device.get ());
		{
			UDrawPort port (rig.view);
			rig.view->drawEvents (port, URect (0, 0, 600, 200));
		}
		rig.view->setDrawDevice (nullptr);
		device = nullptr;
		UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
		pixels.assign (size_t (600 * 200), 0);
		for (int32 y = 0; y < 200; y++)
			if (const uint8* row = access.getRow (y))
				std::copy_n (reinterpret_cast<const uint32*> (row), 600, pixels.begin () + y * 600);
	}
	uint32 at (int32 x, int32 y) const { return pixels[size_t (y * 600 + x)]; }
};

} // namespace

TEST (EventImage, PicturesOfFramesFillsNamesAndTheSelection)
{
	EventPicture picture;
	EventViewRig& rig = picture.rig;
	rig.view->setFlag (MTimeView::kSelectionShown, true);
	rig.three->setSelected (true);
	rig.one->setInt (MColorCommand::kColorKey, int64 (0xFF3060A0u));
	rig.two->setMuted (true);
	picture.draw ();
	using S = MEventDrawState;
	auto colourOf = [&rig] (MEvent* event, MContext* context, const URect& rect, int32 which) {
		return rig.stateOf (event, context, rect).color (which).getARGB ();
	};
	const URect oneRect (50, 1, 150, 39), twoRect (100, 1, 200, 39), threeRect (250, 41, 400, 79);
	const struct
	{
		int32 x, y;
		uint32 argb;
	} points[] = {
	    {20, 20, 0},                                                // nothing left of the events
	    {500, 100, 0},                                              // nor right of and below them
	    {70, 30, colourOf (rig.one, rig.a.get (), oneRect, S::kBackColor)}, // "one" in its own colour
	    {120, 30, colourOf (rig.two, rig.a.get (), twoRect, S::kBackColor)}, // "two", drawn later, over it
	    {300, 70, colourOf (rig.three, rig.b.get (), threeRect, S::kBackColor)},
	    {250, 60, colourOf (rig.three, rig.b.get (), threeRect, S::kFrameColor)}, // the selected frame
	    {399, 60, colourOf (rig.three, rig.b.get (), threeRect, S::kFrameColor)},
	};
	for (const auto& p : points)
		EXPECT_EQ (picture.at (p.x, p.y), p.argb) << p.x << "," << p.y;
	EXPECT_NE (picture.at (250, 60), picture.at (300, 70));

	// The names: light glyphs on the dark colour of "one", dark ones on the
	// muted "two" and on "three"; the name band over the fill (the event's
	// colour at 75 % over itself) leaves the fill's colour beside the name.
	auto count = [&picture] (const URect& area, auto test) {
		int32 n = 0;
		for (int32 y = area.top; y < area.bottom; y++)
			for (int32 x = area.left; x < area.right; x++)
				n += test (picture.at (x, y)) ? 1 : 0;
		return n;
	};
	auto light = [] (uint32 argb) { return ((argb >> 16) & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) > 0xC0 && (argb & 0xFF) > 0xC0; };
	auto dark = [] (uint32 argb) { return ((argb >> 16) & 0xFF) < 0x40 && ((argb >> 8) & 0xFF) < 0x40 && (argb & 0xFF) < 0x40; };
	EXPECT_GT (count (URect (52, 3, 99, 20), light), 10);
	EXPECT_GT (count (URect (102, 3, 198, 20), dark), 10);
	EXPECT_GT (count (URect (252, 43, 398, 60), dark), 10);
	EXPECT_EQ (picture.at (95, 5), picture.at (70, 30));
	// Names stay inside their events' frames.
	EXPECT_EQ (count (URect (52, 21, 99, 38), light), 0);
}

// The covered parts of takes in a part are hatched over the take, after its
// frame and fill: "a" where "b" lies over it, "c" wholly (drawn at all only
// when the overlap mode draws covered events), the others nowhere.
TEST (EventImage, CoveredPartsOfTakesAreHatched)
{
	EventViewRig rig;
	MTestPart* part = rig.project.put (rig.project.trackB, commandtest::newPart (10, 20, u"part"));
	// Part times; at 10 pixels a second from 10 s on.
	const struct
	{
		double start, length;
		const char* frame;
	} takes[] = {{1, 3, "110,1,140,39"}, {3, 2, "130,1,150,39"}, {6, 1, "160,1,170,39"}, {6, 2, "160,1,180,39"},
	             {9, 1, "190,1,200,39"}};
	for (const auto& t : takes)
		EXPECT_TRUE (part->getChildNode ()->insertChild (new MTestNote (t.start, t.length)));
	auto takeOf = [&takes] (const std::string& frame) {
		for (const auto& t : takes)
			if (frame == t.frame)
				return std::string (1, char ('a' + (&t - takes)));
		return std::string ("?");
	};
	IPtr<MEditContext> content = rig.project.context (part);
	content->setParent (rig.b.get ());
	rig.view->rows = {content.get ()};
	rig.view->addContext (content.get ());
	rig.view->throughScale = true;
	rig.view->setFlag (MTimeView::kLayeredDrawing, true);
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	// The takes drawn in order, and each hatch with the take drawn last.
	auto drawn = [&] (int32 mode) {
		rig.view->getOverlapData ()->setMode (mode);
		rig.view->getOverlapData ()->clear ();
		device->take ();
		rig.view->draw (URect (0, 0, 600, 40));
		std::string order, hatches;
		for (const std::string& call : device->take ())
			if (call.rfind ("frameRect ", 0) == 0)
				order += takeOf (call.substr (10));
			else if (call.rfind ("drawBitmapRect ", 0) == 0 && !order.empty ())
				hatches += order.back () + call.substr (call.find (' ', 15)) + ";";
		return std::make_pair (order, hatches);
	};
	EXPECT_EQ (drawn (2), std::make_pair (std::string ("abde"), std::string ("a 130,1,140,39 0;")));
	const auto [order, hatches] = drawn (3);
	EXPECT_EQ (order, "abcde");
	EXPECT_EQ (hatches, "a 130,1,140,39 0;c 160,1,170,39 0;");
	rig.window.setDrawDevice (nullptr);
}

TEST (EventImage, AGrowingTakeRedrawsTheStretchItGrewOver)
{
	// Track B's row (y 40-80) at 50 pixels a second: "three" 250-400; a take
	// being recorded grows past it. What the view does not redraw must be as
	// a whole drawing shows it after the change: the picture before and the
	// picture after agree everywhere outside the rectangles asked for.
	EventPicture picture;
	EventViewRig& rig = picture.rig;
	rig.view->knowsRows = true;
	MDataNode* nodeA = rig.project.trackA->getChildNode ();
	MDataNode* nodeB = rig.project.trackB->getChildNode ();
	const URect whole (0, 0, 600, 200);
	IPtr<MListNode> other = adoptPtr (new MListNode (u"other"));
	auto settle = [&] {
		for (MDataNode* node : {nodeA, nodeB, rig.a->getTrackNode (), rig.b->getTrackNode ()})
			if (node)
				node->clearChanged (~0u);
		rig.view->invalidated.clear ();
	};
	auto outsideAgrees = [&] (const std::vector<uint32>& before, const std::vector<URect>& rects) {
		int32 differing = 0;
		for (int32 y = 0; y < 200; y++)
			for (int32 x = 0; x < 600; x++)
			{
				const bool inside = std::any_of (rects.begin (), rects.end (), [&] (const URect& r) {
					return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
				});
				if (!inside && before[size_t (y * 600 + x)] != picture.at (x, y))
					differing++;
			}
		return differing;
	};
	const struct
	{
		const char* what;
		double start, end, grownTo;
		const char16* name;
		bool recording;
		int32 before; ///< 0 nothing else changed, 1 an edit, 2 a change after the growth,
		              ///< 3 the take's clip changing below it, 4 another node below it
		bool narrowed;
	} cases[] = {
	    {"a take growing alone", 9., 9.5, 10.5, u"T", true, 0, true},
	    {"its long name shortened before", 9., 9.5, 10.5, u"A long take name indeed", true, 0, true},
	    {"an event not being recorded", 9., 9.5, 10.5, u"T", false, 0, false},
	    {"a take growing next to another event", 8.1, 8.5, 9.5, u"T", true, 0, false},
	    {"a take growing over another event", 4., 4.5, 9., u"T", true, 0, false},
	    {"an edit before the growth", 9., 9.5, 10.5, u"T", true, 1, false},
	    {"a change after the growth", 9., 9.5, 10.5, u"T", true, 2, false},
	    {"the take's clip changing with it", 9., 9.5, 10.5, u"T", true, 3, true},
	    {"another node below changing", 9., 9.5, 10.5, u"T", true, 4, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		MTestPart* take = rig.project.put (rig.project.trackB, commandtest::newPart (c.start, c.end - c.start, c.name));
		take->setFlag4 (c.recording);
		rig.view->updateFrom (rig.project.root.get (), 0);
		settle ();
		picture.draw ();
		const std::vector<uint32> before = picture.pixels;
		if (c.before == 1)
			nodeB->childChanged (rig.three, true);
		rig.b->setEventEndGlobal (take, c.grownTo);
		// Track A's node stands in for the take's clip (the delivery hands
		// its change up to the track's node).
		nodeB->markGrown (c.end, c.grownTo, nodeA);
		if (c.before == 2)
			nodeB->markChanged (MDataNode::kChildChanged);
		if (c.before == 3)
			nodeB->markChangedFrom (nodeA, MDataNode::kChildChanged | MDataNode::kChildVisible);
		if (c.before == 4)
			nodeB->markChangedFrom (other.get (), MDataNode::kChildChanged);
		rig.view->updateFrom (rig.project.root.get (), 0);
		const std::vector<URect> asked = rig.view->invalidated;
		ASSERT_FALSE (asked.empty ());
		const bool full = std::any_of (asked.begin (), asked.end (), [&] (const URect& r) { return r == whole; });
		EXPECT_EQ (!full, c.narrowed);
		if (c.narrowed)
		{
			for (const URect& r : asked)
			{
				EXPECT_GE (r.top, 40);
				EXPECT_LE (r.bottom, 80);
				EXPECT_LE (r.right, rig.view->pixelAt (c.grownTo) + 12);
			}
			picture.draw ();
			EXPECT_EQ (outsideAgrees (before, asked), 0);
			EXPECT_NE (picture.pixels, before) << "the take's growth is drawn";
		}
		settle ();
		ASSERT_TRUE (nodeB->removeChild (take));
		take->release ();
		rig.view->updateFrom (rig.project.root.get (), 0);
	}
	// An edit repaints the event's old place and its new one: the whole view.
	settle ();
	nodeB->childChanged (rig.three, true);
	rig.three->setStart (rig.three->getStart () + 2.);
	nodeB->childChanged (rig.three, true);
	rig.view->updateFrom (rig.project.root.get (), 0);
	EXPECT_NE (std::find (rig.view->invalidated.begin (), rig.view->invalidated.end (), whole),
	           rig.view->invalidated.end ());
	settle ();
}
