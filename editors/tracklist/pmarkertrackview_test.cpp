#include "editors/tracklist/pmarkertrackview.h"

#include "components/fcomponentregistry.h"
#include "core/updatehandler.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "model/tracks/mtracklist.h"
#include "editors/tracklist/trackrowtestsupport.h"
#include "framework/edit/gselection.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uviewtestsupport.h"
#include "values/uvalue.h"
#include "values/valuetestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace commandtest;

namespace {

/** A project with a marker track in its track list, the marker track's
 * factory registered while it lives. */
struct MarkerRowProject : Project
{
	MarkerRowProject ()
	{
		EXPECT_TRUE (MarkerTrackEditUnitFactory::registerComponent ());
		track = new MMarkerTrackEvent (u"Markers");
		EXPECT_TRUE (root->getTrackList ()->insertChild (track));
		list = adoptPtr (new PTrackList (root.get (), -1));
	}
	~MarkerRowProject ()
	{
		list = nullptr;
		FComponentRegistry* registry = FComponentRegistry::instance ();
		while (FComponentDescription* made = registry->findForObject (track, "EditUnit Factory"))
			registry->removeById (reinterpret_cast<const char*> (made->getClassId ().toTUID ()));
	}
	MMarkerEvent* position (double at, int32 id, const char16* name = u"")
	{
		return put (track, new MMarkerEvent (at, name, id));
	}
	MMarkerEvent* cycle (double at, double end, int32 id, const char16* name = u"")
	{
		return put (track, new MRangeMarkerEvent (at, end - at, name, id));
	}
	MMarkerTrackEvent* track = nullptr;
	IPtr<PTrackList> list;
};

/** The project's area over its track list at 10 pixels a second (the
 * scale to 100 s), the list laid out. */
struct MarkerArea
{
	explicit MarkerArea (MarkerRowProject& p)
	: context (IPtr<MEditContext>::adopt (p.root->createEditContext (p.track, false))),
	  area (adoptPtr (new PTrackViewList (p.list.get (), context.get ())))
	{
		scale->setEnd (TTime (secondsDomain, 100.));
		scale->setUnitsPerPixel (0.1);
		area->setTimeScale (scale.get ());
		p.list->relayout ();
	}
	IPtr<MEditContext> context;
	IPtr<PTrackViewList> area;
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
};

/** The titles of a menu's items, sub-menus as "[n]" with their count. */
std::vector<std::string> shape (UMenu* menu)
{
	std::vector<std::string> out;
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		if (UMenu* sub = item->getSubMenu ())
			out.push_back ("[" + std::to_string (sub->countItems ()) + "]");
		else
			out.push_back (std::to_string (item->getTag ()));
	}
	return out;
}

} // namespace

TEST (PSubMenuBuilder, LongListsFoldIntoSubMenusTaggedByTheirIndexes)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		int32 count;
		int32 topItems;
		std::string first;  ///< the first top item
		std::string second; ///< the second top item
	} cases[] = {
	    {40, 40, "0", "1"},     // flat up to twice the items of a menu
	    {41, 3, "[20]", "[20]"},
	    {45, 3, "[20]", "[20]"}, // 20, 20 and 5
	    {800, 40, "[20]", "[20]"},
	    {801, 3, "[20]", "[20]"}, // groups of 400: 20 sub-menus each
	};
	for (const Case& c : cases)
	{
		std::vector<int32> items (size_t (c.count));
		for (int32 i = 0; i < c.count; i++)
			items[size_t (i)] = i;
		PSubMenuBuilder<int32> builder;
		builder.itemTitle = [] (const int32& item, String& text) { text.assign (std::to_string (item).c_str ()); };
		auto menu = adoptPtr (new UMenu (u"Markers"));
		ASSERT_TRUE (builder.build (menu.get (), items)) << c.count;
		const std::vector<std::string> top = shape (menu.get ());
		ASSERT_EQ (int32 (top.size ()), c.topItems) << c.count;
		EXPECT_EQ (top[0], c.first) << c.count;
		EXPECT_EQ (top[1], c.second) << c.count;
		if (c.count == 45)
		{
			EXPECT_EQ (top[2], "[5]");
			EXPECT_EQ (menu->getItem (1)->getSubMenu ()->getItem (1)->getTag (), 21) << "tags are the list's indexes";
			EXPECT_EQ (String (menu->getItem (1)->getSubMenu ()->getTitle ()), String (u"20")) << "titled by its first";
		}
		if (c.count == 801)
		{
			EXPECT_EQ (shape (menu->getItem (0)->getSubMenu ()).size (), 20u);
		}
	}
	PSubMenuBuilder<int32> untitled;
	auto menu = adoptPtr (new UMenu (u"Markers"));
	EXPECT_FALSE (untitled.build (menu.get (), {1, 2}));
	untitled.itemTitle = [] (const int32&, String& text) { text.assign (u"x"); };
	EXPECT_FALSE (untitled.build (menu.get (), {}));
}

