#include "audio/streams/aprocessingstreams.h"

#include "audioformats/streams/audioconvertertestsupport.h"
#include "core/iptr.h"
#include "model/math/minterpolator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/** A mono float stream of frames 1.0 (or the value i * step). */
IPtr<AudioMemoryStream> floatSource (int32 frames, float value = 1.f, float step = 0.f)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	std::vector<float> values ((size_t)frames);
	for (int32 i = 0; i < frames; i++)
		values[size_t (i)] = value + step * (float)i;
	memory->write (frames, values.data ());
	return memory;
}

std::vector<float> readFrom (AudioStream& stream, int64 at, int32 count)
{
	std::vector<float> out (size_t (count) * size_t (stream.getChannelCount ()), -9.f);
	AudioAccessStream* sample = stream.openSampleStream (kAudioOpenRead);
	EXPECT_TRUE (sample);
	if (!sample)
		return out;
	sample->seek (at);
	EXPECT_EQ (sample->read (count, out.data ()), count);
	sample->close ();
	return out;
}

IPtr<MInterpolator> line (double y0, double y1)
{
	auto curve = adoptPtr (new MLinearInterpolator);
	curve->addPoint ({0, y0});
	curve->addPoint ({1, y1});
	return curve;
}

TEST (AudioProcessingStreams, SimpleFadesAndVolumeCurves)
{
	audiotest::KernelScope kernels;
	auto source = floatSource (100);
	auto in = adoptPtr (new ASimpleFadeStream (source.get (), 0, 100, 4, 0));
	auto head = readFrom (*in, 0, 5);
	EXPECT_EQ (head, (std::vector<float> {0.f, 0.25f, 0.5f, 0.75f, 1.f}));
	auto out = adoptPtr (new ASimpleFadeStream (source.get (), 0, 100, 0, 4));
	auto tail = readFrom (*out, 95, 5);
	EXPECT_EQ (tail, (std::vector<float> {1.f, 1.f, 0.75f, 0.5f, 0.25f}));

	// A volume curve of 1000 frames read at its end: silence past the count.
	auto longer = floatSource (2000);
	auto rising = line (0, 1);
	auto curved = adoptPtr (new AudioVolumeCurveStream (longer.get (), 0, rising.get (), 1000));
	auto end = readFrom (*curved, 990, 20);
	for (int32 i = 0; i < 10; i++)
		EXPECT_NEAR (end[size_t (i)], (990 + i) / 1000., 1e-6) << i;
	for (int32 i = 10; i < 20; i++)
		EXPECT_EQ (end[size_t (i)], 0.f) << i;
	// The grid follows the curve within rounding for a straight line, and a
	// source offset moves the frames read.
	auto ramp = floatSource (3000, 0.f, 1.f);
	auto offsetCurve = adoptPtr (new AudioVolumeCurveStream (ramp.get (), 500, rising.get (), 1000));
	auto block = readFrom (*offsetCurve, 0, 1000);
	for (int32 i = 0; i < 1000; i += 37)
		EXPECT_NEAR (block[size_t (i)], (500 + i) * (i / 1000.), 1e-2) << i;
	// A copy opens on its own and reads the same.
	IPtr<AudioVolumeCurveStream> copy = adoptPtr (offsetCurve->clone ());
	EXPECT_EQ (readFrom (*copy, 0, 1000), block);
	// Writing is refused.
	EXPECT_FALSE (curved->openSampleStream (kAudioOpenReadWrite));

	// A fade-out read a few frames past its end (a segment's slack): the
	// curve runs over the fade alone and meets 0 at the fade's last frame,
	// not at the stream's; a copy keeps that length.
	auto falling = line (1, 0);
	auto fadeOut = adoptPtr (new AudioVolumeCurveStream (longer.get (), 0, falling.get (), 105, 100));
	auto fadeEnd = readFrom (*fadeOut, 95, 10);
	for (int32 i = 0; i < 5; i++)
		EXPECT_NEAR (fadeEnd[size_t (i)], 1. - (95 + i) / 100., 1e-6) << i;
	for (int32 i = 5; i < 10; i++)
		EXPECT_EQ (fadeEnd[size_t (i)], 0.f) << i;
	IPtr<AudioVolumeCurveStream> fadeCopy = adoptPtr (fadeOut->clone ());
	EXPECT_EQ (readFrom (*fadeCopy, 95, 10), fadeEnd);
}

TEST (AudioProcessingStreams, CrossfadeShiftsAndGains)
{
	audiotest::KernelScope kernels;
	auto first = floatSource (1000, 1.f);
	auto second = floatSource (1000, 2.f);
	auto down = line (1, 0);
	auto up = line (0, 1);
	auto crossfade = adoptPtr (new ACrossfadeStream (first.get (), 0, down.get (), 100, second.get (), 0, up.get (),
	                                                  50, 10, 0.5f));
	EXPECT_EQ (crossfade->getFrameCount (), 101);
	EXPECT_EQ (crossfade->getFirstStartFrame (), 0);
	EXPECT_EQ (crossfade->getSecondEndFrame (), 90);
	auto frames = readFrom (*crossfade, 0, 101);
	for (int32 i = 0; i < 10; i++)  // only the first stream before the shift
		EXPECT_NEAR (frames[size_t (i)], 1. - i / 100., 1e-6) << i;
	for (int32 i : {10, 35, 59})  // both parts
		EXPECT_NEAR (frames[size_t (i)], (1. - i / 100.) + 0.5 * 2. * ((i - 10) / 50.), 1e-6) << i;
	for (int32 i : {60, 99})  // the second at its full gain
		EXPECT_NEAR (frames[size_t (i)], (1. - i / 100.) + 1.0, 1e-6) << i;
	EXPECT_NEAR (frames[100], 1.0, 1e-6);  // the first faded out

	// A negative shift starts the second part first; frames before a
	// stream's frame 0 are silence from it.
	auto early = adoptPtr (new ACrossfadeStream (first.get (), 5, down.get (), 20, second.get (), 0, up.get (), 20,
	                                              -10, 1.f));
	auto lead = readFrom (*early, 0, 12);
	EXPECT_NEAR (lead[0], 0., 1e-6);  // second at gain 0, first not begun (gain 1 of frame -5: silence)
	EXPECT_NEAR (lead[11], (1. - 1. / 20.) + 2. * (11. / 20.), 1e-6);
	EXPECT_EQ (crossfade->seek (3), -1);  // not open
}

} // namespace
