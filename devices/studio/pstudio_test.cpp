/*
 * Exercises the studio, the object that owns a program's devices, through small fake devices,
 * detectors and panel hosts whose calls are recorded. A test adds devices to the fixture's studio,
 * drives it through opening, project switches, saving or loading, and then compares the journal,
 * the counters or the devices' stored number with what is expected. One integer, "Level", stands
 * for a device's whole state, so it can be followed through the attribute tree, the streamed set
 * and the binary archive. The component registry, the defaults pool, the alert function and the
 * panel host are process-wide, so whatever replaces them must put them back before the next test.
 */
#include "devices/studio/pstudio.h"

#include "devices/ports/istreamedstate.h"
#include "ports/pdevice.h"
#include "ports/pportregistry.h"

#include "model/root/mroot.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fattributevalue.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "core/fnode.h"
#include "core/iptr.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "objects/archivestring.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Shared by all test devices, so the order of calls across several devices can be compared in one
// list. The fixture empties it before each test, and tests clear it again between steps.
std::vector<std::string> journal;

/** The state of a device that writes it itself: its "Level". */
class StreamedLevel : public FStreamedSet
{
public:
	explicit StreamedLevel (int32 level) : level (level) {}
	// Writes the same "Level" entry as storeAttributes below, so the direct form and the tree form
	// of one state read back alike.
	bool writeEntries (FAttributeWriter& writer) override
	{
		writer.putInt ("Level", level);
		return true;
	}
	bool storeAttributes (FAttributes& set) override
	{
		set.setInt ("Level", level);
		return true;
	}
	int32 level;
};

/** A device that notes the studio's calls and stores one number (written
 * by itself into a project's file while streams is on). */
class StudioTestDevice : public PDevice, public IStreamedDeviceState
{
public:
	DECLARE_CMCLASS (StudioTestDevice, PDevice)

	explicit StudioTestDevice (const char8* id = "Dev", const char16* name = u"Dev") : PDevice (id, name) {}
	StudioTestDevice (const StudioTestDevice&) = default;

	// Offers the streaming interface only while streams is on, so one device can be switched
	// between the direct path and the tree path in the middle of a test. Other ids go to PDevice.
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (streams && IStreamedDeviceState::iid.equals (iid))
		{
			// The caller receives a counted reference, so the count goes up before the pointer is
			// handed out.
			addRef ();
			*obj = static_cast<IStreamedDeviceState*> (this);
			return kResultOk;
		}
		return PDevice::queryInterface (iid, obj);
	}
	// Both interface sides of the device share PDevice's reference count, whichever pointer a call
	// comes through.
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }
	// Level 0 means there is nothing to store, so null is returned and the save has to use
	// storeAttributes instead. Otherwise the caller gets a new object holding a copy of the level.
	CmObject* createStreamedState () override { return level != 0 ? new StreamedLevel (level) : nullptr; }
	// Reads the entries straight from the stored bytes, without an attribute tree in between. The
	// journal line lets a test prove that this path ran, since the resulting level alone would
	// look the same either way.
	bool readStreamedState (FAttributeReader& reader) override
	{
		journal.push_back (std::string ("read straight ") + getName ());
		int32 count = 0;
		if (!reader.beginSet (count))
			return false;
		FAttributeReader::Entry entry;
		for (int32 i = 0; i < count; i++)
		{
			if (!reader.next (entry))
				return false;
			// Both the name and the kind must match. An entry that fails either test is skipped to
			// its end, because the reader must stand at the start of the next entry before next is
			// called again.
			if (entry.is ("Level") && entry.kind == FAttributeValue::kInteger)
				level = int32 (entry.integer);
			else if (!reader.skipRest (entry))
				return false;
		}
		return true;
	}

	bool openPorts () override
	{
		// Noted before the result is known, so a device that refuses to open still shows up in the
		// journal.
		journal.push_back (std::string ("open ") + getName ());
		return !failOpen;
	}
	bool closePorts () override
	{
		journal.push_back (std::string ("close ") + getName ());
		return true;
	}
	void initDefaults () override { level = 0; }
	void beginProjectSwitch () override
	{
		journal.push_back (std::string ("begin ") + getName ());
		// Runs after the "begin" line is written, so what the callback causes appears behind it in
		// the journal. An empty function is passed over.
		if (onBegin)
			onBegin ();
	}
	void endProjectSwitch () override { journal.push_back (std::string ("end ") + getName ()); }
	// A failure is reported before anything is written. Level 0 succeeds but leaves the set empty,
	// which is how a device says that it has nothing worth listing.
	bool storeAttributes (FAttributes& attributes) override
	{
		if (failStore)
			return false;
		if (level != 0)
			attributes.setInt ("Level", level);
		return true;
	}
	// A set without "Level" counts as unreadable and leaves the present level alone. The attribute
	// half of the unreadable-state test relies on this by passing empty sets.
	bool loadAttributes (FAttributes& attributes) override
	{
		int32 value = 0;
		if (!attributes.getInt32 ("Level", value))
			return false;
		level = value;
		return true;
	}
	// The binary counterpart of loadAttributes. It takes one 32-bit integer from the stream and
	// leaves whatever follows unread.
	bool load (FArchive& archive) override
	{
		if (!archive.getStream ()->readInt32 (level))
			return false;
		// With ownWarning on, the device reports its refusal itself, and the studio is then
		// expected to leave it out of its common warning.
		if (ownWarning && level < 0)
			if (UApplication* application = UApplication::getCurrent ())
				application->addWarning (u"A device's own word.");
		// A negative level stands for a state the device cannot take.
		return level >= 0;
	}

	// The switches below are off by default and are set by a test on the device it has added; each
	// makes one call fail or take another path.
	bool failOpen = false;
	bool failStore = false;
	bool streams = false;
	bool ownWarning = false;
	int32 level = 0;
	std::function<void ()> onBegin;
};
DEFINE_DEVICE_CLASS (StudioTestDevice, &PDevice::metaClass, 0);

