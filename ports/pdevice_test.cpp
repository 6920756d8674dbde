/*
 * Checks devices and the port registry together: port lookup, the IConnector answers, the device
 * class text, setup views, lock messages and the clean-up of registered ports. The tests build
 * small ports with a chosen type and hand them to a device, which then owns them, while peers
 * outside the device are kept in counted references. The port registry and the component registry
 * are shared by the whole process, so tests compare port counts with the count at their start and
 * take back the classes they register.
 */
#include "ports/pdevice.h"

#include "ports/pport.h"
#include "ports/pportquery.h"
#include "ports/pportregistry.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "vdtest/countedref.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vdtest::Ref;

// The type pointer is kept as it is, not copied, so the text must outlive the port and its clones;
// the tests pass literals.
class TypedPort : public PPort
{
public:
	TypedPort (const char8* name, uint32 flags, const char8* type) : PPort (nullptr, name, flags), type (type) {}
	PPort* clone () const override { return new TypedPort (*this); }
	const char8* getType () const override { return type; }
	const char8* type;
};

// Adopting takes over the creation reference without adding one, so the device goes when the
// test's reference does.
Ref<PDevice> newDevice (const char8* name)
{
	return IPtr<PDevice>::adopt (new PDevice (name));
}

} // namespace

TEST (PDevice, PortsByIndexTypeAndName)
{
	auto device = newDevice ("Interface");
	const char8* types[] = {"audio", "midi", "audio", "midi", "midi"};
	std::vector<PPort*> inputs;
	for (const char8* type : types)
	{
		inputs.push_back (new TypedPort ("p", PPort::kInput, type));
		device->addInput (inputs.back ());
	}
	device->addOutput (new TypedPort ("Out", 0, "audio"));

	// The type is compared without regard to case. The midi ports sit at positions 1, 3 and 4, so
	// index 2 gives inputs[4] and index 3 is already outside.
	EXPECT_EQ (device->getInput (2, "MIDI"), inputs[4]);
	EXPECT_EQ (device->getInput (3, "midi"), nullptr);
	EXPECT_EQ (device->getInput (1), inputs[1]);
	EXPECT_EQ (device->getInput (5), nullptr);
	EXPECT_EQ (device->getInput (-1), nullptr);
	EXPECT_EQ (device->countInputs ("midi"), 3);
	EXPECT_EQ (device->countOutputs ("video"), 0);
	EXPECT_EQ (device->countOutputs (), 1);
	EXPECT_EQ (inputs[0]->getDevice (), device.get ());
	EXPECT_NE (device->findPort ("Interface", String ("Out"), false), nullptr);
	EXPECT_EQ (device->findPort ("Other", String ("Out"), false), nullptr);
	// A null device name skips the name test, but the inputs are searched here and "Out" is an
	// output.
	EXPECT_EQ (device->findPort (nullptr, String ("Out"), true), nullptr);

	std::vector<PPort*> list;
	// A missing port and a port without connections differ in the result: index 1 gives false,
	// index 0 gives true and adds nothing.
	EXPECT_FALSE (device->collectOutputConnections (1, list));
	EXPECT_TRUE (device->collectOutputConnections (0, list));
	EXPECT_TRUE (list.empty ());
}

TEST (PDevice, ConnectorAnswers)
{
	auto device = newDevice ("Synth");
	auto* in = new TypedPort ("In", PPort::kInput | PPort::kMulti, "midi");
	device->addInput (in);
	Ref<PPort> other = IPtr<PPort>::adopt (new TypedPort ("Out", 0, "midi"));
	Ref<PPort> audio = IPtr<PPort>::adopt (new TypedPort ("A", 0, "audio"));
	Ref<PPort> otherInput = IPtr<PPort>::adopt (new TypedPort ("I", PPort::kInput, "midi"));
	Ref<FObject> plain = IPtr<FObject>::adopt (new FObject);
	IConnector* connector = nullptr;
	// The interface comes with a reference of its own, which the last line of the test gives back.
	ASSERT_EQ (device->queryInterface (IConnector::iid.toTUID (), reinterpret_cast<void**> (&connector)), kResultOk);

	EXPECT_EQ (connector->connect (static_cast<FObject*> (plain.get ())), kInvalidArgument);
	// The direction is looked up before the type: the device has only an input so far, so an
	// output finds no partner.
	EXPECT_EQ (connector->connect (static_cast<FObject*> (other.get ())), kOutOfMemory); // no output yet
	// The device's first port of the argument's own direction is taken.
	auto* thru = new TypedPort ("Thru", 0, "midi");
	device->addOutput (thru);
	EXPECT_EQ (connector->connect (static_cast<FObject*> (other.get ())), kResultOk);
	EXPECT_TRUE (connector->isConnected (static_cast<FObject*> (other.get ())));
	EXPECT_TRUE (PPort::isConnectedTo (thru, other));
	EXPECT_EQ (connector->connect (static_cast<FObject*> (audio.get ())), kInvalidArgument); // another type
	EXPECT_EQ (connector->connect (static_cast<FObject*> (otherInput.get ())), kResultOk);
	EXPECT_TRUE (PPort::isConnectedTo (in, otherInput));
	// Null clears both directions at once, here the links of the output and of the input made
	// above.
	EXPECT_EQ (connector->connect (nullptr), kResultOk);
	EXPECT_FALSE (thru->isConnected ());
	EXPECT_FALSE (in->isConnected ());
	EXPECT_FALSE (connector->isConnected (nullptr));
	connector->release ();
}

