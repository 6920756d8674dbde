/*
 * Copies, mixes, scales and delays blocks of audio, and stands in for another operator with a
 * delayed copy of its input. Bus arrangements fix the channels first; process then works on the
 * buffers with two flags per channel, input live and output wanted. A wanted output without live
 * input is cleared or, where it shares the input's buffer, may be left as it is. Splitter, merger
 * and gain can also append their work to a flat schedule instead of running it. The bypass owns a
 * delay operator and feeds it from its own buffers.
 */
#include "engine/graph/kpxbasicoperators.h"

#include "engine/graph/kpxflatschedule.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/alignedalloc.h"
#include "objects/cmarray.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"

#include <algorithm>

// Registered in this order, each made empty by name.
DEFINE_FCLASS (KpxOpGainVu, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpSplitter, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpMerger, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpDelay, &KpxOperator::metaClass, 0);
DEFINE_FCLASS (KpxOpBypass, &KpxOperator::metaClass, 0);

namespace {

ASpeakerArrangement generic (int32 channels)
{
	ASpeakerArrangement arrangement;
	arrangement.setGenericChannels (channels);
	return arrangement;
}

/** Clears one block. Audio thread. */
inline void clearBlock (int32 frames, float* buffer)
{
	StaticOptAudioPrimitives::Instance ()->fillAlternating (frames, buffer, 0.f);
}

/** Whether a test holds for any speaker of a bus. */
template <class Test>
bool anySpeaker (KpxConnectionArrangement* connection, Test test)
{
	// A missing connection counts as having no speakers and gives false.
	for (int32 i = 0; connection && i < connection->countSpeakers (); i++)
		if (test (connection->getArrangement ().getSpeakerType (i)))
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------
// KpxOpSplitter
//------------------------------------------------------------------------

KpxOpSplitter::KpxOpSplitter () : KpxOpSplitter (nullptr, generic (2)) {}

KpxOpSplitter::KpxOpSplitter (const char* text, const ASpeakerArrangement& outputArrangement) : KpxOperator (text)
{
	setInputArrangement (0, generic (1));
	setOutputArrangement (0, outputArrangement);
}

// Takes only the output side; the input stays the single channel set by the constructor, whatever
// is asked for.
bool KpxOpSplitter::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	setOutputArrangement (0, output);
	return true;
}

bool KpxOpSplitter::process ()
{
	return runOrAppend (nullptr);
}

bool KpxOpSplitter::appendFlatSteps (KpxFlatSchedule& flat)
{
	return runOrAppend (&flat);
}

// Serves process and appendFlatSteps so that both make the same choices: a null schedule runs the
// block now, otherwise the copies and clears are added as steps. Missing buffers, no input channel
// or no wanted output leave nothing to do and still answer true.
bool KpxOpSplitter::runOrAppend (KpxFlatSchedule* flat)
{
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out || inputChannels < 1)
		return true;
	bool anyWanted = false;
	for (int32 i = 0; i < outputChannels && !anyWanted; i++)
		anyWanted = getOutputWantedAt (0, i);
	if (!anyWanted)
		return true;
	OptAudioprimitives* primitives = flat ? nullptr : StaticOptAudioPrimitives::Instance ();
	if (getInputLiveAt (0, 0))
	{
		// Output 0 working in place over the input already holds it.
		int32 first = outputChannels > 0 && out[0] == in[0] ? 1 : 0;
		// Once one output is wanted, all remaining ones get the copy. With four outputs and output
		// 0 in place, first is 1 and three copies start at out[1].
		if (!flat)
			primitives->copyScaledToMany (blockSize, in[0], out + first, outputChannels - first, 1.f);
		for (int32 i = first; flat && i < outputChannels; i++)
			flat->addCopy (in[0], out[i]);
		return true;
	}
	// With a silent input the wanted outputs are cleared, so that they do not carry samples from
	// an earlier use of the buffer.
	for (int32 i = 0; i < outputChannels; i++)
		if (getOutputWantedAt (0, i))
			flat ? flat->addClear (out[i]) : clearBlock (blockSize, out[i]);
	return true;
}

