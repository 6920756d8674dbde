#include "pool/ppool.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "components/fdefaults.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

struct ConversionTest : ::testing::Test
{
	cliptest::ClipFiles files;
	IPtr<PPool> pool;
	static inline PPool::ConvertOptions chosen;
	static inline std::vector<std::string> alerts;
	PPool::ConvertOptionsRunner previousRunner;
	PPool::AlertHook previousAlert;

	ConversionTest ()
	{
		fs::create_directories (files.folder.path () / "Audio");
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		previousRunner = PPool::setConvertOptionsRunner ([] (PPool::ConvertOptions& options) {
			options = chosen;
			return chosen.replace >= 0;
		});
		previousAlert = PPool::setAlertHook ([] (const char16* text, int32, const char16*, const char16*, const char16*) {
			String copy (text);
			copy.toMultiByte ();
			alerts.push_back (copy.text8 ());
			return 1;
		});
		alerts.clear ();
	}
	~ConversionTest () override
	{
		PPool::setConvertOptionsRunner (previousRunner);
		PPool::setAlertHook (previousAlert);
		FDefaultPool::instance ().removeGroup ("Audio Convert Dialog", 0);
	}
	PAudioClip* take ()
	{
		auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/take.wav", 480, 5).get ()));
		pool->addMedium (clip.get ());
		return clip.get ();
	}
	std::string pathOf (PMediaDescriptor* medium)
	{
		String text;
		medium->getContentPath (0)->getFullPath (text);
		text.toMultiByte ();
		return fs::path (text.text8 ()).filename ().string ();
	}
};

TEST_F (ConversionTest, ClipsConvertIntoFreeNamesOrInPlaceWithoutLosingTheOldFile)
{
	struct Case
	{
		int32 replace;
		int32 media;         // in the pool afterwards
		const char* clipFile; // the original clip's file afterwards
		int32 clipBits;
		bool sibling;        // take-01.wav left in the audio folder
	} cases[] = {
	    {PPool::kNewFiles, 2, "take.wav", 16, true},
	    {PPool::kReplaceFiles, 1, "take.wav", 24, false},
	    {PPool::kNewAndReplaceInPool, 1, "take-01.wav", 24, true},
	};
	for (const Case& c : cases)
	{
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		fs::remove (files.folder.path () / "Audio" / "take-01.wav");
		PAudioClip* clip = take ();
		chosen = PPool::ConvertOptions ();
		chosen.sampleWidth = 24;
		chosen.replace = c.replace;
		ASSERT_TRUE (pool->convertMedia (nullptr)) << c.replace;
		EXPECT_EQ (pool->countAllMedia (), c.media) << c.replace;
		EXPECT_EQ (pathOf (clip), c.clipFile) << c.replace;
		EXPECT_EQ (clip->getSampleSize (), c.clipBits) << c.replace;
		EXPECT_EQ (clip->getFrameCount (), 480) << c.replace;
		EXPECT_EQ (fs::exists (files.folder.path () / "Audio" / "take-01.wav"), c.sibling) << c.replace;
		EXPECT_FALSE (fs::exists (files.folder.path () / "Audio" / "take-02.wav")) << c.replace;
	}
	// The choices are remembered; the frame format always as -1.
	PPool::ConvertOptions stored = PPool::loadConvertOptions ();
	EXPECT_EQ (stored.sampleWidth, 24);
	EXPECT_EQ (stored.replace, PPool::kNewAndReplaceInPool);
	EXPECT_EQ (FDefaultPool::instance ().findGroup ("Audio Convert Dialog", 0, false)->getIntValue ("Frame Format"), -1);
}

TEST_F (ConversionTest, NothingToDoCancelledAndUnsupportedChanges)
{
	take ();
	chosen = PPool::ConvertOptions ();
	chosen.sampleWidth = 16;
	EXPECT_TRUE (pool->convertMedia (nullptr));
	EXPECT_EQ (alerts.back (), "All files have the specified attributes!");
	chosen.replace = -1; // the dialog cancelled
	EXPECT_FALSE (pool->convertMedia (nullptr));
	chosen = PPool::ConvertOptions ();
	chosen.sampleRate = 44100;
	EXPECT_TRUE (pool->convertMedia (nullptr));
	EXPECT_EQ (alerts.back (), "Conversion failed!");
	EXPECT_EQ (pool->countAllMedia (), 1);
	EXPECT_TRUE (PPool ().convertMedia (nullptr)); // no clips
	EXPECT_EQ (alerts.back (), "There is no file to convert!");
}

/** A project at 48 kHz and 24 bits. */
struct Document48k24 : IRootDocument
{
	double getNominalSampleRate () override { return 48000.; }
	double getSampleRate () override { return 48000.; }
	int32 getBitDepth () override { return 24; }
};

TEST_F (ConversionTest, ConformBringsClipsToTheProjectsSampleSize)
{
	EXPECT_FALSE (PPool ().conformFiles (nullptr, true, true)); // no project
	Document48k24 document;
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setWorkingDirectory (nativePath (files.folder.path ().string (), FPath::kFolder).get ());
	auto own = adoptPtr (new PPool (root.get ()));
	auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/take.wav", 480, 5).get ()));
	own->addMedium (clip.get ());

	EXPECT_TRUE (own->conformFiles (nullptr, false, false)); // the rate conforms already
	EXPECT_EQ (alerts.back (), "Files conform");
	EXPECT_TRUE (own->conformFiles (nullptr, true, true)); // silent: in place
	EXPECT_EQ (clip->getSampleSize (), 24);
	EXPECT_EQ (pathOf (clip.get ()), "take.wav");
	EXPECT_FALSE (fs::exists (files.folder.path () / "Audio" / "take-01.wav"));
	EXPECT_EQ (clip->getFrameCount (), 480);
	own->attachToRoot (nullptr);
}

} // namespace
