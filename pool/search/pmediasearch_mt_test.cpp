/*
 * Runs disk and pool searches on real threads against wave files written into a temporary folder,
 * and compares what they find with fixed lists. The tests drive the search object directly, the
 * pool finder over its snapshot, and the two views built on them. A disk search hands over its
 * results and its end as messages, so a test must keep dispatching on its own thread while it
 * waits. Settings live in a process-wide pool: the tests that use the finder or open a view remove
 * their groups at the end, after any view has gone.
 */
#include "pool/search/pmediasearch.h"

#include "audio/clips/paudioclip.h"
#include "audioformats/files/wavefile.h"
#include "audio/clips/cliptestsupport.h"
#include "audio/events/mregionmarker.h"
#include "components/fdefaults.h"
#include "core/fstring.h"
#include "storage/fattributes.h"
#include "core/fmessenger.h"
#include "pool/pooltestsupport.h"
#include "pool/ppool.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediafilterview.h"
#include "pool/search/pmediafinder.h"
#include "pool/search/psearchview.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/umatrixview.h"
#include "ui/controls/utextbutton.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/menus/umenuvalue.h"
#include "vdtest/utf8.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct MediaSearchThreadTest : ::testing::Test
{
	// As a member the folder outlives the destructor's body: the wave handler is unregistered
	// first, then the folder goes.
	vdtest::TempFolder temp;
	// Remembers whether the registration succeeded; the destructor undoes it in that case alone.
	bool waveRegistered = registerWaveFileHandler ();

	~MediaSearchThreadTest () override
	{
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	/** Delivers posted messages until the search ended (or 20 s passed). */
	static void runUntilFinished (PMediaSearch& search)
	{
		// The deadline keeps a search that does not end from hanging the run. The loop can
		// therefore also leave with the search still going, which is why several tests assert
		// afterwards that isSearching () is false.
		const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (20);
		while (search.isSearching () && std::chrono::steady_clock::now () < until)
		{
			FMessenger::instance ()->dispatchPending ();
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
	}
	static std::vector<std::string> names (const PMediaSearch& search)
	{
		std::vector<std::string> out;
		// Keeps the order of the results, so comparing the list also checks the sorting. A result
		// that does not cast to a clip is passed over.
		for (const auto& result : search.getResults ())
			if (auto* clip = FCast<PAudioClip> (result.get ()))
				out.push_back (String (clip->getContentPath (0)->getName ()).text8 ());
		return out;
	}
};

} // namespace

TEST_F (MediaSearchThreadTest, TheThreadFindsClipsByComposedFiltersAndSortsThem)
{
	// Two of these files pass both filters. "kick mono 44.wav" has the wrong rate, "snare.wav" the
	// wrong name, one kick lies in a hidden folder, and "kick empty.wav" holds no audio to make a
	// clip from. The link leads to sub again: if it were followed, A Kick.wav would come up twice.
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "b kick.wav", 4800, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "sub" / "A Kick.wav", 4800, 2, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "sub" / "kick mono 44.wav", 4800, 1, 44100.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "snare.wav", 4800, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / ".hidden" / "kick.wav", 4800, 1, 48000.f));
	std::ofstream (temp.path () / "kick empty.wav") << ""; // an audio name, no frames
	fs::create_directory_symlink (temp.path () / "sub", temp.path () / "link");

	// Filters added to one PMediaFilter must all agree: a file needs "kick" in its name, in either
	// case ("A Kick.wav" counts), and a rate of 48000.
	auto filter = adoptPtr (new PMediaFilter);
	auto name = adoptPtr (new PAudioNameFilter);
	name->getValues ().setStringByName ("name", u"kick");
	auto rate = adoptPtr (new PAudioFreqzencyFilter);
	rate->getValues ().setIntValueByName ("nominalFreq", 48000);
	filter->add (name.get ());
	filter->add (rate.get ());

	PMediaSearch search;
	search.setFilter (filter.get ());
	ASSERT_TRUE (search.startDiskSearch (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));
	EXPECT_FALSE (search.startDiskSearch (nullptr)); // one at a time
	// The filter's values are locked while a search uses them. This check stands before
	// runUntilFinished () because the end of the search, delivered there, unlocks them again.
	EXPECT_FALSE (name->getValues ().isEnabledByName ("name"));
	runUntilFinished (search);
	ASSERT_FALSE (search.isSearching ());
	EXPECT_EQ (search.getFinishedCount (), 1);
	EXPECT_TRUE (name->getValues ().isEnabledByName ("name"));
	EXPECT_EQ (names (search), (std::vector<std::string> {"A Kick.wav", "b kick.wav"}));
	// Descending by channel count.
	search.setSortKey (-5);
	EXPECT_EQ (names (search), (std::vector<std::string> {"A Kick.wav", "b kick.wav"}));
	// A key is the column index plus one, so 5 is Channels, index 4 in PFileFinderDef::cellText
	// (). With -5 the stereo A Kick.wav (2) precedes the mono b kick.wav (1), which is also their
	// order by name; the ascending key turns them round and so shows that the key takes effect.
	search.setSortKey (5);
	EXPECT_EQ (names (search), (std::vector<std::string> {"b kick.wav", "A Kick.wav"}));
}

