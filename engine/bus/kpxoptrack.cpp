#include "engine/bus/kpxoptrack.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/record/kpxoprecorder.h"
#include "timing/tscrubclockprovider.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/optchannelsplitter.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

#include <algorithm>
#include <cstring>

// Made by name like every bus; the object is handed out through its bus face.
MetaClass KpxOpTrack::metaClass (
    "KpxOpTrack", [] () -> FUnknown* { return static_cast<KpxOpBus*> (new KpxOpTrack); }, nullptr,
    &KpxOpBus::metaClass, 0);

KpxOpTrack::KpxOpTrack () : KpxOpBus (nullptr, KpxBusType::kPlain) {}

KpxOpTrack::KpxOpTrack (const char* text, IAudioPlaybackStream* stream, KpxOperator* input)
: KpxOpBus (text, KpxBusType::kTrack), playbackStream (stream), recorder (input)
{
}

KpxOpTrack::KpxOpTrack (CopyTag tag, const KpxOpTrack& other)
: KpxOpBus (tag, other), playbackStream (other.playbackStream), recorder (other.recorder),
  recorderBus (other.recorderBus)
{
	playMode.store (other.getPlayMode ());
	preloadOffset.store (other.getPreloadOffset ());
}

void KpxOpTrack::propagateLatency (double contextSeconds)
{
	KpxOpBus::propagateLatency (contextSeconds);
	preloadOffset.store (getLatencySamples (), std::memory_order_release);
}

void KpxOpTrack::setSampleRate (double rate)
{
	KpxOpBus::setSampleRate (rate);
	preloadOffset.store (getLatencySamples (), std::memory_order_release);
}

KpxOpTrack* KpxOpTrack::clone () const
{
	return new KpxOpTrack (CopyTag (), *this);
}

tresult KpxOpTrack::queryInterface (const TUID iid, void** obj)
{
	if (INativeMonitor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<INativeMonitor*> (this);
		return kResultOk;
	}
	return KpxOpBus::queryInterface (iid, obj);
}

void KpxOpTrack::setRecorder (KpxOperator* input)
{
	recorder = input;
	recorderBus = input && input->isTypeOf (KpxOpRecorder::kFClassName) ? static_cast<KpxOpRecorder*> (input) : nullptr;
	if (root)
		root->requestRebuild ();
}

double KpxOpTrack::getSwitchTime ()
{
	return sliceSize * sampleRateInverse + latencySeconds;
}

double KpxOpTrack::setMonitor (bool on)
{
	requestMonitor (on);
	return latencySeconds + blockSize * sampleRateInverse;
}

void KpxOpTrack::applyLatencyCompensation (double contextSeconds)
{
	if (recorder && recorder->isTypeOf (KpxOpBus::kFClassName))
		static_cast<KpxOpBus*> (recorder)->applyLatencyCompensation (contextSeconds);
	KpxOpBus::applyLatencyCompensation (contextSeconds);
}

void KpxOpTrack::resume ()
{
	if (!isEnabled ())
		return;
	KpxOpBus::resume ();
	fadeOutPending = false;
	fadeInPending = false;
	monitorActive = monitorRequested.load (std::memory_order_acquire) != 0;
	holdActive = holdRequested.load (std::memory_order_acquire) != 0;
}

void KpxOpTrack::copyInput ()
{
	// A block the input's compact step left in the ring alone comes into
	// the recorder's output first (KpxInputRecordStep defers to this read).
	if (recorderBus)
		recorderBus->completeOutput ();
	float* const* out = getOutputs (0);
	float* const* in = recorder->getOutputs (0);
	const int32 inputs = in ? recorder->getOutputChannels () : 0;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	int32 firstMissing = -1;
	for (int32 c = 0; out && c < outputChannels; c++)
	{
		const float* source = c < inputs ? in[c] : nullptr;
		if (!source && c > 0)
		{
			// A narrower input repeats: a mono input feeds both sides of a stereo track.
			if (firstMissing < 0)
				firstMissing = c;
			source = c - firstMissing < inputs ? in[c - firstMissing] : nullptr;
		}
		if (source)
			primitives->copyScaled (blockSize, source, out[c], 1.f);
		else
			primitives->fillAlternating (blockSize, out[c], 0.f);
	}
}

void KpxOpTrack::fade (bool out)
{
	float* const* buffers = getOutputs (0);
	const int32 ramp = std::clamp (sliceSize, 1, std::max (blockSize, 1));
	const float step = 1.f / static_cast<float> (ramp);
	OptChannelSplitter* splitter = StaticOptChannelSplitter::Instance ();
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; buffers && c < outputChannels; c++)
	{
		splitter->splitScaled (ramp, ramp, buffers[c], buffers[c], nullptr, out ? 1.f : 0.f, out ? -step : step,
		                       nullptr, nullptr, 0);
		// After the slice a fade-out holds exactly 0 and a fade-in exactly 1,
		// whatever the summed steps rounded to.
		if (out && blockSize > ramp)
			primitives->fillAlternating (blockSize - ramp, buffers[c] + ramp, 0.f);
	}
}

