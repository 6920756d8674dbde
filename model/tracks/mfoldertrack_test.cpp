#include "model/tracks/mfoldertrack.h"

#include "core/fmessage.h"
#include "model/commands/commandtestsupport.h"
#include "model/modelarchive_testsupport.h"
#include "vdtest/bodyarchive.h"
#include "model/root/mloadmessages.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "transport/solo/psolomanager.h"
#include "transport/solo/solotestsupport.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A project whose track list holds folder F with track A and folder G,
 * which holds track B. */
struct Folders : Project
{
	MFolderTrack* f = put (root.get (), new MFolderTrack (root.get (), u"F"));
	MTrackEvent* a = inFolder (f, u"A");
	MFolderTrack* g = put (f, new MFolderTrack (root.get (), u"G"));
	MTrackEvent* b = inFolder (g, u"B");

	Folders () { root->getTrackList ()->removeChild (trackA), trackA->release (), trackB = nullptr; }

	template <class E> E* put (MEvent* folder, E* event)
	{
		EXPECT_TRUE ((folder == root.get () ? root->getTrackList () : folder->getChildNode ())->insertChild (event));
		return event;
	}
	MTrackEvent* inFolder (MFolderTrack* folder, const char16* name)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		return put (folder, new MTrackEvent (node.get (), record.get ()));
	}
};

} // namespace

TEST (MFolderTrack, NestsFoldsAndRevealsItsTracks)
{
	Folders p;
	EXPECT_EQ (MFolderTrack::getFolderDepth (p.f), 0);
	EXPECT_EQ (MFolderTrack::getFolderDepth (p.a), 1);
	EXPECT_EQ (MFolderTrack::getFolderDepth (p.b), 2);
	EXPECT_TRUE (p.f->isExpanded ()) << "a new folder is expanded";
	EXPECT_TRUE (p.f->isKind ("FOLDER"));
	EXPECT_EQ (p.f->getLockState ("expanded"), 0);

	// Collapsing deselects the tracks below and the events on them, nested
	// ones too (a take out of sight is no target of the next Delete); what
	// lies outside the folder keeps its selection.
	MTrackEvent* outside = p.addTrack (u"O");
	MEvent* onA = p.put (p.a, newPart (1., 2.));
	MEvent* onB = p.put (p.b, newPart (1., 2.));
	MEvent* onOutside = p.put (outside, newPart (1., 2.));
	for (MEvent* selected : {static_cast<MEvent*> (p.a), static_cast<MEvent*> (p.b), onA, onB, onOutside})
		selected->setSelected (true);
	EXPECT_EQ (p.f->setLockState ("expanded", false), 0);
	EXPECT_FALSE (p.a->isSelected ());
	EXPECT_FALSE (p.b->isSelected ());
	EXPECT_FALSE (onA->isSelected ());
	EXPECT_FALSE (onB->isSelected ()) << "in the folder's folder";
	EXPECT_TRUE (onOutside->isSelected ());
	EXPECT_EQ (p.f->getLockState ("expanded"), 1);
	// Opened again, nothing comes back selected.
	EXPECT_EQ (p.f->setLockState ("expanded", true), 0);
	EXPECT_FALSE (onA->isSelected () || onB->isSelected ());
	p.f->setExpanded (false, true);

	// Revealing a track inside two collapsed folders opens both, once.
	p.g->setExpanded (false, true);
	EXPECT_TRUE (p.b->revealTrack ());
	EXPECT_TRUE (p.f->isExpanded ());
	EXPECT_TRUE (p.g->isExpanded ());
	EXPECT_FALSE (p.b->revealTrack ());

	// A folder cannot be muted; it records only when all its tracks can.
	p.f->setMuted (true);
	EXPECT_FALSE (p.f->isMuted ());
	EXPECT_TRUE (p.f->canRecord (0));
	p.b->setMovable (false);
	EXPECT_FALSE (p.f->canRecord (0));
	EXPECT_FALSE (p.g->canRecord (0));
	EXPECT_TRUE (p.a->canRecord (0));
}

