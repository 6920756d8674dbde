/*
 * Plays a rendered file in place of a live chain, with the disk work kept apart from the audio
 * work. Loader threads call readFrames, which maps an engine range to song ranges and has
 * readFileRange fetch them into the time buffer; process then copies one block out of that buffer
 * on the audio thread. The stream is a counted reference, while the accessor on it is made by the
 * first read and dropped whenever the stream or its path changes. The buffer takes its size from
 * the sample rate, the stream's channels and the recorder's preload time, so those must be known
 * before it is registered.
 */
#include "engine/bus/kpxopfreezeplayer.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxrecorder.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiostream.h"
#include "core/iptr.h"
#include "core/wideliteralcache.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "timing/tprojecttime.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {
FUnknown* makeFreezePlayer ()
{
	// The class has several bases. Going through the bus base fixes which part of the object the
	// returned pointer refers to.
	return static_cast<KpxOpBus*> (new KpxOpFreezePlayer);
}

// Accepts a null channel array, null entries and a frame count of zero or less, so callers can
// pass unresolved outputs and computed remainders unchecked.
void clearFrames (float* const* channels, int32 channelCount, int32 frames)
{
	for (int32 c = 0; channels && c < channelCount && frames > 0; c++)
		if (channels[c])
			std::memset (channels[c], 0, sizeof (float) * size_t (frames));
}
} // namespace

MetaClass KpxOpFreezePlayer::metaClass ("KpxOpFreezePlayer", makeFreezePlayer, nullptr, &KpxOpBus::metaClass, 0);
// Projects of older versions stored the player under these names.
static MetaClass freezePlayerOldName ("AOpFreezePlayer", makeFreezePlayer, nullptr, &KpxOpBus::metaClass, 0);
static MetaClass channelFreezePlayerOldName ("AOpChannelFreezePlayer", makeFreezePlayer, nullptr, &KpxOpBus::metaClass,
                                             0);

// The time buffer receives this object as its loader. Bases are built in declaration order and the
// loader interface comes last, so the pointer may be stored at this point but not called through.
KpxOpFreezePlayer::KpxOpFreezePlayer (AudioStream* theStream, const char* text)
: KpxOpBus (text, KpxBusType::kPlain), KPXTimeBuffer (static_cast<IAudioLoader*> (this))
{
	setStream (theStream);
}

KpxOpFreezePlayer::~KpxOpFreezePlayer ()
{
	// The order matters: the recorder must let go of the buffer before the accessor and stream
	// behind it disappear, and the accessor goes before the stream it was made on.
	unregisterBuffer ();
	releaseAccessor ();
	if (stream)
		stream->release ();
	stream = nullptr;
}

KpxOpFreezePlayer* KpxOpFreezePlayer::clone () const
{
	// The copy takes its own reference to the stream through the constructor. It starts without an
	// accessor and unregistered, so its owner has to register it before the recorder fills its
	// buffer.
	auto* copy = new KpxOpFreezePlayer (stream, nullptr);
	// The name is copied as a string object because the constructor takes 8-bit text only, which
	// would lose wide characters.
	copy->setName (getName ());
	if (const ASpeakerArrangement* in = getInputConnection (0))
		if (const ASpeakerArrangement* out = getOutputConnection (0))
			copy->applyArrangements (*in, *out);
	copy->playOrderStamp = playOrderStamp;
	copy->setup (getChannelCount (), getRingFrames ());
	return copy;
}

//------------------------------------------------------------------------
// Persistence

bool KpxOpFreezePlayer::load (FArchive& archive)
{
	if (!KpxOpBus::load (archive))
		return false;
	// A missing object or one of another type clears the stream and makes the load fail. setStream
	// takes its own reference, so the one from the archive is given back afterwards.
	CmObject* object = archive.readObject ("AudioStream");
	auto* loaded = object && object->isTypeOf ("AudioStream") ? static_cast<AudioStream*> (object) : nullptr;
	setStream (loaded);
	if (object)
		object->release ();
	return loaded != nullptr;
}

bool KpxOpFreezePlayer::store (FArchive& archive)
{
	return KpxOpBus::store (archive);
}

void KpxOpFreezePlayer::writeStoredEntries (FAttributeWriter& writer)
{
	// The entries are gathered in a temporary set first, so nothing reaches the writer when
	// storing fails.
	auto set = adoptPtr (new FAttributes);
	if (storeAttributes (*set))
		writer.putEntries (*set);
}

