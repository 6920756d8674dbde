/*
 * Runs the window that ties the mixer's input and output buses to audio devices and ports. The
 * window's view owns a controller, which keeps an informer, a strip of controls per page and one
 * shared value for the page shown. An informer fills a tree whose rows point at the mixer's own
 * buses and pins, and turns clicks, menu picks and presets into calls on the mixer, a bus or a
 * pin. Messages from the mixer rebuild the tree or repaint it, and port changes repaint it. Since
 * the rows hold live mixer objects, they are cleared as soon as the mixer reports its end.
 */
#include "editors/mixer/kpxconnectionswindow.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxstdpresethook.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "storage/fattributes.h"
#include "ui/menus/upresetcontroller.h"
#include "core/fmessage.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"
#include "editors/devices/pportvalue.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/umultipane.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (KpxIOBusMatrixInformer, &KpxBusMatrixInformer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxBusMatrixControls, &FController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXConnectionsController, &FController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXConnectionsWindow, &UBaseView::metaClass, 0);

namespace
{

/** The one open connections window (its view), cleared as it goes. */
KPXConnectionsWindow* gOpenConnectionsWindow = nullptr;

constexpr int32 kConnectionsWidth = 820;
// The height the view is first laid out with, before its rows can be counted; fittedHeight falls
// back to it when neither page has a tree to measure.
constexpr int32 kConnectionsHeight = 400;
/** The window's first height fits the longer page's rows, between room for
 * the strip and a few rows and the height a laptop's screen leaves. */
constexpr int32 kConnectionsMinHeight = 240;
constexpr int32 kConnectionsMaxHeight = 640;
/** The tabs above the pages and the margin below the last row. */
constexpr int32 kTabsHeight = 28;
constexpr int32 kRowsMargin = 2 * GTreeViewerBase::kMargin + 2; ///< the viewer keeps a margin above and below the rows
/** The height of a page's row of controls. */
constexpr int32 kControlsHeight = 36;

const char16* connectionsTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

// Gives the untranslated key, so callers pass it through connectionsTr. Anything but kInputsPage
// reads as "Outputs".
const char8* pageName (int32 page)
{
	return page == KPXConnectionsController::kInputsPage ? "Inputs" : "Outputs";
}

/** The bus a row shows, or the bus of the pin it shows. */
KpxOpTiroxBus* busOfObject (CmObject* object)
{
	// A child bus is neither of the two types, so its row gives null here and onCellClick leaves
	// it alone.
	if (auto* bus = FCast<KpxOpTiroxBus> (object))
		return bus;
	auto* pin = FCast<KpxTiroxBusPin> (object);
	return pin ? pin->getBus () : nullptr;
}

/** The pin of a row: the pin itself, or a bus's first pin. */
KpxTiroxBusPin* pinOfObject (CmObject* object)
{
	// A collapsed bus row stands for its first pin: the port it shows, and the port a click on it
	// changes, are those of pin 0.
	if (auto* pin = FCast<KpxTiroxBusPin> (object))
		return pin;
	auto* bus = FCast<KpxOpTiroxBus> (object);
	return bus ? bus->getPin (0) : nullptr;
}

/** The metronome switch of a channel ("click"); null without. */
UValue* clickOf (KPXChannel* channel)
{
	return channel ? channel->getValueByPath ("click") : nullptr;
}

/** The shape of a bus's first output; null when it has none. */
const ASpeakerArrangement* outputShapeOf (KpxOpBus* bus)
{
	// The pointer leads into the output connection itself, so it is good only as long as that
	// connection lives and keeps its shape.
	KpxConnectionArrangement* output = bus ? bus->getOutputBus (0) : nullptr;
	return output ? &output->getArrangement () : nullptr;
}

/** The device bus's pin that carries the speaker; null when none does. */
KpxTiroxBusPin* pinForSpeaker (KpxOpTiroxBus& bus, int32 speaker)
{
	// The first pin with the speaker wins, in pin order.
	for (int32 p = 0; p < bus.getPinCount (); p++)
		if (KpxTiroxBusPin* pin = bus.getPin (p); pin && pin->getSpeaker () == speaker)
			return pin;
	return nullptr;
}

} // namespace

//------------------------------------------------------------------------
// KpxIOBusMatrixInformer
//------------------------------------------------------------------------

KpxIOBusMatrixInformer::KpxIOBusMatrixInformer (KPXMixerDevice* theMixer, bool inputPage)
: KpxBusMatrixInformer (connectionsTr (inputPage ? "Inputs" : "Outputs"), inputPage ? kInputsKind : kOutputsKind),
  mixer (theMixer), mixerObject (theMixer), input (inputPage)
{
	// The flag is settled before the first rows are built. Both registrations come before
	// rebuildTree and are undone in the destructor.
	if (!isBusEditable ())
		flags |= kNoRename;
	if (mixer)
		mixer->addDependent (this);
	PPortRegistry::instance ()->addListener (this);
	rebuildTree ();
}

// Leaves the registry and the mixer first, so no notification reaches an informer that is already
// being taken apart. The preset hook has this object as its callback's context and must be
// detached before it goes.
KpxIOBusMatrixInformer::~KpxIOBusMatrixInformer ()
{
	PPortRegistry::instance ()->removeListener (this);
	if (mixer)
		mixer->removeDependent (this);
	if (stdPresets)
		stdPresets->detach ();
	if (presetController)
		presetController->release ();
	if (tree && tree->getRoot ())
		tree->getRoot ()->removeAllChildren ();
}

// Both lookups search the mixer's channels, which is why loops over the whole page walk the
// channels instead of asking here for each bus.
KPXChannel* KpxIOBusMatrixInformer::getBusChannel (KpxOpTiroxBus* bus) const
{
	if (!mixer || !bus)
		return nullptr;
	return input ? mixer->findChannelByInputBus (bus) : mixer->findChannelByBus (bus, false);
}

// Gives the device buses in the order of the mixer's channels. A channel whose bus is missing or
// of another type is left out, so an index in the list is not a channel index.
void KpxIOBusMatrixInformer::collectBuses (std::vector<KpxOpTiroxBus*>& buses) const
{
	buses.clear ();
	if (!mixer)
		return;
	const int32 count = input ? mixer->getInputChannelCount () : mixer->getOutputChannelCount ();
	for (int32 i = 0; i < count; i++)
	{
		KPXChannel* channel = input ? mixer->getInputChannel (i) : mixer->getOutputChannel (i);
		if (auto* bus = channel ? FCast<KpxOpTiroxBus> (input ? channel->getInputBus () : channel->getOutputBus ()) : nullptr)
			buses.push_back (bus);
	}
}

