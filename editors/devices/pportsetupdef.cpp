/*
 * Shows the ports that match a query as a sorted table and carries out the edits made in it. The
 * rows are a snapshot of the registry, replaced as a whole by rebuildRows, which then brings the
 * view's row count into line. Drawing, clicks and edits name a port by its row and go through
 * portAt, so a row outside the snapshot yields null and is ignored. Questions to the user run
 * through two static function pointers that can be exchanged.
 */
#include "editors/devices/pportsetupdef.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "devices/ports/portsorting.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/ucommondialog.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PPortSetupDef, &UMatrixDef::metaClass, 0);

namespace
{
/** The size of the "Visible" check box. */
constexpr int32 kSetupCheckBoxSize = 13;

bool askSetupPortName (const char16* initial, String& result)
{
	return UCommonDialog::askText (getTranslatedLiteral ("Show As"), getTranslatedLiteral ("Name of the port"),
	                               initial, result);
}

int32 askSetupHide ()
{
	return runAlert (getTranslatedLiteral ("The port is currently used!\nHiding it will disconnect it."),
	                 getTranslatedLiteral ("Hide"), getTranslatedLiteral ("Cancel"));
}

/** The ports connected to the port that are not merged ones. */
std::vector<PPort*> setupUsersOf (PPort* port)
{
	std::vector<PPort*> users;
	for (int32 i = 0; i < port->countConnections (); i++)
		if (PPort* other = port->getConnection (i); other && !other->isKind ("merged"))
			users.push_back (other);
	return users;
}
} // namespace

bool (*PPortSetupDef::askName) (const char16* initial, String& result) = askSetupPortName;
int32 (*PPortSetupDef::askHide) () = askSetupHide;

PPortSetupDef::PPortSetupDef (const PPortQuery& given) : query (given)
{
	// Whatever the caller's query says, hidden ports are included; otherwise a port would drop out
	// of the table once hidden and could not be shown again here.
	query.visibility = PPortQuery::kAnyVisibility;
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addDependent (this);
	rebuildRows ();
}

PPortSetupDef::PPortSetupDef (const PPortSetupDef& other) : UMatrixDef (other), query (other.query), rows (other.rows)
{
	// The copy registers for itself, since its destructor removes this object and not the one it
	// was copied from.
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addDependent (this);
}

PPortSetupDef::~PPortSetupDef ()
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->removeDependent (this);
}

void PPortSetupDef::setOwner (CmObject* device)
{
	query.setOwner (device);
	rebuildRows ();
}

void PPortSetupDef::rebuildRows ()
{
	// Without a registry this list stays empty and the rows are cleared.
	std::vector<PPort*> found;
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->collectMatchingPorts (query, found);
	// Audio ports by device, direction and index; the others by device,
	// direction and system name (equal ones keep the registry's order).
	const bool audio = std::strcmp (query.type.text8 (), "audio") == 0;
	std::stable_sort (found.begin (), found.end (), [audio] (PPort* a, PPort* b) {
		// The comparers give a signed number; below 0 puts a before b.
		return (audio ? PSetupPortSorterComparer::compare (a, b) : PSetupPortSorterWithNameComparer::compare (a, b)) <
		       0;
	});
	rows.clear ();
	for (PPort* port : found)
		rows.push_back (sharePtr (port));
	followRows ();
}

void PPortSetupDef::followRows ()
{
	// Rows are rebuilt before each drawing, so the view is touched only when the number really
	// differs.
	if (view && view->getRowCount () != countRows ())
		view->setRowCount (countRows ());
}

PPort* PPortSetupDef::portAt (int32 row) const
{
	return row >= 0 && row < countRows () ? rows[static_cast<size_t> (row)].get () : nullptr;
}

bool PPortSetupDef::showsAsInput (PPort* port) const
{
	return port && port->isInput ();
}

String PPortSetupDef::cellText (int32 column, int32 row) const
{
	String text;
	PPort* port = portAt (row);
	if (!port)
		return text;
	switch (column)
	{
		case kDevice: port->getDeviceName (text); break;
		case kDirection: text.assign (getTranslatedLiteral (showsAsInput (port) ? "In" : "Out")); break;
		case kSystemName: port->getSystemName (text); break;
		case kShowAs:
			if (!port->getUserName ().isEmpty ())
				text.assign (port->getUserName ().text16 ());
			else
				port->getSystemName (text);
			break;
		case kVisible: text.assign (getTranslatedLiteral (port->isVisible () ? "Yes" : "No")); break;
		case kState:
			// Both conditions must hold: an active port without connections reads "Inactive".
			text.assign (getTranslatedLiteral (port->countConnections () > 0 && port->isActive () ? "Active" : "Inactive"));
			break;
		default: break;
	}
	return text;
}

