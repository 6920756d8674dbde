// Freezing and minimising the files behind the clips of a pool: which file
// is replaced and which made anew, the old file whole after a failed rename,
// the minimised file read back by an independent reader (python3-soundfile)
// playing the same samples at every event, and "Freeze Edits" through the
// audio command table.
#include "pool/ppool.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "model/commands/commandtestsupport.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "storage/fnpath.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the whole content of a file for exact comparison. A file that can't be opened reads as
// an empty string, not as an error.
std::string workFileBytes (const fs::path& path)
{
	std::ifstream in (path, std::ios::binary);
	return std::string (std::istreambuf_iterator<char> (in), {});
}

// Lists the bare names of the regular files directly in a folder, without subfolders. A folder
// that doesn't exist gives an empty list.
std::vector<fs::path> filesIn (const fs::path& folder)
{
	std::vector<fs::path> found;
	if (fs::exists (folder))
		for (const auto& entry : fs::directory_iterator (folder))
			if (entry.is_regular_file ())
				found.push_back (entry.path ().filename ());
	// A directory iterator promises no order, so two listings can be compared with == only after
	// sorting.
	std::sort (found.begin (), found.end ());
	return found;
}

/** The 16-bit mono frames of a file, read by python3-soundfile. */
std::vector<int> independentFrames (const fs::path& path)
{
	// The script prints the sample rate first and then one integer per frame, all on one line,
	// which is the order the parsing below relies on. The path goes in as an argument of its own,
	// so it needs no quoting inside the script.
	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile\n"
	                                  "d, r = soundfile.read (sys.argv[1], dtype='int16')\n"
	                                  "print (r, ' '.join (str (int (v)) for v in d))\n",
	                                  path.string ()});
	// A failed run does not stop here: with no output the rate stays 0 and the frame list empty,
	// so the caller's own checks fail as well.
	EXPECT_EQ (probe.first, 0) << "python3-soundfile is missing (scripts/setup installs it)";
	std::vector<int> frames;
	std::istringstream in (probe.second);
	int rate = 0;
	in >> rate;
	EXPECT_EQ (rate, 48000);
	for (int value; in >> value;)
		frames.push_back (value);
	return frames;
}

// Fixture with a pool on a temporary folder and scripted answers in place of the question dialog.
// The members are initialised in the order they are declared, and that order matters: base needs
// files, and pool needs base.
struct FileWork : ::testing::Test
{
	cliptest::ClipFiles files;
	commandtest::Project project;
	fs::path base = files.folder.path ();
	IPtr<PPool> pool = adoptPtr (new PPool (cliptest::nativePath (base.string (), FPath::kFolder).get ()));
	// The hooks are reached through a static call and so outlive one test. This copy is taken
	// before the constructor body installs the scripted ask, and the destructor puts it back.
	MAudioEditMethods::FileWork saved = MAudioEditMethods::fileWork ();
	std::vector<std::u16string> questions;
	std::vector<std::u16string> defaults; // each question's button1 (Return)
	// Button numbers to give, used up from the front. A test fills this before the call that asks;
	// for {1, 2} the first question gets 1 and the second 2.
	std::vector<int32> answers;

	FileWork ()
	{
		fs::create_directories (base / "Audio");
		// The lambda captures this, so it must not stay installed after the fixture is gone. It
		// records each question before answering, which lets a test check both the wording and how
		// often it was asked.
		MAudioEditMethods::fileWork ().ask = [this] (const char16* message, const char16* button1, const char16*,
		                                             const char16*, bool*) {
			questions.emplace_back (message);
			defaults.emplace_back (button1 ? button1 : u"");
			// An unscripted question gets 0, a number no scripted answer uses, since buttons count
			// from 1.
			if (answers.empty ())
				return 0;
			const int32 answer = answers.front ();
			answers.erase (answers.begin ());
			return answer;
		};
	}
	// Puts back all the hooks at once, including a replaceFile that a test has set to a lambda
	// over its own locals.
	~FileWork () override { MAudioEditMethods::fileWork () = saved; }