// Throws all rows away and makes new ones from the mixer's present channels. A GTreeEntry pointer
// taken before this call must not be used after it; look the row up again with findEntry, as
// addBus does.
void KpxIOBusMatrixInformer::rebuildTree ()
{
	GTreeEntry* root = tree ? tree->getRoot () : nullptr;
	if (!root)
		return;
	// The viewers let go of the rows before they go.
	refreshEntry (root, false, true);
	root->removeAllChildren ();
	// The channels in mixer order give the rows and their titles at once
	// (asking the mixer for each bus's channel would search its list).
	int32 buses = 0;
	const int32 count = mixer ? (input ? mixer->getInputChannelCount () : mixer->getOutputChannelCount ()) : 0;
	for (int32 i = 0; i < count; i++)
	{
		KPXChannel* channel = input ? mixer->getInputChannel (i) : mixer->getOutputChannel (i);
		auto* bus = channel ? FCast<KpxOpTiroxBus> (input ? channel->getInputBus () : channel->getOutputBus ()) : nullptr;
		// Such a channel gets no row and does not count towards the size that decides whether the
		// tree opens.
		if (!bus)
			continue;
		buses++;
		const String& name = channel->getDisplayName ();
		GTreeEntry* row = tree->addEntry (root, bus, name.isEmpty () ? bus->getName ().text16 () : name.text16 ());
		if (row)
			row->setFlag (GTreeEntry::kEditable, true);
		for (int32 p = 0; row && p < bus->getPinCount (); p++)
			tree->addEntry (row, bus->getPin (p), bus->getPin (p)->getDefaultName ().text16 ());
		addChildBusRows (row, *bus);
	}
	// A small tree shows every pin; a large one its buses.
	const bool small = buses < 17;
	// Everything is closed first, then opened again for a small tree: 16 buses end up with all
	// pins shown, 17 with none.
	tree->expandAll (false);
	if (small)
		tree->expandAll (true);
	refreshEntry (root, true, false);
}

// Adds the second level for grouped speakers. It is called while rebuildTree fills the parent row,
// after the parent's own pins, so child buses stand below them.
void KpxIOBusMatrixInformer::addChildBusRows (GTreeEntry* row, KpxOpTiroxBus& bus)
{
	// Child buses of more than one speaker, each with the device bus's pins
	// that carry its speakers (a mono child is one of the bus's pins anyway).
	// A bus of one pin holds no such child; asking it would walk the graph
	// to the channel it forwards to, for every mono bus of the page.
	if (!row || bus.getPinCount () < 2)
		return;
	for (int32 c = 0; c < bus.getChildBusCount (); c++)
	{
		KpxOpBus* child = bus.getChildBus (c);
		const ASpeakerArrangement* shape = outputShapeOf (child);
		// A stereo child passes with two speakers, a mono one stops here. A child without an
		// output has no shape and is left out too.
		if (!shape || shape->countSpeakers () < 2)
			continue;
		String name (child->getName ());
		name.toWideString ();
		GTreeEntry* childRow = tree->addEntry (row, child, name.text16 ());
		if (!childRow)
			continue;
		childRow->setFlag (GTreeEntry::kEditable, true);
		// These are the device bus's own pins, not copies, so one pin can stand in several rows. A
		// port picked in any of them changes the same pin, and the redraw shows it in each.
		for (int32 s = 0; s < shape->countSpeakers (); s++)
			if (KpxTiroxBusPin* pin = pinForSpeaker (bus, shape->getSpeakerType (s)))
				tree->addEntry (childRow, pin, pin->getDefaultName ().text16 ());
	}
}

// Tells a child bus by exclusion: a bus, but not a device bus. The device bus test is needed
// because a device bus also casts to KpxOpBus.
bool KpxIOBusMatrixInformer::isChildBus (CmObject* object)
{
	return FCast<KpxOpBus> (object) && !FCast<KpxOpTiroxBus> (object);
}

// The result points into the member text and lasts only until the next call. An object that is
// neither pin nor bus gives null, not an empty name.
const char16* KpxIOBusMatrixInformer::getObjectName (CmObject* object)
{
	text.assign (u"");
	if (auto* pin = FCast<KpxTiroxBusPin> (object))
		text.assign (pin->getDefaultName ());
	else if (auto* bus = FCast<KpxOpTiroxBus> (object))
	{
		if (KPXChannel* channel = getBusChannel (bus))
			text.assign (channel->getDisplayName ());
		if (text.isEmpty ())
			text.assign (bus->getName ());
	}
	else if (isChildBus (object))
		text.assign (FCast<KpxOpBus> (object)->getName ());
	else
		return nullptr;
	text.toWideString ();
	return text.text16 ();
}

// Pins share one icon, while a bus has one only if it is the default of its side. Without a bitmap
// the result is -1, as it is for a child bus.
int32 KpxIOBusMatrixInformer::getObjectIcon (CmObject* object, bool, UBitmap*& bitmap)
{
	const char8* name = nullptr;
	if (FCast<KpxTiroxBusPin> (object))
		name = "bmBusPinIcon";
	else if (auto* bus = FCast<KpxOpTiroxBus> (object); bus && mixer)
	{
		const bool isDefault = input ? mixer->getDefaultInputDeviceBus () == bus
		                             : mixer->getDefaultOutputOperator () == bus;
		if (isDefault)
			name = "bmDefaultBusIcon";
	}
	bitmap = name ? UIWizard::findCurrentBitmap (name) : nullptr;
	return bitmap ? 1 : -1;
}

// The one source for what a cell says, used for drawing and also for the names in menus and in
// addBus. A column with nothing to say leaves the text empty, which drawEntry takes as a cell to
// leave blank.
void KpxIOBusMatrixInformer::getCellText (CmObject* object, int32 column, String& cellText, bool expanded) const
{
	cellText.assign (u"");
	auto* bus = FCast<KpxOpTiroxBus> (object);
	auto* pin = FCast<KpxTiroxBusPin> (object);
	switch (column)
	{
	case kNameColumn:
		if (pin)
			cellText.assign (pin->getDefaultName ());
		else if (bus)
		{
			if (KPXChannel* channel = getBusChannel (bus))
				cellText.assign (channel->getDisplayName ());
			// The channel's name goes first, since that is what the engineer edits; the bus's own
			// name stands in when there is no channel or its name is empty.
			if (cellText.isEmpty ())
				cellText.assign (bus->getName ());
		}
		else if (isChildBus (object))
			cellText.assign (FCast<KpxOpBus> (object)->getName ());
		break;
	case kSpeakersColumn:
		// Serves device buses and child buses alike through their common type.
		if (auto* any = FCast<KpxOpBus> (object); any && any->getInputBus (0))
		{
			if (const char16* name = any->getInputBus (0)->getArrangement ().getTypeName ())
				cellText.assign (name);
		}
		break;
	case kDeviceColumn:
		if (bus)
		{
			PDevice* device = bus->getConnectedDevice ();
			if (device)
				cellText.assign (device->getDisplayName ());
			if (cellText.isEmpty ())
				cellText.assign (connectionsTr ("Not Connected"));
		}
		break;
	case kPortColumn:
		// An opened bus leaves this cell blank because its pins below show their own ports;
		// closed, it speaks for pin 0.
		if (pin || (bus && !expanded))
		{
			KpxTiroxBusPin* shown = pin ? pin : bus->getPin (0);
			PPort* port = shown ? shown->getRegisteredConnection () : nullptr;
			if (port)
				port->getDisplayName (cellText);
			else
				cellText.assign (connectionsTr ("Not Connected"));
		}
		break;
	case kClickColumn:
		// Only device buses on the output page have the metronome switch, and the word appears
		// only while it is on.
		if (bus && !input)
			if (UValue* click = clickOf (getBusChannel (bus)); click && click->getValue () > 0)
				cellText.assign (connectionsTr ("Click"));
		break;
	default: break;
	}
}

