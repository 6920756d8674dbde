/*
 * Exercises the port registry from outside, with real devices and ports, a settings folder in a
 * temporary place and the registry that the whole process shares. A device created in a test puts
 * its ports into the registry, and letting the device go makes their IDs missing again, which is
 * how the tests stage absent hardware. The fixture therefore has to leave that registry as it
 * found it, and tests that make alias ports also disconnect and dispatch at their end. Registry
 * changes that are posted take effect at a dispatch, while moving connections to a returning port
 * is checked without one.
 */
#include "ports/pportregistry.h"
#include "ports/testsupport/portsetupscope.h"

#include "ports/iaudioport.h"
#include "ports/paliasport.h"
#include "ports/pdevice.h"
#include "ports/pportdescriptor.h"
#include "ports/mtrackconnection.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessenger.h"
#include "core/stringobject.h"
#include "storage/sysfolders.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/** A "system" audio port with a speaker role, as the device layer makes. */
class RolePort : public PPort, public IAudioPort
{
public:
	// The port starts without a device, so until one takes it in, it has no device name and is not
	// registered; the loose and free ports of later tests rely on that.
	RolePort (const char8* name, int32 role = kNoRole, const char8* kind = "system")
	: PPort (nullptr, name, PPort::kMulti), role (role), kind (kind)
	{
	}
	PPort* clone () const override { return new RolePort (*this); }
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The interface pointer has to be the IAudioPort part of the object, which has a different
		// address from the PPort part, so the cast cannot be left out. The added reference belongs
		// to the caller.
		if (IAudioPort::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioPort*> (this);
			return kResultOk;
		}
		return PPort::queryInterface (iid, obj);
	}
	// Both bases declare the reference methods. Forwarding them to PPort keeps one count,
	// whichever face a caller holds.
	uint32 addRef () override { return PPort::addRef (); }
	uint32 release () override { return PPort::release (); }
	const char8* getType () const override { return "audio"; }
	const char8* getKind () const override { return kind; }
	float* getBuffer () override { return nullptr; }
	int32 getLatency () override { return 0; }
	void setRole (int32 type) override { role = type; }
	int32 getRole () override { return role; }
	// Descriptors compare roles by this text, so role 1 is found by "L" and role 2 by "R"; any
	// other role has no name.
	const char8* getRoleName () override { return role == 1 ? "L" : role == 2 ? "R" : nullptr; }

	int32 role;
	// Borrowed, not copied: pass a literal or a text that outlives the port and its clones.
	const char8* kind;
};

IPtr<PDevice> deviceOf (const char8* name) { return IPtr<PDevice>::adopt (new PDevice (name)); }

// Adds a port on the output side of a device, which gives it an ID that starts with "I": "In 1" of
// "Card" becomes "I|Card|In 1". The pointer returned is borrowed, so use it only while the device
// keeps the port.
RolePort* addCapture (PDevice* device, const char8* name, int32 role = IAudioPort::kNoRole)
{
	auto* port = new RolePort (name, role);
	device->addOutput (port, true);
	return port;
}

// Delivers deferred registry messages now, such as the check that removes an alias port without
// connections, so that none of them reaches into the next test.
void dispatchPosted () { FMessenger::instance ()->dispatchPending (); }

/** Settings in a temporary folder; the registry's remembered setup is
 * emptied before and after. */
class PortSetupTest : public ::testing::Test
{
protected:
	// Empties the remembered settings and puts back what was there.
	PortSetupScope portSetup;
	vdtest::TempFolder temp;
	// Built from temp, so it must stay declared after it: members are initialised in the order of
	// their declaration.
	fs::path prefs = temp.path () / "prefs";
	PPortRegistry* registry = PPortRegistry::instance ();

	// The override has to stand before anything is saved or loaded, or the tests would work on the
	// real preferences folder.
	void SetUp () override
	{
		fs::create_directories (prefs);
		SysFolders::setOverride (SysFolders::kPreferences, prefs.string ().c_str ());
	}
	// Runs before the members are destroyed, so the override is gone before its temporary folder
	// is. The dispatch comes last to catch what the steps before it posted.
	void TearDown () override
	{
		registry->clearProjectDescriptors ();
		SysFolders::setOverride (SysFolders::kPreferences, nullptr);
		dispatchPosted ();
	}
	fs::path setupFile () const { return prefs / "Velora Dozu" / "Port Setup.xml"; }
};

} // namespace

