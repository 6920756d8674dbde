#include "engine/record/kpxchannelrecord.h"

#include "engine/record/kpxrecordtestsupport.h"

#include "audioformats/files/broadcastchunk.h"
#include "audioformats/streams/iaudiochannel.h"
#include "audioformats/streams/segmenttestsupport.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "core/fstring.h"
#include "vdtest/chunklister.h"
#include "vdtest/timezone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>

using namespace recordtest;

namespace {

/** An independent reader of a take's "bext" chunk (Python's chunk module,
 * RIFF: little-endian, word-aligned): description, originator, originator
 * reference, origination date and time, one a line. Exit 77 without the
 * module, 3 without the chunk. */
const char* const kBextReader = R"(
import sys, warnings
warnings.simplefilter('ignore')
try:
    import chunk
except ImportError:
    sys.exit(77)
def text(b):
    return b.split(b'\0')[0].decode('ascii')
with open(sys.argv[1], 'rb') as f:
    riff = chunk.Chunk(f, bigendian=False)
    if riff.getname() != b'RIFF' or riff.read(4) != b'WAVE':
        sys.exit(2)
    while True:
        try:
            c = chunk.Chunk(riff, bigendian=False)
        except EOFError:
            break
        if c.getname() == b'bext':
            d = c.read(338)
            print(text(d[0:256]))
            print(text(d[256:288]))
            print(text(d[288:320]))
            print(d[320:330].decode('ascii'))
            print(d[330:338].decode('ascii'))
            sys.exit(0)
        c.skip()
sys.exit(3)
)";

/** "YYYY-MM-DD HH:MM:SS" of a moment, in UTC. */
std::string utcStamp (std::time_t t)
{
	std::tm parts {};
	::gmtime_r (&t, &parts);
	char text[32] = {};
	std::strftime (text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
	return text;
}

/** The process-wide broadcast defaults, put back at the end of the scope. */
struct BroadcastDefaultsScope
{
	String description = getDefaultBroadcastDescription ();
	String originator = getDefaultBroadcastOriginator ();
	String reference = getDefaultBroadcastReference ();
	~BroadcastDefaultsScope ()
	{
		setDefaultBroadcastDescription (description.text16 ());
		setDefaultBroadcastOriginator (originator.text16 ());
		setDefaultBroadcastReference (reference.text16 ());
	}
};

} // namespace

// A take's file carries the broadcast defaults as the options set them, its
// record date the moment its first frame came: when the take began, less the
// pre-record it holds (never when its file was made ready, which may be
// hours before), and the reference's template filled and stamped with that
// time: read back by an independent reader.
TEST (TakeBroadcast, ATakeFileCarriesTheDefaultsAndTheMomentItsFirstFrameCame)
{
	struct Case
	{
		const char8* name;
		double preRecordSeconds;
		/** Seconds of input before the punch-in (engine time, run at once). */
		double ranSeconds;
		/** Seconds the origination lies before the punch-in. */
		int32 before;
	} cases[] = {
	    {"no pre-record", 0, 0.1, 0},
	    {"2 s of the 10 s pre-record held", 10, 2, 2},
	};
	vdtest::TimeZone zone {"UTC"};
	BroadcastDefaultsScope defaults;
	setDefaultBroadcastDescription (u"Live set, stage left");
	setDefaultBroadcastOriginator (u"Dozu Recording");
	setDefaultBroadcastReference (u"CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR");
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 1, .preRecordSeconds = c.preRecordSeconds});
		rig.run (int64 (c.ranSeconds * 48000));
		// The take begins more than a second after its file was made ready
		// (its stamp, whole seconds, then differs).
		FThread::sleep (1100);
		const std::time_t punched = std::time (nullptr);
		rig.punchIn (rig.now ());
		const std::time_t begun = std::time (nullptr);
		rig.run (9600);
		rig.punchOut (rig.now ());
		const std::vector<std::string>& takes = rig.channels[0]->getFinishedTakes ();
		ASSERT_EQ (takes.size (), 1u);

		const auto [status, output] = vdtest::runProgram ({"python3", "-c", kBextReader, takes[0]});
		if (status == 77)
			GTEST_SKIP () << "Python's chunk module is not installed";
		ASSERT_EQ (status, 0) << output;
		std::istringstream lines (output);
		std::string description, originator, reference, date, time;
		std::getline (lines, description);
		std::getline (lines, originator);
		std::getline (lines, reference);
		std::getline (lines, date);
		std::getline (lines, time);
		EXPECT_EQ (description, "Live set, stage left");
		EXPECT_EQ (originator, "Dozu Recording");
		// The date's separators may be any (this writer puts colons).
		ASSERT_EQ (date.size (), 10u);
		date[4] = date[7] = '-';
		const std::string stamp = date + " " + time;
		EXPECT_GE (stamp, utcStamp (punched - c.before));
		EXPECT_LE (stamp, utcStamp (begun - c.before));
		// Country, the originator's letters, the serial, HHMMSS of the record
		// time, a random number.
		ASSERT_TRUE (std::regex_match (reference, std::regex ("[A-Z]{2}DOZ[0-9]{27}"))) << reference;
		EXPECT_EQ (reference.substr (17, 6), time.substr (0, 2) + time.substr (3, 2) + time.substr (6, 2));
	}
}

