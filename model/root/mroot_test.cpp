#include "model/root/mroot.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mstoragecontext.h"
#include "model/modelarchive_testsupport.h"
#include "model/modeltestsupport.h"
#include "model/root/mrootservices.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/tempo/mmarkertrack.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fnpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace modeltest;

namespace {

/** Makes an audio-like track for any source: content list and a mixer channel. */
class TrackMaker : public MTrackEventConstructor
{
public:
	MEvent* createTrack (FUnknown*, MRootLink* root) override
	{
		const std::string name = "Audio " + std::to_string (++made);
		auto node = IPtr<MListNode>::adopt (new MListNode);
		node->setName (String (name.c_str ()).text16 ());
		auto record = IPtr<MTrack>::adopt (new MTrack (root, MTrackConnection ("Mixer", made)));
		auto* track = new MTrackEvent (node.get (), record.get ());
		track->setTrackTimeDomain (root);
		return track;
	}
	bool accepts (FUnknown*, MRootLink*) override { return true; }
	int32 made = 0;
};

/** A project with two tracks made by kind. */
struct RootProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTrackEventConstructorArray constructors;
	MTrackEvent* first = nullptr;
	MTrackEvent* second = nullptr;

	RootProject ()
	{
		constructors.registerTrackConstructor (new TrackMaker);
		root->setLength (600.);
		first = addTrack ();
		second = addTrack ();
	}
	MTrackEvent* addTrack ()
	{
		auto* track = FCast<MTrackEvent> (constructors.createTrackFor (nullptr, root.get ()));
		EXPECT_TRUE (root->getTrackList ()->insertChild (track));
		return track;
	}
};

std::vector<std::string> rootTrackNames (MRoot& root)
{
	std::vector<std::string> out;
	MTrackList* list = root.getTrackList ();
	for (int32 i = 0; list && i < list->countChildren (); i++)
		out.push_back (list->childAt (i)->getChildNode ()->getName ().text8 ());
	return out;
}

Bytes pathBody (FNPath& path)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	FNewArchive writer (&stream, true);
	EXPECT_TRUE (path.store (writer));
	return Bytes (stream.getData (), stream.getData () + stream.getSize ());
}

class FakeHistory : public IRootHistory
{
public:
	explicit FakeHistory (const void** current) : current (current) {}
	const void* getCurrentAction () override { return *current; }
	const void** current;
};

} // namespace

TEST (MRoot, NewProjectHasItsTrackListAndDefaults)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTrackList* list = root->getTrackList ();
	ASSERT_NE (list, nullptr);
	EXPECT_EQ (list->getRoot (), static_cast<MRootLink*> (root.get ()));
	EXPECT_EQ (list->getPrimaryUser (), root.get ());
	ASSERT_NE (root->getTempoTrackInterface (), nullptr);
	EXPECT_EQ (root->getTempoTrackInterface ()->getTempo (0.), 120.f);
	ASSERT_NE (root->getSignatureTrackInterface (), nullptr);
	ASSERT_NE (root->getMarkerTrack (), nullptr);
	EXPECT_STREQ (root->getMarkerTrack ()->getNodeName () ? String (root->getMarkerTrack ()->getNodeName ()).text8 () : "", "Marker");
	EXPECT_NE (root->getPoolInterface (), nullptr);
	EXPECT_FALSE (root->isLive ()); // quiet until activated
	EXPECT_EQ (root->getSampleRate (), 44100.);
	EXPECT_EQ (root->getBitDepth (), 16);
	FString path;
	EXPECT_FALSE (root->getProjectPath (path));
	auto stored = IPtr<FNPath>::adopt (new FNPath (u"/music/take.vdp", FNPath::kFile));
	root->setAttributeObject (0x48544150, stored.get (), 2); // 'PATH'
	ASSERT_TRUE (root->getProjectPath (path));
	EXPECT_STREQ (path.text8 (), "/music/take.vdp");

	// A root read from an archive starts with nothing and gets what it reads.
	auto plain = IPtr<MRoot>::adopt (new MRoot);
	EXPECT_EQ (plain->getTrackList (), nullptr);
	EXPECT_EQ (plain->getPoolObject (), nullptr);
}

