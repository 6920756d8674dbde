/*
 * Connects devices to the system's MIDI ports and keeps those connections in line with stored
 * settings and the port registry. One device merges the system inputs: it connects its input to
 * each matching port that is not excluded, repeats the matching whenever the registry reports a
 * change, and passes incoming events on to its output. Another offers one input and one output
 * choice, stored by name in the defaults pool and looked up again when its ports open. A third
 * resets port names and visibility. Setup views and choice values come from makers installed at
 * run time, so without a maker the result is null.
 */
#include "midi/devices/pmididevices.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"

DEFINE_MIDI_CLASS (PMergedMidiInput, &PDevice::metaClass);
DEFINE_MIDI_CLASS (PMidiPortSetupDevice, &PDevice::metaClass);
DEFINE_MIDI_CLASS (PMidiDevice, &PDevice::metaClass);

namespace {

constexpr const char8* kMergedName = "All MIDI Inputs";
constexpr const char8* kNotConnected = "Not Connected";

String pathOf (PPort* port)
{
	String path;
	if (port)
		makePortPath (path, port);
	return path;
}

} // namespace

// Hidden ports match too. The reset in PMidiPortSetupDevice depends on this, as it has to find
// hidden ports to make them visible again.
PPortQuery systemMidiQuery (int16 direction)
{
	PPortQuery query (direction, "midi");
	query.requireKinds ("system");
	query.visibility = PPortQuery::kAnyVisibility;
	return query;
}

ONE_TIME_STARTUP (mergedMidiInputHook, "PMergedMidiInput", 50)
{
	return true;
}

ONE_TIME_STARTUP (midiPortSetupDeviceHook, "MidiPortSetupDevice", 50)
{
	if (PStudio* studio = PStudio::current ())
	{
		auto* device = new PMidiPortSetupDevice;
		// The studio takes over the reference when it accepts the device; a refused device has to
		// be released here.
		if (!studio->addDevice (device, PStudio::kFixed))
			device->release ();
	}
	return true;
}

// ---- the stored port choice ----

void storePortSelection (const char8* deviceName, PPort* port, bool input)
{
	FDefaultPool& pool = FDefaultPool::instance ();
	// Both entries are written even for a null port, so choosing nothing overwrites an earlier
	// choice instead of leaving it to be found at the next opening.
	String owner (kNotConnected);
	String name (kNotConnected);
	if (port)
	{
		if (PDevice* device = port->getDevice ())
			owner.assign (device->getName ());
		name.assign (port->getName ());
	}
	pool.setObject (deviceName, input ? "InputDevice" : "OutputDevice", new CmString (owner), 0);
	pool.setObject (deviceName, input ? "InputPort" : "OutputPort", new CmString (name), 0);
}

// Returns null when either name was never stored, when no ID can be built from them, or when the
// registry has no such port now, for example because the hardware is unplugged.
PPort* findStoredPort (const char8* deviceName, bool input)
{
	FDefaultPool& pool = FDefaultPool::instance ();
	auto* owner = FCast<CmString> (pool.getObject (deviceName, input ? "InputDevice" : "OutputDevice", "CmString", 0));
	auto* name = FCast<CmString> (pool.getObject (deviceName, input ? "InputPort" : "OutputPort", "CmString", 0));
	if (!owner || !name)
		return nullptr;
	String path;
	// A stored input is a system MIDI input: an output port of its device.
	if (!buildPortID (path, input, String (*owner).text8 (), String (*name).text8 ()))
		return nullptr;
	return PPortRegistry::instance ()->findPortByID (path);
}

// ---- PMergedMidiInput ----

PMergedMidiInput::PMergedMidiInput ()
    : PDevice (kMergedName, getTranslatedLiteral (kMergedName)), query (systemMidiQuery (PPortQuery::kOutputs))
{
	addOutput (new PMidiOutput (this, kMergedName, "merged"), true);
	// The device is its own input's receiver, so events from the connected ports arrive in
	// receiveMidiEvent.
	addInput (new PMidiInput (this, kMergedName, "merged", this, 0), false);
}

PMergedMidiInput::PMergedMidiInput (const PMergedMidiInput& other)
    : PDevice (other), IMidiEventReceiver (), excluded (other.excluded), query (other.query)
{
	// The cloned input hands its events to this copy.
	if (auto* input = getMergedInput ())
		input->setReceiver (this, 0);
}

PMergedMidiInput::~PMergedMidiInput ()
{
	// Deregister before tearing down, so that the registry keeps no pointer to a destroyed
	// dependent.
	if (listening)
		PPortRegistry::instance ()->removeDependent (this);
	disconnectAllPorts ();
}