namespace {

/** A track's recording side: keeps the segments it is handed. */
struct TestRecorder : IAudioRecorder
{
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	bool beginRecording (IAudioSegment* segment) override
	{
		begun = sharePtr (segment);
		return true;
	}
	bool shiftRecording (double) override { return true; }
	bool addRecordedSamples (const float*, int32) override { return true; }
	bool updateRecording () override
	{
		updates++;
		return true;
	}
	bool endRecording (IAudioSegment* segment) override
	{
		ended = sharePtr (segment);
		return true;
	}
	IPtr<IAudioSegment> begun, ended;
	int32 updates = 0;
};


} // namespace

// A take goes to its track on a segment of the installed maker: over the
// take's file, starting at the punch-in, its offset the pre-record and its
// length the take's when it ends. Without a maker no track can take it: the
// take fails and its file stays unrecorded.
TEST (TakeSegment, TheTrackGetsTheMakersSegmentOrTheTakeFails)
{
	for (const bool withMaker : {true, false})
	{
		SCOPED_TRACE (withMaker);
		TakeMakerScope maker (withMaker ? &audiotest::TestSegment::make : nullptr);
		RecordRig rig ({.inputs = 1, .preRecordSeconds = 0.25});
		TestRecorder track;
		KpxChannelRecord& channel = *rig.channels[0];
		channel.setRecordTarget (&track);
		rig.run (48000);
		const double in = rig.now () - 0.125;
		rig.punchIn (in);
		if (!withMaker)
		{
			EXPECT_FALSE (channel.isRecording ());
			EXPECT_TRUE (channel.hasRecordFailed ());
			EXPECT_FALSE (track.begun);
			channel.setRecordTarget (nullptr);
			continue;
		}
		ASSERT_TRUE (channel.isRecording ());
		ASSERT_TRUE (track.begun);
		EXPECT_DOUBLE_EQ (track.begun->getStart (), in);
		EXPECT_NE (track.begun->getStream (), nullptr);
		rig.run (9600);
		const double out = rig.now ();
		rig.punchOut (out);
		ASSERT_EQ (track.ended, track.begun);
		EXPECT_NEAR (track.ended->getOffset (), 0.25, 1.0 / 48000);
		EXPECT_NEAR (track.ended->getLength (), out - in, 1.0 / 48000);
		channel.setRecordTarget (nullptr);
	}
}

// The idle step (every 10 ms on the main thread) grows each recording
// take's track, under the take's record lock, which the writer holds while
// it writes. A take that is armed and waiting, or records with no track to
// grow, is passed over without a try of that lock (with hundreds of takes
// those tries were most of the main thread's step).
TEST (TakeSegment, TheIdleStepTriesTheLockOnlyOfTakesWithATrackToGrow)
{
	TakeMakerScope maker (&audiotest::TestSegment::make);
	RecordRig rig ({.inputs = 2});
	TestRecorder track;
	KpxChannelRecord& withTrack = *rig.channels[0];
	KpxChannelRecord& trackless = *rig.channels[1];
	withTrack.setRecordTarget (&track);
	rig.run (4800);
	for (int32 i = 0; i < 5; i++)
		rig.recorder.idle ();
	EXPECT_EQ (withTrack.countIdleLockTries (), 0) << "armed, not recording";
	rig.punchIn (rig.now ());
	ASSERT_TRUE (withTrack.isRecording ());
	ASSERT_TRUE (trackless.isRecording ());
	const int64 before = withTrack.countIdleLockTries ();
	const int32 updatesBefore = track.updates;
	for (int32 i = 0; i < 5; i++)
	{
		rig.run (480);
		rig.recorder.idle ();
	}
	EXPECT_EQ (withTrack.countIdleLockTries () - before, 5);
	EXPECT_EQ (track.updates - updatesBefore, 5) << "its track grows every step";
	EXPECT_EQ (trackless.countIdleLockTries (), 0);
	rig.punchOut (rig.now ());
	withTrack.setRecordTarget (nullptr);
}

