/*
 * Drives the filtered marker list through a real root, marker track and update handler, and
 * compares by pointer what it lists, selects and finds. Track changes are delivered when the
 * handler's deferred queue is flushed, so ListRig flushes after each insertion and the tests flush
 * again after a move or an undo. SortRig builds on ListRig with six markers and works out each
 * column's order with std::sort as the yardstick. A list fetched through the accessor is shared by
 * its track, so filter, sort order and observer carry over from one step of a test to the next.
 */
#include "model/tempo/mmarkerlist.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fvariant.h"
#include "framework/actions/gactionprocessor.h"
#include "model/tempo/pmarkerattributes.h"
#include "ui/controls/ucolumnlist.h"
#include "core/updatehandler.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An active root with a marker track in its track list; the shared update
// handler delivers the track's changes to the list.
struct ListRig
{
	UpdateHandler* handler = UpdateHandler::instance ();
	// Members are destroyed in reverse order, so the rig drops its track reference before its root
	// reference.
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));

	ListRig ()
	{
		// The root is activated before the track goes in; the flush then empties the queue, so
		// that a test starts from a settled state.
		root->activate ();
		root->getTrackList ()->insertChild (track.get ());
		handler->flushDeferred (nullptr);
	}
	~ListRig ()
	{
		// The track is taken out and the queue flushed while the root is still held; the members
		// are released only after this body.
		root->getTrackList ()->removeChild (track.get ());
		handler->flushDeferred (nullptr);
	}

	// Inserts and flushes in one step, so a list on the track is current on return unless the root
	// is dragging. The pointer comes back for comparisons; the tests do not release it.
	MMarkerEvent* add (MMarkerEvent* marker)
	{
		// The node queues its change with the root, whose pass delivers it.
		track->getChildNode ()->insertChild (marker);
		handler->flushDeferred (nullptr);
		return marker;
	}
	// A position marker is the base class without a length, a cycle marker the range class with
	// one. The two kinds number their IDs separately, which lets a test give ID 1 to one of each.
	MMarkerEvent* position (double at, int32 id) { return add (new MMarkerEvent (at, u"", id)); }
	MMarkerEvent* cycle (double at, double length, int32 id) { return add (new MRangeMarkerEvent (at, length, u"", id)); }
};

// Keeps each notification in order, null included, so a test can check how often the list reported
// as well as what.
struct Observer : IMarkerSelectionObserver
{
	std::vector<IMarkerObject*> heard;
	void selectedMarkerChanged (IMarkerObject* marker) override { heard.push_back (marker); }
};

// A snapshot in list order: one comparison then checks content, order and count together.
std::vector<MMarkerEvent*> entriesOf (const FilteredMarkerList& list)
{
	std::vector<MMarkerEvent*> out;
	for (int32 i = 0; i < list.count (); i++)
		out.push_back (list.at (i));
	return out;
}

} // namespace

