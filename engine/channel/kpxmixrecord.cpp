#include "engine/channel/kpxmixrecord.h"

#include "engine/bus/kpxoptrack.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/record/kpxtimebuffer.h"

#include <cmath>
#include <cstring>

namespace {

// Four lanes at a time in the compiler's vector types (any processor): each
// lane's product and sum are the scalar ones, and the largest magnitude is
// the same whatever the order (a NaN never enters it), so the results are
// the scalar loop's bit for bit.
typedef float Lanes __attribute__ ((vector_size (16)));
typedef int32 Masks __attribute__ ((vector_size (16)));

inline Lanes load (const float* at)
{
	Lanes v;
	std::memcpy (&v, at, sizeof v);
	return v;
}

inline void store (float* at, Lanes v)
{
	std::memcpy (at, &v, sizeof v);
}

inline Lanes magnitude (Lanes v)
{
	return reinterpret_cast<Lanes> (reinterpret_cast<Masks> (v) & 0x7FFFFFFF);
}

/** The larger of each lane; a NaN in a never wins. */
inline Lanes larger (Lanes a, Lanes peak)
{
	return a > peak ? a : peak;
}

inline float largest (Lanes lanes, float peak)
{
	for (int32 k = 0; k < 4; k++)
		peak = lanes[k] > peak ? lanes[k] : peak;
	return peak;
}

/** The largest magnitude of the samples and the peak given, a NaN never
 * counting: what the splitters' peak kernel gives. */
inline float peakOf (const float* x, int32 frames, float peak)
{
	Lanes lanes {};
	int32 i = 0;
	for (; i + 4 <= frames; i += 4)
		lanes = larger (magnitude (load (x + i)), lanes);
	peak = largest (lanes, peak);
	for (; i < frames; i++)
	{
		const float a = std::fabs (x[i]);
		peak = a > peak ? a : peak;
	}
	return peak;
}

/** out = x * gain (written) or out += x * gain (added), the peak of the
 * products raised: the fader's product of each sample rounded on its own,
 * then the bus's sum, as the walk and the bus round them (no fused
 * multiply-add: the product is a statement of its own). At unity the
 * samples themselves, as the lean pass copies them. Panned, the panner's
 * product of that (times pan) is what goes in and is peaked, rounded on
 * its own as the panner's settled block rounds it. */
template <bool kScaled, bool kPanned, bool kFirst, bool kPeak>
inline float mixSpan (const float* x, float* out, int32 frames, float gain, float pan, float peak)
{
	const Lanes g = {gain, gain, gain, gain};
	const Lanes p = {pan, pan, pan, pan};
	Lanes lanes {};
	int32 i = 0;
	for (; i + 4 <= frames; i += 4)
	{
		Lanes v = load (x + i);
		if constexpr (kScaled)
			v = v * g;
		if constexpr (kPanned)
			v = v * p;
		if constexpr (kPeak)
			lanes = larger (magnitude (v), lanes);
		if constexpr (kFirst)
			store (out + i, v);
		else
		{
			const Lanes sum = load (out + i) + v;
			store (out + i, sum);
		}
	}
	if constexpr (kPeak)
		peak = largest (lanes, peak);
	for (; i < frames; i++)
	{
		const float faded = kScaled ? x[i] * gain : x[i];
		const float v = kPanned ? faded * pan : faded;
		if constexpr (kPeak)
		{
			const float a = std::fabs (v);
			peak = a > peak ? a : peak;
		}
		if constexpr (kFirst)
			out[i] = v;
		else
			out[i] = out[i] + v;
	}
	return peak;
}

/** mixSpan over both spans of channel c of a block. */
template <bool kScaled, bool kPanned, bool kPeak>
inline float mixSpans (const KPXTimeBuffer::BlockSpans& spans, int32 c, float* out, bool first, float gain, float pan,
                       float peak)
{
	if (first)
	{
		peak = mixSpan<kScaled, kPanned, true, kPeak> (spans.first[c], out, spans.firstFrames, gain, pan, peak);
		return mixSpan<kScaled, kPanned, true, kPeak> (spans.rest[c], out + spans.firstFrames, spans.restFrames, gain,
		                                               pan, peak);
	}
	peak = mixSpan<kScaled, kPanned, false, kPeak> (spans.first[c], out, spans.firstFrames, gain, pan, peak);
	return mixSpan<kScaled, kPanned, false, kPeak> (spans.rest[c], out + spans.firstFrames, spans.restFrames, gain,
	                                                pan, peak);
}

/** mixSpans with the scaling, panning and peak chosen at run time. */
inline float mixChannel (const KPXTimeBuffer::BlockSpans& spans, int32 c, float* out, bool first, bool scaled,
                         const float* pan, float gain, bool peaks, float peak)
{
	const float p = pan ? *pan : 1.f;
	if (peaks)
	{
		if (pan)
			return scaled ? mixSpans<true, true, true> (spans, c, out, first, gain, p, peak)
			              : mixSpans<false, true, true> (spans, c, out, first, gain, p, peak);
		return scaled ? mixSpans<true, false, true> (spans, c, out, first, gain, p, peak)
		              : mixSpans<false, false, true> (spans, c, out, first, gain, p, peak);
	}
	if (pan)
		return scaled ? mixSpans<true, true, false> (spans, c, out, first, gain, p, peak)
		              : mixSpans<false, true, false> (spans, c, out, first, gain, p, peak);
	return scaled ? mixSpans<true, false, false> (spans, c, out, first, gain, p, peak)
	              : mixSpans<false, false, false> (spans, c, out, first, gain, p, peak);
}

/** Whether every sample is a number and finite (the panner's device clears
 * a block that is not). */
inline bool allFinite (const float* x, int32 frames)
{
	uint32 worst = 0;
	for (int32 i = 0; i < frames; i++)
	{
		uint32 bits;
		std::memcpy (&bits, x + i, sizeof bits);
		const uint32 exponent = bits & 0x7F800000u;
		worst = exponent > worst ? exponent : worst;
	}
	return worst != 0x7F800000u;
}

/** A cleared channel's block into a sum: zeros written, or added (the
 * sum's own rounding: a -0 becomes +0). */
inline void addZeros (float* out, int32 frames, bool first)
{
	for (int32 i = 0; i < frames; i++)
		out[i] = first ? 0.f : out[i] + 0.f;
}

/** zero (+0 or -0) into every frame. */
inline void fillZeros (float* out, int32 frames, float zero)
{
	if (!std::signbit (zero))
	{
		std::memset (out, 0, size_t (frames) * sizeof (float));
		return;
	}
	for (int32 i = 0; i < frames; i++)
		out[i] = zero;
}

/** The products' peak alone, for a channel that feeds no bus channel. */
inline float scaledPeakOf (const float* x, int32 frames, float gain, float peak)
{
	for (int32 i = 0; i < frames; i++)
	{
		const float a = std::fabs (x[i] * gain);
		peak = a > peak ? a : peak;
	}
	return peak;
}

} // namespace