void PMergedMidiInput::loadExcluded ()
{
	excluded.clear ();
	auto* stored = FCast<FAttributes> (FDefaultPool::instance ().getObject (kMergedName, "Excluded", "FAttributes", 0));
	if (!stored)
		return;
	// The read cursor lives in the pool's own object, so it is rewound before the loop and again
	// after it; otherwise a later read could start at the end and find no paths.
	stored->resetCursors ();
	String path;
	while (stored->nextString ("PortIDs", path))
		excluded.push_back (path);
	stored->resetCursors ();
}

void PMergedMidiInput::saveSettings ()
{
	auto* stored = new FAttributes;
	for (const String& path : excluded)
		stored->addString ("PortIDs", path.text16 ());
	FDefaultPool::instance ().setObject (kMergedName, "Excluded", stored, 0);
}

// Compares paths, not pointers, so an exclusion still holds when the port is represented by a new
// object or after a restart.
bool PMergedMidiInput::isExcluded (PPort* port) const
{
	const String path = pathOf (port);
	for (const String& entry : excluded)
		if (entry.compare (path) == 0)
			return true;
	return false;
}

void PMergedMidiInput::setExcluded (PPort* port, bool exclude)
{
	// Leaving early when nothing changes also keeps a path from being added twice, which is why
	// the removal below can stop at the first hit.
	if (!port || isExcluded (port) == exclude)
		return;
	PMidiInput* input = getMergedInput ();
	if (exclude)
	{
		excluded.push_back (pathOf (port));
		if (input)
			input->disconnectBoth (port);
	}
	else
	{
		const String path = pathOf (port);
		for (auto it = excluded.begin (); it != excluded.end (); ++it)
			if (it->compare (path) == 0)
			{
				excluded.erase (it);
				break;
			}
		if (input && query.matches (port))
			input->connectBoth (port);
	}
	saveSettings ();
}

bool PMergedMidiInput::openPorts ()
{
	PDevice::openPorts ();
	// The exclusions must be loaded before follow, or excluded ports would be connected. The
	// listening flag keeps repeated opening from registering twice.
	loadExcluded ();
	follow ();
	if (!listening)
	{
		PPortRegistry::instance ()->addDependent (this);
		listening = true;
	}
	return true;
}

bool PMergedMidiInput::closePorts ()
{
	if (PMidiInput* input = getMergedInput ())
		input->disconnectAll ();
	if (listening)
	{
		PPortRegistry::instance ()->removeDependent (this);
		listening = false;
	}
	return PDevice::closePorts ();
}

bool PMergedMidiInput::resetDevice ()
{
	// Save first: openPorts reloads the list from the pool and would drop exclusions that exist
	// only in memory.
	saveSettings ();
	closePorts ();
	openPorts ();
	return true;
}

// Brings the connections in line with the registry in two passes: drop what no longer matches or
// is excluded, then add what is missing. With A, B and C matching, B excluded and B and D
// connected, it drops D and B, then connects A and C. Running it again changes nothing, so
// updateFrom can call it for any registry message.
void PMergedMidiInput::follow ()
{
	PMidiInput* input = getMergedInput ();
	if (!input)
		return;
	std::vector<PPort*> matching;
	PPortRegistry::instance ()->collectMatchingPorts (query, matching);
	auto isMatching = [&matching] (PPort* port) {
		for (PPort* m : matching)
			if (m == port)
				return true;
		return false;
	};
	// Counts down because disconnecting shortens the list: going up, removing index 1 would move
	// the port at index 2 into its place and skip it.
	for (int32 i = input->countConnections () - 1; i >= 0; i--)
		if (PPort* peer = input->getConnection (i); peer && (!isMatching (peer) || isExcluded (peer)))
			input->disconnectBoth (peer);
	for (PPort* port : matching)
		if (!PPort::isConnectedTo (input, port) && !isExcluded (port))
			input->connectBoth (port);
}

void PMergedMidiInput::updateFrom (CmObject* sender, int32 message)
{
	if (sender == PPortRegistry::instance ())
	{
		follow ();
		return;
	}
	PDevice::updateFrom (sender, message);
}

int32 PMergedMidiInput::receiveMidiEvent (int32 tag, PMidiEvent* event)
{
	if (PMidiOutput* output = getMergedOutput ())
		output->sendEvent (event->asUnknown ());
	return 0;
}

// ---- PMidiPortSetupDevice ----

PMidiPortSetupDevice::PMidiPortSetupDevice () : PDevice ("MidiPort", getTranslatedLiteral ("MIDI Port Setup")) {}

CmObject* PMidiPortSetupDevice::createView (int32 kind)
{
	// Uses the same installed view maker as PMidiDevice, although this class does not derive from
	// it.
	return kind == kSetupViewKind ? PMidiDevice::makeView (*this, kind) : nullptr;
}

