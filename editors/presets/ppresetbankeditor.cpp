/*
 * Runs the window that edits a device node's preset banks and keeps its tree, command menu, edit
 * switch, Undo button and hosted preset editor in step. Opening makes the controller, which
 * creates its values first, then its views, either from the skin's template or from a built-in
 * layout. After that, changes arrive in updateFrom, which tells them apart by sender: a tree
 * change rebuilds the menu and the editor area, the switch enables or disables editing, and a menu
 * choice runs a command. Commands that succeed in adding something refresh only the bank's entry
 * in the tree.
 */
#include "editors/presets/ppresetbankeditor.h"

#include "components/applicationservices.h"
#include "devices/ports/pdevicenode.h"
#include "devices/presets/ppresetbank.h"
#include "editors/presets/ppresetchoice.h"
#include "devices/presets/ppresetchoicevalue.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/edit/gviewer.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "ui/app/ualert.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/utextbutton.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "values/uintvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucommondialog.h"
#include "ui/views/uframe.h"
#include "ui/views/useparatorview.h"

#include <algorithm>
#include <string_view>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PPresetEditController, &FController::metaClass, 0);
// Two FUnknown faces: the record makes the object through its object face.
MetaClass PPresetBankEditController::metaClass (
    "PPresetBankEditController",
    [] () -> FUnknown* { return static_cast<CmObject*> (new PPresetBankEditController); }, nullptr,
    &GEditUnitController::metaClass, 0);

namespace {

// The preset choice's "Patch Bank Editor..." opens this window.
ONE_TIME_STARTUP (installBankEditorOpener, "PPresetBankEditController", 50)
{
	PPresetChoice::setBankEditorOpener ([] (PDeviceNode* target) { PPresetBankEditController::openWindow (target); });
	return true;
}

ONE_TIME_SHUTDOWN (removeBankEditorOpener, "PPresetBankEditController", 50)
{
	// Takes back the callback set at startup, so a preset choice can no longer reach this window's
	// code once shutdown has passed this point.
	PPresetChoice::setBankEditorOpener (nullptr);
	return true;
}

constexpr int32 kBankViewerFlags = 0x16;
constexpr uint64 kBankScrollStyle = 0x18803;
constexpr uint32 kBankFollowParent = 0xF00;
constexpr uint32 kBankCommandMenuStyle = 0x100023;
constexpr uint32 kBankTransparentButton = 0x200;
constexpr int32 kBankCommandValueTag = 0x636D6473; // 'cmds'
constexpr int32 kBankUndoTag = 0x756E646F;         // 'undo'
constexpr int32 kBankEditTag = 0x65646974;         // 'edit'
constexpr int32 kBankNamedHeaderColor = 7;

/** The open editors (borrowed; each leaves when it goes). */
std::vector<PPresetBankEditController*>& openEditors ()
{
	static std::vector<PPresetBankEditController*> list;
	return list;
}

/** A text's first line: an alert's message. */
String bankEditorText (const char8* format, const String& name)
{
	String text (getTranslatedLiteral (format));
	text.replaceText (u"%s", name.text16 ());
	return text;
}

} // namespace

//------------------------------------------------------------------------
// PPresetEditController
//------------------------------------------------------------------------

PPresetEditController::PPresetEditController () : modified (new UIntValue (0, 1)) {}

PPresetEditController::PPresetEditController (PPresetBank* bank, int32 index)
: bank (bank), index (index), editEnabled (true), modified (new UIntValue (0, 1))
{
}

// The copy points at the same bank and index but gets a modified value of its own, starting at 0
// even if the other has pending changes. Sharing the value would make both destructors release it.
PPresetEditController::PPresetEditController (const PPresetEditController& other)
: FController (other), bank (other.bank), index (other.index), editEnabled (other.editEnabled),
  modified (new UIntValue (0, 1))
{
}

PPresetEditController::~PPresetEditController ()
{
	modified->release ();
}

bool PPresetEditController::setEditEnabled (bool on)
{
	// Pending changes are undone while editing still counts as on, and the flag is then cleared
	// with a notification so that whoever watches it, such as the Undo button's state, follows.
	// Turning editing off without changes only stores the flag.
	if (!on && modified->getValue () != 0)
	{
		undoChanges ();
		modified->setValueAndNotify (0);
	}
	editEnabled = on;
	return true;
}