// The one input feeds all outputs, so a single wanted output is enough. isOutputWanted takes a
// speaker type, which anySpeaker supplies, while getOutputWantedAt takes a channel index; the two
// must not be mixed up.
bool KpxOpSplitter::isInputWanted (int32 bus, int32 speaker)
{
	return anySpeaker (getOutputBus (0), [this] (int32 type) { return isOutputWanted (0, type); });
}

bool KpxOpSplitter::isOutputLive (int32 bus, int32 speaker)
{
	return getInputLiveAt (0, 0);
}

//------------------------------------------------------------------------
// KpxOpMerger
//------------------------------------------------------------------------

KpxOpMerger::KpxOpMerger () : KpxOpMerger (nullptr, generic (2)) {}

KpxOpMerger::KpxOpMerger (const char* text, const ASpeakerArrangement& inputArrangement) : KpxOperator (text)
{
	setOutputArrangement (0, generic (1));
	setInputArrangement (0, inputArrangement);
}

// Takes only the input side; the output stays the single channel set by the constructor.
bool KpxOpMerger::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	setInputArrangement (0, input);
	return true;
}

bool KpxOpMerger::process ()
{
	return runOrAppend (nullptr);
}

bool KpxOpMerger::appendFlatSteps (KpxFlatSchedule& flat)
{
	return runOrAppend (&flat);
}

bool KpxOpMerger::runOrAppend (KpxFlatSchedule* flat)
{
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out || outputChannels < 1 || !getOutputWantedAt (0, 0))
		return true;
	// One live input is enough for a mix over all input channels at a gain of 1; with none live a
	// clear takes its place.
	bool anyLive = false;
	for (int32 i = 0; i < inputChannels && !anyLive; i++)
		anyLive = getInputLiveAt (0, i);
	if (flat)
		anyLive ? flat->addMix (in, inputChannels, out[0]) : flat->addClear (out[0]);
	else if (anyLive)
		StaticOptAudioPrimitives::Instance ()->mixScaled (blockSize, in, out[0], inputChannels, 1.f);
	else
		clearBlock (blockSize, out[0]);
	return true;
}

// All inputs go into the one output, so the answer does not depend on the speaker asked about. An
// output bus that is missing or has no speakers wants nothing.
bool KpxOpMerger::isInputWanted (int32 bus, int32 speaker)
{
	KpxConnectionArrangement* connection = getOutputBus (0);
	return connection && connection->countSpeakers () > 0 &&
	       isOutputWanted (0, connection->getArrangement ().getSpeakerType (0));
}

bool KpxOpMerger::isOutputLive (int32 bus, int32 speaker)
{
	return anySpeaker (getInputBus (0), [this] (int32 type) { return isInputLive (0, type); });
}

//------------------------------------------------------------------------
// KpxOpGainVu
//------------------------------------------------------------------------

KpxOpGainVu::KpxOpGainVu () = default;

// Gives both buses the union of the two arrangements, so channel i is the same speaker on either
// side and process can pair them by index. An unchanged union returns early and keeps the measured
// peaks; a new one starts them at 0.
bool KpxOpGainVu::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement united;
	input.unite (output, united);
	KpxConnectionArrangement* current = getInputBus (0);
	if (current && !peaks.empty () && united.equals (current->getArrangement ()))
		return true;
	setInputArrangement (0, united);
	setOutputArrangement (0, united);
	peaks.assign (static_cast<size_t> (inputChannels), 0.f);
	return true;
}

