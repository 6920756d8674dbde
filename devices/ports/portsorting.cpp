/*
 * Compares two ports by single keys and joins those keys into chains in which the first key that
 * tells the ports apart decides. Each chain passes its own type to one shared loop, which asks it
 * for comparers by position until it gets null. A key that cannot judge a pair answers 0 and so
 * leaves it to the next one. The comparers are function-local statics, built once and shared.
 */
#include "devices/ports/portsorting.h"

#include "core/fstring.h"
#include "ports/pdevice.h"
#include "ports/pport.h"

#include <cstring>

namespace {

// strcmp promises only the sign of its result, so results are brought to -1, 0 or 1.
int32 sign (int32 value)
{
	return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The index of a port on its device: what it reports, else its place among
// the device's ports of its direction; -1 without either.
int32 indexOnDevice (PPort* port, PDevice* device)
{
	int32 index = -1;
	// A reported index wins over the place in the device's list.
	if (port->getDeviceIndex (index))
		return index;
	if (!device)
		return -1;
	if (port->isInput ())
	{
		for (int32 i = 0; i < device->countInputs (); i++)
			if (device->getInput (i) == port)
				return i;
	}
	else
		for (int32 i = 0; i < device->countOutputs (); i++)
			if (device->getOutput (i) == port)
				return i;
	// Reached when the device does not list the port under its direction; -1 puts it before ports
	// with a place.
	return -1;
}

int32 compareTexts (const char8* first, const char8* second)
{
	return sign (std::strcmp (first ? first : "", second ? second : ""));
}

// The place of a subtype in the fixed order of subtypes; -1 for others.
int32 subTypeRank (PPort* port)
{
	// The position is the rank, from "merged" at 0 to "side" at 5. The loop bound below must grow
	// with the list.
	static const char8* const order[] = {"merged", "virtual", "proxy", "system", "extern", "side"};
	for (int32 i = 0; i < 6; i++)
		if (port->isSubType (order[i]))
			return i;
	return -1;
}

template <class Chain> int32 compareByChain (PPort* first, PPort* second)
{
	// The loop has no bound of its own: for ports equal under each key it ends only because the
	// chain answers null past its last comparer.
	for (int32 position = 0;; position++)
	{
		const PPortComparer* comparer = Chain::getComparer (position);
		if (!comparer)
			return 0;
		if (int32 result = comparer->compare (first, second))
			return result;
	}
}

} // namespace

int32 PPortDeviceComparer::compare (PPort* first, PPort* second) const
{
	// A null port leaves its name empty and so ties with a port that has no device.
	String a, b;
	if (first)
		first->getDeviceName (a);
	if (second)
		second->getDeviceName (b);
	return sign (a.compare (b));
}

int32 PPortDirectionComparer::compare (PPort* first, PPort* second) const
{
	// Null counts as not an input, so it ties with an output.
	const bool firstIn = first && first->isInput ();
	const bool secondIn = second && second->isInput ();
	if (firstIn == secondIn)
		return 0;
	return firstIn ? -1 : 1;
}

int32 PPortIndexComparer::compare (PPort* first, PPort* second) const
{
	if (!first || !second)
		return 0;
	// Places on different devices say nothing about each other, so such pairs are left to other
	// keys.
	auto* device = FCast<PDevice> (first->getOwner ());
	if (!device || device != FCast<PDevice> (second->getOwner ()))
		return 0;
	int32 a = indexOnDevice (first, device);
	int32 b = indexOnDevice (second, device);
	return a < b ? -1 : (a > b ? 1 : 0);
}

int32 PPortNameComparer::compare (PPort* first, PPort* second) const
{
	// Null comes before a port, and two nulls are equal.
	if (!first || !second)
		return first ? 1 : (second ? -1 : 0);
	return sign (first->getName ().compare (second->getName ()));
}

int32 PPortTypeComparer::compare (PPort* first, PPort* second) const
{
	if (!first || !second)
		return first ? 1 : (second ? -1 : 0);
	// Asked before the texts, since types that differ only in case match here but not byte by
	// byte.
	if (first->isType (second->getType ()))
		return 0;
	return compareTexts (first->getType (), second->getType ());
}

int32 PPortSubTypeComparer::compare (PPort* first, PPort* second) const
{
	if (!first || !second)
		return first ? 1 : (second ? -1 : 0);
	if (first->isSubType (second->getSubType ()))
		return 0;
	const int32 a = subTypeRank (first);
	const int32 b = subTypeRank (second);
	// Equal subtypes have already returned, so two answers are enough: "merged" (0) against "side"
	// (5) gives -1.
	if (a >= 0 && b >= 0)
		return a > b ? 1 : -1;
	return compareTexts (first->getSubType (), second->getSubType ());
}

int32 PDeviceOrderComparer::compare (PPort* first, PPort* second) const
{
	if (!first || !second)
		return 0;
	auto* a = FCast<PDevice> (first->getOwner ());
	auto* b = FCast<PDevice> (second->getOwner ());
	// Two ports of one device tie here, which lets a following index key order them.
	if (!a || !b || a == b)
		return 0;
	const int32 orderA = a->getIndex ();
	const int32 orderB = b->getIndex ();
	return orderA < orderB ? -1 : (orderA > orderB ? 1 : 0);
}

const PPortComparer* PStdPortSorterComparer::getComparer (int32 position)
{
	static const PPortDirectionComparer direction;
	static const PPortTypeComparer type;
	static const PPortSubTypeComparer subType;
	// Positions must run without a gap: the loop stops at the first null and would never reach a
	// key behind it.
	switch (position)
	{
	case 0: return &direction;
	case 1: return &type;
	case 2: return &subType;
	default: return nullptr;
	}
}

int32 PStdPortSorterComparer::compare (PPort* first, PPort* second)
{
	return compareByChain<PStdPortSorterComparer> (first, second);
}

const PPortComparer* PPortValueSorterComparer::getComparer (int32 position)
{
	static const PPortTypeComparer type;
	static const PPortSubTypeComparer subType;
	// Device order stands before the index because the index key ties for ports of different
	// devices.
	static const PDeviceOrderComparer device;
	static const PPortIndexComparer index;
	switch (position)
	{
	case 0: return &type;
	case 1: return &subType;
	case 2: return &device;
	case 3: return &index;
	default: return nullptr;
	}
}

int32 PPortValueSorterComparer::compare (PPort* first, PPort* second)
{
	return compareByChain<PPortValueSorterComparer> (first, second);
}

const PPortComparer* PSetupPortSorterWithNameComparer::getComparer (int32 position)
{
	static const PPortDeviceComparer device;
	// Direction is asked before the name, so on one device an input "Z" precedes an output "A".
	static const PPortDirectionComparer direction;
	static const PPortNameComparer name;
	switch (position)
	{
	case 0: return &device;
	case 1: return &direction;
	case 2: return &name;
	default: return nullptr;
	}
}

int32 PSetupPortSorterWithNameComparer::compare (PPort* first, PPort* second)
{
	return compareByChain<PSetupPortSorterWithNameComparer> (first, second);
}

const PPortComparer* PSetupPortSorterComparer::getComparer (int32 position)
{
	static const PPortDeviceComparer device;
	// Inputs and outputs are numbered separately when a port reports no index, so direction has to
	// split them before the index: input 0 and output 0 would tie.
	static const PPortDirectionComparer direction;
	static const PPortIndexComparer index;
	switch (position)
	{
	case 0: return &device;
	case 1: return &direction;
	case 2: return &index;
	default: return nullptr;
	}
}

int32 PSetupPortSorterComparer::compare (PPort* first, PPort* second)
{
	return compareByChain<PSetupPortSorterComparer> (first, second);
}