//------------------------------------------------------------------------
// PPresetBankEditController
//------------------------------------------------------------------------

PPresetBankEditController::PPresetBankEditController (CmObject* rootObject) : root (rootObject)
{
	if (root)
		root->addRef ();
}

PPresetBankEditController::PPresetBankEditController (const PPresetBankEditController& other)
: GEditUnitController (other), root (other.root)
{
	if (root)
		root->addRef ();
}

PPresetBankEditController::~PPresetBankEditController ()
{
	// Leaving the list comes first, so findOpen cannot return an editor that is being taken down.
	// An editor that was never opened through openWindow is not in the list, and the erase then
	// does nothing.
	std::erase (openEditors (), this);
	closePresetEditor ();
	if (informer)
	{
		// The informer is counted and may outlive this controller. Its reporter captures this
		// object and its dependents include it, so both ties are cut before the reference goes.
		informer->setFailureReporter (nullptr);
		informer->removeDependent (this);
		informer->release ();
	}
	for (UValue* value : {editSwitch, undoValue, static_cast<UValue*> (commandValue)})
		if (value)
		{
			// Controls may still hold these values after the controller is gone; without clearing
			// the target, a late change would be sent to a destroyed object.
			value->setTarget (nullptr, 0, false);
			value->release ();
		}
	if (menuOfCommands)
		menuOfCommands->release ();
	if (root)
		root->release ();
}

PPresetBankEditController* PPresetBankEditController::findOpen (PDeviceNode* node)
{
	for (PPresetBankEditController* editor : openEditors ())
		if (editor->root == node)
			return editor;
	return nullptr;
}

UWindow* PPresetBankEditController::openWindow (PDeviceNode* node)
{
	// Passing false asks only for banks the node already offers; a node without them gets no
	// window.
	if (!node || !node->getPresetBank (false))
		return nullptr;
	// Each step must succeed before the existing window is reused. An editor that is listed but
	// has no view or no window falls through, and a new one is made.
	if (PPresetBankEditController* open = findOpen (node))
		if (UView* shown = open->getView ())
			if (UWindow* window = shown->getWindow ())
			{
				window->open (); // a closed panel only hid
				window->activate ();
				return window;
			}
	// The smart pointers take over the creation references, so the early return below gives up
	// both the editor and its host view.
	auto editor = adoptPtr (new PPresetBankEditController (node));
	const URect size (0, 0, 600, 400);
	auto host = adoptPtr (new UBaseView (size, 0, nullptr));
	host->setController (static_cast<IController*> (editor.get ()));
	UView* frame = editor->createView (size);
	if (!frame)
		return nullptr;
	frame->setSizeMode (kBankFollowParent);
	host->addView (frame);
	// Window name and title are joined from the node and the editor: a node shown as "Synth" gives
	// "Synth - Patch Bank Editor".
	String title;
	editor->getTitle (title);
	String text (node->getDisplayName ());
	text.append (u" - ");
	text.append (title);
	host->setName (text.text16 ());
	UWindow* window = host->setWindowType (UBaseView::kPanel, true, true);
	if (window)
		window->setTitle (text.text16 ());
	openEditors ().push_back (editor.get ());
	return window;
}

bool PPresetBankEditController::getTitle (String& title)
{
	title.assign (getTranslatedLiteral ("Patch Bank Editor"));
	return true;
}

bool PPresetBankEditController::isEditOn () const
{
	// Before makeValues has run there is no switch, and editing then counts as on.
	return !editSwitch || editSwitch->getValue () != 0;
}

// Makes what the views will bind to, so it has to run before any of them exist. The values and the
// informer are made once and kept when the view is created again, while the command menu is
// rebuilt on each call.
void PPresetBankEditController::makeValues ()
{
	if (!editSwitch)
	{
		editSwitch = new UIntValue (0, 1);
		editSwitch->setTarget (this, kBankEditTag, false);
	}
	if (!undoValue)
	{
		undoValue = new UIntValue (0, 1);
		undoValue->setTarget (this, kBankUndoTag, false);
	}
	if (!commandValue)
	{
		commandValue = new UMenuValue (nullptr, UMenuValue::kTagMode);
		commandValue->setTarget (this, kBankCommandValueTag, false);
	}
	if (menuOfCommands)
		menuOfCommands->release ();
	menuOfCommands = buildCommandMenu ();
	commandValue->setMenu (menuOfCommands);
	// -1 stands for no command chosen; updateFrom ignores negative tags.
	commandValue->setValue (-1);
	if (!informer)
	{
		informer = new PDeviceBankInformer (root);
		informer->addDependent (this);
		// The callback captures this controller without counting it, which is why the destructor
		// has to clear it.
		informer->setFailureReporter ([this] (const String& text) { tellFailure (text); });
	}
}