TEST (PMarkerTrackController, MenusListTheirKindAndActOnTheChosenMarker)
{
	MarkerRowProject p;
	MMarkerEvent* first = p.position (1., 4);
	MMarkerEvent* verse = p.cycle (2., 6., 2);
	p.position (8., 5, u"Chorus");
	auto controller = adoptPtr (new PMarkerTrackController (p.track));
	auto* locate = dynamic_cast<SelectMarkerValue*> (controller->findValue ("locateMarker"));
	auto* cycle = dynamic_cast<SelectMarkerValue*> (controller->findValue ("setCycle"));
	ASSERT_TRUE (locate && cycle && controller->findValue ("setZoom"));
	EXPECT_EQ (controller->findValue ("locateMarker"), locate) << "made once";
	locate->beforePopup ();
	cycle->beforePopup ();
	EXPECT_EQ (locate->getMenu ()->countItems (), 3) << "every marker";
	EXPECT_EQ (cycle->getMenu ()->countItems (), 1) << "cycle markers only";
	EXPECT_EQ (locate->getValue (), -1) << "nothing chosen before a choice";
	auto titleOf = [] (UMenu* menu, int32 i) { return std::u16string (menu->getItem (i)->getTitle ().text16 ()); };
	EXPECT_EQ (titleOf (locate->getMenu (), 0).substr (0, 9), u"Marker 4\t");
	EXPECT_EQ (titleOf (locate->getMenu (), 2).substr (0, 7), u"Chorus\t");
	const std::u16string cycleTitle = titleOf (cycle->getMenu (), 0);
	EXPECT_EQ (cycleTitle.substr (0, 11), u"Marker [2]\t");
	EXPECT_NE (cycleTitle.find (u" - "), std::u16string::npos) << "a cycle marker shows its end";
	String caption;
	locate->toString (caption);
	EXPECT_EQ (caption, String (u"Locate"));

	// Choosing selects the chosen marker alone.
	first->setSelected (true);
	cycle->setValueAndNotify (0);
	EXPECT_TRUE (verse->isSelected ());
	EXPECT_FALSE (first->isSelected ());
	EXPECT_EQ (cycle->getChosenMarker (), verse);
	locate->setValue (7);
	EXPECT_EQ (locate->getChosenMarker (), nullptr) << "an index the list no longer has";
}

// The marker track's header in the header column: a click on its Locate
// menu opens the menu (the column took every text display's click, the
// menus too, for the track's selection), and the marker chosen there is
// chosen; a click on the name still selects the track.
TEST (PMarkerTrackControls, TheHeadersMenuOpensOnAClickAndTheNameSelects)
{
	MarkerRowProject p;
	p.position (1., 1);
	MMarkerEvent* chorus = p.position (8., 2, u"Chorus");
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	const char* skin = R"(<skin><templates><template name="MarkerTrackControls" size="0,0,193,35">)"
	                   R"(<text name="name" size="4,2,84,15"/>)"
	                   R"(<optmenu name="locateMarker" style="no-title" size="45,18,52,15"/></template></templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (skin, (int32)std::strlen (skin), false, error, context)) << error.text8 ();
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Headers"));
	auto* column = new PTrackControlList (URect (0, 0, 194, 200), p.list.get ());
	window->addView (column);
	window->open ();
	ASSERT_TRUE (column->findPanel (p.track));
	const URect frame = column->findPanel (p.track)->getFrame ();
	std::vector<std::string> popups;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		popups.push_back (std::to_string (menu->countItems ()));
		return menu->countItems () > 1 ? menu->getItem (1) : nullptr;
	});
	auto clickAt = [&] (int32 x, int32 y) {
		uitest::scriptDrag (p.scope.platform (), {Point (frame.left + x + 100, frame.top + y + 100)});
		for (int32 i = 0; i < 4; i++)
			UpdateHandler::instance ()->flushDeferred (nullptr);
	};
	clickAt (60, 24); // on the Locate menu
	EXPECT_EQ (popups, (std::vector<std::string>{"2"})) << "the menu opened, listing both markers";
	EXPECT_TRUE (chorus->isSelected ()) << "the marker chosen in it";
	EXPECT_FALSE (p.track->isSelected ()) << "the menu's click selects no track";
	clickAt (20, 8); // on the name
	EXPECT_EQ (popups.size (), 1u);
	EXPECT_TRUE (p.track->isSelected ()) << "the name's click selects the track";
	HeadlessServices::setMenuPopupHandler (nullptr);
	window->doClose ();
	window = nullptr;
	UIWizard::setCurrent (previousWizard);
}

