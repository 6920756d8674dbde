#include "devices/ports/vportmap.h"

#include "core/iptr.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32> portsOf (const VPortMap& map)
{
	std::vector<int32> ports;
	for (int32 i = 0; i < map.getCount (); i++)
		ports.push_back (map.getPort (i));
	return ports;
}

} // namespace

TEST (PortMap, StoredCountsAreBoundedAndMissingPortsKeepTheirNumbers)
{
	VPortMap fresh;
	EXPECT_EQ (portsOf (fresh), (std::vector<int32> {0, 1}));
	auto stored = adoptPtr (new FAttributes);
	ASSERT_TRUE (fresh.storeAttributes (*stored));
	VPortMap back;
	EXPECT_TRUE (back.loadAttributes (*stored));
	EXPECT_EQ (portsOf (back), (std::vector<int32> {0, 1}));

	struct Case
	{
		int64 count;
		std::vector<int64> listed;
		std::vector<int32> loaded;
	};
	const Case cases[] = {
	    {3, {7, 9}, {7, 9, 2}},           // two of three listed: the third keeps its number
	    {5, {4}, {4, 1, 2, 3, 4}},         // the list does not start over past its end
	    {0, {1, 2}, {}},                   // no ports
	    {-3, {1}, {}},                     // a negative count
	    {257, {1}, {}},                    // past the largest map
	    {0x100000002, {5, 6}, {}},         // never narrowed into range
	    {256, {}, {}},                     // the largest map, nothing listed
	};
	for (const Case& c : cases)
	{
		auto set = adoptPtr (new FAttributes);
		set->setInt ("NumPorts", c.count);
		for (int64 port : c.listed)
			set->addInt ("Ports", port);
		VPortMap map;
		EXPECT_TRUE (map.loadAttributes (*set)) << c.count;
		if (c.count == 256)
		{
			ASSERT_EQ (map.getCount (), 256);
			EXPECT_EQ (map.getPort (255), 255);
			EXPECT_EQ (map.getPort (256), -1);
			continue;
		}
		EXPECT_EQ (portsOf (map), c.loaded) << c.count;
	}
	// Cloning copies every entry.
	auto set = adoptPtr (new FAttributes);
	set->setInt ("NumPorts", 3);
	for (int64 port : {11, 12, 13})
		set->addInt ("Ports", port);
	VPortMap map;
	map.loadAttributes (*set);
	IPtr<CmObject> copy = adoptPtr (map.clone ());
	auto* cloned = FCast<VPortMap> (copy.get ());
	ASSERT_NE (cloned, nullptr);
	EXPECT_EQ (portsOf (*cloned), (std::vector<int32> {11, 12, 13}));
}
