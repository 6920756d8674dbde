/*
 * Supplies a device tree with names, icons, columns, cell drawing and child lists for device nodes
 * and their parameters, and gives PDeviceTree functions that open node windows and build menus.
 * collectChildren chooses what appears under a node; parameters come either directly or through a
 * ParameterFolder that gathers them when it is expanded itself. The column layouts are shared by
 * all instances and exist between the start-up and shutdown hooks. Folders are kept by the object
 * that made them and leave through a posted "Forget" message or its destructor.
 */
#include "editors/devices/pdevnodeobjectinfo.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "devices/studio/pdevicetree.h"
#include "framework/tree/gtree.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/udrawport.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/udialog.h"
#include "values/uvalue.h"

#include <algorithm>
#include <array>
#include <cstdio>

DEFINE_FCLASS (PDevNodeObjectInfo, &GTreeObjectInfo::metaClass, 0);
MetaClass PDevNodeObjectInfo::ParameterFolder::metaClass (
    "ParameterFolder", [] () -> FUnknown* { return new PDevNodeObjectInfo::ParameterFolder; }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// Layouts are addressed by the numbers 1 to 4, stored at index 0 to 3. The slots are null before
// buildColumnLists and after releaseColumnLists.
std::array<UColumnList*, 4> gDeviceColumnLists {};

// Matches by class name, so these classes need no include here. The object must not be null.
bool devTreeIsMidiNode (CmObject* object)
{
	for (const char8* name : {"PMidiInterface", "PMidiParameterNode", "Midi::Device::Manager", "Midi::Device::Device",
	                          "Midi::Device::NodeBase", "PMidiRemote"})
		if (object->isTypeOf (name, true))
			return true;
	return false;
}

} // namespace

int32 PDevNodeObjectInfo::ParameterFolder::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Forget"))
	{
		// part is null once the folder has been forgotten or its maker is gone, so a late message
		// does nothing. forgetFolder may drop the last reference, so no member may be touched
		// after the call.
		if (part)
			part->forgetFolder (this);
		return 1;
	}
	return CmObject::handleMessage (message);
}

PDevNodeObjectInfo::PDevNodeObjectInfo (GTreeInformer* owner, bool parameterFolder, bool allParameters)
: mode ((parameterFolder ? kParameterFolder : 0) | (allParameters ? kAllParameters : 0))
{
	setOwner (owner);
}

PDevNodeObjectInfo::~PDevNodeObjectInfo ()
{
	for (ParameterFolder* folder : folders)
	{
		// A queued "Forget" must not reach the folder after this object is gone. Clearing part
		// covers a folder that a tree still holds; only then does the creation reference go.
		FMessenger::instance ()->removeMessages (folder);
		folder->part = nullptr;
		folder->release ();
	}
}

// Gives up the creation reference of a folder made in collectChildren. A folder that is not in the
// list is left alone, so its reference cannot be dropped twice.
void PDevNodeObjectInfo::forgetFolder (ParameterFolder* folder)
{
	auto at = std::find (folders.begin (), folders.end (), folder);
	if (at == folders.end ())
		return;
	folders.erase (at);
	folder->part = nullptr;
	folder->release ();
}

void PDevNodeObjectInfo::buildColumnLists ()
{
	// Makes a repeated call replace the lists instead of leaking them.
	releaseColumnLists ();
	// The list at index 1 (number 2) gets no columns below; setupColumns uses it for objects that
	// have neither parameters nor a MIDI class.
	for (UColumnList*& list : gDeviceColumnLists)
		list = new UColumnList (15);
	gDeviceColumnLists[0]->addColumn (180, getTranslatedLiteral ("Name"), 50);
	gDeviceColumnLists[0]->addColumn (90, getTranslatedLiteral ("Value"), 50);
	gDeviceColumnLists[0]->addColumn (90, getTranslatedLiteral ("Tag"), 50);
	gDeviceColumnLists[2]->addColumn (180, getTranslatedLiteral ("Name"), 50);
	gDeviceColumnLists[2]->addColumn (280, getTranslatedLiteral ("MIDI Message"), 50);
	gDeviceColumnLists[3]->addColumn (180, getTranslatedLiteral ("Name"), 50);
}