TEST (MRoot, TracksAreOrderedActivatedNumberedAndDetachedWithTheRoot)
{
	RootProject p;
	MTrackEvent* third = p.addTrack ();
	EXPECT_EQ (rootTrackNames (*p.root), (std::vector<std::string> {"Audio 1", "Audio 2", "Audio 3"}));
	EXPECT_EQ (p.first->getTrackRecord ()->getRoot (), static_cast<MRootLink*> (p.root.get ()));

	EXPECT_TRUE (p.root->activate ());
	EXPECT_TRUE (p.root->isLive ());
	EXPECT_TRUE (p.second->getTrackRecord ()->isConnected ());
	EXPECT_EQ (p.first->getTrackRecord ()->getTrackNumber (), 1);
	EXPECT_EQ (third->getTrackRecord ()->getTrackNumber (), 3);
	EXPECT_EQ (p.root->getMarkerTrack ()->getTrackLink ()->getTrackRecord ()->getTrackNumber (), 0);

	// A change made through a write accessor waits for the delivery pass,
	// which the updater's deferred change brings.
	p.first->getChildNode ()->insertChild (new MTestNote (4., 2.));
	EXPECT_TRUE (p.root->hasPendingUpdates ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (p.root->hasPendingUpdates ());
	p.root->updateProjectLength ();
	EXPECT_EQ (p.root->getLength (), 600.); // never shorter

	p.root->deactivate ();
	EXPECT_FALSE (p.first->getTrackRecord ()->isConnected ());

	// A track that outlives its root is detached from it.
	IPtr<MTrackEvent> kept = IPtr<MTrackEvent>::share (p.second);
	p.root = nullptr;
	EXPECT_EQ (kept->getTrackRecord ()->getRoot (), nullptr);
	EXPECT_EQ (kept->getChildNode ()->getRoot (), nullptr);
}

TEST (MRoot, LengthIsClampedAndFollowsTheContent)
{
	struct Document : IRootDocument
	{
		void lengthChanged (MRoot&) override { told++; }
		int32 told = 0;
	} document;
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setLength (3000000.);
	EXPECT_EQ (root->getLength (), MRoot::kMaxLength);
	root->setLength (MRoot::kMaxLength);
	EXPECT_EQ (document.told, 1);

	root->setLength (20.);
	TrackMaker maker;
	auto* track = FCast<MTrackEvent> (maker.createTrack (nullptr, root.get ()));
	root->getTrackList ()->insertChild (track);
	track->getChildNode ()->insertChild (new MTestNote (25., 5.));
	EXPECT_EQ (root->getContentEnd (), 30.);
	EXPECT_EQ (root->getContentStart (), 25.);
	root->updateProjectLength ();
	EXPECT_EQ (root->getLength (), 40.);
}

TEST (MRoot, AnEditPastTheEndGrowsTheProjectWithinItsOwnUndoStep)
{
	// A note put past the project's end: the project grows to hold it, and
	// the one undo step of the edit takes both back, the redo both again.
	RootProject p;
	p.root->setLength (20.);
	GActionProcessor* processor = p.root->getActionProcessor ();
	ASSERT_NE (processor, nullptr);
	MDataNode* node = p.first->getChildNode ();
	ASSERT_TRUE (adoptPtr (new MInsertCommand (new MTestNote (25., 5.), node))->submit (u"Insert", p.root.get ()));
	EXPECT_EQ (p.root->getLength (), 40.);
	ASSERT_TRUE (processor->undo ());
	EXPECT_EQ (p.root->getLength (), 20.);
	EXPECT_EQ (processor->getUndoAction (), nullptr); // the growth was no step of its own
	ASSERT_TRUE (processor->redo ());
	EXPECT_EQ (p.root->getLength (), 40.);

	// An edit within the project leaves its length, and its undo too.
	ASSERT_TRUE (adoptPtr (new MInsertCommand (new MTestNote (2., 5.), node))->submit (u"Insert", p.root.get ()));
	EXPECT_EQ (p.root->getLength (), 40.);
	ASSERT_TRUE (processor->undo ());
	EXPECT_EQ (p.root->getLength (), 40.);
}

TEST (MRoot, ANewRootRecordsItsEditsInAnActionProcessorOfItsOwn)
{
	struct Step : GActionTarget
	{
		bool doIt () override { return true; }
		bool undoIt () override { return true; }
		bool redoIt () override { return true; }
	};
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	GActionProcessor* processor = root->getActionProcessor ();
	ASSERT_NE (processor, nullptr);
	root->setSaved ();
	EXPECT_FALSE (root->isModified ());
	ASSERT_TRUE (adoptPtr (new Step)->submit (u"Edit", processor));
	EXPECT_TRUE (root->isModified ());
	root->setSaved ();
	ASSERT_TRUE (processor->undo ());
	EXPECT_TRUE (root->isModified ()) << "undone past the saved step";
	ASSERT_TRUE (processor->redo ());
	EXPECT_FALSE (root->isModified ());
}

// Edits in quick succession (nudges, a wheel's steps) merge into one step;
// one right after a save must not merge into the saved step, or the project
// changed while its mark stayed current: read as saved, Save wrote nothing
// and closing asked nothing.
TEST (MRoot, AnEditRightAfterASaveIsAStepOfItsOwn)
{
	struct Merging : GActionTarget
	{
		bool doIt () override { return true; }
		bool undoIt () override { return true; }
		bool redoIt () override { return true; }
		bool mergeWith (IActionTarget*) override { return true; }
	};
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	GActionProcessor* processor = root->getActionProcessor ();
	ASSERT_NE (processor, nullptr);
	struct WideMergeWindow // every edit of this test within it, put back however the test ends
	{
		WideMergeWindow () { GActionProcessor::setMergeWindow (600000); }
		~WideMergeWindow () { GActionProcessor::setMergeWindow (GActionProcessor::kDefaultMergeWindow); }
	} wide;
	ASSERT_TRUE (adoptPtr (new Merging)->submit (u"Nudge", processor));
	ASSERT_TRUE (adoptPtr (new Merging)->submit (u"Nudge", processor));
	EXPECT_EQ (processor->getUndoAction () ? 1 : 0, 1);
	root->setSaved ();
	ASSERT_TRUE (adoptPtr (new Merging)->submit (u"Nudge", processor));
	EXPECT_TRUE (root->isModified ()) << "the edit after the save is unsaved";
	ASSERT_TRUE (adoptPtr (new Merging)->submit (u"Nudge", processor));
	EXPECT_TRUE (root->isModified ());
	ASSERT_TRUE (processor->undo ());
	EXPECT_FALSE (root->isModified ()) << "the two after the save merged into one step, undone to the save";
}

TEST (MRoot, ModifiedFollowsTheHistoryTheMarkAndThePool)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	const void* current = nullptr;
	int actions[2];
	root->setHistory (new FakeHistory (&current));
	root->setSaved ();
	EXPECT_FALSE (root->isModified ());
	current = &actions[0];
	EXPECT_TRUE (root->isModified ());
	current = nullptr; // undone: the saved state again
	EXPECT_FALSE (root->isModified ());
	root->setModified ();
	EXPECT_TRUE (root->isModified ());
	root->setSaved ();
	static_cast<MDefaultPool*> (root->getPoolObject ())->modified = true;
	EXPECT_TRUE (root->isModified ());
	root->setSaved ();
	EXPECT_FALSE (root->isModified ());
}

