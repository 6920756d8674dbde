// Preference presets (the "Configurations" presets of the preferences): the
// preset form of the whole preference manager from crafted bytes, in its XML
// or binary form, loaded as a preset loads it (into every preference whose
// full key it holds, into the editor values while the preferences window
// shows them), stored again (all rows or only the marked ones) and walked.
// A stored number must never leave its value's range.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// preferences window open, bit 3 store marked rows only), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "framework/tree/gtree.h"
#include "storage/fattributes.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <atomic>
#include <cstdlib>
#include <vector>

namespace preferencepresets_fuzz {

constexpr const char8* kPresetRoot = "Configurations";

/** A manager of its own with one preference of each stored kind, in two
 * folders (commands in a command manager of its own). */
struct PresetScene
{
	GCommandManager commands;
	GCommandManager* previousCommands = GCommandManager::setInstance (&commands);
	IPtr<GPreferenceManager> manager = IPtr<GPreferenceManager>::adopt (new GPreferenceManager);
	std::atomic<bool> flag {false};
	PresetScene ()
	{
		manager->setCommandsEnabled (true);
		const char16* audio[] = {u"Audio", nullptr};
		const char16* view[] = {u"View", u"Grid", nullptr};
		auto keyed = [] (GPreference* preference, const char8* key) {
			preference->setKeyInDefaultSection (key);
			return preference;
		};
		auto* list = new UStringListValue;
		list->appendString (u"One");
		list->appendString (u"Two");
		manager->addPreference (keyed (new GPreferenceValue (GPreferenceValue::kOptionMenu, u"Mode", list), "Mode"), audio);
		manager->addPreference (keyed (new GPreferenceValue (GPreferenceValue::kNumberBox, u"Delay", new UIntValue (0, 500)), "Delay"),
		                        audio);
		manager->addPreference (
		    keyed (new GPreferenceValue (GPreferenceValue::kSlider, u"Gain", new UFloatValue (-1.f, 1.f)), "Gain"), view);
		manager->addPreference (keyed (new GPreferenceValue (GPreferenceValue::kTextField, u"Name", nullptr), "Name"), view);
		manager->addPreference (keyed (new GPrefBoolValue (u"Snap", &flag), "Snap"), view);
		manager->findPath (view, false)->setFlag (GTreeEntry::kMarked, true);
	}
	~PresetScene ()
	{
		manager->setCommandsEnabled (false);
		manager = nullptr;
		GCommandManager::setInstance (previousCommands);
	}
};

void checkRanges (GPreferenceManager& manager)
{
	for (int32 i = 0; i < manager.countPreferences (); i++)
	{
		auto* preference = FCast<GPreferenceValue> (manager.getPreference (i));
		UValue* value = preference ? preference->getValue () : nullptr;
		if (!value)
			continue;
		if (auto* number = dynamic_cast<UFloatValue*> (value))
		{
			if (number->getFloat () < number->getFloatMin () || number->getFloat () > number->getFloatMax ())
				std::abort (); // a stored number left the range
		}
		else if (value->getValue () < value->getMin () || value->getValue () > value->getMax ())
			std::abort (); // a stored number left the range
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kPresetRoot, *stored);
	PresetScene scene;
	GPreferenceManager& manager = *scene.manager;
	const bool windowOpen = (in.mode & 4) != 0;
	if (windowOpen)
		for (int32 i = 0; i < manager.countPreferences (); i++)
			if (auto* preference = FCast<GPreferenceValue> (manager.getPreference (i)))
				preference->createEditorValue ();
	manager.loadAttributes (*stored);
	if (windowOpen)
		for (int32 i = 0; i < manager.countPreferences (); i++)
		{
			manager.getPreference (i)->apply ();
			manager.getPreference (i)->releaseView ();
		}
	checkRanges (manager);
	manager.setStoreMarkedOnly ((in.mode & 8) != 0);
	FAttributes again;
	manager.storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	PresetScene scene;
	for (bool marked : {false, true})
	{
		scene.manager->setStoreMarkedOnly (marked);
		FAttributes set;
		scene.manager->storeAttributes (set);
		for (uint8_t mode : {0, 1, 2, 4, 8})
			seeds.push_back (vdfuzz::modeSetSeed (mode, kPresetRoot, set));
	}
}

} // namespace preferencepresets_fuzz

VD_FUZZ_TARGET (preferencepresets, preferencepresets_fuzz::fuzzOne, preferencepresets_fuzz::writeSeeds)