bool KpxOpGainVu::process ()
{
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out)
		return true;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	// Peaks exist for every channel once shaped; an unshaped operator has no channels.
	int32 channels = std::min (inputChannels, outputChannels);
	// Read once per block, so switching the meter takes effect between blocks and not between
	// channels. The size test keeps the peak index in range.
	bool meter = metering.load (std::memory_order_relaxed) && static_cast<int32> (peaks.size ()) >= channels;
	for (int32 i = 0; i < channels; i++)
	{
		bool live = getInputLiveAt (0, i);
		// In place at a gain of 1 the buffer already holds the result; only the meter still has to
		// see the samples.
		if (!meter && gain == 1.f && out[i] == in[i])
			continue;
		if (!getOutputWantedAt (0, i))
			continue;
		// A silent channel does not reach the meter either, so its peak keeps the last value until
		// resetPeaks or a new arrangement.
		if (!live)
		{
			if (out[i] != in[i])
				primitives->fillAlternating (blockSize, out[i], 0.f);
		}
		else if (meter)
			primitives->scaleWithPeak (blockSize, in[i], out[i], &peaks[static_cast<size_t> (i)], gain);
		else if (gain != 1.f)
			primitives->copyScaled (blockSize, in[i], out[i], gain);
		else
			primitives->copySamples (blockSize, in[i], out[i]);
	}
	return true;
}

bool KpxOpGainVu::appendFlatSteps (KpxFlatSchedule& flat)
{
	// As process without the meter (metering guards the steps); the gain is
	// read at every block, and a gain of 1 in place does nothing there.
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out)
		return true;
	// The schedule is given the addresses of metering and gain, not their values, so this operator
	// must outlive the steps added here.
	flat.addGuard (&metering);
	for (int32 i = 0; i < std::min (inputChannels, outputChannels); i++)
	{
		if (!getOutputWantedAt (0, i))
			continue;
		if (getInputLiveAt (0, i))
			flat.addScale (in[i], out[i], &gain);
		else if (out[i] != in[i])
			flat.addClear (out[i]);
	}
	return true;
}

// Both buses share one arrangement, so the question passes straight on to the same speaker on the
// other side.
bool KpxOpGainVu::isInputWanted (int32 bus, int32 speaker)
{
	return isOutputWanted (0, speaker);
}

bool KpxOpGainVu::isOutputLive (int32 bus, int32 speaker)
{
	return isInputLive (0, speaker);
}

// A channel out of range reads 0, which includes any channel asked for before the first
// arrangement.
float KpxOpGainVu::getPeak (int32 channel) const
{
	return channel >= 0 && channel < static_cast<int32> (peaks.size ()) ? peaks[static_cast<size_t> (channel)] : 0.f;
}

void KpxOpGainVu::resetPeaks ()
{
	std::fill (peaks.begin (), peaks.end (), 0.f);
}

//------------------------------------------------------------------------
// KpxOpDelay
//------------------------------------------------------------------------

KpxOpDelay::KpxOpDelay () = default;

// A negative delay counts as 0. The block size is set first because applyArrangements allocates
// the lines, and their length includes one block.
KpxOpDelay::KpxOpDelay (const char* text, const ASpeakerArrangement& arrangement, int32 samples, int32 frames)
: KpxOperator (text), delaySamples (samples > 0 ? samples : 0)
{
	KpxProcessNode::setBlockSize (frames, frames);
	applyArrangements (arrangement, arrangement);
}

KpxOpDelay::~KpxOpDelay ()
{
	freeLines ();
}

// Nulls each pointer so that neither a later call nor the destructor frees the same line twice. It
// has to run before lines is assigned anew, since overwriting the pointers would leak the memory.
void KpxOpDelay::freeLines ()
{
	for (float*& line : lines)
	{
		alignedFree (line);
		line = nullptr;
	}
}

