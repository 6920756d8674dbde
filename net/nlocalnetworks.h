// NLocalNetworks: the IPv4 networks of this host (each interface's address
// and netmask, and the far end of a point-to-point link) from which the messenger takes discovery greetings and
// message connections; discovery is for instances on one local network, so
// a source elsewhere is refused. Read from the interfaces themselves
// (SysSocket::localNetworks), never through a name service: neither a check
// nor an announcement waits on a look-up. The interfaces are read again at
// most once per kRefreshMs, when an address is asked about, so an interface
// that comes up while the messenger runs counts. Any thread (one lock);
// allocates, so never the audio thread.
#pragma once

#include "core/ftypes.h"

#include <mutex>
#include <string>
#include <vector>

namespace SysSocket {
struct Network;
}

class NLocalNetworks
{
public:
	static constexpr int32 kRefreshMs = 1000;
	/** Most interfaces' networks read. */
	static constexpr int32 kMaxNetworks = 64;

	/** An address and its netmask, host byte order, and the far end of a
	 * point-to-point link (0: none), which is on the network too. */
	struct Network
	{
		uint32 address = 0;
		uint32 netmask = 0;
		uint32 peer = 0;
		bool contains (uint32 other) const
		{
			return (other & netmask) == (address & netmask) || (peer != 0 && other == peer);
		}
	};

	/** Fixed networks ("a.b.c.d/n", n 0 to 32) instead of the interfaces';
	 * texts that are none are left out (none left: nothing is on them).
	 * Empty: the interfaces'. */
	explicit NLocalNetworks (const std::vector<std::string>& fixed = {});

	/** True when the dotted address lies on one of the networks. */
	bool contains (const std::string& address);

	/** The network of an interface as SysSocket::localNetworks reads it:
	 * without a netmask the address alone, a link's far end kept. */
	static Network ofInterface (const SysSocket::Network& found);
	/** "a.b.c.d/n" read; false for anything else. */
	static bool parseNetwork (const std::string& text, Network& out);
	/** This host's own IPv4 addresses as the interfaces have them, dotted,
	 * the loopback's left out (no peer elsewhere reaches those), in the
	 * system's order, at most `most`. No name service is asked. */
	static std::vector<std::string> hostAddresses (int32 most);

private:
	std::mutex lock;
	const bool fixed;
	std::vector<Network> networks; // under lock
	int64 readAtMs = 0;            // under lock; 0: never read
};
