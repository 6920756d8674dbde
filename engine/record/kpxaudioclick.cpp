/*
 * Mixes short click sounds into stereo blocks at scheduled frame positions. Clicks are pushed into
 * one of two rings, and render peeks at the oldest click of each ring, adds the part that falls
 * into the block and drops the click only once its whole length has passed, so a click may span
 * many blocks. Stopping moves no read index itself; it leaves a request that the next peek carries
 * out. The sound is a loaded sample or a decaying square wave, and loading a sample pauses graph
 * processing because render reads the same pointers.
 */
#include "engine/record/kpxaudioclick.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/signal/volumehelper.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/audioaccessor.h"
#include "core/alignedalloc.h"
#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "core/iptr.h"
#include "timing/iglobaltransport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DEFINE_FCLASS (KpxAudioClick, &CmObject::metaClass, 0);

namespace
{
KpxAudioClick* programClick = nullptr;
}

// Null before the startup hook has run and again after the shutdown hook.
KpxAudioClick* KpxAudioClick::instance ()
{
	return programClick;
}

// Every constructor registers with the transport, so the hook only makes the
// object.
ONE_TIME_STARTUP (createAudioClickHook, "KpxAudioClick", 50)
{
	if (!programClick)
		programClick = new KpxAudioClick;
	return true;
}

ONE_TIME_SHUTDOWN (releaseAudioClickHook, "KpxAudioClick", 50)
{
	if (programClick)
		programClick->release ();
	programClick = nullptr;
	return true;
}

//------------------------------------------------------------------------
// Ring
//------------------------------------------------------------------------

void KpxAudioClick::Ring::push (bool accent, int64 position)
{
	int32 w = write.load (std::memory_order_relaxed);
	events[w].position.store (position, std::memory_order_relaxed);
	events[w].accent.store (accent ? 1 : 0, std::memory_order_relaxed);
	write.store (w == kRingSize - 1 ? 0 : w + 1, std::memory_order_release);
}

// Belongs to the pushing side: the relaxed load of the write index counts on the caller seeing its
// own latest push. The target is stored before the counter is raised, so a reader that notices the
// new count finds the target too.
void KpxAudioClick::Ring::flush ()
{
	flushTo.store (write.load (std::memory_order_relaxed), std::memory_order_relaxed);
	flushCount.fetch_add (1, std::memory_order_release);
}

bool KpxAudioClick::Ring::peek (int64& position, int32& accent)
{
	int32 count = flushCount.load (std::memory_order_acquire);
	// Only the reader moves the read index, so a flush is carried out here. With clicks in slots 5
	// to 7 and write at 8, a flush notes 8; a click then pushed into slot 8 is the next one
	// returned, and 5 to 7 are never heard. Several flushes between two peeks act as one.
	if (count != flushSeen)
	{
		flushSeen = count;
		read.store (flushTo.load (std::memory_order_relaxed), std::memory_order_relaxed);
	}
	int32 r = read.load (std::memory_order_relaxed);
	if (r == write.load (std::memory_order_acquire))
		return false;
	position = events[r].position.load (std::memory_order_relaxed);
	accent = events[r].accent.load (std::memory_order_relaxed);
	return true;
}

// Call only after peek returned true: there is no check for an empty ring, and stepping past the
// write index would bring old slots back.
void KpxAudioClick::Ring::advance ()
{
	int32 r = read.load (std::memory_order_relaxed);
	read.store (r == kRingSize - 1 ? 0 : r + 1, std::memory_order_relaxed);
}

void KpxAudioClick::Ring::copyFrom (const Ring& other)
{
	for (int32 i = 0; i < kRingSize; i++)
	{
		events[i].position.store (other.events[i].position.load ());
		events[i].accent.store (other.events[i].accent.load ());
	}
	write.store (other.write.load ());
	read.store (other.read.load ());
	flushTo.store (other.flushTo.load ());
	flushCount.store (other.flushCount.load ());
	// Copied along with the counter, so a flush the source has not yet carried out is still
	// pending in the copy.
	flushSeen = other.flushSeen;
}

//------------------------------------------------------------------------
// KpxAudioClick
//------------------------------------------------------------------------

namespace
{
float* copySample (const float* sample, int64 frames)
{
	if (!sample || frames <= 0)
		return nullptr;
	auto* copy = static_cast<float*> (alignedAlloc (frames * sizeof (float), 16));
	std::memcpy (copy, sample, frames * sizeof (float));
	return copy;
}

void addToTransport (ITransport* listener)
{
	if (IGlobalTransport* transport = IGlobalTransport::current ())
		transport->addListener (listener);
}
} // namespace

KpxAudioClick::KpxAudioClick ()
{
	addToTransport (this);
}

