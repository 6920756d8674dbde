/*
 * Runs the studio setup dialog: a tree of the studio's devices, the setup view of the selected
 * one, and values for adding, removing, applying and resetting. GDeviceListInformer feeds the tree
 * from the studio; the controller hears the tree viewer, the shown setup view, the studio and its
 * own values through updateFrom. A new selection ends in showSelectedDevice, which first leaves
 * the old device, asking about changes not yet applied, and then shows the new one. The controller
 * holds a reference to the setup view while it is shown, and forgetViews lets the views go when
 * the dialog closes.
 */
#include "editors/devices/pstudiosetupcontroller.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmstring.h"
#include "ui/app/ualert.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uview.h"

#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (GDeviceListInformer, &GTreeInformer::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PStudioSetupController, &UDialogController::metaClass, 1);

namespace {

constexpr const char8* kSetupGroup = "StudioSetup";
constexpr const char8* kSelectedKey = "Selected";
/** The add-device box's value between choices: no item's tag (the studio's
 * tags are the category in the low byte, the class's index above). */
constexpr int32 kNoDeviceClass = -1;

bool sameGroupText (const char8* a, const char8* b)
{
	// Two null texts are not equal, so a device without a group never matches a folder.
	return a && b && std::string (a) == b;
}

/** The device's setup group text, or null. */
const char8* setupGroupOf (PDeviceNode* node)
{
	auto* device = node ? node->getDevice () : nullptr;
	// Only a node that is the device itself answers with a group; a node that merely belongs to a
	// device gives null.
	return device && device == node ? device->getSetupGroup () : nullptr;
}

bool isHiddenDevice (PDeviceNode* node)
{
	return node && (node->getNodeFlags () & PStudio::kHiddenDevice) != 0;
}

/** The shown entries below the entry, depth first (the tree expanded). */
void collectEntries (GTreeEntry* parent, std::vector<GTreeEntry*>& out)
{
	// An entry comes before its children, as in the rows on screen, so an index into the list
	// serves as a row number. A null parent adds nothing.
	for (GTreeEntry* child = parent ? parent->getFirstChild () : nullptr; child; child = child->getNextSibling ())
	{
		out.push_back (child);
		collectEntries (child, out);
	}
}

/** A question through the editors' dialog slot (tests answer there), else
 * the standard alert; 1 for the first button. */
int32 askUser (const char16* message, const char16* button1, const char16* button2)
{
	if (uiServices ().runAlert)
		return uiServices ().runAlert (message, 1, button1, button2);
	return runAlert (message, 1, button1, button2);
}

/** The add-device box: a menu of device classes to act on, not a choice
 * kept. It always reads "Add Device" (else it showed " - ", or the class
 * added last), and it points to no item between choices, so that every
 * choice, the same class again or the menu's first, is heard. */
class AddDeviceMenuValue : public UMenuValue
{
public:
	using UMenuValue::UMenuValue;
	void toString (String& text) override { text.assign (getTranslatedLiteral ("Add Device")); }
};

FViewNode* viewNodeOf (CmObject* element)
{
	// Either cast may fail, and a null element passes through both, so callers have just one null
	// to check.
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	return skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
}

} // namespace

//------------------------------------------------------------------------
// GDeviceListInformer
//------------------------------------------------------------------------
GDeviceListInformer::GDeviceListInformer (GTree* tree, PStudio* studio, int32 flags)
: GTreeInformer (tree, flags), studio (studio)
{
}

const char16* GDeviceListInformer::getObjectName (CmObject* object)
{
	if (auto* node = FCast<PDeviceNode> (object))
		return node->getDisplayName ().text16 ();
	if (auto* folder = FCast<CmString> (object))
		return folder->text16 ();
	return nullptr;
}

bool GDeviceListInformer::setupColumns (GTreeEntry*, UColumnList& columns, bool)
{
	columns.removeAll ();
	columns.addColumn (160, getTranslatedLiteral ("Devices"), 30, UColumnList::kOptionUntranslated | UColumnList::kOptionStretch);
	return true;
}

bool GDeviceListInformer::isFolder (CmObject* object, GTreeEntry*)
{
	// The same flag decides in collectChildren whether a node's children are read, so the two
	// answers have to go together.
	if (auto* node = FCast<PDeviceNode> (object))
		return (node->getNodeFlags () & PStudio::kHasEntries) != 0;
	return object && object->isA ("CmString");
}

