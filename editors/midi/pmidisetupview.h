// The views of the MIDI devices: the setup view every MIDI device shows in
// the studio setup (PMidiSetupView) and its variant laid out for a
// device's own parameter panel (PMidiCustomSetupView, the time-code
// reader's "MTC Input"), and the MIDI port setup's panel. The start-up hook "PMidiSetupView" installs
// makeMidiDeviceView as the MIDI devices' view maker
// (PMidiDevice::setViewMaker) and makeMidiChoiceValue as the maker of their
// port choices (PMidiDevice::setChoiceValueMaker,
// editors/midi/pmidideviceportcontroller.h).
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class FMessage;
class PDevice;
class PMidiDevice;
class PPort;
class PPortValue;

/** A MIDI device's setup view in the studio setup: "MIDI Input" and "MIDI
 * Output" menus (only for the sides the device has) over choice ports of
 * the view's own, connected where the device's ports are (or where its
 * stored choice points). A pick connects the choice port and tells the
 * parent a change (1: the studio setup's Apply comes on); "Apply" stores
 * both sides and resets the device. */
class PMidiSetupView : public UView
{
public:
	/** The device is borrowed; it outlives the view (the studio closes its
	 * setup before removing devices). */
	explicit PMidiSetupView (PMidiDevice* device);
	~PMidiSetupView () override;

	void updateFrom (CmObject* sender, int32 message) override;
	/** "Apply": apply (1 when it did). */
	int32 handleMessage (FMessage* message) override;
	/** Stores the choices (both sides, "Not Connected" for none) and resets
	 * the device; false without a device. */
	bool apply ();
	PPortValue* getInputChoice () const { return inputChoice; }
	PPortValue* getOutputChoice () const { return outputChoice; }

private:
	PMidiDevice* device = nullptr;
	PPort* inputChoicePort = nullptr;
	PPort* outputChoicePort = nullptr;
	PPortValue* inputChoice = nullptr;
	PPortValue* outputChoice = nullptr;
};

/** A MIDI device's setup view laid out for a device's own parameter panel:
 * the menus of PMidiSetupView, each 300 pixels wide from the top with 3
 * pixels between rows, taking the style, the title width and the next
 * {title, help} pair of labels (labels ends at a null title; a menu
 * without a pair keeps its own). */
class PMidiCustomSetupView : public PMidiSetupView
{
public:
	struct Label
	{
		const char16* title;
		const char16* help;
	};
	PMidiCustomSetupView (PMidiDevice* device, const Label* labels, uint32 style, int32 titleWidth);
};

/** The MIDI port setup's panel: every system MIDI port in the port setup
 * matrix (PMidiPortMatrixDef) without the "Device" column, 350 high, with
 * the words of an empty table over it while there is no port. */
CmObject* makeMidiPortSetupPanel ();

/** The MIDI devices' view maker: the setup view (PDevice::kSetupViewKind)
 * of every MIDI device and the MIDI port setup's panel, the time-code
 * reader's panel (TMtcReader::kParameterViewKind: its one "MTC Input"
 * menu); null for other kinds and other devices. */
CmObject* makeMidiDeviceView (PDevice& device, int32 kind);