// Rebuilds the lines for the current delay and block size, dropping the audio they held. Answers
// false until an arrangement has given the operator its channels.
bool KpxOpDelay::reallocateDelayLines ()
{
	if (!shaped)
		return false;
	freeLines ();
	// The extra block keeps a block's writing from running over samples still to be read. A delay
	// of 100 with blocks of 64 gives 164: writing starts at 0 and reading at 64, so the sample
	// written at 0 is read 100 samples later, when reading wraps around. With a length of 0 the
	// pointers stay null.
	lineLength = delaySamples + (blockSize > 0 ? blockSize : 0);
	for (float*& line : lines)
		if (lineLength > 0)
		{
			line = static_cast<float*> (alignedAlloc (lineLength * static_cast<int32> (sizeof (float)), 16));
			clearBlock (lineLength, line);
		}
	std::fill (stale.begin (), stale.end (), 0);
	writePosition = 0;
	readPosition = lineLength - delaySamples;
	return true;
}

bool KpxOpDelay::setDelay (int32 samples)
{
	if (samples < 0)
		samples = 0;
	// An unchanged delay must not get to the reallocation, which would cut the audio in the lines.
	if (samples != delaySamples)
	{
		delaySamples = samples;
		reallocateDelayLines ();
	}
	return true;
}

void KpxOpDelay::setBlockSize (int32 frames, int32 sliceFrames)
{
	// Kept before the base call replaces it. A call that changes only the slice size leaves the
	// lines and their audio alone.
	int32 old = blockSize;
	KpxOperator::setBlockSize (frames, sliceFrames);
	if (frames != old)
		reallocateDelayLines ();
}

// Leaves the two positions where they are: in a line of zeros only the distance between them
// matters. The stale marks go as well, since nothing old is left to hide.
void KpxOpDelay::clearDelayLines ()
{
	for (float* line : lines)
		if (line)
			clearBlock (lineLength, line);
	std::fill (stale.begin (), stale.end (), 0);
}

void KpxOpDelay::suspend ()
{
	KpxOperator::suspend ();
	clearDelayLines ();
}

void KpxOpDelay::reset ()
{
	KpxOperator::reset ();
	clearDelayLines ();
}

bool KpxOpDelay::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement united;
	input.unite (output, united);
	KpxConnectionArrangement* current = getInputBus (0);
	// The same shape again keeps the lines with their audio, so repeating an arrangement does not
	// interrupt a running delay.
	if (shaped && current && united.equals (current->getArrangement ()))
		return true;
	freeLines ();
	setInputArrangement (0, united);
	setOutputArrangement (0, united);
	lines.assign (static_cast<size_t> (inputChannels), nullptr);
	stale.assign (static_cast<size_t> (inputChannels), 0);
	shaped = true;
	reallocateDelayLines ();
	return true;
}

// Adds a speaker to both buses and rebuilds the lines for the new count, so the channels that were
// there before lose their held audio too. Answers with the speaker added to the output.
int32 KpxOpDelay::addChannel ()
{
	freeLines ();
	addInputSpeaker (0);
	int32 speaker = addOutputSpeaker (0);
	lines.assign (static_cast<size_t> (inputChannels), nullptr);
	stale.assign (static_cast<size_t> (inputChannels), 0);
	shaped = true;
	reallocateDelayLines ();
	return speaker;
}