bool PMidiPortSetupDevice::resetDevice ()
{
	// Cancel is the default (Return, Escape): the port names have no undo,
	// so they go only on the explicit "Reset".
	const int32 answer = runAlert (getTranslatedLiteral ("This will reset all port names and make all ports visible!"),
	                               getTranslatedLiteral ("Cancel"), getTranslatedLiteral ("Reset"));
	// The second button, "Reset", answers 2. Cancelling also returns true, so the caller cannot
	// tell the two apart.
	if (answer != 2)
		return true;
	std::vector<PPort*> ports;
	PPortRegistry::instance ()->collectMatchingPorts (systemMidiQuery (PPortQuery::kBothDirections), ports);
	for (PPort* port : ports)
	{
		port->setVisible (true);
		port->setUserName (u"");
	}
	return true;
}

// ---- PMidiDevice ----

PMidiDevice::PMidiDevice (const char8* name, const char16* displayName) : PDevice (name, displayName) {}

PMidiDevice::~PMidiDevice ()
{
	disconnectAllPorts ();
}

bool PMidiDevice::connectInputTo (PPort* port)
{
	PPort* own = getInput (0);
	if (!own)
		return false;
	// Dropping the old connections first keeps the input on one port at most. A null port
	// therefore just disconnects and counts as success; false means there is no input or the
	// connection failed.
	own->disconnectAll ();
	return port ? own->connectBoth (port) : true;
}

bool PMidiDevice::connectOutputTo (PPort* port)
{
	PPort* own = getOutput (0);
	if (!own)
		return false;
	own->disconnectAll ();
	return port ? own->connectBoth (port) : true;
}

bool PMidiDevice::openPorts ()
{
	PDevice::openPorts ();
	// If the stored port cannot be found, the current connection is left as it is.
	if (PPort* stored = findStoredPort (getName (), true))
		connectInputTo (stored);
	if (PPort* stored = findStoredPort (getName (), false))
		connectOutputTo (stored);
	return true;
}

bool PMidiDevice::closePorts ()
{
	PDevice::closePorts ();
	if (PPort* own = getInput (0))
		own->disconnectAll ();
	if (PPort* own = getOutput (0))
		own->disconnectAll ();
	return true;
}

void PMidiDevice::applyPortChoice (PPort* input, PPort* output)
{
	// Store both choices before the reset, since openPorts takes its ports from the pool and not
	// from these arguments.
	storePortSelection (getName (), input, true);
	storePortSelection (getName (), output, false);
	resetDevice ();
}

CmObject* PMidiDevice::createView (int32 kind)
{
	return kind == kSetupViewKind ? makeView (*this, kind) : nullptr;
}

namespace {

PMidiDevice::ViewMaker gViewMaker = nullptr;

} // namespace

// Returns the previous maker so that a caller can put it back later.
PMidiDevice::ViewMaker PMidiDevice::setViewMaker (ViewMaker maker)
{
	ViewMaker before = gViewMaker;
	gViewMaker = maker;
	return before;
}

CmObject* PMidiDevice::makeView (PDevice& device, int32 kind)
{
	return gViewMaker ? gViewMaker (device, kind) : nullptr;
}

// Builds a stand-alone port connected to the same target as the device's own, so a choice can be
// shown and changed without touching the live connection. The input variant has no receiver, so
// its events go nowhere.
PPort* PMidiDevice::makeChoicePort (bool input, CmObject* owner)
{
	PPort* own = input ? getInput (0) : getOutput (0);
	if (!own)
		return nullptr;
	PPort* choice = input ? static_cast<PPort*> (new PMidiInput (owner, "Fake", nullptr, nullptr, 0))
	                      : static_cast<PPort*> (new PMidiOutput (owner, "Fake", nullptr));
	// The live connection wins over the stored one; if neither exists, the port is returned
	// unconnected.
	PPort* target = own->getConnection (0);
	if (!target)
		target = findStoredPort (getName (), input);
	if (target)
		choice->connectBoth (target);
	return choice;
}

namespace {

PMidiDevice::ChoiceValueMaker gChoiceValueMaker = nullptr;

} // namespace

PMidiDevice::ChoiceValueMaker PMidiDevice::setChoiceValueMaker (ChoiceValueMaker maker)
{
	ChoiceValueMaker before = gChoiceValueMaker;
	gChoiceValueMaker = maker;
	return before;
}

PPortValue* PMidiDevice::makeChoiceValue (PPort* choice, bool input, CmObject* target, int32 tag)
{
	// Null when there is no choice port, as makeChoicePort returns for a missing direction, or
	// when no maker is installed.
	return choice && gChoiceValueMaker ? gChoiceValueMaker (choice, input, target, tag) : nullptr;
}


