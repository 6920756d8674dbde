#include "pool/ppool.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudiocollector.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audiocluster.h"
#include "framework/tree/gtree.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mstructuralcommands.h"
#include "model/modelarchive_testsupport.h"
#include "pool/ppoolselectfilter.h"
#include "pool/pooltestsupport.h"
#include "pool/puserattributes.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using cliptest::nativePath;

using pooltest::PoolScope;

struct PoolTest : ::testing::Test
{
	PoolScope scope;
	cliptest::ClipFiles files;
	IPtr<PPool> pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));

	IPtr<PMediaDescriptor> medium (const char* name)
	{
		return adoptPtr (new PMediaDescriptor (nativePath (files.pathOf (name)).get ()));
	}
	std::string nameOf (PMediaDescriptor* medium)
	{
		String name (medium->getName ());
		name.toMultiByte ();
		return name.text8 ();
	}
	int32 folderOf (PMediaDescriptor* medium, PPool* in = nullptr)
	{
		int32 id = 0;
		EXPECT_EQ ((in ? in : pool.get ())->getMediumFolder (static_cast<Korvathen::IMedium*> (medium), &id), kResultOk);
		return id;
	}
};

TEST_F (PoolTest, NewPoolHasAudioAndTrashFoldersFoundByName)
{
	GTreeEntry* top = pool->getTree ()->getRoot ();
	ASSERT_EQ (top->countChildren (), 2);
	EXPECT_EQ (top->getChildAt (0)->getId (), 1);
	EXPECT_EQ (top->getChildAt (1)->getId (), 3);
	EXPECT_FALSE (top->getChildAt (0)->testFlag (GTreeEntry::kEditable));
	EXPECT_FALSE (pool->isModifiedState ());

	struct Case
	{
		const char* name;
		int32 before, id;
		tresult result;
	} cases[] = {{"AUDIO", 0, 1, kResultOk}, {"trash", 0, 3, kResultOk}, {"video", 0, 0, kResultFalse},
	             {"video", 7, 7, kResultOk}};
	for (const Case& c : cases)
	{
		int32 id = c.before;
		EXPECT_EQ (pool->getFolderId (c.name, id), c.result) << c.name;
		EXPECT_EQ (id, c.id) << c.name;
	}
	int32 sub = 0;
	ASSERT_EQ (pool->createFolder (1, u"Takes", &sub), kResultOk);
	EXPECT_EQ (sub, 4);
	int32 found = 0;
	EXPECT_EQ (pool->findFolder (1, u"Takes", found), kResultOk);
	EXPECT_EQ (found, 4);
	EXPECT_EQ (pool->findFolder (1, u"takes", found), kResultFalse); // case counts
	EXPECT_EQ (pool->findFolder (99, u"Takes", found), 2);
	EXPECT_TRUE (pool->isModifiedState ());
}

TEST_F (PoolTest, DuplicatesAreNumberedByFileAndFoundByPointer)
{
	auto a = medium ("take.wav"), b = medium ("take.wav"), c = medium ("take.wav");
	for (auto* m : {a.get (), b.get (), c.get ()})
		ASSERT_TRUE (pool->addMedium (m));
	EXPECT_TRUE (pool->addMedium (b.get ())); // no second entry
	EXPECT_EQ (pool->countAllMedia (), 3);
	EXPECT_EQ (nameOf (a.get ()), "take");
	EXPECT_EQ (nameOf (b.get ()), "take (2)");
	EXPECT_EQ (nameOf (c.get ()), "take (3)");
	// Equal media are still told apart.
	EXPECT_TRUE (a->isEqual (b.get ()));
	EXPECT_EQ (pool->findMediumEntry (b.get ())->getObject (), b.get ());

	ASSERT_TRUE (pool->removeMediumNode (a.get ()));
	EXPECT_EQ (a->getPool (), nullptr);
	pool->renumberDuplicates ();
	EXPECT_EQ (b->getHistoryNumber (), 1);
	EXPECT_EQ (c->getHistoryNumber (), 2);
}

