// Bounce through the audio command table on a project whose pool writes to
// a folder: the file read by python3-soundfile equals a numpy render of the
// source take with the event volume and each fade's curve, the gap silent,
// the unchosen and the muted events not heard and their mute states back;
// the clip lands in the pool, the events are replaced when the user agrees,
// all in one undo step.
#include "pool/ppool.h"
#include "pool/pooltestsupport.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audioformats/files/audiofile.h"
#include "audio/tracks/maudiotrack.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/tree/gtree.h"
#include "model/commands/commandtestsupport.h"
#include "model/edit/meditunit.h"
#include "model/edit/meventselection.h"
#include "model/data/prangeselection.h"
#include "storage/fnpath.h"
#include "transport/time/ttime.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/views/uview.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 44100.; // a project without document runs at 44.1 kHz, 16 bits

class BounceUnit : public CmObject, public MEditUnit
{
public:
	UView* view = new UView (URect (0, 0, 100, 100));
	MEventSelection events {nullptr, this};
	GSelection* selection = &events;

	~BounceUnit () override { view->release (); }
	UView* getView () const override { return view; }
	GSelection* getSelection () override { return selection; }
};

commandtest::Bytes trackBytes (MEvent& track)
{
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (&track));
	}
	return commandtest::Bytes (stream.getData (), stream.getData () + stream.getSize ());
}

struct Bounce : ::testing::Test
{
	MAudioEditMethods::FileWork saved = MAudioEditMethods::fileWork ();
	pooltest::PoolScope scope;
	cliptest::ClipFiles files;
	commandtest::Project project;
	fs::path base = files.folder.path ();
	PPool* pool = FCast<PPool> (project.root->getPoolObject ());
	MAudioTrackEvent* track = new MAudioTrackEvent (project.root.get (), MTrackConnection (), u"Lead Vox");
	IPtr<MEditContext> context;
	BounceUnit unit;
	IPtr<PAudioClip> take;
	fs::path takePath = base / "take.wav";
	KindAlertHandler kindAlerts = nullptr;
	std::vector<std::u16string> alerts;
	int32 answer = 1;
	int32 priority = 0;

	Bounce ()
	{
		project.root->setWorkingDirectory (cliptest::nativePath (base.string (), FPath::kFolder).get ());
		EXPECT_TRUE (project.root->getTrackList ()->insertChild (track));
		context = project.context (track);
		unit.appendContext (context.get ());
		// A mono 16-bit take of 3 s at the project's rate.
		auto path = writeTake (takePath, -1.);
		take = adoptPtr (new PAudioClip (path.get ()));
		take->setRoot (project.root.get ());
		EXPECT_TRUE (pool->addMedium (take.get (), pool->getAudioFolderEntry ()));
		// The alerts of a kind as the program shows them: the user
		// interface's window, answered through the services' hook.
		kindAlerts = setKindAlertHandler (&showKindAlert);
		uiServices ().runAlert = [this] (const char16* message, int32, const char16*, const char16*) {
			alerts.emplace_back (message);
			return answer;
		};
		MAudioEditMethods::displayTimeOffsetSource () = [] { return 3600.; };
	}
	~Bounce () override
	{
		uiServices ().runAlert = nullptr;
		setKindAlertHandler (kindAlerts);
		MAudioEditMethods::displayTimeOffsetSource () = nullptr;
		MAudioEditMethods::fileWork () = saved;
	}
	/** A mono 16-bit take of 3 s at the project's rate as the recorder
	 * writes it; a broadcast-wave file with its time of day when one is
	 * given (0 or more). */
	static IPtr<FNPath> writeTake (const fs::path& where, double timeOfDay)
	{
		auto path = cliptest::nativePath (where.string ());
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (float (kRate));
		if (timeOfDay >= 0.)
		{
			file->setChunkEnabled ("BWF", true);
			file->setOriginTime (timeOfDay);
		}
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> values (3 * size_t (kRate));
		for (size_t i = 0; i < values.size (); i++)
			values[i] = int16 (int32 ((i * 7919) % 16000) - 8000);
		stream->write (int32 (values.size ()), values.data ());
		stream->close ();
		stream->release ();
		return path;
	}
	MAudioEvent* put (double start, double length, double offset, bool chosen)
	{
		auto* event = new MAudioEvent (take.get ());
		event->setPriority (++priority);
		event->setStart (start);
		event->setLength (length * kRate);
		event->setOffset (offset * kRate);
		project.put (track, event);
		if (chosen)
			unit.events.add (event);
		return event;
	}
	int32 run (const char8* category, const char8* name, bool check)
	{
		auto action = adoptPtr (new GAction (category, name));
		return MAudioEditMethods::shared ().interpretCommand (unit, *action, check);
	}
	std::vector<fs::path> audioFiles ()
	{
		std::vector<fs::path> found;
		for (const auto& entry : fs::directory_iterator (base / "Audio"))
			found.push_back (entry.path ().filename ());
		return found;
	}
};

} // namespace

