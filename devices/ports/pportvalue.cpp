/*
 * Lets the user choose a port for another port, from a menu or from a table with a column of
 * current connections. The value's number is the unique ID of the chosen port, 0 for none, and the
 * menu items carry the same number as their tag. A choice changes the number and tells the target;
 * nothing here connects ports. In the other direction notifyPortValues() posts a message to the
 * live values, and handleMessage() then brings the number in line with the real connection. Both
 * popups fill the menu just before they open and empty it afterwards, and the table's rows are the
 * menu's leaves.
 */
#include "devices/ports/pportvalue.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "devices/ports/portsorting.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportregistry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <cstdio>
#include <vector>

MetaClass PPortValue::metaClass ("PPortValue", [] () -> FUnknown* { return static_cast<CmObject*> (new PPortValue); },
                                 nullptr, &UMenuValue::metaClass, 0);

namespace
{

constexpr const char8* kResyncToPort = "ResyncToPort";

/** Every live port value (borrowed): construction appends, destruction removes. */
std::vector<PPortValue*>& livePortValues ()
{
	static std::vector<PPortValue*> values;
	return values;
}

} // namespace

PPortValue::PPortValue (PPort* thePort, const PPortQuery& portQuery) : UMenuValue (nullptr, kTagMode), query (portQuery)
{
	// Alias ports are not offered as choices; buildMenu() still adds one if it is the present
	// connection.
	query.excludeKinds ("alias");
	setPort (thePort);
	auto& values = livePortValues ();
	// Makes room in steps of ten: the first value reserves 10 places, the eleventh finds 10 of 10
	// used and reserves 20.
	if (values.capacity () == values.size ())
		values.reserve (values.size () + 10);
	values.push_back (this);
	live = true;
}

// The copy holds a reference of its own to the port. It is not entered in the list of live values,
// so notifyPortValues() passes it by.
PPortValue::PPortValue (const PPortValue& other) : UMenuValue (other), port (other.port), query (other.query)
{
	// The menu of its own: the original fills and empties its menu around
	// its popups.
	setMenu (nullptr);
	if (port)
		port->addRef ();
}

PPortValue::~PPortValue ()
{
	if (live)
	{
		auto& values = livePortValues ();
		values.erase (std::remove (values.begin (), values.end (), this), values.end ());
	}
	// Posted resync messages may still be waiting, and none may arrive at a value that is gone.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (this));
	if (port)
		port->release ();
}

int32 PPortValue::connectedNumber () const
{
	PPort* connected = port ? port->getRegisteredConnection () : nullptr;
	return connected ? connected->getUniqueId () : 0;
}

void PPortValue::setPort (PPort* newPort)
{
	// The new reference is taken before the old one is dropped, so setting the same port again
	// cannot destroy it in between.
	if (newPort)
		newPort->addRef ();
	if (port)
		port->release ();
	port = newPort;
	if (!port)
		return;
	// A port is connected to its opposite, so an input is offered outputs and an output is offered
	// inputs.
	query.direction = port->isInput () ? PPortQuery::kOutputs : PPortQuery::kInputs;
	// Only an existing connection changes the number; a port without one leaves the earlier number
	// in place.
	if (PPort* connected = port->getRegisteredConnection (); connected && connected->getUniqueId () != value)
		setValue (connected->getUniqueId ());
}

void PPortValue::selectPort (PPort* chosen)
{
	const int32 number = chosen ? chosen->getUniqueId () : 0;
	if (number != value)
		setValue (number);
}

PPort* PPortValue::getSelectedPort () const
{
	// The number can outlast its port, so null also comes back for a number that no registered
	// port has now.
	return value != 0 ? PPortRegistry::instance ()->findPortByNumber (value) : nullptr;
}

int32 PPortValue::handleMessage (FMessage* message)
{
	if (!message || !message->hasId (kResyncToPort))
		return UMenuValue::handleMessage (message);
	if (port)
	{
		// The connection is read on delivery, not when the message was posted. If several messages
		// are waiting, the first corrects the number and the rest find nothing to do, so the
		// target is told once.
		const int32 number = connectedNumber ();
		if (number != value)
		{
			setValue (number);
			notifyTarget ();
		}
	}
	return 1;
}

void PPortValue::getPortTitle (PPort* shown, String& text) const
{
	if (shown)
		shown->getDisplayName (text);
	else
		text.assign (getNoPortTitle ());
}

const char16* PPortValue::getNoPortTitle () const
{
	return getTranslatedLiteral ("Not Connected");
}

void PPortValue::toString (String& text)
{
	// With a port the text follows the connection itself and not the number, so it is right even
	// while a resync message is still waiting.
	PPort* shown = port ? port->getRegisteredConnection () : getSelectedPort ();
	getPortTitle (shown, text);
}