// The stored form of the project below (two tracks, event IDs 1 and 2) as a
// writer of that class version made it. The marker track is a marker track
// (event flag 0x20); older writers stored a plain track in its place.
Bytes storedProject (MRoot& root, int16 version, bool withMarker = true,
                     const MetaClass* markerClass = &MMarkerTrackEvent::metaClass)
{
	Records e;
	e.versions[&MRoot::metaClass] = version;
	const int32 rootAt = e.open (&MRoot::metaClass);
	// The group event: quiet flag, start, length, offset, then the track list.
	e.add (vdtest::join ({vdtest::be16 (0x4000), beDouble (0.), beDouble (600.), beDouble (0.)}));
	const int32 listAt = e.open (&MTrackList::metaClass);
	e.add (vdtest::join ({name16 ("Tracks"), storedSeconds (), vdtest::be16 (0), vdtest::be32 (2)}));
	int32 trackAt[2] = {};
	for (int32 i = 0; i < 2; i++)
	{
		trackAt[i] = e.open (&MTrackEvent::metaClass);
		e.add (vdtest::join ({vdtest::be16 (0), beDouble (0.), beDouble (600.), beDouble (0.)}));
		const int32 nodeAt = e.open (&MListNode::metaClass);
		e.add (vdtest::join ({name16 (i == 0 ? "Audio 1" : "Audio 2"), storedSeconds (), vdtest::be32 (0)}));
		e.close (nodeAt);
		e.add (vdtest::be32 (0)); // no attributes
		const int32 recordAt = e.open (&MTrack::metaClass);
		// Type 1, mixer path, channel ID, no device state.
		e.add (vdtest::join ({vdtest::be16 (1), vdtest::counted ("Mixer"), vdtest::be32 (i + 1), vdtest::be32 (0)}));
		e.close (recordAt);
		// Height, delay and the empty placeholder.
		e.add (vdtest::join ({vdtest::be32 (0), beDouble (0.), vdtest::be32 (0)}));
		e.close (trackAt[i]);
	}
	e.close (listAt);
	// The group's attributes ('Vert' 0) and its empty list of virtual groups.
	e.add (vdtest::join ({vdtest::be32 (1), vdtest::be32 (0x74726556), vdtest::be16 (1), vdtest::be64 (0)}));
	e.add (vdtest::join ({vdtest::be16 (0), vdtest::be32 (0)}));
	// Working directory, pool, marker, tempo and signature tracks.
	const int32 pathAt = e.open (&FNPath::metaClass);
	e.add (pathBody (*root.getWorkingDirectoryPath ()));
	e.close (pathAt);
	e.close (e.open (&MDefaultPool::metaClass));
	if (!withMarker)
		e.add (vdtest::be32 (0));
	else
	{
		const int32 markerAt = e.open (markerClass);
		const int64 markerFlags = markerClass == &MMarkerTrackEvent::metaClass ? 0x20 : 0;
		e.add (vdtest::join ({vdtest::be16 (markerFlags), beDouble (0.), beDouble (600.), beDouble (0.)}));
		const int32 markerNodeAt = e.open (&MListNode::metaClass);
		e.add (vdtest::join ({name16 ("Marker"), storedSeconds (), vdtest::be32 (0)}));
		e.close (markerNodeAt);
		e.add (vdtest::be32 (0));
		const int32 markerRecordAt = e.open (&MTrack::metaClass);
		e.add (vdtest::join ({vdtest::be16 (2), vdtest::be32 (0), vdtest::be32 (0)}));
		e.close (markerRecordAt);
		e.add (vdtest::join ({vdtest::be32 (0), beDouble (0.), vdtest::be32 (0)}));
		e.close (markerAt);
	}
	// The tempo track: one event of 120 bpm at tick 0, rehearsal tempo 120
	// off, no attributes; the signature track: 4/4 at tick 0, no extra
	// fields, no attributes.
	const int32 tempoAt = e.open (&MTempoTrackEvent::metaClass);
	e.add (vdtest::join ({vdtest::be32 (1), vdtest::be32 (std::bit_cast<uint32> (0.5f)), beDouble (0.), beDouble (0.),
	                      vdtest::be16 (0), vdtest::be32 (std::bit_cast<uint32> (120.f)), vdtest::be16 (0),
	                      vdtest::be32 (0)}));
	e.close (tempoAt);
	const int32 signatureAt = e.open (&MSignatureTrackEvent::metaClass);
	e.add (vdtest::join ({vdtest::be32 (1), vdtest::be32 (0), vdtest::be16 (4), vdtest::be16 (4), vdtest::be16 (0),
	                      vdtest::be16 (0), vdtest::be16 (0), vdtest::be16 (0), vdtest::be32 (0)}));
	e.close (signatureAt);
	if (version >= 1 && version <= 4)
	{
		// Obsolete zoom locations (any object), and before version 4 a track-list view.
		for (int32 obsolete = version <= 3 ? 2 : 1; obsolete > 0; obsolete--)
		{
			const int32 at = e.open (&FNPath::metaClass);
			e.add (pathBody (*root.getWorkingDirectoryPath ()));
			e.close (at);
		}
	}
	if (version >= 2)
		e.add (vdtest::be32 (0)); // no auto-fade settings
	if (version >= 3)
		// Two event IDs referring to the tracks.
		e.add (vdtest::join ({vdtest::be16 (2), vdtest::be16 (1), vdtest::be32 (trackAt[1]), vdtest::be16 (2),
		                      vdtest::be32 (trackAt[0])}));
	e.close (rootAt);
	return e.bytes;
}

