/*
 * Tests the track list, the constructor registry and the tree walk, mostly on one small project of
 * nested tracks. The tracks log their names to a shared journal when activated or deactivated, and
 * tests compare that log, or the names read back from lists and containers, with the expected
 * order. The fixture empties the journal once it is built, so a test that uses it starts without
 * entries from earlier tests. Later steps of a test often build on changes made by earlier ones.
 */
#include "model/tracks/mtracklist.h"

#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "model/data/mstoragecontext.h"
#include "model/modeltestsupport.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> journal;

/** A track that logs its activation; its content node may hold tracks. */
class LoggedTrack : public MTrackEvent
{
public:
	// The adopted temporaries give up their references when the base constructor has returned, so
	// the track lives on with those it holds itself. The name belongs to the list node, not to the
	// track.
	LoggedTrack (const char16* name, double start = 0.)
	    : MTrackEvent (IPtr<MTrackList>::adopt (new MTrackList (name)).get (), IPtr<MTrack>::adopt (new MTrack).get ())
	{
		setStart (start);
	}
	bool activate () override
	{
		// Logged before the base call, so a folder's entry comes ahead of those of the tracks
		// inside it; deactivate does the same.
		journal.push_back ("+" + name ());
		return MTrackEvent::activate ();
	}
	bool deactivate () override
	{
		journal.push_back ("-" + name ());
		return MTrackEvent::deactivate ();
	}
	std::string name () const { return getChildNode ()->getName ().text8 (); }
};

/** A track that holds tracks. */
class FolderTrack : public LoggedTrack
{
public:
	using LoggedTrack::LoggedTrack;
	bool isFolderTrack () override { return true; }
};

LoggedTrack* addTrack (MTrackList& list, const char16* name, double start = 0., bool folder = false)
{
	auto* track = folder ? new FolderTrack (name, start) : new LoggedTrack (name, start);
	EXPECT_TRUE (list.insertChild (track));
	return track;
}

std::vector<std::string> namesOf (MDataNode* node)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < node->countChildren (); i++)
		out.push_back (node->childAt (i)->getChildNode () ? node->childAt (i)->getChildNode ()->getName ().text8 () : "?");
	return out;
}

std::vector<std::string> namesOf (const CmContainer& tracks)
{
	std::vector<std::string> out;
	for (int32 i = 0; i < tracks.size (); i++)
		out.push_back (static_cast<MEvent*> (tracks.at (i))->getChildNode ()->getName ().text8 ());
	return out;
}

// A project: Drums, Folder (holding Bass and Keys), Vocals.
struct ListProject
{
	// Must stay ahead of the track members, since their initialisers insert into it. The starts
	// fall from 9 to 5 to 1, so sorting by time would give Vocals, Folder, Drums and be noticed.
	IPtr<MTrackList> list = IPtr<MTrackList>::adopt (new MTrackList (u"Tracks"));
	LoggedTrack* drums = addTrack (*list, u"Drums", 9.);
	LoggedTrack* folder = addTrack (*list, u"Folder", 5., true);
	LoggedTrack* vocals = addTrack (*list, u"Vocals", 1.);
	LoggedTrack* bass;
	LoggedTrack* keys;

	ListProject ()
	{
		auto* inner = static_cast<MTrackList*> (folder->getChildNode ());
		bass = addTrack (*inner, u"Bass");
		keys = addTrack (*inner, u"Keys");
		journal.clear ();
	}
};

} // namespace

TEST (MTrackList, KeepsUserOrderAndPlacesByAnchor)
{
	ListProject p;
	EXPECT_EQ (namesOf (p.list.get ()), (std::vector<std::string> {"Drums", "Folder", "Vocals"}));
	EXPECT_TRUE (p.list->getFlags () & MDataNode::kTrackList);
	EXPECT_FALSE (p.list->getFlags () & MDataNode::kSeekIndexEnabled);

	auto* first = new LoggedTrack (u"First");
	auto* last = new LoggedTrack (u"Last");
	EXPECT_TRUE (p.list->insertBefore (p.drums, first));
	EXPECT_TRUE (p.list->insertAfter (p.vocals, last));
	EXPECT_EQ (namesOf (p.list.get ()), (std::vector<std::string> {"First", "Drums", "Folder", "Vocals", "Last"}));
	EXPECT_EQ (last->getParentNode (), p.list.get ());

	// Anchors that are not tracks of this list, and tracks linked already, are refused.
	auto loose = IPtr<LoggedTrack>::adopt (new LoggedTrack (u"Loose"));
	EXPECT_FALSE (p.list->insertAfter (nullptr, loose.get ()));
	// Bass stands in the folder's inner list, so it is no anchor here although it belongs to the
	// same project.
	EXPECT_FALSE (p.list->insertAfter (p.bass, loose.get ()));
	EXPECT_FALSE (p.list->insertAfter (p.drums, p.vocals));
	// Three tracks of the fixture plus First and Last; the refused calls added none.
	EXPECT_EQ (p.list->countChildren (), 5);
}