TEST (MFolderTrack, CopiesByKind)
{
	Folders p;
	p.f->setExpanded (false, true);
	IPtr<MEvent> shared = IPtr<MEvent>::adopt (p.f->createCopy (MEvent::kSharedCopy));
	EXPECT_FALSE (shared);
	auto empty = IPtr<MFolderTrack>::adopt (FCast<MFolderTrack> (p.f->createCopy (MEvent::kCopyWithoutContent)));
	ASSERT_TRUE (empty);
	EXPECT_TRUE (empty->isExpanded ());
	EXPECT_EQ (empty->countChildTracks (), 0);
	EXPECT_EQ (std::u16string (empty->getNodeName ()), u"");
	auto full = IPtr<MFolderTrack>::adopt (FCast<MFolderTrack> (p.f->createCopy (MEvent::kFullCopy)));
	ASSERT_TRUE (full);
	EXPECT_FALSE (full->isExpanded ());
	EXPECT_EQ (std::u16string (full->getNodeName ()), u"F");
	ASSERT_EQ (full->countChildTracks (), 2);
	auto* nested = FCast<MFolderTrack> (full->getChildTrack (1));
	ASSERT_TRUE (nested);
	EXPECT_NE (nested, p.g);
	EXPECT_EQ (nested->countChildTracks (), 1);
}

TEST (MFolderTrack, StoredFormsKeepStateAndDefaultByForm)
{
	uitest::HeadlessScope scope;
	struct Application : UApplication
	{
		Application () : UApplication (1, "Folders") {}
	};
	IPtr<Application> application = adoptPtr (new Application);
	static const UFeature features[] = {{"EDIT_GROUPS", 0.f}};
	application->setFeatures (features, 1);
	MLoadMessages::reset ();

	auto folder = IPtr<MFolderTrack>::adopt (new MFolderTrack (nullptr, u"F"));
	folder->setExpanded (false, true);
	folder->setSoloState (0x1 | MFolderTrack::kMutedBySolo | 0x8);
	folder->setEditGroup (true);
	// Binary: the state comes back; the muted-by-solo bit is never stored.
	auto back = modeltest::loadBigEndian<MFolderTrack> (modeltest::storeBigEndian (folder.get ()));
	ASSERT_TRUE (back);
	EXPECT_FALSE (back->isExpanded ());
	EXPECT_EQ (back->getSoloState (), 0x9u);
	EXPECT_TRUE (back->isEditGroup ());
	EXPECT_FALSE (back->hasAttribute (MFolderTrack::kExpandedKey)) << "the keys serve the store only";
	EXPECT_FALSE (folder->hasAttribute (MFolderTrack::kSoloKey));
	// Attributes likewise.
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (folder->storeAttributes (*set));
	auto fromSet = IPtr<MFolderTrack>::adopt (new MFolderTrack);
	ASSERT_TRUE (fromSet->loadAttributes (*modeltest::xmlBack (modeltest::xmlOf (*set))));
	EXPECT_FALSE (fromSet->isExpanded ());
	EXPECT_EQ (fromSet->getSoloState (), 0x9u);
	EXPECT_TRUE (fromSet->isEditGroup ());
	// The program without edit groups says so once per run.
	EXPECT_EQ (MLoadMessages::take ().size (), 1u);

	// Without the keys: binary loads expanded, attributes collapsed.
	// A folder written as a plain track event (no state keys), read back.
	struct Older : MFolderTrack
	{
		using MFolderTrack::MFolderTrack;
		bool store (FArchive& archive) override { return MTrackEvent::store (archive); }
		bool storeAttributes (FAttributes& attributes) override { return MTrackEvent::storeAttributes (attributes); }
	};
	auto older = IPtr<Older>::adopt (new Older (nullptr, u"O"));
	older->setExpanded (false, true);
	auto binary = modeltest::loadBigEndian<MFolderTrack> (modeltest::storeBigEndian (older.get ()));
	ASSERT_TRUE (binary);
	EXPECT_TRUE (binary->isExpanded ());
	auto olderSet = IPtr<FAttributes>::adopt (new FAttributes);
	older->setExpanded (true, true);
	ASSERT_TRUE (older->storeAttributes (*olderSet));
	auto attributes = IPtr<MFolderTrack>::adopt (new MFolderTrack);
	ASSERT_TRUE (attributes->loadAttributes (*modeltest::xmlBack (modeltest::xmlOf (*olderSet))));
	EXPECT_FALSE (attributes->isExpanded ());
	MLoadMessages::reset ();
}

