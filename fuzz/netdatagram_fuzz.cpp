// The discovery datagram reader: crafted bytes as one datagram, read as the
// broadcast receiver reads them, then what was read written again and read
// back the same; each listed address checked against a network as the
// messenger checks a source (the address as the reader parsed it).
#include "fuzztarget.h"

#include "net/netwire.h"
#include "net/nlocalnetworks.h"

#include <string>

namespace netdatagram_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	// The receiver's buffer cuts a longer datagram.
	const int64 count = (int64)std::min<size_t> (size, NetWire::kDatagramBuffer);
	NetWire::Announcement said;
	if (!NetWire::readDatagram (data, count, said))
		return 0;
	if (said.port == 0 || said.hostName.empty () || (int32)said.addresses.size () > NetWire::kMaxAddresses)
		__builtin_trap ();
	NLocalNetworks tenNet ({"10.0.0.0/8"});
	for (const std::string& address : said.addresses)
	{
		uint32 value = 0;
		if (!NetWire::parseDottedAddress (address, value) || tenNet.contains (address) != ((value >> 24) == 10))
			__builtin_trap ();
	}
	// The host name as a network text: read or refused, never more.
	NLocalNetworks::Network network;
	if (NLocalNetworks::parseNetwork (said.hostName, network) && said.hostName.find ('/') == std::string::npos)
		__builtin_trap ();
	std::string again = NetWire::writeDatagram (said.goodbye, said.programName, said.version, said.port, said.hostName,
	                                            said.addresses);
	NetWire::Announcement back;
	if (!NetWire::readDatagram (again.data (), (int64)again.size (), back) || back.port != said.port ||
	    back.goodbye != said.goodbye || back.addresses != said.addresses)
		__builtin_trap ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (const std::string& text) { seeds.emplace_back (text.begin (), text.end ()); };
	add (NetWire::writeDatagram (false, "Velora Dozu", "1.1", 6991, "studio-a", {"192.168.1.20", "10.0.0.7"}));
	add (NetWire::writeDatagram (true, "Velora Dozu", "1.1", 6991, "studio-a", {"192.168.1.20"}));
	add (NetWire::writeDatagram (false, "Velora_Dozu", "beta 2", 65535, "", {}));
	add (NetWire::writeDatagram (false, "A", "B", 1, "h", {"1.2.3.4", "1.2.3.4", "5.6.7.8"}));
	add (NetWire::writeDatagram (false, "A", "B", 6991, "10.1.2.3/8", {"10.1.2.3", "11.0.0.1", "9.255.255.255"}));
	// Longer than the receiver's buffer: cut inside its last address.
	add (NetWire::writeDatagram (false, std::string (966, 'P'), "1", 6991, "studio-a", {"10.0.0.7", "10.0.0.123"}));
}

} // namespace netdatagram_fuzz

VD_FUZZ_TARGET (netdatagram, netdatagram_fuzz::fuzzOne, netdatagram_fuzz::writeSeeds)