TEST (PMarkerTrackController, NewMarkerIsOneUndoStepAtTheTransportAndNoneOnALockedTrack)
{
	MarkerRowProject p;
	p.position (1., 1);
	p.position (2., 2);
	auto controller = adoptPtr (new PMarkerTrackController (p.track));
	UValue* add = controller->findValue ("newMarker");
	ASSERT_TRUE (add);
	p.track->setEditLock (4);
	ASSERT_TRUE (p.track->isLocked ());
	add->setValueAndNotify (1);
	EXPECT_EQ (p.track->countMarkers (), 2) << "a locked track takes no marker";
	p.track->setEditLock (0);
	add->setValueAndNotify (1);
	ASSERT_EQ (p.track->countMarkers (), 3);
	EXPECT_EQ (add->getValue (), 0) << "the button springs back";
	MMarkerEvent* made = p.track->markerAt (0);
	EXPECT_EQ (made->getId (), 3);
	EXPECT_TRUE (made->isSelected ());
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.track->countMarkers (), 2) << "one step";
	EXPECT_EQ (controller->findValue ("timeType")->getValue (), 0) << "seconds";
	EXPECT_FALSE (controller->testCondition ("isMusical"));
}

TEST (PMarkerTrackView, LabelsSpreadOverRowsAndPennantsAreTheRowsEvents)
{
	MarkerRowProject p;
	// 10 pixels a second: markers 0.5 s apart stand 5 pixels apart, closer
	// than a label (20 pixels without text).
	MMarkerEvent* a = p.position (0., 1);
	MMarkerEvent* b = p.position (0.5, 2);
	MMarkerEvent* c = p.position (1., 3, u"Intro");
	MMarkerEvent* d = p.position (20., 4);
	MMarkerEvent* outer = p.cycle (30., 40., 1);
	MMarkerEvent* inner = p.cycle (31., 35., 2);
	MMarkerEvent* later = p.cycle (50., 60., 3);
	MarkerArea shown (p);
	const IPtr<MEditContext>& context = shown.context;
	const IPtr<PTrackViewList>& area = shown.area;
	PTrackListEntry* entry = p.list->findEntry (p.track);
	ASSERT_TRUE (entry && entry->getEditUnitFactory ());
	auto* view = dynamic_cast<PMarkerTrackView*> (entry->getEditUnitFactory ()->getEditUnit (false, area.get ()));
	ASSERT_NE (view, nullptr);

	const int32 rowHeight = PMarkerTrackView::labelRowHeight ();
	view->layoutRows (nullptr, 5 + 4 * rowHeight);
	EXPECT_EQ ((std::vector<int32>{view->rowOf (a), view->rowOf (b), view->rowOf (c), view->rowOf (d)}),
	           (std::vector<int32>{0, 1, 2, 0}));
	EXPECT_EQ ((std::vector<int32>{view->rowOf (outer), view->rowOf (inner), view->rowOf (later)}),
	           (std::vector<int32>{0, 1, 0}))
	    << "a cycle marker inside another one row lower";
	view->layoutRows (nullptr, 15); // one row
	EXPECT_EQ ((std::vector<int32>{view->rowOf (a), view->rowOf (b), view->rowOf (inner)}), (std::vector<int32>{0, 0, 0}));

	// The area's hit tests see the pennant, not only the line.
	URect pennant, bar;
	ASSERT_TRUE (area->getEventRect (d, context.get (), pennant));
	EXPECT_EQ (pennant.getWidth (), PMarkerTrackView::kLabelExtra);
	ASSERT_TRUE (area->getEventRect (outer, context.get (), bar));
	EXPECT_EQ (bar.getWidth (), 100);

	// Labels: with the IDs shown (the option's default), "3: Intro" or the
	// ID alone; without, the name alone.
	ASSERT_TRUE (view->showsIds ());
	EXPECT_EQ (view->getMarkerLabel (c), String (u"3: Intro"));
	EXPECT_EQ (view->getMarkerLabel (b), String (u"2"));
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (p.root.get ());
	UValue* showId = settings && settings->getViewOptions () ? settings->getViewOptions ()->getShowIdValue () : nullptr;
	ASSERT_TRUE (showId);
	showId->setValue (0);
	EXPECT_EQ (view->getMarkerLabel (c), String (u"Intro"));
	EXPECT_EQ (view->getMarkerLabel (b), String (u""));
	showId->setValue (1);

	// Double-clicking empty space: the range between the markers around it.
	double start = 0., end = 0.;
	ASSERT_TRUE (view->rangeAround (25., start, end));
	EXPECT_DOUBLE_EQ (start, 20.);
	EXPECT_DOUBLE_EQ (end, 30.);
	ASSERT_TRUE (view->rangeAround (0.25, start, end));
	EXPECT_DOUBLE_EQ (start, 0.);
	EXPECT_DOUBLE_EQ (end, 0.5);
	ASSERT_TRUE (view->rangeAround (70., start, end));
	EXPECT_DOUBLE_EQ (start, 60.);
	EXPECT_DOUBLE_EQ (end, 600.) << "after the last marker: to the project's end";
}