TEST (MRoot, StoredBigEndianByteForByteAndLoadedBackEqual)
{
	RootProject p;
	EXPECT_EQ (p.root->assignEventId (p.second), 1);
	EXPECT_EQ (p.root->assignEventId (p.first), 2);
	const std::vector<uint8> stored = storeBigEndian (p.root.get ());

	const Bytes expected = storedProject (*p.root, 5);
	EXPECT_EQ (Bytes (stored.begin (), stored.end ()), expected);

	IPtr<MRoot> loaded = loadBigEndian<MRoot> (stored);
	ASSERT_TRUE (loaded);
	// Stored again, the loaded root gives the same bytes (before text8 narrows any name).
	EXPECT_EQ (storeBigEndian (loaded.get ()), stored);
	EXPECT_EQ (rootTrackNames (*loaded), (std::vector<std::string> {"Audio 1", "Audio 2"}));
	EXPECT_EQ (loaded->getLength (), 600.);
	EXPECT_EQ (loaded->countEventIds (), 2);
	MEvent* found = loaded->findEventById (1, true);
	ASSERT_NE (found, nullptr);
	EXPECT_STREQ (found->getChildNode ()->getName ().text8 (), "Audio 2");
	auto* record = FCast<MTrackEvent> (found)->getTrackRecord ();
	EXPECT_EQ (record->getConnection ().channelId, 2);
	EXPECT_EQ (record->getRoot (), static_cast<MRootLink*> (loaded.get ()));
	EXPECT_STREQ (String (loaded->getMarkerTrack ()->getNodeName ()).text8 (), "Marker");
	EXPECT_FALSE (loaded->isModified ());
}