// getCellText picks its text by column number, so a column added here needs a case there. Click
// comes last, so the input page can go without it and the other columns keep their numbers.
bool KpxIOBusMatrixInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool folderView)
{
	if (folderView)
		return false;
	// Wide enough for the device layer's names ("Dummy (no audio
	// hardware)") and the ports' user names.
	columns.addColumn (150, connectionsTr ("Bus Name"));
	columns.addColumn (80, connectionsTr ("Speakers"));
	columns.addColumn (220, connectionsTr ("Audio Device"));
	columns.addColumn (200, connectionsTr ("Device Port"));
	if (!input)
		columns.addColumn (60, connectionsTr ("Click"));
	// The engineer's widths and order from the last time, when they fit.
	loadColumns (columns);
	return true;
}

// False hands the cell back to the viewer, as for the name column with its icon. True means the
// cell is done, even when nothing was drawn.
bool KpxIOBusMatrixInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	if (!object || column <= kNameColumn)
		return false;
	const bool expanded = entry->testFlag (GTreeEntry::kExpanded);
	String cellText;
	getCellText (object, column, cellText, expanded);
	if (cellText.isEmpty ())
		return true;
	// A copy, so that the colours set below stay with this cell and do not change the shared font.
	UFont font (*getFont ());
	const bool portCell = column == kPortColumn;
	// For a closed bus this asks its first pin, matching the text getCellText gave. An opened bus
	// has no text here and has already returned.
	const bool connected = portCell && pinOfObject (object) && pinOfObject (object)->getRegisteredConnection ();
	if (portCell)
	{
		// The port in the skin's colour of its side, black text on it as in
		// the port matrix; "Not Connected" stays plain and dimmed.
		UColor background;
		// If the skin does not define the colour, the port's name is still drawn, in the font's
		// own colour and without a filled background.
		if (connected && UIWizard::current ().resolveColor (input ? "inputPortColor" : "outputPortColor", background))
		{
			port.setBrush (UBrush (background));
			port.drawRect (cell);
			UColor black;
			black.setARGB (0xFF000000);
			font.setColor (black);
		}
	}
	if ((portCell && !connected) || column == kSpeakersColumn)
	{
		UColor dim;
		dim.setNamed (10);
		font.setColor (dim);
	}
	port.setFont (font);
	URect inset (cell);
	inset.left += 4;
	port.drawString (cellText.text16 (), inset, kTextLeft, 0);
	return true;
}

// Serves as the entry for mouse clicks on a cell: they open a menu or flip a switch through
// onCellClick and no text is edited, so the answer is false in every case.
bool KpxIOBusMatrixInformer::editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode)
{
	if (mode != 0 && mode != 1)
		return false;
	// The lower left corner of the cell, so a menu opens just below it. It has to be in screen
	// coordinates for the popup, hence the conversion through the viewer.
	UPoint where (cell.left, cell.bottom);
	if (auto* view = FCast<UView> (viewer))
		view->frameToScreen (where);
	onCellClick (entry, column, where);
	return false;
}

namespace {

// One text shared by all informers, built on first use. While it is not empty, device and port
// cells answer with it instead of a menu.
String& connectionsRoutingOwner ()
{
	static String text;
	return text;
}

} // namespace

// Null and an empty text both lift the block.
void KpxIOBusMatrixInformer::setRoutingOwner (const char16* text)
{
	connectionsRoutingOwner ().assign (text ? text : u"");
}

// Turns the empty text into null, so callers need only one test. The pointer leads into the shared
// text and lasts until the next setRoutingOwner.
const char16* KpxIOBusMatrixInformer::getRoutingOwner ()
{
	const String& text = connectionsRoutingOwner ();
	return text.isEmpty () ? nullptr : text.text16 ();
}

// Sends a click to the menu or switch of its column. True means the click was dealt with, also
// when the menu was closed without a choice; false means the cell has no action.
bool KpxIOBusMatrixInformer::onCellClick (GTreeEntry* entry, int32 column, const UPoint& screenPoint)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	KpxOpTiroxBus* bus = busOfObject (object);
	if (!bus)
		return false;
	// Only routing is blocked; the click column below stays usable.
	if (const char16* owner = getRoutingOwner (); owner && (column == kDeviceColumn || column == kPortColumn))
	{
		if (UController* ui = UController::instance ())
			UController::postPopupMessage (ui, owner, 4000);
		return true;
	}
	if (column == kDeviceColumn && FCast<KpxOpTiroxBus> (object))
	{
		auto menu = adoptPtr (new UMenu);
		// Tag 1 means no device and the devices count from 2, which keeps 0 free for the separator
		// and for no choice.
		menu->appendItem (connectionsTr ("Not Connected"), 1, nullptr);
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		std::vector<PDevice*> devices;
		PDevice* current = bus->getConnectedDevice ();
		if (PTiroxManager* manager = PTiroxManager::instance ())
			for (int32 i = 0; i < manager->countDevices (); i++)
				if (PDevice* device = manager->getDeviceAt (i))
				{
					// Pushed before its item is made, so tag and index keep step even if a null
					// device was skipped. The third device gets 2 + 3 - 1 = 4, and tag 4 reads
					// back devices[4 - 2], the third.
					devices.push_back (device);
					String name (device->getDisplayName ());
					if (name.isEmpty ())
						name.assign (device->getName ());
					if (UMenuItem* item = menu->appendItem (name.text16 (), 2 + (int32)devices.size () - 1, nullptr))
						item->setChecked (device == current);
				}
		int32 tag = 0;
		// A closed menu gives a negative index, and a tag of 0 or less names no entry; either way
		// the bus stays as it is.
		if (menu->popup (screenPoint, -1, &tag) < 0 || tag <= 0)
			return true;
		chooseDevice (bus, tag == 1 ? nullptr : devices[(size_t)(tag - 2)]);
		return true;
	}
	if (column == kPortColumn)
	{
		KpxTiroxBusPin* pin = pinOfObject (object);
		if (!pin)
			return false;
		PPortQuery query (PPortQuery::kBothDirections, "audio");
		query.excludeKinds ("merged");
		// A connected bus offers only its device's ports. Without a device the query stays open to
		// the audio ports of all of them.
		if (PDevice* device = bus->getConnectedDevice ())
			query.setOwner (device);
		auto choice = IPtr<PPortValue>::adopt (new PPortValue (pin, query));
		choice->buildMenu ();
		int32 tag = 0;
		const int32 index = choice->getMenu ()->popup (screenPoint, -1, &tag, choice->getValue ());
		choice->clearMenu ();
		// A cancelled menu must stop here: tag is still 0 then and would otherwise be taken as a
		// choice.
		if (index < 0)
			return true;
		// The tag goes back into the same value that built the menu, since only that value can
		// turn it into a port.
		choice->setValue (tag);
		// Shift (1) spreads the choice over the selected buses, counting on;
		// Shift and Option (3) start each bus at the chosen port.
		const int32 modifiers = UController::instance () ? UController::instance ()->getModifiers () & 7 : 0;
		// Other key combinations, and a pick without a port, change the clicked pin alone.
		if ((modifiers == 1 || modifiers == 3) && choice->getSelectedPort ())
			spreadPortChoice (pin, choice->getSelectedPort (), modifiers == 3);
		else
			choosePort (pin, choice->getSelectedPort ());
		return true;
	}
	if (column == kClickColumn && !input && FCast<KpxOpTiroxBus> (object))
	{
		toggleClick (bus);
		return true;
	}
	return false;
}