// The copy owns duplicates of both samples, since each destructor frees its own, and registers
// with the transport as a listener in its own right.
KpxAudioClick::KpxAudioClick (const KpxAudioClick& other)
: CmObject (other),
  ITransport (other),
  normalFrequency (other.normalFrequency),
  accentFrequency (other.accentFrequency),
  accentSampleFrames (other.accentSampleFrames),
  normalSampleFrames (other.normalSampleFrames),
  normalLevel (other.normalLevel),
  accentLevel (other.accentLevel),
  accentSampleGain (other.accentSampleGain),
  normalSampleGain (other.normalSampleGain),
  accentSample (copySample (other.accentSample, other.accentSampleFrames)),
  normalSample (copySample (other.normalSample, other.normalSampleFrames)),
  useSamples (other.useSamples),
  fallbackRate (other.fallbackRate)
{
	playClicks.copyFrom (other.playClicks);
	immediateClicks.copyFrom (other.immediateClicks);
	addToTransport (this);
}

KpxAudioClick::~KpxAudioClick ()
{
	if (IGlobalTransport* transport = IGlobalTransport::current ())
		transport->removeListener (this);
	alignedFree (accentSample);
	alignedFree (normalSample);
}

bool KpxAudioClick::stop ()
{
	// Clicks already scheduled ahead must not sound after the stop; clicks
	// scheduled after it must. The reader skips to the write index published
	// here (the write index itself only moves forward, so a click written
	// right after the stop is never mistaken for an empty ring).
	playClicks.flush ();
	immediateClicks.flush ();
	return true;
}

// These clicks sound only in blocks rendered with both set. Otherwise their ring is not even
// peeked at, so they stay queued until a later render plays them or drops them as over.
void KpxAudioClick::scheduleClick (bool accent, int64 position)
{
	playClicks.push (accent, position);
}

void KpxAudioClick::scheduleImmediateClick (bool accent, int64 position)
{
	immediateClicks.push (accent, position);
}

double KpxAudioClick::getEngineSampleRate () const
{
	if (KpxProcessRoot* root = KpxProcessRoot::instance ())
		if (root->getSampleRate () > 0)
			return root->getSampleRate ();
	return fallbackRate;
}

// Adds to left and right, so both must already hold valid audio or silence for all the frames.
// Clicks within a ring must be pushed in rising position, because the loop stops at the first one
// that lies after the block.
void KpxAudioClick::render (bool both, int32 frames, int64 position, float* left, float* right, float gainL, float gainR)
{
	const int32 clickFrames = static_cast<int32> (0.1 * getEngineSampleRate ());
	if (clickFrames <= 0 || frames <= 0)
		return;
	// Each ring is mixed over the whole block on its own, so a count-in click
	// and a play click that overlap both sound in full.
	Ring* rings[2] = {&immediateClicks, both ? &playClicks : nullptr};
	for (Ring* ring : rings)
	{
		if (!ring)
			continue;
		int64 at = position;
		int32 remaining = frames;
		float* l = left;
		float* r = right;
		int64 start;
		int32 accent;
		while (remaining > 0 && ring->peek (start, accent))
		{
			// A loaded sound lasts as long as the sound (up to a second); the
			// synthesised click 100 ms.
			const int64 sampleFrames = useSamples ? (accent ? accentSampleFrames : normalSampleFrames) : 0;
			// A sample shorter than 100 ms still occupies the full 100 ms, and synthesise stops at
			// the sample's last frame. With no sample loaded the length is that of the synthesised
			// click.
			const int64 length = std::max<int64> (clickFrames, sampleFrames);
			// Frames already elapsed since the click began, negative when it starts later. For a
			// block of 64 at 1000 and a click at 1040, d is -40: 40 frames are skipped and the
			// click's frames 0 to 23 fill the rest. The next block, at 1064, gets d = 24 and
			// carries on from there.
			const int64 d = at - start;
			if (d + remaining < 0)
				break; // wholly after this block
			if (d >= length)
			{
				ring->advance (); // over
				continue;
			}
			if (d < 0)
			{
				const int32 skip = static_cast<int32> (-d);
				at += skip;
				l += skip;
				r += skip;
				remaining -= skip;
				continue;
			}
			const int32 n = static_cast<int32> (std::min<int64> (remaining, length - d));
			synthesise (static_cast<int32> (d), n, accent != 0, l, r, gainL, gainR);
			at += n;
			l += n;
			r += n;
			remaining -= n;
		}
	}
}

