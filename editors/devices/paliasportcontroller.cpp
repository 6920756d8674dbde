/*
 * Lets the user choose replacements for alias ports and moves their connections over. The
 * controller keeps one mapping row per alias port and fills a tree with them, the ports connected
 * to each alias as children; the informer gives that tree its texts, icons, cells and click
 * handling. Clicks only change a row's target and mapAlways, and the connections stay as they are
 * until "modal apply" runs applyMappings. Meanwhile each "Idle" message drops the rows whose alias
 * is no longer connected, and the window closes when the last row goes.
 */
#include "editors/devices/paliasportcontroller.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "devices/ports/paliasport.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/portsorting.h"
#include "devices/ports/pportquery.h"
#include "devices/ports/pportregistry.h"
#include "editors/devices/pportvalue.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewerbase.h"
#include "objects/cmstring.h"
#include "components/hostbehaviour.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (PPortMapping, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAliasPortInformer, &GTreeInformer::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (PAliasPortController, &FController::metaClass, 0);

namespace
{

const char16* aliasTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

/** A port that brings the interface's signal into the program (an output
 * of the port model, its ID beginning with "I"): the interface's input. */
bool interfaceInput (PAliasPort* alias)
{
	return !alias->isInput ();
}

// Null for a null entry and for the port entries below a row, so drawing and clicks pass over
// those.
PPortMapping* mappingOfEntry (GTreeEntry* entry)
{
	return entry ? FCast<PPortMapping> (entry->getObject ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
// PPortMapping
//------------------------------------------------------------------------

PPortMapping::PPortMapping (PAliasPort* aliasPort) : alias (aliasPort)
{
	if (alias)
		alias->addRef ();
}

PPortMapping::PPortMapping (const PPortMapping& other)
: CmObject (other), target (other.target), mapAlways (other.mapAlways), alias (other.alias)
{
	// A copy takes its own reference, since each destructor releases one.
	if (alias)
		alias->addRef ();
}

PPortMapping::~PPortMapping ()
{
	if (alias)
		alias->release ();
}

//------------------------------------------------------------------------
// PAliasPortInformer
//------------------------------------------------------------------------

PAliasPortInformer::PAliasPortInformer (GTree* tree, PAliasPortController* owner)
: GTreeInformer (tree, kNoRename | kNoDrag | kNoDelete), owner (owner)
{
}

// The result points into the member text, so the next call overwrites it. Null means an object of
// a kind the tree does not hold.
const char16* PAliasPortInformer::getObjectName (CmObject* object)
{
	text.assign (u"");
	if (auto* mapping = FCast<PPortMapping> (object))
		mapping->getAliasPort ()->getDisplayName (text);
	else if (auto* port = FCast<PPort> (object))
	{
		// A connected port is shown by its device's name; the port's own name serves when the
		// owner is no device node or its name is empty.
		if (auto* device = FCast<PDeviceNode> (port->getOwner ()))
			text.assign (device->getDisplayName ());
		if (text.isEmpty ())
			port->getDisplayName (text);
	}
	else if (object == owner)
		text.assign (aliasTr ("Missing Ports"));
	else
		return nullptr;
	return text.text16 ();
}

int32 PAliasPortInformer::getObjectIcon (CmObject* object, bool, UBitmap*& bitmap)
{
	// The track bitmaps of the skin for the rows, none for the ports below.
	auto* mapping = FCast<PPortMapping> (object);
	PAliasPort* alias = mapping ? mapping->getAliasPort () : nullptr;
	const char8* name = !alias ? nullptr : alias->isType ("audio") ? "bmAudioTrack" : alias->isType ("midi") ? "bmMidiTrack" : nullptr;
	bitmap = name ? UIWizard::findCurrentBitmap (name) : nullptr;
	return bitmap ? 1 : -1;
}

bool PAliasPortInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool folderView)
{
	if (folderView)
		return false;
	// drawEntry and onEntryClick address these columns by the column constants, so the order here
	// and the constants must stay in step.
	columns.addColumn (250, aliasTr ("Missing Ports"));
	columns.addColumn (35, aliasTr ("I/O"), 30);
	columns.addColumn (150, aliasTr ("Mapped Ports"));
	columns.addColumn (80, aliasTr ("Map Always"));
	return true;
}

bool PAliasPortInformer::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32)
{
	PPortMapping* mapping = mappingOfEntry (entry);
	// The name column and the port entries are not drawn here; false reports that to the caller.
	if (!mapping || column < kDirectionColumn || column > kMapAlwaysColumn)
		return false;
	PAliasPort* alias = mapping->getAliasPort ();
	const bool input = interfaceInput (alias);
	// A copy of the font, so that the black and red set below do not carry over to other cells.
	UFont font (*getFont ());
	if (column == kDirectionColumn)
	{
		// The side in the skin's port colours, with black text as the port
		// matrix has them; the other cells keep the row's background, so
		// that the names stay readable on the dark window.
		UColor background;
		if (UIWizard::current ().resolveColor (input ? "inputPortColor" : "outputPortColor", background))
		{
			port.setBrush (UBrush (background));
			port.drawRect (cell);
			UColor black;
			black.setARGB (0xFF000000);
			font.setColor (black);
		}
		port.setFont (font);
		port.drawString (aliasTr (input ? "In" : "Out"), cell, kTextLeft, 4);
	}
	else if (column == kMappedColumn)
	{
		String name;
		if (mapping->target)
			mapping->target->getDisplayName (name);
		else
		{
			// Red: the skin's where it has one that reads on its dark list
			// (the plain red came to about 4.3 : 1 there), else named 12.
			name.assign (aliasTr ("Unmapped"));
			UColor red;
			if (!UIWizard::current ().resolveColor ("unmappedPortColor", red))
				red.setNamed (12);
			font.setColor (red);
		}
		port.setFont (font);
		port.drawString (name.text16 (), cell, kTextLeft, 2);
	}
	else if (mapping->target)
	{
		// The box appears only once a target is chosen, matching onEntryClick, which ignores this
		// column without one.
		UScheme* scheme = UScheme::getCurrent ();
		if (scheme)
		{
			UColor frame;
			frame.setNamed (7);
			UColor mark;
			mark.setNamed (0);
			// A square as wide as the row is high, 4 pixels in: a cell with left 100 and height 16
			// gives a box from 104 to 120.
			URect box (cell.left + 4, cell.top, cell.left + 4 + cell.getHeight (), cell.bottom);
			scheme->drawCheckBox (port, box, mapping->mapAlways ? 1 : 0, frame, scheme->getColor (28), mark, 13);
		}
	}
	return true;
}

bool PAliasPortInformer::onEntryClick (GTreeEntry* entry, int32 column, const UPoint& screenPoint)
{
	PPortMapping* mapping = mappingOfEntry (entry);
	if (!mapping)
		return false;
	if (column == kMapAlwaysColumn)
	{
		// mapAlways may be switched only while there is a target; the reset after the popup keeps
		// the same rule.
		if (!mapping->target)
			return false;
		mapping->mapAlways = !mapping->mapAlways;
		refreshEntry (entry, true, false);
		return true;
	}
	if (column != kMappedColumn)
		return false;
	PPortQuery query (PPortQuery::kOutputs, nullptr);
	// makeTargetQuery replaces the whole query, so the direction given to the constructor above
	// does not affect the choice.
	owner->makeTargetQuery (*mapping, query);
	auto choice = IPtr<PPortValue>::adopt (new PPortValue (nullptr, query));
	// Selecting the present target first makes getValue return its tag, which the popup receives
	// as the current value.
	if (mapping->target)
		choice->selectPort (mapping->target);
	choice->buildMenu ();
	int32 tag = 0;
	const int32 index = choice->getMenu ()->popup (screenPoint, -1, &tag, choice->getValue ());
	choice->clearMenu ();
	// A negative index means nothing was chosen, and the row keeps its former target.
	if (index >= 0)
	{
		// The port is found by the item's tag, not by its position in the menu.
		choice->setValue (tag);
		mapping->target = choice->getSelectedPort ();
		// A choice that yields no port unmaps the row, and an unmapped row must not keep
		// mapAlways.
		if (!mapping->target)
			mapping->mapAlways = false;
		refreshEntry (entry, true, false);
	}
	return true;
}

// Editing a cell amounts to a click on it: the popup opens at the cell's lower left corner.
// onEntryClick expects screen coordinates, hence the conversion when the viewer is a view.
bool PAliasPortInformer::editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode)
{
	if (mode != 0 && mode != 1)
		return false;
	UPoint where (cell.left, cell.bottom);
	if (auto* view = FCast<UView> (viewer))
		view->frameToScreen (where);
	onEntryClick (entry, column, where);
	// False whether or not the row changed, as onEntryClick has already stored and redrawn the
	// choice.
	return false;
}