// A strip repainted right of a marker's line (the play cursor's trail as it
// passes) shows the part of the pennant that lies there: the pennant
// reaches past the marker's time further than the area looked for events,
// and after the cursor had passed the flag was gone until the next whole
// redraw.
TEST (PMarkerTrackView, AStripRedrawnRightOfAMarkersLineShowsItsPennantThere)
{
	MarkerRowProject p;
	MMarkerEvent* marker = p.position (2., 1, u"Verse");
	MarkerArea shown (p);
	const IPtr<MEditContext>& context = shown.context;
	const IPtr<PTrackViewList>& area = shown.area;
	int32 top = 0, height = 0;
	ASSERT_TRUE (area->getTrackRow (p.track, top, height));
	const int32 width = 400, tall = top + height;
	area->setFrame (URect (0, 0, width, tall), false);
	auto bitmap = adoptPtr (new UBitmap (UPoint (width, tall), 0));
	auto draw = [&] (const URect& update) {
		return trackrowtest::offscreenPixels (*area, *bitmap, [&] {
			{
				UDrawPort port (area.get ());
				port.setBrush (UBrush (UColor (0xFF000000u)));
				port.drawRect (URect (0, 0, width, tall));
			}
			area->draw (update);
		});
	};
	const std::vector<uint32> whole = draw (URect (0, 0, width, tall));
	URect pennant;
	ASSERT_TRUE (area->getEventRect (marker, context.get (), pennant));
	ASSERT_GT (pennant.getWidth (), 40) << "the label's text and the flag";
	for (int32 from : {12, 24, pennant.getWidth () - 8})
	{
		const URect strip (pennant.left + from, top, pennant.left + from + 4, tall);
		const std::vector<uint32> redrawn = draw (strip);
		int32 differing = 0, flag = 0;
		for (int32 y = pennant.top; y < pennant.bottom; y++)
			for (int32 x = strip.left; x < strip.right; x++)
			{
				const size_t at = size_t (y * width + x);
				differing += redrawn[at] != whole[at] ? 1 : 0;
				flag += whole[at] != whole[size_t (y * width + pennant.right + 20)] ? 1 : 0;
			}
		EXPECT_GT (flag, 0) << "the pennant shows in the strip at " << from;
		EXPECT_EQ (differing, 0) << "the strip " << from << " pixels right of the marker's line";
	}
}

