// Edit groups and the track area's event selection: partners by span and
// rank, the feature switch, the whole-project mode, the group comparison,
// selections that take partners along, one delivery per pass and the track
// selection following the events.
#include "editors/tracklist/meditgrouphandler.h"
#include "editors/tracklist/pfoldertrackview.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/ptracklistselection.h"

#include "audio/events/maudioevent.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "framework/actions/gaction.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/mcontext.h"
#include "model/context/meditcandidates.h"
#include "model/tracks/mfoldertrack.h"
#include "model/tracks/mlanenode.h"
#include "objects/cmarray.h"
#include "transport/tgtransport.h"
#include "ui/app/uapplication.h"
#include "ui/views/uview.h"

#include <gtest/gtest.h>

#include <vector>

using namespace commandtest;

namespace {

struct SelectionGroupApplication : UApplication
{
	SelectionGroupApplication () : UApplication (1, "Groups") {}
};

/** Folder F (its edit-group mark set) holding tracks X, Y and Z, the
 * top-level tracks A and B besides; the application's "EDIT_GROUPS" on. */
struct GroupProject : Project
{
	IPtr<SelectionGroupApplication> application = adoptPtr (new SelectionGroupApplication);
	MFolderTrack* folder = nullptr;
	std::vector<MTrackEvent*> grouped;
	IPtr<PTrackList> list;
	IPtr<MEditContext> rootContext;
	IPtr<PTrackViewList> area;

	explicit GroupProject (float feature = 1.f)
	{
		const UFeature features[] = {{"EDIT_GROUPS", feature}};
		application->setFeatures (features, 1);
		folder = new MFolderTrack (root.get (), u"F");
		EXPECT_TRUE (root->getTrackList ()->insertChild (folder));
		folder->setEditGroup (true);
		for (const char16* name : {u"X", u"Y", u"Z"})
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (name));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			EXPECT_TRUE (folder->getChildNode ()->insertChild (track));
			grouped.push_back (track);
		}
		handler ().setWholeProject (false);
		handler ().setTolerance (0.0001);
		list = adoptPtr (new PTrackList (root.get (), -1));
		rootContext = adoptPtr (root->createEditContext (root.get (), false));
		area = adoptPtr (new PTrackViewList (list.get (), rootContext.get ()));
	}
	~GroupProject ()
	{
		handler ().setWholeProject (false);
		handler ().setTolerance (0.0001);
		PTrackSelectionSynchronizer::setTrackFollowsEventSelection (false);
	}
	static MEditGroupHandler& handler () { return *MEditGroupHandler::instance (); }
	MEvent* event (MEvent* track, double start, double end, int32 priority = 0)
	{
		auto* made = new MAudioEvent;
		made->setStart (start);
		MDataNode* node = track->getChildNode ();
		IPtr<MContext> context = adoptPtr (MContext::contextForNode (node));
		context->setEventLengthGlobal (made, end - start);
		made->setPriority (priority);
		EXPECT_TRUE (node->insertChild (made));
		return made;
	}
	int32 partnersOf (MEvent* of, std::vector<MEvent*>* out = nullptr)
	{
		MEditCandidateList found;
		handler ().findGroupPartners (of, nullptr, found);
		for (int32 i = 0; out && i < found.count (); i++)
			out->push_back (found.getEvent (i));
		return found.count ();
	}
};

} // namespace