// Connects one pin and swaps ports inside its bus where needed. With the left pin on port 1 and
// the right on port 2, choosing port 2 for the left moves the right to port 1. A null port just
// disconnects.
void KpxIOBusMatrixInformer::choosePort (KpxTiroxBusPin* pin, PPort* port)
{
	if (!pin)
		return;
	// Read before anything is disconnected, because it is the port the other pin inherits. If it
	// is null, the other pin ends up without a port.
	PPort* previous = pin->getRegisteredConnection ();
	if (port == previous)
		return;
	KpxOpTiroxBus* bus = pin->getBus ();
	// Another pin of the bus that held the port takes the pin's old one:
	// a bus never plays or records one port twice.
	for (int32 p = 0; bus && port && p < bus->getPinCount (); p++)
	{
		KpxTiroxBusPin* other = bus->getPin (p);
		if (other == pin || !PPort::isConnectedTo (other, port))
			continue;
		other->disconnectAll ();
		if (previous)
			other->connectTo (previous);
	}
	// The old connection goes first, so the pin holds one port and does not add the new one to it.
	pin->disconnectAll ();
	if (port)
		pin->connectTo (port);
	redraw ();
}

// Deals a device's ports out to the pins of several buses. Say stereo buses A and B are selected
// and port 3 is chosen on A's first pin: A gets 3 and 4, B gets 5 and 6. With restartEachBus both
// get 3 and 4.
void KpxIOBusMatrixInformer::spreadPortChoice (KpxTiroxBusPin* pin, PPort* port, bool restartEachBus)
{
	KpxOpTiroxBus* clicked = pin ? pin->getBus () : nullptr;
	if (!clicked || !port)
		return;
	// The clicked pin's position in its bus. The other buses start at the same position, so a
	// click on a second pin leaves every first pin out of the deal.
	int32 place = 0;
	while (place < clicked->getPinCount () && clicked->getPin (place) != pin)
		place++;
	// The chosen port's device, its ports of that direction in order.
	PPortQuery query (clicked->isInputBus () ? PPortQuery::kOutputs : PPortQuery::kInputs, "audio");
	// An input bus is fed by ports that send, so the query asks for outputs there, and for inputs
	// when the bus is an output.
	query.setOwner (port->getOwner ());
	std::vector<PPort*> ports;
	PPortRegistry::instance ()->collectMatchingPorts (query, ports);
	const auto chosen = std::find (ports.begin (), ports.end (), port);
	// The chosen port can be missing from this narrower query. There is then no order to count on
	// from, and only the clicked pin is set.
	if (chosen == ports.end ())
	{
		choosePort (pin, port);
		return;
	}
	const size_t start = static_cast<size_t> (chosen - ports.begin ());
	std::vector<KpxOpTiroxBus*> buses;
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (tree ? tree->findEntry (clicked) : nullptr, rows);
	// Only buses of the clicked one's direction take part, since the ports collected above fit no
	// others.
	for (GTreeEntry* row : rows)
		if (auto* bus = FCast<KpxOpTiroxBus> (row->getObject ()); bus && bus->isInputBus () == clicked->isInputBus ())
			buses.push_back (bus);
	// The clicked bus has to be first, because counting starts with the chosen port and that port
	// belongs on the clicked pin.
	if (buses.empty () || buses.front () != clicked)
		buses.insert (buses.begin (), clicked);
	size_t next = start;
	for (KpxOpTiroxBus* bus : buses)
	{
		if (restartEachBus)
			next = start;
		for (int32 p = place; p < bus->getPinCount (); p++)
		{
			KpxTiroxBusPin* target = bus->getPin (p);
			// Kept from before the disconnect, as the port an earlier pin may take over.
			PPort* previous = target->getRegisteredConnection ();
			// When the device runs out of ports, the remaining pins get null and end up
			// disconnected rather than keeping their old ports.
			PPort* taken = next < ports.size () ? ports[next++] : nullptr;
			// An earlier pin of the bus that held it takes the pin's old port.
			for (int32 q = 0; taken && q < place; q++)
				if (KpxTiroxBusPin* earlier = bus->getPin (q); PPort::isConnectedTo (earlier, taken))
				{
					earlier->disconnectAll ();
					if (previous)
						earlier->connectTo (previous);
				}
			target->disconnectAll ();
			if (taken)
				target->connectTo (taken);
		}
	}
	// Reported once after all buses are set, so listeners see the finished routing and not each
	// step.
	configurationChanged ();
	redraw ();
}

// A null device comes from the menu's "Not Connected" entry.
void KpxIOBusMatrixInformer::chooseDevice (KpxOpTiroxBus* bus, PDevice* device)
{
	if (!bus)
		return;
	bus->connectToDevice (device);
	redraw ();
}

// Does nothing for a bus whose channel has no metronome switch or has it disabled. The change is
// sent with a notification, so others that show the switch can follow.
void KpxIOBusMatrixInformer::toggleClick (KpxOpTiroxBus* bus)
{
	UValue* click = clickOf (getBusChannel (bus));
	if (!click || !click->isEnabled ())
		return;
	click->setValueAndNotify (click->getValue () > 0 ? 0 : 1);
	redraw ();
}

// Repaints the rows that exist. It is enough when ports, names or defaults change; when buses come
// or go, rebuildTree is needed.
void KpxIOBusMatrixInformer::redraw ()
{
	if (tree && tree->getRoot ())
		refreshEntry (tree->getRoot (), true, false);
}