TEST (FilteredMarkerList, ListsFiltersAndKeepsTheSelectionOnTheSameMarkers)
{
	ListRig rig;
	FilteredMarkerList* list = MarkerListAccessor::getFilteredList (rig.track.get ());
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (MarkerListAccessor::getFilteredList (rig.track.get ()), list); // shared, kept on the track
	Observer observer;
	// Setting an observer reports the current selection at once, hence exactly one entry before
	// any marker exists.
	list->setObserver (&observer);
	ASSERT_EQ (observer.heard.size (), 1u);
	EXPECT_EQ (observer.heard.back (), nullptr); // empty track, nothing selected
	EXPECT_EQ (list->getFirstSelected (), -1);

	MMarkerEvent* a = rig.position (1., 1);
	MMarkerEvent* range = rig.cycle (2., 3., 1);
	MMarkerEvent* c = rig.position (4., 2);
	EXPECT_EQ (entriesOf (*list), (std::vector<MMarkerEvent*> {a, range, c}));

	// The list is a, range, c at this point, so index 2 is c.
	list->selectOnly (2);
	EXPECT_EQ (observer.heard.back (), static_cast<IMarkerObject*> (c));
	// A marker inserted before the selected one: the selection follows it.
	MMarkerEvent* first = rig.position (0.5, 3);
	// The starts are now 0.5, 1, 2 and 4, so c has moved from index 2 to index 3.
	EXPECT_EQ (list->getFirstSelected (), 3);
	EXPECT_EQ (list->at (3), c);
	EXPECT_TRUE (c->hasAttribute (FilteredMarkerList::kSelectionMarkKey)); // only the selected carry the mark
	EXPECT_FALSE (a->hasAttribute (FilteredMarkerList::kSelectionMarkKey));

	// The rows run in sequence on the same list. With c selected, the position filter lists first,
	// a, c and the selection sits at 2. The cycle filter hides c, which drops its selection for
	// good: the later rows list c again but expect -1.
	struct Case
	{
		int32 filter;
		std::vector<MMarkerEvent*> entries;
		int32 selected;
	};
	// Switching keeps the selection of markers that stay visible.
	for (const Case& k : {Case {FilteredMarkerList::kPositionMarkers, {first, a, c}, 2},
	                      Case {FilteredMarkerList::kCycleMarkers, {range}, -1},
	                      Case {FilteredMarkerList::kAllMarkers, {first, a, range, c}, -1},
	                      Case {7, {first, a, range, c}, -1}})
	{
		list->setTypeFilter (k.filter);
		EXPECT_EQ (entriesOf (*list), k.entries) << k.filter;
		EXPECT_EQ (list->getFirstSelected (), k.selected) << k.filter;
	}
	EXPECT_EQ (list->getTypeFilter (), FilteredMarkerList::kAllMarkers) << "an unknown kind shows all";
	// A copy filters as its original does.
	list->setTypeFilter (FilteredMarkerList::kCycleMarkers);
	// The copy gets its own rebuild before it is read; with the cycle filter carried over it holds
	// just the range marker.
	auto copy = adoptPtr (new FilteredMarkerList (*list));
	copy->rebuild ();
	EXPECT_EQ (entriesOf (*copy), (std::vector<MMarkerEvent*> {range}));
	list->setTypeFilter (FilteredMarkerList::kAllMarkers);

	// Invalid indices change nothing.
	list->selectOnly (1);
	// Four markers are listed, so 9, -1 and 42 are out of range. selectOnly with 42 must not clear
	// the selection of index 1 before it finds the index invalid.
	EXPECT_FALSE (list->select (9));
	EXPECT_FALSE (list->deselect (-1));
	list->selectOnly (42);
	EXPECT_EQ (list->getFirstSelected (), 1);
	EXPECT_EQ (list->at (42), nullptr);
	EXPECT_EQ (list->indexOf (nullptr), -1);
	// select adds to the selection where selectOnly replaces it, so index 1 (a) and index 3 (c)
	// are both collected, in list order.
	list->select (3);
	CmArray selected;
	list->collectSelected (selected);
	ASSERT_EQ (selected.size (), 2);
	EXPECT_EQ (selected.at (0), a);
	EXPECT_EQ (selected.at (1), c);

	// While an event is dragged the list waits for the next change.
	rig.root->setDragging (true);
	// The flush inside position runs while the root is dragging, so the marker is in the track but
	// not yet in the list. The insertion after the drag brings both in.
	MMarkerEvent* late = rig.position (9., 4);
	EXPECT_FALSE (list->contains (late));
	rig.root->setDragging (false);
	rig.position (10., 5);
	EXPECT_TRUE (list->contains (late));
	// The observer lives in this function while the shared list stays with the track, and the rig
	// outlives the observer. It must be unhooked before the rig's destructor changes the track.
	list->setObserver (nullptr);
}