// "Select in Pool" picks the entries of the media named, or of the media
// whose first file is one of the paths named (equal by value, not by object).
TEST_F (PoolTest, SelectFilterAcceptsListedMediaAndMediaOfListedFiles)
{
	auto kick = medium ("kick.wav"), snare = medium ("snare.wav");
	ASSERT_TRUE (pool->addMedium (kick.get ()));
	ASSERT_TRUE (pool->addMedium (snare.get ()));
	GTreeEntry* kickEntry = pool->findMediumEntry (kick.get ());
	GTreeEntry* snareEntry = pool->findMediumEntry (snare.get ());
	GTreeEntry* audioFolder = pool->getTree ()->getRoot ()->getChildAt (0);
	ASSERT_TRUE (kickEntry && snareEntry && audioFolder);
	IPtr<CmObject> snareFile = sharePtr<CmObject> (nativePath (files.pathOf ("snare.wav")).get ());
	IPtr<CmObject> otherFile = sharePtr<CmObject> (nativePath (files.pathOf ("hat.wav")).get ());

	struct Case
	{
		const char* what;
		std::vector<IPtr<CmObject>> list;
		bool kick, snare, folder;
	} cases[] = {
	    {"empty list", {}, false, false, false},
	    {"a medium", {sharePtr<CmObject> (kick.get ())}, true, false, false},
	    {"a first file by value", {snareFile}, false, true, false},
	    {"a file of no medium", {otherFile}, false, false, false},
	    {"a null element", {IPtr<CmObject> ()}, false, false, false},
	    {"both", {snareFile, sharePtr<CmObject> (kick.get ())}, true, true, false},
	};
	for (const Case& c : cases)
	{
		const PPoolSelectFilter filter (c.list);
		EXPECT_EQ (filter.accept (kickEntry), c.kick) << c.what;
		EXPECT_EQ (filter.accept (snareEntry), c.snare) << c.what;
		EXPECT_EQ (filter.accept (audioFolder), c.folder) << c.what;
		EXPECT_FALSE (filter.accept (nullptr)) << c.what;
	}
}

// Adding numbers a duplicate above every other medium of its file that is in
// the pool at that moment, however the pool changed since the last add: a
// medium removed, taken out and put back, taken out behind the pool's back, or
// moved onto the file.
TEST_F (PoolTest, DuplicateNumbersFollowEveryChangeOfThePool)
{
	std::vector<IPtr<PMediaDescriptor>> made;
	auto add = [&] (const char* file) {
		made.push_back (medium (file));
		EXPECT_TRUE (pool->addMedium (made.back ().get ()));
		return made.back ().get ();
	};
	struct Step
	{
		const char* what;
		std::function<PMediaDescriptor*()> act;
		int32 number;
	};
	PMediaDescriptor *second = nullptr, *other = nullptr, *taken = nullptr, *behind = nullptr;
	GTreeEntry* out = nullptr;
	Step steps[] = {
	    {"first", [&] { return add ("x.wav"); }, 0},
	    {"second", [&] { return second = add ("x.wav"); }, 1},
	    {"another file", [&] { return other = add ("y.wav"); }, 0},
	    {"third", [&] { return add ("x.wav"); }, 2},
	    {"after a removal",
	     [&] {
		     pool->removeMediumNode (made[3].get ());
		     return add ("x.wav");
	     },
	     2},
	    {"after a medium moved onto the file",
	     [&] {
		     other->setHistoryNumber (5);
		     other->setContent (made[0]->getContentPath (0), 0);
		     return taken = add ("x.wav");
	     },
	     6},
	    {"while one is taken out",
	     [&] {
		     out = pool->takeMediumEntry (taken);
		     return add ("x.wav");
	     },
	     6},
	    {"after it is put back",
	     [&] {
		     EXPECT_TRUE (pool->putBackMediumEntry (out, pool->getAudioFolderEntry ()));
		     return behind = add ("x.wav");
	     },
	     7},
	    {"after a removal behind the pool's back",
	     [&] {
		     pool->getTree ()->removeEntry (pool->findMediumEntry (behind));
		     return add ("x.wav");
	     },
	     7},
	    {"the first of a file", [&] { return add ("z.wav"); }, 0},
	};
	for (Step& step : steps)
		EXPECT_EQ (step.act ()->getHistoryNumber (), step.number) << step.what;
	EXPECT_EQ (nameOf (second), "x (2)");
}