// The input page listens only to the messages for inputs and the output page to those for outputs.
// Mixer messages end here whether used or not; those from other senders go to the base class.
void KpxIOBusMatrixInformer::updateFrom (CmObject* sender, int32 message)
{
	if (mixer && sender == mixerObject)
	{
		if (message == kDestroyed)
		{
			// The mixer goes (the program ends): the rows let go of its buses.
			mixer = nullptr;
			clearRows ();
			return;
		}
		if (message == (input ? KPXMixerDevice::kInputBusesChanged : KPXMixerDevice::kOutputBusesChanged))
			rebuildTree ();
		else if (message == (input ? KPXMixerDevice::kDefaultInputChanged : KPXMixerDevice::kDefaultOutputChanged))
			redraw ();
		return;
	}
	KpxBusMatrixInformer::updateFrom (sender, message);
}

// Plain connection changes are ignored, as are ports known not to be audio. A message without a
// port still repaints, because it may concern audio.
void KpxIOBusMatrixInformer::portChanged (IPort* port, int32 code)
{
	PPort* changed = port ? PPort::fromUnknown (port) : nullptr;
	if (code == PPortRegistry::kConnectionsChanged || (changed && !changed->isType ("audio")))
		return;
	redraw ();
}

//------------------------------------------------------------------------
// KpxIOBusMatrixInformer: adding, renaming, removing, presets, menu
//------------------------------------------------------------------------

bool KpxIOBusMatrixInformer::isBusObject (CmObject* object) const
{
	return FCast<KpxOpBus> (object) != nullptr;
}

// An empty name is refused, as is any name while buses are not editable; the result tells whether
// the name was taken.
bool KpxIOBusMatrixInformer::renameBus (CmObject* object, const String& name)
{
	if (isChildBus (object) && !name.isEmpty () && isBusEditable ())
	{
		// A child bus takes the text as its own name (16-bit where the
		// 8-bit code page does not hold it).
		FCast<KpxOpBus> (object)->setName (name);
		redraw ();
		configurationChanged ();
		return true;
	}
	auto* bus = FCast<KpxOpTiroxBus> (object);
	if (!bus || name.isEmpty () || !isBusEditable ())
		return false;
	String wide (name);
	wide.toWideString ();
	// Channel and bus both take the name: the rows show the channel's first, and the bus's own is
	// the fallback and must not go stale.
	if (KPXChannel* channel = getBusChannel (bus))
		channel->setDisplayName (wide.text16 ());
	bus->setName (wide);
	if (mixer)
		mixer->refreshBusDisplays (bus);
	return true;
}

// Makes a device bus, or a child bus inside the first selected one, and shows it as the selected
// row. Null means nothing was added. Without a given name it uses the shape's name with In or Out
// after it.
CmObject* KpxIOBusMatrixInformer::addBus (int32 arrangementType, bool asChild, const char16* givenName)
{
	if (!mixer || !isBusEditable ())
		return nullptr;
	String name;
	if (givenName && *givenName)
		name.assign (givenName);
	else
	{
		name.assign (speakerArrangementName (arrangementType, false));
		name.append (input ? u" In" : u" Out");
	}
	name.toWideString ();
	if (asChild)
	{
		// The parent must be a device bus. With nothing selected, or a child bus selected, no
		// channel is found and nothing is added.
		std::vector<GTreeEntry*> rows;
		collectSelectedBuses (nullptr, rows);
		KpxOpTiroxBus* parent = rows.empty () ? nullptr : FCast<KpxOpTiroxBus> (rows.front ()->getObject ());
		KPXChannel* channel = parent ? getBusChannel (parent) : nullptr;
		if (!channel)
			return nullptr;
		ASpeakerArrangement shape (arrangementType);
		CmObject* child = mixer->addChildBus (channel, name.text16 (), shape);
		if (!child)
			return nullptr;
		// The new row stands below its bus's, shown.
		rebuildTree ();
		// rebuildTree has replaced every row, so parent and child are looked up again by their
		// objects.
		if (GTreeEntry* row = tree->findEntry (parent))
			tree->expandEntry (row, true);
		if (GTreeEntry* row = tree->findEntry (child))
			selectRows (std::vector<GTreeEntry*> (1, row));
		configurationChanged ();
		return child;
	}
	// Unique among the page's buses: the count of those whose names hold it.
	std::vector<KpxOpTiroxBus*> buses;
	collectBuses (buses);
	int32 holding = 0;
	for (KpxOpTiroxBus* bus : buses)
	{
		String shown;
		getCellText (bus, kNameColumn, shown, true);
		shown.toWideString ();
		// Counts names that contain the new one, not only equal ones. With "Stereo In" and "Stereo
		// In 2" on the page, holding is 2 and the new bus becomes "Stereo In 3".
		if (shown.find (0, name) >= 0)
			holding++;
	}
	if (holding > 0)
	{
		String unique;
		unique.formatWide (u"%s %d", name.text16 (), (int)(holding + 1));
		name = unique;
	}
	KpxOpTiroxBus* bus = input ? mixer->createInputBusOfType (name.text16 (), arrangementType, true)
	                           : mixer->createOutputBusOfType (name.text16 (), arrangementType, true);
	if (!bus)
	{
		// The edition's limit of device pins: told once, in the program's popup.
		if (UController* ui = UController::instance ())
			UController::postPopupMessage (ui, connectionsTr ("No more buses can be added: the interface's ports are all in use."), 4000);
		return nullptr;
	}
	rebuildTree ();
	// Opened at once, so the engineer sees the new pins and can pick ports even in a large tree
	// that starts closed.
	if (GTreeEntry* row = tree->findEntry (bus))
	{
		tree->expandEntry (row, true);
		selectRows (std::vector<GTreeEntry*> (1, row));
	}
	configurationChanged ();
	return bus;
}

// A shape fits if it has at least two speakers, fewer than the whole, and all of them are in the
// whole. Stereo fits in a surround bus with left and right; mono fails for its count, and the
// whole's own shape for not being smaller.
bool KpxIOBusMatrixInformer::fitsAsChild (const ASpeakerArrangement& whole, int32 type)
{
	const ASpeakerArrangement shape (type);
	const int32 count = shape.countSpeakers ();
	if (count < 2 || count >= whole.countSpeakers ())
		return false;
	for (int32 s = 0; s < count; s++)
		if (!whole.hasSpeaker (shape.getSpeakerType (s)))
			return false;
	return true;
}

// A child bus only needs editing to be allowed. A device bus must also pass confirmBusRemoval,
// which comes last so that it is not asked about a bus that cannot be removed anyway.
bool KpxIOBusMatrixInformer::canRemoveBus (CmObject* object)
{
	if (isChildBus (object))
		return isBusEditable ();
	auto* bus = FCast<KpxOpTiroxBus> (object);
	if (!bus || !isBusEditable ())
		return false;
	return KPXBusCollection::confirmBusRemoval (bus);
}

// A device bus is removed through its channel. A child bus has none of its own, fails the cast
// here and goes through removeChildBus instead.
void KpxIOBusMatrixInformer::removeBusChannel (CmObject* object)
{
	auto* bus = FCast<KpxOpTiroxBus> (object);
	if (KPXChannel* channel = mixer && bus ? getBusChannel (bus) : nullptr)
		mixer->removeChannel (channel);
}

