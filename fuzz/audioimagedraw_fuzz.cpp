// Waveforms drawn from crafted peak files: the file is taken as the peak
// file of an audio stream of given counts, and its image is read and drawn
// as the time views do, at zooms from a few frames to a whole long take per
// pixel, in the column, outline, shading and envelope styles, with lanes of
// several heights, into an ARGB32 bitmap by the program's painter. Builds stay forbidden: nothing
// runs on the builder thread.
//
// Input: one mode byte (bits 0-1 channels - 1, bits 2-4 the style, bits 6-7
// the gain), a 32-bit frame count (taken modulo 2^18: the silent samples
// are held in memory), then the peak file's bytes.
#include "fuzzobjects.h"
#include "scratchfolder.h"

#include "audio/clips/paudioimage.h"
#include "editors/timeviews/audioimagestyle.h"
#include "editors/timeviews/paudioimagepainter.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/files/audioimagewriter.h"
#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "ui/graphics/ubitmap.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace audioimagedraw_fuzz {

std::filesystem::path scratchFolder ()
{
	static vdfuzz::ScratchFolder folder ("draw");
	return folder.path;
}

using vdfuzz::pathOf;

const uint32 kStyles[] = {
    AudioImageStyle::kCenterLine | AudioImageStyle::kBody,
    AudioImageStyle::kOutline,
    AudioImageStyle::kOutline | AudioImageStyle::kBody | AudioImageStyle::kShading,
    AudioImageStyle::kEnvelope,
    AudioImageStyle::kShading | AudioImageStyle::kInvertedShading | AudioImageStyle::kNoLines,
    AudioImageStyle::kHalfLevelLines | AudioImageStyle::kSeparatorLines | AudioImageStyle::kNoSampleView,
    AudioImageStyle::kCenterLine,
    AudioImageStyle::kOutline | AudioImageStyle::kSampleDots,
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	const int64 frames = int64 (input.u32 () % (1u << 18));
	const vdfuzz::Bytes bytes = input.rest ();
	const int16 channels = int16 ((mode & 3) + 1);

	auto stream =
	    adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (44100.f, channels, 16), frames));
	const auto file = scratchFolder () / "input.peak";
	std::ofstream (file, std::ios::binary | std::ios::trunc)
	    .write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
	auto stored = pathOf (file, FPath::kFile);
	auto peaks = adoptPtr (new AudioImageFile (stream.get (), stored.get (), true));
	auto image = adoptPtr (new PAudioImage (stream.get (), peaks.get ()));
	image->abandonConstruction ();

	// The program's painter for this input, the previous one put back after.
	IAudioImagePainter* previousPainter = PAudioImage::setPainter (&PAudioImagePainter::instance ());
	AudioImageStyle style (kStyles[(mode >> 2) & 7], 1. + double (mode >> 6));
	auto bitmap = adoptPtr (new UBitmap (UPoint (160, 64), 0));
	auto* device = new UOffscreen (bitmap.get ());
	std::vector<float> pairs (size_t (170) * size_t (channels) * 2);
	for (double framesPerPixel : {0.5, 3., 100., 256., 300., 8192., 1e5, 1e9})
	{
		for (int32 first : {0, 7, 1 << 20})
		{
			image->readPeakFile (pairs.data (), first, 160, nullptr, framesPerPixel);
			PAudioImage::drawPeaks (*device, URect (0, 0, 159, 64), pairs.data (), 160, channels, 0, style);
			image->readPeaks (first, 160, false, pairs.data (), nullptr, framesPerPixel);
		}
		for (int32 height : {64, 11, 3})
		{
			image->draw (*device, URect (0, 0, 159, height), 3, style, nullptr, framesPerPixel, true);
			image->drawFromPeakFile (*device, URect (0, 0, 159, height), 3, style, nullptr, framesPerPixel);
		}
	}
	device->release ();
	PAudioImage::setPainter (previousPainter);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int16 channels : {1, 2})
	{
		const int64 frames = 20000;
		const vdfuzz::Bytes body = vdfuzz::recordedPeakFile (scratchFolder () / "seed.peak", channels, frames, 300);
		for (uint8_t style = 0; style < 8; style += 3)
		{
			vdfuzz::Bytes seed {uint8_t ((channels - 1) | (style << 2)), 0, 0, uint8_t (frames >> 8), uint8_t (frames)};
			seed.insert (seed.end (), body.begin (), body.end ());
			seeds.push_back (seed);
		}
	}
}

} // namespace audioimagedraw_fuzz

VD_FUZZ_TARGET (audioimagedraw, audioimagedraw_fuzz::fuzzOne, audioimagedraw_fuzz::writeSeeds)
