/*
 * Exercises the pool's conversion and conform operations on wave files written into a test folder,
 * then checks the result in three places: the pool's media count, the clip's own attributes and
 * the files on disk, some of them read back by a separate Python process. The base fixture
 * replaces the pool's options dialog and alert box by hooks that exchange data with the tests
 * through static members. Tests therefore fill in the choices before converting and look at the
 * recorded alerts afterwards. The derived fixture puts the real options window back and operates
 * it from a timer while the conversion waits for it.
 */
#include "pool/ppool.h"
#include "pool/ppoolconvertoptionsdialog.h"
#include "pool/pooltestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/aifffile.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "model/root/mroot.h"
#include "vdtest/chunklister.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include "storage/ffiletype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cliptest::nativePath;

// Base fixture for the conversion tests. It owns a pool bound to its own folder, not to a project,
// and replaces two process-wide hooks for as long as a test lives.
struct ConversionTest : ::testing::Test
{
	cliptest::ClipFiles files;
	IPtr<PPool> pool;
	// Static because the hook lambdas capture nothing. The value survives from one test to the
	// next, so a test that converts through the hook assigns it first.
	static inline PPool::ConvertOptions chosen;
	static inline std::vector<std::string> alerts;
	// The hooks that were installed before; the destructor puts them back so that later tests do
	// not run with these.
	PPool::ConvertOptionsRunner previousRunner;
	PPool::AlertHook previousAlert;

	ConversionTest ()
	{
		// The folder has to exist before take () or writeWave puts a file into it.
		fs::create_directories (files.folder.path () / "Audio");
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		// Plays the user in the options dialog: it hands over the prepared choices and confirms
		// them unless replace is negative. Setting chosen.replace to -1 thus acts as Cancel.
		previousRunner = PPool::setConvertOptionsRunner ([] (PPool::ConvertOptions& options) {
			options = chosen;
			return chosen.replace >= 0;
		});
		// Records the message as 8-bit text and answers 1, which is the "Keep" answer to the
		// question about source files. No test waits for a person to press a button.
		previousAlert = PPool::setAlertHook ([] (const char16* text, int32, const char16*, const char16*, const char16*) {
			String copy (text);
			copy.toMultiByte ();
			alerts.push_back (copy.text8 ());
			return 1;
		});
		// The list is static too and may still hold the messages of the previous test.
		alerts.clear ();
	}
	~ConversionTest () override
	{
		PPool::setConvertOptionsRunner (previousRunner);
		PPool::setAlertHook (previousAlert);
		// Conversions store their choices under this group. Removing it keeps one test's choices
		// from being the remembered ones of the next.
		FDefaultPool::instance ().removeGroup ("Audio Convert Dialog", 0);
	}
	// Writes a fresh 16-bit take of 480 frames and adds it to the pool. The returned pointer is
	// borrowed: the local reference ends with this function, so the clip lives only as long as the
	// pool holds it.
	PAudioClip* take ()
	{
		auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/take.wav", 480, 5).get ()));
		pool->addMedium (clip.get ());
		return clip.get ();
	}
	// Gives the file name alone, such as "take-01.wav", so that expectations do not depend on
	// where the test folder lies.
	std::string pathOf (PMediaDescriptor* medium)
	{
		String text;
		medium->getContentPath (0)->getFullPath (text);
		text.toMultiByte ();
		return fs::path (text.text8 ()).filename ().string ();
	}
};