void KpxIOBusMatrixInformer::removeChildBus (CmObject* object)
{
	if (auto* bus = FCast<KpxOpBus> (object); bus && mixer)
		mixer->removeChildBus (bus);
}

// Each page keeps its settings under its own name, as the two differ in their columns.
const char8* KpxIOBusMatrixInformer::getSettingsName (int32& version) const
{
	version = 2;
	return input ? "KPXInputMatrix" : "KPXOutputMatrix";
}

bool KpxIOBusMatrixInformer::testCondition (const char8* name)
{
	return name && ConstString (name).compare (ConstString ("busEditing")) == 0 && isBusEditable ();
}

// Built on first request and then kept until the destructor. If the pool gives no list, null is
// returned and the next call tries again.
UPresetController* KpxIOBusMatrixInformer::getPresetController ()
{
	if (!presetController)
	{
		FPresetList* list = FPresetPool::instance ().getList (input ? u"InBusConfig" : u"OutBusConfig", 0, nullptr);
		if (!list)
			return nullptr;
		auto* value = new UPresetListValue (this, list, static_cast<IPresetStorage*> (this));
		value->addHook (new UPresetControllerHook (true));
		// The pointer is kept beside the value that uses the hook, because the destructor needs it
		// to detach the callback.
		stdPresets = new KpxStdPresetHook (mixer, input);
		stdPresets->setAppliedCallback (presetApplied, this);
		value->addHook (stdPresets);
		value->setEmptyText (connectionsTr ("Bus Presets"));
		setPresetListValue (value);
		presetController = new UPresetController (value); // takes the value's reference
	}
	return presetController;
}

// The preset control is offered only where buses can be edited, since applying a preset replaces
// the page's buses.
FUnknown* KpxIOBusMatrixInformer::getObject (const char8* name)
{
	if (name && ConstString (name).compare (ConstString ("Preset")) == 0 && isBusEditable ())
		if (UPresetController* controller = getPresetController ())
			return static_cast<IController*> (controller);
	return nullptr;
}

// The standard preset hook knows only a plain function and a context, so the informer comes back
// as the void pointer given to setAppliedCallback. The rows then follow the new buses.
void KpxIOBusMatrixInformer::presetApplied (void* context)
{
	auto* informer = static_cast<KpxIOBusMatrixInformer*> (context);
	informer->rebuildTree ();
}

// Null means there is nothing to save, which includes a page without buses, so no empty preset
// arises. On success the caller takes over the reference; on the early return adoptPtr frees the
// attributes.
FAttributes* KpxIOBusMatrixInformer::createPresetAttributes (CmObject*)
{
	if (!mixer)
		return nullptr;
	auto attributes = adoptPtr (new FAttributes);
	if (!mixer->storeBusConfiguration (*attributes, input) || attributes->countList ("Busses") == 0)
		return nullptr;
	return attributes.detach ();
}

bool KpxIOBusMatrixInformer::restorePreset (CmObject*, CmObject* data)
{
	auto* attributes = FCast<FAttributes> (data);
	if (!attributes || !mixer || !isBusEditable ())
		return false;
	// Reading moves the cursors through the lists, so they go back to the start; otherwise
	// applying the same preset again could begin where the last reading ended.
	attributes->resetCursors ();
	const bool applied = mixer->applyBusConfiguration (*attributes, input, true);
	if (applied)
		rebuildTree ();
	return applied;
}

// Builds the context menu, carries out its choices and says which of them can be chosen. An add
// entry's tag is a base plus the arrangement type, so the handler gets the type back by
// subtracting the base. Each base has a range of 1000 tags, which other tags must stay out of.
int32 KpxIOBusMatrixInformer::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	std::vector<GTreeEntry*> rows;
	collectSelectedBuses (nullptr, rows);
	// Null when the first selected row is a child bus. That case is handled through rows, which
	// still holds the row.
	auto* selected = rows.empty () ? nullptr : FCast<KpxOpTiroxBus> (rows.front ()->getObject ());
	if (message->hasId ("ContextMenu"))
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu"));
		if (!menu || !isBusEditable ())
			return 0;
		auto* add = new UMenu (connectionsTr ("Add Bus"));
		for (int32 type : {(int32)ASpeakerArrangement::kMonoType, (int32)ASpeakerArrangement::kStereo})
			add->appendItem (speakerArrangementName (type, false), kAddBusTag + type, this);
		menu->appendItem (add);
		// Child buses of the selected device bus: the shapes its speakers hold.
		if (auto* parent = FCast<KpxOpTiroxBus> (selected); parent && parent->getInputBus (0))
		{
			const ASpeakerArrangement& whole = parent->getInputBus (0)->getArrangement ();
			String name;
			getCellText (selected, kNameColumn, name, true);
			name.toWideString ();
			String title;
			title.formatWide (connectionsTr ("Add Child Bus to \"%s\""), name.text16 ());
			auto* children = new UMenu (title.text16 ());
			// Tries every arrangement type up to the last, so the menu offers exactly the shapes
			// that fitsAsChild accepts for this bus.
			for (int32 type = 0; type <= ASpeakerArrangement::kLastType; type++)
				if (fitsAsChild (whole, type))
					children->appendItem (speakerArrangementName (type, false), kAddChildBusTag + type, this);
			if (children->countItems () > 0)
				menu->appendItem (children);
			else
				children->release ();
		}
		if (selected)
		{
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			String title;
			String name;
			getCellText (selected, kNameColumn, name, true);
			name.toWideString ();
			title.formatWide (connectionsTr (input ? "Set \"%s\" as Default Input Bus" : "Set \"%s\" as Main Mix"),
			                  name.text16 ());
			const bool isDefault = input ? mixer && mixer->getDefaultInputDeviceBus () == selected
			                             : mixer && mixer->getDefaultOutputOperator () == selected;
			if (UMenuItem* item = menu->appendItem (title.text16 (), kDefaultBusTag, this))
				item->setChecked (isDefault);
			title.formatWide (connectionsTr ("Remove Bus \"%s\""), name.text16 ());
			menu->appendItem (title.text16 (), kRemoveBusTag, this);
		}
		else if (CmObject* child = rows.empty () ? nullptr : rows.front ()->getObject (); isChildBus (child))
		{
			// A child bus is removed like a bus.
			String title;
			String name;
			getCellText (child, kNameColumn, name, true);
			name.toWideString ();
			title.formatWide (connectionsTr ("Remove Bus \"%s\""), name.text16 ());
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
			menu->appendItem (title.text16 (), kRemoveBusTag, this);
		}
		return 1;
	}
	if (message->hasId ("MenuSelect"))
	{
		const int32 tag = static_cast<int32> (message->getInt ("Tag"));
		if (tag >= kAddBusTag && tag < kAddBusTag + 1000)
			return addBus (tag - kAddBusTag, false, nullptr) ? 1 : 0;
		if (tag >= kAddChildBusTag && tag < kAddChildBusTag + 1000)
			return addBus (tag - kAddChildBusTag, true, nullptr) ? 1 : 0;
		// Removal has to go through the same permission as the Delete command, so both call
		// removeSelectedBus.
		if (tag == kRemoveBusTag)
			return removeSelectedBus () ? 1 : 0;
		if (tag == kDefaultBusTag && selected && mixer)
		{
			if (input)
				mixer->setDefaultInputByDeviceBus (selected);
			else
				mixer->setDefaultOutputByOutputOperator (selected);
			redraw ();
			return 1;
		}
		return 0;
	}
	// The context menu's items ask before it shows them: each can be chosen
	// where it acts (unanswered, every one showed dead).
	if (message->hasId ("MenuCanSelect"))
	{
		const int32 tag = static_cast<int32> (message->getInt ("Tag"));
		if ((tag >= kAddBusTag && tag < kAddBusTag + 1000) || (tag >= kAddChildBusTag && tag < kAddChildBusTag + 1000))
			return isBusEditable () ? 1 : 0;
		// The same rule by which the menu shows the entry: a device bus or a child bus must be
		// selected and editing allowed.
		if (tag == kRemoveBusTag)
			return isBusEditable () && !rows.empty () && (selected || isChildBus (rows.front ()->getObject ())) ? 1 : 0;
		if (tag == kDefaultBusTag)
			return selected && mixer ? 1 : 0;
	}
	return KpxBusMatrixInformer::handleMessage (message);
}