// The fixture registers its two classes under these ids and removes them by the same ids, so they
// must differ from each other.
constexpr const char* kTestClassId = "5E1D0C2B3A4F46889D7C1B2A3E4F5061";
constexpr const char* kDetectorId = "6F2E1D3C4B5A47998E8D2C3B4F5A6172";
// Global because the registry creates the detectors, so a test has no instance to ask.
int detections = 0;

// The registry calls this to create a device. The name is the same on each call, so any number
// behind "Synth" was added by the studio. The cast chooses the FObject branch among the device's
// bases.
FUnknown* makeTestDevice (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new StudioTestDevice ("Synth", u"Synth"));
}

/** A detection component that counts its runs. */
class TestDetector : public FObject, public IPluginBase, public IDeviceDetector
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// The comma expression takes the reference, then sets the pointer, and yields its last
		// operand, kResultOk, as the return value.
		if (IPluginBase::iid.equals (iid))
			return addRef (), *obj = static_cast<IPluginBase*> (this), kResultOk;
		if (IDeviceDetector::iid.equals (iid))
			return addRef (), *obj = static_cast<IDeviceDetector*> (this), kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult initialize (FUnknown*) override { return kResultOk; }
	tresult terminate () override { return kResultOk; }
	tresult detect () override { return detections++, kResultOk; }
	// The category and name reported here are what detectDevices filters by: "Remote Devices" with
	// the name "Other" runs nothing, while a null name accepts any detector of the category.
	tresult getInfo (PDeviceDetectorInfo& info) override
	{
		info.category = "Remote Devices";
		info.name = "Plug and Play";
		return kResultOk;
	}
};

FUnknown* makeDetector (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new TestDetector);
}

// Gives each test its own studio with a device class and a detector registered. The members are
// built before the constructor's body runs, so the studio exists before the two classes are
// registered.
class StudioTest : public ::testing::Test
{
protected:
	StudioTest ()
	{
		journal.clear ();
		FComponentRegistry::instance ()->registerClass ("Device Class", "StudioTestDevice", 0, makeTestDevice,
		                                                 kTestClassId);
		FComponentRegistry::instance ()->registerClass ("Device Detection", "Test Detector", 0, makeDetector,
		                                                 kDetectorId);
		// Counts alerts instead of showing them. The lambda captures nothing, which is why the
		// counter it raises is static.
		previousAlert = PStudio::setAlertFunction ([] (const String&, const String&) { alerts++; });
		alerts = 0;
	}
	~StudioTest () override
	{
		// Devices are closed, then removed, and the studio is released while the counting alert
		// function and the registered classes are still in place. Only after that are the
		// process-wide settings undone.
		studio->closeDevices ();
		studio->removeAllDevices ();
		studio = nullptr;
		PStudio::setAlertFunction (previousAlert);
		FComponentRegistry::instance ()->removeById (kTestClassId);
		FComponentRegistry::instance ()->removeById (kDetectorId);
		// Drops what a test may have saved, such as the device list, so that it cannot be restored
		// by the next one.
		FDefaultPool::instance ().removeGroup ("Studio", 0);
	}

	// Creates a device and gives it to the studio. If the studio refuses, the creating reference
	// is still ours and is released, and null is returned. On success nothing is released here, so
	// the returned pointer is borrowed and ends with the device's removal.
	StudioTestDevice* add (const char8* id, const char16* name, int32 flags = 0)
	{
		auto* device = new StudioTestDevice (id, name);
		if (!studio->addDevice (device, flags))
		{
			device->release ();
			return nullptr;
		}
		return device;
	}
	// Display names in the studio's own order, which lets one comparison check both naming and
	// position.
	std::vector<std::u16string> names ()
	{
		std::vector<std::u16string> out;
		for (int32 i = 0; i < studio->countStudioDevices (); i++)
			out.emplace_back (studio->getStudioDevice (i)->getDisplayName ().text16 ());
		return out;
	}

	// Adopts the reference that new created instead of adding a second one, so setting this to
	// null lets the studio go.
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	PStudio::AlertFunction previousAlert = nullptr;
	static inline int alerts = 0;
};

TEST_F (StudioTest, devicesGetUniqueNamesAndFixedOnesStay)
{
	auto* a = add ("Mixer", u"Mixer");
	auto* b = add ("Mixer", u"Mixer");
	add ("Mixer", u"Mixer");
	EXPECT_EQ (names (), (std::vector<std::u16string>{u"Mixer", u"Mixer 2", u"Mixer 3"}));
	EXPECT_FALSE (studio->addDevice (a, 0)); // already in the studio
	// Frees the number 2 in the middle of the list. The next "Mixer" takes that lowest free number
	// but goes to the end, giving Mixer, Mixer 3, Mixer 2; the remaining devices keep their names.
	EXPECT_TRUE (studio->removeStudioDevice (b));
	add ("Mixer", u"Mixer");
	EXPECT_EQ (names (), (std::vector<std::u16string>{u"Mixer", u"Mixer 3", u"Mixer 2"}));
	EXPECT_EQ (studio->findDeviceByName (u"Mixer 3"), studio->getStudioDevice (1));
	EXPECT_EQ (studio->findDeviceByClass ("StudioTestDevice"), a);

	auto* fixed = add ("Transport", u"Transport", PStudio::kFixed | PStudio::kStoredWithProject);
	// removeDevice answers 2 for null and for a fixed device and stays silent. removeStudioDevice
	// refuses a fixed device with false and raises one alert. A successful removeDevice answers 0.
	EXPECT_EQ (studio->removeDevice (nullptr), 2);
	EXPECT_EQ (studio->removeDevice (static_cast<IDevice2*> (fixed)), 2);
	EXPECT_EQ (alerts, 0);
	EXPECT_FALSE (studio->removeStudioDevice (fixed));
	EXPECT_EQ (alerts, 1);
	EXPECT_EQ (studio->removeDevice (static_cast<IDevice2*> (a)), 0);
	// Four devices were present, three mixers and the fixed one, and only the first mixer went.
	EXPECT_EQ (studio->countStudioDevices (), 3);
}