TEST (MRoot, OlderVersionsReadTheirOwnFields)
{
	RootProject p;
	p.root->assignEventId (p.second);
	p.root->assignEventId (p.first);
	struct Case
	{
		int16 version;
		int32 eventIds;
	};
	for (Case c : {Case {0, 0}, Case {1, 0}, Case {2, 0}, Case {3, 2}, Case {4, 2}})
	{
		const Bytes bytes = storedProject (*p.root, c.version);
		IPtr<MRoot> loaded = loadBigEndian<MRoot> (std::vector<uint8> (bytes.begin (), bytes.end ()));
		ASSERT_TRUE (loaded) << c.version;
		EXPECT_EQ (rootTrackNames (*loaded), (std::vector<std::string> {"Audio 1", "Audio 2"})) << c.version;
		EXPECT_EQ (loaded->countEventIds (), c.eventIds) << c.version;
		EXPECT_EQ (loaded->getAutoFadeSettings (), nullptr);
		EXPECT_NE (loaded->getTempoTrackInterface (), nullptr);
	}
	// A root stored without its marker track gets a new one.
	const Bytes withoutMarker = storedProject (*p.root, 5, false);
	IPtr<MRoot> unmarked = loadBigEndian<MRoot> (std::vector<uint8> (withoutMarker.begin (), withoutMarker.end ()));
	ASSERT_TRUE (unmarked);
	ASSERT_NE (unmarked->getMarkerTrack (), nullptr);
	EXPECT_STREQ (String (unmarked->getMarkerTrack ()->getNodeName ()).text8 (), "Marker");

	// A plain track stored where the marker track stood becomes a marker
	// track with its content.
	const Bytes standIn = storedProject (*p.root, 5, true, &MTrackEvent::metaClass);
	IPtr<MRoot> upgraded = loadBigEndian<MRoot> (std::vector<uint8> (standIn.begin (), standIn.end ()));
	ASSERT_TRUE (upgraded);
	ASSERT_NE (FCast<MMarkerTrackEvent> (upgraded->getMarkerTrack ()), nullptr);
	EXPECT_STREQ (String (upgraded->getMarkerTrack ()->getNodeName ()).text8 (), "Marker");
	const std::vector<uint8> restored = storeBigEndian (upgraded.get ());
	EXPECT_EQ (Bytes (restored.begin (), restored.end ()), storedProject (*p.root, 5));

	// Older archives name the class "Root of Engine".
	auto* created = ClassFactory::instance ()->createObject ("Root of Engine");
	ASSERT_NE (FCast<MRoot> (created), nullptr);
	created->release ();
}

