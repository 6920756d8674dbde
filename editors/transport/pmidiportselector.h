// PMidiPortSelector and its PMidiPortSelectionDef: the list of the studio's
// MIDI outputs that one of the MIDI generators sends to (MIDI time code or MIDI clock), as the sync dialog
// shows it: one row per system MIDI output, a check in front of those the
// generator feeds. A click on a row (or Return on the focused one) adds or
// removes that output; the list is stored at once through the port registry
// (group "Transport", the generator's key) and the generator re-reads it.
//
// Main thread only.
#pragma once

#include "devices/ports/pportregistry.h"
#include "ui/controls/umatrixview.h"

#include "core/fstring.h"

#include <vector>

class PPort;
class UView;
struct URect;

class PMidiPortSelectionDef : public UMatrixDef, public IPortRegistryNotification
{
public:
	DECLARE_CMCLASS (PMidiPortSelectionDef, UMatrixDef)

	/** key: the settings key ("MTCSendPorts", "MCLSendPorts"); generator: the
	 * studio device that sends ("MTC Generator", "MIDI Clock Generator").
	 * Both literals. The ports are read at once. */
	explicit PMidiPortSelectionDef (const char8* key = "MTCSendPorts", const char8* generator = "MTC Generator");
	PMidiPortSelectionDef (const PMidiPortSelectionDef& other);
	~PMidiPortSelectionDef () override;

	/** The system MIDI outputs and, of them, the stored choice. */
	void refresh ();
	int32 countPorts () const { return int32 (ports.size ()); }
	PPort* portAt (int32 row) const;
	bool isChosen (int32 row) const;
	/** The chosen outputs, in the order of the list. */
	std::vector<PPort*> chosenPorts () const;
	/** Adds or removes the row's output, stores the choice and tells the
	 * generator; false for no such row. */
	bool toggle (int32 row);
	/** Whether the user changed the choice since it was made. */
	bool wasEdited () const { return edited; }
	const char8* getKey () const { return key; }
	const char8* getGenerator () const { return generator; }

	/** The generator re-reads its stored send ports (nothing without it in
	 * the studio). */
	static void tellGenerator (const char8* generator);

	/** A PMidiPortSelector on the rectangle showing the list (a reference
	 * of its own). */
	UView* createView (const URect& frame);

	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** No focus mark on the row that tells there is nothing to choose. */
	bool drawFocus (UDrawPort& port, const URect& cell, int32 column, int32 row) override { return ports.empty (); }
	bool canFocusCell (int32 column, int32 row) override { return !ports.empty (); }
	/** A click or Return toggles; keyboard moves do not. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	void setupColors () override;
	void setView (UMatrixView* view) override;
	/** A port that comes or goes reads the list again. */
	void portChanged (IPort* port, int32 code) override;

private:
	const char8* key;
	const char8* generator;
	std::vector<PPort*> ports; ///< the registry's, borrowed for the list's life
	std::vector<bool> chosen;
	bool edited = false;

	void store ();
};

/** The matrix view of a PMidiPortSelectionDef: two columns, the check and
 * the output's name, rows 18 pixels high. Copies share the definition. */
class PMidiPortSelector : public UMatrixView
{
public:
	DECLARE_CMCLASS (PMidiPortSelector, UMatrixView)

	PMidiPortSelector () = default;
	/** Takes a reference to the definition. */
	PMidiPortSelector (const URect& frame, PMidiPortSelectionDef* definition);
	PMidiPortSelector (const PMidiPortSelector& other) = default;

	PMidiPortSelectionDef* getSelection () const;
};