bool GDeviceListInformer::collectChildren (CmObject* object, CmContainer& list, int32& hints)
{
	if (!studio)
		return false;
	hints |= kInOrder; // the studio's order, never sorted by name
	// The list may hold items already; the answer is whether this call added one.
	const int32 before = list.count ();
	const int32 devices = studio->countStudioDevices ();
	// The parent decides what is listed: the studio gives the top rows, a group's text the devices
	// of that group, a node with entries its own children.
	if (object == static_cast<CmObject*> (studio))
	{
		// Devices of a setup group under one folder of the group's name, at
		// the place of the first of them.
		std::vector<std::string> listed;
		// With devices A, B (group X), C and D (group X) the top rows are A, folder X and C; B and
		// D are listed when the children of X are asked for.
		for (int32 i = 0; i < devices; i++)
		{
			PDevice* device = studio->getStudioDevice (i);
			if (!device || isHiddenDevice (device))
				continue;
			const char8* group = setupGroupOf (device);
			if (!group)
			{
				list.add (device);
				continue;
			}
			bool known = false;
			for (const std::string& name : listed)
				known = known || name == group;
			if (known)
				continue;
			listed.emplace_back (group);
			// The folder objects live as long as the informer, so an entry
			// keeps its object across rebuilds (and a selection its folder).
			CmString* folder = nullptr;
			for (const IPtr<CmString>& made : folders)
				if (sameGroupText (made->text8 (), group))
					folder = made.get ();
			if (!folder)
			{
				folders.push_back (IPtr<CmString>::adopt (new CmString (group)));
				folder = folders.back ().get ();
			}
			list.add (folder);
		}
		return list.count () > before;
	}
	if (auto* folder = FCast<CmString> (object))
	{
		for (int32 i = 0; i < devices; i++)
		{
			PDevice* device = studio->getStudioDevice (i);
			// Hidden devices are left out here as at the top, so a folder that was listed there
			// has at least one device to show.
			if (device && !isHiddenDevice (device) && sameGroupText (setupGroupOf (device), folder->text8 ()))
				list.add (device);
		}
		return list.count () > before;
	}
	if (auto* node = FCast<PDeviceNode> (object); node && (node->getNodeFlags () & PStudio::kHasEntries))
	{
		for (int32 i = 0; i < node->countChildren (); i++)
			if (auto* sub = FCast<PDeviceNode> (node->getChild (i)); sub && !isHiddenDevice (sub))
				list.add (sub);
	}
	return list.count () > before;
}

//------------------------------------------------------------------------
// PStudioSetupController
//------------------------------------------------------------------------
PStudioSetupController::PStudioSetupController (PStudio* studio)
: UDialogController ("StudioSetup", nullptr), studio (studio)
{
	addValues ();
	// From here on the studio's device changes arrive in updateFrom; the destructor ends that.
	if (studio)
		studio->addDependent (this);
}

PStudioSetupController::~PStudioSetupController ()
{
	// Needed also when no "Before Close" came, or the viewer and the setup view would keep a
	// dependent that no longer exists.
	forgetViews ();
	if (studio)
		studio->removeDependent (this);
}

void PStudioSetupController::addValues ()
{
	if (studio)
		if (UMenu* menu = studio->buildAddDeviceMenu ())
		{
			auto* value = new AddDeviceMenuValue (menu, UMenuValue::kTagMode);
			// Set before addValue ties the value to this controller, so the starting number is not
			// taken for a choice.
			value->setValue (kNoDeviceClass);
			// Counted while our own reference still holds the menu.
			const bool empty = menu->countItems () == 0;
			menu->release ();
			addValue (value, this, kAddDevice, "addDevice");
			// No device class to add: the menu says so by being off.
			value->setEnabled (!empty);
		}
	// Off until something can be done: showSelectedDevice switches this one, reset and help, while
	// apply waits for a change in the setup view.
	addBoolValue (this, kRemoveDevice, "removeDevice")->setEnabled (false);
	addBoolValue (this, kApply, "apply")->setEnabled (false);
	addBoolValue (this, kReset, "reset")->setEnabled (false);
	addBoolValue (this, kResetAll, "resetAll");
	addBoolValue (this, kOk, "ok");
	addBoolValue (this, kCancel, "cancel");
	addBoolValue (this, kHelp, "help")->setEnabled (false);
	// No target, because nobody edits it: showSelectedDevice writes the name and
	// leaveCurrentDevice reads it back for its question.
	addStringValue (nullptr, kCurrentDevice, "currentDevice");
}

