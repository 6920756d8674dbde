/*
 * Checks the pitch, tempo, naming, copying and zero crossing helpers against known answers,
 * largely through tables of cases. Copies are tested in two ways: with real WAVE files in a
 * temporary folder, where the directory shows what is left behind, and block by block through
 * AudioUtilitiesShortStream, which lets a reader run dry or a writer refuse frames at a chosen
 * point. The zero crossing cases run on small memory streams.
 */
#include "audio/clips/audioutilities.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/uprogresshook.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace audioutil;

namespace {

// A mono 16-bit memory stream of the samples.
IPtr<AudioMemoryStream> samples (const std::vector<int16>& values)
{
	// The vector's size serves as the frame count only because a frame here is one sample.
	auto stream = adoptPtr (new AudioMemoryStream);
	stream->write (int32 (values.size ()), values.data ());
	stream->seek (0);
	return stream;
}

} // namespace

TEST (AudioUtilities, PitchArithmetic)
{
	// Compared exactly because semitoneRatio snaps to the nearest integer: twelve factors of
	// kSemitone alone could miss 2.0 by a rounding error. Further down, 30 cents on top of one
	// semitone must come back as 30 within the semitone and as 130 in all.
	EXPECT_EQ (semitoneRatio (12), 2.0);
	EXPECT_EQ (semitoneRatio (-12), 0.5);
	EXPECT_EQ (semitoneRatio (0), 1.0);
	double ratio = kSemitone * centsToRatio (30), rest = 0;
	EXPECT_EQ (countCents (ratio, rest), 30);
	EXPECT_EQ (ratioToCents (ratio), 130);
	EXPECT_EQ (countSemitones (4.0, rest), 24);
	EXPECT_EQ (countSemitones (-1.0, rest), 0); // not a pitch ratio: no endless reduction
	EXPECT_EQ (ratioToCents (std::nan ("")), 0);

	// 452 Hz lies 1200 * log2 (452 / 440) = 46.6 cents above note 69 and 428 Hz 47.9 below it, so
	// they round to 47 and -48, both still nearer to 69 than to its neighbours.
	struct Case
	{
		double frequency;
		int32 note, cents, roundedNote, roundedCents;
	} cases[] = {{880, 81, 0, 81, 0}, {440, 69, 0, 69, 0}, {452, 69, 47, 69, 47}, {27.5, 21, 0, 21, 0},
	             {428, 69, -48, 69, -48}};
	for (const Case& c : cases)
	{
		int32 note = 0, cents = 0;
		frequencyToNote (c.frequency, note, cents);
		EXPECT_EQ (note, c.note) << c.frequency;
		EXPECT_EQ (cents, c.cents) << c.frequency;
		frequencyToNoteRounded (c.frequency, note, cents);
		EXPECT_EQ (note, c.roundedNote) << c.frequency;
		EXPECT_EQ (cents, c.roundedCents) << c.frequency;
		double back = 0, stepwise = 0;
		noteToFrequency (note, cents, back);
		noteToFrequencyStepwise (note, cents, stepwise);
		// Rounding to whole cents loses a little: one cent is a factor of about 1.00058, so the
		// tolerance allows about one cent.
		EXPECT_NEAR (back, c.frequency, c.frequency * 0.0006) << c.frequency;
		EXPECT_NEAR (stepwise, back, back * 1e-9);
	}
	double centsFactor = 0;
	EXPECT_NEAR (noteRatio (12, 100, &centsFactor), 2.0 * kSemitone, 1e-9);
	EXPECT_NEAR (centsFactor, kSemitone, 1e-9);
}

TEST (AudioUtilities, TempoAndBars)
{
	EXPECT_DOUBLE_EQ (tempoFromTicks (960, 1.0), 120);
	EXPECT_EQ (tempoFromTicks (0, 1.0), -1);
	EXPECT_DOUBLE_EQ (tempoFromLength (88200, 4, 44100), 120);
	EXPECT_EQ (tempoFromLength (0, 4, 44100), 120);
	EXPECT_EQ (beatsInFrames (88200, 44100, 120), 4);
	EXPECT_EQ (beatsInFrames (88200, 0, 120), 0);
	int32 remainder = 0;
	EXPECT_EQ (barsToQuarters (2, 1, 6, 8, &remainder), 6);
	EXPECT_EQ (remainder, 4);
	int32 bars = 0, beats = 0;
	EXPECT_TRUE (quartersToBars (10, 3, 4, bars, beats));
	EXPECT_EQ (bars, 3);
	EXPECT_EQ (beats, 1);
	EXPECT_FALSE (quartersToBars (10, 0, 4, bars, beats));

	// Each tempo is bars * beats per bar * 60 / seconds: the first loop lasts 4 s, so 2 bars of 4
	// beats give 8 * 60 / 4 = 120. Ten frames would put even one bar at 1058400 BPM, far above the
	// limit.
	struct Case
	{
		int64 frames;
		int32 numerator, denominator;
		double guess;
		bool found;
		int32 bars;
		double tempo;
	} cases[] = {
	    {4 * 44100, 4, 4, 0, true, 2, 120},            // candidates 2 and 4 bars at 120 and 240
	    {int64 (8 * 44100 / 0.9), 4, 4, 0, true, 4, 108}, // 4 bars near 120 rather than 8 at 216
	    {44100 * 64, 4, 4, 0, true, 32, 120},          // more than 31 bars: g and g + 1
	    {4 * 44100, 4, 4, 100, true, 2, 120},          // from a guess: g and g + 1
	    {10, 4, 4, 0, false, 0, 0},                    // no tempo up to 300
	};
	for (const Case& c : cases)
	{
		double tempo = c.guess;
		int32 found = 0;
		EXPECT_EQ (estimateLoopTempo (c.frames, c.numerator, c.denominator, found, tempo, 44100), c.found) << c.frames;
		if (c.found)
		{
			EXPECT_EQ (found, c.bars) << c.frames;
			EXPECT_NEAR (tempo, c.tempo, 0.01) << c.frames;
		}
	}
	double tempo = 0;
	EXPECT_FALSE (estimateLoopTempo (1000, 4, 4, bars, tempo, 0));
}