void PPortSetupDef::beginDraw ()
{
	// A port that came or went since the last drawing: the rows follow.
	rebuildRows ();
}

void PPortSetupDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	PPort* shown = portAt (row);
	if (!shown)
		return;
	// The scheme is fetched for the check box column alone. If there is none, the cell falls
	// through to the text "Yes" or "No".
	UScheme* scheme = column == kVisible ? UScheme::getCurrent () : nullptr;
	if (scheme)
	{
		UColor frame;
		frame.setNamed (7);
		UColor fill;
		fill.setNamed (18);
		scheme->drawCheckBox (port, cell, shown->isVisible () ? 1 : 0, frame, fill, scheme->getColor (28),
		                      kSetupCheckBoxSize);
		return;
	}
	URect text (cell);
	text.left += 3;
	port.drawString (cellText (column, row).text16 (), text, kTextLeft, 0);
}

bool PPortSetupDef::toggleVisible (int32 row)
{
	PPort* port = portAt (row);
	if (!port)
		return false;
	if (port->isVisible ())
	{
		// The users are copied into a list of their own, because disconnecting changes the
		// connections that setupUsersOf walks by index.
		const std::vector<PPort*> users = setupUsersOf (port);
		if (!users.empty ())
		{
			// Any answer but 1, or no function to ask, leaves the port visible and connected.
			if (!askHide || askHide () != 1)
				return false;
			// This extra reference keeps the port alive through the loop even if the rows are
			// rebuilt and drop it meanwhile.
			IPtr<PPort> held = sharePtr (port);
			for (PPort* other : users)
				port->disconnectBoth (other);
		}
	}
	port->setVisible (!port->isVisible ());
	if (view)
		view->invalidateRow (row);
	return true;
}

bool PPortSetupDef::cellClicked (int32 row, int32 column, bool inside)
{
	if (inside && column == kVisible)
		toggleVisible (row);
	return true;
}

bool PPortSetupDef::editCell (const URect&, int32 column, int32 row, bool)
{
	PPort* port = portAt (row);
	if (column != kShowAs || !port || !askName)
		return false;
	String name;
	const String shown = cellText (kShowAs, row);
	// The box starts with the name now shown. The edit counts as handled even when the user
	// cancels.
	if (askName (shown.text16 (), name))
		renamePort (row, name.text16 ());
	return true;
}

bool PPortSetupDef::renamePort (int32 row, const char16* name)
{
	PPort* port = portAt (row);
	if (!port)
		return false;
	String system;
	port->getSystemName (system);
	const String given (name ? name : u"");
	// A user name is stored only if it differs from the system name. Entering "Out 1" for a port
	// the system calls "Out 1" stores an empty name, so the cell goes on following the system
	// name. A null name acts like an empty one.
	port->setUserName (given == system ? u"" : given.text16 ());
	if (view)
		view->invalidateRow (row);
	return true;
}

void PPortSetupDef::setView (UMatrixView* newView)
{
	// The base comes first: followRows reads the view that it sets.
	UMatrixDef::setView (newView);
	followRows ();
}

void PPortSetupDef::updateFrom (CmObject* sender, int32 message)
{
	// The null check matters when no registry exists, as a null sender would then compare equal to
	// it.
	if (sender && sender == PPortRegistry::instance ())
	{
		rebuildRows ();
		return;
	}
	UMatrixDef::updateFrom (sender, message);
}

UColumnList* PPortSetupDef::createColumns (bool hideable)
{
	const uint16 flags = UColumnList::kMovable | UColumnList::kResizable | (hideable ? UColumnList::kHideable : 0);
	auto* columns = new UColumnList (flags);
	struct Column
	{
		// Width, title and least width, in the order of the Columns enum that cellText switches
		// on. "State" has 50 for both widths, so it can grow but not shrink.
		int32 width;
		const char8* title;
		int32 minimum;
	} const kColumnsOfSetup[] = {{100, "Device", 30},       {35, "I/O", 30},     {190, "Port System Name", 30},
	                             {150, "Show As", 30},      {50, "Visible", 30}, {50, "State", 50}};
	for (const Column& c : kColumnsOfSetup)
		columns->addColumn (c.width, getTranslatedLiteral (c.title), c.minimum, UColumnList::kOptionUntranslated);
	return columns;
}