bool PStudioSetupController::openDialog ()
{
	PStudio* studio = PStudio::current ();
	// Without a studio or the skin's template there is nothing to show, so this answers false
	// before a controller is made.
	UIDescription* skin = UIWizard::current ().getDescription ();
	if (!studio || !skin || !skin->findTemplate ("StudioSetup"))
		return false;
	auto controller = adoptPtr (new PStudioSetupController (studio));
	controller->run (0x2001, getTranslatedLiteral ("Studio Setup"), "Studio Setup");
	return true;
}

CmObject* PStudioSetupController::createView (CmObject* element, CmObject* description)
{
	FViewNode* node = viewNodeOf (element);
	// Other elements get null; the tree also needs the studio as its root object.
	if (!node || node->name != "deviceTree" || !studio)
		return nullptr;
	int32 edges[4] = {};
	node->getRect (edges);
	const URect rect (edges[0], edges[1], edges[2], edges[3]);
	auto tree = adoptPtr (new GTree (nullptr, studio, 6));
	auto* made = new GDeviceListInformer (tree.get (), studio, 5 | 0x10);
	// Builds all levels at once, because collectEntries finds only entries that exist already.
	tree->buildAllChildren ();
	tree->expandAll (true);
	auto* view = new GTreeView (rect, made, 14, 0x18803, 16);
	view->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
	// Clears what an earlier tree view left behind. It has to come before the next lines, since it
	// would reset the pointers they set.
	forgetViews ();
	informer = made;
	viewer = view->getTreeViewer ();
	if (viewer)
		viewer->addDependent (this);
	made->release (); // the tree view holds it
	return view;
}

CmObject* PStudioSetupController::viewCreated (CmObject* view, CmObject* element)
{
	FViewNode* node = viewNodeOf (element);
	// Remembers where setup views go; as long as there is no such host, showSelectedDevice updates
	// the buttons and the name but makes no view.
	if (node && node->name == "deviceSetup")
		setupHost = FCast<UView> (view);
	return view;
}

void PStudioSetupController::forgetViews ()
{
	dropSetupView ();
	// Unhooked while the pointer is still known. Afterwards the methods that go through the viewer
	// find no tree and no selection.
	if (viewer)
		viewer->removeDependent (this);
	viewer = nullptr;
	informer = nullptr;
}

void PStudioSetupController::dropSetupView ()
{
	if (!setupView)
		return;
	// Unhooked first, so that nothing the view tells during its removal comes back to updateFrom.
	setupView->removeDependent (this);
	// The host hands its reference back with the view; ours goes too.
	if (setupHost && setupHost->removeView (setupView))
		setupView->release ();
	// Matches the addRef in showSelectedDevice and is due even when the host did not give the view
	// back.
	setupView->release ();
	setupView = nullptr;
}

void PStudioSetupController::collectRows (std::vector<CmObject*>& out) const
{
	out.clear ();
	GTree* tree = viewer ? viewer->getTree () : nullptr;
	std::vector<GTreeEntry*> entries;
	collectEntries (tree ? tree->getRoot () : nullptr, entries);
	// An entry without an object still gets its row, as null, so the indexes stay those of the
	// entries.
	for (GTreeEntry* entry : entries)
		out.push_back (entry->getObject ());
}

CmObject* PStudioSetupController::getSelectedObject () const
{
	// The selected entry, else the focus (the viewer's current entry is
	// the folder of a click, not the row).
	if (!viewer)
		return nullptr;
	GTreeEntry* entry = viewer->getFocus ();
	// When several entries are selected, the first one counts.
	if (GTreeSelection* selection = viewer->getTreeSelection (); selection && selection->getEntries ().count () > 0)
		entry = static_cast<GTreeEntry*> (selection->getEntries ().at (0));
	return entry ? entry->getObject () : nullptr;
}

void PStudioSetupController::selectEntry (GTreeEntry* entry)
{
	if (viewer && entry)
		viewer->setCurrentEntry (entry, true);
	// Not left to the viewer's message alone; if that comes as well, the second call finds the
	// same device and returns.
	showSelectedDevice ();
}

