/*
 * Builds the views of MIDI devices: two port menus for an ordinary device, one labelled variant
 * for the time-code reader, and a table of all system ports for the port setup device. In the menu
 * views a pick changes only a choice port held by the view; the device follows when the "Apply"
 * message arrives. makeMidiDeviceView selects the view by kind and device type, and the start-up
 * hook installs it in PMidiDevice.
 */
#include "editors/midi/pmidisetupview.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "editors/devices/pportvalue.h"
#include "editors/midi/pmidideviceportcontroller.h"
#include "editors/midi/pmidiportmatrixdef.h"
#include "midi/devices/pmididevices.h"
#include "midi/sync/tmtcreader.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/umatrixview.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextdisplay.h"
#include "ui/graphics/uscheme.h"

// ---- PMidiSetupView ----

PMidiSetupView::PMidiSetupView (PMidiDevice* device) : UView (URect (0, 0, 400, 350)), device (device)
{
	UScheme* scheme = UScheme::getCurrent ();
	const int32 height = scheme && scheme->getSize (3) > 0 ? scheme->getSize (3) : 20;
	const int32 spacing = scheme && scheme->getSize (0) > 0 ? scheme->getSize (0) : 8;
	// With the fallback sizes of 20 and 8, the first menu spans 8 to 28 and the second 36 to 56.
	// The row moves on only if an input menu was added, so a device with just an output has it at
	// the top.
	URect row (spacing, spacing, 400 - spacing, spacing + height);
	inputChoicePort = device ? device->makeChoicePort (true, this) : nullptr;
	if ((inputChoice = PMidiDevice::makeChoiceValue (inputChoicePort, true, this, 1000)) != nullptr)
	{
		addView (new UOptionMenu (row, 0, inputChoice, getTranslatedLiteral ("MIDI Input")));
		row.top += height + spacing;
		row.bottom += height + spacing;
	}
	outputChoicePort = device ? device->makeChoicePort (false, this) : nullptr;
	if ((outputChoice = PMidiDevice::makeChoiceValue (outputChoicePort, false, this, 1001)) != nullptr)
		addView (new UOptionMenu (row, 0, outputChoice, getTranslatedLiteral ("MIDI Output")));
}

PMidiSetupView::~PMidiSetupView ()
{
	// Taken down from the outside in: the menus that use the values, then the values over the
	// ports, then the ports themselves.
	removeAllViews ();
	for (PPortValue* value : {inputChoice, outputChoice})
		if (value)
			value->release ();
	for (PPort* port : {inputChoicePort, outputChoicePort})
		if (port)
		{
			port->disconnectAll ();
			port->release ();
		}
}

void PMidiSetupView::updateFrom (CmObject* sender, int32 message)
{
	const bool input = inputChoice && sender == static_cast<CmObject*> (inputChoice);
	const bool output = outputChoice && sender == static_cast<CmObject*> (outputChoice);
	if ((!input && !output) || message != 1)
	{
		UView::updateFrom (sender, message);
		return;
	}
	PPort* choicePort = input ? inputChoicePort : outputChoicePort;
	PPort* chosen = (input ? inputChoice : outputChoice)->getSelectedPort ();
	// Only the view's own choice port is reconnected; the device keeps its connection until apply.
	choicePort->disconnectAll ();
	if (chosen)
		choicePort->connectBoth (chosen);
	notifyChanged (1);
}

int32 PMidiSetupView::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Apply"))
		return apply () ? 1 : 0;
	return UView::handleMessage (message);
}

bool PMidiSetupView::apply ()
{
	if (!device)
		return false;
	// Null stands both for a side the device lacks and for a side with no port selected.
	device->applyPortChoice (inputChoice ? inputChoice->getSelectedPort () : nullptr,
	                         outputChoice ? outputChoice->getSelectedPort () : nullptr);
	return true;
}

// ---- PMidiCustomSetupView ----