void PPortValue::formatValue (int32 number, String& text)
{
	getPortTitle (number != 0 ? PPortRegistry::instance ()->findPortByNumber (number) : nullptr, text);
}

void PPortValue::beforePopup ()
{
	buildMenu ();
}

void PPortValue::afterPopup ()
{
	clearMenu ();
}

void PPortValue::buildMenu ()
{
	std::vector<PPort*> found;
	PPortRegistry::instance ()->collectMatchingPorts (query, found);
	// The port shown now stays offered, also when the query would not list
	// it (a hidden port).
	if (PPort* connected = port ? port->getRegisteredConnection () : nullptr)
		if (std::find (found.begin (), found.end (), connected) == found.end ())
			found.push_back (connected);
	sortForMenu (found);

	UMenu* items = getMenu ();
	items->removeAll ();
	// "Not Connected" has tag 0, and so do the separators, so code that searches by tag must rule
	// out separators first. For ports A and B in one group and C in another the items are: Not
	// Connected, separator, A, B, separator, C.
	items->appendItem (getNoPortTitle (), 0, nullptr);
	if (!found.empty ())
		items->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	String title;
	for (size_t i = 0; i < found.size (); i++)
	{
		PPort* each = found[i];
		if (startsGroup (found, i))
			items->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		getPortTitle (each, title);
		items->appendItem (title.text16 (), each->getUniqueId (), nullptr);
	}
	updateRange ();
}

void PPortValue::sortForMenu (std::vector<PPort*>& ports)
{
	// Stable: ports the chain finds equal keep the registry's order.
	std::stable_sort (ports.begin (), ports.end (),
	                  [] (PPort* a, PPort* b) { return PPortValueSorterComparer::compare (a, b) < 0; });
}

bool PPortValue::startsGroup (const std::vector<PPort*>& sorted, size_t index)
{
	// The first port never starts a group, because buildMenu() has already put a separator above
	// it.
	return index > 0 && index < sorted.size () && PStdPortSorterComparer::compare (sorted[index - 1], sorted[index]) != 0;
}

void PPortValue::clearMenu ()
{
	getMenu ()->removeAll ();
}

// Names at most three connections and counts the rest: five named A to E give "[ A ] [ B ] [ C ]
// (+2)...". On false the text is left as it was, so callers must go by the answer.
bool PPortValue::getConnectionSummary (PPort* shown, String& text)
{
	if (!shown || shown->countConnections () == 0)
		return false;
	text.assign (u"");
	const int32 count = shown->countConnections ();
	String name;
	for (int32 i = 0; i < std::min (count, 3); i++)
	{
		name.assign (u"");
		// A connection without a port object keeps its brackets with an empty name, so the count
		// still adds up.
		if (PPort* peer = shown->getConnection (i))
			peer->getDisplayName (name);
		text.append (u"[ ");
		text.append (name.text16 ());
		text.append (u" ] ");
	}
	if (count > 3)
	{
		char8 more[32];
		std::snprintf (more, sizeof more, "(+%d)...", int (count - 3));
		text.append (String (more).text16 ());
	}
	return true;
}

void PPortValue::notifyPortValues (PPort* changed, int32 code)
{
	// A copy of the list: a value may go while another is told.
	const std::vector<PPortValue*> values (livePortValues ());
	for (PPortValue* each : values)
	{
		// Only the pointer is compared here; the value itself is not touched until it is known to
		// be still alive.
		if (std::find (livePortValues ().begin (), livePortValues ().end (), each) == livePortValues ().end ())
			continue;
		// The type filter needs both ports. If the value has no port or no changed port is given,
		// the value is told in any case.
		if (each->port && changed && !each->port->isType (changed->getType ()))
			continue;
		// A new user name alters only the text, so dependents are told at once. Other changes are
		// posted, and the number is compared when the message is handled.
		if (code == PPortRegistry::kUserNameChanged)
			each->notifyChanged ();
		else
			FMessenger::instance ()->post (static_cast<FObject*> (each), new FMessage (kResyncToPort));
	}
}

int32 PPortValue::countLiveValues ()
{
	return static_cast<int32> (livePortValues ().size ());
}

//------------------------------------------------------------------------
// The table popup
//------------------------------------------------------------------------

