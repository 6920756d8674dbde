// The built-in panner's stored record (a channel's panner state in a project
// or preset, short records of older versions included) read from crafted
// bytes: restored into an initialized panner, stored again and read back
// (the second store must equal the first), then one block processed in the
// layouts a channel uses, so stored laws, modes and pans outside their ranges
// reach the gain code.
//
// Input: one mode byte (bits 0-1 choose the layout: mono to stereo, stereo,
// stereo to mono, six to one), then the record's bytes.
#include "fuzztarget.h"

#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "plugins/builtin/kpxplugpanner.h"
#include "storage/fmemorystream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pannerstate_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	{
		auto panner = IPtr<Kpx::KpxPlugPanner>::adopt (new Kpx::KpxPlugPanner);
		panner->initialize (nullptr);
		struct Layout
		{
			Kpx::SpeakerArrangement in, out;
		};
		const Layout layouts[4] = {{0x80000, 0x3}, {0x3, 0x3}, {0x3, 0x80000}, {0x3F, 0x80000}};
		Layout layout = layouts[data[0] & 3];
		panner->setBusArrangements (&layout.in, 1, &layout.out, 1);
		Kpx::ProcessSetup setup {0, 0, 64, 0, 48000.};
		panner->setupProcessing (setup);

		FMemoryStream in (const_cast<uint8_t*> (data + 1), (int64)size - 1);
		panner->setState (&in);
		FMemoryStream first, second;
		panner->getState (&first);
		first.rewind ();
		panner->setState (&first);
		panner->getState (&second);
		if (first.getSize () != second.getSize () ||
		    std::memcmp (first.getData (), second.getData (), (size_t)first.getSize ()) != 0)
			std::abort ();

		panner->setActive (true);
		const int32 inCount = Kpx::countSpeakers (layout.in), outCount = Kpx::countSpeakers (layout.out);
		std::vector<std::vector<float>> channels ((size_t)(inCount + outCount), std::vector<float> (64, 0.25f));
		std::vector<float*> inPointers, outPointers;
		for (int32 c = 0; c < inCount; c++)
			inPointers.push_back (channels[(size_t)c].data ());
		for (int32 c = 0; c < outCount; c++)
			outPointers.push_back (channels[(size_t)(inCount + c)].data ());
		Kpx::AudioBusBuffers inBus {}, outBus {};
		inBus.numChannels = inCount;
		inBus.channelBuffers32 = inPointers.data ();
		outBus.numChannels = outCount;
		outBus.channelBuffers32 = outPointers.data ();
		Kpx::ProcessData block {};
		block.numSamples = 64;
		block.numInputs = block.numOutputs = 1;
		block.inputs = &inBus;
		block.outputs = &outBus;
		panner->process (block);
		panner->process (block);
		panner->terminate ();
	}
	if (madePrimitives)
		stopPrimitiveModules ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const Kpx::PannerState states[] = {
	    {}, {0.25f, 0.75f, 3, 1, 0}, {0.f, 1.f, 4, 0, 1}, {1.f, 0.5f, 0, 2, 0}, {0.6f, 0.4f, 2, 1, 1}};
	uint8_t mode = 0;
	for (const Kpx::PannerState& state : states)
	{
		FMemoryStream stream;
		Kpx::writePannerState (&stream, state);
		vdfuzz::Bytes bytes {mode++};
		const uint8_t* record = (const uint8_t*)stream.getData ();
		bytes.insert (bytes.end (), record, record + stream.getSize ());
		seeds.push_back (bytes);
		// the shorter record of older versions: pan, pan2 and law only
		seeds.push_back (vdfuzz::Bytes (bytes.begin (), bytes.begin () + 13));
	}
}

} // namespace pannerstate_fuzz

VD_FUZZ_TARGET (pannerstate, pannerstate_fuzz::fuzzOne, pannerstate_fuzz::writeSeeds)