// Renders n frames from frame a of the click. Everything is derived from a and nothing is kept
// between calls, so a click cut by block borders continues without a seam.
void KpxAudioClick::synthesise (int32 a, int32 n, bool accent, float* left, float* right, float gainL, float gainR)
{
	const float* sample = accent ? accentSample : normalSample;
	const int64 sampleFrames = accent ? accentSampleFrames : normalSampleFrames;
	if (useSamples && sample && sampleFrames > 0)
	{
		const float gain = 2.f * (accent ? accentSampleGain : normalSampleGain);
		for (int32 k = 0; k < n && a + k < sampleFrames; k++)
		{
			const float s = gain * sample[a + k];
			left[k] += s * gainL;
			right[k] += s * gainR;
		}
		return;
	}
	const double rate = getEngineSampleRate ();
	const int32 length = static_cast<int32> (rate * 0.1);
	const float step = 1.f / static_cast<float> (length);
	const float level = accent ? accentLevel : normalLevel;
	// At least 1, since the period is the divisor of the modulo below.
	const int32 period = std::max (1, static_cast<int32> (rate / (accent ? accentFrequency : normalFrequency)));
	const int32 half = static_cast<int32> (period * 0.5);
	int32 phase = a % period;
	for (int32 k = 0; k < n; k++, a++)
	{
		float env = 1.f - static_cast<float> (a) * step;
		env = std::max (env, 0.f);
		env *= env;
		// env was squared once above, so the decay follows the fourth power: halfway through the
		// click the factor is 0.5 to the fourth, 0.0625.
		const float s = env * env * level * 0.499999f * (phase <= half ? -1.f : 1.f);
		left[k] += s * gainL;
		right[k] += s * gainR;
		if (++phase == period)
			phase = 0;
	}
}

void KpxAudioClick::setNormalPitch (double x)
{
	// Two straight lines meeting at 500 Hz, an octave to each side: 0 gives 250, 0.25 gives 375,
	// 0.75 gives 750 and 1 gives 1000.
	normalFrequency = x < 0.5 ? 250.0 + 500.0 * x : x == 0.5 ? 500.0 : 500.0 + 1000.0 * (x - 0.5);
}

void KpxAudioClick::setAccentPitch (double x)
{
	accentFrequency = x < 0.5 ? 500.0 + 1000.0 * x : x == 0.5 ? 1000.0 : 1000.0 + 2000.0 * (x - 0.5);
}

float KpxAudioClick::setNormalLevel (double x)
{
	// Without a helper the previous gain stays in force and is what the caller gets back.
	if (VolumeHelper* helper = VolumeHelper::getInstance (true))
		normalLevel = static_cast<float> (helper->faderToGain (0, x));
	return normalLevel;
}

float KpxAudioClick::setAccentLevel (double x)
{
	if (VolumeHelper* helper = VolumeHelper::getInstance (true))
		accentLevel = static_cast<float> (helper->faderToGain (0, x));
	return accentLevel;
}

bool KpxAudioClick::loadNormalSample (FPath* path)
{
	return loadSample (path, normalSample, normalSampleFrames);
}

bool KpxAudioClick::loadAccentSample (FPath* path)
{
	return loadSample (path, accentSample, accentSampleFrames);
}

// The old sample is dropped first, so a null path unloads it, and a file that cannot be read
// leaves none. The synthesised click then takes over, even with useSamples on.
bool KpxAudioClick::loadSample (FPath* path, float*& sample, int64& frames)
{
	// Processing stops while the sample changes, so render never sees half
	// of it; the root's idle step pays the edit.
	KpxProcessRoot* root = KpxProcessRoot::instance ();
	if (root)
		root->beginGraphEdit ();
	alignedFree (sample);
	sample = nullptr;
	frames = 0;
	bool loaded = false;
	if (path)
	{
		auto file = adoptPtr (new AudioFile (path, false));
		if (file->open ())
		{
			const int64 oneSecond = static_cast<int64> (file->getSampleRate ());
			const int64 n = std::min (file->getFrameCount (), oneSecond);
			auto accessor = adoptPtr (new AudioAccessor (file.get (), kAudioOpenRead, false));
			if (n > 0 && n <= 0x7FFFFFFF && accessor->isOpen ())
			{
				// Converted to the engine's rate here because synthesise advances one sample per
				// output frame and does no resampling.
				accessor->setSampleRate (static_cast<float> (getEngineSampleRate ()));
				// One channel of 32 bits makes a frame exactly one float, which the size of the
				// buffer below relies on.
				accessor->setChannelCount (1);
				accessor->setBitsPerSample (32);
				accessor->setSampleFormat (2);
				accessor->setByteOrder (0);
				accessor->setFrameFormat (0);
				auto* buffer = static_cast<float*> (alignedAlloc (n * sizeof (float), 16));
				const int32 got = accessor->readFrames (static_cast<int32> (n), buffer);
				if (got > 0)
				{
					sample = buffer;
					frames = std::min<int64> (got, n);
					loaded = true;
				}
				else
					alignedFree (buffer);
			}
		}
	}
	// Every path after beginGraphEdit must come through here, so add no early return above.
	if (root)
		root->markGraphChanged ();
	return loaded;
}