TEST (PDevice, DeviceClassText)
{
	auto device = newDevice ("D");
	EXPECT_STREQ (device->getDeviceClassText (), "Device Class");
	// Setting the default text stores an empty string, and the getter turns it back into the same
	// text.
	device->setDeviceClass ("Device Class");
	EXPECT_STREQ (device->getDeviceClassText (), "Device Class");
	device->setDeviceClass ("Mixer");
	EXPECT_STREQ (device->getDeviceClassText (), "Mixer");
	device->setDeviceClass ("Device Class");
	EXPECT_STREQ (device->getDeviceClassText (), "Device Class");
}

TEST (PDevice, RegisteredPortsLeaveTheRegistryWithTheirDevice)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	// Other ports may be registered in the process, so only the difference to this count is
	// checked.
	int32 before = registry->countPorts ();
	Ref<PPort> peer = IPtr<PPort>::adopt (new TypedPort ("peer", PPort::kInput | PPort::kMulti, "audio"));
	{
		// The inner scope ends the device while the peer lives on, so the checks after it see what
		// the destructor did.
		auto device = newDevice ("Card");
		auto* left = new TypedPort ("L", PPort::kMulti, "audio");
		auto* right = new TypedPort ("R", PPort::kMulti, "audio");
		device->addOutput (left, true);
		device->addOutput (right, true);
		EXPECT_EQ (registry->countPorts (), before + 2);
		EXPECT_TRUE (left->isRegistered ());
		EXPECT_EQ (registry->findPortByID (String ("I|Card|R")), right);
		EXPECT_EQ (registry->findPortByNumber (right->getUniqueId ()), right);
		EXPECT_TRUE (registry->isDeviceNameInUse ("Card"));

		std::vector<PPort*> found;
		PPortQuery query (PPortQuery::kOutputs, "audio");
		query.setOwner (device);
		EXPECT_TRUE (registry->collectMatchingPorts (query, found));
		EXPECT_EQ (found, std::vector<PPort*> ({left, right}));

		peer->connectBoth (left);
		// The list held the device's reference, so left must not be used after this call. The
		// second removeOutput only compares the pointer.
		EXPECT_TRUE (device->removeOutput (left));
		EXPECT_FALSE (peer->isConnected ());
		EXPECT_EQ (registry->countPorts (), before + 1);
		EXPECT_FALSE (device->removeOutput (left));
		// This link is left standing on purpose for the destructor to cut.
		peer->connectBoth (right);
	}
	EXPECT_EQ (registry->countPorts (), before);
	EXPECT_FALSE (peer->isConnected ());
	EXPECT_FALSE (registry->isDeviceNameInUse ("Card"));
}