UView* PPresetBankEditController::createView (const URect& rect)
{
	const int32 width = rect.getWidth (), height = rect.getHeight ();
	auto* frame = new GEditFrame (URect (0, 0, width, height), this);
	makeValues ();
	// The view pointers are cleared so that, after the template is built, they show whether it
	// really placed a tree and an editor area. Building it calls back into findValue and the other
	// createView, which sets them.
	treeView = nullptr;
	editorArea = nullptr;
	commandMenu = nullptr;
	undoButton = nullptr;
	// Our skin authors the editor; the layout below stands in without it.
	UIDescription* skin = UIWizard::current ().getDescription ();
	UView* authored = skin && skin->findTemplate (kTemplateName)
	                      ? UIWizard::current ().createTemplateView (kTemplateName, static_cast<IController*> (this))
	                      : nullptr;
	// A template is accepted only when it asked for both views; one that lacks either is dropped
	// in favour of the built-in layout.
	if (authored && treeView && editorArea)
	{
		authored->setFrame (URect (0, 0, width, height), false);
		authored->setSizeMode (kBankFollowParent);
		frame->addView (authored);
	}
	else
	{
		if (authored)
			authored->release ();
		// Releasing the rejected template also ends the views it held, so a pointer set during its
		// creation must not survive into buildLayout.
		treeView = nullptr;
		editorArea = nullptr;
		buildLayout (frame, width, height);
	}
	// Each new view starts with editing off. The state is applied by a direct call, so menu,
	// informer and editor agree without waiting for a change message.
	editSwitch->setValue (0);
	applyEditSwitch ();
	setUndoEnabled (false);
	showEditorHint (false);
	return frame;
}

void PPresetBankEditController::showEditorHint (bool presetChosen)
{
	if (!editorArea)
		return;
	const URect& client = editorArea->getClientRect ();
	auto* hint = new ULabel (URect (0, 0, client.getWidth (), client.getHeight ()),
	                         getTranslatedLiteral (presetChosen ? "This preset has no editor of its own."
	                                                            : "Choose a preset to edit it."),
	                         0, 0);
	hint->setSizeMode (kBankFollowParent);
	editorArea->addView (hint);
}

void PPresetBankEditController::buildLayout (UView* frame, int32 width, int32 height)
{
	// A width of 600 gives a left panel from 0 to 200 and a right one from 200 to 600. Children of
	// the right panel use its own coordinates, hence the width of 400 for its header and editor
	// area. The division rounds down, and the right side takes the remainder.
	const int32 third = width / 3;
	UColor header;
	UScheme* scheme = frame->getScheme ();
	// Without a scheme the header colour stays as constructed, and the "Enable Edit" check below
	// is not made either.
	if (scheme)
		scheme->getNamedColorOr ("presetBankHeader", kBankNamedHeaderColor, header);

	// The left panel: the header with the command menu and the edit switch,
	// the tree below.
	auto* left = new UView (URect (0, 0, third, height));
	left->setSizeMode (0x500); // the parent's height
	auto* leftHeader = new UFrame (URect (0, 0, third, kHeaderHeight), UFrame::kSolidRect, header, nullptr);
	leftHeader->setSizeMode (0x100);
	commandMenu = new UOptionMenu (URect (5, 1, 105, 17), kBankCommandMenuStyle | UOptionMenu::kAlwaysNotify,
	                               commandValue, nullptr);
	leftHeader->addView (commandMenu);
	if (UControl* check = scheme ? scheme->createControl (2, URect (110, 2, 210, 20), 0, editSwitch, u"Enable Edit")
	                             : nullptr)
	{
		check->sizeToFit (0, 0);
		leftHeader->addView (check);
	}
	left->addView (leftHeader);
	treeView = new GTreeView (URect (0, kHeaderHeight, third, height), informer, kBankViewerFlags, kBankScrollStyle);
	treeView->setSizeMode (kBankFollowParent);
	left->addView (treeView);
	frame->addView (left);

	// The right panel: "Undo" in its header, the editor area below.
	auto* right = new UView (URect (third, 0, width, height));
	right->setSizeMode (kBankFollowParent);
	auto* rightHeader = new UFrame (URect (0, 0, width - third, kHeaderHeight), UFrame::kSolidRect, header, nullptr);
	rightHeader->setSizeMode (0x100);
	auto* undo = new UTextButton (URect (2, 2, 82, 22), undoValue, getTranslatedLiteral ("Undo"), kBankTransparentButton);
	undoButton = undo;
	rightHeader->addView (undo);
	right->addView (rightHeader);
	editorArea = new UView (URect (0, kHeaderHeight, width - third, height));
	editorArea->setSizeMode (kBankFollowParent);
	right->addView (editorArea);
	frame->addView (right);

	// The border between the panels moves.
	frame->addView (new USeparatorView (left, right, 0, nullptr, 0));
}