TEST_F (StudioTest, aStudioReplacedByANewOneNeverLeavesAFreedOneInstalled)
{
	PStudioLink* const before = PStudioLink::current ();
	MStudioLink* const modelBefore = MStudioLink::current ();
	// The new studio is made before the old one goes, as an assignment of a
	// fresh studio to a held one does.
	IPtr<PStudio> first = adoptPtr (new PStudio);
	// Creating a studio installs it as the current link, so the second one takes the place of the
	// first while the first is still alive.
	IPtr<PStudio> second = adoptPtr (new PStudio);
	EXPECT_EQ (PStudioLink::current (), static_cast<PStudioLink*> (second.get ()));
	// The first studio is no longer the installed one, so its end must leave the link to the
	// second untouched.
	first = nullptr;
	EXPECT_EQ (PStudioLink::current (), static_cast<PStudioLink*> (second.get ()));
	// The link must fall back to the fixture's studio. Falling back to the first one, which was
	// current when the second was made, would leave a pointer to a freed object.
	second = nullptr;
	EXPECT_EQ (PStudioLink::current (), before);
	EXPECT_EQ (MStudioLink::current (), modelBefore);
}

TEST_F (StudioTest, devicesAreCreatedByClassIdNameAndMenu)
{
	struct Case
	{
		// The index decides the number in the name: 0 gives plain "Synth" and 2 gives "Synth 3",
		// even though no "Synth 2" exists. An invisible device also gets the hidden flag.
		int32 index;
		bool visible;
		const char16* name;
		int32 flags;
	} cases[] = {
	    {0, true, u"Synth", PStudio::kCreatedByList},
	    {2, false, u"Synth 3", PStudio::kCreatedByList | PStudio::kHiddenDevice},
	};
	for (const Case& c : cases)
	{
		IDevice2* face = studio->createDeviceByName ("Device Class", "StudioTestDevice", c.index, c.visible);
		ASSERT_NE (face, nullptr);
		// New devices are appended, so the last one is the device just created.
		PDevice* device = studio->getStudioDevice (studio->countStudioDevices () - 1);
		EXPECT_EQ (std::u16string (device->getDisplayName ().text16 ()), c.name);
		// Only the low 16 bits are compared; other node flags may be set above them.
		EXPECT_EQ (device->getNodeFlags () & 0xFFFF, c.flags);
	}
	EXPECT_EQ (std::string (studio->getStudioDevice (1)->getName ()), "Synth 3");
	EXPECT_EQ (studio->countDevicesOfClass ("StudioTestDevice"), 2);
	EXPECT_EQ (studio->createDeviceByName ("Device Class", "Nothing", 0, true), nullptr);
	EXPECT_EQ (studio->createDeviceByName (nullptr, "StudioTestDevice", 0, true), nullptr);
	EXPECT_EQ (studio->createDevice (FUID (), 0, true), nullptr);

	// The menu's entries: one per class of "Device Class", titled with its
	// name; its tag creates it. The menu itself is the maker's: none here.
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// Other device classes may be registered too, so the position of the test class is looked up
	// rather than assumed. An entry's tag is 256 times this position, so position 2 would give tag
	// 512.
	int32 position = -1;
	for (int32 j = 0; j < registry->countInCategory ("Device Class"); j++)
		if (std::string (registry->getNameAt ("Device Class", j)) == "StudioTestDevice")
			position = j;
	ASSERT_GE (position, 0);
	const std::vector<PStudio::AddDeviceEntry> entries = studio->getAddDeviceEntries ();
	auto entry = std::find_if (entries.begin (), entries.end (),
	                           [&] (const PStudio::AddDeviceEntry& e) { return !e.separator && e.tag == 256 * position; });
	ASSERT_NE (entry, entries.end ());
	EXPECT_EQ (entry->title, String ("StudioTestDevice"));
	EXPECT_FALSE (entries.front ().separator);
	// Setting the maker returns the previous one, which is put back right after the check.
	PStudio::AddDeviceMenuMaker maker = PStudio::setAddDeviceMenuMaker (nullptr);
	EXPECT_EQ (studio->buildAddDeviceMenu (), nullptr) << "no maker: no menu";
	PStudio::setAddDeviceMenuMaker (maker);
	PDevice* made = studio->addDeviceFromMenu (entry->tag);
	ASSERT_NE (made, nullptr);
	// "Synth" and "Synth 3" are taken, so the menu's device gets the first free number, 2.
	EXPECT_EQ (std::u16string (made->getDisplayName ().text16 ()), u"Synth 2");
	EXPECT_EQ (studio->addDeviceFromMenu (0xff), nullptr);
}

// Changes the device list from inside the studio's own walk over it, and checks that no device is
// skipped or told twice.
TEST_F (StudioTest, walksSurviveDevicesThatComeAndGo)
{
	auto* a = add ("A", u"A");
	auto* b = add ("B", u"B");
	auto* c = add ("C", u"C");
	c->failOpen = true;
	studio->openDevices ();
	EXPECT_EQ (journal, (std::vector<std::string>{"open A", "open B", "open C"}));
	// The studio goes on to the remaining devices after a failure and marks the failed one, so
	// that closing can pass it over.
	EXPECT_TRUE (c->getNodeFlags () & PStudio::kOpenFailed);
	journal.clear ();
	add ("D", u"D"); // opened at once
	EXPECT_EQ (journal, (std::vector<std::string>{"open D"}));

	// B's switch call removes A and adds E: everyone is told once, the pass ends.
	b->onBegin = [this, a] {
		// Runs while the studio is at B. Taking A out moves C into B's old position, yet C must
		// still be told. A is open and so gets closed on removal, and E is opened at once because
		// the devices are open; the same pass then reaches E.
		studio->removeStudioDevice (a);
		add ("E", u"E");
	};
	journal.clear ();
	studio->beginProjectSwitch ();
	studio->beginProjectSwitch (); // inside the bracket: nothing
	EXPECT_EQ (journal, (std::vector<std::string>{"begin A", "begin B", "close A", "open E", "begin C", "begin D",
	                                              "begin E"}));
	journal.clear ();
	studio->endProjectSwitch ();
	// The end calls run in the reverse of the list's order, and A is absent because it was removed
	// during the switch.
	EXPECT_EQ (journal, (std::vector<std::string>{"end E", "end D", "end C", "end B"}));
	journal.clear ();
	studio->closeDevices ();
	EXPECT_EQ (journal, (std::vector<std::string>{"close E", "close D", "close B"})); // C never opened
}

