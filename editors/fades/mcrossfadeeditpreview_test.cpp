// The crossfade editor's auditions, offline through a previewer that keeps
// the stream it is handed: the crossfade equals the same crossfade made by
// numpy from the events' samples and curves; the single fades and the rolls
// have the lengths their fades give, and a missing fade plays nothing.
#include "editors/fades/mcrossfadeeditcontroller.h"
#include "editors/fades/mcrossfadeeventviewer.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "audioformats/streams/audiomemorystream.h"
#include "audioformats/streams/iaudiopreviewer.h"
#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "core/queryface.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/nodes/mlistnode.h"
#include "transport/time/ttimevalue.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "values/ufloatvalue.h"
#include "vdtest/chunklister.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// At this rate the half-second fades of these tests are 22050 frames and the quarter-second rolls
// 11025, so both come out as whole frame counts.
constexpr double kPreviewRate = 44100.;

/** Keeps what it is asked to play; "plays" until stopped. */
class KeepingPreviewer : public CmObject, public IAudioPreviewer2
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The previewer face is answered here because CmObject knows nothing of it; any other
		// interface falls through to the base class.
		if (answerFace<IAudioPreviewer2> (this, iid, obj))
			return kResultOk;
		return CmObject::queryInterface (iid, obj);
	}
	// Both bases declare addRef and release, so they are forwarded to CmObject to keep one
	// reference count, whichever face a caller holds.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	bool preview (FUnknown* medium, int64 start, int64 count, bool) override
	{
		// The medium comes in as a bare interface and is cast back to an AudioStream. One that is
		// no stream leaves the pointer null, and the call then reports false. The shared reference
		// keeps the rendered audio readable for the test after the controller lets go of it.
		stream = IPtr<AudioStream>::share (FCast<AudioStream> (borrowFace<FObject> (medium)));
		first = start;
		frames = count;
		playing = stream != nullptr;
		return playing;
	}
	// Stopping clears the flag and the listener but leaves the stream and its range, so a test can
	// still look at what was played last.
	bool stop () override
	{
		playing = false;
		listener = nullptr;
		return true;
	}
	bool setPaused (bool) override { return false; }
	void setLoop (bool) override {}
	// Nothing advances here: the state is the flag alone and the position stays at 0 while
	// playing, -1 otherwise. An audition therefore runs until something calls stop.
	int32 getState () override { return playing ? kPlaying : 0; }
	int64 getPosition () override { return playing ? 0 : -1; }
	void setPosition (int64) override {}
	int64 getStart () override { return first; }
	int64 getLength () override { return frames; }
	FUnknown* getVolumeValue () override
	{
		// The caller receives a reference of its own, so one is added before the raw pointer is
		// handed out. Without it the caller's release would eat into the one held by the volume
		// member.
		volume->addRef ();
		return static_cast<FObject*> (volume.get ());
	}
	void setVolume (float) override {}
	double getSampleRate () override { return kPreviewRate; }
	bool previewFromPosition (FUnknown*, int64) override { return false; }
	void setListener (FUnknown* l) override { listener = l; }
	FUnknown* getListener () override { return listener; }
	bool setSyncToTransport (bool) override { return false; }

	IPtr<AudioStream> stream;
	int64 first = 0, frames = 0;
	bool playing = false;
	FUnknown* listener = nullptr;
	IPtr<UFloatValue> volume = adoptPtr (new UFloatValue (0.f, 1.f));
};

// Builds a stream by calling the sample function once per frame index, so the value at any frame
// can be computed again in a test without reading the clip. The frame count is cast to int32 for
// the write; the ten-second clips here have 441000 frames.
IPtr<AudioMemoryStream> floatClip (double (*sample) (int64), int64 frames)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleRate ((float)kPreviewRate);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	std::vector<float> values ((size_t)frames);
	for (int64 i = 0; i < frames; i++)
		values[size_t (i)] = (float)sample (i);
	memory->write ((int32)frames, values.data ());
	return memory;
}