void PDevNodeObjectInfo::releaseColumnLists ()
{
	for (UColumnList*& list : gDeviceColumnLists)
	{
		if (list)
			list->release ();
		list = nullptr;
	}
}

// Number 1 gives index 0 and number 4 gives index 3; 0 or 5 gives null. The list stays owned by
// the shared array.
UColumnList* PDevNodeObjectInfo::getColumnList (int32 number)
{
	return number >= 1 && number <= 4 ? gDeviceColumnLists[number - 1] : nullptr;
}

// Tells whether the tree keeps a reference to each object it is handed; collectChildren then has
// to add one per item.
bool PDevNodeObjectInfo::takesObjects () const
{
	GTree* tree = const_cast<PDevNodeObjectInfo*> (this)->getTree ();
	return tree && (tree->getFlags () & GTree::kTakeObjects);
}

// Without kAllParameters only parameters whose flag is set pass. Tags without a value object are
// skipped, and the pointers put in the list are borrowed.
void PDevNodeObjectInfo::collectParameters (PDeviceNode* node, std::vector<UValue*>& out) const
{
	for (int32 i = 0; i < node->countParameters (); i++)
	{
		int32 tag = node->getParameterTag (i);
		if (!(mode & kAllParameters) && !node->getParameterFlag (tag))
			continue;
		if (UValue* value = node->getParameterValue (tag))
			out.push_back (value);
	}
}

const char16* PDevNodeObjectInfo::getObjectName (CmObject* object)
{
	if (!object)
		return nullptr;
	if (auto* node = FCast<PDeviceNode> (object))
		return node->getDisplayName ().text16 ();
	if (auto* value = FCast<UValue> (object))
	{
		// A value carries only its tag, so the title comes from the nearest device node above it.
		// The text lives in nameBuffer and the next parameter name overwrites it.
		auto* node = FCast<PDeviceNode> (findAncestorObjectOf (value, "PDeviceNode"));
		if (!node || !node->getParameterTitle (value->getTag (), nameBuffer))
			return nullptr;
		return nameBuffer.text16 ();
	}
	if (FCast<ParameterFolder> (object))
		return getTranslatedLiteral ("Parameters");
	return nullptr;
}

bool PDevNodeObjectInfo::renameObject (GTreeEntry* entry, const char16* text)
{
	auto* node = entry && entry->getObject () ? FCast<PDeviceNode> (entry->getObject ()) : nullptr;
	if (!node)
		return false;
	node->setDisplayName (text);
	return true;
}

// Returns -1 for no object, 1 with a bitmap, and 0 when no class matches or the skin lacks the
// bitmap.
int32 PDevNodeObjectInfo::getObjectIcon (CmObject* object, bool open, UBitmap*& bitmap)
{
	bitmap = nullptr;
	if (!object)
		return -1;
	struct Icon
	{
		const char8* className;
		const char8* opened;
		const char8* closed;
	};
	static const Icon icons[] = {
	    {"PMidiInterface", "bmDevtreeMidiInterfaceOpen", "bmDevtreeMidiInterfaceClosed"},
	    {"PMidiParameterNode", "bmDevtreeMidiInPortDevOpen", "bmDevtreeMidiInPortDevClosed"},
	    {"Midi::Device::Manager", "bmDevtreeMidiManagerOpen", "bmDevtreeMidiManagerClosed"},
	    {"Midi::Device::Device", "bmDevtreeMidiManagerOpen", "bmDevtreeMidiManagerClosed"},
	    {"Midi::Device::NodeBase", "bmDevtreeMidiDevOpen", "bmDevtreeMidiDevClosed"},
	    {"PMidiRemote", "bmDevtreeMidiInDevOpen", "bmDevtreeMidiInDevClosed"},
	};
	// The first match decides, so the table's order matters for an object that answers to several
	// of the names.
	for (const Icon& icon : icons)
		if (object->isTypeOf (icon.className, true))
		{
			UIDescription* description = UIWizard::current ().getDescription ();
			bitmap = description ? description->getBitmap (open ? icon.opened : icon.closed) : nullptr;
			return bitmap ? 1 : 0;
		}
	return 0;
}