// A take's frames go through the writer's chunk on their way to the file: a
// channel that recorded a mono take, then records a six-channel input, has
// every channel of every frame in its second take, also where one write
// moves many blocks at once (a pass after hundreds of blocks: a write wider
// than a chunk kept at the first take's width would hold).
TEST (TakeSegment, AWiderInputAfterAMonoTakeKeepsEveryChannelOfEveryFrame)
{
	RecordRig rig ({.inputs = 6});
	KpxChannelRecord& channel = *rig.channels[0];
	rig.run (4800);
	rig.punchIn (rig.now ());
	rig.run (9600);
	rig.punchOut (rig.now ());
	ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);

	// Pins 0 to 5 into one recorder bus, the channel's input from now on.
	KpxProcessRoot& root = *rig.rig.root;
	root.beginGraphEdit ();
	auto* unit = rig.rig.own (new ChainUnit ("wide input channel"));
	auto* sender = rig.rig.own (new PinSender (rig.rig.driver, 0, genericArrangement (6)));
	auto* bus = rig.rig.own (new LateRecorder ("wide recorder bus"));
	bus->applyArrangements (genericArrangement (6), genericArrangement (6));
	bus->addSender (sender);
	unit->addChild (sender);
	unit->addChild (bus);
	root.addChild (unit);
	unit->activate ();
	root.markGraphChanged ();
	root.resumeAllPending ();
	channel.discardRecordFile (true); // the mono take's successor
	channel.setInputBus (bus);
	ASSERT_TRUE (channel.prepareRecordFile ());
	rig.run (4800);
	root.resumeAllPending (); // the new bus's ring
	rig.run (4800);
	rig.punchIn (rig.now ());
	rig.run (38400, 300); // a pass every 19,200 frames
	rig.punchOut (rig.now ());
	ASSERT_EQ (channel.getFinishedTakes ().size (), 2u);
	EXPECT_TRUE (rig.messages.empty ()) << (rig.messages.empty () ? "" : rig.messages[0]);

	// Every channel c holds pin c's counter, in step with channel 0.
	const auto [status, output] = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, soundfile, numpy as np\n"
	     "d, r = soundfile.read (sys.argv[1], dtype='float32', always_2d=True)\n"
	     "d = d.astype (np.int64)\n"
	     "first = int (d[0, 0] % (1 << 18))\n"
	     "k = (first + np.arange (len (d))) % (1 << 18)\n"
	     "print (len (d), d.shape[1], sum (int ((d[:, c] == (c << 18) + k).sum ()) for c in range (d.shape[1])))\n",
	     channel.getFinishedTakes ()[1]});
	ASSERT_EQ (status, 0) << output;
	std::istringstream figures (output);
	int64 frames = 0, channels = 0, exact = 0;
	figures >> frames >> channels >> exact;
	EXPECT_EQ (channels, 6);
	EXPECT_GE (frames, 38400);
	EXPECT_EQ (exact, frames * channels);
}

// The record name a take's files are named after: a legal file name, cut to
// 32 characters (never inside one: a cut through a character of several
// bytes gave every take a file name that is no text), "." as "_", the
// channel's number in front.
TEST (TakeNames, TheRecordNameIsLegalCutAtACharacterAndNumbered)
{
	const std::string e = "\xC3\xA9"; // one character of two bytes
	std::string fortyE, thirtyTwoE;
	for (int32 i = 0; i < 40; i++)
		fortyE += e;
	for (int32 i = 0; i < 32; i++)
		thirtyTwoE += e;
	const struct
	{
		std::string name;
		int32 number;
		std::string expected;
	} cases[] = {
	    {"Kick.In/Out", 3, "03 - Kick_In_Out"},
	    {std::string (40, 'a'), 12, "12 - " + std::string (32, 'a')},
	    {fortyE, -1, thirtyTwoE},
	    {std::string (31, 'b') + e + "c", -1, std::string (31, 'b') + e},
	    {" Vox. ", -1, "Vox"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		KpxChannelRecord channel;
		channel.setRecordName (c.name, c.number);
		EXPECT_EQ (channel.getRecordName (), c.expected);
	}
}

// A take number whose file name is taken (the user's files, or takes of
// another session in the folder) is passed over: the next take gets the
// first free number.
TEST (TakeNames, ATakePassesOverNamesOfFilesAlreadyThere)
{
	RecordRig rig ({});
	KpxChannelRecord& channel = *rig.channels[0];
	const std::filesystem::path folder = rig.folder.path ();
	EXPECT_EQ (std::filesystem::path (channel.getPreparedPath ()).filename ().string (), "In 1_01.wav");
	for (const char* taken : {"In 1_02.wav", "In 1_03.wav"})
		std::ofstream (folder / taken) << "not a take";
	rig.run (4800);
	rig.punchIn (rig.now ());
	rig.run (4800);
	rig.punchOut (rig.now ());
	ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
	EXPECT_EQ (std::filesystem::path (channel.getFinishedTakes ()[0]).filename ().string (), "In 1_01.wav");
	EXPECT_EQ (std::filesystem::path (channel.getPreparedPath ()).filename ().string (), "In 1_04.wav");
	std::ifstream kept (folder / "In 1_02.wav");
	std::string text;
	std::getline (kept, text);
	EXPECT_EQ (text, "not a take") << "the file there is left as it was";
}
