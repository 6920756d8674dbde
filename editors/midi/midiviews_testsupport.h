// For tests: the MIDI devices' makers as the program's start-up installs them
// (start-up hook "PMidiSetupView"), the ones before put back afterwards.
#pragma once

#include "editors/midi/pmidideviceportcontroller.h"
#include "editors/midi/pmidisetupview.h"
#include "midi/devices/pmididevices.h"

namespace miditest {

/** Installs makeMidiDeviceView and makeMidiChoiceValue for its lifetime. */
struct MidiMakersScope
{
	PMidiDevice::ViewMaker before = PMidiDevice::setViewMaker (makeMidiDeviceView);
	PMidiDevice::ChoiceValueMaker choicesBefore = PMidiDevice::setChoiceValueMaker (makeMidiChoiceValue);
	~MidiMakersScope ()
	{
		PMidiDevice::setViewMaker (before);
		PMidiDevice::setChoiceValueMaker (choicesBefore);
	}
};

} // namespace miditest