// Draws parameter rows only; false leaves the cell to the caller. Columns 0, 1 and 2 follow the
// Name, Value and Tag order of column list 1.
bool PDevNodeObjectInfo::drawEntry (GTreeEntry* entry, UDrawPort& port, const URect& cell, int32 column, int32 row)
{
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	auto* value = parent && entry->getObject () ? FCast<UValue> (entry->getObject ()) : nullptr;
	if (!value)
		return false;
	String text;
	if (column == 2)
	{
		char8 digits[16];
		std::snprintf (digits, sizeof digits, "%d", int (value->getTag ()));
		text.assign (digits);
	}
	else if (column == 1)
	{
		char16 buffer[128];
		value->getText128 (buffer);
		text.assign (buffer);
	}
	else if (column == 0)
	{
		// The title is asked of the parent row's node. Under a ParameterFolder the parent is no
		// node, so the name cell is left to the caller.
		auto* node = parent->getObject () ? FCast<PDeviceNode> (parent->getObject ()) : nullptr;
		if (!node || !node->getParameterTitle (value->getTag (), text))
			return false;
	}
	else
		return false;
	if (GTreeInformer* owner = getOwner ())
		port.setFont (*owner->getFont ());
	// The tag digits were assigned as 8-bit text, while drawString is given text16.
	text.toWideString ();
	port.drawString (text.text16 (), cell, kTextLeft, 0);
	return true;
}

bool PDevNodeObjectInfo::setupColumns (GTreeEntry* entry, UColumnList& columns, bool folderView)
{
	CmObject* object = entry ? entry->getObject () : nullptr;
	auto* node = object ? FCast<PDeviceNode> (object) : nullptr;
	int32 number = 2;
	// Parameters win over the MIDI class: a MIDI node with two parameters gets list 1 (Name 180,
	// Value 90, Tag 90), and one with none gets list 3.
	if (node && node->countParameters () > 0)
		number = 1;
	else if (node && devTreeIsMidiNode (node))
		number = 3;
	columns.removeAll ();
	// The columns are copied, so changes to a view's own list leave the shared one as it was.
	if (UColumnList* shared = getColumnList (number))
	{
		columns.setFlags (shared->getFlags ());
		for (int32 i = 0; i < shared->count (); i++)
			if (UColumn* column = shared->columnAt (i))
				columns.addColumn (column->getWidth (), column->getTitle ().text16 (), column->getMinWidth ());
	}
	return true;
}

bool PDevNodeObjectInfo::isFolder (CmObject* object, GTreeEntry* parent)
{
	return object && (FCast<PDeviceNode> (object) || FCast<ParameterFolder> (object));
}

// Lists child nodes first, then the parameters or one folder for them. False means the object is
// of a kind that has no children here.
bool PDevNodeObjectInfo::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	if (!object)
		return false;
	const bool addRef = takesObjects ();
	auto put = [&] (CmObject* item) {
		if (addRef)
			item->addRef ();
		list.add (item);
	};
	std::vector<UValue*> parameters;
	if (auto* node = FCast<PDeviceNode> (object))
	{
		for (int32 i = 0; i < node->countChildren (); i++)
			put (node->getChild (i));
		collectParameters (node, parameters);
		if (mode & kParameterFolder)
		{
			if (!parameters.empty ())
			{
				auto* folder = new ParameterFolder (node, this);
				// folders keeps the creation reference; put adds a second one when the tree takes
				// objects.
				folders.push_back (folder);
				put (folder);
			}
		}
		else
			for (UValue* value : parameters)
				put (value);
		return true;
	}
	if (auto* folder = FCast<ParameterFolder> (object))
	{
		if (folder->getNode ())
			collectParameters (folder->getNode (), parameters);
		for (UValue* value : parameters)
			put (value);
		// The folder has nothing left to show. Posting delays its release until after this call,
		// while the caller may still be using it.
		if (parameters.empty ())
			FMessenger::instance ()->post (folder, new FMessage ("Forget"));
		return true;
	}
	return false;
}