TEST_F (MediaSearchThreadTest, NamePatternsAreMatchedAgainstTheFileNameAlone)
{
	// Patterns match whole names: one anchored at its start finds the files
	// it names wherever they lie, and a matching folder name finds nothing.
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "kick.wav", 480, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "sub" / "kick 2.wav", 480, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "snare.wav", 480, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "kick loops" / "snare 2.wav", 480, 1, 48000.f));
	// The cases set the kinds of pattern apart. "kick*" is anchored and finds both kick files; "?"
	// stands for one character, here the a of snare.wav; "snare" has no wildcard and is found
	// inside a name, so "snare 2.wav" counts as well. For "*loops*" there is a folder but no file,
	// hence the empty list.
	const struct
	{
		const char16* pattern;
		std::vector<std::string> found;
	} cases[] = {
		{u"kick*", {"kick.wav", "kick 2.wav"}},
		{u"sn?re.wav", {"snare.wav"}},
		{u"snare", {"snare.wav", "snare 2.wav"}},
		{u"*loops*", {}},
	};
	for (const auto& c : cases)
	{
		// Each pattern gets a new filter and a new search, so no result of an earlier case can be
		// left in the list compared.
		auto filter = adoptPtr (new PMediaFilter);
		auto name = adoptPtr (new PAudioNameFilter);
		name->getValues ().setStringByName ("name", c.pattern);
		filter->add (name.get ());
		PMediaSearch search;
		search.setFilter (filter.get ());
		ASSERT_TRUE (search.startDiskSearch (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));
		runUntilFinished (search);
		ASSERT_FALSE (search.isSearching ());
		EXPECT_EQ (names (search), c.found);
	}
}

TEST_F (MediaSearchThreadTest, StoppingOrDetachingEndsTheWalkPromptlyAndLeavesNoMessage)
{
	// A wide tree of empty folders: the walk would take long without a stop.
	for (int32 i = 0; i < 200; i++)
		fs::create_directories (temp.path () / ("d" + std::to_string (i)) / "e" / "f");
	// Round 0 asks for a stop and waits until the end is delivered. Round 1 detaches, which must
	// end the search by itself, before any message is dispatched.
	for (int32 round = 0; round < 2; round++)
	{
		PMediaSearch search;
		ASSERT_TRUE (search.startDiskSearch (nullptr)); // every local volume
		// Gives the thread a moment to get into the walk, so that the stop is likely to meet it at
		// work.
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
		const auto before = std::chrono::steady_clock::now ();
		if (round == 0)
		{
			search.requestStop ();
			runUntilFinished (search);
			EXPECT_FALSE (search.isSearching ());
		}
		else
		{
			search.detach ();
			EXPECT_FALSE (search.isSearching ());
			// The search is destroyed at the end of the round; a message still queued for it would
			// reach an object that is gone.
			EXPECT_FALSE (FMessenger::instance ()->hasPending (static_cast<FObject*> (&search)));
		}
		// The limit is half the 20 s that runUntilFinished () waits at most, so a walk that merely
		// ran into that deadline cannot pass as stopped.
		EXPECT_LT (std::chrono::steady_clock::now () - before, std::chrono::seconds (10));
	}
}