//------------------------------------------------------------------------
// KpxBusMatrixControls
//------------------------------------------------------------------------

KpxBusMatrixControls::KpxBusMatrixControls (KpxIOBusMatrixInformer* theInformer) : informer (theInformer) {}

KpxBusMatrixControls::~KpxBusMatrixControls () = default;

// The strip has no values, objects or conditions of its own and asks the page's informer for them.
// It keeps a bare pointer, so the informer must outlive it.
UValue* KpxBusMatrixControls::findValue (const char8* name)
{
	return informer->getValue (name);
}

FUnknown* KpxBusMatrixControls::getObject (const char8* name)
{
	// The informer is asked first, so its preset control is found before the base class gets a
	// say.
	if (FUnknown* object = informer->getObject (name))
		return object;
	return FController::getObject (name);
}

bool KpxBusMatrixControls::testCondition (const char8* name)
{
	return informer->testCondition (name);
}

//------------------------------------------------------------------------
// KPXConnectionsController
//------------------------------------------------------------------------

KPXConnectionsController::KPXConnectionsController (KPXMixerDevice* theMixer) : mixer (theMixer)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	int32 stored = kOutputsPage;
	if (group)
	{
		// Writes the default on the very first run, so the read that follows finds a value.
		group->setIntIfAbsent (kPageModeKey, kOutputsPage);
		group->getInt (kPageModeKey, stored);
	}
	// A stored page that names no page keeps the first one shown.
	currentPage = stored == kInputsPage || stored == kOutputsPage ? stored : kOutputsPage;
	for (int32 page = 0; page < 2; page++)
	{
		// The page number is the index into both arrays, and the informer comes first because its
		// controls are built on it.
		panes[page] = new KpxIOBusMatrixInformer (mixer, page == kInputsPage);
		controls[page] = new KpxBusMatrixControls (panes[page]);
	}
	// The range 0 to 1 covers the two pages. The value is set before this controller becomes its
	// target, so the first setting does not come back through updateFrom.
	pageValue = new UIntValue (0, 1);
	pageValue->setValue (currentPage);
	pageValue->setTarget (this, 0, false);
}

KPXConnectionsController::~KPXConnectionsController ()
{
	storePage ();
	// The rows the engineer opened and the columns as laid out, for the
	// next time the window opens.
	for (KpxIOBusMatrixInformer* pane : panes)
		if (pane->getTreeView ())
		{
			pane->saveExpansionState ();
			pane->saveColumns ();
			pane->dropTreeView ();
		}
	// The target is cleared before the release, so a value that someone else still holds cannot
	// call a controller that is gone.
	pageValue->setTarget (nullptr, 0, false);
	pageValue->release ();
	for (int32 page = 0; page < 2; page++)
	{
		// Controls go before the informer they point at.
		controls[page]->release ();
		panes[page]->release ();
	}
}

void KPXConnectionsController::storePage () const
{
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true))
		group->setInt (kPageModeKey, currentPage);
}

KpxIOBusMatrixInformer* KPXConnectionsController::getPane (int32 page) const
{
	return page == kInputsPage || page == kOutputsPage ? panes[page] : nullptr;
}

void KPXConnectionsController::getTitle (String& title) const
{
	title.assign (connectionsTr ("KPX Connections"));
	title.append (u" - ");
	title.append (connectionsTr (pageName (currentPage)));
}

// Stacks a page: the strip of controls on top, the tree in the rest. The strip grows only in width
// with the window, the tree in both directions.
UView* KPXConnectionsController::addPage (int32 page, const URect& rect)
{
	auto* view = new UView (rect);
	String name (connectionsTr (pageName (page)));
	view->setName (name.text16 ());
	int32 top = 0;
	UIServices& services = uiServices ();
	if (services.buildTemplateView)
	{
		UTemplateDialogOptions options;
		if (UView* strip = services.buildTemplateView ("KPXBusMatrixControls",
		                                               static_cast<IController*> (controls[page]), nullptr, options))
		{
			const URect shown = strip->getFrame ();
			const URect frame (0, 0, rect.getWidth (), shown.getHeight ());
			strip->setFrame (frame, false);
			strip->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
			top = frame.getHeight ();
			view->addView (strip);
		}
	}
	// Without a template service or a built strip, the room for the controls stays free, so the
	// tree starts at the usual height.
	if (top == 0)
		top = kControlsHeight;
	GTreeView* treeView = panes[page]->createTreeView (URect (0, top, rect.getWidth (), rect.getHeight ()));
	treeView->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	treeView->addRef (); // the page holds one, the informer keeps its own
	view->addView (treeView);
	view->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	return view;
}

// Puts both pages in a pane with tabs. The caller gets the view, while the controller keeps a
// pointer to it for later page changes.
UView* KPXConnectionsController::createView (const URect& rect)
{
	multiPane = new UMultiPane (rect, UMultiPane::kTabsTop | UMultiPane::kRespectValue);
	multiPane->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	// The pages fill the pane's client area (below its tabs, inside its
	// frame): a taller page would hide its last rows behind the frame.
	const URect& client = multiPane->getClientRect ();
	const URect pageRect (0, 0, client.getWidth (), client.getHeight ());
	for (int32 page = 0; page < 2; page++)
		multiPane->addView (addPage (page, pageRect));
	// The value is tied in after both pages are added, so that the page number it holds names a
	// pane that exists.
	multiPane->setValue (pageValue);
	multiPane->setActivePane (currentPage);
	// This needs the tree views that addPage made. The engineer's saved state is laid over the
	// rows that rebuildTree opened or closed by the number of buses.
	for (KpxIOBusMatrixInformer* pane : panes)
		pane->restoreExpansionState ();
	return multiPane;
}

