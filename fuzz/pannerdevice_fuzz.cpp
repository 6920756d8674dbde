// The channel panner device's older binary form (a channel's panner in a
// project of the older generation) read from crafted bytes: loaded into a
// panner device that hosts the built-in panner, then laid out for a channel
// (which hands a kept surround state to the panner it loads), stored in the
// attribute form and restored into a second device, and one block processed.
// The built-in panner's classes are registered for the run when the start-up
// hooks have not done it, and taken out again.
//
// Input: one mode byte (bit 0 big-endian; bits 1-2 the layout: mono to
// stereo, stereo, stereo to 5.1, mono to mono), then the archive body.
#include "streaminput.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "objects/archivestring.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "plugins/builtin/kpxctrlpanner.h"
#include "plugins/builtin/kpxplugpanner.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace pannerdevice_fuzz {

ASpeakerArrangement fuzzPannerShape (int32 channels)
{
	return ASpeakerArrangement (channels == 1   ? ASpeakerArrangement::kMonoType
	                            : channels == 2 ? ASpeakerArrangement::kStereo
	                                            : ASpeakerArrangement::k51);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	KpxPannerClassesScope panners;
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	{
		vdfuzz::ModeStream in (data, size);
		static const int32 layouts[4][2] = {{1, 2}, {2, 2}, {2, 6}, {1, 1}};
		const int32* layout = layouts[(in.mode >> 1) & 3];
		auto panner = IPtr<KpxCtrlPanner>::adopt (new KpxCtrlPanner (true, false));
		{
			FSimpleArchive archive (&in.stream, false);
			panner->load (archive);
		}
		panner->setArrangements (fuzzPannerShape (layout[0]), fuzzPannerShape (layout[1]));
		FAttributes stored;
		panner->storeAttributes (stored);
		auto copy = IPtr<KpxCtrlPanner>::adopt (new KpxCtrlPanner (true, false));
		copy->restoreNodeAttributes (stored, 0);
		copy->setArrangements (fuzzPannerShape (layout[0]), fuzzPannerShape (layout[1]));
		if (copy->prepare (64, 48000.0))
		{
			std::vector<std::vector<float>> channels ((size_t)(layout[0] + layout[1]), std::vector<float> (64, 0.25f));
			std::vector<float*> inputs, outputs;
			for (int32 c = 0; c < layout[0]; c++)
				inputs.push_back (channels[(size_t)c].data ());
			for (int32 c = 0; c < layout[1]; c++)
				outputs.push_back (channels[(size_t)(layout[0] + c)].data ());
			copy->processBuffers (64, inputs.data (), layout[0], outputs.data (), layout[1], false);
		}
	}
	if (madePrimitives)
		stopPrimitiveModules ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	struct Seed
	{
		uint8_t mode;
		int32 version, stereoMode;
		float pan, pan2;
		bool withState;
		int32 bypass;
	};
	const Seed table[] = {
	    {0, 1, 2, 16383.5f, 16383.5f, false, 0},
	    {2, 2, 0, 0.f, 32767.f, false, 1},
	    {4, 2, 1, 8000.f, 24000.f, true, 0},
	    {5, 2, 2, 32767.f, 0.f, true, 1},
	    {6, 1, 2, 100.f, 200.f, false, 0},
	};
	for (const Seed& seed : table)
	{
		FMemoryStream body;
		body.byteOrder = (seed.mode & 1) ? kBigEndian : kLittleEndian;
		body.writeInt32 (seed.stereoMode);
		body.writeFloat (seed.pan);
		body.writeFloat (seed.pan2);
		body.writeInt16 (seed.withState ? 1 : 0);
		if (seed.withState)
		{
			// a class text of the older form, then a 20-byte panner record
			writeStringToStream (String ("X3000102030405060708090A0B0C0D0E0FSurround"), body);
			FMemoryStream record;
			Kpx::writePannerState (&record, {0.25f, 0.75f, 2, 0, 0});
			body.writeInt32 ((int32)record.getSize ());
			body.writeRaw (record.getData (), record.getSize ());
		}
		if (seed.version > 1)
			body.writeInt32 (seed.bypass);
		FMemoryStream all;
		vdfuzz::beginModeSeed (all, seed.mode);
		all.writeInt32 (seed.version);
		all.writeInt32 ((int32)body.getSize ());
		all.writeRaw (body.getData (), body.getSize ());
		const uint8_t* bytes = (const uint8_t*)all.getData ();
		seeds.emplace_back (bytes, bytes + all.getSize ());
	}
}

} // namespace pannerdevice_fuzz

VD_FUZZ_TARGET (pannerdevice, pannerdevice_fuzz::fuzzOne, pannerdevice_fuzz::writeSeeds)