TEST_F (MediaSearchThreadTest, ThePoolFinderWalksItsSnapshotWhileThePoolChanges)
{
	auto pool = adoptPtr (new PPool (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));
	std::vector<IPtr<PAudioClip>> clips;
	// Writes one file and adds its clip to the pool. The vector holds a reference of its own, so a
	// clip removed from the pool stays alive to the end of the test.
	auto add = [&] (int32 i) {
		const fs::path file = temp.path () / "Audio" / ("take " + std::to_string (i) + ".wav");
		EXPECT_TRUE (pooltest::writeWave (file, 100, 1, 48000.f));
		clips.push_back (adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ())));
		pool->addMedium (clips.back ().get ());
	};
	for (int32 i = 0; i < 50; i++)
		add (i);
	auto* region = new MRegionMarker (u"verse");
	clips[20]->insertChild (region);
	PMediaFinder finder (pool.get ());
	finder.getFilter ().getValues ().setStringByName ("name", u"take");
	FObject receiver;
	// The snapshot fixes what is searched, the 50 clips added so far, so it is taken before the
	// thread starts. It may be released only after join (), as the thread reads it until then.
	finder.takeSnapshot ();
	PMediaFinderThread thread (finder, &receiver);
	ASSERT_TRUE (thread.start ());
	// Recording goes on: the pool grows and loses media while the finder runs.
	for (int32 i = 50; i < 80; i++)
		add (i);
	for (int32 i = 0; i < 10; i++)
		pool->removeMediumNode (clips[size_t (i)].get ());
	// The user renames a region meanwhile: the search reads its copy.
	for (int32 i = 0; i < 50; i++)
		region->setName (i % 2 ? u"chorus" : u"verse");
	thread.join ();
	finder.releaseSnapshot ();
	// The receiver is a local object: whatever the thread posted to it is dropped before it goes
	// out of scope.
	FMessenger::instance ()->removeMessages (&receiver);
	// The 30 clips added later are not in the snapshot and the 10 removed ones still are, so the
	// count stays 50. The region adds nothing, since neither "verse" nor "chorus" contains "take".
	EXPECT_EQ (finder.countResults (), 50);
	FDefaultPool::instance ().removeGroup ("PAudioClipFilter", 0);
}

// The pool finder in the finder view: Start runs it on the view's finder
// thread over the snapshot; the results list clips and regions.
TEST_F (MediaSearchThreadTest, ThePoolFinderSearchesFromTheFinderView)
{
	uitest::HeadlessScope headless;
	UController controller {1};
	auto pool = adoptPtr (new PPool (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));
	std::vector<IPtr<PAudioClip>> clips;
	for (const char* name : {"Take.wav", "Vocal.wav", "Drums.wav"})
	{
		const fs::path file = temp.path () / "Audio" / name;
		ASSERT_TRUE (pooltest::writeWave (file, 1000, 1, 48000.f));
		clips.push_back (adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ())));
		pool->addMedium (clips.back ().get ());
	}
	// The region's name contains the searched word while its clip's name does not, so Take.wav can
	// come up through the region alone.
	clips[0]->insertChild (new MRegionMarker (u"Chorus Vocal"));
	auto finder = adoptPtr (new PMediaFinder (pool.get ()));
	finder->getFilter ().getValues ().setStringByName ("name", u"VOCAL");
	{
		auto view = adoptPtr (new UFinderView (URect (0, 0, 600, 300), finder.get (), UFinderView::kStatusLine));
		ASSERT_NE (view->getPanel (0), nullptr) << "the filter's options panel";
		// Works the Start button as a click would: the value changes and its listeners are told.
		view->getStartButton ()->getValue ()->setValueAndNotify (1);
		// Waits for both the search as the view sees it and the thread itself, for at least 20 s
		// at 1 ms a round. The changes are flushed in the loop because the view takes them in on
		// this thread.
		for (int32 i = 0; i < 20000 && (view->isSearching () || view->isThreadRunning ()); i++)
		{
			controller.flushChanges ();
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
		controller.flushChanges ();
		ASSERT_FALSE (view->isSearching ());
		ASSERT_EQ (finder->countResults (), 2);
		EXPECT_EQ (view->getMatrix ()->getRowCount (), 2);
		std::vector<std::string> rows;
		for (int32 row = 0; row < 2; row++)
		{
			String name, path;
			ASSERT_TRUE (UMediaFinderDef::cellText (finder->getResult (row), 0, name));
			ASSERT_TRUE (UMediaFinderDef::cellText (finder->getResult (row), 2, path));
			// Both strings are brought to UTF-8 before text8 () is read into a std::string.
			name.toMultiByte (kCodePageUTF8);
			path.toMultiByte (kCodePageUTF8);
			rows.push_back (std::string (name.text8 ()) + " | " + fs::path (path.text8 ()).filename ().string ());
		}
		// "VOCAL" matches in either case. A region's row reads as its own name with the clip's in
		// brackets, while column 2 gives the file it lies in.
		EXPECT_EQ (rows, (std::vector<std::string> {"Chorus Vocal (Take) | Take.wav", "Vocal | Vocal.wav"}));
		String info;
		EXPECT_TRUE (UMediaFinderDef::cellText (finder->getResult (1), 1, info));
		EXPECT_FALSE (info.isEmpty ()) << "the clip's format";
		EXPECT_TRUE (finder->getFilter ().getValues ().isEnabledByName ("name")) << "enabled again after the search";
	}
	FDefaultPool::instance ().removeGroup ("PAudioClipFilter", 0);
}