	/** A clip of the pool over a file in the audio folder whose frame i
	 * holds i; its frames 100 to 149 processed to 7000 (the cluster plays
	 * another stream there). */
	IPtr<PAudioClip> processedClip (const char* name, int32 frames = 2000)
	{
		// The name is relative to the audio folder. The file needs at least 150 frames for the
		// processed range to lie inside it.
		const std::string relative = std::string ("Audio/") + name;
		auto clip = adoptPtr (new PAudioClip (files.wave (relative.c_str (), frames, 0).get ()));
		clip->setRoot (project.root.get ());
		EXPECT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
		auto edit = adoptPtr (new AudioMemoryStream);
		edit->setSampleRate (48000.f);
		std::vector<int16> values (50, 7000);
		edit->write (50, values.data ());
		// Afterwards the cluster has three segments: the file up to frame 99, the 50 frames of the
		// memory stream, and the file again from frame 150. The tests use that count of 3 to tell
		// that a clip has not been frozen.
		EXPECT_TRUE (clip->getCluster ()->replaceRange (100, 50, edit.get ()));
		return clip;
	}
	// Full path of the clip's first content, in a form that compares with fs::path::string (). The
	// result is a copy, so it stays valid after the local String is gone.
	std::string contentOf (PAudioClip& clip)
	{
		String text;
		clip.getContentPath (0)->getFullPath (text);
		text.toMultiByte ();
		return text.text8 ();
	}
	// What a file must hold once processedClip's edit is rendered into it: frame 99 is 99, frames
	// 100 to 149 are 7000, and frame 150 is 150 again.
	static std::vector<int> processedFrames (int32 frames)
	{
		std::vector<int> expected;
		for (int32 i = 0; i < frames; i++)
			expected.push_back (i >= 100 && i < 150 ? 7000 : i);
		return expected;
	}
};

} // namespace

TEST_F (FileWork, FreezingReplacesTheFileOrMakesANewOneAsTheCaseGives)
{
	struct Case
	{
		const char* title;
		int32 flags;
		// A second clip in the pool names the same file, so replacing it would change that clip
		// too.
		bool sharedFile;
		std::vector<int32> answers;
		// The result expected from freezeClip; false stands for a cancelled question.
		bool done;
		// Read only when done is true: whether the clip keeps its path or moves to a new file.
		bool replaced;
	};
	const Case cases[] = {
	    {"an exclusive file is replaced", 0, false, {}, true, true},
	    // Asked: "New File" (1, the default), "Replace" (2), "Cancel" (3).
	    {"asked: Replace", MAudioEditMethods::kFreezeAsk, false, {2}, true, true},
	    {"asked: New File, then Sure", MAudioEditMethods::kFreezeAsk, false, {1, 1}, true, false},
	    {"asked: Cancel", MAudioEditMethods::kFreezeAsk, false, {3}, false, false},
	    {"asked: New File, then Cancel", MAudioEditMethods::kFreezeAsk, false, {1, 2}, false, false},
	    {"a new file forced", MAudioEditMethods::kFreezeNewFile, false, {}, true, false},
	    {"a file another clip uses", 0, true, {}, true, false},
	};
	int32 round = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.title);
		// Each case gets a file of its own, take1.wav, take2.wav and so on, because the pool and
		// the folder are kept from one round to the next.
		const std::string name = "take" + std::to_string (++round) + ".wav";
		IPtr<PAudioClip> clip = processedClip (name.c_str ());
		IPtr<PAudioClip> other;
		if (c.sharedFile)
		{
			other = adoptPtr (new PAudioClip (clip->getContentPath (0)));
			pool->addMedium (other.get (), pool->getAudioFolderEntry ());
		}
		const fs::path original = base / "Audio" / name;
		// Taken after the clip was processed, so any difference found later comes from the freeze
		// alone.
		const std::string before = workFileBytes (original);
		const auto filesBefore = filesIn (base / "Audio");
		answers = c.answers;
		questions.clear ();

		EXPECT_EQ (MAudioEditMethods::freezeClip (clip.get (), c.flags, nullptr, nullptr), c.done);
		EXPECT_TRUE (answers.empty ()) << "every scripted answer was asked for";
		const auto filesAfter = filesIn (base / "Audio");
		// A cancelled freeze must leave no trace: same bytes, same folder listing, same path. The
		// checks below apply to a finished freeze, so the round ends here.
		if (!c.done)
		{
			EXPECT_EQ (workFileBytes (original), before);
			EXPECT_EQ (filesAfter, filesBefore);
			EXPECT_EQ (contentOf (*clip), original.string ());
			continue;
		}
		EXPECT_TRUE (clip->getDescriptorFlags () & PMediaDescriptor::kCreated) << "the clip's file was made by the program";
		if (c.replaced)
		{
			EXPECT_EQ (contentOf (*clip), original.string ());
			EXPECT_EQ (filesAfter, filesBefore) << "no temporary file stays";
		}
		else
		{
			EXPECT_NE (contentOf (*clip), original.string ());
			EXPECT_EQ (fs::path (contentOf (*clip)).parent_path (), base / "Audio") << "the pool's audio folder";
			EXPECT_EQ (workFileBytes (original), before) << "the old file is left alone";
			EXPECT_EQ (filesAfter.size (), filesBefore.size () + 1);
		}
		// Holds for both outcomes: wherever the clip now points, that file contains the rendered
		// edit and not just a copy of the original.
		EXPECT_EQ (independentFrames (contentOf (*clip)), processedFrames (2000));
		// The three segments of the processed clip have become one.
		EXPECT_EQ (clip->getCluster ()->countSegments (), 1) << "the clip plays the file directly";
	}
}