TEST (FilteredMarkerList, FindsTheMarkerAtATimeWithinAMillisecond)
{
	ListRig rig;
	MMarkerEvent* a = rig.position (1., 1);
	MMarkerEvent* b = rig.position (1.0008, 2);
	MMarkerEvent* c = rig.position (2., 3);
	// The markers were inserted before this list was made, so the lookup has to work without any
	// change having been delivered to it.
	FilteredMarkerList list (rig.track.get ());
	// 0.9995 is half a millisecond before a and still finds it. 1.0005 is 0.5 ms past a and only
	// 0.3 ms before b, yet a wins as the first within reach. 1.0013 is 1.3 ms past a, so b is
	// found; 0.5 lies before every marker and gives null.
	struct Case
	{
		double seconds;
		MMarkerEvent* found;
	};
	// Within the tolerance the first marker wins even when the next is nearer;
	// past it, the last marker before the time.
	for (const Case& c : {Case {0.5, nullptr}, Case {0.9995, a}, Case {1., a}, Case {1.0005, a}, Case {1.0013, b},
	                      Case {1.5, b}, Case {2., c}, Case {7., c}})
		EXPECT_EQ (list.findMarkerAt (TTime (secondsDomain, c.seconds)), c.found) << c.seconds;
}

TEST (MarkerListAccessor, ReachesTheListOfTheProjectsActiveMarkerTrack)
{
	ListRig rig;
	IPtr<FUnknown> made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (IMarkerListAccessor::iid));
	ASSERT_TRUE (made);
	IMarkerListAccessor* accessor = nullptr;
	// queryInterface adds a reference that the later release gives back; made holds one of its
	// own.
	ASSERT_EQ (made->queryInterface (IMarkerListAccessor::iid, reinterpret_cast<void**> (&accessor)), kResultOk);
	EXPECT_EQ (accessor, static_cast<IMarkerListAccessor*> (&MarkerListAccessor::instance ()));
	EXPECT_TRUE (MarkerListAccessor::instance ().isTypeOf ("FObject"));

	EXPECT_EQ (accessor->getMarkerList (nullptr), nullptr);
	// The accessor is compared with the list of whichever track the root names as active, first as
	// found and then after setMarkerTrack has named the rig's own.
	auto* active = FCast<MMarkerTrackEvent> (rig.root->getMarkerTrack ());
	ASSERT_NE (active, nullptr);
	EXPECT_EQ (accessor->getMarkerList (static_cast<IProject2*> (rig.root.get ())),
	           static_cast<IMarkerList*> (MarkerListAccessor::getFilteredList (active)));
	rig.root->setMarkerTrack (rig.track.get ());
	EXPECT_EQ (accessor->getMarkerList (static_cast<IProject2*> (rig.root.get ())),
	           static_cast<IMarkerList*> (MarkerListAccessor::getFilteredList (rig.track.get ())));
	accessor->release ();

	// The list is never stored nor copied with its track.
	auto copy = IPtr<CmObject>::adopt (rig.track->clone ());
	// The list hangs on the track as an attribute. A clone that kept the attribute would carry a
	// list belonging to another track.
	EXPECT_FALSE (FCast<MEvent> (copy.get ())->hasAttribute (MarkerListAccessor::kListKey));
}

namespace {

// Markers with distinct starts, IDs of their kind, lengths, names and
// attribute values, so that every column gives one order.
struct SortRig : ListRig
{
	// Initialised in this order after the ListRig base: the settings need the root, and the level
	// attribute needs the settings. The returned string is the key for reading and writing that
	// attribute.
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (root.get ());
	String level {settings->addUserAttribute (u"Level", kMarkerAttributeNumber)};
	std::vector<MMarkerEvent*> markers;