bool KpxOpTrack::process ()
{
	const bool wantMonitor = monitorRequested.load (std::memory_order_acquire) != 0;
	const bool wantHold = holdRequested.load (std::memory_order_acquire) != 0;
	if (monitorActive != wantMonitor || holdActive != wantHold)
		fadeOutPending = true;
	bool audio = false;
	if (monitorActive)
	{
		if (recorder && directMonitoring.load (std::memory_order_acquire) == 0)
		{
			copyInput ();
			audio = true;
		}
	}
	else if (!holdActive && readFromDisk ())
		audio = true;
	else
		fadeInPending = false;

	if (fadeOutPending)
	{
		if (audio)
			fade (true);
		fadeOutPending = false;
		fadeInPending = true;
		monitorActive = wantMonitor;
		holdActive = wantHold;
	}
	else if (fadeInPending && audio)
	{
		fade (false);
		fadeInPending = false;
	}
	return audio;
}

namespace {

/** readFromDisk's denormal block: the tiny alternating offset on every channel. */
[[gnu::noinline, gnu::cold]] void offsetDiskDenormals (float* const* out, int32 channels, int32 frames)
{
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; c < channels; c++)
		primitives->addAlternating (frames, out[c], 1e-10f);
}

/** readFromDisk's cleared frames (the first `frames` of every channel). */
[[gnu::noinline, gnu::cold]] void clearDiskFrames (float* const* out, int32 channels, int32 frames)
{
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 c = 0; c < channels; c++)
		primitives->fillAlternating (frames, out[c], 0.f);
}

} // namespace

bool KpxOpTrack::readFromDisk ()
{
	if (!playbackStream || !root || (!root->isPlayClockValid () && playMode.load (std::memory_order_relaxed) == 0))
		return false;
	float* const* out = getOutputs (0);
	if (!out || outputChannels < 1 || blockSize < 1)
		return false;
	const int64 start = diskStart ();
	if (!playbackStream->process (start, start + blockSize, outputChannels, out))
		return false;

	// The last sample of channel 0 stands for the block: a denormal gets a
	// tiny alternating offset on every channel, a non-number silences it.
	// Those, and the clears below, are calls of their own: the plain
	// block's path stays a few lines of code.
	uint32 bits = 0;
	std::memcpy (&bits, out[0] + (blockSize - 1), sizeof bits);
	const uint32 exponent = bits & 0x7F800000u;
	if (exponent == 0 && (bits & 0x7FFFFFFFu) != 0) [[unlikely]]
		offsetDiskDenormals (out, outputChannels, blockSize);
	else if (exponent == 0x7F800000u) [[unlikely]]
		clearDiskFrames (out, outputChannels, blockSize);

	KpxProcessTimer& clock = root->getTimer ();
	if (!clock.isValid ())
		return true;
	IKpxSyncSource* source = clock.getSource ();
	if (source && source->isSilent ()) [[unlikely]]
	{
		clearDiskFrames (out, outputChannels, blockSize);
		return true;
	}
	const int64 reference = clock.getReferencePosition ();
	if (start < reference) [[unlikely]]
		clearDiskFrames (out, outputChannels, static_cast<int32> (std::min<int64> (blockSize, reference - start)));
	return true;
}

int64 KpxOpTrack::diskStart () const
{
	return root->getSamplePosition (false) + static_cast<int64> (latencySeconds * sampleRate + 0.5);
}

void KpxOpTrack::takeDirectClock (KpxProcessRoot* root, KpxDirectClock& clock)
{
	// The root's clock as process and diskStart read it, once a block.
	KpxProcessTimer& timer = root->getTimer ();
	clock.root = root;
	clock.usable = root->isPlayClockValid ();
	clock.valid = timer.isValid ();
	IKpxSyncSource* source = clock.valid ? timer.getSource () : nullptr;
	clock.silent = source && source->isSilent ();
	clock.position = root->getSamplePosition (false);
	clock.reference = timer.getReferencePosition ();
	TScrubClockProvider* scrub = TScrubClockProvider::getTransportClock ();
	clock.scrubbing = scrub && scrub->isVariableSpeed ();
}

KPXTimeBuffer* KpxOpTrack::beginDirectBlock (KPXTimeBuffer::BlockSpans& spans, KpxDirectClock& clock,
                                             KPXTimeBuffer::DirectRun& run)
{
	// What process and readFromDisk would do with a plain block from disk,
	// checked in their order; anything else is theirs. No allocation, no
	// lock, no system call.
	if (!playsPlainly ())
		return nullptr;
	// The track's own buffers are not looked at: the block is not read into
	// them (a track without them never made a block a record arms from).
	if (!playbackStream || !root || outputChannels < 1 || blockSize < 1)
		return nullptr;
	if (!readDirectClock (root, clock) || !clock.usable || clock.silent)
		return nullptr;
	const int64 start = clock.position + getDirectLatency ();
	if (clock.valid && start < clock.reference)
		return nullptr;
	KPXTimeBuffer* buffer = playbackStream->getDirectBuffer (outputChannels);
	if (!buffer || !buffer->beginDirectRead (start, start + blockSize, outputChannels, spans, run))
		return nullptr;
	// The last sample of channel 0 stands for the block in readFromDisk:
	// a denormal or a non-number there is its to handle. A block the time
	// buffer holds as silence is +0 throughout: its ring is not read.
	return spans.silent || endsPlainly (spans) ? buffer : nullptr;
}