TEST_F (Bounce, TheFileIsWhatTheChosenEventsPlayAndReplacesThemInOneStep)
{
	// Chosen: A (0.5 .. 1.5 s, half volume, a linear fade-in of 4410 and a
	// fade-out of 2205 samples) and B (2.0 .. 2.5 s). Not heard: C, not
	// chosen, over A; D, chosen but muted, over B.
	MAudioEvent* a = put (0.5, 1.0, 0.2, true);
	a->setVolume (0.5f);
	a->setFadeInLength (4410);
	a->setFadeOutLength (2205);
	MAudioEvent* b = put (2.0, 0.5, 1.0, true);
	MAudioEvent* c = put (1.0, 0.3, 0.0, false);
	MAudioEvent* d = put (2.2, 0.2, 0.0, true);
	d->setMuted (true);
	d->setDescriptionText (u"verse"); // the last bounced event names the bounce

	EXPECT_EQ (run ("Audio", "Bounce", true), 1);
	EXPECT_FALSE (fs::exists (base / "Audio" / "Lead Vox.wav")) << "a query writes nothing";
	const commandtest::Bytes before = trackBytes (*track);
	GActionProcessor& history = *project.history ();
	const int32 steps = history.countUndoSteps ();
	EXPECT_EQ (run ("Audio", "Bounce", false), 1);
	ASSERT_EQ (alerts, std::vector<std::u16string> {u"Replace events?"});
	EXPECT_FALSE (c->isMuted ()) << "the unchosen event sounds again";

	const fs::path bounced = base / "Audio" / "Lead Vox.wav";
	ASSERT_TRUE (fs::exists (bounced));
	// The numpy render: each event's frames from the take at its offset,
	// times its volume and its fades' linear curves (a fade-out meets 0 at
	// the event's end); silence elsewhere.
	auto probe = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, numpy, soundfile\n"
	     "src, r = soundfile.read (sys.argv[1], dtype='int16')\n"
	     "out, r2 = soundfile.read (sys.argv[2], dtype='int16')\n"
	     "src = src.astype (numpy.float64)\n"
	     "R = 44100\n"
	     "want = numpy.zeros (int (2.0 * R))\n"
	     "def place (start, length, offset, gain, fin, fout):\n"
	     "  n = int (round (length * R)); o = int (round (offset * R)); s = int (round ((start - 0.5) * R))\n"
	     "  g = numpy.full (n, gain)\n"
	     "  k = numpy.arange (n)\n"
	     "  if fin: g[:fin] *= k[:fin] / fin\n"
	     "  if fout: g[n - fout:] *= (fout - numpy.arange (fout)) / fout\n"
	     "  want[s:s + n] = src[o:o + n] * g\n"
	     "place (0.5, 1.0, 0.2, 0.5, 4410, 2205)\n"
	     "place (2.0, 0.5, 1.0, 1.0, 0, 0)\n"
	     "d = numpy.abs (out.astype (numpy.float64) - want)\n"
	     "print (r2, len (out), int (d.max ()), int (d.argmax ()), int (numpy.abs (out[int (1.0 * R):int (1.5 * R)]).max ()))\n",
	     takePath.string (), bounced.string ()});
	ASSERT_EQ (probe.first, 0) << probe.second;
	std::istringstream in (probe.second);
	int rate = 0, length = 0, difference = -1, where = -1, gap = -1;
	in >> rate >> length >> difference >> where >> gap;
	EXPECT_EQ (rate, 44100);
	EXPECT_EQ (length, int (2.0 * kRate)) << "from the first start to the last end";
	EXPECT_LE (difference, 1) << "at frame " << where << " (float rounding only)";
	EXPECT_EQ (gap, 0) << "the gap is silent";

	// The clip in the pool, at its time of day; one event plays it.
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	ASSERT_EQ (media.size (), 2u);
	auto* clip = FCast<PAudioClip> (media[0] == take.get () ? media[1] : media[0]);
	ASSERT_TRUE (clip);
	EXPECT_NEAR (clip->getOriginTime (), 3600.5, 1e-6);
	MListNode* list = project.list (track);
	ASSERT_EQ (list->countChildren (), 2) << "the bounce and C";
	MAudioEvent* placed = nullptr;
	for (int32 i = 0; i < list->countChildren (); i++)
		if (auto* event = FCast<MAudioEvent> (list->childAt (i)); event && event->getClip () == clip)
			placed = event;
	ASSERT_TRUE (placed);
	EXPECT_NEAR (context->getGlobalStart (placed), 0.5, 1e-9);
	EXPECT_NEAR (context->getGlobalEnd (placed), 2.5, 1e-6);
	EXPECT_EQ (std::u16string (placed->getDescriptionText ()), u"verse");
	EXPECT_TRUE (unit.events.contains (placed)) << "the new event is selected";

	// One step: undo gives the track's stored bytes back, redo repeats.
	EXPECT_EQ (history.countUndoSteps (), steps + 1);
	String title (history.getUndoAction ()->getTitle ());
	title.toMultiByte ();
	EXPECT_STREQ (title.text8 (), "Bounce Selection");
	const commandtest::Bytes after = trackBytes (*track);
	ASSERT_TRUE (history.undo ());
	EXPECT_EQ (trackBytes (*track), before);
	EXPECT_TRUE (d->isMuted ()) << "a muted event stays muted";
	ASSERT_TRUE (history.redo ());
	EXPECT_EQ (trackBytes (*track), after);
	(void)b;
}