bool KpxOpFreezePlayer::storeAttributes (FAttributes& attributes)
{
	const bool result = KpxOpBus::storeAttributes (attributes);
	// Without a stream the entry is left out and the result is still the bus's, but loading such a
	// set reports false.
	if (stream)
		attributes.setObject ("Stream", stream, false);
	return result;
}

bool KpxOpFreezePlayer::loadAttributes (FAttributes& attributes)
{
	// A failure of the bus part does not stop the loading: the stream is still taken over, and the
	// failure shows in the result.
	const bool result = KpxOpBus::loadAttributes (attributes);
	CmObject* object = attributes.getObject ("Stream", "AudioStream");
	setStream (static_cast<AudioStream*> (object));
	if (object)
		object->release ();
	return result && stream != nullptr;
}

//------------------------------------------------------------------------
// Graph node

void KpxOpFreezePlayer::setSampleRate (double rate)
{
	// The base must store the rate first, since resizeBuffer computes the ring size from it.
	KpxOpBus::setSampleRate (rate);
	if (stream && stream->open () && KPXRecorder::instance ())
		resizeBuffer ();
}

bool KpxOpFreezePlayer::resolveBuffers (KpxBufferPool* pool)
{
	KpxOpBus::resolveBuffers (pool);
	return true;
}

bool KpxOpFreezePlayer::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	// Input and output both get the union, so left and right in with left and centre out gives
	// three channels on either side. If the output has that shape already, nothing is set again.
	ASpeakerArrangement united;
	input.unite (output, united);
	const ASpeakerArrangement* current = getOutputConnection (0);
	if (!current || !current->equals (united))
	{
		setInputArrangement (0, united);
		setOutputArrangement (0, united);
	}
	return true;
}

bool KpxOpFreezePlayer::process ()
{
	// Audio thread: reads the time buffer only; no allocation, no lock, no
	// system call.
	float* const* out = getOutputs (0);
	// The channel counts of time buffer and bus must agree, because the block is read straight
	// into the output pointers. When any condition fails, the wanted channels are silenced below
	// and the answer is false.
	if (root && out && root->isPlayClockValid () && getChannelCount () == outputChannels && outputChannels > 0)
	{
		// Adding the latency reads that much further ahead, so the sound is in time once later
		// stages have delayed it.
		const int64 position = root->getSamplePosition (false) + getLatencySamples ();
		if (readBlock (position, position + blockSize, out))
		{
			KpxProcessTimer& clock = root->getTimer ();
			if (clock.isValid ())
			{
				// The block is already in the outputs here, so silence is made by clearing it
				// again. With a block of 512 at position 800 and a reference of 1000, the first
				// 200 frames are cleared and the other 312 play. If the reference lies a block or
				// more ahead, the whole block is cleared.
				IKpxSyncSource* source = clock.getSource ();
				if (source && source->isSilent ())
					clearFrames (out, outputChannels, blockSize);
				else if (position < clock.getReferencePosition ())
					clearFrames (out, outputChannels,
					             static_cast<int32> (std::min<int64> (blockSize, clock.getReferencePosition () - position)));
			}
			return true;
		}
	}
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; out && c < outputChannels; c++)
		if (out[c] && getOutputWantedAt (0, c))
			primitives->fillAlternating (blockSize, out[c], 0.f);
	return false;
}

//------------------------------------------------------------------------
// Loading

