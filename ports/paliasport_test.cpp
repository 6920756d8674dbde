/*
 * Checks how the port registry keeps a connection alive while the port it names is absent. A
 * descriptor built from an id text leads the registry either to a live port or to an alias port,
 * and a device that adds a fitting port takes over the waiting connections. Moved connections are
 * checked at once, the disappearance of a relieved alias after the pending messages have been
 * delivered. The tests share one process-wide registry, so each of them must leave it without
 * aliases or project descriptors.
 */
#include "ports/paliasport.h"

#include "ports/pdevice.h"
#include "ports/pportdescriptor.h"
#include "ports/pportregistry.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class AudioPort : public PPort
{
public:
	// The kind pointer is kept as passed, so its text must outlive the port, as string literals
	// do. Without PPort::kInput in the flags the port is an output.
	AudioPort (const char8* name, uint32 flags, const char8* kind = "system") : PPort (nullptr, name, flags), kind (kind)
	{
	}
	PPort* clone () const override { return new AudioPort (*this); }
	const char8* getType () const override { return "audio"; }
	const char8* getKind () const override { return kind; }
	const char8* kind;
};

// The defaults equal what AudioPort answers, so a test can vary the id alone. The user name stays
// unset.
IPtr<PPortDescriptor> describe (const char8* id, const char8* type = "audio", const char8* kind = "system")
{
	auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
	descriptor->id.assign (id);
	descriptor->type.assign (type);
	descriptor->subtype.assign (kind);
	return descriptor;
}

struct CodeLog : IPortRegistryNotification
{
	// The registry is given this object's address, so the destructor has to take it off again
	// before the vector goes.
	CodeLog () { PPortRegistry::instance ()->addListener (this); }
	~CodeLog () { PPortRegistry::instance ()->removeListener (this); }
	void portChanged (IPort*, int32 code) override { codes.push_back (code); }
	int32 count (int32 code) const { return static_cast<int32> (std::count (codes.begin (), codes.end (), code)); }
	std::vector<int32> codes;
};

// Call this before expecting a relieved alias to be gone from the registry.
void deliverPosted ()
{
	FMessenger::instance ()->dispatchPending ();
}

} // namespace

TEST (PAliasPort, StandsInUntilThePortComesBack)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	// Compared again at the end, when pin and second are still alive: inputs made without a device
	// must not count.
	int32 before = registry->countPorts ();
	auto pin = IPtr<PPort>::adopt (new PMultiInput (nullptr, "pin"));
	auto description = describe ("I|Card|In 3");
	CodeLog log;

	// No device named Card exists yet, so the registry answers with an alias instead of a port.
	PPort* stand = registry->connectByDescription (pin.get (), description.get ());
	auto* alias = FCast<PAliasPort> (stand);
	ASSERT_NE (alias, nullptr);
	EXPECT_TRUE (PPort::isConnectedTo (pin.get (), alias));
	EXPECT_EQ (registry->countAliasPorts (), 1);
	EXPECT_TRUE (alias->isOutput ());
	EXPECT_TRUE (alias->isKind ("alias"));
	EXPECT_STREQ (alias->getMissingSubType (), "system");
	// Without a user name in the description, the last part of the id is shown.
	EXPECT_EQ (std::u16string (alias->getDisplayNameText ()), u"Missing: In 3");
	PPortID id;
	ASSERT_TRUE (alias->getPortID (id));
	EXPECT_STREQ (id.text8 (), "I|Card|In 3");
	EXPECT_EQ (registry->findPortByID (id), alias);
	// Asked again, the same stand-in serves.
	auto second = IPtr<PPort>::adopt (new PMultiInput (nullptr, "second"));
	EXPECT_EQ (registry->connectByDescription (second.get (), description.get ()), alias);

	{
		auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
		auto* port = new AudioPort ("In 3", PPort::kMulti);
		// Device name and port name give the id I|Card|In 3 that both inputs wait for. Their
		// connections have moved by the time addOutput returns.
		device->addOutput (port, true);
		EXPECT_TRUE (PPort::isConnectedTo (pin.get (), port));
		EXPECT_TRUE (PPort::isConnectedTo (second.get (), port));
		// Read the alias before deliverPosted; afterwards the registry has dropped it and the
		// pointer must not be used.
		EXPECT_FALSE (alias->isConnected ());
		deliverPosted ();
		EXPECT_EQ (registry->countAliasPorts (), 0);
		EXPECT_EQ (registry->findPortByID (id), port);
		EXPECT_EQ (log.count (PPortRegistry::kPortsChanged), 3); // alias, port, alias gone
		// Present now: a description connects at once.
		auto third = IPtr<PPort>::adopt (new PMultiInput (nullptr, "third"));
		EXPECT_EQ (registry->connectByDescription (third.get (), description.get ()), port);
		EXPECT_EQ (registry->countAliasPorts (), 0);
	}
	// The device went with the block. Nobody substituted an alias for its port this time, so pin
	// ends up unconnected.
	EXPECT_EQ (registry->countPorts (), before);
	EXPECT_FALSE (pin->isConnected ());
	// A text that is not a port id gives null and no alias.
	EXPECT_EQ (registry->connectByDescription (pin.get (), describe ("not an id").get ()), nullptr);
}

