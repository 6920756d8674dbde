// The port setup matrix: a table definition with one row per registered
// port a query selects and six columns (the owning device, the direction,
// the system name, the name the user gives it, whether it is shown, and its
// state), in which the user renames ports and hides or shows them. The rows
// follow the port registry: they are rebuilt when the registry announces a
// change and before every drawing, and each row holds its port counted, so a
// port that went stays safe until the rows are rebuilt. Rows are sorted by
// device, direction and index for audio ports, by device, direction and
// system name for every other type (portsorting.h).
//
// Hiding a port that other ports are connected to (merged ports aside) asks
// first and disconnects it on "Hide". A name equal to the system name
// clears the user name.
//
// Main thread.
#pragma once

#include "core/iptr.h"
#include "devices/ports/pportquery.h"
#include "ui/controls/umatrixview.h"

#include <vector>

class PPort;
class String;
class UColumnList;

class PPortSetupDef : public UMatrixDef
{
public:
	DECLARE_CMCLASS (PPortSetupDef, UMatrixDef)

	enum Columns : int32
	{
		kDevice = 0,
		kDirection = 1,
		kSystemName = 2,
		kShowAs = 3,
		kVisible = 4,
		kState = 5,
		kColumns = 6,
	};

	/** The rows of the query, hidden and visible ports alike; a dependent
	 * of the port registry. */
	explicit PPortSetupDef (const PPortQuery& query = PPortQuery (PPortQuery::kBothDirections, nullptr));
	/** The query and the rows; shows in no view. */
	PPortSetupDef (const PPortSetupDef& other);
	~PPortSetupDef () override;

	/** Only the ports of this device (null: any); the rows are rebuilt. */
	void setOwner (CmObject* device);
	/** The registry's ports the query matches, sorted. */
	void rebuildRows ();
	int32 countRows () const { return static_cast<int32> (rows.size ()); }
	/** The port of the row; null outside the rows. */
	PPort* portAt (int32 row) const;
	const PPortQuery& getQuery () const { return query; }

	/** The text of a cell: the device's name, "In" or "Out", the system
	 * name, the user name (else the system name), "Yes" or "No", "Active"
	 * or "Inactive"; empty outside the rows. */
	virtual String cellText (int32 column, int32 row) const;
	/** Whether the port shows as one that brings signals in ("In"). */
	virtual bool showsAsInput (PPort* port) const;

	//--- The table
	/** The rows follow the registry (the view's row count with them). */
	void beginDraw () override;
	/** The check box of "Visible", the text of the others. */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** "Visible" hides or shows the port (a click, not a keyboard move). */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** "Show As" asks for the port's new name. */
	bool editCell (const URect& cell, int32 column, int32 row, bool byKeyboard) override;
	/** The view's row count becomes the number of rows. */
	void setView (UMatrixView* newView) override;
	/** A change of the port registry rebuilds the rows. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Toggles the port's visibility; a shown port that other ports (not
	 * merged ones) are connected to is hidden only after askHide answers
	 * "Hide", and then leaves them. False outside the rows or when cancelled. */
	bool toggleVisible (int32 row);
	/** Renames the port of the row (a name equal to its system name, or
	 * empty, clears the user name); false outside the rows. */
	bool renamePort (int32 row, const char16* name);

	/** The six columns (a new reference): "Device" 100, "I/O" 35, "Port
	 * System Name" 190, "Show As" 150, "Visible" 50, "State" 50; with
	 * hideable the columns can be hidden (showColumn). */
	static UColumnList* createColumns (bool hideable = false);
	/** Asks the user for a name (tests answer here); false when cancelled. */
	static bool (*askName) (const char16* initial, String& result);
	/** Asks before hiding a port in use: 1 "Hide", 2 "Cancel" (tests answer
	 * here). */
	static int32 (*askHide) ();

protected:
	PPortQuery query;
	std::vector<IPtr<PPort>> rows;

	void followRows ();
};