// The Python script in the first test repeats these two formulas, so a change to a factor here has
// to be made there as well. The two waves differ in shape and level, so swapped clips would show
// up as a difference.
double leftSample (int64 n) { return 0.5 * std::sin (double (n) * 0.01); }
double rightSample (int64 n) { return 0.25 * std::cos (double (n) * 0.003); }

// Reads the whole stream through a converting accessor as one channel of 32-bit floats, whatever
// layout the stream itself has. Setting the position to 0 starts each reading at the first frame.
std::vector<float> readAll (AudioStream& stream)
{
	auto accessor = adoptPtr (new AudioAccessor (&stream, kAudioOpenRead, true));
	accessor->setByteOrder (0);
	accessor->setFrameFormat (0);
	accessor->setSampleFormat (2);
	accessor->setBitsPerSample (32);
	accessor->setChannelCount (1);
	// The filler lies far outside the samples' range of -0.5 to 0.5, so a frame the reader did not
	// deliver fails a later comparison and cannot pass as silence.
	std::vector<float> out (size_t (stream.getFrameCount ()), -9.f);
	accessor->setPosition (0);
	int32 got = accessor->readFrames ((int32)out.size (), out.data ());
	EXPECT_EQ (got, (int32)out.size ());
	return out;
}

// Makes a straight line over 0 to 100 on both axes, falling for a fade-out and rising for a
// fade-in: at x = 25 the first gives 75 and the second 25. The points have to be in place before
// recalculate.
IPtr<MInterpolator> linearFade (bool out)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->setXRange (0., 100.);
	curve->setYRange (0., 100.);
	curve->addPoint ({0, out ? 100. : 0.});
	curve->addPoint ({100, out ? 0. : 100.});
	curve->recalculate ();
	return curve;
}

struct CrossfadeAudition : ::testing::Test
{
	// Members are built in this order and destroyed in reverse, so the streams must stay ahead of
	// the clips made from them, and the project ahead of its context. The kernel scope comes first
	// and so outlasts the rest.
	audiotest::KernelScope kernels;
	commandtest::Project project;
	IPtr<MEditContext> context = project.context (project.trackA);
	IPtr<AudioMemoryStream> leftAudio = floatClip (leftSample, int64 (kPreviewRate * 10));
	IPtr<AudioMemoryStream> rightAudio = floatClip (rightSample, int64 (kPreviewRate * 10));
	IPtr<PAudioClip> leftClip = adoptPtr (new PAudioClip (leftAudio.get ()));
	IPtr<PAudioClip> rightClip = adoptPtr (new PAudioClip (rightAudio.get ()));
	IPtr<KeepingPreviewer> previewer = adoptPtr (new KeepingPreviewer);
	MAudioEvent* left = nullptr;
	MAudioEvent* right = nullptr;

	CrossfadeAudition ()
	{
		// Left from 0 for 2 s (audio from 1 s) into right at 1.5 s (audio
		// from 3 s, at half gain), over their 0.5 s, with linear fades.
		left = put (leftClip.get (), 0., 2., 1.);
		right = put (rightClip.get (), 1.5, 2., 3.);
		left->linkCrossfadePartner (right);
		left->setFadeOutLength (0.5 * kPreviewRate);
		right->setFadeInLength (0.5 * kPreviewRate);
		right->setVolume (0.5f);
		MListNode* node = project.list (project.trackA);
		// The curve's reference is detached into the command, while adoptPtr drops the command
		// itself at the end of the statement, once it has been executed.
		adoptPtr (new MFadeOutCurveCommand (left, node, linearFade (true).detach ()))->execute ();
		adoptPtr (new MFadeInCurveCommand (right, node, linearFade (false).detach ()))->execute ();
	}
	// The start is passed on in seconds, but length and offset are turned into frames: 2 s become
	// 88200. Mixing up the two units would move the events rather than fail.
	MAudioEvent* put (PAudioClip* clip, double start, double seconds, double offset)
	{
		auto* event = new MAudioEvent (clip);
		event->setStart (start);
		event->setLength (seconds * kPreviewRate);
		event->setOffset (offset * kPreviewRate);
		return project.put (project.trackA, event);
	}
};

} // namespace

