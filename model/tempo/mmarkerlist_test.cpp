#include "model/tempo/mmarkerlist.h"

#include "core/classfactory.h"
#include "core/updatehandler.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "transport/time/ttime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An active root with a marker track in its track list; the shared update
// handler delivers the track's changes to the list.
struct ListRig
{
	UpdateHandler* handler = UpdateHandler::instance ();
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MMarkerTrackEvent> track = IPtr<MMarkerTrackEvent>::adopt (new MMarkerTrackEvent (u"Markers"));

	ListRig ()
	{
		root->activate ();
		root->getTrackList ()->insertChild (track.get ());
		handler->flushDeferred (nullptr);
	}
	~ListRig ()
	{
		root->getTrackList ()->removeChild (track.get ());
		handler->flushDeferred (nullptr);
	}

	MMarkerEvent* add (MMarkerEvent* marker)
	{
		// The node queues its change with the root, whose pass delivers it.
		track->getChildNode ()->insertChild (marker);
		handler->flushDeferred (nullptr);
		return marker;
	}
	MMarkerEvent* position (double at, int32 id) { return add (new MMarkerEvent (at, u"", id)); }
	MMarkerEvent* cycle (double at, double length, int32 id) { return add (new MRangeMarkerEvent (at, length, u"", id)); }
};

struct Observer : IMarkerSelectionObserver
{
	std::vector<IMarkerObject*> heard;
	void selectedMarkerChanged (IMarkerObject* marker) override { heard.push_back (marker); }
};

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
	list->setObserver (&observer);
	ASSERT_EQ (observer.heard.size (), 1u);
	EXPECT_EQ (observer.heard.back (), nullptr); // empty track, nothing selected
	EXPECT_EQ (list->getFirstSelected (), -1);

	MMarkerEvent* a = rig.position (1., 1);
	MMarkerEvent* range = rig.cycle (2., 3., 1);
	MMarkerEvent* c = rig.position (4., 2);
	EXPECT_EQ (entriesOf (*list), (std::vector<MMarkerEvent*> {a, range, c}));

	list->selectOnly (2);
	EXPECT_EQ (observer.heard.back (), static_cast<IMarkerObject*> (c));
	// A marker inserted before the selected one: the selection follows it.
	MMarkerEvent* first = rig.position (0.5, 3);
	EXPECT_EQ (list->getFirstSelected (), 3);
	EXPECT_EQ (list->at (3), c);
	EXPECT_TRUE (c->hasAttribute (FilteredMarkerList::kSelectionMarkKey)); // only the selected carry the mark
	EXPECT_FALSE (a->hasAttribute (FilteredMarkerList::kSelectionMarkKey));

	struct Case
	{
		int32 filter;
		std::vector<MMarkerEvent*> entries;
		int32 selected;
	};
	// Switching keeps the selection of markers that stay visible.
	for (const Case& k : {Case {FilteredMarkerList::kPositionMarkers, {first, a, c}, 2},
	                      Case {FilteredMarkerList::kCycleMarkers, {range}, -1},
	                      Case {FilteredMarkerList::kAllMarkers, {first, a, range, c}, -1}})
	{
		list->setTypeFilter (k.filter);
		EXPECT_EQ (entriesOf (*list), k.entries) << k.filter;
		EXPECT_EQ (list->getFirstSelected (), k.selected) << k.filter;
	}

	// Invalid indices change nothing.
	list->selectOnly (1);
	EXPECT_FALSE (list->select (9));
	EXPECT_FALSE (list->deselect (-1));
	list->selectOnly (42);
	EXPECT_EQ (list->getFirstSelected (), 1);
	EXPECT_EQ (list->at (42), nullptr);
	EXPECT_EQ (list->indexOf (nullptr), -1);
	list->select (3);
	CmArray selected;
	list->collectSelected (selected);
	ASSERT_EQ (selected.size (), 2);
	EXPECT_EQ (selected.at (0), a);
	EXPECT_EQ (selected.at (1), c);

	// While an event is dragged the list waits for the next change.
	rig.root->setDragging (true);
	MMarkerEvent* late = rig.position (9., 4);
	EXPECT_FALSE (list->contains (late));
	rig.root->setDragging (false);
	rig.position (10., 5);
	EXPECT_TRUE (list->contains (late));
	list->setObserver (nullptr);
}

TEST (FilteredMarkerList, FindsTheMarkerAtATimeWithinAMillisecond)
{
	ListRig rig;
	MMarkerEvent* a = rig.position (1., 1);
	MMarkerEvent* b = rig.position (1.0008, 2);
	MMarkerEvent* c = rig.position (2., 3);
	FilteredMarkerList list (rig.track.get ());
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
	ASSERT_EQ (made->queryInterface (IMarkerListAccessor::iid, reinterpret_cast<void**> (&accessor)), kResultOk);
	EXPECT_EQ (accessor, static_cast<IMarkerListAccessor*> (&MarkerListAccessor::instance ()));
	EXPECT_TRUE (MarkerListAccessor::instance ().isTypeOf ("FObject"));

	EXPECT_EQ (accessor->getMarkerList (nullptr), nullptr);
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
	EXPECT_FALSE (FCast<MEvent> (copy.get ())->hasAttribute (MarkerListAccessor::kListKey));
}
