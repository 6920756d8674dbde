// The settings file ("Defaults") as a whole: crafted bytes read as the pool
// reads its file into a pool of its own (never the process-wide one), then
// used as the program does (the network messaging choice, a text, an
// object), written again and read back.
//
// Input: the shared mode layout (bit 0 big-endian, bit 1 the XML form under
// the root "Defaults", else the binary top-level set).
#include "attributesetinput.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

namespace defaultpool_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, FDefaultPool::kRootName, *stored);
	FDefaultPool pool;
	pool.loadAttributes (*stored);
	// What a start reads of it: the kept network choice, a text, an object.
	if (FDefaults* group = pool.findGroup ("GApplication", 0, false))
	{
		int32 chosen = 0;
		group->getInt ("Network Messaging", chosen);
		(void)group->getString8 ("Language");
		(void)group->getStringValue ("Last Project");
		(void)group->getObject ("Window", "FAttributes");
	}
	// Written again and read back: no group more than the pool held.
	FAttributes again;
	pool.storeAttributes (again);
	FDefaultPool back;
	back.loadAttributes (again);
	if (back.countGroups () > pool.countGroups ())
		std::abort ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FDefaultPool pool;
	if (FDefaults* group = pool.findGroup ("GApplication", 0, true))
	{
		group->setInt ("Network Messaging", 1);
		group->setString8 ("Language", "us");
		group->setString ("Last Project", u"/home/user/Gig/Gig.vxpr");
		group->setFloat ("Auto Save Interval", 900000.);
	}
	if (FDefaults* group = pool.findGroup ("Morrowlex", 2, true))
		group->setObject ("Window", new FAttributes);
	FAttributes set;
	pool.storeAttributes (set);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, FDefaultPool::kRootName, set));
}

} // namespace defaultpool_fuzz

VD_FUZZ_TARGET (defaultpool, defaultpool_fuzz::fuzzOne, defaultpool_fuzz::writeSeeds)