TEST_F (CrossfadeAudition, TheCrossfadeEqualsANumpyCrossfadeOfTheEventsSamplesAndCurves)
{
	// Only the left event is handed over, so the controller has to find the right one itself
	// before it can play the pair.
	MCrossfadeEditUnitController controller ({{left, context.get ()}});
	controller.setPreviewer (previewer.get ());
	controller.setIntValueAndNotifyByName ("previewCrossfade", 1);
	// This is an ASSERT because the lines below dereference the kept stream, which may be null
	// when nothing was played.
	ASSERT_TRUE (previewer->playing);
	EXPECT_EQ (controller.getIntValueByName ("previewCrossfade"), 1);
	EXPECT_EQ (controller.getPreviewKind (), MCrossfadeEditUnitController::kPreviewCrossfade);
	EXPECT_NEAR (controller.getPreviewStart (), 1.5, 1e-9);
	const std::vector<float> heard = readAll (*previewer->stream);
	ASSERT_EQ (heard.size (), size_t (0.5 * kPreviewRate));

	vdtest::TempFolder folder;
	const std::string path = (folder.path () / "heard.f32").string ();
	// The temporary file stream is destroyed at the end of this statement, which flushes and
	// closes the file before Python opens it.
	std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (heard.data ()),
	                                             std::streamsize (heard.size () * sizeof (float)));
	// numpy: the left clip from its fade-out's start (1 s + 1.5 s), fading
	// out linearly over 22050 frames; the right clip from 3 s, fading in
	// linearly, at half gain.
	auto checked = vdtest::runProgram (
	    {"/usr/bin/python3", "-c",
	     "import sys, numpy as np\n"
	     "heard = np.fromfile (sys.argv[1], dtype=np.float32).astype (np.float64)\n"
	     "rate, fade = 44100, 22050\n"
	     "n = np.arange (fade)\n"
	     "a = (0.5 * np.sin ((rate + int (1.5 * rate) + n) * 0.01)).astype (np.float32)\n"
	     "b = (0.25 * np.cos ((3 * rate + n) * 0.003)).astype (np.float32)\n"
	     "expected = a * (1 - n / fade) + 0.5 * b * (n / fade)\n"
	     "error = np.max (np.abs (heard - expected))\n"
	     "print (error)\n"
	     "sys.exit (0 if error < 2e-6 else 1)\n",
	     path});
	// The first part of the result is the exit code, 0 when the largest difference is below 2e-6,
	// and the second is the printed difference. The left weight is 1 - n / 22050, so the last
	// frame, n = 22049, still carries 1/22050 of the left clip.
	EXPECT_EQ (checked.first, 0) << "largest difference: " << checked.second;

	controller.setIntValueAndNotifyByName ("previewCrossfade", 0);
	EXPECT_FALSE (previewer->playing);
}