bool PStudioSetupController::selectObjectOrFirst (CmObject* object)
{
	GTree* tree = viewer ? viewer->getTree () : nullptr;
	if (!tree)
		return false;
	std::vector<GTreeEntry*> entries;
	collectEntries (tree->getRoot (), entries);
	if (entries.empty ())
		return false;
	// The object is only compared, never followed, so one that has left the tree is just not
	// found. Null goes straight to the first device.
	for (GTreeEntry* entry : entries)
		if (object && entry->getObject () == object)
		{
			selectEntry (entry);
			return true;
		}
	// Row 0, or row 1 below a folder in row 0.
	selectEntry (entries.size () > 1 && entries[0]->hasChildren () ? entries[1] : entries[0]);
	return true;
}

void PStudioSetupController::rebuildTree ()
{
	GTree* tree = viewer ? viewer->getTree () : nullptr;
	if (!tree)
		return;
	tree->rebuildChildren (tree->getRoot ());
	// The same two steps as in createView, so the renewed tree again has an entry for each device
	// and shows it.
	tree->buildAllChildren ();
	tree->expandAll (true);
	// The viewer hears of the rebuild at once (the tree tells it later), so
	// its current entry never names a removed one when the next is chosen.
	viewer->updateFrom (tree, kChanged);
	if (UView* view = FCast<UView> (static_cast<CmObject*> (viewer)))
		view->invalidate ();
}

void PStudioSetupController::showSelectedDevice ()
{
	auto* node = FCast<PDeviceNode> (getSelectedObject ());
	// The same node again changes nothing: its view and the edits in it stay, and no question is
	// asked. Without a node there must be no view left either.
	if (node == currentDevice && (node || !setupView))
		return;
	leaveCurrentDevice ();
	// Set after leaveCurrentDevice, which clears it.
	currentDevice = node;
	auto* device = node ? node->getDevice () : nullptr;
	const bool topLevel = device && device == node && studio && studio->isTopLevelDevice (device);
	// Only a whole device directly in the studio can be removed, and not one flagged kFixed; a
	// folder or an entry below a device turns the button off.
	findValue ("removeDevice")->setEnabled (topLevel && (device->getNodeFlags () & PStudio::kFixed) == 0);
	findValue ("help")->setEnabled (node != nullptr);
	// Reset acts on the current device: nothing to reset without one.
	findValue ("reset")->setEnabled (node != nullptr);
	if (auto* name = FCast<UStringValue> (findValue ("currentDevice")))
		name->setText (node ? node->getDisplayName ().text16 () : u"");
	// For a folder or an empty selection the work ends here, with the buttons off and the name
	// empty.
	if (!node || !setupHost)
		return;
	CmObject* made = nullptr;
	// The error view is for the failed device itself; entries below it are still asked for a view
	// of their own.
	if (device && device == node && (device->getNodeFlags () & PStudio::kOpenFailed))
		made = static_cast<UView*> (UIWizard::current ().createTemplateView ("ErrorDeviceView", static_cast<IController*> (this)));
	else
		made = node->createView (PDevice::kSetupViewKind);
	// A device without settings of its own says so in words.
	if (!made)
		made = static_cast<UView*> (UIWizard::current ().createTemplateView ("NoDeviceSetupView", static_cast<IController*> (this)));
	auto* view = FCast<UView> (made);
	if (!view)
	{
		// What was made is no view and cannot be shown, but its reference is ours to give back.
		if (made)
			made->release ();
		return;
	}
	// The window grows to the view; it shrinks only for a view that is
	// much smaller than the host.
	int32 dx = view->getFrame ().getWidth () - setupHost->getFrame ().getWidth ();
	int32 dy = view->getFrame ().getHeight () - setupHost->getFrame ().getHeight ();
	// With a host 400 wide, a view of 500 gives 100 and the window grows; one of 300 gives -100,
	// which becomes 0; one of 200 gives -200 and the window shrinks.
	if (dx < 0 && -dx < 150)
		dx = 0;
	if (dy < 0 && -dy < 150)
		dy = 0;
	if ((dx || dy) && setupHost->getWindow ())
		setupHost->growBy (dx, dy);
	// Read after growBy, so the view fills the host at its new size, also where no shrinking took
	// place.
	URect client (0, 0, setupHost->getWidth (), setupHost->getHeight ());
	view->setFrame (client, false);
	if (!view->isTypeOf ("URowColumn", true))
		view->setSizeMode (UView::kSizeModeMask);
	setupHost->addView (view); // takes our reference over
	view->addRef ();           // and we keep one while it is shown
	setupView = view;
	// The view reports an edit as message 1, and updateFrom then turns Apply on.
	setupView->addDependent (this);
}