bool KpxOpDelay::process ()
{
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	if (!in || !out)
		return true;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	int32 channels = std::min (inputChannels, outputChannels);
	// A delay of 0 goes around the lines, and the channels are then copied, cleared or left in
	// place.
	bool delaying = delaySamples > 0 && lineLength > 0 && static_cast<int32> (lines.size ()) >= channels;
	for (int32 i = 0; i < channels; i++)
	{
		bool live = getInputLiveAt (0, i);
		bool wanted = getOutputWantedAt (0, i);
		if (!delaying)
		{
			if (out[i] == in[i] || !wanted)
				continue;
			if (live)
				primitives->copySamples (blockSize, in[i], out[i]);
			else
				primitives->fillAlternating (blockSize, out[i], 0.f);
			continue;
		}
		float* line = lines[static_cast<size_t> (i)];
		if (wanted && live && line)
		{
			// A line that missed blocks holds audio from before the gap: it would
			// come out again in place of what was not written. Start it empty.
			if (stale[static_cast<size_t> (i)])
			{
				primitives->fillAlternating (lineLength, line, 0.f);
				stale[static_cast<size_t> (i)] = 0;
			}
			// Input and output may be the same buffer here; the bypass runs its delay that way.
			primitives->ringDelay (blockSize, in[i], out[i], line, lineLength, writePosition, readPosition);
			continue;
		}
		// The shared positions move on although this line is not written, so it is marked to be
		// emptied before its next use. What it still holds is not played out: a wanted output with
		// a buffer of its own goes silent at once.
		stale[static_cast<size_t> (i)] = 1;
		if (wanted && out[i] != in[i])
			primitives->fillAlternating (blockSize, out[i], 0.f);
	}
	if (delaying)
	{
		// The positions serve all channels, so they move once per block, after the loop. A line is
		// longer than a block here, so one subtraction wraps them: with blocks of 64 and a length
		// of 164, writing goes 0, 64, 128, 28.
		writePosition += blockSize;
		if (writePosition >= lineLength)
			writePosition -= lineLength;
		readPosition += blockSize;
		if (readPosition >= lineLength)
			readPosition -= lineLength;
	}
	return true;
}

bool KpxOpDelay::isInputWanted (int32 bus, int32 speaker)
{
	return isOutputWanted (0, speaker);
}

bool KpxOpDelay::isOutputLive (int32 bus, int32 speaker)
{
	return isInputLive (0, speaker);
}

//------------------------------------------------------------------------
// KpxOpBypass
//------------------------------------------------------------------------

KpxOpBypass::KpxOpBypass () = default;

// A null list counts as no buses. An entry of another type is passed over, and its bus stays as
// setting the bus count made it.
KpxOpBypass::KpxOpBypass (const char* text, CmArray* inputList, CmArray* outputList) : KpxOperator (text)
{
	int32 ins = inputList ? inputList->size () : 0;
	int32 outs = outputList ? outputList->size () : 0;
	setInputBusCount (ins);
	setOutputBusCount (outs);
	for (int32 b = 0; b < ins; b++)
		if (auto* arrangement = dynamic_cast<ASpeakerArrangement*> (inputList->at (b)))
			setInputArrangement (b, *arrangement);
	for (int32 b = 0; b < outs; b++)
		if (auto* arrangement = dynamic_cast<ASpeakerArrangement*> (outputList->at (b)))
			setOutputArrangement (b, *arrangement);
}

KpxOpBypass::KpxOpBypass (const char* text, KpxOperator* wrapped) : KpxOperator (text), wrappedOperator (wrapped)
{
	if (!wrapped)
		return;
	setInputBusCount (wrapped->countInputBuses ());
	setOutputBusCount (wrapped->countOutputBuses ());
	ASpeakerArrangement input;
	ASpeakerArrangement output;
	if (wrapped->countInputBuses () > 0)
		input.assign (wrapped->getInputBus (0)->getArrangement ());
	if (wrapped->countOutputBuses () > 0)
		output.assign (wrapped->getOutputBus (0)->getArrangement ());
	ASpeakerArrangement common;
	input.intersect (output, common);
	commonChannelCount = common.countSpeakers ();
	// Brings the shared speakers to the front of both arrangements in the same order, so that
	// below commonChannelCount channel k is one speaker on both sides. If input L R C and output C
	// L share L and C in that order, they become L C R and L C.
	for (int32 k = 0; k < commonChannelCount; k++)
	{
		input.moveSpeaker (common.getSpeakerType (k), k);
		output.moveSpeaker (common.getSpeakerType (k), k);
	}
	if (countInputBuses () > 0)
		setInputArrangement (0, input);
	if (countOutputBuses () > 0)
		setOutputArrangement (0, output);
	for (int32 b = 1; b < countInputBuses (); b++)
		setInputArrangement (b, wrapped->getInputBus (b)->getArrangement ());
	for (int32 b = 1; b < countOutputBuses (); b++)
		setOutputArrangement (b, wrapped->getOutputBus (b)->getArrangement ());
	// Has to come before updateBypassDelay, which builds the delay with this block size.
	KpxProcessNode::setBlockSize (wrapped->getBlockSize (), wrapped->getSliceSize ());
	updateBypassDelay (wrapped->getDelay ());
}

