// Orders of port lists: comparers of two ports by one key (device name,
// direction, index on the device, name) and the two chains the port set-up
// sorts with: device, direction, name for every port type but audio
// (PSetupPortSorterWithNameComparer), device, direction, index for audio
// ports (PSetupPortSorterComparer). PSortedPortList keeps ports sorted by a
// chain: equal ports keep the order they were added in.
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

/** Output ports (every port without the input mark) before input ports. */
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