// Answers without building the list. With foldersOnly, parameters do not count, only child nodes
// do; a ParameterFolder answers 1 unseen, even if it turns out empty.
int32 PDevNodeObjectInfo::hasChildObjects (CmObject* object, bool foldersOnly)
{
	if (!object)
		return 0;
	if (auto* node = FCast<PDeviceNode> (object))
	{
		if (node->countChildren () > 0)
			return 1;
		return !foldersOnly && node->countParameters () > 0 ? 1 : 0;
	}
	return FCast<ParameterFolder> (object) ? 1 : 0;
}

bool PDevNodeObjectInfo::canRename (CmObject* object)
{
	return object && FCast<PDeviceNode> (object);
}

ONE_TIME_STARTUP (devTreeBuildColumns, "PDevNodeObjectInfo", 50)
{
	PDevNodeObjectInfo::buildColumnLists ();
	return true;
}

ONE_TIME_SHUTDOWN (devTreeReleaseColumns, "PDevNodeObjectInfo", 50)
{
	PDevNodeObjectInfo::releaseColumnLists ();
	return true;
}

//------------------------------------------------------------------------
// The device tree's windows and menus
//------------------------------------------------------------------------

namespace {

// Accepts three results of createView: a window, a view that already sits in a parent, or a loose
// view, which gets a new document window. Null means that no window could be found or made.
UWindow* openDeviceNodeWindow (PDeviceNode* node, bool show)
{
	CmObject* made = node ? node->createView (0) : nullptr;
	auto* view = made ? FCast<UView> (made) : nullptr;
	if (!view)
	{
		if (made)
			made->release ();
		return nullptr;
	}
	UWindow* window = FCast<UWindow> (view);
	if (!window)
	{
		if (UView* parent = view->getParent ())
		{
			// The view lives in a window or another view already: the node
			// keeps it; our reference goes.
			window = FCast<UWindow> (parent);
			view->release ();
			if (!window)
				return nullptr;
		}
		else
		{
			// The window is sized to the view with its corner at 100, 100: a view of 300 by 200
			// gives the rectangle 100, 100, 400, 300.
			auto* document = new UDocWindow (URect (100, 100, 100 + view->getWidth (), 100 + view->getHeight ()), 253,
			                                 view->getName ().text16 ());
			document->addView (view); // takes the view's reference
			window = document;
		}
	}
	if (show)
		window->open ();
	return window;
}

void appendDeviceItem (UMenu* menu, const char16* text, int32 tag, CmObject* target)
{
	menu->appendItem (text, tag, target);
}

UMenu* newDeviceMenu (const char16* title)
{
	return new UMenu (title);
}

// An empty submenu is released instead of appended, so the caller gives up its reference to sub in
// either case.
void appendDeviceMenu (UMenu* menu, UMenu* sub)
{
	if (sub->countItems () > 0)
		menu->appendItem (sub);
	else
		sub->release ();
}

} // namespace

// PDeviceTree reaches windows and menus through these four functions, so it needs no user
// interface code of its own.
void DeviceTreeViews::install ()
{
	PDeviceTree::Views views;
	views.openWindow = openDeviceNodeWindow;
	views.appendItem = appendDeviceItem;
	views.newMenu = newDeviceMenu;
	views.appendMenu = appendDeviceMenu;
	PDeviceTree::setViews (views);
}

void DeviceTreeViews::remove ()
{
	// Puts default views in place, so the tree no longer calls the functions above.
	PDeviceTree::setViews (PDeviceTree::Views {});
}

ONE_TIME_STARTUP (installDeviceTreeViews, "PDeviceTreeViews", 50)
{
	DeviceTreeViews::install ();
	return true;
}

ONE_TIME_SHUTDOWN (removeDeviceTreeViews, "PDeviceTreeViews", 50)
{
	DeviceTreeViews::remove ();
	return true;
}