	SortRig ()
	{
		// Length 0 makes a position marker, any other a cycle marker. A null comment, a false
		// recDone and a level of 0 are not stored at all, so the sorts also meet markers without a
		// value.
		struct Row
		{
			double start, length;
			int32 id;
			const char16* name;
			const char16* comment;
			bool recDone;
			double level;
		};
		const Row rows[] = {
		    {4., 0., 2, u"beta", u"zz", true, 3.},       {1., 2.5, 1, u"Alpha", nullptr, false, -1.},
		    {2., 0., 1, u"", u"Door", false, 0.5},      {3., 0.5, 3, u"alpha", u"door", true, 10.},
		    {5., 0., 4, u"Beta", u"", false, 2.},       {0.5, 9., 2, u"gamma", u"Zebra", true, 0.},
		};
		for (const Row& r : rows)
		{
			MMarkerEvent* m = r.length > 0 ? cycle (r.start, r.length, r.id) : position (r.start, r.id);
			// Names and values are set after the insertion was flushed, so the tests call rebuild
			// before they read an order.
			m->setNodeName (r.name);
			if (r.comment)
				setMarkerUserValue (m, "User:STR_MAComment", FVariant (r.comment));
			if (r.recDone)
				setMarkerUserValue (m, "User:BOL_MARecDone", FVariant (int64 (1)));
			if (r.level != 0.)
				setMarkerUserValue (m, level.text8 (), FVariant (r.level));
			markers.push_back (m);
		}
	}
	// The catalogue's defaults group goes with the rig.
	~SortRig () { FDefaultPool::instance ().removeGroup (PMarkerAttributeSettings::kSettingsGroup, 0); }

	// A missing value or one of another kind reads as an empty text. The characters are copied
	// into out before the variant is cleared.
	std::u16string text (MMarkerEvent* m, const char8* id)
	{
		FVariant value;
		std::u16string out;
		if (getMarkerUserValue (m, id, value, settings) && value.kind () == FVariant::kString16)
			out = value.string16;
		value.clear ();
		return out;
	}
	// A missing level reads as 0: the sixth row stores none and sorts between -1 and 0.5.
	double number (MMarkerEvent* m)
	{
		FVariant value;
		double out = 0;
		if (getMarkerUserValue (m, level.text8 (), value, settings) && value.kind () == FVariant::kFloat)
			out = value.floatValue;
		value.clear ();
		return out;
	}
	bool yes (MMarkerEvent* m)
	{
		FVariant value;
		const bool out = getMarkerUserValue (m, "User:BOL_MARecDone", value, settings) && value.intValue != 0;
		value.clear ();
		return out;
	}
	// The order an independent sort by the column's key gives.
	std::vector<MMarkerEvent*> expected (int32 column)
	{
		std::vector<MMarkerEvent*> out = markers;
		// Each branch returns the same tuple type because a lambda has a single return type; slots
		// a column does not need hold constants and cannot affect the order. Column 1 puts the
		// kind before the ID, and column 12 maps a set flag to 0 so that those markers come first.
		auto key = [&] (MMarkerEvent* m) {
			const double start = m->getStart ();
			switch (column)
			{
			case 1: return std::make_tuple (double (m->isZeroLength () ? 0 : 1), double (m->getId ()), std::u16string (), 0.);
			// The rows starting at 1 (length 2.5) and at 3 (length 0.5) both end at 3.5, so the
			// start decides between them.
			case 3: return std::make_tuple (m->getStart () + m->getLength (), start, std::u16string (), 0.);
			case 4: return std::make_tuple (m->getLength (), start, std::u16string (), 0.);
			case 6: return std::make_tuple (0., 0., std::u16string (m->getNodeName ()), start);
			case 7: return std::make_tuple (0., 0., text (m, "User:STR_MAComment"), start);
			case 12: return std::make_tuple (yes (m) ? 0. : 1., start, std::u16string (), 0.);
			case 34: return std::make_tuple (number (m), start, std::u16string (), 0.);
			default: return std::make_tuple (start, 0., std::u16string (), 0.);
			}
		};
		std::sort (out.begin (), out.end (), [&] (MMarkerEvent* a, MMarkerEvent* b) { return key (a) < key (b); });
		return out;
	}
};

} // namespace