TEST_F (PortSetupTest, SettingsAndMappingsRoundTripThroughTheFile)
{
	{
		// The inner block ends this device, so its port IDs are free again for the second "Card"
		// that has to come up from the file.
		auto card = deviceOf ("Card");
		RolePort* in1 = addCapture (card.get (), "In 1");
		addCapture (card.get (), "In 2"); // nothing of its own to keep
		in1->setUserName (u"Vox");
		in1->setVisible (false);
		registry->addIDMapping (String ("I|Old|A"), String ("I|Card|In 2"));
		registry->addIDMapping (String ("I|Old|A"), String ("I|Card|In 2")); // no duplicate
		// Saving collects the settings from registered ports, so it has to happen while the card
		// still exists.
		ASSERT_TRUE (registry->savePortSetup ());
	}
	ASSERT_TRUE (fs::exists (setupFile ()));
	// Empties the memory first, so that what is found after loading can come from the file alone.
	registry->clearPortSetup ();
	ASSERT_TRUE (registry->loadPortSetup ());
	EXPECT_EQ (registry->countPortSettings (), 1) << "only a set with settings is written";
	ASSERT_EQ (registry->countIDMappings (), 1);
	EXPECT_STREQ (String (registry->mappingAt (0)->destinationID).text8 (), "I|Card|In 2");

	// A port registered with that ID comes up hidden with its user name.
	auto card = deviceOf ("Card");
	RolePort* in1 = addCapture (card.get (), "In 1");
	EXPECT_FALSE (in1->isVisible ());
	EXPECT_EQ (std::u16string (in1->getDisplayNameText ()), u"Vox");
	RolePort* in2 = addCapture (card.get (), "In 2");
	EXPECT_EQ (registry->findOrResolvePort (String ("I|Old|A")), in2) << "the mapping resolves the missing ID";

	// Nothing left to keep: the file goes.
	in1->setUserName (nullptr);
	in1->setVisible (true);
	// Drops the remembered mapping too; it alone would be reason enough to keep the file.
	registry->clearPortSetup ();
	ASSERT_TRUE (registry->savePortSetup ());
	EXPECT_FALSE (fs::exists (setupFile ()));
	EXPECT_FALSE (registry->loadPortSetup ()) << "a missing file changes nothing";
	// The save gathered a set for each of the two registered ports. Neither held anything worth
	// writing, so the file went, but both sets stay in memory and the failed load leaves them
	// there.
	EXPECT_EQ (registry->countPortSettings (), 2);
}

TEST_F (PortSetupTest, StoredEntriesAreCheckedBeforeUse)
{
	struct Entry
	{
		const char8* id;
		const char16* userName;
	};
	// Of the five, the first and the last survive: the second has no ID, the third has no port ID
	// form, and the fourth repeats the ID of the first, whose "first" must win.
	const Entry settings[] = {
	    {"I|Card|In 1", u"first"},
	    {nullptr, u"no ID"},
	    {"Card In 2", u"not a port ID"},
	    {"I|Card|In 1", u"second of an ID"},
	    {"O|Card|Out 1", u"kept"},
	};
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	for (const Entry& entry : settings)
	{
		auto* set = new FAttributes;
		if (entry.id)
			set->setText8 ("ID", entry.id);
		set->setText16 ("UserName", entry.userName);
		// The document takes over the reference to the set, so it is not released here.
		document->addSubAttributes ("Settings", set);
	}
	struct Mapping
	{
		const char8* source;
		const char8* destination;
	};
	// The first and the fourth survive, so the fourth is found at index 1 afterwards: dropped
	// entries leave no gap.
	const Mapping mappings[] = {
	    {"I|A|1", "I|B|1"}, {"I|A|2", nullptr}, {"garbage", "I|B|2"}, {"O|A|3", "O|B|3"},
	};
	for (const Mapping& m : mappings)
	{
		auto* set = new FAttributes;
		set->setText8 ("SourceID", m.source);
		if (m.destination)
			set->setText8 ("DestID", m.destination);
		document->addSubAttributes ("Mappings", set);
	}
	registry->applyPortSetup (*document);

	ASSERT_EQ (registry->countPortSettings (), 2);
	String name;
	ASSERT_TRUE (registry->findPortSettings (String ("I|Card|In 1"))->getString ("UserName", name));
	EXPECT_EQ (std::u16string (name.text16 ()), u"first");
	EXPECT_NE (registry->findPortSettings (String ("O|Card|Out 1")), nullptr);
	ASSERT_EQ (registry->countIDMappings (), 2);
	EXPECT_STREQ (String (registry->mappingAt (1)->sourceID).text8 (), "O|A|3");
}