KpxOpBypass::~KpxOpBypass ()
{
	releaseDelay ();
}

void KpxOpBypass::releaseDelay ()
{
	if (bypassDelay)
		bypassDelay->release (); // its destructor takes it out of the children
	bypassDelay = nullptr;
}

// Matches the delay to a latency: 0 or less removes it, an existing one is set to the new length,
// otherwise one is made for the speakers that both first buses share. Without a shared speaker no
// audio passes through, so there is nothing to delay.
void KpxOpBypass::updateBypassDelay (int32 latency)
{
	if (latency <= 0)
	{
		releaseDelay ();
		return;
	}
	if (bypassDelay)
	{
		bypassDelay->setDelay (latency);
		return;
	}
	if (countInputBuses () < 1 || countOutputBuses () < 1)
		return;
	ASpeakerArrangement common;
	getInputBus (0)->getArrangement ().intersect (getOutputBus (0)->getArrangement (), common);
	if (common.countSpeakers () < 1)
		return;
	bypassDelay = new KpxOpDelay ("bypass delay", common, latency, blockSize);
	addChild (bypassDelay);
}

void KpxOpBypass::activate ()
{
	KpxOperator::activate ();
	if (!wrappedOperator)
		return;
	// Picks up a latency that changed since the delay was last set. No delay counts as 0, and
	// equal values leave the delay and its audio untouched.
	int32 latency = wrappedOperator->getDelay ();
	if (latency != (bypassDelay ? bypassDelay->getDelay () : 0))
		updateBypassDelay (latency);
}

// Points this operator at the wrapped operator's buffers, so that it reads and writes in its
// place. The wrapped operator's own tables and flags must be resolved first, because they are
// copied here as they stand.
bool KpxOpBypass::resolveBuffers (KpxBufferPool* pool)
{
	if (!wrappedOperator)
		return KpxOperator::resolveBuffers (pool);
	selectCurrentTables ();
	float* silence = silenceBuffer ();
	float* spare = scratchBuffer ();
	// 1. The wrapped operator's pointer and flag of the same speaker.
	for (int32 bus = 0; bus < countInputBuses (); bus++)
	{
		const ASpeakerArrangement& mine = getInputBus (bus)->getArrangement ();
		KpxConnectionArrangement* theirs = wrappedOperator->getInputBus (bus);
		float* const* table = wrappedOperator->getInputs (bus);
		float** own = (*currentInputs)[bus];
		for (int32 i = 0; own && i < mine.countSpeakers (); i++)
		{
			// Matched by speaker and not by index, since the constructor may have reordered the
			// first bus. A speaker the wrapped operator lacks gets -1, reads the silence buffer
			// and counts as not live.
			int32 index = theirs && table ? theirs->getArrangement ().indexOfSpeaker (mine.getSpeakerType (i)) : -1;
			own[i] = index >= 0 ? table[index] : silence;
			inputLive[bus][i] = index >= 0 && wrappedOperator->getInputLiveAt (bus, index) ? 1 : 0;
		}
	}
	for (int32 bus = 0; bus < countOutputBuses (); bus++)
	{
		const ASpeakerArrangement& mine = getOutputBus (bus)->getArrangement ();
		KpxConnectionArrangement* theirs = wrappedOperator->getOutputBus (bus);
		float* const* table = wrappedOperator->getOutputs (bus);
		float** own = (*currentOutputs)[bus];
		for (int32 i = 0; own && i < mine.countSpeakers (); i++)
		{
			int32 index = theirs && table ? theirs->getArrangement ().indexOfSpeaker (mine.getSpeakerType (i)) : -1;
			// An output without a counterpart points at the spare buffer and is marked unwanted,
			// so process passes over it.
			own[i] = index >= 0 ? table[index] : spare;
			outputWanted[bus][i] = index >= 0 && wrappedOperator->getOutputWantedAt (bus, index) ? 1 : 0;
		}
	}
	// 2. One scratch buffer per common channel that does not work in place.
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	scratch.clear ();
	// Counts channels regardless of their live and wanted flags, so there are at least as many
	// entries as process has copies to make.
	for (int32 k = 0; in && out && k < commonChannelCount; k++)
		if (out[k] != in[k])
			scratch.push_back (pool ? pool->takeBuffer () : spare);
	// 3. The delay runs in place on my input.
	if (bypassDelay && in)
	{
		KpxOpDelay* delay = bypassDelay;
		delay->selectCurrentTables ();
		const ASpeakerArrangement& shared = delay->getInputBus (0)->getArrangement ();
		const ASpeakerArrangement& mine = getInputBus (0)->getArrangement ();
		float** delayIn = (*delay->currentInputs)[0];
		float** delayOut = (*delay->currentOutputs)[0];
		for (int32 j = 0; delayIn && delayOut && j < shared.countSpeakers (); j++)
		{
			int32 i = mine.indexOfSpeaker (shared.getSpeakerType (j));
			bool live = i >= 0 && inputLive[0][i];
			// With one buffer for both sides, process finds the delayed samples in its own input
			// afterwards. A channel that is not live is marked unwanted too: the delay then writes
			// nothing and only marks its line stale.
			delayIn[j] = delayOut[j] = i >= 0 ? in[i] : spare;
			delay->inputLive[0][j] = live ? 1 : 0;
			delay->outputWanted[0][j] = live ? 1 : 0;
		}
	}
	return true;
}

