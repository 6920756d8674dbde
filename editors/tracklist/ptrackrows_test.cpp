#include "editors/tracklist/editunitfactory.h"
#include "editors/tracklist/paudiotrackview.h"
#include "editors/tracklist/pdevicetrackview.h"
#include "editors/tracklist/pfoldertrackview.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/trackrowtestsupport.h"

#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/timeviewmodel.h"
#include "framework/edit/gtool.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "core/fmessage.h"
#include "model/commands/commandtestsupport.h"
#include "model/tracks/mdevicetrack.h"
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include "framework/actions/gactionprocessor.h"

using namespace commandtest;

namespace {

/** Tracks A and B, a device track G, then folder F holding C. The device
 * and folder kinds' factories are registered while it lives. */
struct RowsProject : Project
{
	RowsProject ()
	{
		EXPECT_TRUE (DeviceTrackEditUnitFactory::registerComponent ());
		EXPECT_TRUE (FolderTrackEditUnitFactory::registerComponent ());
		device = new MDeviceTrackEvent (root.get (), MTrackConnection (), MDeviceTrackEvent::kGroup);
		EXPECT_TRUE (root->getTrackList ()->insertChild (device));
		folder = new MFolderTrack (root.get (), u"F");
		EXPECT_TRUE (root->getTrackList ()->insertChild (folder));
		auto node = IPtr<MListNode>::adopt (new MListNode (u"C"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		child = new MTrackEvent (node.get (), record.get ());
		EXPECT_TRUE (folder->getChildNode ()->insertChild (child));
		list = adoptPtr (new PTrackList (root.get (), -1));
	}
	~RowsProject ()
	{
		list = nullptr;
		FComponentRegistry* registry = FComponentRegistry::instance ();
		for (MEvent* track : {static_cast<MEvent*> (device), static_cast<MEvent*> (folder)})
			while (FComponentDescription* made = registry->findForObject (track, "EditUnit Factory"))
				registry->removeById (reinterpret_cast<const char*> (made->getClassId ().toTUID ()));
	}
	/** A take of 4 seconds at 2 s on the folder's child track. */
	MAudioEvent* childTake ()
	{
		auto* take = put (child, new MAudioEvent);
		take->setStart (2.);  // seconds
		take->setLength (4.); // seconds on a plain track
		return take;
	}
	/** The list's track area on the child's context at 10 pixels a second,
	 * laid out. */
	IPtr<PTrackViewList> makeArea ()
	{
		areaContext = IPtr<MEditContext>::adopt (root->createEditContext (child, false));
		auto area = adoptPtr (new PTrackViewList (list.get (), areaContext.get ()));
		scale = adoptPtr (new PTimeScale);
		scale->setEnd (TTime (secondsDomain, 100.));
		scale->setUnitsPerPixel (0.1);
		area->setTimeScale (scale.get ());
		list->relayout ();
		return area;
	}
	MDeviceTrackEvent* device = nullptr;
	MFolderTrack* folder = nullptr;
	MTrackEvent* child = nullptr;
	IPtr<PTrackList> list;
	IPtr<MEditContext> areaContext;
	IPtr<PTimeScale> scale;
};

} // namespace

TEST (EditUnitFactory, EachKindGetsItsFactoryRowAndEditStates)
{
	RowsProject p;
	struct Case
	{
		MEvent* track;
		const char8* factory; ///< null: none
		const char8* row;
		bool editor;
	} cases[] = {
	    {p.trackA, nullptr, nullptr, true},
	    {p.device, "DeviceTrackEditUnitFactory", "PDeviceTrackView", false},
	    {p.folder, "FolderTrackEditUnitFactory", "PFolderTrackView", false},
	};
	auto area = adoptPtr (new PTrackViewList (p.list.get (), nullptr));
	for (const Case& c : cases)
	{
		PTrackListEntry* entry = p.list->findEntry (c.track);
		ASSERT_NE (entry, nullptr);
		EditUnitFactory* factory = entry->getEditUnitFactory ();
		EXPECT_EQ (std::string (factory ? factory->getClassName () : "none"), std::string (c.factory ? c.factory : "none"));
		if (c.row)
		{
			EXPECT_EQ (IPtr<MTimeView>::adopt (factory->getTrackView ()), nullptr) << "none before an area asks";
			auto* row = dynamic_cast<PTrackView*> (factory->getEditUnit (false, area.get ()));
			ASSERT_NE (row, nullptr);
			EXPECT_TRUE (row->isA (c.row));
			EXPECT_EQ (factory->getEditUnit (false, area.get ()), static_cast<MEditUnit*> (row)) << "built once";
			EXPECT_EQ (factory->getEditUnit (true, area.get ()), nullptr);
			EXPECT_EQ (row->getTrack (), c.track);
			EXPECT_EQ (row->getArea (), area.get ());
		}
		// Without an in-place editor the row stays.
		EXPECT_EQ (entry->setEditState (1), c.editor) << (c.row ? c.row : "plain");
		EXPECT_EQ (entry->getEditState (), c.editor ? 1 : 0);
	}
	EXPECT_EQ (EditUnitFactory::createFor (nullptr), nullptr);
}

TEST (PDeviceTrackController, KindsAndDeviceValuesWithoutADevice)
{
	RowsProject p;
	auto controller = adoptPtr (new PDeviceTrackController (p.device));
	struct Case
	{
		const char8* condition;
		bool answer;
	} cases[] = {
	    {"fixedName", true},      {"isGroupTrack", true},  {"isFxTrack", false}, {"isIBusTrack", false},
	    {"isOBusTrack", false},   {"toggleType", false},   {"isMixerChannel", false},
	    {"hasSomething", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ (controller->testCondition (c.condition), c.answer) << c.condition;
	p.device->setDeviceKind (MDeviceTrackEvent::kEffect);
	EXPECT_TRUE (controller->testCondition ("isFxTrack"));
	EXPECT_FALSE (controller->testCondition ("isGroupTrack"));

	// "showAutomation" is never a value; a device value bound before the
	// device exists is a proxy without source, the same one each time.
	EXPECT_EQ (controller->findValue ("showAutomation"), nullptr);
	ASSERT_NE (controller->findValue ("name"), nullptr);
	UValue* volume = controller->findValue ("volume");
	ASSERT_NE (volume, nullptr);
	EXPECT_EQ (controller->findValue ("volume"), volume);
	EXPECT_EQ (controller->findValue ("showAutomation"), nullptr) << "still none after others";
	controller->rebindDeviceValues (); // no device: stays unbound
}

TEST (PFolderTrackView, BandsShareTheRowAndAreNeverLowerThanThree)
{
	struct Case
	{
		int32 top, height, index, count;
		int32 bandTop, bandBottom;
	} cases[] = {
	    {0, 36, 0, 3, 5, 13},   {0, 36, 1, 3, 15, 23}, {0, 36, 2, 3, 25, 33},
	    {100, 36, 0, 1, 105, 133}, {0, 10, 0, 5, 5, 8}, {0, 10, 4, 5, 8, 11},
	};
	for (const Case& c : cases)
	{
		int32 top = 0, bottom = 0;
		PFolderTrackView::bandOf (c.top, c.height, c.index, c.count, top, bottom);
		EXPECT_EQ (top, c.bandTop) << c.height << "/" << c.count << " band " << c.index;
		EXPECT_EQ (bottom, c.bandBottom) << c.height << "/" << c.count << " band " << c.index;
	}
}

TEST (PFolderTrackControls, MenuChoosesWhenFoldersShowTheirData)
{
	RowsProject p;
	const int32 modeBefore = MFolderTrack::getFolderDataMode ();
	auto controller = adoptPtr (new PTrackController (p.folder));
	auto header = adoptPtr (new PFolderTrackControls (nullptr, controller.get ()));
	header->setEntry (p.list->findEntry (p.folder));
	for (int32 mode : {1, 2, 0})
	{
		auto menu = adoptPtr (new UMenu);
		auto open = adoptPtr (new FMessage ("ContextMenu"));
		open->setObject ("Menu", static_cast<CmObject*> (menu.get ()), false);
		EXPECT_EQ (header->handleMessage (open.get ()), 2);
		ASSERT_GT (menu->countItems (), 2);
		UMenuItem* last = menu->getItem (menu->countItems () - 1);
		UMenu* modes = last ? last->getSubMenu () : nullptr;
		ASSERT_NE (modes, nullptr);
		EXPECT_EQ (modes->getTitle (), String (u"Show Data on Folder Tracks"));
		ASSERT_EQ (modes->countItems (), 3);
		for (int32 i = 0; i < 3; i++)
		{
			EXPECT_EQ (modes->getItem (i)->isChecked (), i == MFolderTrack::getFolderDataMode ()) << i;
			EXPECT_TRUE (modes->getItem (i)->updateEnabled ()) << "each mode can be chosen: " << i;
		}

		auto select = adoptPtr (new FMessage ("MenuSelect"));
		select->setInt ("Tag", PFolderTrackControls::kFirstModeTag + mode);
		EXPECT_EQ (header->handleMessage (select.get ()), 1);
		EXPECT_EQ (MFolderTrack::getFolderDataMode (), mode);
	}
	header->setEntry (nullptr);
	MFolderTrack::setFolderDataMode (modeBefore);
}

// The rows drawn over the area's grid: the folder's data row shows the
// child's take as a bar in its band at the take's time (nothing with the
// data hidden, nothing of a take that went), the device track without its
// device a filled row, a plain track nothing.
TEST (PFolderTrackView, TheDataRowDrawsTheChildrensEventsInTheirBands)
{
	RowsProject p;
	const int32 modeBefore = MFolderTrack::getFolderDataMode ();
	MFolderTrack::setFolderDataMode (0);
	MAudioEvent* take = p.childTake ();
	auto area = p.makeArea ();
	ASSERT_TRUE (p.areaContext);
	int32 top = 0, height = 0;
	ASSERT_TRUE (area->getTrackRow (p.folder, top, height));
	int32 bandTop = 0, bandBottom = 0;
	PFolderTrackView::bandOf (top, height, 0, 1, bandTop, bandBottom);
	int32 left = 0, right = 0;
	ASSERT_TRUE (area->forEachEventSpan (p.child, [&] (MEvent*, MEditContext*, int32 l, int32 r) {
		left = l;
		right = r;
	}));
	ASSERT_LT (left + 4, right);
	ASSERT_GE (left, 4) << left << " " << right << " " << top << " " << height;
	ASSERT_LT (right + 4, 600) << left << " " << right;
	const int32 width = 600, tall = top + height + 10;
	auto bitmap = adoptPtr (new UBitmap (UPoint (width, tall), 0));
	area->setFrame (URect (0, 0, width, tall), false); // the port clips to the view
	auto draw = [&] {
		return trackrowtest::offscreenPixels (*area, *bitmap, [&] {
			UDrawPort port (area.get ());
			port.setBrush (UBrush (UColor (0xFF000000u)));
			port.drawRect (URect (0, 0, width, tall));
			area->drawOverlay (port, URect (0, 0, width, tall));
		});
	};
	const int32 midX = (left + right) / 2, midY = (bandTop + bandBottom) / 2;
	auto lit = [&] (const std::vector<uint32>& pixels, int32 x, int32 y) {
		return (pixels[size_t (y * width + x)] & 0x00FFFFFFu) != 0;
	};
	std::vector<uint32> shown = draw ();
	EXPECT_TRUE (lit (shown, midX, midY)) << "the take's bar in the child's band";
	EXPECT_FALSE (lit (shown, left - 3, midY)) << "nothing before the take";
	EXPECT_FALSE (lit (shown, right + 3, midY)) << "nothing after it";
	EXPECT_FALSE (lit (shown, midX, top + 1)) << "nothing above the band";
	// The device track's record has no device: its row is filled.
	int32 deviceTop = 0, deviceHeight = 0;
	ASSERT_TRUE (area->getTrackRow (p.device, deviceTop, deviceHeight));
	EXPECT_TRUE (lit (shown, 5, deviceTop + deviceHeight / 2)) << "the device track's row without its device";
	EXPECT_FALSE (lit (shown, 5, 2)) << "a plain track's row keeps the grid";

	MFolderTrack::setFolderDataMode (1); // "Never Show Data"
	EXPECT_FALSE (lit (draw (), midX, midY));
	MFolderTrack::setFolderDataMode (0);
	// The child's take removed: read at the drawing, nothing of it stays.
	ASSERT_TRUE (p.child->getChildNode ()->removeChild (take));
	auto gone = IPtr<MEvent>::adopt (take); // the list hands its reference back
	EXPECT_FALSE (lit (draw (), midX, midY)) << "the gone take is not drawn";

	// The edit-group mark shades the folder's row in stripes while edit
	// groups are on.
	struct Groups : UApplication
	{
		Groups () : UApplication (1, "Rows") {}
	};
	auto groups = adoptPtr (new Groups);
	const UFeature featureOn[] = {{"EDIT_GROUPS", 1.f}};
	groups->setFeatures (featureOn, 1);
	MFolderTrack::setFolderDataMode (1);
	auto stripes = [&] (const std::vector<uint32>& pixels) {
		int32 count = 0;
		for (int32 x = 0; x < 64; x++)
			count += lit (pixels, x, top + height / 2) ? 1 : 0;
		return count;
	};
	EXPECT_EQ (stripes (draw ()), 0) << "no mark, no shading";
	p.folder->setEditGroup (true);
	const int32 striped = stripes (draw ());
	EXPECT_GE (striped, 64 / PFolderTrackView::kEditGroupStride - 1);
	EXPECT_LT (striped, 64 / 2) << "stripes, not a fill";
	MFolderTrack::setFolderDataMode (0);
	area->setTimeScale (nullptr);
	area = nullptr;
	MFolderTrack::setFolderDataMode (modeBefore);
}

// The folder row's block stands for its child's take: the editor
// constructor gives an edit context per member, the first drawing keeps
// the block's start, and a split click inside the block splits the take
// (strictly inside only) as one undo step.
TEST (PFolderTrackView, ABlockSplitsItsMembersAndHandsTheirContexts)
{
	RowsProject p;
	const int32 modeBefore = MFolderTrack::getFolderDataMode ();
	MFolderTrack::setFolderDataMode (0);
	MAudioEvent* take = p.childTake ();
	auto area = p.makeArea ();
	PTrackListEntry* entry = p.list->findEntry (p.folder);
	ASSERT_NE (entry, nullptr);
	auto* row = dynamic_cast<PFolderTrackView*> (entry->getEditUnitFactory ()->getEditUnit (false, area.get ()));
	ASSERT_NE (row, nullptr);
	auto* image = FCast<MFolderDataImage> (row->getEventImage ());
	ASSERT_NE (image, nullptr);
	MFolderDataTrack* data = row->getDataTrack ();
	ASSERT_NE (data, nullptr);
	ASSERT_EQ (data->getChildNode ()->countChildren (), 1);
	auto* block = FCast<MFolderDataEvent> (data->getChildNode ()->childAt (0));
	ASSERT_NE (block, nullptr);

	MFolderEditorConstructor constructor;
	EXPECT_TRUE (constructor.canEdit (block));
	EXPECT_FALSE (constructor.canEdit (take));
	CmArray blocks;
	blocks.add (block);
	CmArray contexts;
	contexts.ownership = CmContainer::kOwns;
	EXPECT_TRUE (constructor.collectEditContexts (blocks, blocks, contexts));
	ASSERT_EQ (contexts.size (), 1);
	EXPECT_EQ (FCast<MEditContext> (contexts.at (0))->getContainer (), take);
	CmArray none;
	EXPECT_FALSE (constructor.collectEditContexts (blocks, none, contexts)) << "nothing accepted";

	{
		UDrawPort port (area.get ());
		image->draw (block, row->getDataContext (), port, URect (20, 0, 60, 40), URect (0, 0, 600, 40),
		             URect (0, 0, 600, 40));
	}
	EXPECT_TRUE (block->hasAttribute (MFolderDataImage::kFirstStartKey));

	// At the take's start nothing splits; inside it one step splits it.
	const int32 steps = p.history ()->countUndoSteps ();
	EXPECT_FALSE (image->splitAt (block, row->getDataContext (), UPoint (20, 5), false, false, false));
	EXPECT_EQ (p.child->getChildNode ()->countChildren (), 1);
	EXPECT_TRUE (image->splitAt (block, row->getDataContext (), UPoint (40, 5), false, false, false));
	EXPECT_EQ (p.child->getChildNode ()->countChildren (), 2);
	EXPECT_EQ (p.history ()->countUndoSteps (), steps + 1);
	area->setTimeScale (nullptr);
	area = nullptr;
	MFolderTrack::setFolderDataMode (modeBefore);
}

TEST (PTrackView, TheAreaReachesEachRowThroughItsEditUnitFace)
{
	RowsProject p;
	MAudioEvent* take = p.childTake ();
	auto area = p.makeArea ();
	struct Case
	{
		MEvent* track;
		bool marked; ///< drawn in the overlap order
	} cases[] = {{p.device, false}, {p.folder, true}};
	for (const Case& c : cases)
	{
		EditUnitFactory* factory = p.list->findEntry (c.track)->getEditUnitFactory ();
		ASSERT_NE (factory, nullptr);
		auto* row = dynamic_cast<PTrackView*> (factory->getEditUnit (false, area.get ()));
		ASSERT_NE (row, nullptr);
		IEditUnit* unit = PTrackView::unitOf (row);
		ASSERT_NE (unit, nullptr);
		EXPECT_EQ (unit->getUnitTimeView (), static_cast<MTimeView*> (row));
		EXPECT_EQ (unit->isUnitMarked (), c.marked);
		EXPECT_EQ (unit->getUnitIndexBase (), -1);
		int32 index = 7, y = 7;
		EXPECT_EQ (unit->getUnitRange (12, index), 0);
		EXPECT_EQ (unit->getUnitSubRange (3, y), 0);
		EXPECT_EQ (index + y, 0);
		EXPECT_TRUE (unit->isTrackUnit ());
		EXPECT_TRUE (unit->canBeDropTarget ());
		for (int32 which = 1; which <= 5; which++)
			EXPECT_EQ (unit->getRelatedUnit (which), nullptr);
		EXPECT_EQ (unit->getUnitExtra (), nullptr);
		// The options the kinds read are kept in the view's flags.
		unit->setOption8000 (true);
		unit->setOption10000 (true);
		unit->setSelectionShown (false);
		EXPECT_TRUE (row->hasRowOption (0x8000) && row->hasRowOption (0x10000));
		EXPECT_FALSE (row->hasRowOption (MTimeView::kSelectionShown));
		unit->setOption8000 (false);
		unit->setSelectionShown (true);
		EXPECT_FALSE (row->hasRowOption (0x8000));
		EXPECT_TRUE (row->hasRowOption (MTimeView::kSelectionShown));
	}
	// A row's events: from the first start to the last end of the context
	// the area shows it with; none without events.
	auto* row = dynamic_cast<PTrackView*> (p.list->findEntry (p.device)->getEditUnitFactory ()->getEditUnit (false, area.get ()));
	IEditUnit* unit = PTrackView::unitOf (row);
	double start = -1., end = -1.;
	row->setRowContext (p.areaContext.get ());
	EXPECT_TRUE (unit->containsUnitContext (p.areaContext.get ()));
	EXPECT_EQ (unit->getUnitContext (), p.areaContext.get ());
	auto* later = p.put (p.child, new MAudioEvent);
	later->setStart (10.);
	later->setLength (1.);
	ASSERT_TRUE (unit->getEventsRange (start, end));
	EXPECT_DOUBLE_EQ (start, p.areaContext->getGlobalStart (take));
	EXPECT_DOUBLE_EQ (end, p.areaContext->getGlobalEnd (later));
	// Removing hands the list's references back.
	for (MEvent* gone : {static_cast<MEvent*> (later), static_cast<MEvent*> (take)})
		if (p.child->getChildNode ()->removeChild (gone))
			gone->release ();
	start = end = -1.;
	EXPECT_FALSE (unit->getEventsRange (start, end));
	EXPECT_EQ (start, -1.);
	row->setRowContext (nullptr);
	EXPECT_EQ (PTrackView::unitOf (nullptr), nullptr);
}

// A row lies outside the view tree (the area draws it): without a tool of
// its own it takes the area's, so a selected take on it shows the size
// handles of the tool the area's presses use (the rows once showed none).
TEST (PTrackView, TheAreasToolDecidesTheZonesOfTheRowsEvents)
{
	RowsProject p;
	MAudioEvent* take = p.childTake ();
	auto area = p.makeArea ();
	auto* audio = new MAudioTrackEvent (p.root.get (), MTrackConnection (), u"Audio");
	ASSERT_TRUE (p.root->getTrackList ()->insertChild (audio));
	auto row = adoptPtr (new PAudioTrackView (audio, area.get ()));
	ASSERT_NE (row->getEventImage (), nullptr);
	row->setRowContext (p.areaContext.get ());
	take->setSelected (true);
	auto handles = [&] {
		MEventDrawState state (take, p.areaContext.get (), row->getEventImage ());
		const URect rect (10, 1, 50, 39);
		prepareEventDrawState (state, MEventImageScheme::getInstance (), rect, rect, rect);
		return state.has (MEventDrawState::kSizeHandles);
	};
	EXPECT_EQ (row->getTool (), nullptr);
	EXPECT_FALSE (handles ());

	auto sizing = IPtr<GTool>::adopt (new GTool);
	sizing->setToolFlags (timeviewmodel::kToolSizesEvents);
	area->setTool (sizing.get ());
	EXPECT_EQ (row->getTool (), sizing.get ());
	EXPECT_TRUE (handles ());
	// A tool of the row's own wins.
	auto plain = IPtr<GTool>::adopt (new GTool);
	row->setTool (plain.get ());
	EXPECT_EQ (row->getTool (), plain.get ());
	EXPECT_FALSE (handles ());
	row->setTool (nullptr);
	area->setTool (nullptr);
	row->setArea (nullptr);
}

// Zoomed in far, the area's pixels run past 30,000 (a 4 s take at 10,000
// pixels a second ends at 60,000): the rows reach as far as the scale does,
// so a take there is drawn and hit wherever it lies (the rows once ended at
// 30,000, and a take right of that vanished from the window).
TEST (PTrackViewList, ATakeFarAlongAZoomedInScaleLiesInItsRowAndIsHit)
{
	RowsProject p;
	MAudioEvent* take = p.childTake (); // 2 to 6 s
	auto area = p.makeArea ();
	p.scale->setUnitsPerPixel (0.0001);
	const int32 count = area->countViewContexts ();
	int32 row = -1;
	for (int32 i = 0; i < count; i++)
		if (area->getViewContextAt (i)->getTrackEvent () == p.child)
			row = i;
	ASSERT_GE (row, 0);
	URect rowRect, takeRect;
	ASSERT_TRUE (area->getViewContextRect (row, rowRect));
	ASSERT_TRUE (area->getEventRect (take, area->getViewContextAt (row), takeRect));
	EXPECT_EQ (takeRect.left, 20000);
	EXPECT_EQ (takeRect.right, 60000);
	for (const int32 x : {20001, 29999, 30001, 45000, 59999})
	{
		SCOPED_TRACE (x);
		EXPECT_TRUE (rowRect.left <= x && x <= rowRect.right);
		MEvent* event = nullptr;
		MContext* context = nullptr;
		EXPECT_TRUE (area->findEventsAt (UPoint (x, (rowRect.top + rowRect.bottom) / 2), event, context));
		EXPECT_EQ (event, take);
	}
}