// Brings the stored setting, the value, the tabs and the window's title to one page. It can be
// reached from the value and from the tabs, so each is set only if it differs; otherwise they
// would keep calling each other.
void KPXConnectionsController::setCurrentPage (int32 page)
{
	if (page != kInputsPage && page != kOutputsPage)
		return;
	currentPage = page;
	storePage ();
	if (pageValue->getValue () != page)
		pageValue->setValue (page);
	if (multiPane && multiPane->getActivePane () != page)
		multiPane->setActivePane (page);
	// The title is touched only if the open window shows this controller. While the window is
	// still being built there is none yet, and open sets the title itself.
	if (KPXConnectionsWindow* view = KPXConnectionsWindow::current (); view && view->getConnectionsController () == this)
		if (UWindow* window = view->getWindow ())
		{
			String title;
			getTitle (title);
			window->setTitle (title.text16 ());
		}
}

int32 KPXConnectionsController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Update IO"))
	{
		// Both pages are rebuilt, the hidden one too, so it is up to date when its tab is chosen.
		for (KpxIOBusMatrixInformer* pane : panes)
			pane->rebuildTree ();
		return 1;
	}
	if (message->hasId ("SetActivePane"))
	{
		setCurrentPage (static_cast<int32> (message->getInt ("Index")));
		return 1;
	}
	return FController::handleControllerMessage (message);
}

// Menus and the Delete command act on the page shown. Delete answers 0 if nothing was removed,
// which leaves the command unhandled.
int32 KPXConnectionsController::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	KpxIOBusMatrixInformer* pane = getPane (currentPage);
	if (message->hasId ("ContextMenu") || message->hasId ("MenuSelect"))
		return pane ? pane->handleMessage (message) : 0;
	if (message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (action->getCategory ().compare (ConstString ("Edit")) == 0 &&
			    action->getName ().compare (ConstString ("Delete")) == 0)
				return pane && pane->removeSelectedBus () ? 1 : 0;
	return FController::handleMessage (message);
}

// Covers a change of the page value from outside, such as through the tabs tied to it;
// setCurrentPage brings the rest into line.
void KPXConnectionsController::updateFrom (CmObject* sender, int32 message)
{
	if (sender == pageValue && message == kChanged)
	{
		setCurrentPage (pageValue->getValue ());
		return;
	}
	FController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KPXConnectionsWindow
//------------------------------------------------------------------------

KPXConnectionsWindow::KPXConnectionsWindow (KPXMixerDevice* mixer)
: UBaseView (URect (0, 0, kConnectionsWidth, kConnectionsHeight), UWindow::kPanelStyle | UWindow::kSizable,
             connectionsTr ("KPX Connections")),
  connections (new KPXConnectionsController (mixer))
{
	setName (u"KPX Connections");
	// The controller is set before its view is built, and createView fills the pages at full
	// height. Only once they are added can the rows be measured and the frame fitted.
	setController (static_cast<IController*> (connections));
	if (UView* content = connections->createView (URect (0, 0, kConnectionsWidth, kConnectionsHeight)))
	{
		addView (content);
		URect frame = getFrame ();
		frame.bottom = frame.top + fittedHeight ();
		setFrame (frame, false);
	}
}

// Taken as the difference between the pane's outer height and its client height, so it follows the
// skin's real tabs. The constant serves only while there is no pane.
int32 KPXConnectionsWindow::tabsAndFrame () const
{
	// What the pane of pages takes around them: its tabs and its frame.
	const UView* pages = getFirstChild ();
	if (!pages)
		return kTabsHeight;
	return pages->getFrame ().getHeight () - pages->getClientRect ().getHeight ();
}

// Measures both pages and takes the taller, so changing tabs needs no new size. A need of 900 is
// cut to 640, one of 100 raised to 240.
int32 KPXConnectionsWindow::fittedHeight () const
{
	// The rows below the page's strip and column header: every bus with
	// its shown pins, on the page that has more.
	int32 needed = 0;
	for (int32 page : {KPXConnectionsController::kInputsPage, KPXConnectionsController::kOutputsPage})
	{
		KpxIOBusMatrixInformer* pane = connections->getPane (page);
		GTreeView* tree = pane ? pane->getTreeView () : nullptr;
		GTreeViewerBase* viewer = tree ? tree->getViewer () : nullptr;
		GTreeEntry* root = pane && pane->getTree () ? pane->getTree ()->getRoot () : nullptr;
		if (!viewer || !root)
			continue;
		int32 rows = 0;
		// A closed bus counts as one row. An opened stereo bus without child buses counts three:
		// itself and two pins.
		for (GTreeEntry* bus = root->getFirstChild (); bus; bus = bus->getNextSibling ())
			rows += 1 + (bus->testFlag (GTreeEntry::kExpanded) ? viewer->countVisibleDescendants (bus, false) : 0);
		// The tree starts where the strip of controls ends, so its top is the height the strip
		// takes.
		const int32 top = tree->getFrame ().top;
		needed = std::max (needed, tabsAndFrame () + top + tree->getTitleHeight () + rows * viewer->getRowHeight () + kRowsMargin);
	}
	if (needed == 0)
		return kConnectionsHeight;
	return std::clamp (needed, kConnectionsMinHeight, kConnectionsMaxHeight);
}

KPXConnectionsWindow::~KPXConnectionsWindow ()
{
	// Only the view that is registered clears the pointer, so another one going away does not
	// unregister it.
	if (gOpenConnectionsWindow == this)
		gOpenConnectionsWindow = nullptr;
	// The view lets go of the controller before this reference is released, so it is not left
	// pointing at one that is gone.
	setController (nullptr);
	connections->release ();
}

KPXConnectionsWindow* KPXConnectionsWindow::current ()
{
	return gOpenConnectionsWindow;
}

// Shows the window that is already open, whichever mixer is passed, or makes one. Without a mixer
// it takes the program's own, and null means there was none or the window could not be made.
UWindow* KPXConnectionsWindow::open (KPXMixerDevice* mixer)
{
	if (KPXConnectionsWindow* shown = gOpenConnectionsWindow)
		if (UWindow* window = shown->getWindow ())
		{
			window->bringForward (); // also where its close box hid it
			return window;
		}
	if (!mixer)
		mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return nullptr;
	auto* view = new KPXConnectionsWindow (mixer);
	// Registered before the window is made, so code that runs meanwhile already finds the view
	// through current. A failure takes this back before the view is released.
	gOpenConnectionsWindow = view;
	UWindow* window = view->setWindowType (UBaseView::kPanel, true, true);
	if (!window)
	{
		gOpenConnectionsWindow = nullptr;
		view->release ();
		return nullptr;
	}
	// The constructor's title lacks the page, so the full one, such as "KPX Connections -
	// Outputs", is set once the window exists.
	String title;
	view->connections->getTitle (title);
	window->setTitle (title.text16 ());
	view->release (); // the window holds the view
	return window;
}