TEST (PPortRegistry, ReleaseAndDestroyedPorts)
{
	PPortRegistry* registry = PPortRegistry::instance ();
	int32 before = registry->countPorts ();
	Ref<PPort> a = IPtr<PPort>::adopt (new TypedPort ("a", 0, "audio"));
	Ref<PPort> b = IPtr<PPort>::adopt (new TypedPort ("b", PPort::kInput, "audio"));
	EXPECT_TRUE (registry->registerPort (a));
	// A port is listed once: a second registration is refused and changes nothing in the count.
	EXPECT_FALSE (registry->registerPort (a));
	a->connectBoth (b);
	EXPECT_EQ (registry->releasePort (static_cast<FObject*> (a.get ())), kResultOk);
	EXPECT_FALSE (b->isConnected ());
	// The first releasePort took the port off the list and cut its link, so a second one finds
	// nothing to do. That is a different answer from the one for null or for an object that is no
	// port.
	EXPECT_EQ (registry->releasePort (static_cast<FObject*> (a.get ())), kResultFalse);
	EXPECT_EQ (registry->releasePort (nullptr), kInvalidArgument);
	Ref<FObject> plain = IPtr<FObject>::adopt (new FObject);
	EXPECT_EQ (registry->releasePort (plain), kInvalidArgument);

	// A registered port that is released without its device leaves the list.
	auto* loose = new TypedPort ("loose", 0, "audio");
	registry->registerPort (loose);
	EXPECT_EQ (registry->countPorts (), before + 1);
	// The release destroys the port although it is still registered, which shows that the
	// registry's entry does not keep a port alive.
	loose->release ();
	EXPECT_EQ (registry->countPorts (), before);
	// Valid indexes run from 0 to one below the count, so the count itself is just outside.
	EXPECT_EQ (registry->portAt (before), nullptr);
}

namespace {
/** A device class with a setup view registered for it. */
class SetupDevice : public PDevice
{
public:
	// The class needs a record and name of its own, since createView looks the view up under the
	// device's class name.
	DECLARE_CMCLASS (SetupDevice, PDevice)
	SetupDevice () : PDevice ("Setup Test") {}
};

/** A port that keeps the messages its peers pass to it. */
class ListeningPort : public TypedPort
{
public:
	using TypedPort::TypedPort;
	PPort* clone () const override { return new ListeningPort (*this); }
	int32 handleMessage (FMessage* message) override
	{
		// Each message becomes one line of text, such as "SetFreezeLock 1 device" for a lock
		// switched on that carries the device.
		heard.push_back (std::string (message->getId ()) + " " + std::to_string (message->getInt ("State")) +
		                 (message->getCmObject ("Device") ? " device" : ""));
		return 1;
	}
	std::vector<std::string> heard;
};

FUnknown* makeSetupView (FUnknown* context, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new CmString (u"setup view"));
}
} // namespace

DEFINE_DEVICE_CLASS (SetupDevice, &PDevice::metaClass, 0);

TEST (PDevice, SetupViewComesFromTheComponentRegistryForTheExactClass)
{
	auto plain = newDevice ("Plain");
	// This runs before the registration below, so null here comes from an empty lookup.
	EXPECT_EQ (plain->createView (PDevice::kSetupViewKind), nullptr) << "nothing registered";
	const FUID viewId {0x5E7B0000, 0x1, 0x2, 0x3};
	FComponentRegistry::instance ()->registerClass ("SetupDevice", "Setup", 0, makeSetupView, viewId);
	auto device = IPtr<SetupDevice>::adopt (new SetupDevice);
	// createView passes the creation reference to its caller, and adopting it keeps the view from
	// leaking.
	auto view = IPtr<CmObject>::adopt (device->createView (PDevice::kSetupViewKind));
	EXPECT_NE (view.get (), nullptr);
	EXPECT_EQ (device->createView (7), nullptr) << "other kinds";
	EXPECT_EQ (plain->createView (PDevice::kSetupViewKind), nullptr) << "only the device's exact class";
	// The registry outlives the test, so the entry is removed for the tests that follow.
	FComponentRegistry::instance ()->removeById (viewId);
}

TEST (PDevice, AFreezeLockReachesThePeersOfTheMidiInputs)
{
	auto device = newDevice ("Synth");
	auto* midi = new TypedPort ("Midi In", PPort::kInput | PPort::kMulti, "midi");
	// The audio input comes first, so the MIDI port is index 0 among "midi" inputs but index 1
	// among all.
	device->addInput (new TypedPort ("Audio In", PPort::kInput, "audio"));
	device->addInput (midi);
	Ref<ListeningPort> peer = IPtr<ListeningPort>::adopt (new ListeningPort ("Source", 0, "midi"));
	midi->connectBoth (peer);
	device->setLocked (true, 1);
	// Kind 0 sends no message and leaves the kLocked flag alone, so one line is heard and the flag
	// set by kind 1 is still there below.
	device->setLocked (false, 0);
	EXPECT_EQ (peer->heard, (std::vector<std::string>{"SetFreezeLock 1 device"})) << "kind 1 only";
	EXPECT_NE (device->getNodeFlags () & PDeviceNode::kLocked, 0);
	// The peer is the later local and is released before the device, so the link is cut while both
	// ends exist.
	midi->disconnectAll ();
}