TEST_F (StudioTest, detectionRunsTheMatchingComponents)
{
	detections = 0;
	auto message = adoptPtr (new FMessage ("DetectDevices"));
	EXPECT_EQ (studio->handleMessage (message.get ()), 1);
	EXPECT_EQ (detections, 1);
	// Neither of these two calls matches the detector: the first has the wrong name, the second
	// the wrong category.
	studio->detectDevices ("Remote Devices", "Other");
	studio->detectDevices ("Other", nullptr);
	EXPECT_EQ (detections, 1);
	studio->detectDevices ("Remote Devices", nullptr);
	EXPECT_EQ (detections, 2);

	// Port changes: none while closed; one detection per burst while open.
	auto ports = PPortRegistry::instance ();
	struct Case
	{
		bool open;
		int changes;
		int detected;
	} cases[] = {{false, 3, 0}, {true, 3, 1}};
	for (const Case& c : cases)
	{
		if (c.open)
		{
			studio->openDevices ();
			// Opening queues a detection of its own. It has to run before the counter is set to
			// zero, or it could be mistaken for the one the port changes cause.
			FMessenger::instance ()->dispatchPending (); // the opening's own detection
		}
		detections = 0;
		for (int i = 0; i < c.changes; i++)
			studio->updateFrom (ports, PPortRegistry::kPortsChanged);
		// A port change only queues the detection, so nothing is counted until the messages are
		// dispatched. Three changes before one dispatch end in a single run.
		FMessenger::instance ()->dispatchPending ();
		EXPECT_EQ (detections, c.detected) << c.open;
	}
}

TEST_F (StudioTest, storedDeviceDataKeepsAbsentDevices)
{
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	auto* a = add ("A", u"A", PStudio::kStoredWithProject);
	a->level = 5;
	add ("Quiet", u"Quiet", PStudio::kStoredWithProject); // writes nothing: not listed
	// A project listing A, the absent B and A again (the second one is kept too).
	auto project = adoptPtr (new FAttributes);
	// The order and the duplicate matter: the first "A" goes to the present device, while "B" and
	// the second "A" have no device to take them and are kept as missing.
	for (const char* id : {"A", "B", "A"})
		project->addString8 ("StoredDevices", id);
	auto stateA = adoptPtr (new FAttributes);
	stateA->setInt ("Level", 7);
	// The set takes over the detached reference, so the state must not be released here.
	project->setObject ("A", stateA.detach (), true);
	auto stateB = adoptPtr (new FAttributes);
	stateB->setInt ("Level", 9);
	project->setObject ("B", stateB.detach (), true);

	EXPECT_TRUE (studio->readStoredDevicesFromAttributes (*project));
	EXPECT_EQ (a->level, 7);
	// The missing entries are B and the second A, in the order of the list.
	ASSERT_EQ (studio->countMissingDevices (), 2);
	EXPECT_EQ (std::string (studio->getMissingDevice (0)->getName ().text8 ()), "B");

	auto saved = adoptPtr (new FAttributes);
	// Saving merges present and missing devices back into the order they were read in. "Quiet" has
	// level 0, writes nothing and does not appear.
	EXPECT_TRUE (studio->writeStoredDevicesToAttributes (*saved));
	std::vector<std::string> listed;
	String id;
	while (saved->nextString ("StoredDevices", id))
		listed.emplace_back (FString (id).text8 ());
	EXPECT_EQ (listed, (std::vector<std::string>{"A", "B", "A"}));

	// B arrives while the devices are open: it takes its kept state.
	studio->openDevices ();
	// Adding the device is enough for it to receive its kept state, 9. Its entry leaves the
	// missing list, and the surplus "A" remains as the one still missing.
	auto* b = add ("B", u"B", PStudio::kStoredWithProject);
	EXPECT_EQ (b->level, 9);
	EXPECT_EQ (studio->countMissingDevices (), 1);
	// Forgets the kept states and also returns the present devices to their defaults, so A goes
	// from 7 to 0.
	studio->resetStoredDevices ();
	EXPECT_EQ (studio->countMissingDevices (), 0);
	EXPECT_EQ (a->level, 0);
}

TEST_F (StudioTest, aDeviceWhoseStateFailsToStoreFailsTheSetAndIsNamed)
{
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	add ("A", u"A", PStudio::kStoredWithProject)->level = 3;
	auto* mixer = add ("Mix", u"The Mixer", PStudio::kStoredWithProject);
	auto* c = add ("C", u"C", PStudio::kStoredWithProject);
	c->level = 4;
	// Flagged as not stored with the project: never asked.
	add ("Free", u"Free", 0)->failStore = true;
	// The returned set belongs to the caller and is adopted. The mixer still has level 0 here:
	// storing nothing is a success, not a failure.
	auto whole = IPtr<FAttributes>::adopt (studio->storeProjectDevices ());
	ASSERT_NE (whole, nullptr);
	EXPECT_TRUE (studio->getStoreFailure ().isEmpty ());

	mixer->failStore = true;
	// One failing device makes the whole result null although A and C could be stored, so a
	// partial set cannot be taken for a complete one. The failure is named by the display name,
	// "The Mixer", not by the id "Mix".
	EXPECT_EQ (IPtr<FAttributes>::adopt (studio->storeProjectDevices ()), nullptr);
	EXPECT_EQ (studio->getStoreFailure (), String (u"The Mixer"));
	// Whole again: the name is forgotten.
	mixer->failStore = false;
	EXPECT_NE (IPtr<FAttributes>::adopt (studio->storeProjectDevices ()), nullptr);
	EXPECT_TRUE (studio->getStoreFailure ().isEmpty ());
}