TEST_F (CrossfadeAudition, SingleFadesAndRollsHaveTheirLengthsAndAMissingFadePlaysNothing)
{
	MCrossfadeEditUnitController controller ({{left, context.get ()}});
	controller.setPreviewer (previewer.get ());
	struct Case
	{
		int32 tag;
		bool preRoll, postRoll;
		int64 frames;
		double start;
	};
	const int64 fade = int64 (0.5 * kPreviewRate), roll = int64 (0.25 * kPreviewRate);
	// Both roll lengths are set once and stay set; the two switches in the loop decide whether a
	// case uses them.
	FCast<TTimeValue> (controller.findValue ("preRoll"))->setSeconds (false, 0.25);
	FCast<TTimeValue> (controller.findValue ("postRoll"))->setSeconds (false, 0.25);
	// A fade-out alone is expected to run five frames past its end: 22050 + 5 = 22055, or 33080
	// with the pre-roll. A pre-roll also moves the start back, 1.5 - 0.25 = 1.25 s, while a
	// post-roll only lengthens the stream. The crossfade with both has 11025 + 22050 + 11025 =
	// 44100 frames.
	const Case cases[] = {
	    {MCrossfadeEditUnitController::kPreviewFadeOut, false, false, fade + 5, 1.5},
	    {MCrossfadeEditUnitController::kPreviewFadeOut, true, false, roll + fade + 5, 1.25},
	    {MCrossfadeEditUnitController::kPreviewFadeIn, false, false, fade, 1.5},
	    {MCrossfadeEditUnitController::kPreviewFadeIn, false, true, fade + roll, 1.5},
	    {MCrossfadeEditUnitController::kPreviewCrossfade, true, true, roll + fade + roll, 1.25},
	};
	for (const Case& c : cases)
	{
		// The two flags take the lowest bits below the tag, so each combination traces as a number
		// of its own.
		SCOPED_TRACE (c.tag * 4 + c.preRoll * 2 + c.postRoll);
		controller.setIntValueByName ("usePreRoll", c.preRoll);
		controller.setIntValueByName ("usePostRoll", c.postRoll);
		ASSERT_TRUE (controller.preview (c.tag));
		EXPECT_EQ (previewer->stream->getFrameCount (), c.frames);
		EXPECT_NEAR (controller.getPreviewStart (), c.start, 1e-9);
		const std::vector<float> heard = readAll (*previewer->stream);
		if (c.tag == MCrossfadeEditUnitController::kPreviewFadeOut)
		{
			// The fade-out meets silence at its own end, as playback plays it.
			const size_t end = size_t (c.frames - 5);
			// The left event ends 2 s into the project and its audio starts at 1 s, so the last
			// fading frame is clip frame 132300 - 1, weighted by the 1/22050 that is left of the
			// fade.
			EXPECT_NEAR (heard[end - 1], leftSample (int64 (kPreviewRate + 2. * kPreviewRate) - 1) / double (fade), 1e-6);
			EXPECT_EQ (heard[end], 0.f);
		}
		if (c.preRoll)
		{
			// Frame 10 of the pre-roll is clip frame 44100 + 55125 + 10 = 99235. It is expected at
			// full level, since neither the fade nor the right event has begun there.
			EXPECT_NEAR (heard[10], leftSample (int64 (kPreviewRate + 1.25 * kPreviewRate) + 10), 1e-6) << "the left audio before the fade";
		}
	}
	// The pre-roll of the crossfade at the left event's gain.
	left->setVolume (0.5f);
	controller.setIntValueByName ("usePreRoll", 1);
	controller.setIntValueByName ("usePostRoll", 0);
	ASSERT_TRUE (controller.preview (MCrossfadeEditUnitController::kPreviewCrossfade));
	EXPECT_NEAR (readAll (*previewer->stream)[10], 0.5 * leftSample (int64 (kPreviewRate + 1.25 * kPreviewRate) + 10), 1e-6);

	// Without a fade there is nothing to play, and the switch goes off.
	right->setFadeInLength (0.);
	controller.setIntValueAndNotifyByName ("previewFadeIn", 1);
	EXPECT_EQ (controller.getIntValueByName ("previewFadeIn"), 0);
}

TEST_F (CrossfadeAudition, TheEditorsCommandsPlayAndStopTheStopIsTheTransportsOtherwise)
{
	MCrossfadeEditUnitController controller ({{left, context.get ()}});
	controller.setPreviewer (previewer.get ());
	// Sends an action the way the editor receives it: "CanInterpret" only asks whether it is
	// handled, "Interpret" carries it out. The result is 1 when the controller claims the action
	// and 0 when it leaves it to others.
	auto command = [&controller] (const char8* category, const char8* name, bool perform) {
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return controller.handleMessage (message.get ());
	};
	EXPECT_EQ (command ("Transport", "Stop", false), 0) << "no audition plays: the transport's";
	EXPECT_EQ (command ("Crossfade Editor", "Play Fade In", false), 1);
	EXPECT_FALSE (previewer->playing) << "asking plays nothing";
	EXPECT_EQ (command ("Crossfade Editor", "Play Fade In", true), 1);
	EXPECT_TRUE (previewer->playing);
	EXPECT_EQ (controller.getPreviewKind (), MCrossfadeEditUnitController::kPreviewFadeIn);
	// The same Stop that was declined above is claimed now, because an audition is playing.
	EXPECT_EQ (command ("Transport", "Stop", true), 1);
	EXPECT_FALSE (previewer->playing);
	EXPECT_EQ (command ("Media", "Preview Start", true), 1);
	EXPECT_EQ (controller.getPreviewKind (), MCrossfadeEditUnitController::kPreviewCrossfade);
	EXPECT_EQ (controller.getIntValueByName ("previewCrossfade"), 1);
	EXPECT_EQ (command ("Media", "Preview Stop", true), 1);
	EXPECT_EQ (controller.getIntValueByName ("previewCrossfade"), 0);
}

