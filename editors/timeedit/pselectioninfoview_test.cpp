#include "editors/timeedit/pselectioninfoview.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/edit/gselection.h"
#include "model/commands/commandtestsupport.h"
#include "model/data/meventcontroller.h"
#include "model/edit/meventselection.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/udesktop.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/ufont.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace commandtest;

namespace {

constexpr FUID kTestInfoControllerId{0x71C2A5E0, 0x4B9D4E33, 0x8A60F1D2, 0x1E7C93B4};

FUnknown* makeTestInfoController (FUnknown* object, FComponentDescription*, int64)
{
	auto* controller = new MEventInfoController;
	controller->setSkinTemplate ("InfoLineTest");
	return static_cast<FObject*> (controller);
}

/** An editor without a view; its selection is an event selection. */
struct InfoViewUnit : MEditUnit
{
	using MEditUnit::MEditUnit;
	UView* getView () const override { return nullptr; }
	IPtr<MEventSelection> selection = adoptPtr (new MEventSelection (nullptr, this));
	GSelection* select (std::initializer_list<MEvent*> events)
	{
		selection->removeAll ();
		for (MEvent* event : events)
			selection->add (event);
		return selection.get ();
	}
};

/** Three parts on track A, the info line in a window, built from a skin
 * whose info line shows the name and start of parts. */
struct InfoViewRig : Project
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	IPtr<MEditContext> editContext = context (trackA);
	MTestPart* first = put (trackA, newPart (1, 1, u"first"));
	MTestPart* second = put (trackA, newPart (3, 1, u"second"));
	MTestPart* third = put (trackA, newPart (5, 1, u"third"));
	InfoViewUnit unit {editContext.get ()};
	IPtr<uitest::TestWindow> window;
	PSelectionInfoView* info = nullptr;

	InfoViewRig ()
	{
		static const bool registered = [] {
			return FComponentRegistry::instance ()->registerClass (
			    "MultiEventController", "MTestPart", 2147483647, makeTestInfoController,
			    reinterpret_cast<const char*> (kTestInfoControllerId.toTUID ()));
		}();
		EXPECT_TRUE (registered);
		const char* skin = R"(<skin><templates><template name="InfoLineTest" size="0,0,400,20">)"
		                   R"(<edit name="name" style="no-title" size="0,0,100,20" attach="left right top"/>)"
		                   R"(<edit name="start" style="no-title" size="300,0,100,20" attach="right top"/>)"
		                   R"(</template></templates></skin>)";
		String error, where;
		EXPECT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, where)) << error.text8 ();
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 600, 200), 0, u"Info"));
		info = new PSelectionInfoView (URect (0, 0, 500, 28));
		window->addView (info);
		window->open ();
		info->clearSelection ();
	}
	~InfoViewRig ()
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		UIWizard::setCurrent (previousWizard);
	}
	/** The colour of the first text display of the content. */
	uint32 valueColor () const
	{
		UView* content = info->getContent ();
		auto* events = FCast<PEventInfoView> (content);
		UView* built = events ? events->getLine () : nullptr;
		auto* display = built ? FCast<UTextDisplay> (built->getFirstChild ()) : nullptr;
		return display ? display->getFont ().getColor ().getARGB () : 0;
	}
};

} // namespace