// A save's set holds a device that writes its state itself as the set it
// writes (the file's binary form reads it back as a plain set); any other
// set, as a root keeps at its deactivation, holds the device's tree. A device
// that has no such set this time goes through its tree.
TEST_F (StudioTest, aSavesSetHoldsTheSetADeviceWritesItself)
{
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	auto* device = add ("Mix", u"Mix", PStudio::kStoredWithProject);
	device->streams = true;
	device->level = 5;
	// The argument true asks for the form meant for a file, in which the device's own streamed set
	// is kept as an object. That is why getSubAttributes finds no tree under "Mix".
	auto forFile = IPtr<FAttributes>::adopt (studio->storeProjectDevices (true));
	ASSERT_NE (forFile, nullptr);
	FStringIDAttribute* entry = forFile->findEntry ("Mix");
	ASSERT_NE (entry, nullptr);
	EXPECT_NE (FCast<FStreamedSet> (entry->getObjectValue ()), nullptr) << "kept as it is by the owned copies";
	EXPECT_EQ (forFile->getSubAttributes ("Mix"), nullptr);

	auto bytes = adoptPtr (new FMemoryStream);
	{
		// The archive lives in its own block, so it has ended before the stream is rewound and
		// read.
		FSimpleArchive writer (bytes.get (), true);
		ASSERT_TRUE (forFile->store (writer));
	}
	bytes->rewind ();
	auto back = adoptPtr (new FAttributes);
	{
		FSimpleArchive reader (bytes.get (), false);
		ASSERT_TRUE (back->load (reader));
	}
	// Cleared first, so that a level of 5 can only have come from the set just read.
	device->level = 0;
	EXPECT_TRUE (studio->readStoredDevicesFromAttributes (*back));
	EXPECT_EQ (device->level, 5);

	// Read as a project's file is: the state of a device that reads it
	// straight is kept as its bytes and handed to it as they are.
	std::vector<const char8*> names;
	studio->collectStreamedStateNames (names);
	ASSERT_EQ (names.size (), 1u);
	bytes->rewind ();
	auto straight = adoptPtr (new FAttributes);
	{
		// While this scope lives, loading keeps the entries with the collected names as raw bytes.
		// It must therefore enclose the load, and names must outlive it.
		FBinarySetScope keep (names);
		FSimpleArchive reader (bytes.get (), false);
		ASSERT_TRUE (straight->load (reader));
	}
	ASSERT_NE (straight->findEntry ("Mix"), nullptr);
	EXPECT_NE (FCast<FBinarySet> (straight->findEntry ("Mix")->getObjectValue ()), nullptr);
	device->level = 0;
	journal.clear ();
	EXPECT_TRUE (studio->readStoredDevicesFromAttributes (*straight));
	EXPECT_EQ (device->level, 5);
	// Exactly one line shows that the device read its bytes directly and was not also loaded
	// through a tree.
	EXPECT_EQ (journal, std::vector<std::string> {"read straight Mix"});
	// A device that does not read straight (and anyone else) gets the tree
	// in the bytes' place.
	device->streams = false;
	device->level = 0;
	// The same set is used again, now with a device that cannot read bytes. The studio turns the
	// entry into a tree and leaves that tree in the set, as getSubAttributes shows afterwards.
	EXPECT_TRUE (studio->readStoredDevicesFromAttributes (*straight));
	EXPECT_EQ (device->level, 5);
	EXPECT_NE (straight->getSubAttributes ("Mix"), nullptr);
	device->streams = true;

	device->level = 6;
	auto kept = IPtr<FAttributes>::adopt (studio->storeProjectDevices ());
	ASSERT_NE (kept, nullptr);
	ASSERT_NE (kept->getSubAttributes ("Mix"), nullptr) << "a kept set holds trees";
	int32 level = 0;
	EXPECT_TRUE (kept->getSubAttributes ("Mix")->getInt32 ("Level", level));
	EXPECT_EQ (level, 6);

	// At level 0 createStreamedState returns null, so the tree is tried. It stays empty and "Mix"
	// is left out altogether.
	device->level = 0; // no set of its own: its tree (empty, so not listed)
	auto none = IPtr<FAttributes>::adopt (studio->storeProjectDevices (true));
	ASSERT_NE (none, nullptr);
	EXPECT_EQ (none->findEntry ("Mix"), nullptr);
}

TEST_F (StudioTest, aRootHandsItsDeviceDataToTheStudioAndTakesItBack)
{
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	auto* a = add ("A", u"A", PStudio::kStoredWithProject);
	// A project with state for A and for the absent B.
	auto project = adoptPtr (new FAttributes);
	for (const char* id : {"A", "B"})
	{
		project->addString8 ("StoredDevices", id);
		auto state = adoptPtr (new FAttributes);
		state->setInt ("Level", id[0] == 'A' ? 7 : 9);
		project->setObject (id, state.detach (), true);
	}
	// Turns a set into lines such as "A=8" for comparison. A name without a state gives 0, and a
	// null set gives an empty list.
	auto listed = [] (FAttributes* set) {
		std::vector<std::string> out;
		if (!set)
			return out;
		String id;
		// The names are read through a cursor kept in the set, so it must go back to the start or
		// a second call would find nothing.
		set->resetCursors ();
		while (set->nextString ("StoredDevices", id))
		{
			int32 level = 0;
			FString narrow (id);
			FAttributes* state = set->getSubAttributes (narrow.text8 ());
			if (state)
				state->getInt32 ("Level", level);
			out.push_back (std::string (narrow.text8 ()) + "=" + std::to_string (level));
		}
		return out;
	};
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	root->setSetupAttributes (project.get ());
	EXPECT_EQ (root->storeDeviceSetup (false), nullptr); // not yet the studio's

	// Activation moves the data from the root to the studio: A takes 7, B is kept as missing, and
	// the root holds no setup of its own until it is deactivated.
	EXPECT_TRUE (root->activate ());
	EXPECT_EQ (a->level, 7);
	EXPECT_EQ (root->getSetupAttributes (), nullptr);
	a->level = 8; // an edit while active; a save writes it and B's kept state
	auto saved = IPtr<FAttributes>::adopt (root->getDeviceSetupAttributes ());
	ASSERT_TRUE (saved);
	EXPECT_EQ (listed (saved.get ()), (std::vector<std::string>{"A=8", "B=9"}));

	// The state is collected before the studio resets its devices. The root therefore still has
	// A=8 while the device itself is back at 0.
	root->deactivate (); // the root keeps the state; the studio lets it go
	EXPECT_EQ (a->level, 0);
	EXPECT_EQ (studio->countMissingDevices (), 0);
	EXPECT_EQ (root->storeDeviceSetup (false), nullptr);
	EXPECT_EQ (listed (root->getSetupAttributes ()), (std::vector<std::string>{"A=8", "B=9"}));

	// No studio installed: the data stays with the root, unchanged.
	MStudioLink* previous = MStudioLink::setCurrent (nullptr);
	FAttributes* kept = root->getSetupAttributes ();
	EXPECT_TRUE (root->activate ());
	root->deactivate ();
	// Compares the pointers: the root must hold the very same set, not an equal copy.
	EXPECT_EQ (root->getSetupAttributes (), kept);
	EXPECT_EQ (listed (kept), (std::vector<std::string>{"A=8", "B=9"}));
	// The link is process-wide, and without this the studio would stay uninstalled for later code.
	MStudioLink::setCurrent (previous);
}