namespace
{

/** The table's own list style (a vertical scroll bar when it does not fit). */
constexpr uint64 kPortTableStyle = 0x20000010;
constexpr uint64 kPortTableScrollStyle = 0x20000012;
/** At most this many rows show at once; more scroll. */
constexpr int32 kPortTableRows = 16;

/** The scheme font 11 of tables, bold when asked. */
UFont portTableFont (bool bold)
{
	UScheme* scheme = UScheme::getCurrent ();
	UFont font (scheme ? scheme->getFont (11) : UFont ());
	if (bold)
		font.addStyle (UFont::kBold);
	return font;
}

/** The leaves of the menu, in order. */
std::vector<UMenuItem*> portTableItems (UMenu* menu)
{
	std::vector<UMenuItem*> items;
	UMenuValue::collectLeaves (menu, items);
	return items;
}

} // namespace

tresult PPortValue::queryInterface (const TUID iid, void** obj)
{
	if (IMenuPopupSelector::iid.equals (iid))
	{
		// The reference belongs to the caller, who has to release it.
		addRef ();
		*obj = static_cast<IMenuPopupSelector*> (this);
		return kResultOk;
	}
	return UMenuValue::queryInterface (iid, obj);
}

void PPortValue::makePortChoiceColumns (UColumnList& columns) const
{
	const std::vector<UMenuItem*> items = portTableItems (getMenu ());
	const UFont bold = portTableFont (true);
	const UFont plain = portTableFont (false);
	UScheme* scheme = UScheme::getCurrent ();
	const int32 rowHeight = scheme ? scheme->getSize (7) : 16;
	int32 titles = 0;
	int32 summaries = 0;
	String summary;
	for (UMenuItem* item : items)
	{
		if (item->isSeparator ())
			continue;
		// Measured in bold because drawCell() draws the current row in bold, and any row can be
		// the current one.
		titles = std::max (titles, bold.getStringWidth (String (item->getTitle ()).text16 ()));
		PPort* port = item->getTag () != 0 ? PPortRegistry::instance ()->findPortByNumber (item->getTag ()) : nullptr;
		if (getConnectionSummary (port, summary))
			summaries = std::max (summaries, plain.getStringWidth (summary.text16 ()) + 10);
	}
	// One row height is added for the square of the check mark. With a row height of 16, a widest
	// title of 120 gives 120 + 16 + 10 = 146, while one of 60 gives 86 and is raised to 100. The
	// second column exists only if some port offered has connections.
	columns.addColumn (std::max (100, titles + rowHeight + 10), nullptr);
	if (summaries > 0)
		columns.addColumn (summaries, nullptr);
}

int32 PPortValue::getInitialRow () const
{
	const std::vector<UMenuItem*> items = portTableItems (getMenu ());
	PPort* shown = port ? port->getRegisteredConnection () : getSelectedPort ();
	// A value whose port is unconnected wants 0 and so lands on "Not Connected". Only a value with
	// neither a port nor a choice goes on to look for a free port. The index counts separators, as
	// the table's rows do.
	const int32 wanted = shown ? shown->getUniqueId () : 0;
	if (shown || port)
	{
		for (size_t i = 0; i < items.size (); i++)
			if (!items[i]->isSeparator () && items[i]->getTag () == wanted)
				return static_cast<int32> (i);
		return 0;
	}
	// No port chosen: the first port that is free.
	for (size_t i = 0; i < items.size (); i++)
		if (!items[i]->isSeparator () && items[i]->getTag () != 0)
			if (PPort* free = PPortRegistry::instance ()->findPortByNumber (items[i]->getTag ()); free && !free->isConnected ())
				return static_cast<int32> (i);
	return 0;
}

void PPortValue::popupSelector (const UPoint& where, UControl* control)
{
	buildMenu ();
	// Empties the menu on each way out. It is declared before the table and the selector and so
	// destroyed after them, which keeps the leaves in place as long as the table may ask for them.
	struct Clear
	{
		PPortValue* value;
		~Clear () { value->clearMenu (); }
	} clear {this};
	auto columns = IPtr<UColumnList>::adopt (new UColumnList);
	makePortChoiceColumns (*columns);
	const int32 count = static_cast<int32> (portTableItems (getMenu ()).size ());
	UScheme* scheme = UScheme::getCurrent ();
	const int32 rowHeight = scheme ? scheme->getSize (7) : 16;
	const int32 frame = scheme ? scheme->getSize (0) : 2;
	int32 width = 0;
	for (int32 i = 0; i < columns->count (); i++)
		width += columns->columnAt (i)->getWidth ();
	// Separators count as rows. Without a scheme, 20 leaves show 16 rows at a height of 16 * 16 +
	// 2 = 258 and add 16 to the width for the scroll bar; 5 leaves give 5 * 16 + 2 = 82 and no
	// bar.
	const bool scrolls = count > kPortTableRows;
	const int32 shownRows = std::min (count, kPortTableRows);
	if (scrolls)
		width += scheme ? scheme->getSize (6) : 16;
	auto* definition = new PPortSelectionDef (this);
	auto table = IPtr<UMatrixView>::adopt (new UMatrixView (URect (0, 0, width, shownRows * rowHeight + frame),
	                                                        scrolls ? kPortTableScrollStyle : kPortTableStyle, definition,
	                                                        columns.get (), 0, 0));
	table->setRowHeight (rowHeight);
	// This sets the row count from the menu, so it has to come before a row is selected.
	definition->setView (table.get ());
	table->select (getInitialRow ());
	PPortPopupSelector selector (table.get (), control);
	int32 row = -1;
	int32 column = 0;
	// A cancelled popup or a separator row leaves the value alone and does not tell the target.
	if (!selector.popup (Point (where.x, where.y), row, column) || row < 0 || definition->isSeparatorRow (row))
		return;
	const std::vector<UMenuItem*> items = portTableItems (getMenu ());
	if (row < static_cast<int32> (items.size ()))
		setValueAndNotify (items[(size_t)row]->getTag ());
}

