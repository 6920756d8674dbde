/*
 * Shows the system MIDI destinations as a check list and keeps the ticked ones in the port
 * registry under a key. The list refresh builds consists of two parallel vectors, the ports and
 * their ticks. A toggle flips one tick, stores the whole choice and resets the generator device.
 * The object listens to the registry from construction to destruction and reads everything again
 * when the ports change or a view is attached, so a row number holds only until the next refresh.
 */
#include "editors/transport/tsendportselection.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"
#include "devices/studio/pstudio.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uscrollview.h"

#include <algorithm>

DEFINE_FCLASS (TSendPortSelection, &UMatrixDef::metaClass, 0);

namespace {

// Title, vertical scroll bar, row lines and a focus cell (Return toggles it).
constexpr uint64 kSendPortListStyle =
    UScrollView::kTitle | UScrollView::kVScroll | UMatrixView::kHLines | UMatrixView::kCellFocus;
constexpr int32 kSendPortCheckWidth = 24;

} // namespace

TSendPortSelection::TSendPortSelection (const char8* key, const char8* generator) : key (key), generator (generator)
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addListener (this);
	refresh ();
}

TSendPortSelection::TSendPortSelection (const TSendPortSelection& other)
: UMatrixDef (other), key (other.key), generator (other.generator)
{
	// A registration belongs to one object, so the copy makes its own, and it reads its lists from
	// the registry instead of taking the other's.
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addListener (this);
	refresh ();
}

TSendPortSelection::~TSendPortSelection ()
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->removeListener (this);
}

void TSendPortSelection::refresh ()
{
	// Both are emptied before the registry is tested, so that without one no old port pointers
	// remain.
	ports.clear ();
	chosen.clear ();
	PPortRegistry* registry = PPortRegistry::instance ();
	if (!registry)
		return;
	// The system destinations: the input ports of the system MIDI device,
	// which a generator's output connects to.
	PPortQuery query (PPortQuery::kInputs, "midi");
	query.requireKinds ("system");
	registry->collectMatchingPorts (query, ports);
	std::vector<PPort*> stored;
	registry->loadPortList (stored, "Transport", key);
	// Keeps chosen[i] in step with ports[i]: with ports A, B, C and B stored, the ticks are false,
	// true, false.
	for (PPort* port : ports)
		chosen.push_back (std::find (stored.begin (), stored.end (), port) != stored.end ());
	if (view)
	{
		// One row tells that there is nothing to choose.
		view->setRowCount (std::max<int32> (countPorts (), 1));
		view->invalidate ();
	}
}

PPort* TSendPortSelection::portAt (int32 row) const
{
	// The placeholder row of an empty list also gives null here, which is how toggle refuses it.
	return row >= 0 && row < countPorts () ? ports[size_t (row)] : nullptr;
}

bool TSendPortSelection::isChosen (int32 row) const
{
	return row >= 0 && row < countPorts () && chosen[size_t (row)];
}

std::vector<PPort*> TSendPortSelection::chosenPorts () const
{
	std::vector<PPort*> list;
	for (size_t i = 0; i < ports.size (); i++)
		if (chosen[i])
			list.push_back (ports[i]);
	return list;
}

bool TSendPortSelection::toggle (int32 row)
{
	if (!portAt (row))
		return false;
	// The tick must be flipped before store, which collects the choice from these flags.
	chosen[size_t (row)] = !chosen[size_t (row)];
	edited = true;
	store ();
	if (view)
		view->invalidateRow (row);
	return true;
}

void TSendPortSelection::store ()
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->storePortList (chosenPorts (), "Transport", key);
	// Comes after the list is written, so a generator that reads the list during its reset finds
	// the new choice.
	tellGenerator (generator);
}

void TSendPortSelection::tellGenerator (const char8* generator)
{
	PStudio* studio = PStudio::current ();
	if (!studio || !generator)
		return;
	// The generator's text is tried as a device id first and as a device name second; finding
	// neither does nothing.
	PDevice* device = studio->findDeviceById (generator);
	if (!device)
		device = studio->findDeviceByName (String (generator).text16 ());
	if (device)
		device->resetDevice ();
}

UView* TSendPortSelection::createView (const URect& frame)
{
	auto columns = IPtr<UColumnList>::adopt (new UColumnList (UColumnList::kTranslate));
	columns->addColumn (kSendPortCheckWidth, u"", kSendPortCheckWidth);
	// A frame 300 wide leaves 300 - 24 - 16 = 260 for the names; one 80 wide would leave 40 and
	// gets the minimum of 60.
	const int32 nameWidth = std::max<int32> (frame.getWidth () - kSendPortCheckWidth - 16, 60);
	columns->addColumn (nameWidth, u"MIDI Output", 60);
	addRef (); // the view's own
	auto* matrix = new UMatrixView (frame, kSendPortListStyle, this, columns.get (), -1, 0);
	matrix->setRowHeight (18);
	return matrix;
}

void TSendPortSelection::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	URect r (cell.left + 4, cell.top, cell.right - 3, cell.bottom);
	// An empty list still has one row in the view, and its notice goes into the name column.
	if (ports.empty ())
	{
		if (row == 0 && column == 1)
			port.drawString (getTranslatedLiteral ("No MIDI outputs"), r, 1, 0);
		return;
	}
	PPort* shown = portAt (row);
	if (!shown)
		return;
	if (column == 0)
	{
		if (isChosen (row))
			port.drawString (u"\u2713", cell, 0, 0);
		return;
	}
	String name;
	shown->getDisplayName (name);
	name.toWideString ();
	// The text pointer may be null, in which case an empty string is drawn.
	port.drawString (name.text16 () ? name.text16 () : u"", r, 1, 0);
}

bool TSendPortSelection::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (byKeyboard)
		return false;
	// The column is not looked at, so a click on the name toggles the row just as one on the tick
	// does.
	return toggle (row);
}

void TSendPortSelection::setupColors ()
{
	setColorByName (UMatrixView::kBackColor, "mbCommonMvBackColor");
	setColorByName (UMatrixView::kSelectColor, "mbResultMvSelectColor");
	setColorByName (UMatrixView::kFocusColor, "mbCommonMvFocusColor");
	setColorByName (UMatrixView::kLineColor1, "mbCommonMvLine1Color");
	setColorByName (UMatrixView::kForeColor, "mbCommonMvForeColor");
	setColorByName (UMatrixView::kSelectTextColor, "mbCommonMvSelectTextColor");
}

void TSendPortSelection::setView (UMatrixView* newView)
{
	// The base class comes first because refresh sets the row count on the attached view.
	UMatrixDef::setView (newView);
	if (newView)
		refresh ();
}

void TSendPortSelection::portChanged (IPort* port, int32 code)
{
	// Ports registered or gone: the borrowed pointers are read again at
	// once, before anything draws with them.
	if (code == PPortRegistry::kPortsChanged)
		refresh ();
}
