// The devices that serve the system's MIDI ports as a whole, and the base of
// the program's MIDI devices:
// - PMergedMidiInput "All MIDI Inputs": its input port is connected to every
//   system MIDI input the user did not exclude (visible or hidden) and it
//   hands every event on through its output port unchanged, so a consumer
//   connects to one port and hears all inputs. Follows the port registry's
//   changes while open; the exclusions live in its settings group.
// - PMidiPortSetupDevice "MidiPort": the setup of all system MIDI ports; its
//   reset (after the user's confirmation) shows every port and clears the
//   user names.
// - PMidiDevice: a device with one input and one output port whose choice
//   of system MIDI ports is kept in its settings group and re-applied
//   whenever it opens; storePortSelection and findStoredPort are that store.
//
// Threads: setup, settings and connections on the main thread; events reach
// the merged input on the delivering thread and go on on that thread, with
// no lock of the device's own.
#pragma once

#include "midi/ports/pmidiports.h"

#include "devices/ports/pdevice.h"
#include "devices/ports/pportquery.h"

#include <vector>

class PPortValue;

/** The query of every system MIDI port of the direction, hidden or shown
 * (the merged input's, the port setup's rows). */
PPortQuery systemMidiQuery (int16 direction);

/** Writes the two keys of one side of a device's stored port choice: the
 * owning device's name and the port's own name ("Not Connected" for what is
 * missing). */
void storePortSelection (const char8* deviceName, PPort* port, bool input);
/** The registered port the stored choice of that side names (its port path:
 * "I|" for a stored input, which is a system MIDI input, "O|" for an
 * output); null when a key is missing or no port has that path. */
PPort* findStoredPort (const char8* deviceName, bool input);

//------------------------------------------------------------------------
class PMergedMidiInput : public PDevice, public IMidiEventReceiver
{
	DECLARE_CMCLASS (PMergedMidiInput, PDevice)
public:
	PMergedMidiInput ();
	/** The device, the excluded list and the query. */
	PMergedMidiInput (const PMergedMidiInput& other);
	/** Its input leaves every source before the device goes. */
	~PMergedMidiInput () override;

	/** Loads the exclusions, connects to every matching port not excluded and
	 * follows the registry. */
	bool openPorts () override;
	bool closePorts () override;
	/** saveSettings, closePorts, openPorts. */
	bool resetDevice () override;
	/** Listed under "MIDI" in the studio setup. */
	const char8* getSetupGroup () const override { return "MIDI"; }
	/** The exclusions: "Excluded" (an attribute set with the string list
	 * "PortIDs") in the group "All MIDI Inputs". */
	void saveSettings () override;
	void loadExcluded ();
	bool isExcluded (PPort* port) const;
	/** Nothing when already so; saved at once. */
	void setExcluded (PPort* port, bool exclude);
	int32 countExcluded () const { return static_cast<int32> (excluded.size ()); }

	/** A change of the port registry: connections follow the matching ports. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Hands the event to the output port; 0. Any thread. */
	int32 receiveMidiEvent (int32 tag, PMidiEvent* event) override;

	PMidiInput* getMergedInput () const { return static_cast<PMidiInput*> (getInput (0)); }
	PMidiOutput* getMergedOutput () const { return static_cast<PMidiOutput*> (getOutput (0)); }

	tresult queryInterface (const TUID iid, void** obj) override { return PDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

private:
	void follow ();

	std::vector<String> excluded; // port paths
	PPortQuery query;
	bool listening = false;
};

//------------------------------------------------------------------------
class PMidiPortSetupDevice : public PDevice
{
	DECLARE_CMCLASS (PMidiPortSetupDevice, PDevice)
public:
	PMidiPortSetupDevice ();
	PMidiPortSetupDevice (const PMidiPortSetupDevice& other) = default;

	/** After the alert's "Reset": every system MIDI port visible, without a
	 * user name. True either way. */
	bool resetDevice () override;
	/** Listed under "MIDI" in the studio setup. */
	const char8* getSetupGroup () const override { return "MIDI"; }
	/** Kind 100: the matrix of every system MIDI port (the editors' PMidiPortMatrixDef
	 * in a table view), in a panel 350 high, made by the MIDI devices' view
	 * maker (PMidiDevice::setViewMaker); null for other kinds or without a
	 * maker. */
	CmObject* createView (int32 kind) override;
	using PDevice::createView;
};

//------------------------------------------------------------------------
class PMidiDevice : public PDevice
{
	DECLARE_CMCLASS (PMidiDevice, PDevice)
public:
	/** "MIDI Device" without ports (subclasses add them). */
	PMidiDevice () : PMidiDevice ("MIDI Device") {}
	explicit PMidiDevice (const char8* name, const char16* displayName = nullptr);
	PMidiDevice (const PMidiDevice& other) = default;
	/** Its ports leave their peers while the device is whole. */
	~PMidiDevice () override;

	/** The device's ports, then the stored choices: port 0 of each side
	 * drops its connections and connects to the stored port when found. */
	bool openPorts () override;
	/** Every connection of port 0 of each side goes. */
	bool closePorts () override;
	/** Port 0 of that side drops its connections and connects to the port. */
	bool connectInputTo (PPort* port);
	bool connectOutputTo (PPort* port);
	/** Stores both sides of the choice and resets the device (whose open
	 * reconnects from the store); the one way a choice is applied. */
	void applyPortChoice (PPort* input, PPort* output);
	/** Kind 100: the setup view of this device (PMidiSetupView, made by
	 * the view maker); null for other kinds or without a maker. */
	CmObject* createView (int32 kind) override;
	using PDevice::createView;

	/** Makes the views of the MIDI devices: the setup view of every MIDI
	 * device, the panels of devices with their own (the time-code
	 * reader's) and the MIDI port setup's matrix (PMidiPortSetupDevice).
	 * The editors' start-up hook "PMidiSetupView" installs it
	 * (editors/midi/pmidisetupview.h); without it a MIDI device shows no
	 * view. Main thread. */
	using ViewMaker = CmObject* (*) (PDevice& device, int32 kind);
	/** Installs the maker (null: none); returns the one before. */
	static ViewMaker setViewMaker (ViewMaker maker);

	/** A choice port owned by owner, connected where port 0 of that side
	 * is, else where the stored choice points; null when the device lacks
	 * the side. The caller releases it (after disconnectAll). */
	PPort* makeChoicePort (bool input, CmObject* owner);
	/** A port value over the choice port offering the MIDI ports of the
	 * other direction (no virtual or proxy ports), telling the target with
	 * the tag; null without a choice port. The value is the editors' (a
	 * menu value, editors/devices/pportvalue.h), made by the maker their
	 * start-up hook "PMidiSetupView" installs; without it, null. */
	static PPortValue* makeChoiceValue (PPort* choice, bool input, CmObject* target, int32 tag);
	/** Makes the value of makeChoiceValue (the choice port is not null). */
	using ChoiceValueMaker = PPortValue* (*) (PPort* choice, bool input, CmObject* target, int32 tag);
	/** Installs the maker (null: none); returns the one before. Main thread. */
	static ChoiceValueMaker setChoiceValueMaker (ChoiceValueMaker maker);
	/** The installed maker's view of that kind of the device, or null. */
	static CmObject* makeView (PDevice& device, int32 kind);
};