TEST (MRoot, EventIdsBeyondSixteenBitsReloadExactly)
{
	RootProject p;
	p.root->setEventId (40000, p.first);
	p.root->setEventId (7, p.second);
	const std::vector<uint8> stored = storeBigEndian (p.root.get ());
	IPtr<MRoot> loaded = loadBigEndian<MRoot> (stored);
	ASSERT_TRUE (loaded);
	ASSERT_EQ (loaded->countEventIds (), 2);
	MEvent* wide = loaded->findEventById (40000);
	ASSERT_NE (wide, nullptr);
	EXPECT_STREQ (wide->getChildNode ()->getName ().text8 (), "Audio 1");
	EXPECT_NE (loaded->findEventById (7), nullptr);
	// The next ID continues after the last one.
	EXPECT_EQ (loaded->assignEventId (loaded->getTrackList ()->childAt (0)), 40000);
}

TEST (MRoot, EntriesOfEventsOutsideTheTreeAreDropped)
{
	RootProject p;
	p.root->assignEventId (p.first);
	IPtr<MTrackEvent> removed = IPtr<MTrackEvent>::share (p.second);
	p.root->assignEventId (removed.get ());
	p.root->getTrackList ()->removeChild (removed.get ());
	removed->release (); // the list's reference, handed over on removal
	EXPECT_EQ (p.root->findEventById (2, true), nullptr);
	IPtr<MRoot> loaded = loadBigEndian<MRoot> (storeBigEndian (p.root.get ()));
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->countEventIds (), 1);
	removed->attachToRoot (nullptr);
}