TEST (PMarkerTrackView, LabelsAreLaidOutOncePerStateAndHideOnlyWhereEveryRowIsTaken)
{
	MarkerRowProject p;
	// 10 pixels a second; labels without a port are 20 pixels wide.
	MMarkerEvent* a = p.position (0., 1);
	MMarkerEvent* b = p.position (1., 2);
	MMarkerEvent* c = p.position (1.5, 3);
	MMarkerEvent* d = p.position (10., 4);
	auto context = IPtr<MEditContext>::adopt (p.root->createEditContext (p.track, false));
	auto area = adoptPtr (new PTrackViewList (p.list.get (), context.get ()));
	auto scale = adoptPtr (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 100.));
	scale->setUnitsPerPixel (0.1);
	area->setTimeScale (scale.get ());
	p.list->relayout ();
	PTrackListEntry* entry = p.list->findEntry (p.track);
	ASSERT_TRUE (entry && entry->getEditUnitFactory ());
	auto* view = dynamic_cast<PMarkerTrackView*> (entry->getEditUnitFactory ()->getEditUnit (false, area.get ()));
	ASSERT_NE (view, nullptr);
	const int32 twoRows = 5 + 2 * PMarkerTrackView::labelRowHeight ();

	view->layoutRows (nullptr, twoRows);
	view->layoutRows (nullptr, twoRows);
	EXPECT_EQ (view->countLabelLayouts (), 1);
	EXPECT_EQ (view->countRowLayouts (), 1) << "the same state lays out nothing again";
	// a and b take the two rows; c finds both taken and goes over a, whose
	// label alone hides; d, far on, fits.
	EXPECT_EQ ((std::vector<int32>{view->rowOf (a), view->rowOf (b), view->rowOf (c), view->rowOf (d)}),
	           (std::vector<int32>{0, 1, 0, 0}));
	EXPECT_EQ ((std::vector<bool>{view->hidesLabel (a), view->hidesLabel (b), view->hidesLabel (c), view->hidesLabel (d)}),
	           (std::vector<bool>{true, false, false, false}));
	ASSERT_NE (view->laidOutLabel (d), nullptr);
	EXPECT_EQ (*view->laidOutLabel (d), String (u"4"));

	// Three rows: every label fits, none hides.
	view->layoutRows (nullptr, 5 + 3 * PMarkerTrackView::labelRowHeight ());
	EXPECT_EQ (view->countLabelLayouts (), 1);
	EXPECT_EQ (view->countRowLayouts (), 2);
	EXPECT_FALSE (view->hidesLabel (a));

	// Zooming out lays the rows out again over the same labels; a change of
	// the model (a rename, one undo step) makes the labels again.
	scale->setUnitsPerPixel (0.2);
	view->layoutRows (nullptr, twoRows);
	EXPECT_EQ (view->countLabelLayouts (), 1);
	EXPECT_EQ (view->countRowLayouts (), 3);
	{
		MCommandPreparer preparer (p.root.get ());
		preparer.addCommand (new MRenameCommand (d, u"Bridge", p.track->getChildNode ()));
		ASSERT_TRUE (preparer.commit (u"Rename"));
	}
	view->layoutRows (nullptr, twoRows);
	EXPECT_EQ (view->countLabelLayouts (), 2);
	EXPECT_EQ (*view->laidOutLabel (d), String (u"4: Bridge"));
	ASSERT_TRUE (p.root->getActionProcessor ()->undo ());
	view->layoutRows (nullptr, twoRows);
	EXPECT_EQ (*view->laidOutLabel (d), String (u"4"));
}

// Scripted double clicks with the select tool: on a pennant the marker
// alone is selected; on empty space of the row the events of the stretch
// between the markers around it (the marker that opens it included).
TEST (PMarkerTrackView, DoubleClicksSelectTheMarkerOrTheStretchBetweenMarkers)
{
	trackrowtest::RowAreaRig<MarkerRowProject> rig (u"Markers");
	MMarkerEvent* a = rig.position (4., 1, u"A");
	MMarkerEvent* b = rig.position (12., 2, u"B");
	MMarkerEvent* verse = rig.cycle (16., 22., 3, u"Verse");
	rig.openArea ();
	a->setSelected (true);
	URect flag;
	ASSERT_TRUE (rig.area->getEventRect (b, rig.context.get (), flag));
	rig.doubleClickAt (flag.left + 2, flag.top + 3);
	EXPECT_TRUE (b->isSelected ());
	EXPECT_FALSE (a->isSelected ()) << "the marker alone";
	ASSERT_TRUE (rig.area->getEventRect (verse, rig.context.get (), flag));
	rig.doubleClickAt (flag.left + 2, flag.top + 3);
	EXPECT_TRUE (verse->isSelected ());
	EXPECT_FALSE (b->isSelected ());

	GSelection* selection = rig.area->getSelection ();
	ASSERT_TRUE (selection);
	selection->removeAll ();
	rig.doubleClickAt (rig.area->pixelAt (8.), rig.rowTop + rig.rowHeight - 3);
	EXPECT_TRUE (selection->contains (a)) << "the stretch from A (4 s) to B (12 s)";
	EXPECT_FALSE (selection->contains (b));
	EXPECT_FALSE (selection->contains (verse));
}