// Whether an open project still holds a file (asked for each armed track's
// next take at every stop) is answered through the pools' indexes: the
// answer follows every change of a pool and of a medium's files, a file a
// cluster holds past its first included (an edit pasting another take).
TEST_F (PoolTest, AFileHeldIsKnownThroughEveryChangeOfThePools)
{
	auto held = [&] (const char* name, const PMediaDescriptor* except = nullptr) {
		return PPool::isFileUsedElsewhere (*nativePath (files.pathOf (name)), except);
	};
	auto other = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
	IPtr<PMediaDescriptor> a = medium ("a.wav"), b = medium ("b.wav");
	files.wave ("c.wav", 100, 0);
	files.wave ("d.wav", 100, 1000);
	auto clip = adoptPtr (new PAudioClip (nativePath (files.pathOf ("c.wav")).get ()));
	auto pasted = adoptPtr (new AudioFile (nativePath (files.pathOf ("d.wav")).get (), false));
	GTreeEntry* out = nullptr;
	struct Step
	{
		const char* what;
		std::function<void ()> act;
		const char* name;
		bool held;
	};
	Step steps[] = {
	    {"nothing added", [] {}, "a.wav", false},
	    {"added", [&] { EXPECT_TRUE (pool->addMedium (a.get ())); }, "a.wav", true},
	    {"added to another pool", [&] { EXPECT_TRUE (other->addMedium (b.get ())); }, "b.wav", true},
	    {"its path changed", [&] { a->setContent (nativePath (files.pathOf ("e.wav")).get (), 0); }, "a.wav", false},
	    {"its new path", [] {}, "e.wav", true},
	    {"taken out", [&] { out = pool->takeMediumEntry (a.get ()); }, "e.wav", false},
	    {"put back", [&] { EXPECT_TRUE (pool->putBackMediumEntry (out, pool->getAudioFolderEntry ())); }, "e.wav", true},
	    {"removed", [&] { pool->removeMediumNode (a.get ()); }, "e.wav", false},
	    {"a clip", [&] { EXPECT_TRUE (pool->addMedium (clip.get ())); }, "c.wav", true},
	    {"no second file yet", [] {}, "d.wav", false},
	    {"another take pasted into it",
	     [&] { ASSERT_TRUE (clip->getCluster ()->insertRange (50, 20, pasted.get (), 0)); }, "d.wav", true},
	    {"the pasted take moved",
	     [&] { EXPECT_TRUE (clip->setPath (nativePath (files.pathOf ("f.wav")).get (), 1)); }, "d.wav", false},
	    {"its new place", [] {}, "f.wav", true},
	};
	for (Step& step : steps)
	{
		step.act ();
		EXPECT_EQ (held (step.name), step.held) << step.what;
	}
	EXPECT_FALSE (held ("b.wav", b.get ())) << "the medium asked about is left out";
	EXPECT_TRUE (held ("c.wav", b.get ()));
}

// The files that hold fewer frames than the project recorded, as a
// project's open tells them: one cut short (its samples end with the
// file), each once though two clips name it. Not one whose samples stop
// before the file's end (a take a hard stop left unfinished: the bytes
// behind are frames its header has not counted yet), nor one as long as
// recorded, nor a clip not loaded from a record.
TEST_F (PoolTest, FilesCutShortSinceTheSaveAreNamedEachOnce)
{
	struct Case
	{
		const char* name;
		std::function<void (const std::string&)> change;
	};
	// The samples come last: their size field stands 4 bytes before them.
	auto sizeField = [] (const std::string& file) {
		std::ifstream in (file, std::ios::binary);
		const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
		return std::streamoff (bytes.size () - 100 * 2 - 4);
	};
	const Case cases[] = {
	    {"cut.wav",
	     [] (const std::string& file) { std::filesystem::resize_file (file, std::filesystem::file_size (file) - 60 * 2); }},
	    {"unfinished.wav",
	     [&] (const std::string& file) {
		     // The header counts 40 frames; the 60 behind them stay.
		     const std::streamoff at = sizeField (file);
		     std::fstream data (file, std::ios::binary | std::ios::in | std::ios::out);
		     const uint32 bytes = 40 * 2;
		     data.seekp (at);
		     data.write (reinterpret_cast<const char*> (&bytes), 4);
	     }},
	    {"whole.wav", [] (const std::string&) {}},
	};
	std::vector<IPtr<PAudioClip>> clips;
	for (const Case& c : cases)
	{
		files.wave (c.name, 100, 0);
		// As a project's record holds the file: written, then read back.
		auto record = adoptPtr (new FAttributes);
		auto saved = adoptPtr (new AudioFile (nativePath (files.pathOf (c.name)).get ()));
		ASSERT_EQ (saved->getFrameCount (), 100);
		ASSERT_TRUE (saved->storeAttributes (*record));
		c.change (files.pathOf (c.name));
		for (int32 twice = 0; twice < 2; twice++)
		{
			auto file = adoptPtr (new AudioFile);
			ASSERT_TRUE (file->loadAttributes (*record));
			EXPECT_EQ (file->getSavedFrameCount (), 100);
			clips.push_back (adoptPtr (new PAudioClip (file.get ())));
		}
	}
	files.wave ("fresh.wav", 10, 0);
	clips.push_back (adoptPtr (new PAudioClip (nativePath (files.pathOf ("fresh.wav")).get ())));
	for (auto& clip : clips)
		ASSERT_TRUE (pool->addMedium (clip.get ()));
	std::vector<PPool::CutFile> cut;
	EXPECT_TRUE (pool->collectCutFiles (cut));
	ASSERT_EQ (cut.size (), 1u);
	String full;
	cut[0].path->getFullPath (full);
	full.toMultiByte (kCodePageUTF8);
	EXPECT_EQ (std::string (full.text8 ()), files.pathOf ("cut.wav"));
	EXPECT_EQ (cut[0].frames, 40);
	EXPECT_EQ (cut[0].savedFrames, 100);
	EXPECT_EQ (cut[0].sampleRate, 48000.f);
}

