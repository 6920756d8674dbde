// The rows of the MIDI port setup's table (the panel the MIDI devices' view
// maker builds, pmidisetupview.h) over the port setup matrix.
#pragma once

#include "editors/devices/pportsetupdef.h"

#include <vector>

/** The rows of the MIDI port setup: every system MIDI port, hidden or
 * shown, in the port setup matrix (PPortSetupDef: device, direction, system
 * name, "Show As", "Visible", state); a system MIDI input, which delivers
 * into the program (an output port of the port model), reads "In". While
 * there is no system MIDI port the table says so in words. Main thread. */
class ULabel;

class PMidiPortMatrixDef : public PPortSetupDef
{
public:
	DECLARE_CMCLASS (PMidiPortMatrixDef, PPortSetupDef)

	/** The query of every system MIDI port, both directions. */
	PMidiPortMatrixDef ();
	PMidiPortMatrixDef (const PMidiPortMatrixDef& other) = default;

	/** The words of the table while there is no system MIDI port. */
	static constexpr const char8* kNoPortsText = "No MIDI ports are connected to this computer.";
	/** The ports of the rows, in order. */
	std::vector<PPort*> ports () const;
	/** The rows follow the registry; the words of an empty table show while
	 * there is none. */
	void beginDraw () override;
	/** The words of an empty table beside the table in its panel, or null. */
	ULabel* noPortsLabel () const;
	/** A system MIDI input (an output port here) reads "In". */
	bool showsAsInput (PPort* port) const override;
};