TEST (MTrackList, ActivatesFrontToBackAndDeactivatesBackToFront)
{
	ListProject p;
	p.list->activate ();
	EXPECT_EQ (journal, (std::vector<std::string> {"+Drums", "+Folder", "+Bass", "+Keys", "+Vocals"}));
	EXPECT_TRUE (p.bass->getTrackRecord ()->isConnected ());
	journal.clear ();
	p.list->deactivate ();
	// Both levels run backwards, but the folder still logs before its content. This is therefore
	// not the plain reverse of the activation log, which would put Folder after Keys and Bass.
	EXPECT_EQ (journal, (std::vector<std::string> {"-Vocals", "-Folder", "-Keys", "-Bass", "-Drums"}));
	EXPECT_FALSE (p.drums->getTrackRecord ()->isConnected ());
}

TEST (MTrackList, StoredFormsKeepTheOrder)
{
	ListProject p;
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		// The inner block ends the writer before the stream is rewound and read.
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (p.list.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	auto loaded = IPtr<MTrackList>::adopt (FCast<MTrackList> (reader.readObject (MTrackList::kFClassName)));
	ASSERT_TRUE (loaded);
	EXPECT_EQ (namesOf (loaded.get ()), (std::vector<std::string> {"Drums", "Folder", "Vocals"}));
	EXPECT_EQ (namesOf (loaded->childAt (1)->getChildNode ()), (std::vector<std::string> {"Bass", "Keys"}));

	FAttributes attributes;
	p.list->storeAttributes (attributes);
	auto notAnEvent = IPtr<MTrack>::adopt (new MTrack);
	attributes.appendObject ("Tracks", notAnEvent.get (), false); // ignored when read
	// Three tracks and the one MTrack; loading below must give three children again.
	EXPECT_EQ (attributes.countList ("Tracks"), 4);
	FMemoryStream bytes;
	ASSERT_TRUE (FBinArchive (&bytes, FBinArchive::kWrite, nullptr).writeSet (attributes));
	bytes.rewind ();
	FAttributes read;
	ASSERT_TRUE (FBinArchive (&bytes, FBinArchive::kRead, nullptr).readTopLevelSet (read));
	auto fromAttributes = IPtr<MTrackList>::adopt (new MTrackList);
	fromAttributes->loadAttributes (read);
	EXPECT_EQ (namesOf (fromAttributes.get ()), (std::vector<std::string> {"Drums", "Folder", "Vocals"}));

	// Stays in force to the end of the test, so it has to follow the stores that should write
	// something.
	MStorageContextScope scope (MStorageContext::kExcludeRootStorage, 0, 0);
	FAttributes nothing;
	EXPECT_TRUE (p.list->storeAttributes (nothing));
	EXPECT_EQ (nothing.countAttributes (), 0);
}

TEST (MTrackEventConstructorArray, FirstAcceptingConstructorWins)
{
	struct Maker : MTrackEventConstructor
	{
		Maker (const char16* name, bool accepting) : name (name), accepting (accepting) {}
		MEvent* createTrack (FUnknown*, MRootLink*) override { return new LoggedTrack (name); }
		bool accepts (FUnknown*, MRootLink*) override { return accepting; }
		const char16* name;
		bool accepting;
	};
	// A local registry leaves the process-wide one untouched and deletes the makers when the test
	// ends.
	MTrackEventConstructorArray array;
	EXPECT_EQ (array.createTrackFor (nullptr, nullptr), nullptr);
	array.registerTrackConstructor (new Maker (u"No", false));
	EXPECT_FALSE (array.canCreateTrackFor (nullptr, nullptr));
	array.registerTrackConstructor (new Maker (u"First", true));
	array.registerTrackConstructor (new Maker (u"Second", true));
	// The maker No refuses, First accepts, and Second is not asked.
	auto track = IPtr<MEvent>::adopt (array.createTrackFor (nullptr, nullptr));
	ASSERT_TRUE (track);
	EXPECT_STREQ (track->getChildNode ()->getName ().text8 (), "First");
}

// ---- traversal ----

TEST (MTraversal, CollectsDepthFirstAndStopsAsTold)
{
	ListProject p;
	struct Case
	{
		int32 flags;
		std::vector<std::string> expected;
	};
	for (const Case& c : {Case {0, {"Drums", "Folder", "Bass", "Keys", "Vocals"}}, Case {MTrackEventCollector::kFirstOnly, {"Drums"}}})
	{
		CmArray tracks;
		MTrackEventCollector collector (tracks, c.flags);
		// With flags 0 the walk runs to its end and gives true; kFirstOnly stops it at Drums and
		// gives false.
		EXPECT_EQ (MTraversal::traverseTracks (collector, p.list.get (), 0), c.flags == 0);
		EXPECT_EQ (namesOf (tracks), c.expected);
	}

	// A filter that rejects the folder still finds the tracks inside it.
	struct NotFolder : MEventFilter
	{
		MEvent* folder;
		bool accept (MEvent* event) const override { return event != folder; }
	} notFolder;
	notFolder.folder = p.folder;
	CmArray filtered;
	MTrackEventCollector collector (filtered, 0, &notFolder);
	// The collector answers kContinue, not kSkip, for a rejected event, which is why Bass and Keys
	// are still reached.
	MTraversal::traverseTracks (collector, p.list.get (), 0);
	EXPECT_EQ (namesOf (filtered), (std::vector<std::string> {"Drums", "Bass", "Keys", "Vocals"}));

	CmArray folders;
	MFolderTrackCollector folderCollector (folders);
	MTraversal::traverseTracks (folderCollector, p.list.get (), 0);
	EXPECT_EQ (namesOf (folders), (std::vector<std::string> {"Folder"}));
	EXPECT_EQ (p.bass->findFolderTrack (false), p.folder);

	MTrackEventFromTrack byRecord (p.keys->getTrackRecord ());
	// False means found: the task stops the walk at Keys, before Vocals is visited.
	EXPECT_FALSE (MTraversal::traverseTracks (byRecord, p.list.get (), 0));
	EXPECT_EQ (byRecord.result, p.keys);

	// An event that is no track ends the scan of its list.
	p.list->insertAfter (p.drums, new MTestNote (0., 1.));
	// The list is now Drums, note, Folder, Vocals. The collector answers kStopList at the note, so
	// Folder with its content and Vocals are left out.
	CmArray stopped;
	MTrackEventCollector untilNote (stopped);
	MTraversal::traverseTracks (untilNote, p.list.get (), 0);
	EXPECT_EQ (namesOf (stopped), (std::vector<std::string> {"Drums"}));

}

TEST (MTraversal, ContextsFollowTheLevelsAndTheTreeRefusesChangesDuringAWalk)
{
	ListProject p;
	MTestRoot root;
	root.setChildNode (p.list.get ());
	struct Remover : MTraversalTask
	{
		int32 visit (MEvent* event, MContext* context, int32 extra) override
		{
			contexts.push_back (context ? context->getContainer () : nullptr);
			// Removing or inserting while the walk stands in a list is refused.
			if (event == victim)
			{
				// The walk now stands in the folder's inner list, which is the parent node of
				// Bass, and that list refuses both calls.
				refusedRemove = !event->getParentNode ()->removeChild (event);
				auto* extraTrack = new LoggedTrack (u"Extra");
				refusedInsert = !event->getParentNode ()->insertChild (extraTrack);
				// A refused insertion does not take the track over, so its reference is given back
				// here.
				if (refusedInsert)
					extraTrack->release ();
			}
			return kContinue;
		}
		MEvent* victim = nullptr;
		bool refusedRemove = false, refusedInsert = false;
		std::vector<MEvent*> contexts;
	} remover;
	remover.victim = p.bass;
	MContext top (&root);
	EXPECT_TRUE (MTraversal::traverseTracksIn (p.list.get (), top, remover, 0));
	EXPECT_TRUE (remover.refusedRemove);
	EXPECT_TRUE (remover.refusedInsert);
	// The visits are Drums, Folder, Bass, Keys, Vocals: the two inside the folder get a child
	// context whose container is the folder, and Vocals gets the top one again.
	EXPECT_EQ (remover.contexts, (std::vector<MEvent*> {&root, &root, p.folder, p.folder, &root}));
	EXPECT_EQ (p.folder->getChildNode ()->countChildren (), 2);
	// After the walk the tree changes as usual.
	EXPECT_TRUE (p.folder->getChildNode ()->removeChild (p.bass));
	// removeChild leaves the track's reference with the caller.
	p.bass->release ();
	root.setChildNode (nullptr);
}