TEST_F (FileWork, AFailedRenameLeavesTheOldFileWholeAndTheClipOnIt)
{
	IPtr<PAudioClip> clip = processedClip ("kept.wav");
	const fs::path original = base / "Audio" / "kept.wav";
	const std::string before = workFileBytes (original);
	const auto filesBefore = filesIn (base / "Audio");
	int32 renames = 0;
	// Stands in for the final rename and reports failure without touching the disk. Counting the
	// calls shows that the work got as far as the rename and did not give up earlier.
	MAudioEditMethods::fileWork ().replaceFile = [&] (const FPath&, const FPath&) {
		renames++;
		return false;
	};
	// Kept only to compare identity: a failed freeze must not give the clip another cluster.
	AudioCluster* cluster = clip->getCluster ();

	EXPECT_FALSE (MAudioEditMethods::freezeClip (clip.get (), 0, nullptr, nullptr));
	EXPECT_EQ (renames, 1);
	EXPECT_EQ (workFileBytes (original), before);
	EXPECT_EQ (filesIn (base / "Audio"), filesBefore) << "the rendered file is gone";
	EXPECT_EQ (clip->getCluster (), cluster);
	EXPECT_EQ (clip->getCluster ()->countSegments (), 3) << "still the processed audio";

	// Minimising, too, replaces by the one rename.
	auto* first = project.put (project.trackA, new MAudioEvent (clip.get ()));
	// The event uses 200 of the 2000 frames, so there is something to cut away and minimising
	// really reaches the rename.
	first->setLength (200);
	EXPECT_FALSE (MAudioEditMethods::minimizeClipFile (clip.get (), false, nullptr, nullptr, nullptr));
	EXPECT_EQ (renames, 2);
	EXPECT_EQ (workFileBytes (original), before);
	EXPECT_EQ (filesIn (base / "Audio"), filesBefore);
	EXPECT_EQ (first->getOffset (), 0.);
}