// The editor's "Audition Volume" is the previewer's own volume: the
// auditions play at it; without a previewer there is none.
TEST_F (CrossfadeAudition, TheAuditionVolumeIsThePreviewers)
{
	MCrossfadeEditUnitController controller ({{left, context.get ()}});
	controller.setPreviewer (nullptr);
	EXPECT_EQ (controller.findValue ("previewVolume"), nullptr);
	controller.setPreviewer (previewer.get ());
	// Compares the objects, not their values: moving the editor's control has to change the
	// previewer's own volume directly.
	EXPECT_EQ (controller.findValue ("previewVolume"), static_cast<UValue*> (previewer->volume.get ()));
	EXPECT_NE (controller.findValue ("leftLength"), nullptr) << "the table's values as before";
}

// The audition cursor runs in the lane of what was heard last: the fade-out
// in the upper lane, the fade-in in the lower one (also once it ended, until
// another kind plays), the crossfade through both.
TEST_F (CrossfadeAudition, TheCursorRunsInTheLaneOfWhatWasHeard)
{
	MCrossfadeEditUnitController controller ({{left, context.get ()}});
	controller.setPreviewer (previewer.get ());
	// The odd height is deliberate in its effect: half of 201 is 100 in integers, so the lower
	// lane gets the extra row and spans 100 to 201.
	auto viewer = adoptPtr (new MCrossfadeEventViewer (URect (0, 0, 900, 201), &controller));
	auto screen = adoptPtr (new uitest::RecordingDrawDevice);
	viewer->setDrawDevice (screen.get ());
	// The cursor as drawn: the line after the white pen (x, top, x, bottom).
	auto drawnCursor = [&] (int32& top, int32& bottom) {
		// The first take throws away calls recorded earlier, so the scan below sees this one
		// drawing only.
		screen->take ();
		viewer->draw (URect (0, 0, viewer->getWidth (), viewer->getHeight ()));
		bool white = false, found = false;
		for (const std::string& call : screen->take ())
		{
			int32 c[4];
			// Each setPen call switches the match on or off, so a vertical line counts only while
			// the white pen is the current one.
			if (call.rfind ("setPen ", 0) == 0)
				white = call.rfind ("setPen FFFFFFFF ", 0) == 0;
			else if (white && std::sscanf (call.c_str (), "drawLines %d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3]) == 4 &&
			         c[0] == c[2])
			{
				top = c[1];
				bottom = c[3];
				found = true;
			}
		}
		return found;
	};
	const struct
	{
		int32 tag;
		int32 top, bottom;
	} cases[] = {
	    {MCrossfadeEditUnitController::kPreviewFadeIn, 100, 201},
	    {MCrossfadeEditUnitController::kPreviewFadeOut, 0, 100},
	    {MCrossfadeEditUnitController::kPreviewCrossfade, 0, 201},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.tag);
		ASSERT_TRUE (controller.preview (c.tag));
		// Starting from -1 makes an output that was never written fail the comparison.
		int32 top = -1, bottom = -1;
		viewer->getVerticalRange (top, bottom);
		EXPECT_EQ (top, c.top);
		EXPECT_EQ (bottom, c.bottom);
		top = bottom = -1;
		ASSERT_TRUE (drawnCursor (top, bottom)) << "the cursor is drawn while the audition plays";
		EXPECT_EQ (top, c.top) << "as drawn";
		EXPECT_EQ (bottom, c.bottom) << "as drawn";
		// Stopping ends the audition but not the kind the controller reports, which is why the
		// range is expected to stay in the same lane.
		controller.stopPreview ();
		viewer->getVerticalRange (top, bottom);
		EXPECT_EQ (top, c.top) << "after it ended";
		EXPECT_EQ (bottom, c.bottom);
	}
}