TEST (MRoot, AttributeFormRoundTripAndOlderMarkerPlace)
{
	RootProject p;
	p.root->assignEventId (p.second);
	FAttributes attributes;
	ASSERT_TRUE (p.root->storeAttributes (attributes));
	FMemoryStream bytes;
	ASSERT_TRUE (FBinArchive (&bytes, FBinArchive::kWrite, nullptr).writeSet (attributes));
	bytes.rewind ();
	FAttributes read;
	ASSERT_TRUE (FBinArchive (&bytes, FBinArchive::kRead, nullptr).readTopLevelSet (read));
	auto loaded = IPtr<MRoot>::adopt (new MRoot);
	ASSERT_TRUE (loaded->loadAttributes (read));
	EXPECT_EQ (rootTrackNames (*loaded), (std::vector<std::string> {"Audio 1", "Audio 2"}));
	EXPECT_EQ (loaded->countEventIds (), 1);
	EXPECT_NE (loaded->getMarkerTrack (), nullptr);
	EXPECT_NE (loaded->getTempoTrackInterface (), nullptr);

	// A root document without a track list still gets one.
	FAttributes bare;
	auto fromBare = IPtr<MRoot>::adopt (new MRoot);
	fromBare->loadAttributes (bare);
	EXPECT_NE (fromBare->getTrackList (), nullptr);
	EXPECT_NE (fromBare->getPoolObject (), nullptr);
}

TEST (MRoot, TheProjectsTempoAndSignatureTracksServeItsDomains)
{
	RootProject p;
	auto* tempo = FCast<MTempoTrackEvent> (p.root->getTempoTrack ());
	auto* signature = FCast<MSignatureTrackEvent> (p.root->getSignatureTrack ());
	ASSERT_NE (tempo, nullptr);
	ASSERT_NE (signature, nullptr);
	EXPECT_EQ (p.root->getTempoTrackInterface (), static_cast<ITempoTrack*> (tempo));
	// Their nodes count in the musical domains of the project's own tracks.
	const TTimeDomain& ticks = tempo->getChildNode ()->getDomain ();
	EXPECT_EQ (ticks.getType (), TTimeDomain::kTicks);
	EXPECT_EQ (ticks.getSignatureTrack (), static_cast<ISignatureTrack*> (signature));
	const TTimeDomain& bars = signature->getChildNode ()->getDomain ();
	EXPECT_EQ (bars.getType (), TTimeDomain::kBars);
	EXPECT_EQ (bars.getTempoTrack (), static_cast<ITempoTrack*> (tempo));
	EXPECT_EQ (tempo->getChildNode ()->getRoot (), static_cast<MRootLink*> (p.root.get ()));

	// A domain over them converts through the project's map.
	signature->setSignatureAt (0, 3, 4);
	TTimeDomain musical (tempo, signature, TTimeDomain::kBars);
	EXPECT_EQ (TTimeDomain::convert (musical, secondsDomain, 2.), 3.);   // bar 2 = 2880 ticks at 120 bpm
	// Collected and walked as global tracks, before the marker track.
	CmArray globals;
	p.root->collectGlobalTracks (globals);
	ASSERT_EQ (globals.size (), 3);
	EXPECT_EQ (globals.at (0), static_cast<CmObject*> (tempo));
	EXPECT_EQ (globals.at (1), static_cast<CmObject*> (signature));

	// Stored and read back with the root.
	tempo->getTempoNode ()->insertChild (new MTempoEvent (1.f, 0., 960., 0));
	p.root->applyPendingUpdates ();
	IPtr<MRoot> loaded = loadBigEndian<MRoot> (storeBigEndian (p.root.get ()));
	ASSERT_TRUE (loaded);
	ITempoTrack* loadedTempo = loaded->getTempoTrackInterface ();
	EXPECT_EQ (loadedTempo->ticksToSeconds (1440), 2.);
	SignatureBarInfo info;
	ASSERT_TRUE (loaded->getSignatureTrackInterface ()->ticksToBar (info, 1440));
	EXPECT_EQ (info.bar, 1);
	EXPECT_EQ (FCast<MTempoTrackEvent> (loaded->getTempoTrack ())->getChildNode ()->getDomain ().getSignatureTrack (),
	           loaded->getSignatureTrackInterface ());
}