// The search view searching a folder on the search thread: the results come
// in through the messages, the end makes the rows editable, a found file is
// imported into the pool; a view that goes while it searches stops first.
TEST_F (MediaSearchThreadTest, TheSearchViewSearchesAFolderAndImportsWhatItFound)
{
	uitest::HeadlessScope headless;
	auto pool = adoptPtr (new PPool (cliptest::nativePath ((temp.path () / "Project").string (), FPath::kFolder).get ()));
	const fs::path found = temp.path () / "Library";
	for (const char* name : {"kick 1.wav", "snare.wav", "kick 2.wav"})
		ASSERT_TRUE (pooltest::writeWave (found / name, 480, 1, 48000.f));
	{
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		// Row 0 exists from the start: without a stored setup the view's constructor adds one row
		// itself.
		view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"kick");
		// Adding the folder also selects it in the location menu, which takes the view out of pool
		// mode.
		view->addSearchPath (*cliptest::nativePath (found.string (), FPath::kFolder));
		EXPECT_FALSE (view->isPoolMode ());
		view->startSearch ();
		for (int32 i = 0; i < 10000 && view->getSearch ().isSearching (); i++)
		{
			FMessenger::instance ()->dispatchPending ();
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
		FMessenger::instance ()->dispatchPending ();
		ASSERT_FALSE (view->getSearch ().isSearching ());
		ASSERT_EQ (view->getSearch ().getResults ().size (), 2u);
		EXPECT_EQ (view->getResultList ()->getRowCount (), 2);
		EXPECT_TRUE (view->getFilterView ()->getRow (0)->getMenuValue ()->isEnabled ()) << "the rows editable again";
		std::vector<PMediaDescriptor*> before;
		pool->collectMedia (before);
		view->getResultList ()->selectRow (1);
		// One selected row gives one imported medium. The files found do not belong to the pool,
		// so here the call adds to it, where in pool mode it would just show the selection.
		EXPECT_EQ (view->importSelected (), 1);
		std::vector<PMediaDescriptor*> after;
		pool->collectMedia (after);
		EXPECT_EQ (after.size (), before.size () + 1);

		// Another search, and the view goes while it runs.
		view->startSearch ();
	}
	FMessenger::instance ()->dispatchPending ();
	// The view's destructor writes its settings back into the "PMediaSearch" group, so removing
	// the groups has an effect only once the block above has ended.
	for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter"})
		FDefaultPool::instance ().removeGroup (group, 0);
}