// Another file put in a take's place under its name (another sample rate,
// another channel count) is named once with what the project recorded and
// what the file holds; the clips keep their files as stored. A take as
// recorded, and one only cut short, are not named here.
TEST_F (PoolTest, FilesOfAnotherRateOrWidthSinceTheSaveAreNamedEachOnce)
{
	struct Case
	{
		const char* name;
		float rate;
		int32 channels;
	};
	const Case cases[] = {{"rate.wav", 44100.f, 1}, {"stereo.wav", 48000.f, 2}, {"both.wav", 96000.f, 2},
	                      {"same.wav", 48000.f, 1}};
	std::vector<IPtr<PAudioClip>> clips;
	for (const Case& c : cases)
	{
		files.wave (c.name, 100, 0);
		auto record = adoptPtr (new FAttributes);
		ASSERT_TRUE (adoptPtr (new AudioFile (nativePath (files.pathOf (c.name)).get ()))->storeAttributes (*record));
		std::filesystem::remove (files.pathOf (c.name));
		files.wave (c.name, 100, 0, false, c.rate, c.channels);
		for (int32 twice = 0; twice < 2; twice++)
		{
			auto file = adoptPtr (new AudioFile);
			ASSERT_TRUE (file->loadAttributes (*record));
			clips.push_back (adoptPtr (new PAudioClip (file.get ())));
			ASSERT_TRUE (pool->addMedium (clips.back ().get ()));
		}
	}
	std::vector<PPool::ChangedFile> changed;
	EXPECT_TRUE (pool->collectChangedFiles (changed));
	ASSERT_EQ (changed.size (), 3u);
	const Case* expected[] = {&cases[2], &cases[0], &cases[1]}; // sorted by path
	for (size_t i = 0; i < changed.size (); i++)
	{
		String full;
		changed[i].path->getFullPath (full);
		full.toMultiByte (kCodePageUTF8);
		EXPECT_EQ (std::string (full.text8 ()), files.pathOf (expected[i]->name));
		EXPECT_EQ (changed[i].savedRate, 48000.f);
		EXPECT_EQ (changed[i].savedChannels, 1);
		EXPECT_EQ (changed[i].rate, expected[i]->rate);
		EXPECT_EQ (changed[i].channels, expected[i]->channels);
	}
	std::vector<PPool::CutFile> cut;
	EXPECT_FALSE (pool->collectCutFiles (cut));
	for (auto& clip : clips)
		EXPECT_TRUE (clip->isOnline ());
}

