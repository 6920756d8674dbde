// Orders of port lists: comparers of two ports by one key (device name,
// direction, type, subtype, the device's place, index on the device, name)
// and the chains that sort with them: the port set-up's device, direction,
// name for every port type but audio (PSetupPortSorterWithNameComparer) and
// device, direction, index for audio ports (PSetupPortSorterComparer); the
// standard order of direction, type, subtype (PStdPortSorterComparer: the
// missing-ports dialog, and the groups of a port menu); and the order of a
// port menu: type, subtype, device, index (PPortValueSorterComparer).
// PSortedPortList keeps ports sorted by a chain: equal ports keep the order
// they were added in.
//
// Threads: the comparers are stateless process-wide objects made at first
// request (thread-safe); comparing takes no lock. A list belongs to one
// thread at a time.
#pragma once

#include "core/ftypes.h"

#include <vector>

class PPort;

class PPortComparer
{
public:
	virtual ~PPortComparer () = default;
	/** Negative: first before second; 0: equal for this key; positive: after. */
	virtual int32 compare (PPort* first, PPort* second) const = 0;
};

/** The names of the ports' devices, case-sensitively; no device (or an owner
 * that is no node) is the empty name, before any other. */
class PPortDeviceComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Input ports (those with the input mark) before every other port. */
class PPortDirectionComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Two ports of one device by their index on it (the index they report,
 * else their places among the device's inputs or outputs); ports of
 * different devices, or without one, are equal. */
class PPortIndexComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** The ports' names, case-sensitively. */
class PPortNameComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Equal when the first port is of the second one's type (ignoring case);
 * else the byte-wise order of the two type texts (none: empty). */
class PPortTypeComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Equal when the first port has the second one's subtype (ignoring case);
 * else by the fixed order "merged", "virtual", "proxy", "system", "extern",
 * "side" when both have one of these, else the byte-wise order of the two
 * subtype texts (none: empty). */
class PPortSubTypeComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Equal unless both ports belong to different devices; then the device
 * placed first in its parent (the studio's device tree) comes first, a
 * device without a parent counting as -1. */
class PDeviceOrderComparer : public PPortComparer
{
public:
	int32 compare (PPort* first, PPort* second) const override;
};

/** Device, direction, name. */
class PSetupPortSorterWithNameComparer
{
public:
	/** 0, 1, 2 the chain's comparers (process-wide, never released by the
	 * caller); null for any other position. Any thread. */
	static const PPortComparer* getComparer (int32 position);
	/** The chain's answer: the first comparer that tells the two apart. */
	static int32 compare (PPort* first, PPort* second);
};

/** Device, direction, index: the order of audio ports. */
class PSetupPortSorterComparer
{
public:
	static const PPortComparer* getComparer (int32 position);
	static int32 compare (PPort* first, PPort* second);
};

/** Direction, type, subtype: the standard order of ports. */
class PStdPortSorterComparer
{
public:
	static const PPortComparer* getComparer (int32 position);
	static int32 compare (PPort* first, PPort* second);
};

/** Type, subtype, device order, index: the order of a port menu. */
class PPortValueSorterComparer
{
public:
	static const PPortComparer* getComparer (int32 position);
	static int32 compare (PPort* first, PPort* second);
};

/** Ports (borrowed) kept in the order of a chain. */
template <class Policy> class PSortedPortList
{
public:
	/** Before the first port that sorts after it: after all equal ones. */
	void add (PPort* port);
	/** The place of the first port equal to it under the chain, or -1. */
	int32 find (PPort* port) const;
	int32 countOccurrences (PPort* port) const;
	bool contains (PPort* port) const { return find (port) >= 0; }
	PPort* lookup (PPort* port) const
	{
		int32 at = find (port);
		return at >= 0 ? ports[at] : nullptr;
	}
	int32 count () const { return (int32)ports.size (); }
	PPort* at (int32 index) const { return ports[index]; }

private:
	std::vector<PPort*> ports;
};

template <class Policy> void PSortedPortList<Policy>::add (PPort* port)
{
	// Binary search for the first port that sorts after the new one.
	size_t low = 0, high = ports.size ();
	while (low < high)
	{
		size_t middle = (low + high) / 2;
		if (Policy::compare (ports[middle], port) <= 0)
			low = middle + 1;
		else
			high = middle;
	}
	ports.insert (ports.begin () + low, port);
}

template <class Policy> int32 PSortedPortList<Policy>::find (PPort* port) const
{
	size_t low = 0, high = ports.size ();
	while (low < high)
	{
		size_t middle = (low + high) / 2;
		if (Policy::compare (ports[middle], port) < 0)
			low = middle + 1;
		else
			high = middle;
	}
	return low < ports.size () && Policy::compare (ports[low], port) == 0 ? (int32)low : -1;
}

template <class Policy> int32 PSortedPortList<Policy>::countOccurrences (PPort* port) const
{
	int32 n = 0;
	for (int32 at = find (port); at >= 0 && at < count () && Policy::compare (ports[at], port) == 0; at++)
		n++;
	return n;
}