TEST (MEditGroupHandler, PartnersBySpanWithinToleranceAndSwitches)
{
	struct Case
	{
		const char* what;
		double tolerance;
		double otherStart; ///< the start of Y's and Z's event (X's starts at 10)
		bool groupMark;
		bool wholeProject;
		float feature;
		int32 partners;
	} cases[] = {
	    {"equal spans in a group of three", 0.0001, 10., true, false, 1.f, 2},
	    {"0.00005 s apart within 0.0001", 0.0001, 10.00005, true, false, 1.f, 2},
	    {"0.4 s apart beyond 0.0001", 0.0001, 10.4, true, false, 1.f, 0},
	    {"0.4 s apart within 0.5", 0.5, 10.4, true, false, 1.f, 2},
	    {"a folder without its mark groups nothing", 0.0001, 10., false, false, 1.f, 0},
	    {"the whole project: A and B too", 0.0001, 10., false, true, 1.f, 4},
	    {"EDIT_GROUPS at 0", 0.0001, 10., true, true, 0.f, 0},
	};
	for (const Case& c : cases)
	{
		GroupProject p (c.feature);
		p.folder->setEditGroup (c.groupMark);
		GroupProject::handler ().setTolerance (c.tolerance);
		GroupProject::handler ().setWholeProject (c.wholeProject);
		MEvent* own = p.event (p.grouped[0], 10., 12.);
		for (MEvent* track : {static_cast<MEvent*> (p.grouped[1]), static_cast<MEvent*> (p.grouped[2]),
		                      static_cast<MEvent*> (p.trackA), static_cast<MEvent*> (p.trackB)})
			p.event (track, c.otherStart, c.otherStart + 2.);
		EXPECT_EQ (p.partnersOf (own), c.partners) << c.what;
		CmArray tracks;
		EXPECT_EQ (GroupProject::handler ().collectGroupTracks (p.grouped[0], tracks), c.groupMark && c.feature != 0.f)
		    << c.what;
	}
}

// A lane is grouped through its track's folder and takes the lane of the
// same index of every grouped track that has lanes (a track without lanes
// itself, one without that lane none); the lane nodes not shown are told.
TEST (MEditGroupHandler, ALaneTakesTheSameLaneOfTheGroupedTracks)
{
	GroupProject p;
	MTrackEvent* x = p.grouped[0];
	MTrackEvent* y = p.grouped[1];
	MTrackEvent* z = p.grouped[2];
	x->ensureLaneNode ()->setLanesShown (true);
	x->getLaneNode ()->setLaneCount (x, 2);
	y->ensureLaneNode ()->setLaneCount (y, 1);
	ASSERT_EQ (x->getLaneNode ()->countChildren (), 3);
	ASSERT_EQ (y->getLaneNode ()->countChildren (), 2);
	auto lane = [] (MTrackEvent* track, int32 i) { return FCast<MTrackEvent> (track->getLaneNode ()->childAt (i)); };
	auto collect = [&] (MEvent* from, std::vector<CmObject*>& nodes) {
		CmArray tracks, laneNodes;
		GroupProject::handler ().collectGroupTracks (from, tracks, &laneNodes);
		std::vector<CmObject*> out;
		for (int32 i = 0; i < tracks.size (); i++)
			out.push_back (tracks.at (i));
		nodes.clear ();
		for (int32 i = 0; i < laneNodes.size (); i++)
			nodes.push_back (laneNodes.at (i));
		return out;
	};
	std::vector<CmObject*> nodes;
	EXPECT_EQ (collect (lane (x, 1), nodes), std::vector<CmObject*> ({lane (y, 1), z}));
	EXPECT_EQ (nodes, std::vector<CmObject*> ({y->getLaneNode ()})) << "Y's lanes are hidden";
	EXPECT_EQ (collect (lane (x, 2), nodes), std::vector<CmObject*> ({z})) << "Y has no third lane";
	EXPECT_EQ (collect (x, nodes), std::vector<CmObject*> ({y, z})) << "a track takes the tracks";
	EXPECT_TRUE (nodes.empty ());
	p.folder->setEditGroup (false);
	EXPECT_TRUE (collect (lane (x, 1), nodes).empty ());
}

TEST (MEditGroupHandler, RankFromTheTopAndGroupComparison)
{
	GroupProject p;
	// X holds two equal events, Y one: only X's upper event has a partner.
	MEvent* lower = p.event (p.grouped[0], 5., 6., 1);
	MEvent* upper = p.event (p.grouped[0], 5., 6., 2);
	MEvent* single = p.event (p.grouped[1], 5., 6.);
	std::vector<MEvent*> found;
	EXPECT_EQ (p.partnersOf (lower), 0);
	EXPECT_EQ (p.partnersOf (upper, &found), 1);
	EXPECT_EQ (found, std::vector<MEvent*> ({single}));
	// Two grouped tracks of different event counts differ.
	EXPECT_EQ (GroupProject::handler ().compareGroup (p.folder), MEditGroupHandler::kGroupDiffers);
	p.event (p.grouped[1], 5., 6.);
	single->setSelected (true);
	EXPECT_EQ (GroupProject::handler ().compareGroup (p.folder), MEditGroupHandler::kGroupMatches);
	EXPECT_TRUE (lower->isSelected ()) << "the unselected event of a matching pair is selected";
	EXPECT_EQ (GroupProject::handler ().compareGroup (p.trackA), MEditGroupHandler::kNotApplicable);
}