//------------------------------------------------------------------------
// PAliasPortController
//------------------------------------------------------------------------

PAliasPortController::PAliasPortController (const std::vector<PAliasPort*>& ports)
{
	PSortedPortList<PStdPortSorterComparer> sorted;
	for (PAliasPort* port : ports)
		if (port)
			sorted.add (port);
	// The downcast holds because only PAliasPort pointers were added above. The list owns one
	// reference to each new row, released in the destructor or when "Idle" drops the row.
	for (int32 i = 0; i < sorted.count (); i++)
		mappings.push_back (new PPortMapping (static_cast<PAliasPort*> (sorted.at (i))));
	// The engineer reads the interface's side: its inputs (the ports that
	// bring signals into the program, outputs of the port model) first,
	// each side in the standard order.
	std::stable_partition (mappings.begin (), mappings.end (),
	                       [] (PPortMapping* mapping) { return interfaceInput (mapping->getAliasPort ()); });
	// The order matters: the informer is built on the tree, and fillTree asks the informer for the
	// row titles.
	tree = new GTree (nullptr, this, 0);
	informer = new PAliasPortInformer (tree, this);
	fillTree ();
	if (IHostBehaviour* ui = hostBehaviour ())
	{
		ui->addIdleClient (this);
		// Remembered so that the destructor unregisters only what was registered.
		idleClient = true;
	}
}