// The content is built again when the first selected object changes or the
// count crosses between one and more; a third event behind the same first
// keeps it and only the colours follow.
TEST (PSelectionInfoView, RebuildsOnlyWhenTheFirstObjectOrOneAgainstMoreChanges)
{
	InfoViewRig rig;
	EXPECT_EQ (rig.info->getLabelText (), String (PSelectionInfoView::kNoObject));
	EXPECT_EQ (rig.info->getSelectedCount (), -1);
	const struct
	{
		std::initializer_list<MEvent*> events;
		bool rebuilt;
		uint32 color;
	} steps[] = {
	    {{rig.first}, true, 0xFFFFFFFFu},
	    {{rig.first, rig.second}, true, 0xFFFFA500u},
	    {{rig.first, rig.second, rig.third}, false, 0xFFFFA500u},
	    {{rig.first}, true, 0xFFFFFFFFu},
	    {{rig.second}, true, 0xFFFFFFFFu},
	};
	for (const auto& step : steps)
	{
		// Held, so a rebuilt content can never take the old one's address.
		IPtr<UView> before = IPtr<UView>::share (rig.info->getContent ());
		rig.info->setEventSelection (rig.unit.select (step.events), &rig.unit);
		ASSERT_NE (FCast<PEventInfoView> (rig.info->getContent ()), nullptr) << step.events.size ();
		EXPECT_EQ (rig.info->getContent () != before.get (), step.rebuilt) << step.events.size ();
		EXPECT_EQ (rig.info->getSelectedCount (), int32 (step.events.size ()));
		EXPECT_EQ (rig.valueColor (), step.color) << step.events.size ();
	}
	// The fields show the first event's values and edit them as one step.
	auto* events = FCast<PEventInfoView> (rig.info->getContent ());
	ASSERT_NE (events->getController (), nullptr);
	UValue* name = events->getController ()->findValue ("name");
	ASSERT_NE (name, nullptr);
	String text;
	name->toString (text);
	EXPECT_EQ (text, String (u"second"));

	rig.info->setEventSelection (rig.unit.select ({}), &rig.unit);
	EXPECT_EQ (rig.info->getLabelText (), String (PSelectionInfoView::kNoObject));
	EXPECT_EQ (rig.info->getSelectedCount (), 0);
	rig.info->clearSelection ();
	EXPECT_EQ (rig.info->getSelectedCount (), -1);
}

// Objects no controller describes: one is unknown, several are multiple.
TEST (PSelectionInfoView, ObjectsWithoutAControllerAreNamedByTheirCount)
{
	InfoViewRig rig;
	auto tracks = adoptPtr (new GSelectionList);
	tracks->add (rig.trackA);
	rig.info->setEventSelection (tracks.get (), &rig.unit);
	EXPECT_EQ (rig.info->getLabelText (), String (PSelectionInfoView::kUnknownObject));
	tracks->add (rig.trackB);
	rig.info->setEventSelection (tracks.get (), &rig.unit);
	EXPECT_EQ (rig.info->getLabelText (), String (PSelectionInfoView::kMultipleObjects));
}

// An info line that follows the transport's display format shows the
// times of every content it builds in that format and changes with it;
// one that does not keeps the domain it was told.
TEST (PSelectionInfoView, TimesFollowTheTransportsDisplayFormat)
{
	InfoViewRig rig;
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	ASSERT_EQ (TGTransport::current (), transport.get ());
	auto startText = [&] () {
		auto* events = FCast<PEventInfoView> (rig.info->getContent ());
		UValue* start = events && events->getController () ? events->getController ()->findValue ("start") : nullptr;
		String text;
		if (start)
			start->toString (text);
		return std::string (text.text8 ());
	};
	auto flush = [] () {
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
	};
	rig.info->setEventSelection (rig.unit.select ({rig.first}), &rig.unit);
	const std::string seconds = startText ();
	EXPECT_EQ (seconds, "0:00:01.000");
	transport->setDisplayTimeFormat (TTimeDomain::kFrames25);
	flush ();
	EXPECT_EQ (startText (), seconds) << "not asked to follow";

	rig.info->setFollowTransportFormat (true);
	rig.info->setEventSelection (rig.unit.select ({rig.second}), &rig.unit);
	EXPECT_EQ (startText (), "0:00:03:00");
	transport->setDisplayTimeFormat (TTimeDomain::kSeconds);
	flush ();
	EXPECT_EQ (startText (), "0:00:03.000");
	transport->setDisplayTimeFormat (TTimeDomain::kFrames30);
	flush ();
	EXPECT_EQ (startText (), "0:00:03:00");
	// Bars and beats: 3 s at the default 120 bpm in 4/4 is bar 2, beat 3.
	transport->setDisplayTimeFormat (TTimeDomain::kTicks);
	flush ();
	EXPECT_EQ (startText ().substr (0, 5), "2.03.") << startText ();
	transport->setDisplayTimeFormat (TTimeDomain::kSeconds);
	rig.info->clearSelection ();
}