TEST (AudioUtilities, SplitFileNames)
{
	ASpeakerProperty left (1), centre (3);
	// Channel 2 reads 03, as the number is channel + 1. Without a speaker the long name in scheme
	// 2 becomes the number too, and scheme 9 falls back to 0.
	struct Case
	{
		const ASpeakerProperty* speaker;
		int32 channel, scheme;
		const char* expected;
	} cases[] = {{&left, 0, 0, "_L"},
	             {&centre, 2, 1, "_03"},
	             {&left, 0, 2, " - 01 (Left)"},
	             {&centre, 2, 3, ".C"},
	             {nullptr, 0, 2, " - 01 (01)"},
	             {nullptr, 4, 3, ".05"},
	             {&left, 0, 9, "_L"}};
	for (const Case& c : cases)
	{
		String suffix;
		EXPECT_TRUE (formatChannelSuffix (suffix, c.speaker, c.channel, c.scheme));
		EXPECT_EQ (vdtest::utf8 (suffix), c.expected) << c.scheme;
	}
	EXPECT_FALSE (isNumberOnlyScheme (0));
	EXPECT_TRUE (isNumberOnlyScheme (1));
	EXPECT_FALSE (isNumberOnlyScheme (2));
	EXPECT_FALSE (isNumberOnlyScheme (4));
	String text;
	EXPECT_TRUE (describeChannelNamingScheme (2, text));
	EXPECT_EQ (vdtest::utf8 (text), "3 : \"audio - 01 (Left).wav\"");
	EXPECT_FALSE (describeChannelNamingScheme (4, text));
}

TEST (AudioUtilities, ZeroCrossingsNearAFrame)
{
	// In the second case the rise at frame 7, two ahead, wins over the rise at 1, four behind; the
	// fall from 900 to -900 at 6 is nearer but is not the answer. With no crossing behind, frame 0
	// stands in for one and competes by distance.
	struct Case
	{
		const char* what;
		std::vector<int16> values;
		int64 frame, expected;
	} cases[] = {
	    {"silence: the frame itself", std::vector<int16> (200, 0), 100, 100},
	    {"a crossing ahead is nearer", {-500, 500, 600, 700, 800, 900, -900, 900}, 5, 7},
	    {"a crossing behind is nearer", {-500, 500, 600, 700, 800, 900, 900, 900, 900, -900, 900}, 3, 1},
	    {"a zero sample ahead", {500, 600, 700, 0, 500}, 2, 3},
	    {"nothing behind: the start", {500, 600, 700, 800, 900, 900, -900, 900}, 2, 0},
	    {"flat quiet audio gives up", std::vector<int16> (300, 10), 150, 150},
	};
	for (const Case& c : cases)
	{
		auto stream = samples (c.values);
		EXPECT_EQ (findZeroCrossing (stream.get (), c.frame), c.expected) << c.what;
	}
}