TEST_F (StudioTest, storedBinaryDataIsCheckedBeforeUse)
{
	auto* a = add ("A", u"A", PStudio::kStoredWithProject);
	// A body is a stream stored inside the archive, so it carries its own length and can be
	// skipped or kept without being understood.
	auto body = [] (int32 level) {
		auto stream = adoptPtr (new FMemoryStream);
		stream->writeInt32 (level);
		return stream;
	};
	// Takes the count apart from the entries, so that a case can announce more devices than it
	// writes.
	auto write = [&] (int32 count, std::vector<std::pair<const char*, int32>> entries) {
		auto stream = adoptPtr (new FMemoryStream);
		FSimpleArchive archive (stream.get (), true);
		stream->writeInt32 (count);
		for (auto& [name, level] : entries)
		{
			writeStringToArchive (ConstString (name), archive);
			body (level)->store (archive);
		}
		stream->rewind ();
		return stream;
	};
	struct Case
	{
		// The cases run on one studio and build on each other. The second is refused before
		// anything is read, so level 3 and the one missing device remain from the first. The third
		// reads both entries before it fails, giving level 8, and its "Gone" replaces the earlier
		// one, so the missing count stays 1.
		int32 count;
		std::vector<std::pair<const char*, int32>> entries;
		bool ok;
		int32 level;
		int32 missing;
	} cases[] = {
	    {2, {{"A", 3}, {"Gone", 4}}, true, 3, 1},
	    {0x7FFFFFFF, {{"A", 6}}, false, 3, 1}, // a count the stream cannot hold: nothing read
	    {3, {{"A", 8}, {"Gone", 4}}, false, 8, 1}, // short: the third entry is missing
	};
	for (Case& c : cases)
	{
		auto stream = write (c.count, c.entries);
		FSimpleArchive reader (stream.get (), false);
		EXPECT_EQ (studio->readStoredDevicesFromArchive (reader), c.ok) << c.count;
		EXPECT_EQ (a->level, c.level);
		EXPECT_EQ (studio->countMissingDevices (), c.missing);
	}
}

TEST_F (StudioTest, aDeviceThatCannotReadItsStateIsPassedAndToldOnce)
{
	// Each device's state is a block of its own length: one that fails to
	// read is passed, the devices after it still read theirs, and the
	// failures are told in one warning (a device that told its own is not
	// told again); in the attribute form alike.
	struct Application : UApplication
	{
		// Collecting keeps the warnings in a list that the test can read back and clear.
		Application () : UApplication (1, "Studio Test") { setCollectWarnings (true); }
	} application;
	studio->setFlag (PStudio::kNoPortDescriptors, true);
	auto* a = add ("A", u"First", PStudio::kStoredWithProject);
	auto* b = add ("B", u"Second", PStudio::kStoredWithProject);
	auto* c = add ("C", u"Third", PStudio::kStoredWithProject);
	auto* d = add ("D", u"Fourth", PStudio::kStoredWithProject);
	ASSERT_TRUE (a && b && c && d);
	d->ownWarning = true;
	const std::vector<std::pair<const char*, int32>> stored = {{"A", -1}, {"B", 5}, {"C", -2}, {"D", -3}, {"Gone", 4}};
	auto stream = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive archive (stream.get (), true);
		stream->writeInt32 (int32 (stored.size ()));
		for (auto& [name, level] : stored)
		{
			writeStringToArchive (ConstString (name), archive);
			auto body = adoptPtr (new FMemoryStream);
			body->writeInt32 (level);
			// The device reads four of the block's eight bytes. The next device must still start
			// at its own block, which holds only if the studio goes by the stored length.
			body->writeInt32 (77); // more than the device reads
			body->store (archive);
		}
	}
	auto warnings = [&] {
		std::vector<std::u16string> out;
		for (int32 i = 0; i < application.countWarnings (); i++)
			out.emplace_back (application.getWarning (i));
		return out;
	};
	// The device's own warning comes first because it is raised during the pass, while the
	// studio's common one follows at the end. "Fourth" is absent from it, having spoken for
	// itself.
	const std::vector<std::u16string> expected = {
	    u"A device's own word.",
	    u"The stored settings of these devices could not be read; they keep their present settings: "
	    u"\"First\", \"Third\"."};
	EXPECT_FALSE (studio->restoreProjectDevices (stream.get (), nullptr));
	EXPECT_EQ (b->level, 5) << "a device after a failing one still reads";
	EXPECT_EQ (studio->countMissingDevices (), 1) << "and so does an absent one";
	EXPECT_EQ (warnings (), expected);

	application.clearWarnings ();
	auto project = adoptPtr (new FAttributes);
	for (auto& [name, level] : stored)
	{
		project->addString8 ("StoredDevices", name);
		auto state = adoptPtr (new FAttributes);
		// Negative levels become empty sets, which loadAttributes refuses. The others are raised
		// by one, so B must show 6 and cannot pass with the 5 left from the binary form.
		if (level >= 0)
			state->setInt ("Level", level + 1);
		project->setObject (name, state.detach (), true);
	}
	EXPECT_FALSE (studio->restoreProjectDevices (nullptr, project.get ()));
	EXPECT_EQ (b->level, 6);
	// "Fourth" is listed this time, since loadAttributes raises no warning of its own.
	EXPECT_EQ (warnings (), (std::vector<std::u16string> {
	                            u"The stored settings of these devices could not be read; they keep their present "
	                            u"settings: \"First\", \"Third\", \"Fourth\"."}));
}