// Runs the same 16 to 24 bit conversion under each of the three replace options. New files leave
// the clip at 16 bits and add a second medium; replacing changes take.wav itself; the third option
// moves the existing clip to take-01.wav and keeps take.wav on disk.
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
		// A new pool per case makes the media count start from one clip again.
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		// The first case leaves take-01.wav behind. If it stayed, the second case would find a
		// sibling it must not have, and the third would have to take another name.
		fs::remove (files.folder.path () / "Audio" / "take-01.wav");
		// Also rewrites take.wav at 16 bits, which matters after the replacing case has turned it
		// into a 24-bit file.
		PAudioClip* clip = take ();
		chosen = PPool::ConvertOptions ();
		chosen.sampleWidth = 24;
		chosen.replace = c.replace;
		ASSERT_TRUE (pool->convertMedia (nullptr)) << c.replace;
		EXPECT_EQ (pool->countAllMedia (), c.media) << c.replace;
		EXPECT_EQ (pathOf (clip), c.clipFile) << c.replace;
		EXPECT_EQ (clip->getSampleSize (), c.clipBits) << c.replace;
		// Only the sample width was changed, so the length in frames must stay the same.
		EXPECT_EQ (clip->getFrameCount (), 480) << c.replace;
		EXPECT_EQ (fs::exists (files.folder.path () / "Audio" / "take-01.wav"), c.sibling) << c.replace;
		// One clip needs at most one new file; a second numbered name would mean that a file was
		// made twice or that a temporary one was left.
		EXPECT_FALSE (fs::exists (files.folder.path () / "Audio" / "take-02.wav")) << c.replace;
	}
	// The choices are remembered; the frame format always as -1.
	PPool::ConvertOptions stored = PPool::loadConvertOptions ();
	// The values are those of the last case in the table, since each conversion stores its choices
	// over the earlier ones.
	EXPECT_EQ (stored.sampleWidth, 24);
	EXPECT_EQ (stored.replace, PPool::kNewAndReplaceInPool);
	EXPECT_EQ (FDefaultPool::instance ().findGroup ("Audio Convert Dialog", 0, false)->getIntValue ("Frame Format"), -1);
}

// Separates the two ways of converting nothing: with no work to do, convertMedia reports success
// and shows a message, while a cancelled dialog makes it return false.
TEST_F (ConversionTest, NothingToDoAndCancelled)
{
	take ();
	chosen = PPool::ConvertOptions ();
	// The take is already 16 bits wide and the other choices are left at their defaults, so no
	// clip differs from the request.
	chosen.sampleWidth = 16;
	EXPECT_TRUE (pool->convertMedia (nullptr));
	EXPECT_EQ (alerts.back (), "All files have the specified attributes!");
	chosen.replace = -1; // the dialog cancelled
	EXPECT_FALSE (pool->convertMedia (nullptr));
	EXPECT_EQ (pool->countAllMedia (), 1);
	EXPECT_TRUE (PPool ().convertMedia (nullptr)); // no clips
	EXPECT_EQ (alerts.back (), "There is no file to convert!");
}

/** What libsndfile reads of a file: "frames rate channels" and the first
 * channel's value at frame (scaled to 16 bits). */
std::string readBack (const fs::path& path, int32 frame)
{
	// Asking for int16 brings 24-bit files to the same scale as 16-bit ones, and always_2d makes
	// the channel count available for mono as well. The frame must lie inside the file, otherwise
	// the script ends with an error and the exit status check fails.
	auto result = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                   "import sys, soundfile\n"
	                                   "d, r = soundfile.read (sys.argv[1], dtype='int16', always_2d=True)\n"
	                                   "print (len (d), r, d.shape[1], d[int (sys.argv[2])][0])\n",
	                                   path.string (), std::to_string (frame)});
	EXPECT_EQ (result.first, 0) << "python3-soundfile (scripts/setup installs it)";
	// Returned even after a failed run, since the expectation above does not stop the test;
	// callers check that there are four fields before they index them.
	return result.second;
}

/** The value of the test sine (pooltest::writeWave) at a time. */
int32 sineAt (double seconds)
{
	// Takes seconds, not frames, so that files of different rates can be compared at the same
	// moment. At 0.25 s the 441 Hz sine has made 110.25 cycles and stands at its peak, giving
	// 8000.
	return int32 (std::lround (8000 * std::sin (2 * M_PI * 441 * seconds)));
}

/** Splits "frames rate channels value". */
std::vector<long> fieldsOf (const std::string& text)
{
	// Reading stops at the first word that is not a number, so "44100 44100 2 512" gives four
	// fields and an error text gives fewer.
	std::vector<long> fields;
	std::istringstream in (text);
	for (long value; in >> value;)
		fields.push_back (value);
	return fields;
}

/** The index of the conversion's file type whose description has the word. */
int32 convertTypeIndex (const char16* word)
{
	// The list is collected anew on each call, so an index found here holds only while the
	// registered file types stay the same. It is the number that ConvertOptions::fileFormat
	// expects; -1 means that no description matched.
	std::vector<FFileType*> types;
	PPool::collectConvertFileTypes (types);
	for (size_t i = 0; i < types.size (); i++)
	{
		String name (types[i]->getDescription ());
		name.toWideString ();
		if (std::u16string_view (name.text16 ()).find (word) != std::u16string_view::npos)
			return int32 (i);
	}
	return -1;
}