void PStudioSetupController::leaveCurrentDevice ()
{
	if (setupView)
	{
		// The enabled state of Apply is the record of changes not yet applied: an edit in the view
		// turns it on, apply and the end of this method turn it off.
		UValue* pending = findValue ("apply");
		if (pending && pending->isEnabled ())
		{
			String text (getTranslatedLiteral ("Do you want to apply the changes made to \"%s\"?"));
			// The value still names the device being left, because showSelectedDevice writes the
			// new name after this call.
			String name;
			if (UValue* current = findValue ("currentDevice"))
				current->toString (name);
			const int32 at = text.find (0, ConstString (u"%s"));
			if (at >= 0)
			{
				// The name is put in by hand, wherever a translation has its %s; a text without
				// one stays as it is. In the English text it stands at 42 of 46 characters, so the
				// head is the first 42 and the tail the 2 from 44 on.
				String head, tail;
				text.extract (0, at, head);
				text.extract (at + 2, text.length () - at - 2, tail);
				text = head;
				text.append (name).append (tail);
			}
			// Asked before the view is dropped, because apply sends its message to that view.
			if (askUser (text.text16 (), getTranslatedLiteral ("Apply"), getTranslatedLiteral ("No")) == 1)
				apply ();
		}
		dropSetupView ();
	}
	currentDevice = nullptr;
	if (UValue* pending = findValue ("apply"))
		pending->setEnabled (false);
}

void PStudioSetupController::apply ()
{
	if (setupView)
	{
		// The view holds the edits, so it is told to carry them out; its answer is not looked at,
		// and Apply goes off in any case.
		auto message = adoptPtr (new FMessage ("Apply"));
		setupView->handleMessage (message.get ());
	}
	if (UValue* pending = findValue ("apply"))
		pending->setEnabled (false);
}

bool PStudioSetupController::removeSelectedDevice ()
{
	auto* device = FCast<PDevice> (getSelectedObject ());
	if (!device || !studio || !studio->isTopLevelDevice (device))
		return false;
	std::vector<CmObject*> rows;
	collectRows (rows);
	int32 row = 0;
	// The row is looked up before the removal, since afterwards the device has none.
	for (size_t i = 0; i < rows.size (); i++)
		if (rows[i] == device)
			row = static_cast<int32> (i);
	// The setup view and the question about open changes need the device, so both are dealt with
	// before it is removed.
	leaveCurrentDevice ();
	// The studio's announcement of the change is ours to answer here.
	removing = true;
	// While the mark is set, updateFrom leaves out its own rebuild, which would select the first
	// device when the removed one is not found.
	const bool removed = studio->removeStudioDevice (device);
	removing = false;
	if (!removed)
	{
		// The studio refused; leaving the device took its view away, so it is shown again.
		showSelectedDevice ();
		return false;
	}
	rebuildTree ();
	collectRows (rows);
	GTree* tree = viewer ? viewer->getTree () : nullptr;
	std::vector<GTreeEntry*> entries;
	collectEntries (tree ? tree->getRoot () : nullptr, entries);
	if (!entries.empty ())
	{
		// Chooses the row above: after removing row 3 it is row 2, after row 0 the new row 0. If a
		// folder in row 2 went with its last device in row 3, two rows remain and the limit below
		// makes it row 1.
		size_t pick = static_cast<size_t> (row > 0 ? row - 1 : 0);
		if (pick >= entries.size ())
			pick = entries.size () - 1;
		// An entry without an object has nothing to show, so the next one is taken if there is
		// one.
		if (!entries[pick]->getObject () && pick + 1 < entries.size ())
			pick++;
		selectEntry (entries[pick]);
	}
	return true;
}