//------------------------------------------------------------------------
DEFINE_ABSTRACT_FCLASS (PPortSelectionDef, &UMatrixDef::metaClass, 0);

bool PPortSelectionDef::isSeparatorRow (int32 row) const
{
	const std::vector<UMenuItem*> items = portTableItems (value->getMenu ());
	// Rows outside the menu count as separators, so callers need no range test before they refuse
	// a row.
	return row < 0 || row >= static_cast<int32> (items.size ()) || items[(size_t)row]->isSeparator ();
}

void PPortSelectionDef::setView (UMatrixView* newView)
{
	if (newView && value->getMenu ())
		newView->setRowCount (static_cast<int32> (portTableItems (value->getMenu ()).size ()));
	UMatrixDef::setView (newView);
}

void PPortSelectionDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	const std::vector<UMenuItem*> items = portTableItems (value->getMenu ());
	if (row < 0 || row >= static_cast<int32> (items.size ()))
		return;
	UMenuItem* item = items[(size_t)row];
	UColor ink;
	ink.setNamed (0);
	if (item->isSeparator ())
	{
		// The line in the scheme's frame grey, seen on the dark list.
		UColor line;
		line.setNamed (7);
		const int32 y = (cell.top + cell.bottom) / 2;
		port.setPen (UPen (line));
		port.moveTo (UPoint (cell.left - 1, y));
		port.lineTo (UPoint (cell.right + 1, y));
		return;
	}
	PPortRegistry* registry = PPortRegistry::instance ();
	PPort* shown = item->getTag () != 0 ? registry->findPortByNumber (item->getTag ()) : nullptr;
	PPort* current = value->getValue () != 0 ? registry->findPortByNumber (value->getValue ()) : nullptr;
	// Both are null on the "Not Connected" row when the number is 0, so that row gets the check
	// mark. The same happens when the number belongs to a port that is no longer registered.
	const bool isCurrent = shown == current;
	if (column == 1)
	{
		String summary;
		if (PPortValue::getConnectionSummary (shown, summary))
		{
			port.setFont (portTableFont (false));
			port.drawString (summary.text16 (), cell, kTextLeft, 2);
		}
		return;
	}
	const int32 box = cell.getHeight ();
	if (isCurrent)
	{
		// The check mark: two strokes in the square at the left.
		port.setPen (UPen (ink, 2, true));
		// In a cell 16 high at the origin the strokes run from (4, 8) to (7, 12) and up to (12,
		// 4).
		port.moveTo (UPoint (cell.left + box / 4, cell.top + box / 2));
		port.lineTo (UPoint (cell.left + box / 2 - 1, cell.bottom - box / 4));
		port.lineTo (UPoint (cell.left + box - box / 4, cell.top + box / 4));
	}
	UFont font = portTableFont (isCurrent);
	if (shown && shown->isConnectedToHiddenPort ())
	{
		UColor dim;
		dim.setNamed (12);
		font.setColor (dim);
	}
	const UFont saved (port.getFont ());
	port.setFont (font);
	URect text (cell);
	// The title starts to the right of the check mark's square on each row, checked or not, so the
	// titles line up.
	text.left += box;
	port.drawString (String (item->getTitle ()).text16 (), text, kTextLeft, 0);
	port.setFont (saved);
}

bool PPortPopupSelector::hitTest (const UPoint& where, int32& row, int32& column)
{
	if (!UMatrixPopupSelector::hitTest (where, row, column))
		return false;
	auto* definition = table ? FCast<PPortSelectionDef> (table->getDefinition ()) : nullptr;
	// A hit on a separator is refused, though row and column keep what the base class wrote.
	// Without a definition of this kind the base class's hit stands.
	return !definition || !definition->isSeparatorRow (row);
}