struct KpxMixRecord::Pass
{
	KPXTimeBuffer* buffer;
	const KPXTimeBuffer::BlockSpans& spans;
};

bool KpxMixRecord::runCompact (uint32 epoch)
{
	// A block noted before and never mixed (no bus ran it): the channel's
	// own way from here. No allocation, no lock, no system call.
	if (!armed || epoch != armedEpoch || due >= 0)
	{
		disarm ();
		return false;
	}
	due = root->getProcessingPosition (0);
	return true;
}

void KpxMixRecord::noteUnitsRan (uint32 epoch)
{
	disarm ();
	if (channel.tookMixForm ())
		armed = arm (epoch);
}

bool KpxMixRecord::prefetchTargets () const
{
	// The bus fetches what the block reads, a few senders ahead of it.
	return armed;
}

void KpxMixRecord::prefetchRecord () const
{
	const char* const self = reinterpret_cast<const char*> (this);
	for (size_t at = 0; at < sizeof (KpxMixRecord); at += 64)
		__builtin_prefetch (self + at);
}

void KpxMixRecord::prefetchSources () const
{
	// Addresses only: the prefetch never faults, whatever moved since.
	for (int32 i = 0; i < lineCount; i++)
		if (lines[i])
			__builtin_prefetch (lines[i]);
	// The time buffer's silence word of the next block.
	if (silenceLine)
		__builtin_prefetch (silenceLine);
	// The panner's held line, which the block reads and counts on.
	if (panner)
		__builtin_prefetch (panner->getHoldLine (), 1);
	// After a silent block the next is most often silent too: it reads
	// neither samples nor meters.
	for (int32 c = 0; c < channels && !lastSilent; c++)
	{
		if (next[c])
			__builtin_prefetch (next[c]);
		// The meters' peaks, which the pass raises (each splitter's own
		// table, a line apart from everything else).
		for (int32 m = 0; m < beforeCount; m++)
			__builtin_prefetch (before[c][m]);
		for (int32 m = 0; m < afterCount; m++)
			__builtin_prefetch (after[c][m]);
	}
}

