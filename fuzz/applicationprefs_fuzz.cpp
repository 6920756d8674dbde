// Stored sets of the application's "General" preferences from crafted bytes:
// the preset form of each preference (the value's attribute form) in its XML
// or binary form, loaded as a preset loads it (into the program's value, or
// into the editor value while the preferences window shows it), applied and
// stored again. A stored number must never leave its value's range.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form, bit 2 the
// preferences window open), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "app/application/psequencerapplication.h"
#include "core/iptr.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/preferences/gpreference.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"
#include "values/ufloatvalue.h"
#include "values/uvalue.h"

#include <vector>

#include <cstdlib>

namespace applicationprefs_fuzz {

constexpr const char8* kPreferenceRoot = "Preference";

/** The five preferences in a manager of their own (commands in a command
 * manager of their own); both taken back afterwards. */
struct PreferenceScene
{
	GCommandManager commands;
	GCommandManager* previousCommands = GCommandManager::setInstance (&commands);
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	const bool runSetup = PSequencerApplication::runSetupOnCreateProject ().load ();
	PreferenceScene () { PSequencerApplication::registerApplicationCommands (); }
	~PreferenceScene ()
	{
		PSequencerApplication::runSetupOnCreateProject () = runSetup;
		GPreferenceManager::install (previous);
		GCommandManager::setInstance (previousCommands);
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kPreferenceRoot, *stored);
	PreferenceScene scene;
	std::vector<int32> rangeMin, rangeMax;
	for (int32 i = 0; i < scene.manager.countPreferences (); i++)
	{
		auto* preference = FCast<GPreferenceValue> (scene.manager.getPreference (i));
		rangeMin.push_back (preference && preference->getValue () ? preference->getValue ()->getMin () : 0);
		rangeMax.push_back (preference && preference->getValue () ? preference->getValue ()->getMax () : 0);
	}
	for (int32 i = 0; i < scene.manager.countPreferences (); i++)
	{
		auto* preference = FCast<GPreferenceValue> (scene.manager.getPreference (i));
		if (!preference)
			continue;
		const bool windowOpen = (in.mode & 4) != 0;
		if (windowOpen)
			preference->createEditorValue ();
		preference->loadAttributes (*stored);
		if (windowOpen)
		{
			preference->apply ();
			preference->releaseView ();
		}
		UValue* value = preference->getValue ();
		if (auto* number = dynamic_cast<UFloatValue*> (value))
		{
			if (number->getFloat () < number->getFloatMin () || number->getFloat () > number->getFloatMax ())
				std::abort (); // a stored number left the range
		}
		else if (value && (value->getValue () < value->getMin () || value->getValue () > value->getMax () ||
		                   value->getMin () != rangeMin[i] || value->getMax () != rangeMax[i]))
			std::abort (); // a stored number left the range, or the range changed
		FAttributes again;
		preference->storeAttributes (again);
		vdfuzz::exerciseSet (again);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	PreferenceScene scene;
	for (int32 i = 0; i < scene.manager.countPreferences (); i++)
	{
		FAttributes set;
		scene.manager.getPreference (i)->storeAttributes (set);
		for (uint8_t mode : {0, 1, 2, 4})
		{
			seeds.push_back (vdfuzz::modeSetSeed (mode, kPreferenceRoot, set));
		}
	}
}

} // namespace applicationprefs_fuzz

VD_FUZZ_TARGET (applicationprefs, applicationprefs_fuzz::fuzzOne, applicationprefs_fuzz::writeSeeds)