TEST (AudioUtilities, CopiesOfStreamsAndCancelledCopiesLeaveNoFile)
{
	audiotest::KernelScope kernels;
	registerWaveFileHandler ();
	vdtest::TempFolder folder;
	std::string name = folder.path ().string () + "/source.wav";
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	{
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (48000.f);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> values (40000);
		for (size_t i = 0; i < values.size (); i++)
			values[i] = int16 (i);
		stream->write (40000, values.data ());
		stream->close ();
		stream->release ();
	}
	auto source = adoptPtr (new AudioFile (path.get (), false));
	IPtr<AudioFile> copy = adoptPtr (copyStreamToFile (source.get (), nullptr, true, nullptr, 100, 20000));
	ASSERT_TRUE (copy);
	EXPECT_NE (vdtest::utf8 (copy->getStreamPath ()->getName ()), "source.wav"); // a unique name beside it
	auto reread = adoptPtr (new AudioFile (copy->getStreamPath (), false));
	EXPECT_EQ (reread->getFrameCount (), 20000);
	EXPECT_EQ (reread->getSampleRate (), 48000.f);

	// Raises the cancel flag with the first progress value above 0, so the copy is already under
	// way when it stops.
	struct Cancelling : UProgressHook
	{
		void setValue (int32 value) override
		{
			UProgressHook::setValue (value);
			if (bool* flag = getCancelFlag ())
				*flag = value > 0;
		}
	} cancelling;
	// Counted after the first copy, whose file stays. The cancelled copy asks for all 40000
	// frames, as its count is 0.
	size_t before = size_t (std::distance (std::filesystem::directory_iterator (folder.path ()), {}));
	EXPECT_EQ (copyStreamToFile (source.get (), nullptr, false, &cancelling, 0, 0), nullptr);
	EXPECT_EQ (size_t (std::distance (std::filesystem::directory_iterator (folder.path ()), {})), before);
	// copyFrames leaves ending the progress to its caller, so copyStreamToFile has to do it on the
	// cancelled way out too.
	EXPECT_FALSE (cancelling.isActive ());
	unregisterWaveFileHandler ();
}

namespace {

/** A sample stream that gives at most room frames in all (silence) and
 * takes at most room frames in all, then reads and writes short. */
class AudioUtilitiesShortStream : public AudioAccessStream
{
public:
	AudioUtilitiesShortStream (AudioStream* owner, int32 room) : AudioAccessStream (owner), room (room) {}
	int32 read (int32 count, void* buffer) override
	{
		// Once done reaches room this is 0, the sign that nothing is left. The byte count below
		// assumes mono 16-bit frames and is held at 0 or above before the cast to an unsigned
		// size.
		const int32 given = std::min (count, room - done);
		std::memset (buffer, 0, size_t (std::max (given, 0)) * 2);
		done += given;
		return given;
	}
	int32 write (int32 count, const void*) override
	{
		const int32 taken = std::min (count, room - done);
		done += taken;
		return taken;
	}
	int64 seek (int64 frame) override { return frame; }
	int64 tell () override { return done; }
	int32 room;
	int32 done = 0;
};

} // namespace

TEST (AudioUtilities, FrameCopiesEndAsTheirStreamsAllow)
{
	struct Case
	{
		const char* what;
		int64 frames;
		int32 room;
		bool cancel;
		FrameCopy expected;
		int32 written;
	};
	// With blocks of 300 the first copy runs 300, 300, 300, 100. Asking for 1200 gets the same
	// 1000 frames and then an empty read. A writer with room for 500 takes 300, then 200 of the
	// next 300, and fails there.
	const Case cases[] = {
	    {"every frame in blocks, the last one short", 1000, 1 << 30, false, FrameCopy::kDone, 1000},
	    {"fewer frames than asked for", 1200, 1 << 30, false, FrameCopy::kSourceEnded, 1000},
	    {"a writer that takes fewer frames", 1000, 500, false, FrameCopy::kWriteFailed, 500},
	    {"a cancel after the first block", 1000, 1 << 30, true, FrameCopy::kCancelled, 300},
	};
	for (const Case& c : cases)
	{
		auto source = samples (std::vector<int16> (1000, 7));
		AudioAccessor reader (new AudioUtilitiesShortStream (source.get (), 1000), false, true);
		auto sink = adoptPtr (new AudioMemoryStream);
		auto* raw = new AudioUtilitiesShortStream (sink.get (), c.room);
		AudioAccessor writer (raw, false, true);
		writer.setFormatFrom (static_cast<IAudioStreamAccessor*> (&reader));
		struct Cancelling : UProgressHook
		{
			// Cancelled from the start, yet 300 frames are written: the hook is asked after a
			// block, not before the first.
			bool isCanceled () const override { return true; }
		} cancelling;
		EXPECT_EQ (copyFrames (reader, writer, c.frames, 300, c.cancel ? &cancelling : nullptr), c.expected) << c.what;
		EXPECT_EQ (raw->done, c.written) << c.what;
	}
}

TEST (AudioUtilities, ChannelCountTexts)
{
	struct Case
	{
		int32 channels;
		const char8* many;
		const char* expected;
	};
	// Only %d is replaced: %s and %n come through as plain characters, where a printf call would
	// look for arguments that are not there. A text without %d gets the count in front.
	for (const Case& c : {Case {1, "%d channels", "Mono"}, Case {2, "%d channels", "Stereo"},
	                      Case {6, "%d channels", "6 channels"}, Case {8, "%d Channels %s%n", "8 Channels %s%n"},
	                      Case {3, "Channels", "3 Channels"}})
		EXPECT_EQ (vdtest::utf8 (channelCountText (c.channels, c.many)), c.expected) << c.channels;
}