void KpxMixRecord::runUnits ()
{
	const uint32 epoch = armedEpoch;
	disarm ();
	channel.setProcessorIndex (0);
	channel.process ();
	noteUnitsRan (epoch);
}

bool KpxMixRecord::mixInto (float* const* outputs, int32* counts, int32 count, uint64& zeroAdds)
{
	// Audio thread: no allocation, no lock, no system call.
	due = -1;
	KPXTimeBuffer::BlockSpans spans;
	KPXTimeBuffer* buffer = track->beginDirectBlock (spans);
	if (!buffer)
	{
		runUnits ();
		return false;
	}
	// The input's peaks first: the channel's silence test and the meters
	// before the fader. A block the time buffer holds as the loader's
	// silence is not looked at: its peaks are 0.
	float inPeak[kMaxChannels] {};
	bool signal = false;
	for (int32 c = 0; c < channels && !spans.silent; c++)
	{
		inPeak[c] = peakOf (spans.rest[c], spans.restFrames, peakOf (spans.first[c], spans.firstFrames, 0.f));
		signal = signal || inPeak[c] > KpxProcessChannel::kSilenceThreshold;
	}
	const Pass pass {buffer, spans};
	if (!signal)
		return mixSilence (pass, outputs, counts, count, zeroAdds);
	if (panned)
		return mixPanned (pass, outputs, counts, count, inPeak[0]);
	// The products' peaks (the meters after the fader) are the input's
	// times the gain where the input's are finite (rounding never turns an
	// order round; a non-number counts on neither side); an infinity, which
	// times a gain of 0 is no number, has them taken over the products.
	bool finite = true;
	for (int32 c = 0; c < channels; c++)
		finite = finite && std::isfinite (inPeak[c]);
	float outPeak[kMaxChannels] {};
	bool peaked[kMaxChannels] {};
	mixRoutes (pass, outputs, counts, count, nullptr, !finite && afterCount > 0, outPeak, peaked);
	for (int32 c = 0; c < channels && afterCount > 0; c++)
		if (finite)
			outPeak[c] = unity ? inPeak[c] : inPeak[c] * std::fabs (gain);
		else if (!peaked[c])
			outPeak[c] = scaledPeakOf (spans.rest[c], spans.restFrames, gain,
			                           scaledPeakOf (spans.first[c], spans.firstFrames, gain, 0.f));
	for (int32 c = 0; c < channels; c++)
	{
		for (int32 m = 0; m < beforeCount; m++)
			KpxOpChannelVuSplitter::raisePeak (*before[c][m], inPeak[c]);
		for (int32 m = 0; m < afterCount; m++)
			KpxOpChannelVuSplitter::raisePeak (*after[c][m], outPeak[c]);
	}
	finishMix (pass);
	return true;
}

void KpxMixRecord::mixRoutes (const Pass& pass, float* const* outputs, int32* counts, int32 count, const float* pan,
                              bool peaks, float* outPeak, bool* peaked) const
{
	// Each bus channel the main output feeds, in the route's order: the
	// track's channel (panned: the panner's output) written or added.
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	for (int32 r = 0; r < routeCount; r++)
	{
		const int32 from = routeFrom[r];
		const int32 to = routeTo[r];
		if (to >= count || !outputs[to])
			continue;
		const bool first = counts[to]++ == 0;
		if (from < 0)
		{
			addZeros (outputs[to], spans.firstFrames + spans.restFrames, first);
			continue;
		}
		outPeak[from] = mixChannel (spans, pan ? 0 : from, outputs[to], first, !unity, pan ? pan + from : nullptr, gain,
		                            peaks, outPeak[from]);
		peaked[from] = true;
	}
}