TEST_F (PortSetupTest, MappingsComeFirstAndTheFirstOfASourceHolds)
{
	auto card = deviceOf ("Card");
	RolePort* b = addCapture (card.get (), "B");
	RolePort* c = addCapture (card.get (), "C");
	registry->addIDMapping (String ("I|Gone|A"), String ("I|Card|B"));
	// Same source but another destination, so this is no duplicate and is kept, though lookups
	// stop at the first one.
	registry->addIDMapping (String ("I|Gone|A"), String ("I|Card|C"));
	EXPECT_EQ (registry->countIDMappings (), 2);
	EXPECT_EQ (registry->findMappedPort (String ("I|Gone|A")), b);

	// B goes: the mapping gives nothing and the project's descriptor decides.
	card->removeOutput (b);
	// C is present and the second mapping names it, yet it is not tried: an absent target of the
	// first mapping ends the search.
	EXPECT_EQ (registry->findMappedPort (String ("I|Gone|A")), nullptr);
	EXPECT_EQ (registry->resolvePort (String ("I|Gone|A")), nullptr) << "nothing describes the ID";
	FAttributes project;
	auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
	descriptor->id.assign ("I|Gone|A");
	descriptor->type.assign ("audio");
	// The kind "system" is what lets a present port stand in; for another kind the result would be
	// an alias port.
	descriptor->subtype.assign ("system");
	descriptor->userName.assign (u"Lead");
	project.storeObjectInSubList ("PortDescriptors", descriptor.get (), true);
	registry->loadProjectDescriptors (project);
	// No present port has the device or port name of the ID. C shares the type, the kind and now
	// the user name with the descriptor.
	c->setUserName (u"Lead");
	EXPECT_EQ (registry->resolvePort (String ("I|Gone|A")), c);
}

TEST_F (PortSetupTest, MappingsChainWithABoundAndNeverLoopOrMapAPortToItself)
{
	auto card = deviceOf ("Card");
	RolePort* c = addCapture (card.get (), "C");
	// A to B to C: B is missing too, A ends at C.
	registry->addIDMapping (String ("I|Gone|A"), String ("I|Gone|B"));
	// The lookup of A reaches B, finds no such port and goes on with B's own mapping to C.
	registry->addIDMapping (String ("I|Gone|B"), String ("I|Card|C"));
	EXPECT_EQ (registry->findMappedPort (String ("I|Gone|A")), c);
	// X to Y to Z to X: a loop gives nothing, and a port is never its own
	// mapping.
	registry->addIDMapping (String ("I|Gone|X"), String ("I|Gone|Y"));
	registry->addIDMapping (String ("I|Gone|Y"), String ("I|Gone|Z"));
	registry->addIDMapping (String ("I|Gone|Z"), String ("I|Gone|X"));
	// None of the three IDs is registered, so following them leads back to the start; the lookup
	// has to give up with null instead of circling.
	EXPECT_EQ (registry->findMappedPort (String ("I|Gone|X")), nullptr);
	EXPECT_EQ (registry->findMappedPort (String ("I|Gone|Y")), nullptr);
	const int32 count = registry->countIDMappings ();
	// Refused although C is registered, so the count stays at 5: two mappings of the chain and
	// three of the loop.
	registry->addIDMapping (String ("I|Card|C"), String ("I|Card|C"));
	EXPECT_EQ (registry->countIDMappings (), count);
}