TEST_F (StudioTest, anAbsentDevicesBodyFromTheOlderFormSurvivesTheAttributeForm)
{
	// The older project form keeps an absent device's state as a body.
	auto stream = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive archive (stream.get (), true);
		stream->writeInt32 (1);
		writeStringToArchive (ConstString ("Gone"), archive);
		auto body = adoptPtr (new FMemoryStream);
		body->writeInt32 (42);
		body->store (archive);
	}
	stream->rewind ();
	FSimpleArchive reader (stream.get (), false);
	ASSERT_TRUE (studio->readStoredDevicesFromArchive (reader));
	ASSERT_EQ (studio->countMissingDevices (), 1);

	// Saved in today's form and read again, the body is still there.
	auto set = adoptPtr (new FAttributes);
	ASSERT_TRUE (studio->writeStoredDevicesToAttributes (*set));
	// Empties the missing list, so that the entry found afterwards must have come from the saved
	// set.
	studio->resetStoredDevices ();
	ASSERT_EQ (studio->countMissingDevices (), 0);
	ASSERT_TRUE (studio->readStoredDevicesFromAttributes (*set));
	ASSERT_EQ (studio->countMissingDevices (), 1);
	// This device is not added to the studio; the kept body is applied to it by hand and read
	// through its load method.
	auto back = adoptPtr (new StudioTestDevice ("Gone", u"Gone"));
	EXPECT_TRUE (studio->getMissingDevice (0)->applyTo (*back));
	EXPECT_EQ (back->level, 42);
}

TEST_F (StudioTest, theDeviceListSurvivesARestart)
{
	add ("Fixed", u"Fixed", PStudio::kFixed);
	studio->createDeviceByName ("Device Class", "StudioTestDevice", 0, true); // by the list: not saved
	studio->addDeviceFromMenu (0);
	// A user device and one whose component is gone.
	auto* user = add ("Synth", u"Synth");
	// The saved list creates devices again by component class, so a device added directly must be
	// told which class it belongs to.
	user->setComponentClassName ("StudioTestDevice");
	studio->saveDeviceList ();
	auto* setup = FCast<PStudioSetup> (FDefaultPool::instance ().getObject ("Studio", "DeviceList", "PStudioSetup", 0));
	ASSERT_NE (setup, nullptr);
	// A class that is not registered: its entry must survive in the list, but no device can be
	// made from it.
	setup->addItem (new PStudioSetupItem ("Device Class", "Uninstalled"));
	const int32 items = setup->countItems ();
	// Through the settings file's form and back.
	auto file = adoptPtr (new FAttributes);
	// Stores and loads the list once, then puts the loaded copy in the pool, so the new studio
	// works from what a settings file would have given it.
	setup->storeAttributes (*file);
	auto restored = adoptPtr (new PStudioSetup);
	EXPECT_TRUE (restored->loadAttributes (*file));
	EXPECT_EQ (restored->countItems (), items);
	FDefaultPool::instance ().setObject ("Studio", "DeviceList", restored.detach (), 0);

	// Plays the next start of the program: the new studio begins without devices and knows of them
	// only through the list in the pool.
	studio = adoptPtr (new PStudio);
	// Shift alone held: the saved list is not restored (and stays saved).
	if (UController* controller = UController::instance ())
	{
		// The modifiers belong to the shared controller, so the present ones are put back after
		// the call. Skipping the list still counts as success.
		const int32 held = controller->getModifiers ();
		controller->setModifiers (1);
		EXPECT_TRUE (studio->loadDeviceList ());
		controller->setModifiers (held);
		EXPECT_EQ (studio->countStudioDevices (), 0);
	}
	EXPECT_TRUE (studio->loadDeviceList ());
	std::vector<std::u16string> expected;
	// One item fewer than the list holds, because the uninstalled class yields no device. With
	// three items the loop gives "Synth" and "Synth 2", the second from '1' + 1.
	for (int32 i = 0; i < items - 1; i++)
		expected.push_back (i == 0 ? u"Synth" : u"Synth " + std::u16string (1, char16 ('1' + i)));
	EXPECT_EQ (names (), expected);
}

} // namespace

namespace {

/** "Devices"/"Show Panel" as the command manager hands it to its handlers. */
int32 studioShowPanelCommand (const char8* id)
{
	auto action = adoptPtr (new GAction ("Devices", "Show Panel"));
	auto message = adoptPtr (new FMessage (id));
	// The message does not take ownership of the action (the false), so the action must live until
	// the dispatch has returned.
	message->setObject ("Action", action.get (), false);
	return GCommandManager::instance ().dispatchToHandlers (message.get ());
}

} // namespace

namespace {

/** A panel host that keeps strips as plain objects: what the studio asks of
 * the user interface's windows, counted. */
class StripOnlyHost : public IDevicePanelHost
{
public:
	// Installs itself for its own lifetime and remembers the host it replaced, so a local object
	// is enough to set and restore the panel host.
	StripOnlyHost () : before (PStudio::setPanelHost (this)) {}
	~StripOnlyHost () { PStudio::setPanelHost (before); }

