// The mix-convert controller's stored state read from crafted bytes: the
// attribute form a project or the control-room preset keeps ("Preset
// Count", "Preset Name", "Preset Attributes" with the converter's slot
// states), read as a binary or XML set, or (bit 2) the older binary block,
// into a controller driving a converter. The converter is the missing-
// plug-in placeholder registered under the mix converter's class ID for the
// input (it keeps any state it is handed), so the slot states reach a hosted
// processor as they would the real one. The controller then stores itself,
// captures and applies every slot and is copied. The placeholder and the
// downmix presets the input added are taken out again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// older block), then the bytes.
#include "attributesetinput.h"

#include "controlroom/mixconvertcontroller.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/iptr.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxinterfaces.h"
#include "storage/fsimplearchive.h"

#include <vector>

namespace mixconvertstate_fuzz {

/** Whether the registry holds a class of the ID. */
bool mixConvertFuzzKnows (const FUID& id)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	for (int32 i = 0; i < registry->countDescriptions (); i++)
		if (registry->getDescription (i)->getClassId () == id)
			return true;
	return false;
}

/** The placeholder converter and the downmix preset list, put back after. */
struct ConverterScene
{
	FPresetList* presets = FPresetPool::instance ().getList (
	    String (MixConvertController::kPresetList).text16 (), 1, nullptr);
	const int32 presetCount = presets ? presets->countPresets (false) : 0;
	const bool converterKnown = mixConvertFuzzKnows (Kpx::kMixConverterClassId);
	const bool controllerKnown = mixConvertFuzzKnows (Kpx::kMissingControllerClassId);
	const bool registered =
	    converterKnown || registerMissingPluginClass (String ("Mix Converter"), Kpx::kMixConverterClassId, false);
	IPtr<KpxCtrlInternalEffect> effect = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect (nullptr));
	IPtr<MixConvertController> controller = IPtr<MixConvertController>::adopt (new MixConvertController);

	ConverterScene ()
	{
		if (effect->loadPlugin (Kpx::kMixConverterClassId, nullptr) && effect->getInstance ())
		{
			ASpeakerArrangement shape (ASpeakerArrangement::k51);
			effect->getInstance ()->setBusArrangement (shape, shape);
			if (effect->getProcessOperator ())
				effect->getProcessOperator ()->applyArrangements (shape, shape);
		}
		controller->setEffect (effect.get ());
	}
	~ConverterScene ()
	{
		controller->setEffect (nullptr);
		controller = nullptr;
		effect->unloadPlugin ();
		effect = nullptr;
		if (!converterKnown)
			FComponentRegistry::instance ()->removeById (Kpx::kMixConverterClassId.toTUID ());
		if (!controllerKnown)
			FComponentRegistry::instance ()->removeById (Kpx::kMissingControllerClassId.toTUID ());
		while (presets && presets->countPresets (false) > presetCount)
			presets->removePreset (presets->countPresets (false) - 1);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	ConverterScene scene;
	MixConvertController& controller = *scene.controller;
	if (in.mode & 4)
	{
		FSimpleArchive archive (&in.stream, false);
		ASpeakerArrangement reference (ASpeakerArrangement::kStereo);
		controller.readLegacyPresets (archive, &reference);
	}
	else
	{
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		vdfuzz::readModeSet (in, "MixConvert", *set);
		controller.loadAttributes (*set);
	}
	FAttributes stored;
	controller.storeAttributes (stored);
	for (int32 i = 0; i < MixConvertController::kSlots; i++)
	{
		controller.captureSlot (i);
		controller.applySlot (i);
	}
	auto copy = IPtr<CmObject>::adopt (controller.clone ());
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	ConverterScene scene;
	scene.controller->selectPresetsForType (ASpeakerArrangement::k51, true);
	FAttributes form;
	scene.controller->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "MixConvert", form));
	// The older block: unused word, size, then bytes the reader skips.
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		stream.writeInt32 (0);
		stream.writeInt32 (8);
		stream.writeInt32 (1);
		stream.writeInt32 (2);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace mixconvertstate_fuzz

VD_FUZZ_TARGET (mixconvertstate, mixconvertstate_fuzz::fuzzOne, mixconvertstate_fuzz::writeSeeds)
