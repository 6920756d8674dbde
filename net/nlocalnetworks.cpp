/*
 * Answers whether an IPv4 address lies on a network of this host, or on one of a fixed list given
 * at construction. A query walks the stored list under the lock; on a miss it may refill the list
 * from the interfaces and walk it again. Listing the host's own addresses reads the interfaces
 * afresh and touches none of that shared state, so it takes no lock.
 */
#include "net/nlocalnetworks.h"

#include "net/netwire.h"
#include "storage/syssocket.h"

#include <chrono>

namespace {

// A steady clock: setting the system time neither holds back nor forces a refresh.
int64 networksClockMs ()
{
	using namespace std::chrono;
	return duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ();
}

std::string dottedText (uint32 address)
{
	return std::to_string (address >> 24) + "." + std::to_string ((address >> 16) & 255) + "." +
	       std::to_string ((address >> 8) & 255) + "." + std::to_string (address & 255);
}

} // namespace

NLocalNetworks::NLocalNetworks (const std::vector<std::string>& given) : fixed (!given.empty ())
{
	for (const std::string& text : given)
	{
		Network network;
		if (parseNetwork (text, network))
			networks.push_back (network);
	}
}

NLocalNetworks::Network NLocalNetworks::ofInterface (const SysSocket::Network& found)
{
	Network network;
	network.address = found.address;
	// No netmask (a point-to-point link may have none): the address alone.
	network.netmask = found.netmask ? found.netmask : ~uint32 (0);
	// Across a point-to-point link the only other host is its far end.
	network.peer = found.peer;
	return network;
}

bool NLocalNetworks::parseNetwork (const std::string& text, Network& out)
{
	const size_t slash = text.find ('/');
	// The difference counts the slash too, so at most two digits pass ("/24" is 3, "/320" is 4)
	// and bits cannot overflow.
	if (slash == std::string::npos || slash + 1 == text.size () || text.size () - slash > 3)
		return false;
	int32 bits = 0;
	for (size_t i = slash + 1; i < text.size (); i++)
	{
		if (text[i] < '0' || text[i] > '9')
			return false;
		bits = bits * 10 + (text[i] - '0');
	}
	uint32 address = 0;
	if (bits > 32 || !NetWire::parseDottedAddress (text.substr (0, slash), address))
		return false;
	out.address = address;
	// Shifting a 32-bit value by 32 is undefined, so /0 is a case of its own; /12 shifts by 20 and
	// gives 0xFFF00000.
	out.netmask = bits == 0 ? 0 : ~uint32 (0) << (32 - bits);
	return true;
}

bool NLocalNetworks::contains (const std::string& text)
{
	uint32 address = 0;
	if (!NetWire::parseDottedAddress (text, address))
		return false;
	std::lock_guard<std::mutex> guard (lock);
	for (int32 pass = 0; pass < 2; pass++)
	{
		for (const Network& network : networks)
			if (network.contains (address))
				return true;
		// Not on the networks as last read: read the interfaces again (at
		// most once per kRefreshMs), one may have come up since.
		const int64 now = networksClockMs ();
		if (fixed || (readAtMs != 0 && now - readAtMs < kRefreshMs))
			return false;
		// Set before the read, so a read that finds nothing also counts against the interval.
		readAtMs = now;
		SysSocket::Network found[kMaxNetworks];
		const int32 count = SysSocket::localNetworks (found, kMaxNetworks);
		networks.clear ();
		for (int32 i = 0; i < count; i++)
			networks.push_back (ofInterface (found[i]));
	}
	return false;
}

std::vector<std::string> NLocalNetworks::hostAddresses (int32 most)
{
	std::vector<std::string> addresses;
	SysSocket::Network found[kMaxNetworks];
	const int32 count = SysSocket::localNetworks (found, kMaxNetworks);
	for (int32 i = 0; i < count && (int32)addresses.size () < most; i++)
	{
		if (found[i].loopback || (found[i].address >> 24) == 127)
			continue;
		std::string text = dottedText (found[i].address);
		// An address found on two interfaces is listed once and uses up one place of `most`.
		bool seen = false;
		for (const std::string& listed : addresses)
			seen = seen || listed == text;
		if (!seen)
			addresses.push_back (text);
	}
	return addresses;
}
