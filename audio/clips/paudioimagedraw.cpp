// What a waveform drawing reads, and the drawing methods of PAudioImage,
// which hand it to the installed painter (iaudioimagepainter.h).
#include "audio/clips/audioimageflags.h"
#include "audio/clips/iaudioimagepainter.h"
#include "audio/clips/paudioimage.h"
#include "audioformats/files/audioimagefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "core/iptr.h"
#include "core/rect.h"
#include "model/context/iwarpcontext.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

IAudioImagePainter* installedPainter = nullptr;

/** The drawings' scratch buffer (main thread): grows, never shrinks. */
float* pairBuffer (size_t floats)
{
	static std::vector<float> buffer;
	if (buffer.size () < floats)
		buffer.resize (floats);
	std::fill_n (buffer.begin (), floats, 0.f);
	return buffer.data ();
}

} // namespace

//------------------------------------------------------------------------------------------------
// The painter
//------------------------------------------------------------------------------------------------

IAudioImagePainter* PAudioImage::setPainter (IAudioImagePainter* painter)
{
	IAudioImagePainter* previous = installedPainter;
	installedPainter = painter;
	return previous;
}

IAudioImagePainter* PAudioImage::getPainter ()
{
	return installedPainter;
}

bool PAudioImage::draw (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
                        IWarpContext* warp, double framesPerPixel, bool allowCoarse)
{
	return installedPainter &&
	       installedPainter->draw (*this, port, rect, first, style, warp, framesPerPixel, allowCoarse, false);
}

bool PAudioImage::drawFromPeakFile (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
                                    IWarpContext* warp, double framesPerPixel)
{
	return installedPainter && installedPainter->draw (*this, port, rect, first, style, warp, framesPerPixel, true, true);
}

void PAudioImage::drawPlaceholder (UDrawDevice& port, const URect& rect, int32 first, bool error)
{
	if (installedPainter)
		installedPainter->drawPlaceholder (port, rect, first, error);
}

bool PAudioImage::drawPeaks (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns, int32 channels,
                             int32 firstColumn, const AudioImageStyle& style)
{
	return installedPainter &&
	       installedPainter->drawPeaks (port, rect, buffer, columns, channels, firstColumn, style);
}

bool PAudioImage::drawSamples (UDrawDevice& port, const URect& rect, int32 first, const AudioImageStyle& style,
                               IWarpContext* warp, double framesPerPixel)
{
	return installedPainter && installedPainter->drawSamples (*this, port, rect, first, style, warp, framesPerPixel);
}

bool PAudioImage::drawCrossfadePeaks (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
                                      const float* pairsA, const float* pairsB, int32 channels,
                                      const AudioImageStyle& style)
{
	return installedPainter &&
	       installedPainter->drawCrossfadePeaks (port, rect, crossfade, pairsA, pairsB, channels, style);
}

bool PAudioImage::drawPeaksWithPortPen (UDrawDevice& port, const URect& rect, const float* buffer, int32 columns,
                                        int32 channels, int32 firstColumn, uint32 flags, double gain)
{
	return installedPainter &&
	       installedPainter->drawPeaksWithPortPen (port, rect, buffer, columns, channels, firstColumn, flags, gain);
}

bool PAudioImage::drawDisplayData (UDrawDevice& port, const CmBuffer& data, const URect& rect, int32 x, float gain)
{
	return installedPainter && installedPainter->drawDisplayData (port, data, rect, x, gain);
}

bool drawCrossfade (UDrawDevice& port, const URect& rect, const AudioCrossfade& crossfade,
                    const AudioImageStyle& style, double framesPerPixel)
{
	IAudioImagePainter* painter = PAudioImage::getPainter ();
	return painter && painter->drawCrossfade (port, rect, crossfade, style, framesPerPixel);
}

//------------------------------------------------------------------------------------------------
// What a drawing reads
//------------------------------------------------------------------------------------------------

PAudioImage::Lanes PAudioImage::layoutLanes (int32 channels, const Rect& rect, int32 verticalOffset)
{
	const int32 n = std::max (channels, 1);
	return Lanes{n, (rect.bottom - rect.top) / n, rect.top, verticalOffset};
}