// The file is a ramp in which frame i holds i, so a sample's value tells which original frame it
// came from. That allows each event to be checked after its offset has moved.
TEST_F (FileWork, MinimisingKeepsWhatEveryEventPlays)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/long.wav", 20000, 0).get ()));
	clip->setRoot (project.root.get ());
	ASSERT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
	struct Placed
	{
		// Both in frames; the offset counts from the start of the clip.
		double offset, length;
	};
	// Two events that touch form one range; the last runs to the file's end.
	const std::vector<Placed> placed = {{0, 1000}, {1000, 1000}, {10000, 500}, {10200, 100}, {19500, 500}};
	std::vector<MAudioEvent*> events;
	// The samples each event plays before minimising, worked out from the ramp: the event at 10200
	// with length 100 must still play 10200 to 10299.
	std::vector<std::vector<int>> heard;
	for (const Placed& p : placed)
	{
		auto* event = project.put (project.trackA, new MAudioEvent (clip.get ()));
		event->setOffset (p.offset);
		event->setLength (p.length);
		events.push_back (event);
		std::vector<int> samples;
		for (int32 i = 0; i < int32 (p.length); i++)
			samples.push_back (int32 (p.offset) + i);
		heard.push_back (samples);
	}
	// With true as the second argument the call only tells whether minimising is possible.
	EXPECT_TRUE (MAudioEditMethods::minimizeClipFile (clip.get (), true, nullptr, nullptr, nullptr));
	EXPECT_EQ (independentFrames (base / "Audio" / "long.wav").size (), 20000u) << "a test writes nothing";

	ASSERT_TRUE (MAudioEditMethods::minimizeClipFile (clip.get (), false, nullptr, nullptr, nullptr));
	const std::vector<int> frames = independentFrames (base / "Audio" / "long.wav");
	const int64 gap = 2400; // 0.05 s at 48 kHz
	// A range keeps one frame past its end unless the file ends there: 0 to 2000 gives 2001
	// frames, 10000 to 10500 gives 501, and 19500 to 20000 gives 500. The event at 10200 lies
	// inside the second range and adds nothing. With two gaps the total is 7802, and the ranges
	// start at 0, 4401 and 7302.
	EXPECT_EQ (int64 (frames.size ()), 2001 + gap + 501 + gap + 500);
	EXPECT_EQ (filesIn (base / "Audio"), std::vector<fs::path> {"long.wav"});
	for (size_t e = 0; e < events.size (); e++)
	{
		SCOPED_TRACE (e);
		const int64 offset = int64 (events[e]->getOffset ());
		// Guards the iterators below, which would otherwise run past the end of frames. The last
		// event just fits: 7302 + 500 = 7802.
		ASSERT_LE (offset + int64 (placed[e].length), int64 (frames.size ()));
		EXPECT_EQ (std::vector<int> (frames.begin () + offset, frames.begin () + offset + int64 (placed[e].length)),
		           heard[e]);
	}
	// Index 2000 is the extra frame of the first range, so the silence covers 2001 to 4400.
	EXPECT_EQ (frames[2001], 0) << "silence between the ranges";
	EXPECT_EQ (frames[2001 + gap - 1], 0);
	EXPECT_DOUBLE_EQ (clip->getOriginTime (), 0.) << "the first range starts at frame 0";

	// Nothing left to shrink: nothing done.
	EXPECT_FALSE (MAudioEditMethods::minimizeClipFile (clip.get (), true, nullptr, nullptr, nullptr));
}