UValue* PPresetBankEditController::findValue (const char8* name)
{
	const std::string_view asked (name ? name : "");
	if (asked == "commandMenu")
		return commandValue;
	if (asked == "enableEdit")
		return editSwitch;
	if (asked == "undo")
		return undoValue;
	// A null name matches none of the three above and reaches the base unchanged.
	return GEditUnitController::findValue (name);
}

CmObject* PPresetBankEditController::createView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	const std::string_view asked (name && name->text8 () ? name->text8 () : "");
	if (asked != "bankTree" && asked != "editorArea")
		return GEditUnitController::createView (element, description);
	int32 r[4];
	USkinElement::rectOf (element, r);
	const URect size (r[0], r[1], r[2], r[3]);
	// The view is remembered while it is handed to the template, which is how createView for the
	// window learns that the template contains it. The same holds for the editor area below.
	if (asked == "bankTree")
		return treeView = new GTreeView (size, informer, kBankViewerFlags, kBankScrollStyle);
	return editorArea = new UView (size);
}

UMenu* PPresetBankEditController::buildCommandMenu ()
{
	auto* menu = new UMenu (getTranslatedLiteral ("Commands"));
	menu->appendItem (getTranslatedLiteral ("Create Bank"), kCreateBankTag, nullptr);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	int32 count = 0;
	// During the first makeValues the informer does not exist yet, so the count stays 0 and the
	// three rows below start disabled. followSelection rebuilds the menu when the selection
	// changes.
	GTreeEntry* selected = informer ? informer->getSelectedEntry (&count) : nullptr;
	// A count of 1 can only come from the informer, so it is not checked again here.
	const bool one = count == 1 && informer->bankOfEntry (selected);
	const struct
	{
		const char8* title;
		int32 tag;
	} rows[] = {{"New Folder", kNewFolderTag}, {"New Preset", kNewPresetTag}, {"Add Multiple Presets", kAddMultiplePresetsTag}};
	for (const auto& row : rows)
		if (UMenuItem* item = menu->appendItem (getTranslatedLiteral (row.title), row.tag, nullptr))
			item->setEnabled (one);
	return menu;
}

void PPresetBankEditController::setUndoEnabled (bool on)
{
	if (undoValue)
		undoValue->setEnabled (on);
	if (undoButton)
		undoButton->setEnabled (on);
}

void PPresetBankEditController::closePresetEditor ()
{
	// The member is emptied before the editor is closed, so a message arriving meanwhile finds no
	// current editor. The modified value is detached first, because its changes during closing
	// should no longer reach the Undo button.
	if (PPresetEditController* editor = std::exchange (presetEditor, nullptr))
	{
		editor->getModifiedValue ()->setTarget (nullptr, 0, false);
		editor->closeEditor ();
		editor->release ();
	}
}