PAliasPortController::~PAliasPortController ()
{
	// Idle calls are stopped first, so that none arrives while the members are being torn down.
	// The tree is then emptied before the rows are released, because its entries refer to them.
	if (idleClient)
		if (IHostBehaviour* ui = hostBehaviour ())
			ui->removeIdleClient (this);
	if (informer)
		informer->release ();
	if (tree)
	{
		if (GTreeEntry* root = tree->getRoot ())
			root->removeAllChildren ();
		tree->release ();
	}
	for (PPortMapping* mapping : mappings)
		mapping->release ();
}

PPortMapping* PAliasPortController::getMapping (int32 index) const
{
	return index >= 0 && index < countMappings () ? mappings[(size_t)index] : nullptr;
}

void PAliasPortController::fillTree ()
{
	GTreeEntry* root = tree->getRoot ();
	if (!root)
		return;
	// Starting from an empty root lets refreshTree call this repeatedly without doubling rows.
	root->removeAllChildren ();
	for (PPortMapping* mapping : mappings)
	{
		GTreeEntry* row = tree->addEntry (root, mapping, informer->getObjectName (mapping));
		PAliasPort* alias = mapping->getAliasPort ();
		for (int32 c = 0; row && c < alias->countConnections (); c++)
			if (PPort* peer = alias->getConnection (c))
				tree->addEntry (row, peer, informer->getObjectName (peer));
	}
}

void PAliasPortController::refreshTree ()
{
	fillTree ();
	informer->refreshEntry (tree->getRoot (), true, false);
}

