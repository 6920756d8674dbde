#include "net/nlocalnetworks.h"

#include "storage/syssocket.h"

#include <gtest/gtest.h>

namespace {

TEST (NLocalNetworks, FixedNetworksTakeTheirOwnAddressesOnly)
{
	NLocalNetworks networks ({"192.168.1.10/24", "10.0.0.7/32", "not/8", "1.2.3.4/33", "1.2.3.4/", "1.2.3.4"});
	const struct
	{
		const char* address;
		bool on;
	} cases[] = {
	    {"192.168.1.10", true}, {"192.168.1.0", true}, {"192.168.1.255", true}, {"192.168.2.1", false},
	    {"10.0.0.7", true},     {"10.0.0.8", false},   {"1.2.3.4", false},      {"127.0.0.1", false},
	    {"192.168.1", false},   {"", false},           {"192.168.1.10 ", false},
	};
	for (const auto& each : cases)
		EXPECT_EQ (networks.contains (each.address), each.on) << each.address;

	NLocalNetworks::Network network;
	EXPECT_TRUE (NLocalNetworks::parseNetwork ("0.0.0.0/0", network));
	EXPECT_EQ (network.netmask, 0u);
	ASSERT_TRUE (NLocalNetworks::parseNetwork ("172.16.5.4/12", network));
	EXPECT_EQ (network.netmask, 0xFFF00000u);
	EXPECT_TRUE (network.contains (0xAC1F0001u));  // 172.31.0.1
	EXPECT_FALSE (network.contains (0xAC200001u)); // 172.32.0.1
	for (const char* bad : {"1.2.3.4/320", "1.2.3.4/-1", "/8", "1.2.3.4/ 8", "300.1.1.1/8"})
		EXPECT_FALSE (NLocalNetworks::parseNetwork (bad, network)) << bad;

	NLocalNetworks none ({"garbage"}); // given, but none valid: nothing is on them
	EXPECT_FALSE (none.contains ("127.0.0.1"));
}

// An interface as the system reads it: across a point-to-point link the far
// end is on its network (the netmask there names the own address alone);
// every other address stays off it, the far end of another kind of
// interface too.
TEST (NLocalNetworks, APointToPointLinksFarEndIsOnItsNetwork)
{
	SysSocket::Network link;
	link.address = 0x7F000105u; // 127.0.1.5
	link.netmask = 0xFFFFFFFFu;
	link.peer = 0x7F000109u; // 127.0.1.9
	SysSocket::Network bare = link; // the same link without a netmask
	bare.netmask = 0;
	SysSocket::Network lan;
	lan.address = 0x7F000205u; // 127.0.2.5/24
	lan.netmask = 0xFFFFFF00u;
	const struct
	{
		const SysSocket::Network& found;
		uint32 address;
		bool on;
	} cases[] = {
	    {link, 0x7F000109u, true},  {link, 0x7F000105u, true},  {link, 0x7F00010Au, false},
	    {link, 0x7F000100u, false}, {bare, 0x7F000109u, true},  {bare, 0x7F000108u, false},
	    {lan, 0x7F0002FEu, true},   {lan, 0x7F000109u, false},
	};
	for (const auto& each : cases)
		EXPECT_EQ (NLocalNetworks::ofInterface (each.found).contains (each.address), each.on) << std::hex << each.address;
}

// The host's own networks, as its interfaces have them: the loopback's takes
// every 127.x.y.z (the tests' messengers), and each address a datagram lists
// lies on one of them.
TEST (NLocalNetworks, TheInterfacesNetworksIncludeTheLoopback)
{
	const int32 lookups = SysSocket::nameLookups ();
	NLocalNetworks networks;
	EXPECT_TRUE (networks.contains ("127.0.0.1"));
	EXPECT_TRUE (networks.contains ("127.45.3.9"));
	for (const std::string& address : NLocalNetworks::hostAddresses (16))
	{
		EXPECT_NE (address.rfind ("127.", 0), 0u) << address;
		EXPECT_TRUE (networks.contains (address)) << address;
	}
	EXPECT_LE ((int32)NLocalNetworks::hostAddresses (1).size (), 1);
	EXPECT_EQ (SysSocket::nameLookups (), lookups);
}

} // namespace