int32 KpxOpFreezePlayer::readFrames (int64 position, int32 frames, int32 channelCount, float* const* channels)
{
	// Loader and preload threads, under the time buffer's lock.
	if (frames <= 0)
		return 0;
	// Before a sample rate is set, the mapping falls back to 48000 so that it never works with a
	// rate of zero.
	const TTimeDomain samples (TTimeDomain::kSamples, sampleRate > 0 ? sampleRate : 48000.0);
	TProjectSlices slices;
	// If the range cannot be mapped, the loader gets silence and a count of 0.
	if (!TEternalToProjectTransformer::instance ().transformRange (samples, slices, double (position),
	                                                                double (position + frames)))
	{
		clearFrames (channels, channelCount, frames);
		return 0;
	}
	// Slice ends move a thousandth of a sample away from zero before they
	// are cut, so 1000.9996 reads from 1001.
	auto cut = [] (double x) { return static_cast<int64> (x + (x < 0 ? -0.001 : 0.001)); };
	int32 result = 0;
	int64 done = 0;
	float* pointers[KPXTimeBuffer::kMaxChannels] = {};
	for (int32 i = 0; i < slices.count () && done < frames; i++)
	{
		const TProjectSlice& slice = slices.at (i);
		// The small shift keeps rounding errors of the mapping from losing a frame: -5.9995
		// becomes -6.0005 and is cut to -6.
		const int64 g = cut (slice.projectStart);
		int64 l = cut (slice.projectEnd);
		// Rounding can make the slices longer than the request, and without this limit the read
		// would run past the channel buffers. With 512 frames wanted, 300 done and a slice from
		// 1000 to 1300, the end moves to 1212 and 212 frames are read.
		if (l - g + done > frames)
			l = frames + g - done;
		// A slice shorter than a frame can be cut to nothing; it is skipped.
		if (l <= g)
			continue;
		for (int32 c = 0; c < channelCount && c < KPXTimeBuffer::kMaxChannels; c++)
			pointers[c] = channels[c] + done;
		// Zero means the slice was filled, a negative code ends the loop and is passed on to the
		// caller.
		result = readFileRange (g, l, channelCount, pointers);
		if (result < 0)
			break;
		done += l - g;
	}
	// What the mapping did not hand out is silence.
	if (result >= 0 && done < frames)
	{
		// If the slices gave 400 of 512 frames, the last 112 are cleared here. They count as
		// delivered, so the return value is the full number of frames.
		for (int32 c = 0; c < channelCount && c < KPXTimeBuffer::kMaxChannels; c++)
			pointers[c] = channels[c] + done;
		clearFrames (pointers, channelCount, int32 (frames - done));
	}
	return result < 0 ? result : frames;
}

int32 KpxOpFreezePlayer::readFileRange (int64 first, int64 end, int32 channelCount, float* const* channels)
{
	const int32 n = static_cast<int32> (end - first);
	// The stream must have exactly the channels asked for; there is no mixing or copying between
	// channels here.
	if (!stream || stream->getChannelCount () != channelCount || channelCount > KPXTimeBuffer::kMaxChannels)
	{
		clearFrames (channels, channelCount, n);
		return -1;
	}
	// Made on the first read and then kept, even if it did not open. In that case reads return -1
	// until releaseAccessor drops it and a new attempt is made.
	if (!accessor)
	{
		accessor = new AudioAccessor (stream, kAudioOpenStreaming, true);
		if (accessor->isOpen ())
		{
			// Asking for the stream's own rate keeps accessor positions equal to file frames,
			// which the range arithmetic below relies on. The 32 bits match the float buffers.
			accessor->setSampleRate (stream->getSampleRate ());
			accessor->setBitsPerSample (32);
			accessor->setSampleFormat (2);
			accessor->setFrameFormat (2);
		}
	}
	if (!accessor->isOpen ())
	{
		clearFrames (channels, channelCount, n);
		return -1;
	}
	// Frames before the file's start or past its end are silence; the rest
	// is read straight into the channel pointers (one buffer per channel).
	const int64 fileFrames = stream->getFrameCount ();
	// For the range -100 to 412 and a file of 300 frames, a is 0 and b is 300: 100 frames are
	// cleared in front, 300 are read and 112 are cleared behind, together the 512 requested.
	const int64 a = std::max<int64> (first, 0);
	const int64 b = std::min<int64> (end, fileFrames);
	// A range wholly outside the file is valid silence and not an error.
	if (a >= b)
	{
		clearFrames (channels, channelCount, n);
		return 0;
	}
	float* pointers[KPXTimeBuffer::kMaxChannels] = {};
	if (a > first)
		clearFrames (channels, channelCount, static_cast<int32> (a - first));
	for (int32 c = 0; c < channelCount; c++)
		pointers[c] = channels[c] + (a - first);
	accessor->setPosition (a);
	int32 done = 0;
	const int32 wanted = static_cast<int32> (b - a);
	// The accessor may deliver less than asked, so the loop goes on from where it stopped and
	// moves the pointers along.
	while (done < wanted)
	{
		const int32 got = accessor->readFrames (wanted - done, pointers);
		if (got <= 0)
		{
			// The whole range is cleared from its start, including frames already read, so a
			// broken read leaves no fragment. A read of zero frames before the end counts as an
			// error as well.
			clearFrames (channels, channelCount, n);
			return got < 0 ? got : -1;
		}
		done += got;
		for (int32 c = 0; c < channelCount; c++)
			pointers[c] += got;
	}
	// The pointers have moved past the last frame read by now, so they mark the start of the
	// trailing silence.
	if (b < end)
		clearFrames (pointers, channelCount, static_cast<int32> (end - b));
	return 0;
}