// Limits the choice to ports that can take the alias's place: the same direction and the same
// type, less the ports excluded below.
void PAliasPortController::makeTargetQuery (const PPortMapping& mapping, PPortQuery& query) const
{
	PAliasPort* alias = mapping.getAliasPort ();
	query = PPortQuery (alias->isInput () ? PPortQuery::kInputs : PPortQuery::kOutputs, alias->getType ());
	// The devices the missing port fed are no replacement for it.
	for (int32 c = 0; c < alias->countConnections (); c++)
	{
		PPort* peer = alias->getConnection (c);
		auto* device = peer ? FCast<PDevice> (peer->getOwner ()) : nullptr;
		if (!device)
			continue;
		// The excluded ports lie on the device's opposite side. If the alias feeds input 1 of a
		// device with two outputs, peerIsInput is true and both outputs are excluded; choosing one
		// would connect the device to itself.
		const bool peerIsInput = peer->isInput ();
		const int32 count = peerIsInput ? device->countOutputs () : device->countInputs ();
		for (int32 i = 0; i < count; i++)
			query.excludePort (peerIsInput ? device->getOutput (i) : device->getInput (i));
	}
}

void PAliasPortController::applyMappings ()
{
	PPortRegistry* registry = PPortRegistry::instance ();
	// Moving connections lets the registry drop an alias port (posted):
	// every row keeps its own reference meanwhile.
	for (PPortMapping* mapping : mappings)
	{
		PAliasPort* alias = mapping->getAliasPort ();
		PPort* target = mapping->target;
		// Rows left unmapped keep their connections, and a port cannot take over connections from
		// itself.
		if (!target || target == alias)
			continue;
		String aliasID, targetID;
		// Both paths are read before the connections move. If either is missing or empty the
		// connections still move, but mapAlways then stores no ID mapping.
		const bool ids = alias->getPortPath (aliasID) && target->getPortPath (targetID) && !aliasID.isEmpty () &&
		                 !targetID.isEmpty ();
		target->takeConnectionsFrom (alias);
		registry->postCheckAliasPort (alias);
		if (mapping->mapAlways && ids)
			registry->addIDMapping (aliasID, targetID);
	}
}

// Answers only to the name "Mappings"; null for any other name or none.
CmObject* PAliasPortController::createView (const char8* name, const URect& rect)
{
	if (!name || ConstString (name).compare (ConstString ("Mappings")) != 0)
		return nullptr;
	auto* view = new GTreeView (rect, informer, 6, 0x18803, 16);
	return static_cast<UView*> (view);
}

// The skin element is itself the text naming the view, and its rectangle becomes the view's frame.
CmObject* PAliasPortController::createView (CmObject* element, CmObject*)
{
	auto* text = FCast<CmString> (static_cast<FObject*> (element));
	if (!text || !text->text8 ())
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	return createView (text->text8 (), URect (r[0], r[1], r[2], r[3]));
}

int32 PAliasPortController::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("modal apply"))
	{
		applyMappings ();
		return 1;
	}
	if (message->hasId ("Idle"))
	{
		std::vector<PPortMapping*> gone;
		// Backwards, so that erasing does not shift rows still to be checked: with rows 0 to 3,
		// erasing row 2 moves only row 3, which has been visited.
		for (int32 i = countMappings () - 1; i >= 0; i--)
			if (!mappings[(size_t)i]->getAliasPort ()->isConnected ())
			{
				gone.push_back (mappings[(size_t)i]);
				mappings.erase (mappings.begin () + i);
			}
		// The usual idle pass ends here, without rebuilding the tree.
		if (gone.empty ())
			return 1;
		// The tree borrows the rows: it lets go of them before they go.
		refreshTree ();
		for (PPortMapping* mapping : gone)
			mapping->release ();
		// With no rows left there is nothing to map, so the window showing this controller is
		// closed, if one is found.
		if (mappings.empty ())
			if (UDesktop* desktop = UDesktop::instance ())
				if (UWindow* window = desktop->findWindowByController (static_cast<IController*> (this)))
					window->close ();
		return 1;
	}
	return FController::handleMessage (message);
}

void PAliasPortController::runMissingPortsDialog (void*, const std::vector<PAliasPort*>& missing)
{
	if (missing.empty ())
		return;
	// The adopted reference keeps the controller until runTemplateDialog returns; the rows and the
	// tree go with it.
	auto controller = IPtr<PAliasPortController>::adopt (new PAliasPortController (missing));
	runTemplateDialog ("MissingPortsDialog", static_cast<IController*> (controller.get ()), 0,
	                   aliasTr ("Missing Ports"));
}