// Brings the menu and the editor area in line with the tree's selection. The old editor is closed
// before its views are removed, and only then is the new selection asked for an editor.
void PPresetBankEditController::followSelection ()
{
	if (commandValue)
	{
		if (menuOfCommands)
			menuOfCommands->release ();
		menuOfCommands = buildCommandMenu ();
		commandValue->setMenu (menuOfCommands);
		commandValue->setValue (-1);
	}
	if (!editorArea)
		return;
	// Taken before anything is removed, since afterwards the area is empty either way. It decides
	// whether the Undo state needs setting at the end.
	bool changed = presetEditor != nullptr || editorArea->countChildren () > 0;
	closePresetEditor ();
	while (editorArea->countChildren () > 0)
	{
		// Views leave from the back until the area is empty, and each removed view's reference is
		// released here.
		UView* child = editorArea->getChildren ().back ();
		editorArea->removeView (child);
		child->release ();
	}
	GTreeEntry* entry = informer ? informer->getSelectedEntry () : nullptr;
	auto* preset = entry ? FCast<PBrowsePreset> (entry->getObject ()) : nullptr;
	if (preset && preset->bank)
		if (PPresetEditController* editor = preset->bank->createPresetEditor (preset->index))
		{
			presetEditor = editor;
			// The tag is 0 because updateFrom recognises this value by comparing the sender with
			// the current editor's modified value, not by a tag.
			editor->getModifiedValue ()->setTarget (this, 0, false);
			// The new editor learns the switch's state before it builds its view.
			editor->setEditEnabled (isEditOn ());
			const URect& client = editorArea->getClientRect ();
			if (UView* view = editor->createView (URect (0, 0, client.getWidth (), client.getHeight ())))
			{
				view->setSizeMode (kBankFollowParent);
				editorArea->addView (view);
			}
			changed = true;
		}
	// This also covers an editor that returned no view: the area then shows the hint for a chosen
	// preset, while the editor stays current.
	if (editorArea->countChildren () == 0)
		showEditorHint (preset != nullptr);
	if (changed)
		setUndoEnabled (presetEditor && presetEditor->getModifiedValue ()->getValue () != 0);
}

// Passes the switch's state to everything that depends on it. Switching off also discards unsaved
// changes in the preset editor, through its setEditEnabled. With a skin template commandMenu is
// null, and the menu is then governed through its value alone.
void PPresetBankEditController::applyEditSwitch ()
{
	const bool on = isEditOn ();
	if (commandValue)
		commandValue->setEnabled (on);
	if (commandMenu)
		commandMenu->setEnabled (on);
	if (presetEditor)
		presetEditor->setEditEnabled (on);
	if (informer)
		informer->setEditEnabled (on);
}

void PPresetBankEditController::updateFrom (CmObject* sender, int32 message)
{
	// A change in the informer is taken as a possible change of selection and handled completely
	// here; the base does not see it.
	if (message == kChanged && sender && sender == informer)
	{
		followSelection ();
		return;
	}
	if (message == kChanged && presetEditor && sender == presetEditor->getModifiedValue ())
	{
		setUndoEnabled (presetEditor->getModifiedValue ()->getValue () != 0);
		return;
	}
	if (message == kChanged && sender && sender == undoValue)
	{
		// The button's state is not touched here; it follows the modified value's own message in
		// the branch above. This branch and the next go on to the base afterwards.
		if (presetEditor)
			presetEditor->undoChanges ();
	}
	else if (message == kChanged && sender && sender == editSwitch)
		applyEditSwitch ();
	else if (message == kChanged && commandValue && sender && sender == commandValue)
	{
		auto* value = FCast<UValue> (sender);
		const int32 tag = value ? value->getValue () : -1;
		if (tag >= 0 && isEditOn ())
		{
			// The value returns to -1 before the command runs. Choosing "New Preset" delivers
			// 3003, the value is reset, then 3003 is performed, so the same entry can be chosen
			// again. A further message carrying -1 fails the test above and does nothing.
			value->setValue (-1);
			performCommand (tag);
		}
		return;
	}
	GEditUnitController::updateFrom (sender, message);
}

bool PPresetBankEditController::isUsableName (const String& name, String* why)
{
	return PDeviceBankInformer::isUsableName (name, why);
}

bool PPresetBankEditController::askName (const char16* title, const char16* label, String& name)
{
	return UCommonDialog::askText (title, label, u"", name);
}

void PPresetBankEditController::tellFailure (const String& text)
{
	runAlert (text.text16 (), 0);
}

void PPresetBankEditController::refreshBankEntry (PPresetBank* bank)
{
	// The bank itself is the key for finding its tree entry. A bank that the tree does not show is
	// left alone.
	GTree* shown = informer ? informer->getTree () : nullptr;
	if (GTreeEntry* entry = shown ? shown->findEntry (bank) : nullptr)
		informer->refreshEntry (entry, true, true);
}