// "Local Drives" walks every hard disk once (one mounted inside another is
// not walked twice; removable and network drives are left out); a chosen
// volume is walked alone. The choice is the menu index the settings keep,
// the recent folders come back with it, and a new view searches there again.
TEST_F (MediaSearchThreadTest, LocalDrivesAndAChosenVolumeAreSearched)
{
	if (pooltest::VolumeScope::hiddenBySystemFolder (temp.path ()))
		GTEST_SKIP () << "the temporary folder lies in a system folder, whose mounts the volume list hides";
	uitest::HeadlessScope headless;
	// The order of the volumes fixes their tags: Disk has kFirstVolumeTag, Inner that + 1, Stick +
	// 2 and Share + 3. Each holds one kick file, so the names found tell which volumes were
	// walked.
	pooltest::VolumeScope volumes (temp.path () / "Mounts", {{"Disk", "8:1", "ext4", "/dev/sda1"},
	                                                        {"Disk/Inner", "8:2", "ext4", "/dev/sda2"},
	                                                        {"Stick", "8:17", "vfat", "/dev/sdb1"},
	                                                        {"Share", "0:50", "nfs4", "server:/export"}});
	const fs::path mounts = temp.path () / "Mounts";
	for (const char* file : {"Disk/kick a.wav", "Disk/Inner/kick b.wav", "Stick/kick c.wav", "Share/kick d.wav"})
		ASSERT_TRUE (pooltest::writeWave (mounts / file, 480, 1, 48000.f));
	auto pool = adoptPtr (new PPool (cliptest::nativePath ((temp.path () / "Project").string (), FPath::kFolder).get ()));
	const fs::path recent = temp.path () / "Recent";
	fs::create_directories (recent);
	// Chooses a location as the menu does, searches it and returns the names found. The button
	// checks stand before any dispatch, while the search is still on. The names are sorted here,
	// so the order of the results does not matter.
	auto search = [] (PSearchView& view, int32 tag) {
		view.getLocation ()->setValue (tag);
		view.locationChanged ();
		view.startSearch ();
		EXPECT_EQ (vdtest::utf8 (view.getSearchButton ()->getName ()), "Stop");
		EXPECT_FALSE (view.getImportButton ()->isEnabled ());
		runUntilFinished (view.getSearch ());
		FMessenger::instance ()->dispatchPending ();
		std::vector<std::string> found = names (view.getSearch ());
		std::sort (found.begin (), found.end ());
		return found;
	};
	{
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"kick");
		EXPECT_EQ (vdtest::utf8 (view->getImportButton ()->getName ()), "Select") << "searching the pool";
		EXPECT_EQ (search (*view, PSearchView::kLocalDrivesTag), (std::vector<std::string> {"kick a.wav", "kick b.wav"}));
		EXPECT_EQ (vdtest::utf8 (view->getImportButton ()->getName ()), "Import");
		EXPECT_EQ (vdtest::utf8 (view->getSearchButton ()->getName ()), "Search");
		EXPECT_EQ (vdtest::utf8 (view->getStatusText ()), "") << "results: no status line";
		EXPECT_EQ (search (*view, PSearchView::kFirstVolumeTag + 2), (std::vector<std::string> {"kick c.wav"}))
		    << "the removable drive alone";
		EXPECT_EQ (search (*view, PSearchView::kFirstVolumeTag), (std::vector<std::string> {"kick a.wav"}))
		    << "a volume's walk leaves the disk mounted inside it to that disk";

		// Back to the pool: the disk's results go; nothing found is told.
		view->getLocation ()->setValue (PSearchView::kSearchPoolTag);
		view->locationChanged ();
		EXPECT_TRUE (view->getSearch ().getResults ().empty ());
		EXPECT_EQ (view->getResultList ()->getRowCount (), 0);
		// A pool search ends within startSearch (), so the status text is there without waiting.
		// The pool is empty, hence the message.
		view->startSearch ();
		EXPECT_EQ (vdtest::utf8 (view->getStatusText ()), "No Files Found...");
		view->addSearchPath (*cliptest::nativePath (recent.string (), FPath::kFolder));
		// addSearchPath () has just selected the recent folder. The network drive is chosen after
		// it, so that its entry is the one the view's destructor stores.
		view->getLocation ()->setValue (PSearchView::kFirstVolumeTag + 3);
		view->locationChanged ();
	}
	FDefaults* group = FDefaultPool::instance ().findGroup ("PMediaSearch", 0, true);
	int32 location = -1;
	group->getInt ("Location", location);
	// The index counts menu items, separators included: 0 Search Pool, 1 separator, 2 Local
	// Drives, 3 Disk, 4 Inner, 5 Stick, 6 Share.
	EXPECT_EQ (location, 6) << "the network drive's entry";
	{
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		// The constructor turns the stored index back into a tag and runs locationChanged ()
		// itself, so the path is selected without a call from here.
		EXPECT_EQ (view->getLocation ()->getValue (), PSearchView::kFirstVolumeTag + 3);
		ASSERT_NE (view->getSelectedPath (), nullptr);
		EXPECT_EQ (vdtest::utf8 (view->getSelectedPath ()->getName ()), "Share");
		UMenuItem* folder = view->getLocation ()->getMenu ()->findItemByTag (PSearchView::kFirstPathTag);
		ASSERT_NE (folder, nullptr) << "the recent folder came back";
		EXPECT_NE (vdtest::utf8 (folder->getTitle ()).find ("Recent"), std::string::npos);
		EXPECT_EQ (search (*view, PSearchView::kFirstVolumeTag + 3), (std::vector<std::string> {"kick d.wav"}));
	}
	for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter"})
		FDefaultPool::instance ().removeGroup (group, 0);
}

