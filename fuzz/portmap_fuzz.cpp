// Stored port maps read from crafted bytes: the attribute set of a
// "VPortMap" (the count and the list of ports), read, cloned and stored
// again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form under the root
// "PortMap", else the binary top-level set), then the set.
#include "attributesetinput.h"

#include "devices/ports/vportmap.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

#include <vector>

namespace portmap_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FAttributes set;
	vdfuzz::readModeSet (in, "PortMap", set);
	VPortMap map;
	map.loadAttributes (set);
	for (int32 i = 0; i <= map.getCount (); i++)
		map.getPort (i);
	IPtr<CmObject> copy = adoptPtr (map.clone ());
	FAttributes stored;
	map.storeAttributes (stored);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes set;
	set.setInt ("NumPorts", 4);
	for (int64 port : {3, 2, 1})
		set.addInt ("Ports", port);
	VPortMap map;
	map.loadAttributes (set);
	FAttributes stored;
	map.storeAttributes (stored);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "PortMap", stored));
}

} // namespace portmap_fuzz

VD_FUZZ_TARGET (portmap, portmap_fuzz::fuzzOne, portmap_fuzz::writeSeeds)