// The delay has to run first, since it rewrites the live inputs in place and the copies below must
// take the delayed samples. Outputs that have no input to pass on are cleared after that.
bool KpxOpBypass::process ()
{
	if (bypassDelay)
		bypassDelay->process ();
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	if (in && out && !scratch.empty ())
	{
		// Through scratch buffers: an output may be the buffer another
		// channel's input still needs.
		size_t next = 0;
		// Takes all inputs before any output is written. If channel 0 goes from buffer A to B and
		// channel 1 from B to A, a direct copy into B would destroy channel 1's input; here both
		// are saved first.
		for (int32 j = 0; j < commonChannelCount && next < scratch.size (); j++)
			if (in[j] != out[j] && getOutputWantedAt (0, j) && getInputLiveAt (0, j))
				primitives->copySamples (blockSize, in[j], scratch[next++]);
		next = 0;
		// Has to pick the live, wanted channels that are not in place in the same order as the
		// loop above, because next alone ties a scratch buffer to its channel.
		for (int32 k = 0; k < commonChannelCount; k++)
		{
			if (out[k] == in[k] || !getOutputWantedAt (0, k))
				continue;
			if (getInputLiveAt (0, k) && next < scratch.size ())
				primitives->copySamples (blockSize, scratch[next++], out[k]);
			else
				primitives->fillAlternating (blockSize, out[k], 0.f);
		}
	}
	// Channels from commonChannelCount on have no input speaker to pass through.
	for (int32 i = commonChannelCount; out && i < outputChannels; i++)
		if (getOutputWantedAt (0, i))
			primitives->fillAlternating (blockSize, out[i], 0.f);
	// Only the first bus passes audio; wanted channels of the other output buses get silence.
	for (int32 bus = 1; bus < countOutputBuses (); bus++)
	{
		float* const* table = getOutputs (bus);
		for (int32 i = 0; table && i < getOutputBus (bus)->countSpeakers (); i++)
			if (getOutputWantedAt (bus, i))
				primitives->fillAlternating (blockSize, table[i], 0.f);
	}
	return true;
}