TEST (PTrackListSelection, SelectsAndDeselectsEditGroupPartners)
{
	GroupProject p;
	MEvent* x = p.event (p.grouped[0], 1., 3.);
	MEvent* y = p.event (p.grouped[1], 1., 3.);
	MEvent* z = p.event (p.grouped[2], 1., 3.);
	MEvent* a = p.event (p.trackA, 1., 3.);
	GSelection* selection = p.area->getSelection ();
	ASSERT_NE (FCast<PTrackListSelection> (selection), nullptr);
	selection->add (x);
	EXPECT_EQ (selection->count (), 3);
	EXPECT_TRUE (y->isSelected () && z->isSelected ());
	EXPECT_FALSE (a->isSelected ());
	// The cache: listed once, refilled after a change, never stale.
	auto listed = [&] {
		std::vector<MEvent*> out;
		std::unique_ptr<CmIterator> walk (selection->newIterator ());
		while (!walk->done ())
			out.push_back (dynamic_cast<MEvent*> (walk->next ()));
		return out;
	};
	EXPECT_EQ (listed ().size (), 3u);
	selection->remove (y);
	EXPECT_FALSE (x->isSelected () || y->isSelected () || z->isSelected ());
	selection->add (a);
	EXPECT_EQ (listed (), std::vector<MEvent*> ({a})) << "the removed events leave the list";
	// Deselected behind the selection's back: the count is recounted.
	a->setSelected (false);
	selection->remove (a);
	EXPECT_EQ (selection->count (), 0);
	// "Edit Groups Changed" brings the partners the groups give now.
	p.folder->setEditGroup (false);
	selection->add (x);
	EXPECT_EQ (selection->count (), 1);
	p.folder->setEditGroup (true);
	auto changed = adoptPtr (new FMessage ("Edit Groups Changed"));
	EXPECT_EQ (p.area->handleMessage (changed.get ()), 1);
	EXPECT_EQ (selection->count (), 3);
	selection->removeAll ();
	EXPECT_EQ (selection->count (), 0);
}