// The walk the event info window takes too: every time value of a text
// display below a view, however deep, follows the transport's format (the
// window's times stayed in seconds under a time-code display).
TEST (PSelectionInfoView, TimeDisplaysBelowAViewFollowTheTransportsFormat)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	auto start = adoptPtr (new TTimeValue (secondsDomain));
	auto fade = adoptPtr (new TTimeValue (secondsDomain));
	start->setSeconds (false, 3.);
	auto top = adoptPtr (new UView (URect (0, 0, 400, 100)));
	auto* group = new UView (URect (0, 40, 400, 100));
	top->addView (new UTextDisplay (URect (0, 0, 100, 20), 0, start.get (), nullptr));
	top->addView (group);
	group->addView (new UTextDisplay (URect (0, 0, 100, 20), 0, fade.get (), nullptr));
	timeDisplaysFollowTransportFormat (top.get ());
	EXPECT_TRUE (start->isFollowingTransportFormat ());
	EXPECT_TRUE (fade->isFollowingTransportFormat ()) << "a display inside a group view too";
	transport->setDisplayTimeFormat (TTimeDomain::kFrames25);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	String text;
	start->toString (text);
	EXPECT_EQ (std::string (text.text8 ()), "0:00:03:00");
	transport->setDisplayTimeFormat (TTimeDomain::kSeconds);
	timeDisplaysFollowTransportFormat (nullptr); // nothing to walk
}

// A line of fields laid out for 400 pixels, its name field taking what a
// wider view gives: a narrower view keeps the whole line (the name field
// at its least, the last field whole) and the wheel scrolls it, within
// what it overflows; widened again it fits and stands at its start.
TEST (PSelectionInfoView, ALineWiderThanTheViewKeepsItsFieldsAndScrolls)
{
	InfoViewRig rig;
	rig.info->setEventSelection (rig.unit.select ({rig.first}), &rig.unit);
	auto* events = FCast<PEventInfoView> (rig.info->getContent ());
	ASSERT_NE (events, nullptr);
	UView* line = events->getLine ();
	ASSERT_NE (line, nullptr);
	ASSERT_EQ (line->countChildren (), 2);
	UView* name = line->getChildren ()[0];
	UView* start = line->getChildren ()[1];
	EXPECT_EQ (events->getMinimumWidth (), 400);
	EXPECT_EQ (line->getFrame ().getWidth (), 500);
	EXPECT_EQ (name->getFrame ().getWidth (), 200) << "the name field takes the room";

	auto wheel = [&] (int32 axis, float distance) {
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setInt ("Axis", axis);
		message->setFloat ("Distance", distance);
		return events->handleMessage (message.get ());
	};
	EXPECT_EQ (wheel (1, -1.f), 0) << "nothing to scroll: the wheel is left to others";

	const struct
	{
		int32 width;
		int32 axis;
		float distance;
		int32 offset;
	} steps[] = {
	    {300, 0, 0.f, 0},   {300, 1, -1.f, 40}, {300, 2, 1.f, 80},
	    {300, 1, -5.f, 100}, {300, 1, 1.f, 60}, {300, 2, -9.f, 0},
	    {300, 1, -1.f, 40},  {380, 0, 0.f, 20}, {600, 0, 0.f, 0},
	};
	for (const auto& step : steps)
	{
		rig.info->setFrame (URect (0, 0, step.width, 28), false);
		if (step.axis)
		{
			EXPECT_EQ (wheel (step.axis, step.distance), 1) << step.width;
		}
		const int32 wide = std::max (step.width, 400);
		EXPECT_EQ (events->getScrollOffset (), step.offset) << step.width << " " << step.distance;
		EXPECT_EQ (line->getFrame ().left, -step.offset);
		EXPECT_EQ (line->getFrame ().getWidth (), wide);
		EXPECT_EQ (name->getFrame ().getWidth (), wide - 300) << "never below its least";
		EXPECT_EQ (start->getFrame ().right, wide) << "the last field whole";
		EXPECT_EQ (events->continuesLeft (), step.offset > 0);
		EXPECT_EQ (events->continuesRight (), step.offset < wide - step.width);
	}
}