TEST_F (Bounce, NoKeepsTheEventsAndASecondBounceNeverOverwritesTheFirst)
{
	put (0.5, 0.2, 0.0, true);
	MAudioEvent* muted = put (0.6, 0.05, 0.0, false);
	muted->setMuted (true);
	answer = 2; // "No"
	EXPECT_EQ (run ("Audio", "Bounce", false), 1);
	EXPECT_EQ (run ("Audio", "Bounce", false), 1);
	EXPECT_EQ (project.list (track)->countChildren (), 2) << "the events stay";
	EXPECT_TRUE (muted->isMuted ());
	EXPECT_EQ (audioFiles ().size (), 2u) << "each bounce a file of its own";
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	EXPECT_EQ (media.size (), 3u);

	// "Simple Bounce" never asks and always replaces.
	alerts.clear ();
	EXPECT_EQ (run ("Edit", "Simple Bounce", false), 1);
	EXPECT_TRUE (alerts.empty ());
	EXPECT_EQ (project.list (track)->countChildren (), 2) << "the bounce and the muted event";

	// Nothing chosen: disabled, nothing written.
	unit.events.removeAll ();
	EXPECT_EQ (run ("Audio", "Bounce", true), -1);
	EXPECT_EQ (run ("Edit", "Simple Bounce", false), 5);
	EXPECT_EQ (audioFiles ().size (), 3u);
}

TEST_F (Bounce, ARangeBouncesExactlyTheRangeEvenWhereNoEventLies)
{
	put (0.5, 0.2, 0.0, false);
	auto range = adoptPtr (new PRangeSelection (static_cast<CmObject*> (&unit)));
	range->setActive (true);
	range->select (TTime (secondsDomain, 0.4), TTime (secondsDomain, 0.8));
	unit.selection = range.get ();
	EXPECT_EQ (run ("Edit", "Simple Bounce", false), 1);
	ASSERT_EQ (audioFiles ().size (), 1u);
	auto probe = vdtest::runProgram ({"/usr/bin/python3", "-c",
	                                  "import sys, soundfile\n"
	                                  "d, r = soundfile.read (sys.argv[1], dtype='int16')\n"
	                                  "print (len (d), int (abs (d[:4410]).max ()), int (abs (d[4410:13230]).max ()))\n",
	                                  (base / "Audio" / audioFiles ()[0]).string ()});
	ASSERT_EQ (probe.first, 0) << probe.second;
	std::istringstream in (probe.second);
	int length = 0, before = -1, during = -1;
	in >> length >> before >> during;
	EXPECT_EQ (length, int (0.4 * kRate));
	EXPECT_EQ (before, 0) << "silence before the event";
	EXPECT_GT (during, 0);
	MListNode* list = project.list (track);
	ASSERT_EQ (list->countChildren (), 1) << "the range's content replaced";
	MEvent* placed = list->childAt (0);
	EXPECT_NEAR (context->getGlobalStart (placed), 0.4, 1e-9);
	EXPECT_NEAR (context->getGlobalEnd (placed), 0.8, 1e-6);
	unit.selection = &unit.events;
}