TEST_F (PortSetupTest, BestPortPrefersExactThenRoleWithFewestConnections)
{
	auto other = deviceOf ("Other");
	RolePort* busyLeft = addCapture (other.get (), "X", 1);
	RolePort* right = addCapture (other.get (), "Y", 2);
	RolePort* freeLeft = addCapture (other.get (), "Z", 1);
	auto peer = IPtr<PPort>::adopt (new PMultiInput (nullptr, "peer"));
	// Gives the left port that was registered first one connection. By order alone it would win;
	// with 1 against 0 the choice must fall on freeLeft.
	busyLeft->connectBoth (peer.get ());

	PPortDescriptor described;
	described.id.assign ("I|Card|In 1");
	described.type.assign ("audio");
	described.subtype.assign ("system");
	described.role.assign ("L");
	EXPECT_FALSE (described.matches (freeLeft)) << "a role alone is no exact match";
	EXPECT_TRUE (described.matches (freeLeft, true));
	EXPECT_FALSE (described.matches (right, true));
	EXPECT_EQ (registry->findBestPortForDescriptor (described), freeLeft);

	// On the described device itself the names must agree.
	auto card = deviceOf ("Card");
	// It has the wanted role and no connections, but it sits on "Card" under the name "In 2" where
	// the descriptor says "In 1", so even the loose match refuses it.
	RolePort* sameDevice = addCapture (card.get (), "In 2", 1);
	EXPECT_FALSE (described.matches (sameDevice, true));
	// Made without a role although the descriptor asks for "L": agreement of device and port name
	// is enough for an exact match.
	RolePort* exact = addCapture (card.get (), "In 1");
	EXPECT_EQ (registry->findBestPortForDescriptor (described), exact) << "an exact match wins at once";
	exact->setVisible (false);
	EXPECT_EQ (registry->findBestPortForDescriptor (described), freeLeft) << "hidden ports are passed";
	// A single "|" gives no port part: the port's name cannot match.
	described.id.assign ("I|In 1");
	EXPECT_FALSE (described.matches (exact));
}

TEST_F (PortSetupTest, DescriptorsKeepRolesAndSkipEntriesThatDoNotRead)
{
	// Declared outside the block so that it outlives the card and keeps its connection to the
	// alias port.
	auto track = IPtr<PPort>::adopt (new PMultiInput (nullptr, "track"));
	FAttributes project;
	{
		auto card = deviceOf ("Card");
		RolePort* in1 = addCapture (card.get (), "In 1", 2);
		track->connectBoth (in1);
		// Must come before the alias takes over: descriptors are written for ports with a
		// connection, and alias ports are left out.
		registry->storeProjectDescriptors (project);
		PAliasPort* alias = registry->substituteAliasPort (in1, true);
		ASSERT_NE (alias, nullptr);
		PPortDescriptor again;
		again.setFromPort (alias);
		EXPECT_STREQ (String (again.subtype).text8 (), "system") << "never \"alias\"";
		EXPECT_STREQ (String (again.role).text8 (), "R");
	}
	// An entry without a port ID between two good ones.
	auto bad = IPtr<FAttributes>::adopt (new FAttributes);
	bad->setText8 ("ID", "no port");
	auto* list = new FAttributes;
	list->setText8 ("ID", "O|Card|Out 1");
	// Detaching hands the reference to the project, which would otherwise share it with the smart
	// pointer and release it twice.
	project.addSubAttributes ("PortDescriptors", bad.detach ());
	project.addSubAttributes ("PortDescriptors", list);
	registry->loadProjectDescriptors (project);
	// Three entries were offered: In 1 from the store call, the bad one and Out 1. The expected 2
	// shows that Out 1 is still read after the bad one.
	EXPECT_EQ (registry->countProjectDescriptors (), 2);
	track->disconnectAll ();
	dispatchPosted ();
}