// The files that are there but do not open, as a project's open tells
// them: a take whose header was overwritten, and in an edited clip the
// piece pasted from another take that does not open, named by its own path
// (not the clip's content, which plays). Good and missing files are not
// named; a file two clips share is named once.
TEST_F (PoolTest, FilesThereButUnreadableAreNamedEachOnce)
{
	auto damaged = [&] (const char* name) {
		std::ofstream (files.pathOf (name), std::ios::binary | std::ios::trunc) << "no RIFF header, overwritten";
		return nativePath (files.pathOf (name));
	};
	files.wave ("good.wav", 100, 0);
	files.wave ("edited.wav", 100, 0);
	files.wave ("pasted.wav", 100, 1000);
	auto good = adoptPtr (new PAudioClip (nativePath (files.pathOf ("good.wav")).get ()));
	auto edited = adoptPtr (new PAudioClip (nativePath (files.pathOf ("edited.wav")).get ()));
	auto pasted = adoptPtr (new AudioFile (nativePath (files.pathOf ("pasted.wav")).get (), false));
	ASSERT_TRUE (edited->getCluster ()->insertRange (50, 20, pasted.get (), 0));
	// The pasted take's file, found at a place where another program left
	// something else under its name.
	ASSERT_TRUE (edited->setPath (damaged ("moved.wav").get (), 1));
	auto overwritten = adoptPtr (new PAudioClip (damaged ("take.wav").get ()));
	auto sameFile = adoptPtr (new PAudioClip (nativePath (files.pathOf ("take.wav")).get ()));
	auto missing = adoptPtr (new PAudioClip (nativePath (files.pathOf ("gone.wav")).get ()));
	for (PAudioClip* clip : {good.get (), edited.get (), overwritten.get (), sameFile.get (), missing.get ()})
		ASSERT_TRUE (pool->addMedium (clip));
	std::vector<IPtr<FNPath>> unreadable;
	EXPECT_TRUE (pool->collectUnreadableFiles (unreadable));
	std::vector<std::string> names;
	for (const IPtr<FNPath>& path : unreadable)
	{
		String full;
		path->getFullPath (full);
		full.toMultiByte (kCodePageUTF8);
		names.push_back (full.text8 ());
	}
	EXPECT_EQ (names, (std::vector<std::string> {files.pathOf ("moved.wav"), files.pathOf ("take.wav")}));
	EXPECT_TRUE (good->isFileAvailable (-1)) << "a good file stays playable";
}

TEST_F (PoolTest, RecordedMediaGoToTheRecordFolderInsideTheAudioFolder)
{
	int32 takes = 0, outside = 0;
	ASSERT_EQ (pool->createFolder (1, u"Takes", &takes), kResultOk);
	ASSERT_EQ (pool->createFolder (3, u"Old", &outside), kResultOk);
	EXPECT_EQ (pool->setRecordFolder (outside), kResultFalse);
	EXPECT_EQ (pool->getRecordFolderEntry (), nullptr);
	EXPECT_EQ (pool->setRecordFolder (1), kResultOk);
	EXPECT_EQ (pool->getRecordFolderEntry (), nullptr);

	auto first = medium ("one.wav");
	first->markRecorded ();
	pool->addMedium (first.get ());
	EXPECT_EQ (folderOf (first.get ()), 1);

	ASSERT_EQ (pool->setRecordFolder (takes), kResultOk);
	auto second = medium ("two.wav"), plain = medium ("three.wav"), given = medium ("four.wav");
	second->markRecorded ();
	given->markRecorded ();
	pool->addMedium (second.get ());
	pool->addMedium (plain.get ());
	pool->addMedium (given.get (), pool->getTrashFolderEntry ());
	EXPECT_EQ (folderOf (second.get ()), takes);
	EXPECT_EQ (folderOf (plain.get ()), 0); // a plain descriptor: under the root
	EXPECT_EQ (folderOf (given.get ()), 3);

	// Recorded media move to the trash and back as the pool is told.
	EXPECT_TRUE (pool->moveToTrash (second.get ()));
	EXPECT_EQ (pool->isInTrash (static_cast<Korvathen::IMedium*> (second.get ())), kResultOk);
	EXPECT_EQ (pool->isInTrash (nullptr), 2);
}