TEST_F (Bounce, ToOriginPlacesOurTakesAndAnotherProgramsWavesAtTheirTimeOfDay)
{
	for (MEvent* within : {static_cast<MEvent*> (project.root.get ()), static_cast<MEvent*> (track)})
		within->setLength (2 * 86400.);
	// Our take: its time of day (09:02:00) in its broadcast-wave chunk.
	auto ours = adoptPtr (new PAudioClip (writeTake (base / "ours.wav", 9 * 3600. + 120.).get ()));
	// A WAVE file whose broadcast time reference ffmpeg wrote: 09:30:00.
	const fs::path foreign = base / "foreign.wav";
	auto made = vdtest::runProgram ({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
	                                 "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "pcm_s16le",
	                                 "-write_bext", "1", "-metadata", "time_reference=" + std::to_string (34200LL * 44100),
	                                 foreign.string ()});
	ASSERT_EQ (made.first, 0) << "ffmpeg is missing (scripts/setup installs it)";
	auto theirs = adoptPtr (new PAudioClip (cliptest::nativePath (foreign.string ()).get ()));
	std::vector<MAudioEvent*> events;
	for (PAudioClip* clip : {ours.get (), theirs.get ()})
	{
		auto* event = new MAudioEvent (clip);
		event->setPriority (++priority);
		event->setStart (5.);
		event->setLength (0.5 * kRate);
		event->setOffset (0.25 * kRate);
		events.push_back (project.put (track, event));
		unit.events.add (event);
	}
	MAudioEditMethods::displayTimeOffsetSource () = [] { return 9 * 3600.; };
	const int32 steps = project.history ()->countUndoSteps ();
	EXPECT_EQ (run ("Audio", "To Origin", false), 1);
	EXPECT_EQ (project.history ()->countUndoSteps (), steps + 1);
	// Each event's first sample of the file at the file's time of day.
	EXPECT_NEAR (context->getGlobalStart (events[0]), 120. + 0.25, 1e-6);
	EXPECT_NEAR (context->getGlobalStart (events[1]), 1800. + 0.25, 1e-6);
}

TEST_F (Bounce, AFileThatCannotBeMadeIsToldAndEarlierTracksKeepTheirBounce)
{
	// The second track's name is longer than a file name may be.
	auto* second = new MAudioTrackEvent (project.root.get (), MTrackConnection (), std::u16string (300, u'x').c_str ());
	ASSERT_TRUE (project.root->getTrackList ()->insertChild (second));
	IPtr<MEditContext> secondContext = project.context (second);
	unit.appendContext (secondContext.get ());
	put (0.5, 0.2, 0.0, true);
	auto* other = new MAudioEvent (take.get ());
	other->setStart (0.5);
	other->setLength (0.2 * kRate);
	unit.events.add (project.put (second, other));
	const int32 steps = project.history ()->countUndoSteps ();
	EXPECT_EQ (run ("Edit", "Simple Bounce", false), 5) << "the bounce reports its failure";
	EXPECT_EQ (alerts, std::vector<std::u16string> {u"The bounce file could not be created!"});
	EXPECT_EQ (audioFiles (), std::vector<fs::path> {"Lead Vox.wav"}) << "the first track's file stays";
	EXPECT_EQ (project.history ()->countUndoSteps (), steps + 1) << "and its replacement is recorded";
	EXPECT_EQ (project.list (second)->childAt (0), other) << "the second track is untouched";
}