void KpxMixRecord::finishMix (const Pass& pass)
{
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	pass.buffer->endDirectRead ();
	lines[kMaxLines - 1] = spans.ringLine;
	silenceLine = spans.silenceLine;
	lastSilent = spans.silent;
	for (int32 c = 0; c < channels; c++)
		next[c] = spans.next[c];
	blocks.store (blocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	if (!unity)
		scaledBlocks.store (scaledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool KpxMixRecord::takePannerBlock (bool finite, float faderPeak, int32 frames, float pan[2])
{
	// Audio thread: no allocation, no lock, no system call.
	const uint32 changes = panner->getSettledChanges ();
	if (finite && held && changes == heldChanges && std::isfinite (faderPeak * heldPan[0]) &&
	    std::isfinite (faderPeak * heldPan[1]))
	{
		// The gains held: nothing the device's settled block rests on
		// changed since the block that passed them (the count is read
		// before each pass). The block counts as the device's there.
		pan[0] = heldPan[0];
		pan[1] = heldPan[1];
		panner->countHeldBlock (frames);
		heldBlocks.store (heldBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return true;
	}
	held = false;
	if (!finite || !panner->passSettledMonoBlock (faderPeak, pan))
		return false;
	if (panner->holdsSettledMonoGains ())
	{
		held = true;
		heldChanges = changes;
		heldPan[0] = pan[0];
		heldPan[1] = pan[1];
	}
	return true;
}

bool KpxMixRecord::mixSilence (const Pass& pass, float* const* outputs, int32* counts, int32 count, uint64& zeroAdds)
{
	// The channel's own silent block: its source cleared (+0 whatever the
	// samples were below the threshold), the zeros through the fader (and
	// the panner's settled block) into the bus. So each bus channel gets a
	// zero of the products' sign: written where it comes first; added
	// otherwise, where x + (-0) is x for every x and x + (+0) is x but for a
	// -0, which it makes +0. That add is the same wherever it comes among
	// the senders' adds ((a + 0) + b == (a + b) + 0), so the bus does it
	// once after the last sender (zeroAdds) instead of a pass a track.
	// The meters take nothing: a zero raises no peak (peaks are never
	// below +0). What the channel's silent block counts (its silence tail,
	// where it has one; a skip with the silence flags on) is its own.
	// Audio thread: no allocation, no lock, no system call.
	const int32 frames = pass.spans.firstFrames + pass.spans.restFrames;
	float pan[2] = {1.f, 1.f};
	if (!silentForm || KpxProcessChannel::isSilenceFlagsActive () ||
	    (panned && !takePannerBlock (true, 0.f, frames, pan)))
	{
		pass.buffer->endDirectRead ();
		runUnits ();
		return false;
	}
	const float faded = unity ? 0.f : 0.f * gain;
	for (int32 r = 0; r < routeCount; r++)
	{
		const int32 from = routeFrom[r];
		const int32 to = routeTo[r];
		if (to >= count || !outputs[to])
			continue;
		// A cleared channel of a wider output splitter is +0 too.
		const float zero = from < 0 ? 0.f : panned ? faded * pan[from] : faded;
		if (counts[to]++ == 0)
			fillZeros (outputs[to], frames, zero);
		else if (!std::signbit (zero))
		{
			if (to < 64)
				zeroAdds |= uint64 (1) << to;
			else
				addZeros (outputs[to], frames, false);
		}
	}
	silentBlocks.store (silentBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	finishMix (pass);
	return true;
}

bool KpxMixRecord::mixPanned (const Pass& pass, float* const* outputs, int32* counts, int32 count, float inPeak)
{
	const KPXTimeBuffer::BlockSpans& spans = pass.spans;
	// A mono track: the fader's products, then the panner's two. Nothing is
	// written before the panner's device passed the block (its gains are
	// this block's); a non-number or infinity, in or out, is the channel's
	// block (the device clears it). Audio thread: no allocation, no lock, no
	// system call.
	const float faderPeak = unity ? inPeak : inPeak * gain;
	float pan[2] = {};
	const bool finite = allFinite (spans.first[0], spans.firstFrames) && allFinite (spans.rest[0], spans.restFrames) &&
	                    std::isfinite (faderPeak);
	if (!takePannerBlock (finite, faderPeak, spans.firstFrames + spans.restFrames, pan))
	{
		pass.buffer->endDirectRead ();
		runUnits ();
		return false;
	}
	float outPeak[2] {};
	bool peaked[2] {};
	mixRoutes (pass, outputs, counts, count, pan, false, outPeak, peaked);
	for (int32 m = 0; m < beforeCount; m++)
		KpxOpChannelVuSplitter::raisePeak (*before[0][m], inPeak);
	// The largest magnitude of the products is the product of the largest
	// magnitude (rounding never turns an order round, every sample is
	// finite here and a product's magnitude is that of the magnitudes'):
	// the fader's peak and each panner output's from the input's peak, no
	// pass over the samples.
	const float faded = unity ? inPeak : inPeak * std::fabs (gain);
	for (int32 m = 0; m < afterCount; m++)
		KpxOpChannelVuSplitter::raisePeak (*after[0][m], faded);
	for (int32 k = 0; k < pannedCount; k++)
		KpxOpChannelVuSplitter::raisePeak (*pannedPeak[k], faded * std::fabs (pan[k]));
	finishMix (pass);
	return true;
}

bool KpxMixRecord::arm (uint32 epoch)
{
	// The channel's block just ran its lean pass into the main output alone
	// (tookMixForm); what it read and wrote is taken as it stands. Audio
	// thread, right after that block.
	track = FCast<KpxOpTrack> (channel.source);
	root = channel.getRoot ();
	KpxOpChannelVuSplitter* const input = channel.inputSplitter;
	KpxOpChannelVuSplitter* const output = channel.outputSplitter;
	KpxOpOutputSplitterPatcher* const main = channel.mainOutputPatcher;
	channels = input->getInputChannels ();
	if (!track || !root || !main || channels < 1 || channels > kMaxChannels || track->getOutputChannels () != channels)
		return false;
	KpxOpBus* target = main->getTarget ();
	if (!target || !target->mixesRecords ())
		return false;
	gain = channel.mixGain;
	unity = channel.mixUnity;
	// Through the main output's panner (tookMixForm named it the only
	// output effect, the output splitter right behind it): a mono track
	// panned onto the splitter's two channels, which passes them on.
	panned = channel.mixPanned;
	panner = nullptr;
	pannedCount = 0;
	held = false;
	if (panned)
	{
		panner = FCast<KpxOpEffect> (main->getInsert ());
		if (!panner || channels != 1 || panner->getInputChannels () != 1 || panner->getOutputChannels () != 2 ||
		    output->getInputChannels () != 2)
			return false;
		if (output->metersEveryChannel ())
		{
			for (int32 k = 0; k < 2; k++)
				if (!(pannedPeak[k] = output->findMeteredPeak (k)))
					return false;
			pannedCount = 2;
		}
	}
	// The bus channels the main output's table points at the output
	// splitter's channels with, as the bus gathers them.
	float* const* table = main->getQueueOutputs (main->getBufferIndex ());
	routeCount = 0;
	for (int32 b = 0; table && b < main->countQueueChannels (); b++)
	{
		if (!main->isQueueChannelLive (b))
			continue;
		// A channel of a wider output splitter than the chain (a mono chain
		// into a stereo bus) is cleared by the lean pass: it feeds zeros.
		int32 from = -2;
		for (int32 c = 0; c < output->getInputChannels (); c++)
			if (table[b] && table[b] == output->getChannelOutput (c))
				from = panned || c < channels ? c : -1;
		if (from == -2 || routeCount == kMaxRoutes)
			return false;
		routeFrom[routeCount] = int8 (from);
		routeTo[routeCount] = int8 (b);
		routeCount++;
	}
	// The meters as the lean pass raises them: at unity every meter sees
	// the input; off unity the input splitter's before the fader, the post
	// and the output splitter's after it. Panned, the output splitter's
	// are the panner's (above).
	beforeCount = 0;
	afterCount = 0;
	KpxOpChannelVuSplitter* const meters[] = {input, channel.postSplitter, output};
	for (int32 m = 0; m < (panned ? 2 : 3); m++)
	{
		if (!meters[m]->metersEveryChannel ())
			continue;
		const bool isBefore = unity || m == 0;
		int8& n = isBefore ? beforeCount : afterCount;
		for (int32 c = 0; c < channels; c++)
		{
			std::atomic<float>* peak = meters[m]->findMeteredPeak (c);
			if (!peak)
				return false;
			(isBefore ? before : after)[c][n] = peak;
		}
		n++;
	}
	// The fetches' hints: the switch words, the stream's lines; the ring
	// and the frames once a block read them.
	for (const void*& line : lines)
		line = nullptr;
	silenceLine = nullptr;
	lastSilent = false;
	lines[0] = track->getSwitchLine ();
	if (IAudioPlaybackStream* stream = track->getPlaybackStream ())
		stream->getDirectLines (lines + 1, kMaxLines - 2);
	lineCount = kMaxLines;
	for (int32 c = 0; c < channels; c++)
		next[c] = nullptr;
	// Silent blocks are the record's where the channel's own would count
	// nothing (no silence tail; the flags are looked at each block).
	silentForm = channel.getSilenceTailBlocks () == 0;
	armedEpoch = epoch;
	due = -1;
	return true;
}