int32 PStudioSetupController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Before Open"))
	{
		// The device selected when the dialog closed last time.
		CmObject* stored = nullptr;
		// A missing or empty path leaves no device, and then the first one is selected.
		if (const char8* path = FDefaultPool::instance ().getString8 (kSetupGroup, kSelectedKey); path && *path && studio)
			stored = studio->findDeviceNode (path);
		selectObjectOrFirst (stored);
		return UDialogController::handleControllerMessage (message);
	}
	if (message->hasId ("Before Close"))
	{
		if (studio)
			studio->saveDeviceList ();
		// Must come before forgetViews, after which no selection can be read. With a folder
		// selected, the path stored earlier stays.
		if (auto* node = FCast<PDeviceNode> (getSelectedObject ()))
		{
			String path;
			node->getPathText (path);
			FDefaultPool::instance ().setString8 (kSetupGroup, kSelectedKey, path.text8 ());
		}
		FDefaultPool::instance ().save (false);
		if (PPortRegistry* ports = PPortRegistry::instance ())
			ports->savePortSetup ();
		// Drops the setup view without the question of leaveCurrentDevice. OK has applied by now;
		// changes still open on another way out are not applied.
		forgetViews ();
		return UDialogController::handleControllerMessage (message);
	}
	if (message->hasId ("Interpret"))
	{
		auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
		// The action that names this dialog closes it when it arrives while the dialog is open,
		// and does not go on to the base class.
		if (action && action->getCategory () == "Devices" && action->getName () == "Setup")
		{
			closeDialog ();
			return 1;
		}
	}
	return UDialogController::handleControllerMessage (message);
}

void PStudioSetupController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && viewer && sender == static_cast<CmObject*> (viewer))
	{
		// A viewer being destroyed is only forgotten; its tree must not be asked for a selection
		// any more.
		if (message != kDestroyed)
			showSelectedDevice ();
		else
			viewer = nullptr;
		return;
	}
	if (sender && setupView && sender == static_cast<CmObject*> (setupView))
	{
		if (message == 1)
			findValue ("apply")->setEnabled (true);
		return;
	}
	if (sender && studio && sender == static_cast<CmObject*> (studio))
	{
		if (message == PStudio::kDevicesChanged && viewer && !removing)
		{
			// Read before the rebuild, which replaces the entries; the object is then looked for
			// among the new ones.
			CmObject* selected = getSelectedObject ();
			rebuildTree ();
			selectObjectOrFirst (selected);
		}
		return;
	}
	auto* value = FCast<UValue> (sender);
	// Other senders have no tag to act on, and a value on its way out must not be read as a press.
	if (!value || message == kDestroyed)
	{
		UDialogController::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	// The buttons act on a number other than 0, so a return to 0 does nothing.
	const bool on = value->getValue () != 0;
	switch (tag)
	{
		case kOk:
			if (!on)
				return;
			// OK applies without asking, and before closing, because "Before Close" drops the view
			// that apply speaks to.
			if (findValue ("apply")->isEnabled ())
				apply ();
			confirmed = true;
			closeDialog ();
			return;
		case kCancel:
			if (on)
				closeDialog ();
			return;
		case kAddDevice:
		{
			// Inside this case the name means the tag of the chosen menu item, not that of the
			// value; it is kept here because the next step resets the value.
			const int32 tag = value->getValue ();
			if (tag == kNoDeviceClass)
				return;
			value->setValue (kNoDeviceClass); // unheard: the next choice is a change again
			if (studio)
				if (PDevice* added = studio->addDeviceFromMenu (tag))
				{
					// The new device needs an entry in the tree before it can be selected.
					rebuildTree ();
					selectObjectOrFirst (added);
				}
			return;
		}
		case kRemoveDevice:
			if (on)
				removeSelectedDevice ();
			return;
		case kApply:
			if (on)
				apply ();
			return;
		case kReset:
			if (!on || !currentDevice)
				return;
			// A device resets itself; a node below one gets a "Restart" message to answer in its
			// own way.
			if (PDevice* device = currentDevice->getDevice (); device && device == currentDevice)
				device->resetDevice ();
			else
			{
				auto restart = adoptPtr (new FMessage ("Restart"));
				currentDevice->handleMessage (restart.get ());
			}
			return;
		case kResetAll:
			if (on && studio)
				studio->resetAllDevices ();
			return;
		case kHelp:
			if (on && currentDevice && uiServices ().openHelpTopic)
			{
				// The topic ends in the class name of the current node, so a name of "PDevice"
				// asks for "studio setup/PDevice".
				std::string topic ("studio setup/");
				topic += currentDevice->getClassName ();
				uiServices ().openHelpTopic (topic.c_str ());
			}
			return;
		default: UDialogController::updateFrom (sender, message);
	}
}
