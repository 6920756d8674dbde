// Test support for peak files: audio files of the test format with known
// samples, the working folder in a temporary folder, and the peak pairs a
// plain loop computes from the same samples.
#pragma once

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimageaccessor.h"
#include "audioformats/files/testformat.h"
#include "audioformats/streams/audioconvertertestsupport.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace audiotest {

inline IPtr<FNPath> pathAt (const std::string& full, int16 kind = FPath::kFile)
{
	std::u16string wide (full.begin (), full.end ());
	return adoptPtr (new FNPath (wide.c_str (), kind));
}

/** The sample of frame f and channel c in the files written below. */
inline int16 peakTestSample (int64 f, int32 c)
{
	return int16 (((f * 37 + c * 1013) % 4001 - 2000) * (c % 2 ? -7 : 5));
}

/** A 16-bit file of the test format with peakTestSample's frames. */
inline IPtr<AudioFile> writePeakTestFile (FNPath* path, int64 frames, int32 channels, float rate = 44100.f)
{
	auto file = adoptPtr (new AudioFile (path, true));
	file->setChannelCount (channels);
	file->setSampleSize (16);
	file->setSampleRate (rate);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	std::vector<int16> block;
	for (int64 at = 0; at < frames; at += 65536)
	{
		const int64 n = std::min<int64> (65536, frames - at);
		block.clear ();
		for (int64 f = at; f < at + n; f++)
			for (int32 c = 0; c < channels; c++)
				block.push_back (peakTestSample (f, c));
		stream->write (int32 (n), block.data ());
	}
	stream->close ();
	stream->release ();
	return adoptPtr (new AudioFile (path));
}

/** The pairs of the peak data, by a plain loop. */
inline std::vector<PeakPair> expectedPeaks (int64 frames, int32 channels)
{
	std::vector<PeakPair> pairs;
	for (int64 start = 0; start < frames; start += 256)
		for (int32 c = 0; c < channels; c++)
		{
			PeakPair p;
			for (int64 f = start; f < std::min<int64> (start + 256, frames); f++)
			{
				const float x = float (peakTestSample (f, c)) / 32768.f;
				if (x > 0)
					p.positive = std::max (p.positive, x);
				else
					p.negative = std::max (p.negative, -x);
			}
			pairs.push_back (p);
		}
	return pairs;
}

/** The test format, the reference kernels and a working folder of its own. */
struct PeakScope
{
	TestFormatScope format;
	KernelScope kernels;
	vdtest::TempFolder folder;
	IPtr<FNPath> working = pathAt (folder.file ("Peak"), FPath::kFolder);
	PeakScope () { setPeakWorkingFolder (working.get ()); }
	~PeakScope () { setPeakWorkingFolder (nullptr); }
};

} // namespace audiotest
