/*
 * Keeps a menu value's number equal to the unique number of a registered port, and works out
 * titles, menus and start rows from the registry when they are asked for. A shared list of live
 * values lets the registry's notice reach each value built by the main constructor. A rename is
 * redrawn directly; other changes travel as a posted message and come back through handleMessage,
 * which re-reads the connection and tells the target. The menu is filled by beforePopup and
 * emptied by afterPopup, and getInitialRow reads it, so it needs a built menu.
 */
#include "editors/devices/pportvalue.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "devices/ports/portsorting.h"
#include "ports/pport.h"
#include "ports/pportregistry.h"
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
	// The registry tells the live values of its changes from the first one on.
	static std::vector<PPortValue*> values = [] {
		// The initializer of a local static runs once, so the notifier is installed on the first
		// use of the list, before a value can be in it.
		PPortRegistry::setPortChoiceNotifier (&PPortValue::notifyPortValues);
		return std::vector<PPortValue*> ();
	}();
	return values;
}

} // namespace

PPortValue::PPortValue (PPort* thePort, const PPortQuery& portQuery) : UMenuValue (nullptr, kTagMode), query (portQuery)
{
	// The exclusion goes into this value's own query; the caller's stays as it was.
	query.excludeKinds ("alias");
	setPort (thePort);
	auto& values = livePortValues ();
	// A full list of 20 asks for room for 30, so this value and the next nine join without moving
	// the list.
	if (values.capacity () == values.size ())
		values.reserve (values.size () + 10);
	values.push_back (this);
	live = true;
}

// The live mark is not copied: it keeps its default of false, so the destructor of a copy leaves
// the list alone.
PPortValue::PPortValue (const PPortValue& other) : UMenuValue (other), port (other.port), query (other.query)
{
	// The menu of its own: the original fills and empties its menu around
	// its popups.
	setMenu (nullptr);
	// The pointer came over with the initializers; it needs a count of its own because both
	// destructors release the port.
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
	// Withdraws what notifyPortValues posted and nobody has delivered yet, else a later dispatch
	// would reach a destroyed object.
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
	// The new port is referenced before the old one is released: if both are the same port and
	// this is its last reference, the other order would destroy it.
	if (newPort)
		newPort->addRef ();
	if (port)
		port->release ();
	port = newPort;
	// Without a port the query keeps its direction and the value its number.
	if (!port)
		return;
	query.direction = port->isInput () ? PPortQuery::kOutputs : PPortQuery::kInputs;
	if (PPort* connected = port->getRegisteredConnection (); connected && connected->getUniqueId () != value)
		setValue (connected->getUniqueId ());
}

void PPortValue::selectPort (PPort* chosen)
{
	// Just the number is kept, no reference, so a port that goes away later is simply no longer
	// found by getSelectedPort.
	const int32 number = chosen ? chosen->getUniqueId () : 0;
	if (number != value)
		setValue (number);
}

PPort* PPortValue::getSelectedPort () const
{
	return value != 0 ? PPortRegistry::instance ()->findPortByNumber (value) : nullptr;
}

int32 PPortValue::handleMessage (FMessage* message)
{
	if (!message || !message->hasId (kResyncToPort))
		return UMenuValue::handleMessage (message);
	if (port)
	{
		const int32 number = connectedNumber ();
		// Several of these messages can wait for one value: the first brings the number up to
		// date, the others find it equal and tell the target nothing.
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
	// With a port the connection itself is read, not the number, so the text is right even before
	// the posted re-read has arrived.
	PPort* shown = port ? port->getRegisteredConnection () : getSelectedPort ();
	getPortTitle (shown, text);
}

void PPortValue::formatValue (int32 number, String& text)
{
	// A number that no registered port has gives null, and so the same title as 0.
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
	// Sorted after the addition above, so the extra port falls into its place and startsGroup
	// compares neighbours in menu order.
	sortForMenu (found);

	UMenu* items = getMenu ();
	items->removeAll ();
	// The tag of an item is the number the value takes when it is chosen, hence 0 here and the
	// unique number for the ports.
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
	// Index 0 never starts a group: buildMenu has already put a separator after "Not Connected",
	// and a second one would follow it.
	return index > 0 && index < sorted.size () && PStdPortSorterComparer::compare (sorted[index - 1], sorted[index]) != 0;
}

void PPortValue::clearMenu ()
{
	getMenu ()->removeAll ();
}

bool PPortValue::getConnectionSummary (PPort* shown, String& text)
{
	if (!shown || shown->countConnections () == 0)
		return false;
	text.assign (u"");
	const int32 count = shown->countConnections ();
	String name;
	for (int32 i = 0; i < std::min (count, 3); i++)
	{
		// Cleared on each turn, so a null peer gets empty brackets and not the name before it.
		name.assign (u"");
		if (PPort* peer = shown->getConnection (i))
			peer->getDisplayName (name);
		text.append (u"[ ");
		text.append (name.text16 ());
		text.append (u" ] ");
	}
	if (count > 3)
	{
		// With 5 connections three names are written and this reads "(+2)..."; a ten-digit count
		// needs 17 bytes with the closing zero.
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
		// The copied pointer is only compared until it is found in the present list; one that is
		// missing there may be destroyed and must not be followed.
		if (std::find (livePortValues ().begin (), livePortValues ().end (), each) == livePortValues ().end ())
			continue;
		if (each->port && changed && !each->port->isType (changed->getType ()))
			continue;
		// A rename leaves the numbers as they are, so a redraw is enough. The posted re-read runs
		// later, so a disconnect followed at once by a connect is seen as one change.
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
// The table popup (its views are the editors': editors/devices/pportselection.h)
//------------------------------------------------------------------------

namespace {

PPortValue::TablePopup gTablePopup = nullptr;

/** The leaves of the menu, in order. */
std::vector<UMenuItem*> portMenuLeaves (UMenu* menu)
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
		addRef ();
		*obj = static_cast<IMenuPopupSelector*> (this);
		return kResultOk;
	}
	return UMenuValue::queryInterface (iid, obj);
}

int32 PPortValue::getInitialRow () const
{
	// Rows are indexes into the leaves, separators included; an empty menu gives 0.
	const std::vector<UMenuItem*> items = portMenuLeaves (getMenu ());
	PPort* shown = port ? port->getRegisteredConnection () : getSelectedPort ();
	const int32 wanted = shown ? shown->getUniqueId () : 0;
	if (shown || port)
	{
		// Separators carry tag 0 as well, so they are passed over before the tags are compared. A
		// port without a connection looks for 0 and lands on "Not Connected".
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

PPortValue::TablePopup PPortValue::setTablePopup (TablePopup popup)
{
	TablePopup before = gTablePopup;
	gTablePopup = popup;
	return before;
}

void PPortValue::popupSelector (const UPoint& where, UControl* control)
{
	if (gTablePopup)
		gTablePopup (*this, where, control);
}
