/*
 * Lets the user tick the system MIDI ports that a generator sends to and keeps the ticks in the
 * port registry. The definition holds two vectors that run in step, the ports and whether each one
 * is chosen, and refresh rebuilds both from the registry: at construction, when a view is attached
 * and when ports come or go. A click goes through editCell to toggle, which flips the flag, stores
 * the list and has the generator's device reset. The view adds a row height and two columns to its
 * base class; the cells are drawn by the definition.
 */
#include "editors/transport/pmidiportselector.h"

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

DEFINE_FCLASS (PMidiPortSelectionDef, &UMatrixDef::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PMidiPortSelector, &UMatrixView::metaClass, 0);

namespace {

// Title, vertical scroll bar, row lines and a focus cell (Return toggles it).
constexpr uint64 kSendPortListStyle =
    UScrollView::kTitle | UScrollView::kVScroll | UMatrixView::kHLines | UMatrixView::kCellFocus;
constexpr int32 kSendPortCheckWidth = 24;

} // namespace

PMidiPortSelectionDef::PMidiPortSelectionDef (const char8* key, const char8* generator) : key (key), generator (generator)
{
	// The definition listens from construction to destruction. The registry may not exist at
	// either moment, so both ends ask for it afresh.
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addListener (this);
	refresh ();
}

PMidiPortSelectionDef::PMidiPortSelectionDef (const PMidiPortSelectionDef& other)
: UMatrixDef (other), key (other.key), generator (other.generator)
{
	// A copy registers for itself and reads the stored choice again instead of taking over the
	// flags. Its edited mark starts as false, whatever the other one held.
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->addListener (this);
	refresh ();
}

PMidiPortSelectionDef::~PMidiPortSelectionDef ()
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->removeListener (this);
}

void PMidiPortSelectionDef::refresh ()
{
	// Cleared before the registry is looked up, so that without a registry the list is empty and
	// no old port pointer stays behind.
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
	// One flag per port, at the same index. With ports A, B, C and only C stored, chosen becomes
	// false, false, true.
	for (PPort* port : ports)
		chosen.push_back (std::find (stored.begin (), stored.end (), port) != stored.end ());
	if (view)
	{
		// One row tells that there is nothing to choose.
		view->setRowCount (std::max<int32> (countPorts (), 1));
		view->invalidate ();
	}
}

PPort* PMidiPortSelectionDef::portAt (int32 row) const
{
	// The range check also covers the single row shown for an empty list: row 0 with no ports
	// answers null.
	return row >= 0 && row < countPorts () ? ports[size_t (row)] : nullptr;
}

bool PMidiPortSelectionDef::isChosen (int32 row) const
{
	return row >= 0 && row < countPorts () && chosen[size_t (row)];
}

std::vector<PPort*> PMidiPortSelectionDef::chosenPorts () const
{
	std::vector<PPort*> list;
	for (size_t i = 0; i < ports.size (); i++)
		if (chosen[i])
			list.push_back (ports[i]);
	return list;
}

bool PMidiPortSelectionDef::toggle (int32 row)
{
	// The row that only tells there are no outputs has no port, so a click on it stores nothing
	// and does not mark the choice as edited.
	if (!portAt (row))
		return false;
	chosen[size_t (row)] = !chosen[size_t (row)];
	edited = true;
	store ();
	if (view)
		view->invalidateRow (row);
	return true;
}

void PMidiPortSelectionDef::store ()
{
	if (PPortRegistry* registry = PPortRegistry::instance ())
		registry->storePortList (chosenPorts (), "Transport", key);
	// Comes after the list is stored, because the generator reads its ports back from there.
	tellGenerator (generator);
}

void PMidiPortSelectionDef::tellGenerator (const char8* generator)
{
	PStudio* studio = PStudio::current ();
	if (!studio || !generator)
		return;
	// The literal is tried as a device ID first and as a device name second.
	PDevice* device = studio->findDeviceById (generator);
	if (!device)
		device = studio->findDeviceByName (String (generator).text16 ());
	if (device)
		device->resetDevice ();
}

UView* PMidiPortSelectionDef::createView (const URect& frame)
{
	return new PMidiPortSelector (frame, this);
}

namespace {

UColumnList* makeSendPortColumns (const URect& frame)
{
	auto* columns = new UColumnList (UColumnList::kTranslate);
	columns->addColumn (kSendPortCheckWidth, u"", kSendPortCheckWidth);
	// The name column takes what the check column and 16 pixels leave: a frame 300 wide gives 260.
	// Narrow frames still get 60.
	const int32 nameWidth = std::max<int32> (frame.getWidth () - kSendPortCheckWidth - 16, 60);
	columns->addColumn (nameWidth, u"MIDI Output", 60);
	return columns;
}

/** The definition's reference for the view. */
PMidiPortSelectionDef* sharedDefinition (PMidiPortSelectionDef* definition)
{
	// Counted before the base constructor gets the pointer, so the reference the caller holds
	// stays the caller's own.
	definition->addRef ();
	return definition;
}

} // namespace

// The adopting pointer around the column list is a temporary: it gives up its reference once the
// base constructor has returned.
PMidiPortSelector::PMidiPortSelector (const URect& frame, PMidiPortSelectionDef* definition)
: UMatrixView (frame, kSendPortListStyle, sharedDefinition (definition),
               IPtr<UColumnList>::adopt (makeSendPortColumns (frame)).get (), -1, 0)
{
	setRowHeight (18);
}

PMidiPortSelectionDef* PMidiPortSelector::getSelection () const
{
	// Null when the view's definition is not of this class.
	return dynamic_cast<PMidiPortSelectionDef*> (getDefinition ());
}

void PMidiPortSelectionDef::drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	URect r (cell.left + 4, cell.top, cell.right - 3, cell.bottom);
	if (ports.empty ())
	{
		// The text goes into the wide name column; the check cell of that row stays blank.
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
	port.drawString (name.text16 () ? name.text16 () : u"", r, 1, 0);
}

bool PMidiPortSelectionDef::editCell (const URect& cell, int32 column, int32 row, bool byKeyboard)
{
	if (byKeyboard)
		return false;
	return toggle (row);
}

void PMidiPortSelectionDef::setupColors ()
{
	setColorByName (UMatrixView::kBackColor, "mbCommonMvBackColor");
	setColorByName (UMatrixView::kSelectColor, "mbResultMvSelectColor");
	setColorByName (UMatrixView::kFocusColor, "mbCommonMvFocusColor");
	setColorByName (UMatrixView::kLineColor1, "mbCommonMvLine1Color");
	setColorByName (UMatrixView::kForeColor, "mbCommonMvForeColor");
	setColorByName (UMatrixView::kSelectTextColor, "mbCommonMvSelectTextColor");
}

void PMidiPortSelectionDef::setView (UMatrixView* newView)
{
	UMatrixDef::setView (newView);
	// Called after the base has taken the view, so that refresh can give the new view its row
	// count.
	if (newView)
		refresh ();
}

void PMidiPortSelectionDef::portChanged (IPort* port, int32 code)
{
	// Ports registered or gone: the borrowed pointers are read again at
	// once, before anything draws with them.
	if (code == PPortRegistry::kPortsChanged)
		refresh ();
}