TEST_F (PoolTest, TakesRecordedIntoATrackLandInTheRecordFolderNumbered)
{
	commandtest::Project project;
	auto* root = project.root.get ();
	auto* rootPool = FCast<PPool> (root->getPoolObject ());
	ASSERT_TRUE (rootPool);
	int32 takes = 0;
	ASSERT_EQ (rootPool->createFolder (1, u"Takes", &takes), kResultOk);
	ASSERT_EQ (rootPool->setRecordFolder (takes), kResultOk);

	auto* track = new MAudioTrackEvent (root, MTrackConnection (), u"Audio");
	ASSERT_TRUE (root->getTrackList ()->insertChild (track));
	MAudioTrack::setAudioRecordMode (0);
	auto path = files.wave ("take.wav", 4800, 0);
	std::vector<std::string> names;
	for (int32 pass = 0; pass < 2; pass++)
	{
		auto file = adoptPtr (new AudioFile (path.get ()));
		auto segment = adoptPtr (new PAudioSegment (file.get ()));
		segment->setStart (pass * 2.);
		segment->setLength (0.1);
		ASSERT_TRUE (track->getAudioTrack ()->beginRecording (segment.get ()));
		ASSERT_TRUE (track->getAudioTrack ()->endRecording (segment.get ()));
	}
	std::vector<PMediaDescriptor*> media;
	rootPool->collectMedia (media);
	ASSERT_EQ (media.size (), 2u);
	for (PMediaDescriptor* take : media)
	{
		EXPECT_TRUE (take->getDescriptorFlags () & PMediaDescriptor::kRecorded);
		EXPECT_EQ (folderOf (take, rootPool), takes);
		EXPECT_EQ (take->getPool (), rootPool);
		names.push_back (nameOf (take));
	}
	std::sort (names.begin (), names.end ());
	EXPECT_EQ (names, (std::vector<std::string> {"take", "take (2)"}));

	// A take whose last event goes moves into the trash folder and comes back
	// when its event does; a medium without the recorded mark stays.
	MDataNode* lane = track->getChildNode ();
	ASSERT_GT (lane->countChildren (), 0);
	auto event = IPtr<MEvent>::share (lane->childAt (0));
	auto* clip = FCast<PMediaDescriptor> (event->getChildNode ());
	ASSERT_TRUE (clip);
	auto removal = adoptPtr (new MRemoveCommand (event.get (), lane));
	ASSERT_TRUE (removal->doIt ());
	EXPECT_TRUE (rootPool->isMediumInTrashFolder (clip));
	ASSERT_TRUE (removal->undoIt ());
	EXPECT_FALSE (rootPool->isMediumInTrashFolder (clip));
	EXPECT_EQ (folderOf (clip, rootPool), takes);
}

TEST_F (PoolTest, StoredFormsRoundTripWithTheRecordFolderAndUserAttributes)
{
	int32 takes = 0;
	ASSERT_EQ (pool->createFolder (1, u"Takes", &takes), kResultOk);
	ASSERT_EQ (pool->setRecordFolder (takes), kResultOk);
	auto take = medium ("take.wav");
	pool->addMedium (take.get (), pool->getRecordFolderEntry ());
	auto attributes = adoptPtr (new PUserAttributes);
	attributes->addNew ();
	attributes->add (new PUserAttribute (u"Mood", PUserAttribute::kNumber));
	pool->setUserAttributes (attributes.get ());
	uint32 id = pool->getPoolId ();

	auto check = [&] (PPool* back) {
		ASSERT_TRUE (back);
		ASSERT_TRUE (back->getRecordFolderEntry ());
		EXPECT_EQ (back->getRecordFolderEntry ()->getId (), takes);
		EXPECT_EQ (back->getPoolId (), id);
		EXPECT_EQ (back->countAllMedia (), 1);
		ASSERT_EQ (back->countUserAttributes (), 2);
		char key[32] = {};
		EXPECT_EQ (back->getUserAttributeKey (1, key, sizeof (key)), kResultOk);
		EXPECT_STREQ (key, "UserAttr2");
		EXPECT_EQ (back->getUserAttributeKey (2, key, sizeof (key)), 2);
		std::vector<PMediaDescriptor*> media;
		back->collectMedia (media);
		EXPECT_EQ (back->findMediumEntry (media.at (0))->getParentEntry (), back->getRecordFolderEntry ());
	};
	auto bytes = modeltest::storeBigEndian (pool.get ());
	check (modeltest::loadBigEndian<PPool> (bytes).get ());
	// Written again, the bytes stay the same.
	EXPECT_EQ (modeltest::storeBigEndian (modeltest::loadBigEndian<PPool> (bytes).get ()), bytes);

	FAttributes set;
	ASSERT_TRUE (pool->storeAttributes (set));
	auto fromSet = adoptPtr (new PPool);
	ASSERT_TRUE (fromSet->loadAttributes (*modeltest::xmlBack (modeltest::xmlOf (set))));
	check (fromSet.get ());
	FAttributes empty;
	EXPECT_FALSE (PPool ().loadAttributes (empty));
}