bool KpxOpFreezePlayer::reloadIfChanged (int64 start, int64 end, bool backwards, bool crossfade, int32)
{
	int64 r0 = 0;
	int64 r1 = 0;
	getReadRange (r0, r1);
	// With an empty window the stamp is not looked at, so a change of the play order is still
	// noticed once something has been loaded.
	if (r0 < r1 && TEternalToProjectTransformer::instance ().checkPlayOrderChanged (playOrderStamp))
		return reload (start, end, backwards, crossfade);
	return false;
}

//------------------------------------------------------------------------
// The channel's freeze handling

void KpxOpFreezePlayer::setStream (AudioStream* newStream)
{
	if (newStream == stream)
		return;
	// The accessor belongs to the old stream and must not outlive the switch. The new reference is
	// taken before the old one is given up, in case the old stream is what keeps the new one
	// alive.
	releaseAccessor ();
	if (newStream)
		newStream->addRef ();
	if (stream)
		stream->release ();
	stream = newStream;
}

// Needs a stream, which the callers have opened before. A rate of 48000 with two seconds of
// preload gives 96000 frames.
void KpxOpFreezePlayer::resizeBuffer ()
{
	KPXRecorder* recorder = KPXRecorder::instance ();
	const double frames = (sampleRate > 0 ? sampleRate : 0.0) * (recorder ? recorder->getPreloadSeconds () : 0.0);
	// A product outside the int32 range, or one that is not a number, becomes the smallest int32,
	// which the maximum below turns into an empty buffer.
	const int32 size = frames >= 0 && frames <= double (std::numeric_limits<int32>::max ()) ? static_cast<int32> (frames)
	                                                                                         : int32 (0x80000000u);
	// The ring is replaced only while recording is locked out.
	KPXRecorder::lockRecording (true);
	setup (stream->getChannelCount (), std::max (size, 0));
	KPXRecorder::lockRecording (false);
}

void KpxOpFreezePlayer::registerBuffer ()
{
	KPXRecorder* recorder = KPXRecorder::instance ();
	if (!stream || !stream->open () || !recorder)
		return;
	// The buffer gets its shape before the recorder learns of it, so it is never handed over at an
	// old size.
	resizeBuffer ();
	recorder->addTimeBuffer (this);
	registered = true;
}

void KpxOpFreezePlayer::unregisterBuffer ()
{
	// Calling this again, or without an earlier registration, does nothing, so the destructor can
	// call it in any state.
	if (!registered)
		return;
	if (KPXRecorder* recorder = KPXRecorder::instance ())
		recorder->removeTimeBuffer (this);
	registered = false;
}

bool KpxOpFreezePlayer::relocateFreezeFile (const FPath& folder)
{
	if (!stream)
		return false;
	// A stream that opens where it is needs no search, and this way out does not register the
	// buffer.
	if (stream->open ())
		return true;
	FPath* stored = stream->getStreamPath ();
	if (!stored)
		return false;
	// The search path is built on a copy, so the caller's folder stays as it is.
	auto candidate = adoptPtr (static_cast<FPath*> (folder.clone ()));
	candidate->descend (String (WideLiteralCache::instance ().widen ("Freeze")), FPath::kFolder);
	candidate->descend (stored->getName (), FPath::kFile);
	// The stored path has just failed to open, so a candidate equal to it is not tried again.
	if (candidate->isEqual (stored) || !FNFileSystem::instance ().fileExists (*candidate))
		return false;
	// An accessor on the old path must go before the path changes; the next read makes one for the
	// new file.
	releaseAccessor ();
	if (!stream->setPath (candidate.get ()) || !stream->open ())
		return false;
	if (KPXRecorder* recorder = KPXRecorder::instance ())
	{
		resizeBuffer ();
		recorder->addTimeBuffer (this);
		registered = true;
	}
	return true;
}

void KpxOpFreezePlayer::setFileInUse (bool on)
{
	AudioFile* file = stream ? stream->getAudioFile () : nullptr;
	if (!file)
		return;
	file->setStateFlag (AudioFile::kTemporary, on);
	// Switching the state off later does not bring the archived flag back.
	if (on && file->hasStateFlag (AudioFile::kArchived))
		file->setStateFlag (AudioFile::kArchived, false);
}

void KpxOpFreezePlayer::releaseAccessor ()
{
	if (accessor)
		accessor->release ();
	accessor = nullptr;
}

FPath* KpxOpFreezePlayer::getFilePath () const
{
	FPath* path = stream ? stream->getStreamPath () : nullptr;
	return path && path->isTypeOf ("FNPath") ? path : nullptr;
}
