// The port choice value: an option-menu value over one choice port and a
// port query. Its menu lists "Not Connected" and then every registered port
// the query accepts (alias ports never), by shown name; its value is the
// entry of the port the choice port is connected to (0 for none). What the
// user picks is read back as a port (getChosenPort); connecting the choice
// port is its owner's work. Main thread.
#pragma once

#include "devices/ports/pportquery.h"

#include "ui/menus/umenuvalue.h"

class PPort;

class PPortValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (PPortValue, UMenuValue)

	PPortValue () : PPortValue (nullptr, PPortQuery (PPortQuery::kOutputs, nullptr)) {}
	/** The choice port is borrowed (its owner keeps it longer than the value). */
	PPortValue (PPort* choicePort, const PPortQuery& query);
	PPortValue (const PPortValue& other) = default;

	/** Lists the matching ports again and shows the choice port's first
	 * connection. */
	void refresh ();
	void beforePopup () override;
	/** The port of the chosen entry; null for "Not Connected" or outside. */
	PPort* getChosenPort () const;
	PPort* getChoicePort () const { return choicePort; }

private:
	PPort* choicePort;
	PPortQuery query;
	std::vector<PPort*> listed; // the ports of entries 1 to n, as last listed
};
