/*
 * Builds, reuses and frees the bus records and channel lists that a process call reads. prepare
 * first compares the current records with the component's report and, when they match, only clears
 * the silence flags; otherwise it frees both directions and builds them again. Single small buses
 * use storage inside the holder and everything else comes from the heap, so build and free must
 * agree on which was used.
 */
#include "plugins/sdk/kpxhostbuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Kpx {

namespace {

// Counts a component reports are outside input: anything this large is a
// broken answer and is taken as no bus or no channel.
constexpr int32 kMaxBuses = 1024;
constexpr int32 kMaxChannels = 1024;

// 1024 is still accepted; 1025 or a negative answer becomes 0. Matching and building both use
// this, so a refused count does not cause a rebuild each time.
int32 checkedBusCount (IComponent& component, int32 direction)
{
	int32 count = component.getBusCount (kAudio, direction);
	return count > 0 && count <= kMaxBuses ? count : 0;
}

} // namespace

HostProcessBuffers::HostProcessBuffers ()
{
	// Clears only the process record. Null records and zero counts let free run on a holder that
	// was never prepared.
	std::memset (static_cast<ProcessData*> (this), 0, sizeof (ProcessData));
}

bool HostProcessBuffers::matchesComponent (IComponent& component, int32 bufferSamples, int32 sampleSizeKind)
{
	if (ownsSampleBuffers != (bufferSamples > 0))
		return false;
	if (symbolicSampleSize != sampleSizeKind)
		return false;
	// Must come before the loop, which indexes the records by these counts.
	if (checkedBusCount (component, kInput) != numInputs || checkedBusCount (component, kOutput) != numOutputs)
		return false;
	for (int32 direction = kInput; direction <= kOutput; direction++)
	{
		AudioBusBuffers* records = direction == kInput ? inputs : outputs;
		int32 count = direction == kInput ? numInputs : numOutputs;
		for (int32 i = 0; i < count; i++)
		{
			BusInfo info {};
			if (component.getBusInfo (kAudio, direction, i, info) != kResultOk)
				continue;
			// Same limit as in build: a bus claiming 2000 channels counts as 0 both times and so
			// still matches.
			int32 channels = info.channelCount > 0 && info.channelCount <= kMaxChannels ? info.channelCount : 0;
			if (channels != records[i].numChannels)
				return false;
		}
	}
	return true;
}

bool HostProcessBuffers::prepare (IComponent& component, int32 bufferSamples, int32 sampleSizeKind)
{
	if (matchesComponent (component, bufferSamples, sampleSizeKind))
	{
		for (int32 i = 0; i < numInputs; i++)
			inputs[i].silenceFlags = 0;
		for (int32 i = 0; i < numOutputs; i++)
			outputs[i].silenceFlags = 0;
		return true;
	}
	// Freeing comes first because it reads the old ownership flag; build then needs the new sample
	// size.
	free (kInput);
	free (kOutput);
	symbolicSampleSize = sampleSizeKind;
	ownsSampleBuffers = bufferSamples > 0;
	build (component, kInput, bufferSamples);
	build (component, kOutput, bufferSamples);
	return true;
}

void HostProcessBuffers::unprepare ()
{
	free (kInput);
	free (kOutput);
	ownsSampleBuffers = false;
}

void HostProcessBuffers::build (IComponent& component, int32 direction, int32 bufferSamples)
{
	// The records belong to the holder as soon as they exist, so that a
	// component call that fails half-way (or throws) leaves nothing behind
	// that unprepare does not free.
	AudioBusBuffers*& records = direction == kInput ? inputs : outputs;
	int32& count = direction == kInput ? numInputs : numOutputs;
	int32 wanted = checkedBusCount (component, direction);
	if (wanted <= 0)
		return;
	records = wanted == 1 ? &inlineBus[direction] : new AudioBusBuffers[wanted];
	// A bus skipped below keeps a null channel list, which free passes over.
	std::memset (static_cast<void*> (records), 0, sizeof (AudioBusBuffers) * wanted);
	count = wanted;
	for (int32 i = 0; i < wanted; i++)
	{
		BusInfo info {};
		if (component.getBusInfo (kAudio, direction, i, info) != kResultOk)
			continue;
		int32 channels = info.channelCount;
		if (channels <= 0 || channels > kMaxChannels)
			continue;
		void** pointers = inlineChannels[direction];
		// Only a lone bus may use the inline list, since several buses would share it. It is
		// cleared because old pointers may remain from an earlier build.
		if (records == &inlineBus[direction] && channels <= kInlineChannels)
			std::fill (pointers, pointers + kInlineChannels, nullptr);
		else
			pointers = new void*[channels] ();
		records[i].channelBuffers32 = reinterpret_cast<float**> (pointers);
		records[i].numChannels = channels;
		if (bufferSamples > 0)
		{
			// Widened before multiplying, so large counts do not overflow 32 bits; 512 doubles
			// give 4096 bytes.
			size_t bytes = (size_t)bufferSamples * (symbolicSampleSize == kSample64 ? 8 : 4);
			for (int32 c = 0; c < channels; c++)
				pointers[c] = std::calloc (1, bytes);
		}
	}
}

void HostProcessBuffers::free (int32 direction)
{
	AudioBusBuffers*& records = direction == kInput ? inputs : outputs;
	int32& count = direction == kInput ? numInputs : numOutputs;
	if (records)
	{
		for (int32 i = 0; i < count; i++)
		{
			auto** pointers = reinterpret_cast<void**> (records[i].channelBuffers32);
			if (!pointers)
				continue;
			// Pointers the holder does not own belong to the engine, so only their list is
			// dropped.
			if (ownsSampleBuffers)
				for (int32 c = 0; c < records[i].numChannels; c++)
					std::free (pointers[c]);
			if (pointers != inlineChannels[direction])
				delete[] pointers;
		}
		if (records != &inlineBus[direction])
			delete[] records;
	}
	// Makes a repeated free, such as unprepare followed by the destructor, do nothing.
	records = nullptr;
	count = 0;
}

} // namespace Kpx
