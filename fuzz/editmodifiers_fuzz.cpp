// The edit-modifier settings file from crafted bytes: the attribute form of
// the pool (root "EditModifiers", one nested set per modifier set, one text
// per action), in its XML or binary form, loaded into a pool of registered
// sets the way the preference page loads the file. Loading must never leave
// two actions of one set on the same keys, nor add sets or actions; the pool
// is then stored again and copied, as the page does.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "framework/commands/geditmodifiers.h"
#include "storage/fattributes.h"

#include <cstdlib>

namespace editmodifiers_fuzz {

constexpr const char8* kRoot = "EditModifiers";

/** A private pool holding sets as tool families register them. */
IPtr<GEditModifierPool> registeredPool ()
{
	auto pool = IPtr<GEditModifierPool>::adopt (new GEditModifierPool);
	auto* drag = new GEditModifiers (u"Drag & Drop");
	drag->setModifier ("Copy", 2);
	drag->setModifier ("Shared Copy", 3);
	drag->setModifier ("Constraint Direction", 4);
	pool->addModifiers (drag);
	auto* size = new GEditModifiers (u"Size Objects");
	size->setModifier ("Disable Snapping", 4);
	size->setModifier ("Repeat Event", 2);
	size->setModifier ("Time Stretch", 0);
	pool->addModifiers (size);
	return pool;
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	IPtr<GEditModifierPool> pool = registeredPool ();
	pool->loadAttributes (*stored);
	if (pool->countModifierSets () != 2)
		std::abort ();
	for (int32 i = 0; i < pool->countModifierSets (); i++)
	{
		GEditModifiers* set = pool->getModifiers (i);
		if (set->countModifiers () != 3 || set->hasDuplicateModifiers ())
			std::abort ();
		for (int32 a = 0; a < set->countModifiers (); a++)
			if (set->getModifierAt (a) < 0 || set->getModifierAt (a) > 15)
				std::abort ();
	}
	auto again = IPtr<FAttributes>::adopt (new FAttributes);
	pool->storeAttributes (*again);
	auto copy = IPtr<GEditModifierPool>::adopt (new GEditModifierPool (*pool));
	copy->loadAttributes (*again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	IPtr<GEditModifierPool> pool = registeredPool ();
	pool->findModifiers (u"Drag & Drop")->setModifier ("Copy", 8);
	pool->findModifiers (u"Size Objects")->setModifier ("Time Stretch", 5);
	for (uint8_t mode : {0, 1, 2})
	{
		auto form = IPtr<FAttributes>::adopt (new FAttributes);
		pool->storeAttributes (*form);
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, *form));
	}
}

} // namespace editmodifiers_fuzz

VD_FUZZ_TARGET (editmodifiers, editmodifiers_fuzz::fuzzOne, editmodifiers_fuzz::writeSeeds)
