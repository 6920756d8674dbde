// Stored custom parts from crafted bytes: a collection's attribute set
// ("numParts" and the list "parts" of part objects with "identifier" and
// "name"), in its XML or binary form, loaded into a collection that holds
// parts already, then copied, reordered and stored again. Loading takes no
// more parts than the list holds, whatever "numParts" says.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the
// bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/controls/ucustompart.h"

#include <cstdlib>

namespace customparts_fuzz {

constexpr const char8* kRoot = "CustomParts";

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kRoot, *stored);
	auto collection = adoptPtr (new CustomPartCollection);
	auto held = adoptPtr (new CustomPart (1, u"Held"));
	collection->insertPart (held.get (), -1);
	collection->loadAttributes (*stored);
	if (collection->countParts () > stored->countList ("parts"))
		std::abort ();
	for (int32 i = 0; i < collection->countParts (); i++)
		if (!collection->getPart (i))
			std::abort ();
	CustomPartCollection copy (*collection);
	if (copy.countParts () > 1)
		copy.movePart (copy.getPart (0), copy.countParts () - 1);
	collection->getIdentifiers ();
	FAttributes again;
	copy.storeAttributes (again);
	vdfuzz::exerciseSet (again);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	CustomPartCollection collection;
	for (int32 id : {3, 7, 12})
	{
		auto part = adoptPtr (new CustomPart (id, id == 7 ? u"Meter" : u"Tempo"));
		collection.insertPart (part.get (), -1);
	}
	FAttributes set;
	collection.storeAttributes (set);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, set));
	set.setInt ("numParts", 1000); // more than the list holds
	seeds.push_back (vdfuzz::modeSetSeed (2, kRoot, set));
}

} // namespace customparts_fuzz

VD_FUZZ_TARGET (customparts, customparts_fuzz::fuzzOne, customparts_fuzz::writeSeeds)
