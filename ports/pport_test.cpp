/*
 * Exercises ports through small connection graphs built from a port class whose type, kind, flags
 * and answers each test can choose. The ports are held by counted references, and lists are
 * compared as plain pointers in connection order, so a wrong order fails as well as a wrong
 * member. A log that listens to the port registry turns its announcements into counts, which shows
 * that calls changing nothing stay silent. Later tests write ports to attributes and to a memory
 * stream, read them back into ports with deliberately different state, and then cover port IDs,
 * moved connections and query matching. Table-driven tests name the current row through
 * SCOPED_TRACE.
 */
#include "ports/pport.h"

#include "ports/pdevice.h"
#include "ports/pportquery.h"
#include "ports/pportregistry.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/istringresult.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/countedref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using vdtest::Ref;

/** A port with a type, a kind and free flags; counts what it receives. */
class TestPort : public PPort
{
public:
	// The flags go to the base unchanged, so a test can combine bits that the concrete kinds do
	// not set in their constructors, such as kMulti | kExclusive. Type and kind are kept as bare
	// pointers, so the texts must outlive the port; the tests pass literals.
	TestPort (CmObject* owner, const char8* name, uint32 flags, const char8* type = nullptr, const char8* kind = nullptr)
	: PPort (owner, name, flags), type (type), kind (kind)
	{
	}
	// The implicit copy constructor runs the base's copy, which makes the connections, and also
	// copies the counters and the answer settings.
	PPort* clone () const override { return new TestPort (*this); }
	const char8* getType () const override { return type; }
	const char8* getKind () const override { return kind; }
	int32 receiveEvent (FUnknown* event) override
	{
		received++;
		return answer;
	}
	void purgeSourceFromPeer (FUnknown* source) override
	{
		// Counted before the base decides whether to enter the port, so a request that comes round
		// a cycle and is turned away still counts as a visit.
		purged++;
		PPort::purgeSourceFromPeer (source);
	}
	// Refusing happens before the base is called, so this port's list is untouched and connectBoth
	// on the other port has only its own side to undo.
	bool connect (PPort* other) override { return refuse ? false : PPort::connect (other); }

	const char8* type;
	const char8* kind;
	int32 received = 0;
	// Taken but not stopped, so by default an event goes on to the next connected port.
	int32 answer = kEventTaken;
	int32 purged = 0;
	bool refuse = false;
};

using Port = Ref<TestPort>;

// The result is adopted by a counted reference: the port is destroyed when the last reference
// goes, which the lifetime tests bring about by closing a scope.
Port makePort (const char8* name, uint32 flags, CmObject* owner = nullptr, const char8* type = nullptr,
               const char8* kind = nullptr)
{
	return Port::adopt (new TestPort (owner, name, flags, type, kind));
}

std::vector<PPort*> listOf (const PPort* port)
{
	std::vector<PPort*> list;
	for (int32 i = 0; i < port->countConnections (); i++)
		list.push_back (port->getConnection (i));
	return list;
}

/** Counts the registry's announcements per code while it lives. */
struct RegistryLog : IPortRegistryNotification
{
	// The registry is shared by the whole process, so the log hears every port, not just those of
	// one test. It must be removed again before it dies, or the registry would go on calling a
	// destroyed listener.
	RegistryLog () { PPortRegistry::instance ()->addListener (this); }
	~RegistryLog () { PPortRegistry::instance ()->removeListener (this); }
	void portChanged (IPort* port, int32 code) override { codes.push_back (code); }
	int32 count (int32 code) const { return static_cast<int32> (std::count (codes.begin (), codes.end (), code)); }
	std::vector<int32> codes;
};

// Lives on the stack: the reference calls return a constant and never delete it. A null text is
// stored as an empty string.
struct TextResult : IStringResult
{
	tresult queryInterface (const TUID, void**) override { return kNoInterface; }
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void assignText (const char* text) override { value = text ? text : ""; }
	std::string value;
};

constexpr uint32 kIn = PPort::kInput;
constexpr uint32 kMulti = PPort::kMulti;
constexpr uint32 kExcl = PPort::kExclusive;
constexpr uint32 kFirst = PPort::kConnectFirst;

} // namespace