PAudioImage::DrawingSource PAudioImage::readForDrawing (const Rect& rect, int32 first, uint32 flags,
                                                        IWarpContext* warp, double framesPerPixel, bool allowCoarse,
                                                        bool peakFileOnly, DrawingRead& read)
{
	if (!peaks || !(framesPerPixel > 0) || !std::isfinite (framesPerPixel))
		return kNoDrawing;
	if (isStreamModified () && (peakFileOnly || !writer))
		return kNoDrawing;
	if (isUnderConstruction ())
		return kPlaceholder;
	if (hasConstructionError ())
		return kErrorPlaceholder;
	if (!peakFileOnly && framesPerPixel < 1 && !(flags & AudioImageFlags::kNoSampleView))
		return kSampleView;
	const int32 width = int32 (rect.right - rect.left + 1.5);
	if (width < 0)
		return kNoDrawing;
	const int32 channels = getChannelCount ();
	int32 readFirst = first;
	int32 columns = width;
	int32 firstColumn = 0;
	if (!peakFileOnly && (flags & AudioImageFlags::kOutline))
	{
		// One column more on each side, so that contours join.
		if (first >= 1)
		{
			readFirst = first - 1;
			columns = width + 2;
			firstColumn = 1;
		}
		else
			columns = width + 1;
	}
	if (!peakFileOnly && (flags & AudioImageFlags::kEnvelope))
	{
		// A run-in of up to 10 columns for the smoothing.
		const int32 runIn = std::min (readFirst, 10);
		readFirst -= runIn;
		columns += runIn + 10;
		firstColumn += runIn;
	}
	bool force = peakFileOnly;
	if (!peakFileOnly && allowCoarse)
	{
		const int32 lane = int32 ((rect.bottom - rect.top) / channels);
		const double f = framesPerPixel;
		force = f * 3 > peaks->getFramesPerEntry () || (f > 65 && lane < 16) || (f > 54 && lane < 15) ||
		        (f > 48 && lane < 14) || (f > 45 && lane <= 12);
	}
	float* buffer = pairBuffer (size_t (columns) * channels * 2);
	bool done;
	if (peakFileOnly)
	{
		if (writer)
			done = readPeakFile (buffer, readFirst, columns, warp, framesPerPixel);
		else
			done = prepare () && readPeakFile (buffer, readFirst, columns, warp, framesPerPixel);
	}
	else
		done = readImage (buffer, readFirst, columns, warp, force, framesPerPixel);
	if (!done)
		return isUnderConstruction () ? kPlaceholder : kNoDrawing;
	read.pairs = buffer;
	read.columns = columns;
	read.channels = channels;
	read.firstColumn = firstColumn;
	return kPeakColumns;
}

bool PAudioImage::readSamplesForDrawing (int32 first, int32 width, IWarpContext* warp, double framesPerPixel,
                                         SampleRead& read, int32 margin)
{
	if (!stream || !(framesPerPixel > 0))
		return false;
	auto accessor = adoptPtr (openFloatReader (stream));
	if (!accessor)
		return false;
	const int32 streamChannels = accessor->getChannelCount ();
	if (streamChannels < 1)
		return false;
	if (warp)
	{
		TTimeDomain domain;
		warp->getDomain (domain);
		if (domain.getType () != TTimeDomain::kSamples)
		{
			TGTransport* transport = TGTransport::current ();
			warp->setDomain (TTimeDomain (TTimeDomain::kSamples, transport && transport->getSampleRate () > 0
			                                                         ? transport->getSampleRate ()
			                                                         : 44100.));
		}
	}
	auto toSource = [&] (double position) {
		const double mapped = warp ? warp->unwarp (position) : position;
		return std::isfinite (mapped) ? mapped : 0.;
	};
	const double f = framesPerPixel;
	const int64 e = std::max<int64> (int64 (toSource (first * f)) - margin, 0);
	int64 frames = warp ? int64 (toSource ((first + width) * f) - double (e)) : int64 (width * f);
	frames = std::clamp<int64> (frames + 2 * margin, 1, 1 << 20);
	if (accessor->setPosition (e) != e)
		return false;
	static std::vector<float> samples;
	if (samples.size () < size_t (frames) * streamChannels)
		samples.resize (size_t (frames) * streamChannels);
	const int32 got = accessor->readFrames (int32 (frames), samples.data ());
	if (got < 1)
		return false;
	read.samples = samples.data ();
	read.frames = got;
	read.channels = streamChannels;
	read.firstFrame = e;
	return true;
}