// Tab and Shift+Tab bring the field that takes the focus into sight, clear
// of the faded edges' arrows; a field already in sight leaves the line
// where it is. The edges show where the line goes on.
TEST (PSelectionInfoView, TheFocusedFieldIsScrolledIntoSight)
{
	InfoViewRig rig;
	rig.controller.setApplicationActive (true);
	rig.info->setEventSelection (rig.unit.select ({rig.first}), &rig.unit);
	rig.info->setFrame (URect (0, 0, 300, 28), false);
	auto* events = FCast<PEventInfoView> (rig.info->getContent ());
	ASSERT_NE (events, nullptr);
	UView* line = events->getLine ();
	ASSERT_NE (line, nullptr);
	UView* name = line->getChildren ()[0];
	UView* start = line->getChildren ()[1];
	ASSERT_TRUE (name->wantsFocus () && start->wantsFocus ());
	UDesktop* desktop = rig.controller.getDesktop ();
	ASSERT_NE (desktop, nullptr);
	desktop->focusView (name);
	ASSERT_EQ (desktop->getFocusView (), name);
	EXPECT_EQ (events->getScrollOffset (), 0);
	EXPECT_FALSE (events->continuesLeft ());
	EXPECT_TRUE (events->continuesRight ()) << "the start field lies partly beyond the right edge";

	const struct
	{
		uint8 modifiers;
		UView* focused;
		int32 offset;
	} steps[] = {
	    {0, start, 100},             // 300..400 comes in whole: the line's end
	    {kShiftModifier, name, 0},   // back to the name at the start
	};
	for (const auto& step : steps)
	{
		EXPECT_TRUE (desktop->onKeyDown (UKeyCode (0, kVKeyTab, step.modifiers)));
		EXPECT_EQ (desktop->getFocusView (), step.focused);
		EXPECT_EQ (events->getScrollOffset (), step.offset);
		EXPECT_EQ (events->continuesLeft (), step.offset > 0);
		EXPECT_EQ (events->continuesRight (), step.offset < 100);
	}

	// A field inside the view but under a fade is moved clear of it; one in
	// sight stays; a field wider than the view shows its start; less than a
	// fade from the line's start goes to the start (the label comes along).
	constexpr int32 fade = PEventInfoView::kEdgeFade;
	rig.info->setFrame (URect (0, 0, 200, 28), false);
	events->setScrollOffset (0);
	EXPECT_TRUE (events->makeVisible (URect (150, 0, 190, 20), 0));
	EXPECT_EQ (events->getScrollOffset (), 190 + fade - 200);
	EXPECT_FALSE (events->makeVisible (URect (100, 0, 150, 20), 0));
	EXPECT_TRUE (events->makeVisible (URect (120, 0, 380, 20), 0));
	EXPECT_EQ (events->getScrollOffset (), 120 - fade);
	EXPECT_TRUE (events->scrollByPage (1));
	EXPECT_EQ (events->getScrollOffset (), 200) << "clamped at the line's end";
	EXPECT_TRUE (events->makeVisible (URect (40, 0, 80, 20), 0));
	EXPECT_EQ (events->getScrollOffset (), 0);
	EXPECT_FALSE (events->scrollByPage (2)) << "the line does not scroll up or down";

	// A click on an edge's arrow pages the line that way; a click beside
	// the arrow, or on an edge where the line ends, goes to the fields.
	const int32 page = 200 - 2 * fade;
	const struct
	{
		int32 x;
		int32 offset;
	} clicks[] = {
	    {195, page},             // the right arrow
	    {195, 200},              // again: up to the line's end
	    {195, 200},              // no arrow there now: nothing scrolls
	    {3, 200 - page},         // the left arrow
	    {PEventInfoView::kEdgeArrow + 2, 200 - page}, // beside it: a field's
	};
	events->setScrollOffset (0);
	for (const auto& click : clicks)
	{
		events->onMouseDown (UPoint (click.x, 10));
		EXPECT_EQ (events->getScrollOffset (), click.offset) << click.x;
	}
	desktop->setFocusView (nullptr);
	rig.info->clearSelection ();
}