// A stored solo says where it came from, in bits of the "Solo" word a
// reader that takes the word whole keeps as marks nothing reads: 0x20 the
// user's switch on the folder, 0x40 a solo spread to it, neither for an
// older file. Read back, the word is the state again and the origin waits
// for the folder's registration (which applies it as the audio track's).
TEST (MFolderTrack, AStoredSoloKeepsWhereItCameFrom)
{
	using Origin = PSoloHandler::SoloOrigin;
	solotest::ManagerScope solos;
	PSoloManager& manager = solos.manager;
	const struct
	{
		const char* what;
		Origin origin;
		int64 word;
		const char* binary; // the "Solo" key, its kind and its value as written
	} cases[] = {
	    {"the user's", Origin::kUsers, 0x29, "6F6C6F5300010000000000000029"},
	    {"spread to it", Origin::kSpread, 0x49, "6F6C6F5300010000000000000049"},
	    {"of unknown origin", Origin::kUnknown, 0x9, "6F6C6F5300010000000000000009"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto folder = IPtr<MFolderTrack>::adopt (new MFolderTrack (nullptr, u"F"));
		folder->setSoloState (0x1 | MFolderTrack::kMutedBySolo | 0x8);
		folder->setRestoredSoloOrigin (c.origin);
		const std::vector<uint8> bytes = modeltest::storeBigEndian (folder.get ());
		const std::string hex = vdtest::hexOf (bytes);
		EXPECT_NE (hex.find (c.binary), std::string::npos) << hex;
		auto back = modeltest::loadBigEndian<MFolderTrack> (bytes);
		ASSERT_TRUE (back);
		EXPECT_EQ (back->getSoloState (), 0x9u);
		EXPECT_EQ (manager.storedSoloOrigin (back.get ()), c.origin);
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		ASSERT_TRUE (folder->storeAttributes (*set));
		EXPECT_EQ (set->getInt64Value ("Solo"), c.word);
		auto fromSet = IPtr<MFolderTrack>::adopt (new MFolderTrack);
		ASSERT_TRUE (fromSet->loadAttributes (*set));
		EXPECT_EQ (fromSet->getSoloState (), 0x9u);
		EXPECT_EQ (manager.storedSoloOrigin (fromSet.get ()), c.origin);
		// The copy keeps it too.
		auto copy = IPtr<MFolderTrack>::adopt (new MFolderTrack (*folder));
		EXPECT_EQ (manager.storedSoloOrigin (copy.get ()), c.origin);
	}
}

TEST (MFolderTrack, FindsObjectsInItsTracksAndExpandsWhenAsked)
{
	Folders p;
	MTestNote* note = p.Project::put (p.b, new MTestNote (1, 1));
	p.g->setExpanded (false, true);
	p.f->setExpanded (false, true);
	CmArray toFind, result;
	toFind.add (note);
	auto message = IPtr<FMessage>::adopt (new FMessage ("Find Objects"));
	message->setObject ("To Find", &toFind, false);
	message->setObject ("Result", &result, false);
	message->setInt ("Expand On Find", 1);
	EXPECT_EQ (p.f->handleMessage (message.get ()), 1);
	ASSERT_EQ (result.size (), 1);
	EXPECT_EQ (result.at (0), note);
	EXPECT_TRUE (p.g->isExpanded ());
	EXPECT_TRUE (p.f->isExpanded ());

	// "Select None" reaches the events of nested tracks.
	note->setSelected (true);
	auto none = IPtr<FMessage>::adopt (new FMessage ("Select None"));
	EXPECT_EQ (p.f->handleMessage (none.get ()), 1);
	EXPECT_FALSE (note->isSelected ());
}

TEST (MFolderTrack, TakesPartInSoloWhileActive)
{
	Folders p;
	PSoloManager* manager = PSoloManager::instance ();
	ASSERT_NE (manager, nullptr);
	p.f->activate ();
	EXPECT_TRUE (manager->isRegistered (p.f));
	manager->setSolo (p.g, false);
	EXPECT_FALSE (p.f->applyMute (false));
	EXPECT_TRUE (p.f->applyMute (true));
	EXPECT_TRUE (p.f->PSoloHandler::isMuted ());
	EXPECT_FALSE (p.f->isMuted ()) << "the folder's own mute stays off";
	p.f->deactivate ();
	EXPECT_FALSE (manager->isRegistered (p.f));
}
