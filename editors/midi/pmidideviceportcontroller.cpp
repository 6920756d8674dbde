/*
 * Each side of the device is offered through a pair: a choice port of the controller's own and a
 * menu value over it, both made on the first findValue. A pick arrives in updateFrom, which
 * reconnects the choice port, stores the selection under the device's name and resets the device.
 * The device's real ports are not touched here; they follow from the store when the device
 * reopens.
 */
#include "editors/midi/pmidideviceportcontroller.h"

#include "core/fstring.h"
#include "editors/devices/pportvalue.h"
#include "midi/devices/pmididevices.h"
#include "ports/pport.h"
#include "ports/pportquery.h"

MetaClass PMidiDevicePortController::metaClass (
    "PMidiDevicePortController", [] () -> FUnknown* { return static_cast<CmObject*> (new PMidiDevicePortController); },
    nullptr, &FController::metaClass, 0);

PPortValue* makeMidiChoiceValue (PPort* choice, bool input, CmObject* target, int32 tag)
{
	if (!choice)
		return nullptr;
	PPortQuery query (input ? PPortQuery::kOutputs : PPortQuery::kInputs, "midi");
	query.excludeKinds ("virtual|proxy");
	auto* value = new PPortValue (choice, query);
	value->setTarget (target, tag, false);
	return value;
}

PMidiDevicePortController::PMidiDevicePortController (PMidiDevice* device) : device (device)
{
	if (device)
		device->addRef ();
}

// The copy shares the device under its own reference but starts without choices; it makes its own
// on first request.
PMidiDevicePortController::PMidiDevicePortController (const PMidiDevicePortController& other)
    : FController (other), device (other.device)
{
	if (device)
		device->addRef ();
}

PMidiDevicePortController::~PMidiDevicePortController ()
{
	// The values go before the choice ports they were made over.
	for (PPortValue* choice : {inputChoice, outputChoice})
		if (choice)
			choice->release ();
	for (PPort* port : {inputChoicePort, outputChoicePort})
		if (port)
		{
			port->disconnectAll ();
			port->release ();
		}
	if (device)
		device->release ();
}

PPortValue* PMidiDevicePortController::makeChoice (bool input)
{
	// A null port leaves the choice null as well, so findValue returns null for that side and asks
	// the device again next time.
	PPort* choice = device ? device->makeChoicePort (input, this) : nullptr;
	if (!choice)
		return nullptr;
	(input ? inputChoicePort : outputChoicePort) = choice;
	return PMidiDevice::makeChoiceValue (choice, input, this, input ? 4007 : 4008);
}

UValue* PMidiDevicePortController::findValue (const char8* name)
{
	if (!device || !name)
		return nullptr;
	const String key (name);
	if (key.compare (String ("inputPort")) == 0)
	{
		if (!inputChoice)
			inputChoice = makeChoice (true);
		return inputChoice;
	}
	if (key.compare (String ("outputPort")) == 0)
	{
		if (!outputChoice)
			outputChoice = makeChoice (false);
		return outputChoice;
	}
	return nullptr;
}

void PMidiDevicePortController::updateFrom (CmObject* sender, int32 message)
{
	const bool input = inputChoice && sender == inputChoice;
	const bool output = outputChoice && sender == outputChoice;
	if ((!input && !output) || message != 1 || !device)
	{
		FController::updateFrom (sender, message);
		return;
	}
	PPortValue* choice = input ? inputChoice : outputChoice;
	PPort* choicePort = input ? inputChoicePort : outputChoicePort;
	PPort* chosen = choice->getSelectedPort ();
	choicePort->disconnectAll ();
	if (chosen)
		choicePort->connectBoth (chosen);
	// The store must be written before the reset, because the reopening device reads its
	// connection from there; the other way round it would return to the old port. A null pick
	// stores no port.
	storePortSelection (device->getName (), chosen, input);
	device->resetDevice ();
}