TEST_F (PortSetupTest, MissingPortsDialogIsShownTheVisibleAliasesWithConnections)
{
	struct Script
	{
		std::vector<std::string> shown;
		PPort* target = nullptr;
		// The dialog is a plain function pointer, so the script travels as the context and is cast
		// back here.
		static void run (void* context, const std::vector<PAliasPort*>& missing)
		{
			auto* script = static_cast<Script*> (context);
			for (PAliasPort* alias : missing)
			{
				String name (alias->getName ());
				script->shown.push_back (name.text8 ());
				// Moving the connections is the dialog's own task; the registry just hands it the
				// list.
				script->target->takeConnectionsFrom (alias);
			}
		}
	} script;
	auto card = deviceOf ("Card");
	script.target = addCapture (card.get (), "New");
	auto track = IPtr<PPort>::adopt (new PMultiInput (nullptr, "track"));
	auto other = IPtr<PPort>::adopt (new PMultiInput (nullptr, "other"));
	auto describe = [] (const char8* id) {
		auto d = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		d->id.assign (id);
		d->type.assign ("audio");
		return d;
	};
	registry->connectByDescription (track.get (), describe ("I|Gone|Shown").get ());
	PPort* hidden = registry->connectByDescription (other.get (), describe ("I|Gone|Hidden").get ());
	hidden->setVisible (false);
	// Together the three aliases cover the filter: Shown is visible and connected, Hidden is
	// connected but not visible, and Unused has no connection.
	registry->createAliasPort (describe ("I|Gone|Unused").get ());

	registry->checkMissingPorts (true, nullptr); // no dialog installed: nothing moves
	EXPECT_EQ (track->getConnection (0)->getUniqueId (), registry->findPortByID (String ("I|Gone|Shown"))->getUniqueId ());
	PPortRegistry::setMissingPortsDialog (&Script::run, &script);
	registry->checkMissingPorts (true, nullptr);
	// The dialog is set for the whole process and its context is a local variable. It is taken out
	// before the next assertion, which could leave the test early.
	PPortRegistry::setMissingPortsDialog (nullptr, nullptr);
	ASSERT_EQ (script.shown, std::vector<std::string> {"Shown"});
	EXPECT_TRUE (PPort::isConnectedTo (track.get (), script.target));
	other->disconnectAll ();
	// Aliases are picked by the device name in their ID, so a fresh device named "Gone" without
	// ports will do. This also removes the unused alias, which has no connection to lose.
	registry->removeAliasPortsOfDevice (deviceOf ("Gone").get ());
	dispatchPosted ();
}

TEST_F (PortSetupTest, InterfaceFacesAndPortLists)
{
	// Asked for the smaller interface, the registry answers its IPortRegistry2 face, on which this
	// cast depends. Nothing is released, since the registry does not count references.
	auto* face = static_cast<IPortRegistry2*> (ClassFactory::instance ()->createInstance (IPortRegistry::iid.toTUID ()));
	ASSERT_EQ (face, static_cast<IPortRegistry2*> (registry));
	auto id = IPtr<StringObject>::adopt (new StringObject);
	EXPECT_EQ (face->makePortID (id.get (), "Card", "In 1", true), kResultOk);
	EXPECT_STREQ (id->text8 (), "I|Card|In 1");
	EXPECT_EQ (face->makePortID (id.get (), "", "In 1", false), kResultOk) << "an empty ID still answers 0";
	EXPECT_TRUE (id->isEmpty ());
	EXPECT_EQ (face->makePortID (nullptr, "Card", "In 1", true), kInvalidArgument);
	EXPECT_EQ (face->releasePort (nullptr), kInvalidArgument);

	auto card = deviceOf ("Card");
	RolePort* a = addCapture (card.get (), "A");
	RolePort* b = addCapture (card.get (), "B");
	auto loose = IPtr<PPort>::adopt (new RolePort ("loose"));
	EXPECT_EQ (face->findPort ("I|Card|B"), static_cast<IPort*> (b));
	EXPECT_EQ (face->releasePort (static_cast<IPort*> (loose.get ())), kResultFalse) << "not registered";

	// The order is the reverse of registration, so the result shows that the list's own order is
	// kept. The loose port has no ID and drops out.
	std::vector<PPort*> list {b, a, loose.get ()};
	registry->storePortList (list, "Transport", "MTCSendPorts");
	std::vector<PPort*> back;
	ASSERT_TRUE (registry->loadPortList (back, "Transport", "MTCSendPorts"));
	EXPECT_EQ (back, (std::vector<PPort*> {b, a}));

	// The older form: pairs of device and port names of output IDs.
	auto outputs = deviceOf ("Midi");
	auto* out = new RolePort ("Port 1");
	// Set before the device takes the port in, so that it is registered with an output ID,
	// "O|Midi|Port 1", the kind the older form is read as.
	out->setFlag (PPort::kInput, true);
	outputs->addInput (out, true);
	auto* older = new CmArray;
	// Makes the array responsible for the strings added below, which nobody else releases.
	older->ownership = CmContainer::kOwns;
	older->add (new CmString ("Midi"));
	older->add (new CmString ("Port 1"));
	older->add (new CmString ("Midi")); // a pair cut short
	FDefaultPool::instance ().setObject ("Transport", "MCLSendPorts", older, 0);
	back.clear ();
	ASSERT_TRUE (registry->loadPortList (back, "Transport", "MCLSendPorts"));
	// The first two texts give "O|Midi|Port 1"; the third has no partner and must add nothing.
	EXPECT_EQ (back, (std::vector<PPort*> {out}));
	// The defaults are shared by the process, so both lists stored here are taken out again.
	FDefaultPool::instance ().removeGroup ("Transport", 0);

	EXPECT_EQ (face->releasePort (static_cast<IPort*> (a)), kResultOk);
	// Releasing takes the port out of the registry but does not destroy it; the device still holds
	// it, so it can be asked.
	EXPECT_FALSE (a->isRegistered ());
}