TEST_F (ConversionTest, ClipsConvertToAnotherFileTypeWhoseExtensionFollows)
{
	// A wave take to the AIFF type: in every handling the new file carries
	// the type's extension and libsndfile reads it as AIFF; replacing
	// leaves no wave file behind. The Broadcast Wave type closes the list.
	const bool aiffRegistered = convertTypeIndex (u"AIFF") < 0 && registerAiffFileHandler ();
	// Undoes the registration on every way out of the test, including the early return of a failed
	// ASSERT. The flag is false when the AIFF type was there beforehand, and then it is left
	// registered.
	struct Unregister
	{
		bool on;
		~Unregister ()
		{
			if (on)
				unregisterAiffFileHandler ();
		}
	} unregister {aiffRegistered};
	std::vector<FFileType*> types;
	PPool::collectConvertFileTypes (types);
	ASSERT_FALSE (types.empty ());
	String last (types.back ()->getDescription ());
	last.toMultiByte ();
	EXPECT_STREQ (last.text8 (), "Broadcast Wave File");
	// Looked up after the registration above, which may have changed the list.
	const int32 aiff = convertTypeIndex (u"AIFF");
	ASSERT_GE (aiff, 0);
	// The list's size is the first index past its end.
	EXPECT_EQ (PPool::convertFileTypeAt (int32 (types.size ())), nullptr) << "outside the list: keep";
	struct Case
	{
		int32 replace;
		int32 media;
		const char* clipFile;
		bool waveLeft;
	} const cases[] = {
	    {PPool::kNewFiles, 2, "take.wav", true},
	    {PPool::kReplaceFiles, 1, "take.aif", false},
	    {PPool::kNewAndReplaceInPool, 1, "take.aif", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.replace);
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		// The earlier cases leave wave and AIFF files; both must go so that the new file can have
		// the plain name "take" and the existence checks speak of this case alone.
		for (const char* name : {"take.wav", "take.aif", "take.aiff"})
			fs::remove (files.folder.path () / "Audio" / name);
		PAudioClip* clip = take ();
		chosen = PPool::ConvertOptions ();
		// Only the file type is requested; rate, width and channels keep their defaults.
		chosen.fileFormat = aiff;
		chosen.replace = c.replace;
		ASSERT_TRUE (pool->convertMedia (nullptr));
		EXPECT_EQ (pool->countAllMedia (), c.media);
		fs::path made;
		// Accepts either usual AIFF extension. The path stays empty when neither file exists,
		// which the assertion below reports.
		for (const char* name : {"take.aif", "take.aiff"})
			if (fs::exists (files.folder.path () / "Audio" / name))
				made = files.folder.path () / "Audio" / name;
		ASSERT_FALSE (made.empty ()) << "the new file has the type's extension";
		// With new files the original clip still points at the wave file and the AIFF belongs to
		// the added clip. In the other two cases the clip itself must have moved to the file found
		// above.
		if (c.replace != PPool::kNewFiles)
			EXPECT_EQ (pathOf (clip), made.filename ().string ());
		else
			EXPECT_EQ (pathOf (clip), c.clipFile);
		EXPECT_EQ (fs::exists (files.folder.path () / "Audio" / "take.wav"), c.waveLeft);
		EXPECT_EQ (clip->getFrameCount (), 480);
		// Reads the format from the file's content, so a wave file that merely carries an AIFF
		// extension would fail here.
		auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
		                                  "import sys, soundfile\n"
		                                  "i = soundfile.info (sys.argv[1])\n"
		                                  "print (i.format, i.frames)\n",
		                                  made.string ()});
		EXPECT_EQ (probe.first, 0);
		EXPECT_EQ (probe.second, "AIFF 480\n");
	}
	// Converting again to the same type finds nothing to do.
	chosen.replace = PPool::kNewFiles;
	// The last case moved the pool's single clip to its AIFF file, and chosen still asks for that
	// type.
	EXPECT_TRUE (pool->convertMedia (nullptr));
	EXPECT_EQ (alerts.back (), "All files have the specified attributes!");
}