	CmObject* windowForView (CmObject* view) override
	{
		// The view is handed over with its reference, so a host that makes no window of it has to
		// release it.
		if (view)
			view->release ();
		return nullptr;
	}
	CmObject* addPanel (PPanelMaker*) override { return nullptr; }
	void removePanel (CmObject*) override {}
	void openWindow (CmObject*) override {}
	void closeWindow (CmObject*) override {}
	bool isWindowOpen (CmObject* window) override { return window != nullptr; }
	bool isWindowFrontmost (CmObject*) override { return true; }
	void activateWindow (CmObject*) override {}
	void bringWindowToFront (CmObject*) override { fronted++; }
	bool mayCloseWindow (CmObject*) override { return true; }
	// The new object's creating reference stays with the host's "open" strip and is given up in
	// closePanelStrip, so the two calls must come in pairs.
	CmObject* openPanelStrip (PStudio*) override
	{
		opened++;
		return new CmObject; // holds its own reference while "open"
	}
	void closePanelStrip (CmObject* strip) override
	{
		closed++;
		strip->release ();
	}
	void appendMenuItem (CmObject*, const char16*, int32, CmObject*) override {}

	int opened = 0, closed = 0, fronted = 0;

private:
	IDevicePanelHost* before;
};

} // namespace

TEST_F (StudioTest, theDevicesCommandsReachTheStudioWhileItsDevicesAreOpen)
{
	// Ends before the fixture's destructor runs, so a strip must be closed through it before the
	// test returns; closing the devices in each round sees to that.
	StripOnlyHost host;
	add ("A", u"A");
	struct Case
	{
		const char8* step;
		bool open;
		bool offered;
		// The expected answers to "CanInterpret" and "Interpret": 1 when the studio takes the
		// command, 0 while its devices are closed, and -1 when panels are not offered, even though
		// the devices are open.
		int32 query, perform;
		bool strip;
	} cases[] = {
	    {"closed", false, true, 0, 0, false},
	    {"open", true, true, 1, 1, true},
	    {"the edition offers no panels", true, false, -1, -1, false},
	    {"closed again", false, true, 0, 0, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.step);
		studio->setPanelsOffered (c.offered);
		c.open ? studio->openDevices () : studio->closeDevices ();
		EXPECT_EQ (studioShowPanelCommand ("CanInterpret"), c.query);
		EXPECT_EQ (studioShowPanelCommand ("Interpret"), c.perform);
		EXPECT_EQ (studio->getPanelStrip () != nullptr, c.strip);
		studio->closeDevices (); // closes an open strip too
	}
	studio->setPanelsOffered (true);
	EXPECT_EQ (host.opened, 1);
	EXPECT_EQ (host.closed, 1) << "closing the devices closed the strip through the host";
}

// Without a panel host (no user interface) the panels' commands still
// answer, but no window and no strip opens and the show value stays 0.
TEST_F (StudioTest, withoutAPanelHostNoPanelOpens)
{
	IDevicePanelHost* before = PStudio::setPanelHost (nullptr);
	add ("A", u"A");
	int made = 0;
	static int* counter = nullptr;
	// The panel function captures nothing, so it reaches the local count through a static pointer.
	// That pointer is good only during this test, which is why the panel is unregistered before
	// the end.
	counter = &made;
	studio->registerDevicePanelFunction ("Panel", u"Panel", nullptr, [] (PDevice*, const char16*) -> CmObject* {
		(*counter)++;
		return nullptr;
	});
	EXPECT_EQ (studio->togglePanel ("Panel"), nullptr);
	EXPECT_EQ (made, 0) << "the creator is not asked for a view no one could show";
	EXPECT_EQ (studio->findPanelValue ("Panel")->getValue (), 0);
	studio->openDevices ();
	// The command still counts as handled, although no strip can be opened.
	EXPECT_EQ (studioShowPanelCommand ("Interpret"), 1);
	EXPECT_EQ (studio->getPanelStrip (), nullptr);
	studio->closeDevices ();
	EXPECT_TRUE (studio->unregisterDevicePanel ("Panel", nullptr));
	PStudio::setPanelHost (before);
}

TEST_F (StudioTest, touchesOfProjectDevicesMakeTheProjectUnsaved)
{
	struct Case
	{
		int32 flags;
		bool unsaved;
	};
	// Being stored with the project is not required: kTouchesProject alone is enough. A device
	// with neither flag can be touched without the project becoming unsaved.
	const Case cases[] = {
	    {PStudio::kStoredWithProject, true},
	    {PStudio::kTouchesProject, true},
	    {0, false},
	};
	for (const Case& c : cases)
	{
		auto* device = add ("Touched", u"Touched", c.flags);
		EXPECT_FALSE (studio->hasTouchedDevices ()) << c.flags;
		device->setTouched ();
		EXPECT_EQ (studio->hasTouchedDevices (), c.unsaved) << c.flags;
		studio->clearTouchedMarks ();
		EXPECT_FALSE (studio->hasTouchedDevices ()) << c.flags;
		// Removed in each round, so that its mark and its name do not carry over into the next
		// case.
		EXPECT_TRUE (studio->removeStudioDevice (device)) << c.flags;
	}
	// The verdict is kept between questions and follows every mark set or
	// cleared and every device that comes or goes.
	auto* kept = add ("Kept", u"Kept", PStudio::kStoredWithProject);
	EXPECT_FALSE (studio->hasTouchedDevices ());
	kept->setTouched ();
	EXPECT_TRUE (studio->hasTouchedDevices ());
	// Asking must not use up the answer: the second question gets the same result without a new
	// touch.
	EXPECT_TRUE (studio->hasTouchedDevices ()) << "asked again";
	kept->clearTouched ();
	EXPECT_FALSE (studio->hasTouchedDevices ()) << "its mark cleared";
	kept->setTouched ();
	EXPECT_TRUE (studio->hasTouchedDevices ());
	// The mark is still set when the device goes, so the kept verdict must be worked out again
	// from the devices that remain.
	EXPECT_TRUE (studio->removeStudioDevice (kept));
	EXPECT_FALSE (studio->hasTouchedDevices ()) << "the touched device went";
}