TEST_F (PortSetupTest, TrackConnectionRecordsNameAndFindTheirPorts)
{
	auto track = IPtr<PPort>::adopt (new PMultiInput (nullptr, "track"));
	MTrackConnection record;
	{
		auto card = deviceOf ("Card");
		RolePort* in2 = addCapture (card.get (), "In 2");
		track->connectBoth (in2);
		ASSERT_TRUE (registry->describeTrackConnection (track.get (), record));
		EXPECT_EQ (record.type, MTrackConnection::kPort);
		EXPECT_STREQ (String (record.deviceName).text8 (), "Card");
		EXPECT_STREQ (String (record.portName).text8 (), "In 2");
		// Without this the check below would pass on the old connection, whatever
		// connectFromRecord did.
		track->disconnectAll ();
		// Present: connected at once.
		ASSERT_TRUE (registry->connectFromRecord (track.get (), record));
		EXPECT_EQ (track->getConnection (0), in2);
		track->disconnectAll ();
		auto free = IPtr<PPort>::adopt (new RolePort ("free"));
		EXPECT_FALSE (registry->describeConnection (free.get (), record)) << "no device name";
		EXPECT_TRUE (record.deviceName.isEmpty ());
		// The failed call just before emptied the names, so the record is filled again for the
		// part after the block, where the card is gone.
		registry->describeConnection (in2, record);
	}
	// Missing and described nowhere: an alias port from the record keeps
	// the connection, and hands it to the port when it comes back.
	ASSERT_TRUE (registry->connectFromRecord (track.get (), record));
	auto* alias = FCast<PAliasPort> (track->getConnection (0));
	ASSERT_NE (alias, nullptr);
	PPortID id;
	ASSERT_TRUE (alias->getPortID (id));
	EXPECT_STREQ (id.text8 (), "I|Card|In 2");
	EXPECT_STREQ (alias->getType (), nullptr) << "a plain track port has no type";
	auto card = deviceOf ("Card");
	// Registering a port with the alias's ID moves the track's connection over at once; no
	// dispatch is needed before the check.
	RolePort* back = addCapture (card.get (), "In 2");
	EXPECT_EQ (track->getConnection (0), back);

	// Records of other kinds name no port: nothing to do.
	MTrackConnection byPath ("Studio\\Mixer");
	// True here means that nothing went wrong, not that a connection was made, so callers cannot
	// take it as proof of one.
	EXPECT_TRUE (registry->connectFromRecord (track.get (), byPath));
	PPortDescriptor described;
	EXPECT_FALSE (described.setFromConnection (byPath, "audio", true));
	track->disconnectAll ();
	FMessenger::instance ()->dispatchPending ();
}
