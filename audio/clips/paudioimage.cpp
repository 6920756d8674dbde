#include "audio/clips/paudioimage.h"

#include "audio/files/audioimageaccessor.h"
#include "audio/files/audioimagefile.h"
#include "audio/streams/audiocluster.h"
#include "audio/streams/audiostream.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/fnpath.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/udrawport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DEFINE_FCLASS (PAudioImage, &CmObject::metaClass, 0);

namespace {

// Audio that is one plain file from its first frame to its last.
bool isWholePlainFile (AudioStream* stream)
{
	if (auto* cluster = FCast<AudioCluster> (stream))
		return cluster->getFirstFile () && cluster->isWholeFile ();
	return stream->getAudioFile () != nullptr;
}

} // namespace

PAudioImage::PAudioImage (AudioStream* stream, FNPath* peakPath, int32 flags)
: stream (stream), peakPath (peakPath), flags (flags)
{
	if (stream)
		stream->addRef ();
	if (peakPath)
		peakPath->addRef ();
	// Only a whole plain file keeps its peaks in the stored peak file named
	// after it. Any other audio (a range, a joined or edited cluster) is named
	// after its first file too, but builds into a working file of its own: it
	// must never write over the peaks of the file it was made from.
	if (stream)
		peaks = new AudioImageFile (stream, isWholePlainFile (stream) ? peakPath : nullptr, false);
}

PAudioImage::PAudioImage (const PAudioImage& other) : PAudioImage (other.stream, other.peakPath, other.flags)
{
	if (peaks && other.peaks)
		peaks->copyFrom (other.peaks);
	bound = other.bound;
}

PAudioImage::~PAudioImage ()
{
	if (peaks)
		peaks->release ();
	if (peakPath)
		peakPath->release ();
	if (stream)
		stream->release ();
}

bool PAudioImage::isBusy () const
{
	return peaks && (peaks->getFlags () & AudioImageFile::kBusy);
}

bool PAudioImage::bindToPeakFile (const FPath& folder, const FPath* previousAudioPath)
{
	if (!stream || !peaks)
		return false;
	AudioImageFile* found = findAudioImageFile (stream, folder, previousAudioPath);
	if (!found)
		return false;
	peaks->release ();
	peaks = found;
	bound = true;
	return true;
}

bool PAudioImage::buildIfNeeded ()
{
	if (!peaks)
		return false;
	bool built = peaks->buildIfNeeded ();
	if (built)
		notifyChanged (1);
	return built && peaks->getPairCount () > 0;
}

bool PAudioImage::restart ()
{
	if (!peaks)
		return false;
	peaks->discardImage ();
	bound = false;
	return buildIfNeeded ();
}

bool PAudioImage::update (bool wholeFile, int64 start, int64 count, bool replaced)
{
	if (!peaks)
		return false;
	bool done = peaks->update (wholeFile, start, count, !replaced);
	notifyChanged (1);
	return done;
}

bool PAudioImage::storeTo (FArchive& archive)
{
	return peaks && peaks->storeToArchive (archive);
}

bool PAudioImage::loadFrom (FArchive& archive)
{
	return peaks && peaks->loadFromArchive (archive);
}

void PAudioImage::close ()
{
	if (peaks)
		peaks->setCache (nullptr);
	bound = false;
}

bool PAudioImage::copyPeaksFrom (PAudioImage& other)
{
	return peaks && other.peaks && peaks->copyFrom (other.peaks);
}

bool PAudioImage::computeDisplayData (int64 start, int64 frames, int32 width, CmBuffer& out)
{
	if (!peaks || width <= 0 || frames <= 0 || !stream)
		return false;
	if (peaks->getPairCount () < peaks->expectedPairs () && !peaks->buildIfNeeded ())
		return false;
	int32 channels = std::max (stream->getChannelCount (), 1);
	double framesPerColumn = double (frames) / width;
	auto accessor = adoptPtr (peaks->createAccessor (framesPerColumn));
	if (!accessor)
		return false;
	uint32 perEntry = std::max<uint32> (accessor->getFramesPerEntry (), 1);
	if (!out.setCapacity (uint32 (width) * kBytesPerColumn))
		return false;
	auto* columns = static_cast<float*> (out.getAddress ());
	for (int32 x = 0; x < width; x++)
	{
		int64 first = start + int64 (x * framesPerColumn);
		int64 last = std::max (first, start + int64 ((x + 1) * framesPerColumn) - 1);
		float high = 0, low = 0;
		for (int32 c = 0; c < channels; c++)
		{
			PeakPair pair;
			accessor->getMaxOver ((first / perEntry) * channels + c, (last / perEntry) * channels + c, channels, pair);
			high = std::max (high, pair.positive);
			low = std::min (low, -std::fabs (pair.negative));
		}
		columns[2 * x] = high;
		columns[2 * x + 1] = low;
	}
	out.setFillSize (uint32 (width) * kBytesPerColumn);
	return true;
}

bool PAudioImage::draw (UDrawPort& port, const CmBuffer& data, const URect& rect, int32 x)
{
	int32 columns = int32 (data.getFillSize () / kBytesPerColumn);
	if (columns <= 0)
		return false;
	const auto* values = static_cast<const float*> (data.getAddress ());
	int32 middle = (rect.top + rect.bottom) / 2;
	int32 half = std::max ((rect.bottom - rect.top) / 2, 1);
	for (int32 column = std::max (rect.left - x, 0); column < columns && x + column < rect.right; column++)
	{
		int32 top = middle - int32 (std::clamp (values[2 * column], 0.f, 1.f) * half);
		int32 bottom = middle - int32 (std::clamp (values[2 * column + 1], -1.f, 0.f) * half);
		port.moveTo (UPoint (x + column, top));
		port.lineTo (UPoint (x + column, bottom));
	}
	return true;
}