// A marker stepper counts every marker (mode 0) or the cycle markers only;
// setting it selects the marker at the index; its text names the marker
// (unnamed: "Marker n" / "Cycle Marker n") with its start, a cycle
// marker's end only in the cycle and zoom modes; switched off it only
// stores the index.
TEST (PMarkerSetValue, StepsThroughItsKindOfMarkersAndSelectsTheOneSet)
{
	MarkerRowProject p;
	MMarkerEvent* a = p.position (1., 1);
	MMarkerEvent* b = p.position (2., 2);
	MMarkerEvent* verse = p.cycle (3., 6., 3);
	auto every = adoptPtr (new PMarkerSetValue (p.track, PMarkerSetValue::kLocate));
	auto cycles = adoptPtr (new PMarkerSetValue (p.track, PMarkerSetValue::kSetCycle));
	auto none = adoptPtr (new PMarkerSetValue (nullptr, PMarkerSetValue::kLocate));
	EXPECT_EQ (every->getMax (), 2);
	EXPECT_EQ (cycles->getMax (), 0);
	EXPECT_EQ (none->getMax (), -2);

	cycles->setValue (0);
	EXPECT_TRUE (verse->isSelected ());
	every->setValue (1);
	EXPECT_TRUE (b->isSelected ());
	EXPECT_FALSE (verse->isSelected ()) << "the marker set is selected alone";

	String text;
	every->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()).substr (0, 9), u"Marker 2\t");
	cycles->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()).substr (0, 15), u"Cycle Marker 3\t");
	EXPECT_NE (std::u16string (text.text16 ()).find (u" - "), std::u16string::npos);
	every->setValue (2);
	every->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()).find (u" - "), std::u16string::npos) << "mode 0 leaves the end out";

	every->enableUpdates (false);
	every->setValue (0);
	EXPECT_FALSE (a->isSelected ()) << "switched off: only the index is stored";
	EXPECT_EQ (every->getValue (), 0);
	every->enableUpdates (true);
	every->increment ();
	EXPECT_TRUE (b->isSelected ());
}

// The inspector's step fields follow the track's markers: a marker added
// or removed tells the field (it named nothing until the inspector was
// built again once), and an index past the last marker comes back to it
// without locating anywhere.
TEST (PMarkerTrackController, TheStepFieldsFollowTheMarkers)
{
	MarkerRowProject p;
	p.root->activate (); // a live project tells its nodes' changes
	auto controller = adoptPtr (new PMarkerTrackController (p.track));
	UValue* step = controller->findValue ("stepMarker");
	UValue* cycles = controller->findValue ("stepCycle");
	ASSERT_TRUE (step && cycles);
	auto heard = adoptPtr (new valuetest::Listener);
	step->addDependent (heard.get ());
	auto flush = [&p] {
		p.root->applyPendingUpdates ();
		for (int32 i = 0; i < 4; i++)
			UpdateHandler::instance ()->flushDeferred (nullptr);
	};
	UValue* add = controller->findValue ("newMarker");
	add->setValueAndNotify (1);
	add->setValueAndNotify (1);
	flush ();
	ASSERT_EQ (p.track->countMarkers (), 2);
	EXPECT_FALSE (heard->heard.empty ()) << "the field hears of the new markers";
	String text;
	step->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()).substr (0, 7), u"Marker ");

	step->setValue (1);
	ASSERT_TRUE (p.history ()->undo ());
	flush ();
	EXPECT_EQ (step->getValue (), 0) << "back within the markers left";
	step->toString (text);
	EXPECT_EQ (std::u16string (text.text16 ()).substr (0, 9), u"Marker 1\t");
	EXPECT_EQ (cycles->getValue (), 0) << "no cycle marker: the first place";
	step->removeDependent (heard.get ());
}
