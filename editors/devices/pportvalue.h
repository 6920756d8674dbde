// The port choice value: wherever the user connects something to a port of
// the system (a bus pin, a channel's input, a MIDI port setting, the
// replacement of a missing port) the choice is a PPortValue. Its number is
// the chosen port's unique number (PPort::getUniqueId), 0 meaning "Not
// Connected". Its menu is filled only while a popup is open: "Not
// Connected", then every registered port its query accepts (alias ports
// never) in the order of PPortValueSorterComparer, a separator between
// groups of another direction, type or subtype (PStdPortSorterComparer).
// Its text is worked out from the registry, not from the menu.
//
// A value with a port of its own (the pin it shows) lists the ports of the
// other direction and follows that port's registered connection; every
// live value follows the registry's announcements (notifyPortValues): a
// rename is shown at once, any other change is re-read through a posted
// "ResyncToPort". A copy shares the port (its own reference) and the query
// but does not join the live list: it does not follow changes, and shows
// "Not Connected" for a port that is gone.
//
// As an option menu's popup list ("popupselect") the choice shows as a table
// (popupSelector, drawn by the editors' PPortSelectionDef): the titles, and
// beside them what each port is connected to now (getConnectionSummary);
// separators cannot be chosen.
//
// Connecting the port is the owner's work (the value's target hears the
// choice). Main thread only.
#pragma once

#include "ports/pportquery.h"

#include "ui/menus/umenuvalue.h"

#include <vector>

class FMessage;
class PPort;
class UControl;

class PPortValue : public UMenuValue, public IMenuPopupSelector
{
public:
	DECLARE_CMCLASS (PPortValue, UMenuValue)

	PPortValue () : PPortValue (nullptr, PPortQuery (PPortQuery::kOutputs, nullptr)) {}
	/** The port (or none) gets a reference; the query is copied with "alias"
	 * excluded. Joins the live values. */
	PPortValue (PPort* port, const PPortQuery& query);
	/** The value part, the query and the port (a reference of its own); the
	 * copy is no live value. */
	PPortValue (const PPortValue& other);
	PPortValue& operator= (const PPortValue&) = delete;
	/** Leaves the live values, withdraws its posted messages, releases the port. */
	~PPortValue () override;

	/** Holds the port instead of the old one; with a port the query lists the
	 * other direction and the value becomes the number of the registered
	 * port it is connected to (unchanged when it has none). */
	void setPort (PPort* port);
	PPort* getPort () const { return port; }
	/** The value becomes the port's number (0 for none) unless it holds it. */
	void selectPort (PPort* port);
	/** The registered port whose number is the value; null for none. */
	PPort* getSelectedPort () const;
	const PPortQuery& getQuery () const { return query; }

	/** "ResyncToPort": the value follows its port's registered connection,
	 * the target hears a change. Handled. */
	int32 handleMessage (FMessage* message) override;
	/** The title of the port its port is connected to (with a port), else of
	 * the port whose number is the value. */
	void toString (String& text) override;
	/** The title of the port with that number. */
	void formatValue (int32 number, String& text) override;
	/** Fills the menu (the same menu object) before every popup. */
	void beforePopup () override;
	/** Empties the menu after the popup. */
	void afterPopup () override;
	void buildMenu ();
	void clearMenu ();

	/** The port's display name; "Not Connected" (getNoPortTitle) for none. */
	virtual void getPortTitle (PPort* port, String& text) const;
	virtual const char16* getNoPortTitle () const;

	/** The order of the menu (PPortValueSorterComparer; equal ports keep
	 * their order). */
	static void sortForMenu (std::vector<PPort*>& ports);
	/** Whether the sorted port at the index begins another group
	 * (PStdPortSorterComparer tells it from the one before). */
	static bool startsGroup (const std::vector<PPort*>& sorted, size_t index);

	/** "[ name ] " for each of the first three connections of the port and
	 * "(+n)..." for more; false, text unchanged, without connections. */
	static bool getConnectionSummary (PPort* port, String& text);

	/** Every live value whose port is of the changed port's type (or that
	 * has no port): a rename (101) is shown at once, any other change posts
	 * "ResyncToPort". Called by the registry before anyone else hears. */
	static void notifyPortValues (PPort* changed, int32 code);
	/** How many values are live now (tests). */
	static int32 countLiveValues ();

	/** Also IMenuPopupSelector (a reference added). */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return UMenuValue::addRef (); }
	uint32 release () override { return UMenuValue::release (); }
	/** The built menu as a table at the screen point under the control: a
	 * pick of a port or "Not Connected" sets the value and tells the target.
	 * The menu is emptied again afterwards. The table is the editors'
	 * (PPortSelectionDef::popupTable, editors/devices/pportselection.h),
	 * installed by their start-up hook "PPortSelectionDef"; without it
	 * nothing shows. */
	void popupSelector (const UPoint& where, UControl* control) override;
	/** Shows a value's table (where, under the control). */
	using TablePopup = void (*) (PPortValue& value, const UPoint& where, UControl* control);
	/** Installs the table popup and answers the one before. Main thread. */
	static TablePopup setTablePopup (TablePopup popup);
	/** The row the table starts at: the item of the value's port; without a
	 * port of the value, the first port that has no connection; else 0. */
	int32 getInitialRow () const;

private:
	PPort* port = nullptr; // one reference
	PPortQuery query;
	bool live = false;

	/** The number of the registered port the value's port is connected to (0). */
	int32 connectedNumber () const;
};