PMidiCustomSetupView::PMidiCustomSetupView (PMidiDevice* device, const Label* labels, uint32 style, int32 titleWidth)
: PMidiSetupView (device)
{
	UScheme* scheme = UScheme::getCurrent ();
	const int32 height = scheme && scheme->getSize (3) > 0 ? scheme->getSize (3) : 20;
	constexpr int32 kWidth = 300;
	URect row (0, 0, kWidth, height);
	// The base constructor has already added the menus, input first, and the labels are handed out
	// in that same order.
	for (UView* child : getChildren ())
	{
		if (auto* menu = dynamic_cast<UOptionMenu*> (child))
		{
			menu->setFrame (row, false);
			menu->setStyle (style);
			// The labels end at an entry with a null title. The pointer stays on that entry, so
			// further menus keep the names the base gave them.
			if (labels && labels->title)
			{
				menu->setName (labels->title);
				menu->setTooltip (labels->help);
				++labels;
			}
			// The rest of the width is left for the title: 300 - 160 = 140 for the time-code
			// reader.
			menu->setDisplayWidth (kWidth - titleWidth);
		}
		row.top += height + 3;
		row.bottom += height + 3;
	}
}

// ---- the MIDI port setup's panel ----

CmObject* makeMidiPortSetupPanel ()
{
	// The port setup's columns without "Device" (every row is a system port).
	auto columns = IPtr<UColumnList>::adopt (PPortSetupDef::createColumns (true));
	// Hidden before the width is measured, so the panel is not made wider for a column it does not
	// show.
	columns->showColumn (PPortSetupDef::kDevice, false);
	int32 width = 4 + columns->getVisibleWidth ();
	if (UScheme* scheme = UScheme::getCurrent ())
		width += scheme->getSize (6);
	auto* panel = new UView (URect (0, 0, width, 350));
	auto* matrix = new UMatrixView (URect (0, 0, width, 350), 0x380017, new PMidiPortMatrixDef, columns.get (), -1, 0);
	matrix->setRowHeight (16);

	matrix->setSizeMode (UView::kSizeModeMask);
	panel->addView (matrix);
	// Without any MIDI port the table says so in words (the table keeps the
	// words in step with the registry as it draws).
	auto* none = new ULabel (URect (8, 28, width - 8, 48), getTranslatedLiteral (PMidiPortMatrixDef::kNoPortsText),
	                         ULabel::kAlignLeft, 0);
	none->setSizeMode (UView::kAttachLeft | UView::kAttachRight | UView::kAttachTop);
	// PMidiPortMatrixDef::noPortsLabel takes the first ULabel among the panel's children, so
	// another label added ahead of this one would be opened and closed in its place.
	panel->addView (none);
	// Sets the state for the first showing; later changes are made by the table's beginDraw.
	if (matrix->getRowCount () > 0)
		none->close ();
	return panel;
}

// ---- the maker ----

CmObject* makeMidiDeviceView (PDevice& device, int32 kind)
{
	// Tested ahead of the general setup case, so that this device gets the table and not the two
	// menus.
	if (kind == PDevice::kSetupViewKind && dynamic_cast<PMidiPortSetupDevice*> (&device))
		return makeMidiPortSetupPanel ();
	auto* midi = dynamic_cast<PMidiDevice*> (&device);
	if (!midi)
		return nullptr;
	if (kind == PDevice::kSetupViewKind)
		return new PMidiSetupView (midi);
	// The reader gets the labelled view for its parameter kind only; its setup kind has already
	// returned the plain view above.
	if (kind == TMtcReader::kParameterViewKind && dynamic_cast<TMtcReader*> (midi))
	{
		// The constructor walks this array and keeps no pointer to it, so a local one is enough.
		// The null entry is required, as it ends the walk.
		const PMidiCustomSetupView::Label labels[] = {
		    {getTranslatedLiteral ("MTC Input"), getTranslatedLiteral ("MIDI In port for MIDI Timecode")},
		    {nullptr, nullptr}};
		// The title before its menu, as every labelled field of the dialogs.
		return new PMidiCustomSetupView (midi, labels, UTextDisplay::kLed | UTextDisplay::kTitleRight, 160);
	}
	return nullptr;
}

ONE_TIME_STARTUP (installMidiDeviceViews, "PMidiSetupView", 50)
{
	PMidiDevice::setViewMaker (makeMidiDeviceView);
	PMidiDevice::setChoiceValueMaker (makeMidiChoiceValue);
	return true;
}

// Both makers are replaced by null and not by whatever was set before start-up.
ONE_TIME_SHUTDOWN (removeMidiDeviceViews, "PMidiSetupView", 50)
{
	PMidiDevice::setViewMaker (nullptr);
	PMidiDevice::setChoiceValueMaker (nullptr);
	return true;
}