TEST_F (ConversionTest, ClipsConvertToAnotherRateAndChannelCount)
{
	// One second of a mono 48 kHz take into new files the clip takes: to
	// 44.1 kHz, to stereo, and to both.
	struct Case
	{
		// A rate or channel count of -1 keeps the clip's own. The remaining columns are what the
		// new file must contain: one second stays one second, so 48000 frames become 44100 at the
		// lower rate.
		double rate;
		int32 channels;
		long frames, rateRead, channelsRead;
	} cases[] = {
	    {44100, -1, 44100, 44100, 1},
	    {-1, 2, 48000, 48000, 2},
	    {44100, 2, 44100, 44100, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.rate) + " Hz, " + std::to_string (c.channels) + " channels");
		pool = adoptPtr (new PPool (nativePath (files.folder.path ().string (), FPath::kFolder).get ()));
		fs::remove (files.folder.path () / "Audio" / "take-01.wav");
		// Rewrites the source for each case with 48000 frames, one channel, 48 kHz.
		ASSERT_TRUE (pooltest::writeWave (files.folder.path () / "Audio" / "take.wav", 48000, 1, 48000.f));
		auto clip = adoptPtr (new PAudioClip (nativePath ((files.folder.path () / "Audio" / "take.wav").string ()).get ()));
		pool->addMedium (clip.get ());
		chosen = PPool::ConvertOptions ();
		chosen.sampleRate = c.rate;
		chosen.channels = c.channels;
		chosen.replace = PPool::kNewAndReplaceInPool;
		// Cleared just before converting so that the check below can demand exactly one message.
		alerts.clear ();
		ASSERT_TRUE (pool->convertMedia (nullptr));
		EXPECT_TRUE (alerts.size () == 1 && alerts[0] == "Warning: You cannot undo this!");
		EXPECT_EQ (pathOf (clip.get ()), "take-01.wav");
		EXPECT_EQ (clip->getFrameCount (), c.frames);
		EXPECT_EQ (clip->getSampleRate (), float (c.rateRead));
		EXPECT_EQ (clip->getChannelCount (), c.channelsRead);
		// Samples a point seven frames past the first quarter: frame 11032 at 44.1 kHz, 12007 at
		// 48 kHz. The sine is on a slope there, so a shift in time shows up in the value.
		auto read = fieldsOf (readBack (files.folder.path () / "Audio" / "take-01.wav", int32 (c.frames / 4 + 7)));
		ASSERT_EQ (read.size (), 4u);
		EXPECT_EQ (read[0], c.frames);
		EXPECT_EQ (read[1], c.rateRead);
		EXPECT_EQ (read[2], c.channelsRead);
		// The sine's peak is 8000, so 40 allows half a percent for resampling. At frame 11032 of
		// 44100 the expected value is about 7240 and changes by some 210 per frame; a result that
		// is one frame off would already fail.
		EXPECT_NEAR (read[3], sineAt ((c.frames / 4 + 7) / double (c.rateRead)), 40); // the same sound
		pool->attachToRoot (nullptr);
	}
}

/** A project at 48 kHz and 24 bits. */
struct Document48k24 : IRootDocument
{
	double getNominalSampleRate () override { return 48000.; }
	double getSampleRate () override { return 48000.; }
	int32 getBitDepth () override { return 24; }
};

// Covers the three outcomes of a conform: no project to conform to, nothing to change, and a
// silent change in place.
TEST_F (ConversionTest, ConformBringsClipsToTheProjectsSampleSize)
{
	EXPECT_FALSE (PPool ().conformFiles (nullptr, true, true)); // no project
	// Declared before the root, which receives its address, and therefore destroyed after it.
	Document48k24 document;
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setWorkingDirectory (nativePath (files.folder.path ().string (), FPath::kFolder).get ());
	auto own = adoptPtr (new PPool (root.get ()));
	auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/take.wav", 480, 5).get ()));
	own->addMedium (clip.get ());

	// The first flag chooses whether the sample size counts. With false the 16-bit clip passes in
	// a 24-bit project because its rate fits.
	EXPECT_TRUE (own->conformFiles (nullptr, false, false)); // the rate conforms already
	EXPECT_EQ (alerts.back (), "Files conform");
	// Now the size counts and 16 bits differ from 24. The second flag suppresses the question
	// about the source files, and the clip keeps its file name.
	EXPECT_TRUE (own->conformFiles (nullptr, true, true)); // silent: in place
	EXPECT_EQ (clip->getSampleSize (), 24);
	EXPECT_EQ (pathOf (clip.get ()), "take.wav");
	EXPECT_FALSE (fs::exists (files.folder.path () / "Audio" / "take-01.wav"));
	EXPECT_EQ (clip->getFrameCount (), 480);
	own->attachToRoot (nullptr);
}