TEST (PAliasPort, VanishedDeviceLeavesAliasesAndMissingPortsFindMatches)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	auto track = IPtr<PPort>::adopt (new PMultiInput (nullptr, "track"));
	PAliasPort* alias = nullptr;
	{
		auto device = IPtr<PDevice>::adopt (new PDevice ("Old"));
		auto* port = new AudioPort ("L", PPort::kMulti);
		device->addOutput (port, true);
		port->setUserName (u"Left");
		track->connectTo (port);
		// Moves the connection of track from the live port to an alias. This has to happen before
		// the block ends and takes the device with it.
		alias = registry->substituteAliasPort (port, true);
		ASSERT_NE (alias, nullptr);
		alias->setVisible (false);
		EXPECT_FALSE (port->isConnected ());
	}
	// The alias does not belong to the device, so the pointer outlives the block.
	EXPECT_TRUE (PPort::isConnectedTo (track.get (), alias));
	// The user name Left wins over the port name L.
	EXPECT_EQ (std::u16string (alias->getDisplayNameText ()), u"Missing: Left");

	// Another device whose port carries the same user name matches exactly.
	auto device = IPtr<PDevice>::adopt (new PDevice ("New"));
	auto* other = new AudioPort ("Out A", PPort::kMulti);
	auto* same = new AudioPort ("Out B", PPort::kMulti);
	device->addOutput (other, true);
	device->addOutput (same, true);
	same->setUserName (u"Left");
	registry->checkMissingPorts (true, nullptr); // hidden: no dialog here, nothing moves
	EXPECT_TRUE (alias->isConnected ());
	// Neither the device name nor the port name of Out B fits the old port; the user name alone
	// decides between the two candidates.
	registry->checkMissingPorts (false, "audio");
	EXPECT_TRUE (PPort::isConnectedTo (track.get (), same));
	EXPECT_FALSE (PPort::isConnectedTo (track.get (), other));
	deliverPosted ();
	EXPECT_EQ (registry->countAliasPorts (), 0);

	// Aliases of a device that goes for good are removed with it.
	auto description = describe ("I|Gone|X");
	// With the port from above, track now has two connections. Removing the alias leaves 2 - 1 =
	// 1.
	registry->connectByDescription (track.get (), description.get ());
	EXPECT_EQ (registry->countAliasPorts (), 1);
	// This device never had a port X. Its name is enough to find the alias made from the id.
	auto gone = IPtr<PDevice>::adopt (new PDevice ("Gone"));
	registry->removeAliasPortsOfDevice (gone.get ());
	EXPECT_EQ (registry->countAliasPorts (), 0);
	EXPECT_EQ (track->countConnections (), 1);
	deliverPosted ();
}