TEST (FilteredMarkerList, EveryColumnAndDirectionOrdersAsAnIndependentSort)
{
	SortRig rig;
	FilteredMarkerList* list = MarkerListAccessor::getFilteredList (rig.track.get ());
	UColumnList* columns = rig.settings->getListColumns ();
	ASSERT_EQ (list->getColumns (), columns) << "the catalogue's list columns";
	// Columns 0, 2 and 5 have no case in expected and fall to its default, the start time.
	for (int32 column : {0, 1, 2, 3, 4, 5, 6, 7, 12, 34})
		for (bool descending : {false, true})
		{
			columns->setSortColumn (column);
			// Only the descending bit changes; the other column flags are kept.
			columns->setFlags (descending ? (columns->getFlags () | UColumnList::kDescending)
			                              : (columns->getFlags () & ~UColumnList::kDescending));
			list->rebuild ();
			std::vector<MMarkerEvent*> want = rig.expected (column);
			// Reversing the whole order reverses ties too: in column 4 the zero-length markers at
			// 2, 4 and 5 are expected as 5, 4, 2.
			if (descending)
				std::reverse (want.begin (), want.end ());
			EXPECT_EQ (entriesOf (*list), want) << "column " << column << (descending ? " descending" : "");
		}
	// Sort by ID: every position marker before every cycle marker.
	columns->setSortColumn (1);
	// The loop above ended on a descending pass, so the bit has to be cleared for the ascending
	// checks.
	columns->setFlags (columns->getFlags () & ~UColumnList::kDescending);
	list->rebuild ();
	// Three of the six rows have no length, so they fill indices 0 to 2.
	for (int32 i = 0; i < 3; i++)
		EXPECT_TRUE (list->at (i)->isZeroLength ()) << i;
	// Description: the empty name first, upper case before lower case.
	columns->setSortColumn (6);
	list->rebuild ();
	EXPECT_EQ (String (list->at (0)->getNodeName ()), String (u""));
	EXPECT_EQ (String (list->at (1)->getNodeName ()), String (u"Alpha"));
}

TEST (FilteredMarkerList, TheSelectionStaysOnItsMarkerThroughMovesFiltersAndUndo)
{
	SortRig rig;
	FilteredMarkerList* list = MarkerListAccessor::getFilteredList (rig.track.get ());
	UColumnList* columns = rig.settings->getListColumns ();
	columns->setSortColumn (0);
	list->rebuild ();
	MMarkerEvent* chosen = rig.markers[2]; // ID 1 at 2 s
	list->selectOnly (list->indexOf (chosen));
	// The starts sort as 0.5, 1, 2, 3, 4, 5, which puts the marker at 2 s at index 2.
	ASSERT_EQ (list->indexOf (chosen), 2);
	// Moved past the others: it changes place and stays selected.
	ASSERT_EQ (rig.track->setPositionMarker (1, 8.), 0) << "a move";
	// The position lookup passes over the cycle marker that also has ID 1. The handler's queue and
	// the root's pending updates are both worked off before the list is read; at 8 s the marker
	// then lies past the last other start, 5 s.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (list->indexOf (chosen), list->count () - 1);
	EXPECT_EQ (list->getFirstSelected (), list->indexOf (chosen));
	// Filters keep the selection of the markers that stay listed.
	list->setTypeFilter (FilteredMarkerList::kPositionMarkers);
	EXPECT_EQ (list->at (list->getFirstSelected ()), chosen);
	ASSERT_TRUE (rig.root->getActionProcessor ()->undo ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (list->indexOf (chosen), 0) << "back at 2 s, first of the position markers";
	EXPECT_EQ (list->at (list->getFirstSelected ()), chosen);
}