/** The pool's "Conform Files" command: enabled for a project's pool with
 * nothing missing, refused for a pool of its own folder or with a missing
 * medium; run, it conforms every clip and asks about the sources. */
TEST_F (ConversionTest, TheConformCommandConformsAProjectsPoolAndIsRefusedElsewhere)
{
	// Sends the command as a menu would: "CanInterpret" only asks whether it is available,
	// "Interpret" runs it. The tests read 1 as accepted and -1 as refused.
	auto ask = [] (PPool& target, bool check) {
		auto action = adoptPtr (new GAction ("Media", "Conform Files"));
		auto message = adoptPtr (new FMessage (check ? "CanInterpret" : "Interpret"));
		message->setObject ("Action", action.get (), false);
		return target.handleMessage (message.get ());
	};
	take ();
	EXPECT_EQ (ask (*pool, true), -1) << "a pool of its own folder, outside a project";
	EXPECT_EQ (ask (*pool, false), -1);
	// A refusal must come without a message.
	EXPECT_TRUE (alerts.empty ());

	Document48k24 document;
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setWorkingDirectory (nativePath (files.folder.path ().string (), FPath::kFolder).get ());
	auto own = adoptPtr (new PPool (root.get ()));
	fs::path source = files.folder.path () / "Audio" / "take44.wav";
	// A tenth of a second at 44.1 kHz, which makes 4800 frames at 48 kHz (4410 * 48000 / 44100).
	ASSERT_TRUE (pooltest::writeWave (source, 4410, 1, 44100.f));
	auto clip = adoptPtr (new PAudioClip (nativePath (source.string ()).get ()));
	own->addMedium (clip.get ());
	EXPECT_EQ (ask (*own, true), 1);
	EXPECT_EQ (ask (*own, false), 1);
	// Comparing the whole list also proves that the availability check before it showed nothing.
	EXPECT_EQ (alerts, (std::vector<std::string> {"Do you want to keep the source files in the Pool directory?"}));
	EXPECT_EQ (clip->getSampleRate (), 48000.f);
	EXPECT_EQ (clip->getSampleSize (), 24);
	EXPECT_EQ (clip->getFrameCount (), 4800);

	// No test step writes gone.wav, so this medium has no file behind it.
	auto missing = adoptPtr (new PAudioClip (nativePath ((files.folder.path () / "Audio" / "gone.wav").string ()).get ()));
	own->addMedium (missing.get ());
	// One missing medium is enough to refuse the command for the whole pool, even though the other
	// clip already conforms.
	EXPECT_EQ (ask (*own, true), -1) << "a missing medium";
	// Drops the question recorded by the successful run, so that the empty list below speaks for
	// the refused one.
	alerts.clear ();
	EXPECT_EQ (ask (*own, false), -1);
	EXPECT_TRUE (alerts.empty ());
	own->attachToRoot (nullptr);
}

TEST_F (ConversionTest, ConformResamplesA44kClipForA48kProject)
{
	// One second at 44.1 kHz, the sources kept: the clip takes a new file of
	// one second at 48 kHz (and the project's 24 bits) in the audio folder.
	Document48k24 document;
	auto root = IPtr<MRoot>::adopt (new MRoot (&document));
	root->setWorkingDirectory (nativePath (files.folder.path ().string (), FPath::kFolder).get ());
	auto own = adoptPtr (new PPool (root.get ()));
	fs::path source = files.folder.path () / "Audio" / "take.wav";
	ASSERT_TRUE (pooltest::writeWave (source, 44100, 1, 44100.f));
	auto clip = adoptPtr (new PAudioClip (nativePath (source.string ()).get ()));
	own->addMedium (clip.get ());

	alerts.clear ();
	EXPECT_TRUE (own->conformFiles (nullptr, true, false)); // "Keep" (the hook answers 1)
	EXPECT_EQ (alerts, (std::vector<std::string> {"Do you want to keep the source files in the Pool directory?"}));
	// Because the sources are kept, the result cannot take over take.wav and gets the next free
	// name.
	EXPECT_EQ (pathOf (clip.get ()), "take-01.wav");
	EXPECT_EQ (clip->getSampleRate (), 48000.f);
	EXPECT_EQ (clip->getFrameCount (), 48000);
	EXPECT_EQ (clip->getSampleSize (), 24);
	EXPECT_TRUE (fs::exists (source)); // the source stays
	// Frame 12007 is a quarter of a second plus seven frames; the sine should be near 7356 there.
	auto read = fieldsOf (readBack (files.folder.path () / "Audio" / "take-01.wav", 12007));
	ASSERT_EQ (read.size (), 4u);
	EXPECT_EQ (read[0], 48000);
	EXPECT_EQ (read[1], 48000);
	EXPECT_EQ (read[2], 1);
	EXPECT_NEAR (read[3], sineAt (12007 / 48000.), 40);
	// The same call as above: the clip now points at the 48 kHz, 24-bit file, so it ends with a
	// message and no second conversion.
	EXPECT_TRUE (own->conformFiles (nullptr, true, false)); // now it conforms
	EXPECT_EQ (alerts.back (), "Files conform");
	own->attachToRoot (nullptr);
}