TEST (PPortDescriptor, AttributeFormAndMatches)
{
	auto descriptor = describe ("O|Card|Out 1");
	descriptor->userName.assign (u"Mains");
	FAttributes attributes;
	ASSERT_TRUE (descriptor->storeAttributes (attributes));
	EXPECT_FALSE (attributes.hasAttribute ("SysName"));
	PPortDescriptor back;
	ASSERT_TRUE (back.loadAttributes (attributes));
	EXPECT_EQ (back.id.compare (descriptor->id), 0);
	EXPECT_EQ (back.userName.compare (descriptor->userName), 0);
	FAttributes none;
	// A descriptor without an id refuses to be stored and writes no attribute at all.
	EXPECT_FALSE (PPortDescriptor ().storeAttributes (none));
	EXPECT_EQ (none.countAttributes (), 0);
	EXPECT_FALSE (back.loadAttributes (none));

	struct Case
	{
		const char* what;
		const char8* name;
		uint32 flags;
		const char8* kind;
		const char16* userName;
		bool matches;
	};
	// An equal port name or user name is enough, provided that direction and kind agree as well.
	// The ports have no device, so the Card in the id plays no part. An id starting with O pairs
	// with kInput.
	const Case cases[] = {
	    {"same name", "Out 1", PPort::kInput, "system", nullptr, true},
	    {"same user name", "Other", PPort::kInput, "system", u"Mains", true},
	    {"other name", "Other", PPort::kInput, "system", nullptr, false},
	    {"other direction", "Out 1", 0, "system", nullptr, false},
	    {"other kind", "Out 1", PPort::kInput, "merged", nullptr, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto port = IPtr<AudioPort>::adopt (new AudioPort (c.name, c.flags, c.kind));
		port->setUserName (c.userName);
		EXPECT_EQ (descriptor->matches (port.get ()), c.matches);
	}
}

TEST (PPortRegistry, StoredConnectionsFindTheirPortsAgain)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	auto track = IPtr<PPort>::adopt (new PMultiInput (nullptr, "track"));
	FAttributes project;
	{
		auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
		auto* in1 = new AudioPort ("In 1", PPort::kMulti);
		device->addOutput (in1, true);
		device->addOutput (new AudioPort ("In 2", PPort::kMulti), true);
		track->connectTo (in1);
		// Must run while the device is alive and track is connected to in1.
		registry->storeProjectDescriptors (project);
	}
	EXPECT_EQ (project.countList ("PortDescriptors"), 1); // connected ports only
	registry->loadProjectDescriptors (project);
	EXPECT_EQ (registry->countProjectDescriptors (), 1);
	String id ("I|Card|In 1");
	// No stored descriptor has this id, so no alias is made for it.
	EXPECT_EQ (registry->findOrResolvePort (String ("I|Card|In 9")), nullptr);

	// On another machine the interface has another name: the port of the same
	// name stands in.
	{
		auto other = IPtr<PDevice>::adopt (new PDevice ("Other"));
		auto* same = new AudioPort ("In 1", PPort::kMulti);
		// Added first so that simply taking the first port would fail the test.
		other->addOutput (new AudioPort ("In 0", PPort::kMulti), true);
		other->addOutput (same, true);
		EXPECT_EQ (registry->findOrResolvePort (id), same);
	}

	// With nothing that matches, an alias port keeps the connection until the
	// device is back.
	PPort* stand = registry->findOrResolvePort (id);
	ASSERT_NE (FCast<PAliasPort> (stand), nullptr);
	// Resolving the same id again must not create a second alias.
	EXPECT_EQ (registry->findOrResolvePort (id), stand);
	EXPECT_TRUE (track->connectTo (stand));
	{
		auto device = IPtr<PDevice>::adopt (new PDevice ("Card"));
		auto* in1 = new AudioPort ("In 1", PPort::kMulti);
		device->addOutput (in1, true);
		EXPECT_TRUE (PPort::isConnectedTo (track.get (), in1));
		deliverPosted ();
		EXPECT_EQ (registry->countAliasPorts (), 0);
	}
	// The device is gone again, and without the descriptor the id resolves to null instead of an
	// alias. Clearing also keeps the shared registry clean for other tests.
	registry->clearProjectDescriptors ();
	EXPECT_EQ (registry->findOrResolvePort (id), nullptr);
}