TEST_F (PoolTest, RepairGivesAReadTreeItsFixedFolders)
{
	// Four top-level folders all numbered 0 (an older layout).
	auto tree = adoptPtr (new GTree (u"Media", nullptr, GTree::kTakeObjects | GTree::kSortChildren));
	GTreeEntry* top = tree->getRoot ();
	const char16* names[] = {u"A", u"B", u"C", u"D"};
	for (const char16* name : names)
		tree->addFolder (top, name, top->countChildren ())->setId (0);
	tree->addFolder (top->getChildAt (1), u"Inside");
	auto set = adoptPtr (new FAttributes);
	set->setObject ("Media Tree", tree.get (), false);
	auto repaired = adoptPtr (new PPool);
	ASSERT_TRUE (repaired->loadAttributes (*set));
	top = repaired->getTree ()->getRoot ();
	ASSERT_EQ (top->countChildren (), 3);
	struct Case
	{
		int32 id;
		const char* name;
	} cases[] = {{1, "Audio"}, {2, "C"}, {3, "Trash"}};
	for (int32 i = 0; i < 3; i++)
	{
		String name (top->getChildAt (i)->getName ());
		name.toMultiByte ();
		EXPECT_EQ (top->getChildAt (i)->getId (), cases[i].id);
		EXPECT_STREQ (name.text8 (), cases[i].name);
	}
	EXPECT_EQ (repaired->getAudioFolderEntry (), top->getChildAt (0));

	// A record folder that lies outside the audio folder is not taken.
	auto outside = adoptPtr (new PPool);
	auto withRecord = adoptPtr (new FAttributes);
	auto other = adoptPtr (new GTree (u"Media", nullptr, GTree::kTakeObjects));
	GTreeEntry* audio = other->addFolder (other->getRoot (), u"Audio");
	GTreeEntry* trash = other->addFolder (other->getRoot (), u"Trash");
	trash->setId (3);
	GTreeEntry* stray = other->addFolder (trash, u"Stray");
	withRecord->setObject ("Media Tree", other.get (), false);
	withRecord->setObject ("Record Folder", stray, false);
	ASSERT_TRUE (outside->loadAttributes (*withRecord));
	EXPECT_EQ (outside->getRecordFolderEntry (), nullptr);
	EXPECT_EQ (outside->getRecordTarget ()->getId (), audio->getId ());
}

TEST (UserAttributesTest, TitlesBecomeUniqueAndIdsOnlyGrow)
{
	PUserAttributes set;
	EXPECT_EQ (set.addNew ()->title.compare (String ("Attr-1")), 0);
	EXPECT_EQ (set.addNew ()->title.compare (String ("Attr-2")), 0);
	EXPECT_TRUE (set.removeAt (1));
	EXPECT_EQ (set.addNew ()->id, 3);
	EXPECT_FALSE (set.removeAt (5));

	struct Case
	{
		std::vector<const char16*> existing;
		const char16* title;
		const char* expected;
	} cases[] = {
	    {{u"A"}, u"A", "A-1"},
	    {{u"AB"}, u"AB", "AB-0"},
	    {{u"Take5"}, u"Take5", "Take-6"},
	    {{u"Mood", u"Mood-0"}, u"Mood", "Mood-1"},
	    {{u"Take-3", u"Take-4"}, u"Take-3", "Take-5"},
	};
	for (const Case& c : cases)
	{
		PUserAttributes titles;
		for (const char16* title : c.existing)
			titles.add (new PUserAttribute (title, 0));
		auto* added = new PUserAttribute (c.title, 0);
		titles.add (added);
		String text (added->title);
		text.toMultiByte ();
		EXPECT_STREQ (text.text8 (), c.expected);
	}
	EXPECT_STREQ (PUserAttribute::getTypeName (3), "");
	set.assign (set);
	EXPECT_EQ (set.count (), 2);

	// The stored forms keep titles, IDs and the last ID; loading appends.
	auto bytes = modeltest::storeBigEndian (&set);
	auto back = modeltest::loadBigEndian<PUserAttributes> (bytes);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->count (), 2);
	EXPECT_EQ (back->getLastId (), 3);
	FAttributes attributes;
	set.storeAttributes (attributes);
	ASSERT_TRUE (back->loadAttributes (attributes));
	EXPECT_EQ (back->count (), 4);
	EXPECT_EQ (back->at (3)->id, 3);
}

} // namespace