/** The conversion with the program's options window, run by the timer
 * of the headless loop. */
struct ConvertDialogTest : ConversionTest
{
	// Declared before the controller and so destroyed after it. Both are gone before the base
	// fixture restores the hooks.
	uitest::HeadlessScope headless;
	UController controller {1};

	ConvertDialogTest () { PPool::setConvertOptionsRunner (&PPoolConvertOptionsDialog::run); }

	/** Runs the work; the first tick that finds the window hands it to the
	 * step. Whether the window was met. */
	bool withWindow (const std::function<void ()>& work, const std::function<void (PPoolConvertOptionsDialog&)>& step)
	{
		bool met = false;
		// The work does not return while the window is open, so the window can only be operated
		// from a timer tick inside that wait. The step has to close the window, or the work would
		// not come back.
		const int32 timer = headless.platform ().addTimer (50, [&] {
			UDesktop* desktop = UDesktop::instance ();
			auto* dialog = desktop ? dynamic_cast<PPoolConvertOptionsDialog*> (desktop->findWindowByTitle (u"Convert Options")) : nullptr;
			// Ticks before the window exists are skipped, and so are those after the first
			// meeting.
			if (!dialog || met)
				return;
			// Set before the step runs, so that a tick arriving during the step cannot start it a
			// second time.
			met = true;
			step (*dialog);
		});
		work ();
		// The callback refers to met and step by reference, so it must not outlive this call.
		headless.platform ().removeTimer (timer);
		return met;
	}
	// Acts as a click by passing the dialog a value with the button's tag. In these tests tag 1
	// confirms and -1 cancels.
	static void press (PPoolConvertOptionsDialog& dialog, int32 tag)
	{
		auto button = adoptPtr (new UValue);
		button->setTag (tag);
		button->setValue (1);
		dialog.updateFrom (button.get (), 1);
	}
};

// Stored choices are outside input: a value no menu offers opens as "As
// Source" ("New Files"), and the conversion keeps the clip's own.
TEST_F (ConvertDialogTest, StoredChoicesTheMenusDoNotOfferKeepTheClipsOwn)
{
	struct Case
	{
		const char* what;
		int32 channels, width;
		double rate;
		int32 replace;
		int32 fileFormat;
		// Entry 0 is "As Source" in the rate, width, channels and file format menus, which is why
		// a stored file format of 0 becomes entry 1. For the options menu entry 0 is "New Files".
		int32 entries[5]; // the menus' entries: rate, width, channels, options, file format
	} const cases[] = {
	    {"offered", 2, 24, 96000, 2, 0, {10, 2, 2, 2, 1}},
	    {"outside the lists", 7, 12, 1e12, 9, 999, {0, 0, 0, 0, 0}},
	    {"negative", -5, -24, -48000, -1, -7, {0, 0, 0, 0, 0}},
	    {"a rate not listed", 1, 8, 50000, 1, -1, {6, 0, 1, 1, 0}}, // the common rate
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Writes straight to the stored group, as the dialog would not produce these values.
		FDefaults* group = FDefaultPool::instance ().findGroup ("Audio Convert Dialog", 0, true);
		group->setInt ("Channels", c.channels);
		group->setInt ("Sample Width", c.width);
		group->setFloat ("Sample Rate", c.rate);
		group->setInt ("Replace Option", c.replace);
		group->setInt ("File Format", c.fileFormat);
		const PPool::ConvertOptions loaded = PPool::loadConvertOptions ();
		// Loading already narrows channels and replace option: a stored 7 channels or replace
		// option 9 does not get through.
		EXPECT_TRUE (loaded.channels == -1 || loaded.channels == 1 || loaded.channels == 2);
		EXPECT_TRUE (loaded.replace >= 0 && loaded.replace <= 2);
		// The dialog is only built, not shown; its menus are set from the loaded options and can
		// be read at once. A width of 8 opens as entry 0, a rate of 50000 as entry 6, which is
		// 44.1 kHz.
		auto dialog = adoptPtr (new PPoolConvertOptionsDialog (loaded));
		for (int32 which = 0; which < PPoolConvertOptionsDialog::kChoiceCount; which++)
			EXPECT_EQ (dialog->getChoice (which)->getValue (), c.entries[which]) << which;
	}
}

