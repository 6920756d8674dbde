// The MIDI device's port controller: a MIDI device's two port choices as
// menu values (PPortValue) for the windows that offer them (the time-code
// reader's settings). The choices themselves, the store of the user's pick
// and the device's reset are the MIDI library's (midi/devices/pmididevices.h).
// Main thread.
#pragma once

#include "values/fcontroller.h"

class CmObject;
class PMidiDevice;
class PPort;
class PPortValue;

/** The MIDI devices' choice value (PMidiDevice::makeChoiceValue): a port
 * value over the choice port offering the MIDI ports of the other direction
 * (no virtual or proxy ports), telling the target with the tag; null for no
 * port. The start-up hook "PMidiSetupView" installs it
 * (PMidiDevice::setChoiceValueMaker). */
PPortValue* makeMidiChoiceValue (PPort* choice, bool input, CmObject* target, int32 tag);

/** Offers a MIDI device's two port choices as values to other windows:
 * "inputPort" (tag 4007) and "outputPort" (tag 4008), each a port value
 * over a choice port of its own connected where the device's port is (or
 * where its stored choice points). A user's pick stores the choice and
 * resets the device, whose open reconnects from the store. Main thread. */
class PMidiDevicePortController : public FController
{
	DECLARE_CMCLASS (PMidiDevicePortController, FController)
public:
	PMidiDevicePortController () = default;
	/** A counted reference to the device. */
	explicit PMidiDevicePortController (PMidiDevice* device);
	PMidiDevicePortController (const PMidiDevicePortController& other);
	/** The choice ports leave their peers; the values and the device are released. */
	~PMidiDevicePortController () override;

	/** "inputPort" and "outputPort", made on first use; null when the device
	 * lacks that side. */
	UValue* findValue (const char8* name) override;
	/** A user's pick of either value (message 1). */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	PPortValue* makeChoice (bool input);

	PMidiDevice* device = nullptr;
	PPortValue* inputChoice = nullptr;
	PPortValue* outputChoice = nullptr;
	PPort* inputChoicePort = nullptr;
	PPort* outputChoicePort = nullptr;
};
