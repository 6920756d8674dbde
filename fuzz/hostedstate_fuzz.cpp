// Stored hosted-processor sets (a plug-in slot's state in a project, mixer
// settings or a device preset) read from crafted bytes: the binary attribute
// set restored into a hosted processor, which hosts the missing-plug-in
// placeholder for the unknown class it names (arrangements, event bus
// names, component and controller state, edits stored beside it) or keeps
// the unloaded form, then
// stored again, suspended and resumed, as the program does on save and
// reload. The placeholder classes registered for an input are taken out of
// the registry again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 an instrument slot, bit 2
// read straight from the bytes first, readStoredEntries, with the seeds'
// class known), then the set's bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "components/fcomponentregistry.h"
#include "core/fstring.h"
#include "objects/cmuid.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <algorithm>
#include <vector>

namespace hostedstate_fuzz {

constexpr FUID fuzzHostedClass {0x0F0E0D0C, 0x0B0A0908, 0x07060504, 0x03020100};

/** Every class ID the registry holds, to take out what an input added. */
std::vector<FUID> fuzzHostedClassIds ()
{
	std::vector<FUID> ids;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	for (int32 i = 0; i < registry->countDescriptions (); i++)
		ids.push_back (registry->getDescription (i)->getClassId ());
	return ids;
}

void fuzzHostedRemoveAdded (const std::vector<FUID>& before)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	for (int32 i = 0; i < registry->countDescriptions ();)
	{
		FComponentDescription* description = registry->getDescription (i);
		bool known = false;
		for (const FUID& id : before)
			known = known || id == description->getClassId ();
		if (known || !isMissingPluginDescription (description))
		{
			i++;
			continue;
		}
		FUID id = description->getClassId ();
		registry->removeById (id.toTUID ());
	}
	if (std::find (before.begin (), before.end (), Kpx::kMissingControllerClassId) == before.end ())
		while (registry->findById (Kpx::kMissingControllerClassId.toTUID ()))
			registry->removeById (Kpx::kMissingControllerClassId.toTUID ());
}

int fuzzOne (const uint8_t* data, size_t size)
{
	std::vector<FUID> before = fuzzHostedClassIds ();
	{
		vdfuzz::ModeStream in (data, size);
		auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		device->setSlotKind ((in.mode & 2) ? KpxCtrlEffect::kInstrumentKind : KpxCtrlEffect::kDefaultKind);
		bool straight = false;
		if (in.mode & 4)
		{
			// Read straight from the bytes, as a channel's stage reads its
			// settings in a project; the class the seeds name is known.
			registerMissingPluginClass (String ("Fuzz Plug"), fuzzHostedClass, false);
			FAttributeReader reader (static_cast<const uint8*> (in.stream.getData ()), in.stream.getSize (),
			                         in.stream.swapsBytes ());
			straight = device->readStoredEntries (reader);
		}
		if (!straight)
		{
			auto set = IPtr<FAttributes>::adopt (new FAttributes);
			{
				FNewArchive embedding (&in.stream, false);
				FBinArchive reader (&in.stream, FBinArchive::kRead, &embedding);
				reader.readTopLevelSet (*set);
			}
			device->restoreNodeAttributes (*set, 0);
		}
		FAttributes stored;
		device->storeAttributes (stored);
		FMemoryStream bytes;
		FBinArchive (&bytes, FBinArchive::kWrite, nullptr).writeSet (stored);
		if (device->isPluginLoaded ())
		{
			device->prepareProcessing (16, 44100.0);
			std::vector<float> buffer (16, 0.5f);
			float* table[1] = {buffer.data ()};
			device->processBuffers (16, table, 1, table, 1, false);
			device->stopProcessing ();
		}
		device->suspendPlugin ();
		device->resumePlugin ();
	}
	fuzzHostedRemoveAdded (before);
	return 0;
}

void fuzzHostedSeed (FAttributes& set, uint8_t mode, std::vector<vdfuzz::Bytes>& seeds)
{
	FMemoryStream stream;
	vdfuzz::beginModeSeed (stream, mode);
	FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (set);
	seeds.push_back (vdfuzz::bytesOf (stream));
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	std::vector<FUID> before = fuzzHostedClassIds ();
	registerMissingPluginClass (String ("Fuzz Plug"), fuzzHostedClass, false);
	{
		auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		if (device->loadPlugin (fuzzHostedClass, nullptr))
		{
			FMemoryStream state;
			state.writeRaw ("kept component state", 20);
			device->restoreComponentState (&state);
			FAttributes loaded;
			device->storeAttributes (loaded);
			fuzzHostedSeed (loaded, 0, seeds);
			fuzzHostedSeed (loaded, 4, seeds);
			fuzzHostedSeed (loaded, 5, seeds);
			// Edits stored beside the state: IDs in and out of range.
			auto* edits = new FAttributes;
			edits->setFloat ("0", 0.5);
			edits->setFloat ("4294967295", 2.0);
			edits->setFloat ("-1", 0.25);
			FAttributes withEdits (loaded);
			withEdits.setObject ("Unsent Edits", edits, true);
			fuzzHostedSeed (withEdits, 0, seeds);
			device->suspendPlugin ();
			FAttributes unloaded;
			device->storeAttributes (unloaded);
			fuzzHostedSeed (unloaded, 0, seeds);
		}
		FAttributes bare;
		auto empty = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
		empty->storeAttributes (bare);
		fuzzHostedSeed (bare, 2, seeds);
	}
	fuzzHostedRemoveAdded (before);
}

} // namespace hostedstate_fuzz

VD_FUZZ_TARGET (hostedstate, hostedstate_fuzz::fuzzOne, hostedstate_fuzz::writeSeeds)