bool PPresetBankEditController::newFolder (PPresetBank* bank)
{
	String name;
	// Cancelling and leaving the name empty both end quietly. From here on a refusal is told to
	// the user, and the tree is refreshed only after the folder was made.
	if (!bank || !askName (getTranslatedLiteral ("Enter Folder Name"), getTranslatedLiteral ("Name"), name) ||
	    name.isEmpty ())
		return false;
	String why;
	if (!isUsableName (name, &why))
	{
		tellFailure (why);
		return false;
	}
	if (!bank->createSubBank (name.text16 ()))
	{
		tellFailure (bankEditorText ("The folder \"%s\" could not be made: the name may be taken, or the bank's folder "
		                        "cannot be written.",
		                        name));
		return false;
	}
	refreshBankEntry (bank);
	return true;
}

bool PPresetBankEditController::newPreset (PPresetBank* bank, PDeviceNode* device)
{
	// Checked before asking, so the user is not prompted for a name that could not be used.
	if (!bank || !device)
		return false;
	String name;
	if (!askName (getTranslatedLiteral ("Save Preset"), getTranslatedLiteral ("Name"), name) || name.isEmpty ())
		return false;
	String why;
	if (!isUsableName (name, &why))
	{
		tellFailure (why);
		return false;
	}
	if (!bank->storePreset (device, name.text16 ()))
	{
		tellFailure (bankEditorText ("The preset \"%s\" could not be stored: the name may be taken, or the bank's folder "
		                        "cannot be written.",
		                        name));
		return false;
	}
	refreshBankEntry (bank);
	return true;
}

bool PPresetBankEditController::performCommand (int32 tag)
{
	int32 count = 0;
	GTreeEntry* selected = informer ? informer->getSelectedEntry (&count) : nullptr;
	// The bank stays null unless exactly one entry is selected. newFolder and newPreset then
	// return at once without asking, yet the command still counts as known: the result tells
	// whether the tag was recognised, not whether anything was created.
	PPresetBank* bank = count == 1 ? informer->bankOfEntry (selected) : nullptr;
	switch (tag)
	{
		case kCreateBankTag:
			followSelection ();
			return true;
		case kNewFolderTag:
			newFolder (bank);
			return true;
		case kNewPresetTag:
			newPreset (bank, bank ? informer->ownerDevice (selected) : nullptr);
			return true;
		case kAddMultiplePresetsTag:
			return true; // offered; nothing to add here
		default:
			return false;
	}
}

void PPresetBankEditController::addContextItems (UMenu* menu)
{
	GTreeEntry* entry = informer ? informer->getSelectedEntry () : nullptr;
	PPresetBank* bank = informer ? informer->bankOfEntry (entry) : nullptr;
	if (!bank)
		return;
	// Noted before anything is appended, because later the menu's count would include our own
	// entries. If the menu came with 3 items and the entry is a preset bank, a separator and "New
	// Preset" follow; the next block then sees that something was added and sets no second
	// separator.
	const bool hadItems = menu->countItems () > 0;
	bool added = false;
	if (FCast<PPresetBank> (entry->getObject ()))
	{
		if (hadItems)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (getTranslatedLiteral ("New Preset"), kNewPresetTag, this);
		added = true;
	}
	if (entry->getObject () && entry->getObject ()->isTypeOf ("Midi::Device::RomBank", true))
	{
		if (hadItems && !added)
			menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (getTranslatedLiteral ("Add Multiple Presets"), kAddMultiplePresetsTag, this);
	}
	if (bank->canCreateSubBanks ())
		menu->appendItem (getTranslatedLiteral ("New Folder"), kNewFolderTag, this);
}

int32 PPresetBankEditController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	const bool context = message->hasId ("ContextMenu");
	const bool select = message->hasId ("MenuSelect");
	if (context || select)
	{
		// With editing off both messages end here with 0 and are not offered to the base.
		if (!isEditOn ())
			return 0;
		if (context)
		{
			int32 count = 0;
			if (informer)
				informer->getSelectedEntry (&count);
			// The bank entries make sense for a single selected entry only; with none or several
			// selected the base handles the menu.
			if (count != 1)
				return GEditUnitController::handleControllerMessage (message);
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
				addContextItems (menu);
			return 1;
		}
		// The entries added by addContextItems name this controller as their target, and their
		// tags are the same as those of the command menu, so both ways end in performCommand.
		performCommand (int32 (message->getInt ("Tag")));
		return 1;
	}
	if (message->hasId ("MenuCanSelect"))
		return 100; // the item's own enabled state
	return GEditUnitController::handleControllerMessage (message);
}