// The rows saved as a preset and applied again compose the same filter: the
// thread finds by a name row and a channels row of the preset, not by the
// rows shown before it was applied.
TEST_F (MediaSearchThreadTest, APresetOfComposedRowsSearchesOnTheThread)
{
	uitest::HeadlessScope headless;
	auto pool = adoptPtr (new PPool (cliptest::nativePath ((temp.path () / "Project").string (), FPath::kFolder).get ()));
	const fs::path library = temp.path () / "Library";
	ASSERT_TRUE (pooltest::writeWave (library / "kick mono.wav", 480, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (library / "kick stereo.wav", 480, 2, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (library / "snare stereo.wav", 480, 2, 48000.f));
	{
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		PMediaFilterView* rows = view->getFilterView ();
		rows->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"kick");
		PMediaFilterItem* channels = rows->addRow (3, rows->getRow (0));
		channels->getFilter ()->getValues ().setIntValueByName ("channels", 2);
		auto preset = IPtr<FAttributes>::adopt (rows->createPresetAttributes (rows));
		ASSERT_TRUE (preset);

		// Other values meanwhile; the preset brings the saved ones back.
		rows->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"snare");
		channels->getFilter ()->getValues ().setIntValueByName ("channels", 1);
		ASSERT_TRUE (rows->restorePreset (rows, preset.get ()));
		// Still two rows: the preset replaces those shown and does not add to them.
		ASSERT_EQ (rows->countRows (), 2);
		view->addSearchPath (*cliptest::nativePath (library.string (), FPath::kFolder));
		view->startSearch ();
		runUntilFinished (view->getSearch ());
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (names (view->getSearch ()), (std::vector<std::string> {"kick stereo.wav"}));
	}
	FMessenger::instance ()->dispatchPending ();
	for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter", "PAudioChannelFilter"})
		FDefaultPool::instance ().removeGroup (group, 0);
}

// A view that leaves its window while it searches on disk stops the
// search there: the thread is joined, the view's search has ended, and
// nothing it posted arrives afterwards.
TEST_F (MediaSearchThreadTest, LeavingTheWindowEndsADiskSearch)
{
	uitest::HeadlessScope headless;
	auto pool = adoptPtr (new PPool (cliptest::nativePath ((temp.path () / "Project").string (), FPath::kFolder).get ()));
	const fs::path library = temp.path () / "Library";
	for (int i = 0; i < 40; i++)
		ASSERT_TRUE (pooltest::writeWave (library / ("kick " + std::to_string (i) + ".wav"), 480, 1, 48000.f));
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 600, 400), 0, u"Find Media"));
	// The test keeps a reference of its own, so the view can still be examined after the window
	// has let it go.
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	view->addRef (); // the window takes this one
	window->addView (view.get ());
	window->open ();
	view->addSearchPath (*cliptest::nativePath (library.string (), FPath::kFolder));
	view->startSearch ();
	ASSERT_TRUE (view->getSearch ().isSearching ());
	// Removing the view leads to PSearchView::detached (), which joins the thread and sets the
	// buttons and rows back without waiting for a message.
	ASSERT_TRUE (window->removeView (view.get ()));
	view->release (); // the window's, handed back
	EXPECT_FALSE (view->getSearch ().isSearching ());
	EXPECT_EQ (vdtest::utf8 (view->getSearchButton ()->getName ()), "Search");
	EXPECT_TRUE (view->getFilterView ()->getRow (0)->getMenuValue ()->isEnabled ());
	// How many of the 40 files were found before the end depends on timing, so the count is
	// compared with itself after a dispatch and not with a fixed number.
	const size_t found = view->getSearch ().getResults ().size ();
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (view->getSearch ().getResults ().size (), found) << "nothing arrives after the end";
	window->doClose ();
	// The test's own reference goes here, so that the destructor stores the settings before the
	// groups are removed.
	view = nullptr;
	for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter"})
		FDefaultPool::instance ().removeGroup (group, 0);
}
