// The stored state of our channel processors (plugins/channelfx/) read from
// crafted bytes: each class of the module takes the bytes as its state
// (component and controller face), writes it again and works a block.
//
// Input: one byte choosing the class (modulo three), then the state.
#include "fuzztarget.h"

#include "plugins/sdk/kpxinterfaces.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Each run builds one plug-in component through the module factory, feeds it the input as state,
// then exercises it in the order a host might: state in, parameters read, state out, one audio
// block. The in-memory stream carries the bytes both ways, and each object obtained is released in
// the function that got it. The seed writer uses the same factory and stream to capture default
// states, so its seeds have the layout the run expects.
extern "C" IModuleFactory* GetPluginFactory ();

namespace channelfxstate_fuzz {

/** A stream over bytes: reads from them, writes into a vector. */
class ByteStream : public IBStream
{
public:
	ByteStream (const uint8_t* data, size_t size) : data (data), size (size) {}
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The streams live on the stack, so the count is constant and a release never deletes one.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	// Copies at most what is left and still reports success at the end, so a short read shows only
	// in bytesRead. With 10 bytes, position 8 and count 4, it delivers 2; the next read delivers
	// 0.
	tresult read (void* buffer, int32 count, int32* bytesRead) override
	{
		// position never passes size, so the unsigned subtraction cannot wrap; a zero or negative
		// count reads nothing.
		const size_t n = count > 0 ? std::min (size - position, size_t (count)) : 0;
		if (n > 0)
			std::memcpy (buffer, data + position, n);
		position += n;
		if (bytesRead)
			*bytesRead = int32 (n);
		return kResultOk;
	}
	tresult write (const void* buffer, int32 count, int32* bytesWritten) override
	{
		const auto* bytes = static_cast<const uint8_t*> (buffer);
		if (count > 0)
			written.insert (written.end (), bytes, bytes + count);
		if (bytesWritten)
			*bytesWritten = count > 0 ? count : 0;
		return kResultOk;
	}
	// State can only be read front to back.
	tresult seek (int64, int32, int64*) override { return kNotImplemented; }
	tresult tell (int64* at) override
	{
		if (at)
			*at = int64 (position);
		return kResultOk;
	}
	std::vector<uint8_t> written;

private:
	const uint8_t* data;
	size_t size;
	size_t position = 0;
};

// The order is part of the input format: a first byte of 4 picks index 1, the input filter.
// Reordering changes what existing inputs mean.
const FUID* const kClasses[3] = {&Kpx::kChannelEqClassId, &Kpx::kInputFilterClassId, &Kpx::kChannelCompressorClassId};

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	IModuleFactory* factory = GetPluginFactory ();
	Kpx::IComponent* component = nullptr;
	factory->createInstance (reinterpret_cast<const char*> (kClasses[data[0] % 3]->toTUID ()),
	                         reinterpret_cast<const char*> (Kpx::IComponent::iid.toTUID ()),
	                         reinterpret_cast<void**> (&component));
	factory->release ();
	if (!component)
		return 0;
	// A one-byte input gives an empty state.
	ByteStream state (data + 1, size - 1);
	component->setState (&state);
	Kpx::IEditController* controller = nullptr;
	if (component->queryInterface (Kpx::IEditController::iid.toTUID (), reinterpret_cast<void**> (&controller)) ==
	    kResultOk)
	{
		// A fresh stream is needed because setState may have advanced the first one.
		ByteStream again (data + 1, size - 1);
		controller->setComponentState (&again);
		for (int32 i = 0; i < controller->getParameterCount (); i++)
		{
			Kpx::ParameterInfo info {};
			controller->getParameterInfo (i, info);
			Kpx::String128 text {};
			controller->getParamStringByValue (info.id, controller->getParamNormalized (info.id), text);
		}
		controller->release ();
	}
	// No source bytes: this stream only collects what getState writes.
	ByteStream out (nullptr, 0);
	component->getState (&out);
	Kpx::IAudioProcessor* processor = nullptr;
	if (component->queryInterface (Kpx::IAudioProcessor::iid.toTUID (), reinterpret_cast<void**> (&processor)) ==
	    kResultOk)
	{
		float samples[2][32] = {};
		// A single impulse in the first channel; all other samples are silent.
		samples[0][0] = 1.f;
		float* channels[2] = {samples[0], samples[1]};
		Kpx::AudioBusBuffers in {2, 0, {channels}};
		// Both buses point at the same buffers, so the block is processed in place.
		Kpx::AudioBusBuffers outBus {2, 0, {channels}};
		Kpx::ProcessData block {};
		block.numSamples = 32;
		block.numInputs = block.numOutputs = 1;
		block.inputs = &in;
		block.outputs = &outBus;
		processor->process (block);
		processor->release ();
	}
	component->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Each class's own state as it writes it.
	for (uint8_t kind = 0; kind < 3; kind++)
	{
		IModuleFactory* factory = GetPluginFactory ();
		Kpx::IComponent* component = nullptr;
		factory->createInstance (reinterpret_cast<const char*> (kClasses[kind]->toTUID ()),
		                         reinterpret_cast<const char*> (Kpx::IComponent::iid.toTUID ()),
		                         reinterpret_cast<void**> (&component));
		factory->release ();
		if (!component)
			continue;
		ByteStream out (nullptr, 0);
		component->getState (&out);
		component->release ();
		// kind is below 3, so the modulo in fuzzOne selects the class that wrote this state.
		vdfuzz::Bytes seed {kind};
		seed.insert (seed.end (), out.written.begin (), out.written.end ());
		seeds.push_back (seed);
	}
}

} // namespace channelfxstate_fuzz

VD_FUZZ_TARGET (channelfxstate, channelfxstate_fuzz::fuzzOne, channelfxstate_fuzz::writeSeeds)