// A take chosen before its folder's edit group is switched on by "Toggle
// Group Tracks" takes its partners into the choice as the group comes on
// (as after Global Editing): a drag or an edit of it then moves them all.
// The same when the group comes back on by Redo after an Undo.
TEST (PTrackListSelection, ToggledEditGroupTakesTheChosenEventsPartners)
{
	ASSERT_TRUE (FolderTrackEditUnitFactory::registerComponent ());
	GroupProject p;
	// The list is the project's (as the editor window's lists are); the
	// process-wide table is given back as the test ends.
	auto lists = adoptPtr (new PTrackListCollection);
	p.list->addRef ();
	lists->addList (p.list.get ());
	setRootTrackLists (p.root.get (), lists.get ());
	struct Unregister
	{
		MRoot* root;
		~Unregister () { setRootTrackLists (root, nullptr); }
	} unregister{p.root.get ()};

	p.folder->setEditGroup (false);
	MEvent* x = p.event (p.grouped[0], 1., 3.);
	MEvent* y = p.event (p.grouped[1], 1., 3.);
	MEvent* z = p.event (p.grouped[2], 1., 3.);
	GSelection* selection = p.area->getSelection ();
	selection->add (x);
	ASSERT_EQ (selection->count (), 1);
	p.list->selectTrack (p.grouped[0], true);
	auto action = adoptPtr (new GAction ("Edit", "Toggle Group Tracks"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	EXPECT_EQ (p.area->handleMessage (message.get ()), 1);
	EXPECT_TRUE (p.folder->isEditGroup ());
	EXPECT_EQ (selection->count (), 3);
	EXPECT_TRUE (y->isSelected () && z->isSelected ());

	// Undone, the group is off: the take is chosen alone.
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_FALSE (p.folder->isEditGroup ());
	selection->removeAll ();
	selection->add (x);
	ASSERT_EQ (selection->count (), 1);
	// Redone, the group is on again and the take's partners come with it.
	ASSERT_TRUE (p.history ()->redo ());
	EXPECT_TRUE (p.folder->isEditGroup ());
	EXPECT_EQ (selection->count (), 3);
	EXPECT_TRUE (y->isSelected () && z->isSelected ());
}

namespace {

struct CountingListener : CmObject, ISelectionChangeListener
{
	int32 calls = 0;
	tresult queryInterface (const TUID _iid, void** obj) override { return CmObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	void selectionChanged (GSelection*) override { calls++; }
};

} // namespace

TEST (PSelectionChangeMessenger, OneDeliveryPerPassAndTracksFollowEvents)
{
	GroupProject p;
	MEvent* x = p.event (p.grouped[0], 1., 3.);
	p.event (p.grouped[1], 1., 3.);
	p.event (p.grouped[2], 1., 3.);
	MEvent* a = p.event (p.trackA, 1., 3.);
	MEvent* b = p.event (p.trackB, 1., 3.);
	PSelectionChangeMessenger* messenger = p.area->getSelectionMessenger ();
	ASSERT_NE (messenger, nullptr);
	ASSERT_EQ (messenger->countListeners (), 1) << "the synchronizer first";
	auto counting = adoptPtr (new CountingListener);
	messenger->addListener (counting.get ());
	GSelection* selection = p.area->getSelection ();
	selection->add (a);
	selection->add (b);
	FMessenger::instance ()->dispatchPending ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (counting->calls, 1) << "two changes, one delivery";

	// The preference on: the tracks holding selected events are selected.
	PTrackSelectionSynchronizer::setTrackFollowsEventSelection (true);
	selection->remove (b);
	selection->add (x);
	FMessenger::instance ()->dispatchPending ();
	FMessenger::instance ()->dispatchPending ();
	auto selectedOf = [&] (MEvent* track) { return p.list->findEntry (track)->isSelected (); };
	EXPECT_TRUE (selectedOf (p.trackA));
	EXPECT_FALSE (selectedOf (p.trackB));
	for (MTrackEvent* track : p.grouped)
		EXPECT_TRUE (selectedOf (track));
	EXPECT_EQ (selection->count (), 4);
	// Emptied: only the first selected track stays.
	selection->removeAll ();
	FMessenger::instance ()->dispatchPending ();
	FMessenger::instance ()->dispatchPending ();
	int32 selectedTracks = 0;
	for (int32 i = 0; i < p.list->countEntries (); i++)
		selectedTracks += p.list->getEntry (i)->isSelected () ? 1 : 0;
	EXPECT_EQ (selectedTracks, 1);
	EXPECT_TRUE (selectedOf (p.trackA));
	// Off: the event selection leaves the tracks alone.
	PTrackSelectionSynchronizer::setTrackFollowsEventSelection (false);
	selection->add (b);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (selectedOf (p.trackB));
	messenger->forgetList ();
	EXPECT_EQ (messenger->countListeners (), 0);
}

// Another view's selection changed on data the rows show: the list's
// selection drops what it cached, its next change is not broadcast again
// and its messenger delivers once; a track list's change on the same root
// redraws the rows; the list's own message and other data leave it alone.
TEST (PTrackViewList, OtherViewsSelectionChangesReachTheRowsAndTheMessenger)
{
	GroupProject p;
	p.event (p.trackA, 1., 3.);
	PSelectionChangeMessenger* messenger = p.area->getSelectionMessenger ();
	ASSERT_NE (messenger, nullptr);
	auto counting = adoptPtr (new CountingListener);
	messenger->addListener (counting.get ());
	p.area->getSelection ();
	ASSERT_GT (p.area->countViewContexts (), 0);
	FMessenger::instance ()->dispatchPending ();

	auto changed = [&] (CmObject* initiator, CmObject* model, MContext* context) {
		auto message = adoptPtr (new FMessage ("Selection Changed"));
		if (initiator)
			message->setObject ("Initiator", static_cast<FUnknown*> (static_cast<FObject*> (initiator)));
		if (model)
			message->setObject ("Model", static_cast<FUnknown*> (static_cast<FObject*> (model)));
		if (context)
		{
			auto contexts = adoptPtr (new CmArray);
			contexts->ownership = CmContainer::kOwns;
			context->addRef ();
			contexts->add (context);
			message->setObject ("ContextList", static_cast<FUnknown*> (contexts.get ()));
		}
		return p.area->handleMessage (message.get ());
	};
	auto other = adoptPtr (new CmObject);
	MEditContext* shown = p.area->getViewContextAt (0);
	EXPECT_EQ (changed (other.get (), nullptr, shown), 2);
	EXPECT_TRUE (p.area->hasFlag (MTimeView::kQuietSelection)) << "the refresh is not broadcast again";
	FMessenger::instance ()->dispatchPending ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (counting->calls, 1) << "the messenger delivered the refreshed selection";

	EXPECT_EQ (changed (p.list.get (), p.root.get (), nullptr), 2) << "a track list of this project";
	EXPECT_EQ (changed (p.area.get (), p.root.get (), nullptr), 0) << "its own message";
	auto elsewhere = adoptPtr (new CmObject);
	EXPECT_EQ (changed (p.list.get (), elsewhere.get (), nullptr), 0) << "another project";
	messenger->forgetList ();
}

// Recording starts with the transport's punch-in: the list empties its event
// selection on the main loop, so the takes about to be recorded become the
// selection alone (a Delete after three takes removes only the last ones).
// Detached, the list hears no more punches.
TEST (PTrackViewList, PunchInEmptiesTheEventSelectionOnTheMainLoop)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	ASSERT_EQ (IGlobalTransport::current (), static_cast<IGlobalTransport*> (transport.get ()));
	GroupProject p;
	MEvent* a = p.event (p.trackA, 1., 3.);
	MEvent* b = p.event (p.trackB, 1., 3.);
	auto holder = adoptPtr (new UView (URect (0, 0, 400, 200)));
	holder->attached (nullptr); // stands for its window
	p.area->addRef (); // the holder's reference
	ASSERT_TRUE (holder->addView (p.area.get ()));
	GSelection* selection = p.area->getSelection ();
	selection->add (a);
	selection->add (b);
	FMessenger::instance ()->dispatchPending ();
	ASSERT_EQ (selection->count (), 2);

	ASSERT_TRUE (transport->punchIn (2.));
	EXPECT_TRUE (a->isSelected ()) << "the timer thread's punch only posts";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (a->isSelected () || b->isSelected ());
	EXPECT_EQ (selection->count (), 0);
	transport->punchOut (4.);

	// Off its window: a punch leaves the selection alone.
	selection->add (a);
	ASSERT_TRUE (holder->removeView (p.area.get ()));
	p.area->release (); // handed back
	ASSERT_TRUE (transport->punchIn (5.));
	FMessenger::instance ()->dispatchPending ();
	EXPECT_TRUE (a->isSelected ());
	transport->punchOut (6.);
	p.area->getSelectionMessenger ()->forgetList ();
	holder->detached (nullptr);
}

// The transport may go before the list leaves its window (a project window
// closed after the application let its transport go): the list lets go of
// it then without touching it, and hears the transport current at its next
// attachment.
TEST (PTrackViewList, ATransportGoneBeforeTheListIsLeftAlone)
{
	auto transport = IPtr<TGTransport>::adopt (new TGTransport);
	GroupProject p;
	MEvent* a = p.event (p.trackA, 1., 3.);
	auto holder = adoptPtr (new UView (URect (0, 0, 400, 200)));
	holder->attached (nullptr); // stands for its window
	p.area->addRef ();          // the holder's reference
	ASSERT_TRUE (holder->addView (p.area.get ()));
	transport = nullptr; // gone while the list hears it
	ASSERT_TRUE (holder->removeView (p.area.get ()));
	p.area->release (); // handed back

	// Attached again, it hears the transport of the time.
	transport = IPtr<TGTransport>::adopt (new TGTransport);
	p.area->addRef ();
	ASSERT_TRUE (holder->addView (p.area.get ()));
	GSelection* selection = p.area->getSelection ();
	selection->add (a);
	FMessenger::instance ()->dispatchPending ();
	ASSERT_TRUE (transport->punchIn (2.));
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (a->isSelected ()) << "the new transport's punch reached the list";
	transport->punchOut (4.);
	ASSERT_TRUE (holder->removeView (p.area.get ()));
	p.area->release ();
	p.area->getSelectionMessenger ()->forgetList ();
	holder->detached (nullptr);
}
