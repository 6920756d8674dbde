#include "devices/ports/portsorting.h"

#include "core/iptr.h"
#include "ports/pdevice.h"
#include "ports/pport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PortSortingDevices
{
	IPtr<PDevice> b = IPtr<PDevice>::adopt (new PDevice ("B"));
	IPtr<PDevice> a = IPtr<PDevice>::adopt (new PDevice ("a"));
	std::vector<IPtr<PPort>> loose;

	PPort* input (PDevice* device, const char8* name)
	{
		auto* port = new PInput (nullptr, name);
		device->addInput (port);
		return port;
	}
	PPort* output (PDevice* device, const char8* name)
	{
		auto* port = new POutput (nullptr, name);
		device->addOutput (port);
		return port;
	}
	PPort* ownerless (const char8* name)
	{
		loose.push_back (IPtr<PPort>::adopt (new POutput (nullptr, name)));
		return loose.back ().get ();
	}
};

std::string portSortingNames (const PSortedPortList<PSetupPortSorterWithNameComparer>& list)
{
	std::string names;
	for (int32 i = 0; i < list.count (); i++)
	{
		String name (list.at (i)->getName ());
		name.toMultiByte ();
		names += std::string (name.text8 ()) + ";";
	}
	return names;
}

} // namespace

TEST (PortSorting, ChainsAndTheirComparers)
{
	EXPECT_EQ (PSetupPortSorterWithNameComparer::getComparer (3), nullptr);
	EXPECT_EQ (PSetupPortSorterWithNameComparer::getComparer (-1), nullptr);
	EXPECT_EQ (PSetupPortSorterWithNameComparer::getComparer (1), PSetupPortSorterWithNameComparer::getComparer (1));
	EXPECT_NE (PSetupPortSorterComparer::getComparer (1), PSetupPortSorterWithNameComparer::getComparer (1));

	PortSortingDevices d;
	PPort* zOut = d.output (d.b.get (), "Z");
	PPort* aIn = d.input (d.b.get (), "A");
	EXPECT_GT (PSetupPortSorterWithNameComparer::compare (zOut, aIn), 0); // inputs first
	PPort* lower = d.output (d.a.get (), "x");
	EXPECT_LT (PSetupPortSorterWithNameComparer::compare (zOut, lower), 0); // "B" before "a"
	PPort* none = d.ownerless ("q");
	EXPECT_LT (PSetupPortSorterWithNameComparer::compare (none, zOut), 0); // no device sorts first

	// Names compare character by character: "Out 10" before "Out 2".
	PPort* ten = d.output (d.b.get (), "Out 10");
	PPort* two = d.output (d.b.get (), "Out 2");
	EXPECT_LT (PSetupPortSorterWithNameComparer::compare (ten, two), 0);
	// The audio chain orders one device's ports by their place instead.
	PPort* one = d.output (d.b.get (), "Out 1");
	EXPECT_LT (PSetupPortSorterComparer::compare (ten, one), 0); // "Out 10" came first on B
	EXPECT_GT (PSetupPortSorterWithNameComparer::compare (ten, one), 0);
	EXPECT_EQ (PPortIndexComparer ().compare (zOut, lower), 0); // other devices: equal
}

TEST (PortSorting, TheStandardAndThePortMenuChains)
{
	PortSortingDevices d;
	PPort* in = d.input (d.b.get (), "In");
	PPort* out = d.output (d.b.get (), "Out");
	EXPECT_LT (PStdPortSorterComparer::compare (in, out), 0) << "inputs first";
	// Ports without type or subtype are equal under both chains: they keep
	// the order they were added in.
	EXPECT_EQ (PStdPortSorterComparer::compare (out, d.output (d.a.get (), "Other")), 0);
	EXPECT_EQ (PPortTypeComparer ().compare (out, in), 0);
	EXPECT_EQ (PPortSubTypeComparer ().compare (out, in), 0);
	// Devices without a parent report no place: equal.
	EXPECT_EQ (PDeviceOrderComparer ().compare (out, d.output (d.a.get (), "A")), 0);
	EXPECT_EQ (PPortValueSorterComparer::getComparer (4), nullptr);
	EXPECT_EQ (PStdPortSorterComparer::getComparer (3), nullptr);
}

TEST (PortSorting, SortedListKeepsTheOrderOfEqualPorts)
{
	PortSortingDevices d;
	PSortedPortList<PSetupPortSorterWithNameComparer> list;
	PPort* first = d.output (d.b.get (), "Same");
	list.add (d.input (d.b.get (), "In"));
	list.add (first);
	list.add (d.output (d.a.get (), "late"));
	list.add (d.ownerless ("free"));
	list.add (d.output (d.b.get (), "Alpha"));
	EXPECT_EQ (portSortingNames (list), "free;In;Alpha;Same;late;");

	// Equal under the chain is not identity: a second "Same" goes after the
	// first, and finding either answers the first.
	PPort* second = d.output (d.b.get (), "Same");
	list.add (second);
	EXPECT_EQ (list.find (second), 3);
	EXPECT_EQ (list.at (4), second);
	EXPECT_EQ (list.countOccurrences (first), 2);
	EXPECT_EQ (list.lookup (second), first);
	EXPECT_FALSE (list.contains (d.ownerless ("absent")));
}