// The reasons for refusal are set up one after another, and the stretch is taken back before the
// file is shared, so each check meets a single reason.
TEST_F (FileWork, MinimisingIsRefusedWhereItWouldChangeWhatIsHeard)
{
	auto clip = adoptPtr (new PAudioClip (files.wave ("Audio/refused.wav", 20000, 0).get ()));
	clip->setRoot (project.root.get ());
	ASSERT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
	EXPECT_FALSE (MAudioEditMethods::minimizeClipFile (clip.get (), true, nullptr, nullptr, nullptr)) << "no event";
	auto* event = project.put (project.trackA, new MAudioEvent (clip.get ()));
	event->setOffset (5000);
	event->setLength (1000);
	event->setStretchFactor (1.5);
	EXPECT_FALSE (MAudioEditMethods::minimizeClipFile (clip.get (), true, nullptr, nullptr, nullptr)) << "stretched";
	event->setStretchFactor (1.);
	auto other = adoptPtr (new PAudioClip (clip->getContentPath (0)));
	pool->addMedium (other.get (), pool->getAudioFolderEntry ());
	EXPECT_FALSE (MAudioEditMethods::minimizeClipFile (clip.get (), true, nullptr, nullptr, nullptr)) << "shared file";

	// Into a target the shared file stays; the clip moves to the copy and
	// its time reference follows the first range.
	const fs::path copy = base / "copy.wav";
	// The fourth argument names a target file. The shared original is then not rewritten, so
	// sharing is no longer a reason to refuse.
	ASSERT_TRUE (MAudioEditMethods::minimizeClipFile (clip.get (), false, nullptr,
	                                                  cliptest::nativePath (copy.string ()).get (), nullptr));
	EXPECT_EQ (independentFrames (base / "Audio" / "refused.wav").size (), 20000u);
	const std::vector<int> frames = independentFrames (copy);
	// The event's 1000 frames from 5000 on plus the one extra frame. The event's offset drops from
	// 5000 to 0, and the clip's origin moves on by the same 5000 frames, about 0.104 s.
	ASSERT_EQ (frames.size (), 1001u);
	EXPECT_EQ (frames.front (), 5000);
	EXPECT_EQ (event->getOffset (), 0.);
	EXPECT_EQ (contentOf (*clip), copy.string ());
	EXPECT_NEAR (clip->getOriginTime (), 5000. / 48000., 1e-9);
}

// Asked, "New File" is the default (Return keeps the recorded original;
// before, Return replaced it) and "Replace" the second answer.
TEST_F (FileWork, FreezingClipsAsksOnceAndOffersVersionsOnlyNewFiles)
{
	IPtr<PAudioClip> processed = processedClip ("edited.wav");
	auto plain = adoptPtr (new PAudioClip (files.wave ("Audio/plain.wav", 2000, 0).get ()));
	plain->setRoot (project.root.get ());
	pool->addMedium (plain.get (), pool->getAudioFolderEntry ());
	std::vector<PAudioClip*> clips = {processed.get (), plain.get ()};
	// One answer for two clips: a question per clip would show up as a second entry in questions.
	answers = {3};
	EXPECT_FALSE (MAudioEditMethods::freezeClips (clips)) << "Cancel";
	EXPECT_EQ (questions, (std::vector<std::u16string> {u"Replace originals or create new files?"}));
	EXPECT_EQ (defaults, (std::vector<std::u16string> {u"New File"}));
	EXPECT_EQ (processed->getCluster ()->countSegments (), 3);

	// With a single clip the question is worded in the singular; 2 replaces the file, so the edit
	// is then found under the old name.
	answers = {2};
	questions.clear ();
	EXPECT_TRUE (MAudioEditMethods::freezeClips ({processed.get ()}));
	EXPECT_EQ (questions, (std::vector<std::u16string> {u"Replace original or create new file?"}));
	EXPECT_EQ (independentFrames (base / "Audio" / "edited.wav"), processedFrames (2000));

	// A clip whose file a second medium names is only offered a new file.
	auto version = adoptPtr (new PAudioClip (plain->getContentPath (0)));
	pool->addMedium (version.get (), pool->getAudioFolderEntry ());
	answers = {1};
	questions.clear ();
	EXPECT_TRUE (MAudioEditMethods::freezeClips ({plain.get ()}));
	ASSERT_EQ (questions.size (), 1u);
	// rfind with position 0 matches only at the start of the text, so this tests the opening words
	// and leaves the rest of the message open.
	EXPECT_EQ (questions[0].rfind (u"You selected clips that have more than one version!", 0), 0u);
	EXPECT_NE (contentOf (*plain), (base / "Audio" / "plain.wav").string ());
}