TEST (PPort, ConnectionRules)
{
	// The port under test gets its peers in order with connectBoth; the list
	// it ends with is given by the peers' indices.
	struct Case
	{
		const char* what;
		uint32 own;
		std::vector<uint32> peers;
		std::vector<int> expected;
	};
	// Row 1: a single port drops everything before it connects, so peer 1 replaces peer 0. Row 3:
	// peers 0 and 1 are listed when the exclusive peer 2 arrives and drops them. Row 4: the first
	// connection is itself exclusive, so the plain peer 1 replaces it. Row 5: the list is 0, 1
	// until peer 2 goes to the head, giving 2, 0, 1. Row 6: only the peer's flag and that of the
	// first connection count on the connecting side, so the port's own exclusive flag leaves both
	// peers in place.
	const Case cases[] = {
	    {"single keeps the last", kIn, {kMulti, kMulti}, {1}},
	    {"multi keeps all", kIn | kMulti, {kMulti, kMulti, kMulti}, {0, 1, 2}},
	    {"exclusive peer replaces the others", kIn | kMulti, {kMulti, kMulti, kMulti | kExcl}, {2}},
	    {"exclusive first connection is replaced", kIn | kMulti, {kMulti | kExcl, kMulti}, {1}},
	    {"connect-first peer goes to the head", kIn | kMulti, {kMulti, kMulti, kMulti | kFirst}, {2, 0, 1}},
	    {"exclusive own flag does not drop peers", kIn | kMulti | kExcl, {kMulti, kMulti}, {0, 1}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		Port port = makePort ("port", c.own);
		// The references keep dropped peers alive until the checks are done; a destroyed peer
		// would leave the lists by itself and hide whether the rule removed it.
		std::vector<Port> peers;
		for (uint32 flags : c.peers)
		{
			peers.push_back (makePort ("peer", flags));
			EXPECT_TRUE (port->connectTo (peers.back ()));
		}
		std::vector<PPort*> expected;
		for (int index : c.expected)
			expected.push_back (peers[index].get ());
		EXPECT_EQ (listOf (port), expected);
		// Both sides agree: a dropped peer no longer lists the port.
		for (size_t i = 0; i < peers.size (); i++)
		{
			bool kept = std::find (expected.begin (), expected.end (), peers[i].get ()) != expected.end ();
			EXPECT_EQ (PPort::isConnectedTo (peers[i], port), kept) << "peer " << i;
		}
	}
}

TEST (PPort, RefusedAndRepeatedConnectionsChangeNothing)
{
	RegistryLog log;
	Port a = makePort ("a", kIn | kMulti);
	Port b = makePort ("b", kMulti);
	EXPECT_FALSE (a->connect (nullptr));
	EXPECT_FALSE (a->connectBoth (nullptr));
	EXPECT_FALSE (a->disconnectBoth (nullptr));
	EXPECT_TRUE (a->connectBoth (b));
	// One connectBoth makes two announcements, one for each side whose list changed. The repeated
	// attempts below must leave the count at 2.
	EXPECT_EQ (log.count (PPortRegistry::kConnectionsChanged), 2);
	EXPECT_FALSE (a->connect (b));
	EXPECT_FALSE (a->connectTo (b));
	EXPECT_EQ (log.count (PPortRegistry::kConnectionsChanged), 2);

	// A peer that refuses undoes this side.
	Port refusing = makePort ("r", kMulti);
	refusing->refuse = true;
	// The port's own side is connected first and taken back when the peer refuses. That detour may
	// announce changes too, so the lists are compared here and not the count.
	EXPECT_FALSE (a->connectBoth (refusing));
	EXPECT_FALSE (a->isConnectedTo (a, refusing));
	EXPECT_EQ (listOf (a), std::vector<PPort*> ({b.get ()}));

	EXPECT_TRUE (a->disconnectFrom (b));
	EXPECT_FALSE (a->isConnected ());
	EXPECT_FALSE (b->isConnected ());
	// The link is already gone from both sides, so the one-sided call finds nothing to remove and
	// answers false.
	EXPECT_FALSE (a->disconnect (b));
}

TEST (PPort, DestroyedPortLeavesEveryPeer)
{
	Port hub = makePort ("hub", kIn | kMulti);
	Port other = makePort ("other", kMulti);
	{
		Port both = makePort ("both", kMulti);
		Port oneSided = makePort ("one", kMulti);
		hub->connectBoth (both);
		// The dying port does not have the hub in its own list. It can leave the hub only through
		// its record of the ports that list it.
		hub->connect (oneSided); // only the hub lists it
		// The opposite direction: the other port remembers who lists it, and that record must also
		// lose the dying port, or it would point to freed memory.
		oneSided->connect (other); // only it lists the other port
		EXPECT_EQ (hub->countConnections (), 2);
	}
	EXPECT_EQ (hub->countConnections (), 0);
	EXPECT_FALSE (other->isConnected ());
	// The lists stay usable: nothing dangles (the sanitizer build would stop here).
	hub->sendEvent (nullptr);
	hub->disconnectAll ();
}

TEST (PPort, CopyIsConnectedWhereTheOriginalIs)
{
	Port a = makePort ("a", kIn | kMulti);
	// This peer and the next must be multi ports, since each has to list the original and its copy
	// at the same time.
	Port b = makePort ("b", kMulti);
	Port c = makePort ("c", kMulti);
	a->connectBoth (b);
	a->connectBoth (c);
	a->assignUniqueId ();
	a->setUserName (u"Mic");
	{
		// The scope ends the copy's life before the last two checks, which then show that the
		// peers have dropped the copy and still list the original.
		Ref<PPort> copy = IPtr<PPort>::adopt (a->clone ());
		EXPECT_EQ (listOf (copy), listOf (a));
		EXPECT_TRUE (PPort::isConnectedTo (b, copy));
		// The copy shares the id; cloning does not draw a new one.
		EXPECT_EQ (copy->getUniqueId (), a->getUniqueId ());
		EXPECT_EQ (copy->getFlags (), a->getFlags ());
		EXPECT_EQ (std::u16string (copy->getDisplayNameText ()), u"Mic");
	}
	EXPECT_EQ (listOf (b), std::vector<PPort*> ({a.get ()}));
	EXPECT_EQ (listOf (c), std::vector<PPort*> ({a.get ()}));
}

TEST (PPort, NamesAndVisibilityTellTheRegistryOnlyOnChange)
{
	RegistryLog log;
	Port port = makePort ("In 1", kIn);
	String text;
	port->getDisplayName (text);
	EXPECT_EQ (std::u16string (String (text).text16 ()), u"In 1");
	port->setUserName (u"Vocal");
	// Setting an equal name again is accepted but not announced, so the count below stays at 1.
	port->setUserName (u"Vocal");
	EXPECT_EQ (log.count (PPortRegistry::kUserNameChanged), 1);
	EXPECT_EQ (std::u16string (port->getDisplayNameText ()), u"Vocal");
	EXPECT_EQ (std::u16string (port->getNameText ()), u"In 1");
	// Null clears the user name, and the display name falls back to the port's own name, which the
	// user name never replaced.
	port->setUserName (nullptr);
	EXPECT_EQ (std::u16string (port->getDisplayNameText ()), u"In 1");

	// A new port is visible already, so this changes nothing and must not be announced.
	port->setVisible (true);
	EXPECT_EQ (log.count (PPortRegistry::kVisibilityChanged), 0);
	port->setVisible (false);
	port->setVisible (false);
	EXPECT_EQ (log.count (PPortRegistry::kVisibilityChanged), 1);
	EXPECT_FALSE (port->isVisible ());
}

TEST (PPort, ActivityReachesThePeers)
{
	struct Watching : TestPort
	{
		using TestPort::TestPort;
		// Called on the peer, with the port whose activity changed as the argument.
		void peerActivityChanged (PPort* peer) override { heard.push_back (peer); }
		std::vector<PPort*> heard;
	};
	Ref<Watching> a = IPtr<Watching>::adopt (new Watching (nullptr, "a", kMulti));
	Port pin = makePort ("pin", kIn);
	pin->connectBoth (a);
	EXPECT_TRUE (PPort::hasActiveConnection (a));
	pin->setEnabled (false);
	EXPECT_FALSE (pin->isEnabled ());
	EXPECT_EQ (pin->getFlags () & PPort::kInactive, PPort::kInactive);
	// The answer comes from the activity of the connected ports, not from this port's own flag,
	// which has stayed active throughout.
	EXPECT_FALSE (PPort::hasActiveConnection (a));
	EXPECT_EQ (a->heard, std::vector<PPort*> ({pin.get ()}));
	pin->setActive (true);
	EXPECT_TRUE (PPort::hasActiveConnection (a));
}

TEST (PPort, EventsStopAtTheFirstPeerThatSaysSo)
{
	Port out = makePort ("out", kMulti);
	Port first = makePort ("1", kIn | kMulti);
	Port second = makePort ("2", kIn | kMulti);
	Port third = makePort ("3", kIn | kMulti);
	for (Port* p : {&first, &second, &third})
		out->connectBoth (*p);
	// The first port answers kEventTaken, which does not end the round; only this answer does. The
	// third port, later in connection order, is therefore never asked.
	second->answer = PPort::kEventTakenStop;
	out->sendEvent (nullptr);
	EXPECT_EQ (first->received, 1);
	EXPECT_EQ (second->received, 1);
	EXPECT_EQ (third->received, 0);
}

TEST (PPort, PurgeRequestsPassThroughDevicesAndEndOnCycles)
{
	// A's output -> B's input; B's output -> A's input: a cycle through two
	// devices. A third device's input carries kNoPurgePass.
	Ref<PDevice> a = IPtr<PDevice>::adopt (new PDevice ("A"));
	Ref<PDevice> b = IPtr<PDevice>::adopt (new PDevice ("B"));
	Ref<PDevice> c = IPtr<PDevice>::adopt (new PDevice ("C"));
	// These ports start without an owner and are handed to the devices below. The test keeps plain
	// pointers and never releases them, so they are usable only while the devices live.
	auto* aIn = new TestPort (nullptr, "in", kIn | kMulti);
	auto* aOut = new TestPort (nullptr, "out", kMulti);
	auto* bIn = new TestPort (nullptr, "in", kIn | kMulti);
	auto* bOut = new TestPort (nullptr, "out", kMulti);
	auto* cIn = new TestPort (nullptr, "in", kIn | kMulti | PPort::kNoPurgePass);
	auto* cOut = new TestPort (nullptr, "out", kMulti);
	a->addInput (aIn);
	a->addOutput (aOut);
	b->addInput (bIn);
	b->addOutput (bOut);
	c->addInput (cIn);
	c->addOutput (cOut);
	aOut->connectBoth (bIn);
	bOut->connectBoth (aIn);
	aOut->connectBoth (cIn);
	Port stray = makePort ("x", kIn);
	cOut->connectBoth (stray);

	// The request reaches B's input, leaves by B's output, enters A's input and comes to A's
	// output again, where the cycle has to end. It also reaches C's input, whose flag keeps it
	// from C's output and so from the stray port. The counts are lower bounds because a port on
	// the cycle can be visited more than once.
	aOut->purgeSource (nullptr);
	EXPECT_GE (bIn->purged, 1);
	EXPECT_GE (aIn->purged, 1);
	EXPECT_GE (cIn->purged, 1);
	EXPECT_EQ (stray->purged, 0); // the request did not pass through C
}

TEST (PPort, SettingsForm)
{
	struct Case
	{
		const char16* userName;
		bool hidden;
		bool storesUserName;
	};
	// In the second row the user name equals the name, so nothing is stored and the loaded port
	// has an empty user name; its display name is still the same text.
	const Case cases[] = {
	    {nullptr, false, false},
	    {u"Out 1", false, false}, // equal to the name
	    {u"Monitors", true, true},
	};
	for (const Case& c : cases)
	{
		Port port = makePort ("Out 1", 0);
		port->setUserName (c.userName);
		port->setVisible (!c.hidden);
		FAttributes attributes;
		EXPECT_TRUE (port->storeSettings (attributes));
		EXPECT_EQ (attributes.hasAttribute ("UserName"), c.storesUserName);
		EXPECT_EQ (attributes.hasAttribute ("Hidden"), c.hidden);

		Port back = makePort ("Out 1", 0);
		// An attribute that is absent must clear this old user name, not leave it standing.
		back->setUserName (u"stale");
		EXPECT_TRUE (back->loadSettings (attributes));
		EXPECT_EQ (std::u16string (back->getUserName ().text16 ()),
		           c.storesUserName ? std::u16string (c.userName) : std::u16string ());
		EXPECT_EQ (back->isVisible (), !c.hidden);
	}
}

TEST (PPort, BinaryFormKeepsOnlyTheName)
{
	Port port = makePort ("Bus 1", kMulti);
	std::vector<Port> peers;
	for (int i = 0; i < 3; i++)
	{
		peers.push_back (makePort ("peer", kIn | kMulti));
		port->connectBoth (peers.back ());
	}
	FMemoryStream file;
	{
		FNewArchive writer (&file, true);
		ASSERT_TRUE (port->store (writer));
	}
	{
		// Writing left the position at the end of the stream, so each reader has to start from a
		// rewound one.
		file.rewind ();
		FNewArchive reader (&file, false);
		String text;
		// Starting at -1 keeps a read that delivers nothing from passing as the expected 0 or 3.
		int32 reserved = -1, count = -1;
		ASSERT_TRUE (readStringFromArchive (text, reader));
		EXPECT_STREQ (text.text8 (), "Bus 1");
		reader.getStream ()->readInt32 (reserved);
		reader.getStream ()->readInt32 (count);
		EXPECT_EQ (reserved, 0);
		EXPECT_EQ (count, 3);
		// Two empty strings for each of the 3 connections make 6.
		for (int i = 0; i < 6; i++)
		{
			ASSERT_TRUE (readStringFromArchive (text, reader));
			EXPECT_TRUE (text.isEmpty ());
		}
	}
	// Differs from the stored port in name, direction and connections, so whatever load takes over
	// shows. Only the name may change: the stored count of 3 creates no connection, and the
	// existing one stays.
	Port back = makePort ("old", kIn | kMulti);
	Port kept = makePort ("kept", kMulti);
	back->connectBoth (kept);
	file.rewind ();
	FNewArchive reader (&file, false);
	EXPECT_TRUE (back->load (reader));
	EXPECT_STREQ (String (back->getName ()).text8 (), "Bus 1");
	EXPECT_EQ (listOf (back), std::vector<PPort*> ({kept.get ()}));

	// A short body fails without touching the connections.
	FMemoryStream shortFile (file.getData (), file.getSize () - 3);
	// The three missing bytes come off the end, where the connections' empty strings are, so load
	// has to read through those strings to notice the cut.
	FNewArchive shortReader (&shortFile, false);
	EXPECT_FALSE (back->load (shortReader));
	EXPECT_EQ (back->countConnections (), 1);
}

TEST (PPort, UniqueIdsAndClassRecords)
{
	Port a = makePort ("a", 0);
	Port b = makePort ("b", 0);
	EXPECT_EQ (a->getUniqueId (), -1);
	a->assignUniqueId ();
	b->assignUniqueId ();
	// Ids are drawn from one counter for the whole process, and other tests may have advanced it.
	// Only the lower bound of 1 and the step between the two ports can be checked, not a fixed
	// number.
	int32 first = a->getUniqueId ();
	EXPECT_GE (first, 1);
	EXPECT_EQ (b->getUniqueId (), first + 1);
	a->assignUniqueId ();
	EXPECT_EQ (a->getUniqueId (), first);

	struct Kind
	{
		const char* name;
		uint32 flags;
		std::vector<const char*> bases;
	};
	// The flags are compared as a whole word, so a stray bit fails too. A PMultiInput, for
	// example, passes kMulti (0x02) up and PInput adds kInput (0x01), giving 0x03.
	const Kind kinds[] = {
	    {"PInput", kIn, {"PPort"}},
	    {"POutput", 0, {"PPort"}},
	    {"PMultiInput", kIn | kMulti, {"PInput", "PPort"}},
	    {"PMultiOutput", kMulti, {"POutput", "PPort"}},
	};
	for (const Kind& kind : kinds)
	{
		SCOPED_TRACE (kind.name);
		FUnknown* made = ClassFactory::instance ()->createObject (kind.name);
		ASSERT_NE (made, nullptr);
		auto* port = FCast<PPort> (static_cast<FObject*> (made));
		ASSERT_NE (port, nullptr);
		EXPECT_EQ (port->getFlags (), kind.flags);
		EXPECT_TRUE (port->isA (kind.name));
		for (const char* base : kind.bases)
			EXPECT_TRUE (port->isTypeOf (base));
		EXPECT_TRUE (port->isTypeOf ("CmObject"));
		IPort* face = nullptr;
		// The query adds a reference of its own, so two releases follow: one for the interface and
		// one for the created object.
		ASSERT_EQ (port->queryInterface (IPort::iid.toTUID (), reinterpret_cast<void**> (&face)), kResultOk);
		EXPECT_EQ (face->isOutput (), (kind.flags & kIn) == 0);
		face->release ();
		port->release ();
	}
}

TEST (PPort, PortIDs)
{
	Ref<PDevice> device = IPtr<PDevice>::adopt (new PDevice ("Card"));
	// Both ports have the same name, so only the leading letter tells their IDs apart. It is seen
	// from the program: a device's output gives "I", its input "O".
	auto* out = new TestPort (nullptr, "In 1", 0);
	auto* in = new TestPort (nullptr, "In 1", kIn);
	// Both ports were made without an owner; the device name in the IDs below is there only
	// because adding them to the device sets it.
	device->addOutput (out);
	device->addInput (in);
	PPortID outID, inID;
	ASSERT_TRUE (out->getPortID (outID));
	ASSERT_TRUE (in->getPortID (inID));
	EXPECT_STREQ (outID.text8 (), "I|Card|In 1");
	EXPECT_STREQ (inID.text8 (), "O|Card|In 1");
	TextResult result;
	EXPECT_TRUE (out->getID (&result));
	EXPECT_EQ (result.value, "I|Card|In 1");
	EXPECT_FALSE (out->getID (static_cast<IStringResult*> (nullptr)));
	EXPECT_STREQ (out->getDeviceNameText (), "Card");

	Port free = makePort ("x", 0);
	PPortID none ("stale");
	// Without an owner there is no device name, so no ID can be formed, and the old text must be
	// emptied rather than left looking valid.
	EXPECT_FALSE (free->getPortID (none));
	EXPECT_TRUE (none.isEmpty ());
	EXPECT_EQ (free->getDeviceNameText (), nullptr);

	struct Case
	{
		const char* id;
		bool path;
		bool input;
		const char* device;
		const char* port;
	};
	// The path test looks only at the first two characters, so "I|In" passes although it has no
	// parts. The two part functions ignore the letter, so "X|Card|In" still splits. With several
	// bars the device part runs from the first to the last one: "O|My|Card|L|R" gives "My|Card|L"
	// and "R".
	const Case cases[] = {
	    {"I|Card|In 1", true, true, "Card", "In 1"},
	    {"O|My|Card|L|R", true, false, "My|Card|L", "R"}, // a "|" in the port name is lost
	    {"X|Card|In", false, false, "Card", "In"},
	    {"I|In", true, true, "", ""}, // one "|": neither part
	    {"I", false, false, "", ""},
	    {"", false, false, "", ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.id);
		String id (c.id), devicePart, portPart;
		EXPECT_EQ (isPortPath (id), c.path);
		EXPECT_EQ (isInputPortPath (id), c.input);
		portIDDevicePart (id, devicePart);
		portIDPortPart (id, portPart);
		EXPECT_STREQ (devicePart.text8 (), c.device);
		EXPECT_STREQ (portPart.text8 (), c.port);
	}
}

TEST (PPort, MoveConnectionsKeepsTheOrder)
{
	Port source = makePort ("old", kIn | kMulti);
	Port target = makePort ("new", kIn | kMulti);
	Port a = makePort ("a", kMulti);
	Port b = makePort ("b", kMulti);
	source->connectBoth (a);
	source->connectBoth (b);
	// The source's peers are a, then b; both are dropped from it and connected to the target in
	// that order, on both sides.
	target->takeConnectionsFrom (source);
	EXPECT_FALSE (source->isConnected ());
	EXPECT_FALSE (PPort::isConnectedTo (a, source));
	EXPECT_EQ (listOf (target), std::vector<PPort*> ({a.get (), b.get ()}));
	EXPECT_TRUE (PPort::isConnectedTo (b, target));
}

TEST (PPortQuery, Matches)
{
	Ref<PDevice> device = IPtr<PDevice>::adopt (new PDevice ("Card"));
	auto* systemOut = new TestPort (nullptr, "L", kMulti, "audio", "system");
	device->addOutput (systemOut);
	Port aliasIn = makePort ("R", kIn | kMulti, nullptr, "Audio", "alias");
	Port midiOut = makePort ("M", 0, nullptr, "midi");
	Port hidden = makePort ("H", kIn, nullptr, "audio");
	hidden->setVisible (false);
	// Not a candidate itself; it only serves as the exclusive first connection of the next port.
	Port exclusive = makePort ("E", kMulti | kExcl);
	Port takenByExclusive = makePort ("T", kIn | kMulti, nullptr, "audio");
	takenByExclusive->connectBoth (exclusive);

	// Matches are collected in this order, so the expected lists must follow it.
	std::vector<PPort*> all = {systemOut, aliasIn, midiOut, hidden, takenByExclusive};
	struct Case
	{
		const char* what;
		std::function<void (PPortQuery&)> shape;
		int16 direction;
		const char* type;
		std::vector<PPort*> expected;
	};
	// Rows that leave the visibility alone skip the hidden port, which is why "audio inputs" does
	// not find it. Two requireKinds calls widen the choice: either kind is enough. Excluding a
	// kind still lets through a port that has none, such as the one connected to the exclusive
	// port. The "not exclusive" row also accepts ports without any connection, since they have no
	// first connection that could be exclusive.
	const Case cases[] = {
	    {"anything", [] (PPortQuery& q) { q.visibility = PPortQuery::kAnyVisibility; }, PPortQuery::kBothDirections,
	     nullptr, {systemOut, aliasIn, midiOut, hidden, takenByExclusive}},
	    {"visible only by default", [] (PPortQuery&) {}, PPortQuery::kBothDirections, nullptr,
	     {systemOut, aliasIn, midiOut, takenByExclusive}},
	    {"hidden only", [] (PPortQuery& q) { q.visibility = PPortQuery::kHiddenOnly; }, PPortQuery::kBothDirections,
	     nullptr, {hidden}},
	    {"outputs", [] (PPortQuery&) {}, PPortQuery::kOutputs, nullptr, {systemOut, midiOut}},
	    {"audio inputs, type ignores case", [] (PPortQuery&) {}, PPortQuery::kInputs, "AUDIO",
	     {aliasIn, takenByExclusive}},
	    {"kinds either", [] (PPortQuery& q) { q.requireKinds ("system").requireKinds ("alias"); },
	     PPortQuery::kBothDirections, nullptr, {systemOut, aliasIn}},
	    {"kind excluded", [] (PPortQuery& q) { q.excludeKinds ("alias"); }, PPortQuery::kBothDirections, "audio",
	     {systemOut, takenByExclusive}},
	    {"owner", [&] (PPortQuery& q) { q.setOwner (device); }, PPortQuery::kBothDirections, nullptr, {systemOut}},
	    {"connected only", [] (PPortQuery& q) { q.connectionState = PPortQuery::kConnectedOnly; },
	     PPortQuery::kBothDirections, nullptr, {takenByExclusive}},
	    {"unconnected only", [] (PPortQuery& q) { q.connectionState = PPortQuery::kUnconnectedOnly; },
	     PPortQuery::kBothDirections, nullptr, {systemOut, aliasIn, midiOut}},
	    {"first connection not exclusive", [] (PPortQuery& q) { q.connectionState = PPortQuery::kFirstNotExclusive; },
	     PPortQuery::kBothDirections, nullptr, {systemOut, aliasIn, midiOut}},
	    {"excluded port", [&] (PPortQuery& q) { q.excludePort (midiOut); }, PPortQuery::kOutputs, nullptr, {systemOut}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// A fresh query for each row keeps the settings of one row out of the next.
		PPortQuery query (c.direction, c.type);
		c.shape (query);
		std::vector<PPort*> found;
		for (PPort* port : all)
			if (query.matches (port))
				found.push_back (port);
		EXPECT_EQ (found, c.expected);
	}
}