// A project's stored bytes (tracks with names, connections, heights and
// events, big-endian as in project files) stay as they were: pinned by their
// size and digest, and a project loaded from them stores the same bytes
// again, from a stream that wraps them as the opened file's contents are
// wrapped and from one that copied them.
TEST (MRoot, AProjectsStoredBytesStayPinnedAndALoadStoresThemAgain)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setLength (600.);
	for (int32 t = 0; t < 3; t++)
	{
		const std::string name = "Track " + std::to_string (t + 1);
		auto node = IPtr<MListNode>::adopt (new MListNode (String (name.c_str ()).text16 ()));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ("Mixer", t + 1)));
		auto* track = new MTrackEvent (node.get (), record.get ());
		track->setHeight (35 + t);
		ASSERT_TRUE (root->getTrackList ()->insertChild (track));
		MListAccessor writer (node.get (), MAccessor::kWrite);
		for (int32 e = 0; e < 4 + t; e++)
		{
			auto* note = new MTestNote (e * 3.5 + t * 0.25, 2.25);
			note->offset = e * 0.5;
			writer.insert (note);
		}
	}
	const std::vector<uint8> stored = storeBigEndian (root.get ());
	uint64 digest = 14695981039346656037ull; // 64-bit FNV-1a
	for (uint8 byte : stored)
		digest = (digest ^ byte) * 1099511628211ull;
	EXPECT_EQ (size_t (1665), stored.size ());
	EXPECT_EQ (uint64 (16466244895964536970ull), digest);

	IPtr<MRoot> copied = loadBigEndian<MRoot> (stored);
	ASSERT_TRUE (copied);
	EXPECT_EQ (stored, storeBigEndian (copied.get ()));
	std::vector<uint8> file = stored;
	IPtr<MRoot> wrapped;
	{
		FMemoryStream wrapping (file.data (), (int64)file.size ());
		wrapping.byteOrder = kBigEndian;
		FNewArchive reader (&wrapping, false);
		wrapped = IPtr<MRoot>::adopt (FCast<MRoot> (reader.readObject (MRoot::kFClassName)));
	}
	ASSERT_TRUE (wrapped);
	EXPECT_EQ (stored, storeBigEndian (wrapped.get ()));
	EXPECT_EQ (std::vector<std::string> ({"Track 1", "Track 2", "Track 3"}), rootTrackNames (*wrapped));
}

// Names beyond ASCII (typed in the program, so 16-bit) keep their text and
// their stored bytes when the interface reads their 8-bit form before a save
// (a read that narrows "Größe" in place, and one that must leave a name the
// default encoding cannot hold alone), through a reopen and a save again.
TEST (MRoot, NamesBeyondAsciiKeepTextAndBytesWhenReadAsEightBit)
{
	const std::vector<std::u16string> names {u"Gr\u00F6\u00DFe", u"B\u00FChne 1", u"\u00C4rger \u2013 Take 2",
	                                         u"\u9332\u97F3 \u30C6\u30A4\u30AF", u"Vocal \U0001F3A4", u"Track 1"};
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	for (size_t t = 0; t < names.size (); t++)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (names[t].c_str ()));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ("Mixer", int32 (t + 1))));
		ASSERT_TRUE (root->getTrackList ()->insertChild (new MTrackEvent (node.get (), record.get ())));
	}
	auto readAsShown = [] (MRoot& project) {
		std::vector<std::u16string> out;
		MTrackList* list = project.getTrackList ();
		for (int32 i = 0; i < list->countChildren (); i++)
		{
			const FString& name = list->childAt (i)->getChildNode ()->getName ();
			name.text8 ();
			out.push_back (name.text16 ());
			name.text8 ();
		}
		return out;
	};
	const std::vector<uint8> stored = storeBigEndian (root.get ());
	EXPECT_EQ (names, readAsShown (*root));
	EXPECT_EQ (stored, storeBigEndian (root.get ()));

	IPtr<MRoot> reopened = loadBigEndian<MRoot> (stored);
	ASSERT_TRUE (reopened);
	EXPECT_EQ (names, readAsShown (*reopened));
	EXPECT_EQ (stored, storeBigEndian (reopened.get ()));
}