TEST_F (FileWork, RemovingMissingMediaIsOneUndoStepAndKeepsAFileThatCameBack)
{
	// Three takes with events: one whose file is gone for good, one whose
	// file was away while the pool looked and is back, one present.
	auto clipOf = [this] (const char* name) {
		auto clip = adoptPtr (new PAudioClip (files.wave (name, 100, 0).get ()));
		clip->setRoot (project.root.get ());
		EXPECT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
		return clip;
	};
	IPtr<PAudioClip> lost = clipOf ("Audio/lost.wav");
	IPtr<PAudioClip> back = clipOf ("Audio/back.wav");
	IPtr<PAudioClip> kept = clipOf ("Audio/kept.wav");
	// The start is set before the event goes into the track.
	auto place = [this] (MTrackEvent* track, PAudioClip* clip, double start) {
		auto* event = new MAudioEvent (clip);
		event->setStart (start); // placed by its start
		project.put (track, event);
	};
	// The lost clip has an event on each track, and each track also holds one event of a clip that
	// must survive. After the removal exactly one event per track is left.
	place (project.trackA, lost.get (), 0.);
	place (project.trackB, lost.get (), 1.);
	place (project.trackB, back.get (), 2.);
	place (project.trackA, kept.get (), 3.);
	fs::remove (base / "Audio" / "lost.wav");
	// Moved out of the audio folder just for the check. The file is back before the removal starts
	// while the clip is still marked offline, so the removal can't go by that mark alone.
	fs::rename (base / "Audio" / "back.wav", base / "back.away");
	EXPECT_TRUE (pool->collectMissingFiles (nullptr));
	EXPECT_FALSE (back->isOnline ());
	fs::rename (base / "back.away", base / "Audio" / "back.wav");

	// Serialises the whole pool, so that undo can be checked byte for byte. The writer's scope
	// ends before the stream's data is read.
	auto poolBytes = [this] {
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			EXPECT_TRUE (writer.writeObject (pool.get ()));
		}
		return commandtest::Bytes (stream.getData (), stream.getData () + stream.getSize ());
	};
	// Taken after the check for missing files, so the state that undo must restore includes its
	// results.
	const commandtest::Bytes rootBefore = project.bytes (), poolBefore = poolBytes ();
	GActionProcessor& history = *project.history ();
	const int32 stepsBefore = history.countUndoSteps ();
	ASSERT_TRUE (pool->removeMissingMedia (&history));
	EXPECT_EQ (history.countUndoSteps (), stepsBefore + 1);
	String title (history.getUndoAction ()->getTitle ());
	title.toMultiByte ();
	EXPECT_STREQ (title.text8 (), "Remove Missing Files");
	// The state after the removal, checked again after every redo. The test's own pointers keep
	// the clips alive, so the lost one can still be looked up once it has left the pool.
	auto removed = [&] {
		EXPECT_EQ (pool->getTree ()->findEntry (lost.get ()), nullptr);
		EXPECT_EQ (lost->countInstances (), 0);
		EXPECT_NE (pool->getTree ()->findEntry (back.get ()), nullptr) << "its file came back";
		EXPECT_NE (pool->getTree ()->findEntry (kept.get ()), nullptr);
		EXPECT_EQ (project.list (project.trackA)->countChildren (), 1);
		EXPECT_EQ (project.list (project.trackB)->countChildren (), 1);
	};
	removed ();
	// The second round shows that a redone step can be undone again with the same result.
	for (int32 round = 0; round < 2; round++)
	{
		ASSERT_TRUE (history.undo ());
		EXPECT_EQ (project.bytes (), rootBefore) << "undo puts every event back";
		EXPECT_EQ (poolBytes (), poolBefore) << "undo puts every medium back";
		EXPECT_EQ (lost->countInstances (), 2);
		ASSERT_TRUE (history.redo ());
		removed ();
	}
	// Nothing missing any more: nothing to do, no step.
	EXPECT_FALSE (pool->removeMissingMedia (&history));
	// Still the single step from the removal: a call that finds nothing adds no empty step.
	EXPECT_EQ (history.countUndoSteps (), stepsBefore + 1);
}
