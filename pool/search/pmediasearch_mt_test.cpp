#include "pool/search/pmediasearch.h"

#include "audio/clips/paudioclip.h"
#include "audio/files/wavefile.h"
#include "audio/clips/cliptestsupport.h"
#include "audio/events/mregionmarker.h"
#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "pool/pooltestsupport.h"
#include "pool/ppool.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediafinder.h"
#include "ui/controllers/uvaluecontainer.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct MediaSearchThreadTest : ::testing::Test
{
	vdtest::TempFolder temp;
	bool waveRegistered = registerWaveFileHandler ();

	~MediaSearchThreadTest () override
	{
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	/** Delivers posted messages until the search ended (or 20 s passed). */
	static void runUntilFinished (PMediaSearch& search)
	{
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
		for (const auto& result : search.getResults ())
			if (auto* clip = FCast<PAudioClip> (result.get ()))
				out.push_back (String (clip->getContentPath (0)->getName ()).text8 ());
		return out;
	}
};

} // namespace

TEST_F (MediaSearchThreadTest, TheThreadFindsClipsByComposedFiltersAndSortsThem)
{
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "b kick.wav", 4800, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "sub" / "A Kick.wav", 4800, 2, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "sub" / "kick mono 44.wav", 4800, 1, 44100.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / "snare.wav", 4800, 1, 48000.f));
	ASSERT_TRUE (pooltest::writeWave (temp.path () / ".hidden" / "kick.wav", 4800, 1, 48000.f));
	std::ofstream (temp.path () / "kick empty.wav") << ""; // an audio name, no frames
	fs::create_directory_symlink (temp.path () / "sub", temp.path () / "link");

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
	EXPECT_FALSE (name->getValues ().isEnabledByName ("name"));
	runUntilFinished (search);
	ASSERT_FALSE (search.isSearching ());
	EXPECT_EQ (search.getFinishedCount (), 1);
	EXPECT_TRUE (name->getValues ().isEnabledByName ("name"));
	EXPECT_EQ (names (search), (std::vector<std::string> {"A Kick.wav", "b kick.wav"}));
	// Descending by channel count.
	search.setSortKey (-5);
	EXPECT_EQ (names (search), (std::vector<std::string> {"A Kick.wav", "b kick.wav"}));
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
	for (int32 round = 0; round < 2; round++)
	{
		PMediaSearch search;
		ASSERT_TRUE (search.startDiskSearch (nullptr)); // every local volume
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
			EXPECT_FALSE (FMessenger::instance ()->hasPending (static_cast<FObject*> (&search)));
		}
		EXPECT_LT (std::chrono::steady_clock::now () - before, std::chrono::seconds (10));
	}
}

TEST_F (MediaSearchThreadTest, ThePoolFinderWalksItsSnapshotWhileThePoolChanges)
{
	auto pool = adoptPtr (new PPool (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));
	std::vector<IPtr<PAudioClip>> clips;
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
	finder.beginSearch ();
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
	finder.endSearch ();
	FMessenger::instance ()->removeMessages (&receiver);
	EXPECT_EQ (finder.getResults ().size (), 50u);
	FDefaultPool::instance ().removeGroup ("PAudioClipFilter", 0);
}