// The window opens with the remembered choices; OK converts with what it
// shows (libsndfile reads the new file) and the choices are kept for the
// next time; Cancel converts nothing.
TEST_F (ConvertDialogTest, TheWindowConfirmsItsChoicesAndCancels)
{
	ASSERT_TRUE (pooltest::writeWave (files.folder.path () / "Audio" / "take.wav", 48000, 1, 48000.f));
	auto clip = adoptPtr (new PAudioClip (nativePath ((files.folder.path () / "Audio" / "take.wav").string ()).get ()));
	pool->addMedium (clip.get ());

	// Starts as true so that the false expected after Cancel must come from convertMedia.
	bool result = true;
	EXPECT_TRUE (withWindow ([&] { result = pool->convertMedia (nullptr); },
	                         [] (PPoolConvertOptionsDialog& dialog) {
		                         // Changes a choice before cancelling, so that a conversion
		                         // started despite Cancel would have work to do and leave a file.
		                         dialog.getChoice (PPoolConvertOptionsDialog::kSampleRate)->setValue (6); // 44.1 kHz
		                         press (dialog, -1);
	                         }));
	EXPECT_FALSE (result) << "cancelled";
	EXPECT_EQ (pool->countAllMedia (), 1);
	EXPECT_FALSE (fs::exists (files.folder.path () / "Audio" / "take-01.wav"));

	EXPECT_TRUE (withWindow ([&] { result = pool->convertMedia (nullptr); },
	                         [] (PPoolConvertOptionsDialog& dialog) {
		                         EXPECT_TRUE (dialog.isCancelled ()) << "until confirmed";
		                         dialog.getChoice (PPoolConvertOptionsDialog::kSampleRate)->setValue (6);   // 44.1 kHz
		                         dialog.getChoice (PPoolConvertOptionsDialog::kChannels)->setValue (2);     // stereo
		                         // Set explicitly, since the checks below rely on the old clip
		                         // staying as it is and a second one being added.
		                         dialog.getChoice (PPoolConvertOptionsDialog::kReplaceOption)->setValue (0); // new files
		                         press (dialog, 1);
	                         }));
	EXPECT_TRUE (result);
	EXPECT_EQ (pool->countAllMedia (), 2) << "a new clip beside the old one";
	EXPECT_EQ (pathOf (clip.get ()), "take.wav");
	// The second clip's file: 11032 is again a quarter of 44100 plus seven.
	auto read = fieldsOf (readBack (files.folder.path () / "Audio" / "take-01.wav", 11032));
	ASSERT_EQ (read.size (), 4u);
	EXPECT_EQ (read[0], 44100);
	EXPECT_EQ (read[1], 44100);
	EXPECT_EQ (read[2], 2);
	EXPECT_NEAR (read[3], sineAt (11032 / 44100.), 40);

	// Kept: the window opens with them.
	EXPECT_TRUE (withWindow ([&] { pool->convertMedia (nullptr); },
	                         [] (PPoolConvertOptionsDialog& dialog) {
		                         EXPECT_EQ (dialog.getChoice (PPoolConvertOptionsDialog::kSampleRate)->getValue (), 6);
		                         // Stereo was first chosen in the confirmed run, so finding it
		                         // here shows that the choices came from there and not from the
		                         // cancelled one.
		                         EXPECT_EQ (dialog.getChoice (PPoolConvertOptionsDialog::kChannels)->getValue (), 2);
		                         // The width was not touched in either run and still reads "As
		                         // Source".
		                         EXPECT_EQ (dialog.getChoice (PPoolConvertOptionsDialog::kSampleWidth)->getValue (), 0);
		                         press (dialog, -1);
	                         }));
	pool->attachToRoot (nullptr);
}

} // namespace
