/*
 * Drives the key command dialog: it makes the views a template asks for, fills them from the
 * command manager and turns button values into edits of bindings, macros and key sets. createView
 * notes the viewers, "Before Open" fills trees and lists, updateFrom picks the edit by the value's
 * tag, and "Before Close" lets the views go. Edits change the manager at once and set modified, on
 * which the destructor updates the menus. After a bulk change refreshTrees runs before refresh,
 * since the key list is read from the tree's selection.
 */
#include "framework/commands/gcommandeditcontroller.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommand.h"
#include "framework/commands/gcommanddialogs.h"
#include "framework/commands/gcommandinformer.h"
#include "framework/commands/gcommandmanager.h"
#include "framework/commands/gkeycommandimport.h"
#include "framework/commands/gmacrocommand.h"
#include "framework/commands/ukeycodeedit.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmarray.h"
#include "objects/cmregularexpression.h"
#include "storage/fattributes.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/ustringlist.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"
#include "ui/views/ucommondialog.h"
#include "ui/views/umodaldialog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

DEFINE_ABSTRACT_FCLASS (GCommandEditController, &UDialogController::metaClass, 1);

namespace {

const char16* tr (const char8* text)
{
	return getTranslatedLiteral (text);
}

FViewNode* viewNodeOf (CmObject* element)
{
	// Null when the element is no skin element or its node is no view node; callers test for this
	// before they read a name or a rectangle.
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	return skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
}

URect rectOf (FViewNode* node)
{
	int32 edges[4];
	node->getRect (edges);
	return URect (edges[0], edges[1], edges[2], edges[3]);
}

/** Replaces the first "%s" of the text by the argument. */
void substitute (String& text, const String& argument)
{
	// A text with several marks is filled by one call for each, from left to right, so the calls
	// must follow the order of the marks.
	int32 at = text.find (0, ConstString (u"%s"));
	if (at < 0)
		return;
	String result;
	text.extract (0, at, result);
	// In "Use %s?" the mark is at 4, so the rest starts at 6 and is 7 - 4 - 2 = 1 character long.
	String rest;
	text.extract (at + 2, text.length () - at - 2, rest);
	result.append (argument).append (rest);
	text = result;
}

GTreeEntry* firstSelected (GTreeViewer* viewer)
{
	if (!viewer)
		return nullptr;
	// The focused entry is the fallback when nothing is selected; of several selected entries the
	// first one counts.
	GTreeEntry* entry = viewer->getFocus ();
	if (GTreeSelection* selection = viewer->getTreeSelection (); selection && selection->getEntries ().count () > 0)
		entry = static_cast<GTreeEntry*> (selection->getEntries ().at (0));
	return entry;
}

void buildWholeTree (GTree* tree)
{
	if (tree)
		tree->buildAllChildren ();
}

// The step a macro's child entry stands for: the entries are the steps in
// order, so the entry's position names it, and of a command used twice the
// selected one is meant. A tree out of step with the macro falls back to
// the command's first step; -1 when it is none.
int32 stepPosition (const GMacroCommand* macro, GTreeEntry* entry, GCommand* command)
{
	// For a macro of Cut, Paste, Cut with the last entry selected, two siblings precede it and
	// step 2 is Cut, so the answer is 2; the search by command further down would give 0.
	int32 index = 0;
	for (GTreeEntry* sibling = entry->getPreviousSibling (); sibling; sibling = sibling->getPreviousSibling ())
		index++;
	if (macro->getStep (index) == command)
		return index;
	for (int32 i = 0; i < macro->countSteps (); i++)
		if (macro->getStep (i) == command)
			return i;
	return -1;
}

/** The user's own key edits are no registration: a manager locked
 * against other modules' tables (the live edition's) takes them while this
 * lives. Locked, Assign took the key from its owner and gave it to nobody,
 * Reset left the command without keys and Reset All left none at all. */
class UserKeyEdits
{
public:
	// The lock state is read before the body clears the flag. The destructor puts back what was
	// found, so an unlocked manager stays unlocked, and of two nested objects the outer one
	// restores the lock.
	explicit UserKeyEdits (GCommandManager& manager) : manager (manager), locked (manager.isLocked ())
	{
		manager.setFlags (GCommandManager::kLocked, false);
	}
	~UserKeyEdits () { manager.setFlags (GCommandManager::kLocked, locked); }
	UserKeyEdits (const UserKeyEdits&) = delete;
	UserKeyEdits& operator= (const UserKeyEdits&) = delete;

private:
	GCommandManager& manager;
	bool locked;
};

} // namespace

//------------------------------------------------------------------------
GCommandEditController::GCommandEditController (GCommandManager& manager, const char8* templateName)
: UDialogController (templateName, nullptr), manager (manager)
{
	// Added in the constructor, so that findValue knows the values before any view is made.
	addValues ();
}

GCommandEditController::~GCommandEditController ()
{
	// Comes first, so that the views no longer report to this object while the rest is taken down.
	forgetViews ();
	if (modified)
	{
		// Done once for all edits, when the editor goes, however it was closed.
		manager.updateMenus ();
		manager.updateMacroMenus ();
	}
	// The member is null before the release runs, so a call back into this object during it does
	// not meet a dying controller.
	if (presetController)
		std::exchange (presetController, nullptr)->release ();
	if (commandInformer)
		std::exchange (commandInformer, nullptr)->release ();
	if (macroInformer)
	{
		// The informer may live on in its viewer, so its way back to this editor is cut before our
		// reference goes.
		macroInformer->setEditor (nullptr);
		std::exchange (macroInformer, nullptr)->release ();
	}
}

void GCommandEditController::addValues ()
{
	addBoolValue (this, kOk, "ok");
	// The tag is what updateFrom switches on, the name is what findValue looks up; a new button
	// needs both here and a case there.
	struct Button
	{
		int32 tag;
		const char8* name;
	};
	static constexpr Button kButtons[] = {
	    {kResetAll, "resetAll"},
	    {kExpandAll, "expandAll"},
	    {kCollapseAll, "collapseAll"},
	    {kFindCommandFromKey, "findCommandFromKey"},
	    {kRemoveKeyCommand, "removeKeyCommand"},
	    {kAssignKeyCommand, "assignKeyCommand"},
	    {kResetCurrent, "resetCurrent"},
	    {kSearch, "search"},
	    {kStorageFilter, "storageFilter"},
	    {kImportKeyFile, "importKeyFile"},
	    {kStoreAlternateSet, "storeAlternateSet"},
	    {kDeleteAlternateSet, "deleteAlternateSet"},
	    {kLoadAlternateSet, "loadAlternateSet"},
	    {kShowMacros, "showMacros"},
	    {kNewMacro, "newMacro"},
	    {kDeleteMacro, "deleteMacro"},
	    {kAddToMacro, "addToMacro"},
	};
	for (const Button& button : kButtons)
		addBoolValue (this, button.tag, button.name);
	addStringValue (this, kAssignedCommand, "assignedCommand");
	addStringValue (this, kSearchText, "searchText");
}

void GCommandEditController::releaseMacroControls ()
{
	// Controls taken out of the dialog are ours until they go back.
	if (holdingMacroControls && macroControls)
		macroControls->release ();
	// Cleared also when nothing was held: the controls then belong to their parent and are merely
	// forgotten.
	holdingMacroControls = false;
	macroControls = nullptr;
}

void GCommandEditController::forgetViews ()
{
	// Each pointer is cleared after its dependency is removed, so the second call, from the
	// destructor after "Before Close", finds nothing left to do.
	if (commandViewer)
		commandViewer->removeDependent (this);
	commandViewer = nullptr;
	if (keyInput)
		keyInput->removeDependent (this);
	keyInput = nullptr;
	releaseMacroControls ();
	if (macroControlsParent)
		macroControlsParent->removeDependent (this);
	macroControlsParent = nullptr;
	showMacrosView = nullptr;
	keyList = nullptr;
	altKeySetList = nullptr;
	macroViewer = nullptr;
}

bool GCommandEditController::openEditor (GCommandManager& manager)
{
	UIDescription* description = UIWizard::current ().getDescription ();
	// Without the template no editor is made and false is returned, and the settings are not
	// saved.
	if (!description || !description->findTemplate ("KeyCommands"))
		return false;
	// The pointer keeps the creating reference until the method returns, so the editor can still
	// be asked after its dialog has closed.
	auto editor = adoptPtr (new GCommandEditController (manager, "KeyCommands"));
	editor->run (0x3001, tr ("Key Commands"), nullptr);
	// The standard row's OK confirms as the template's "ok" does.
	if (editor->wasConfirmed ())
		manager.saveSettings ();
	return true;
}

bool GCommandManager::openEditor ()
{
	return GCommandEditController::openEditor (*this);
}

void GCommandEditController::collectKeyCommandLines (const GCommandManager& manager, std::vector<String>& lines)
{
	for (int32 c = 0; c < manager.countCategoryObjects (); c++)
	{
		GCommandCategory* category = manager.getCategory (c);
		// A category for which the manager reports no key is left out whole, heading included.
		if (!category || !manager.hasKeyCommand (category->getName ().text8 (), nullptr))
			continue;
		lines.emplace_back (category->getTitle ().isEmpty () ? category->getName () : category->getTitle ());
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			String keys;
			if (!command ||
			    !manager.getKeyText (category->getName ().text8 (), command->getName ().text8 (), keys))
				continue;
			// Two spaces set the command off from its heading and two more part the title from the
			// keys, as in "  Undo  Ctrl+Z".
			String line ("  ");
			line.append (command->getTitle ().isEmpty () ? command->getName () : command->getTitle ());
			line.append ("  ");
			line.append (keys);
			lines.push_back (line);
		}
	}
}

//------------------------------------------------------------------------
UValue* GCommandEditController::findValue (const char8* name)
{
	return UDialogController::findValue (name);
}

CmObject* GCommandEditController::createView (CmObject* element, CmObject* description)
{
	// An element without a view node, or with a name not handled below, gives null: no view is
	// made for it here.
	FViewNode* node = viewNodeOf (element);
	if (!node)
		return nullptr;
	const URect rect = rectOf (node);
	const std::string& name = node->name;
	if (name == "commandTree" || name == "keyCommandList")
	{
		// Both names share the code, but "keyCommandList" leaves commandInformer and commandViewer
		// alone, so selection and key list stay with "commandTree".
		const bool overview = name == "keyCommandList";
		auto tree = adoptPtr (new GTree (nullptr, &manager, 4));
		auto* informer = new GCommandInformer (tree.get (), manager, 5 | GCommandInformer::kHideStoreColumn, overview);
		auto* view = new GTreeView (rect, informer, overview ? 14 : 6, 100355, 16);
		view->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
		if (overview)
		{
			// A read-only overview: every entry shown, nothing remembered.
			tree->expandAll (true);
			// The creating reference is given back, as no member keeps this informer.
			informer->release ();
			return view;
		}
		// The template can be built more than once: the informer and viewer of the build before
		// are let go when new ones take their place.
		if (commandInformer)
			commandInformer->release ();
		commandInformer = informer;
		if (commandViewer)
			commandViewer->removeDependent (this);
		commandViewer = view->getTreeViewer ();
		// Changes in the tree now reach updateFrom, which refills the key list for the new
		// selection.
		if (commandViewer)
			commandViewer->addDependent (this);
		return view;
	}
	if (name == "keyList" || name == "altKeySetList")
	{
		const bool keys = name == "keyList";
		auto* list = new UStringList (rect, 6291474, 0, tr (keys ? "Keys" : "Alternative Key Sets"));
		if (keys)
		{
			// A new selection arrives in updateFrom under this tag, where it only switches the
			// buttons.
			list->setValueTarget (this, kKeyListSelection);
			keyList = list;
		}
		else
		{
			list->setValueTarget (this, kAltKeySetSelection);
			altKeySetList = list;
		}
		return list;
	}
	if (name == "keyInput")
	{
		auto* edit = new UKeyCodeEdit (rect, 1);
		if (keyInput)
			keyInput->removeDependent (this);
		keyInput = edit;
		// A change of the field leads through updateFrom to updateAssignedCommand, which shows who
		// has the key.
		keyInput->addDependent (this);
		return edit;
	}
	if (name == "macroView")
	{
		auto tree = adoptPtr (new GTree (nullptr, &manager, 0));
		auto* informer = new GMacroCommandInformer (tree.get (), manager, 4, this);
		auto* view = new GTreeView (rect, informer, 6, 100355, 16);
		view->setName (tr ("Macros"));
		if (macroInformer)
		{
			macroInformer->setEditor (nullptr);
			macroInformer->release ();
		}
		macroInformer = informer;
		macroViewer = view->getTreeViewer ();
		return view;
	}
	return nullptr;
}

CmObject* GCommandEditController::viewCreated (CmObject* view, CmObject* element)
{
	FViewNode* node = viewNodeOf (element);
	// The view is returned unchanged in either case; only the pointers needed later are noted on
	// the way.
	if (auto* built = FCast<UView> (view); node && built)
		onViewCreated (built, node->name);
	return view;
}

void GCommandEditController::onViewCreated (UView* view, const std::string& name)
{
	if (name == "showMacros")
		showMacrosView = view;
	else if (name == "macroControls")
		macroControls = view;
}

void GCommandEditController::notify (CmObject*, CmObject*)
{
	onViewsCreated ();
}

void GCommandEditController::onViewsCreated ()
{
	// Told after every template the build makes: the controls' parent is
	// known once the template that holds them is done.
	if (macroControls && macroControls->getParent () && !macroControlsParent)
	{
		// Remembered because the controls have no parent while they are detached, and watched
		// because its destruction must end our hold on them.
		macroControlsParent = macroControls->getParent ();
		macroControlsParent->addDependent (this);
		// The dialog starts without the macro controls. Until the parent has a window only the
		// controls go; the room they took is removed when "Before Open" calls removeMacroBand
		// again.
		showMacroControls (false);
	}
	updateButtonsEnabled ();
}

bool GCommandEditController::evaluateCondition (const char8* name)
{
	// Any other condition name, null included, is answered with false.
	return name && ConstString (name) == "macroCommands" && manager.areMacrosEnabled ();
}

FUnknown* GCommandEditController::getSubController (const char8* name)
{
	if (!name || ConstString (name) != "Preset")
		return nullptr;
	// Made on the first request and kept, so later requests get the same controller; the
	// destructor releases it.
	if (!presetController)
	{
		FPresetList* list = FPresetPool::instance ().getList (u"KeyCommands", 2, nullptr);
		auto* value = new UPresetListValue (&manager, list, this, UPresetListValue::kStorageMode);
		// The value holds the list now; the pool's hand-out is given back.
		if (list)
			list->releaseList ();
		presetController = new UPresetController (value);
	}
	// The same object seen through its IController base; no reference is added for the caller.
	return static_cast<IController*> (presetController);
}

FUnknown* GCommandEditController::getObject (const char8* name)
{
	// Asked before the base class, so "Preset" is answered here whatever the base knows by that
	// name.
	if (FUnknown* sub = getSubController (name))
		return sub;
	return UDialogController::getObject (name);
}

//------------------------------------------------------------------------
int32 GCommandEditController::handleEvent (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Before Open"))
	{
		removeMacroBand ();
		fillAlternativeSets ();
		// The tree is built whole before selectCommand looks for an entry in it.
		if (commandInformer)
			buildWholeTree (commandInformer->getTree ());
		const GCommand& last = GCommand::lastCommand ();
		// No name means that no command was recorded yet. If the recorded command is gone,
		// selectCommand returns false and the selection stays as it is.
		if (!last.getName ().isEmpty ())
			selectCommand (last.getCategory ().text8 (), last.getName ().text8 ());
		return 0;
	}
	if (message->hasId ("Before Close"))
	{
		// Stored before forgetViews, which clears the viewer the selection is read from; the next
		// opening selects this command again.
		if (GCommand* selected = getSelectedCommand ())
			selected->storeAsLastCommand ();
		forgetViews ();
		return 1;
	}
	if (message->hasId ("MsgWindowSized"))
	{
		auto* window = FCast<UView> (message->getCmObject ("Window"));
		auto* oldSize = FCast<URect> (message->getCmObject ("OldSize"));
		// Without either object the detached controls keep their size, yet the message counts as
		// handled.
		if (window && oldSize)
			followWindowSize (window->getClientRect (), *oldSize);
		return 1;
	}
	if (message->hasId ("Interpret"))
	{
		auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
		if (action && action->getCategory () == "File" && action->getName () == "Key Commands")
		{
			// The key that opened the dialog closes it; an editor in a
			// window of its own comes to the front instead. A window that
			// was closed (only hidden) is left to whoever opens it again.
			if (getDialog ())
				closeDialog ();
			else if (UDesktop* desktop = UDesktop::instance ())
			{
				UWindow* window = desktop->findWindowByController (static_cast<IController*> (this));
				if (!window || !window->isVisible ())
					return 0;
				desktop->bringToFront (window);
			}
			return 1;
		}
	}
	return 0;
}

int32 GCommandEditController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return 0;
	// "Before Open" is answered with 0 and still ends here, so it does not reach the base class;
	// other messages go on when the answer is 0.
	if (int32 answer = handleEvent (message); answer != 0 || message->hasId ("Before Open"))
		return answer;
	return UDialogController::handleControllerMessage (message);
}

void GCommandEditController::updateFrom (CmObject* sender, int32 message)
{
	// Known objects are told apart by pointer, the rest by type. The test for a null sender keeps
	// it from matching a member that is null itself.
	if (sender && sender == macroControlsParent)
	{
		if (message == kDestroyed)
		{
			// With the parent gone there is nothing to give detached controls back to, so the
			// reference held on them is released.
			macroControlsParent = nullptr;
			releaseMacroControls ();
		}
		return;
	}
	if (sender && sender == commandViewer.get ())
	{
		if (message != kDestroyed)
			fillKeyList ();
		return;
	}
	if (sender && sender == keyInput.get ())
	{
		if (message == kDestroyed)
			return;
		updateAssignedCommand ();
		return;
	}
	if (auto* macro = FCast<GMacroCommand> (sender))
	{
		// Only the command tree is brought up to date here; edits made by this controller refresh
		// the macro tree themselves.
		if (commandInformer)
			commandInformer->refreshEntry (macro, true, false);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message == kDestroyed)
	{
		UDialogController::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	const bool on = value->getValue () != 0;
	// The tags of this switch act on every change, also one to 0. The buttons further down act on
	// a non-zero value only, so a press that goes to 1 and back to 0 runs its action once.
	switch (tag)
	{
	case kOk:
		closeEditor ();
		manager.saveSettings ();
		return;
	case kShowMacros:
		// A toggle that keeps no state of its own: controls with a parent are shown, so they are
		// to be hidden.
		showMacroControls (!(macroControls && macroControls->getParent ()));
		return;
	case kSearchText:
		search ();
		return;
	case kStorageFilter:
		setStoreColumnShown (value->getValue () > 0);
		return;
	// updateAssignedCommand writes this text for display; its change asks for nothing.
	case kAssignedCommand:
		return;
	case kKeyListSelection:
	case kAltKeySetSelection:
		updateButtonsEnabled ();
		return;
	default:
		break;
	}
	if (!on)
		return;
	switch (tag)
	{
	case kResetAll:
		resetAll ();
		break;
	case kExpandAll:
	case kCollapseAll:
		if (commandViewer)
			commandViewer->expandAll (tag == kExpandAll);
		break;
	case kFindCommandFromKey:
		findCommandFromKey ();
		break;
	case kRemoveKeyCommand:
		removeSelectedKey ();
		break;
	case kAssignKeyCommand:
		assignKey ();
		break;
	case kResetCurrent:
		resetSelectedCommand ();
		break;
	case kSearch:
		search ();
		break;
	case kImportKeyFile:
		importKeyFile ();
		break;
	case kStoreAlternateSet:
		storeAlternativeSet ();
		break;
	case kLoadAlternateSet:
	case kDeleteAlternateSet:
		// A negative value means that no key set is chosen, and the press does nothing.
		if (altKeySetList && altKeySetList->getValue () >= 0)
		{
			// Copied first, because fillAlternativeSets empties the list that the text comes from.
			String name (altKeySetList->getString (altKeySetList->getValue ()));
			if (tag == kLoadAlternateSet)
			{
				bool loaded = false;
				{
					// The inner block puts the lock back before the trees are refreshed, also when
					// loading failed.
					UserKeyEdits edits (manager);
					loaded = manager.loadAlternativeSet (name);
				}
				if (loaded)
				{
					refreshTrees ();
					refresh ();
				}
			}
			else if (GCommandManager::deleteAlternativeSet (name))
				fillAlternativeSets ();
		}
		break;
	case kNewMacro:
		newMacro ();
		break;
	case kDeleteMacro:
		deleteFromMacros ();
		break;
	case kAddToMacro:
		addToMacro ();
		break;
	default:
		break;
	}
}

void GCommandEditController::closeEditor ()
{
	// An editor run as a dialog is closed through it; one in a window of its own is found by its
	// controller.
	if (getDialog ())
	{
		closeDialog ();
		return;
	}
	UDesktop* desktop = UDesktop::instance ();
	if (UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr)
		window->close ();
}

GTreeViewer* GCommandEditController::getCommandViewer () const
{
	return commandViewer.get ();
}

GTreeViewer* GCommandEditController::getMacroViewer () const
{
	return macroViewer.get ();
}

UStringList* GCommandEditController::getKeyList () const
{
	return keyList.get ();
}

UKeyCodeEdit* GCommandEditController::getKeyInput () const
{
	return keyInput.get ();
}

UView* GCommandEditController::getMacroControls () const
{
	return macroControls.get ();
}

UStringList* GCommandEditController::getAlternativeSetList () const
{
	return altKeySetList.get ();
}

//------------------------------------------------------------------------
GCommand* GCommandEditController::getSelectedCommand () const
{
	GTreeEntry* entry = firstSelected (commandViewer.get ());
	// A category entry gives null, as its object is no GCommand.
	return entry ? FCast<GCommand> (entry->getObject ()) : nullptr;
}

bool GCommandEditController::selectCommand (const char8* category, const char8* name)
{
	GCommand* command = manager.findCommand (category, name);
	if (!command || !commandInformer || !commandViewer)
		return false;
	GTree* tree = commandInformer->getTree ();
	// The manager may know a command that has no entry in the tree; the answer is then false and
	// the selection stays.
	GTreeEntry* entry = tree ? tree->findEntryMatching (command) : nullptr;
	if (!entry)
		return false;
	commandViewer->focusEntry (entry, false, true, true);
	fillKeyList ();
	return true;
}

void GCommandEditController::keyTextOf (const UKeyCode& key, String& text) const
{
	// The one text form of a key in this editor: assignKey compares the typed key with the rows of
	// fillKeyList, so both must make their text here.
	key.toString (text, true);
}

void GCommandEditController::fillKeyList ()
{
	if (!keyList)
		return;
	// Emptied first, so the list stays empty when no command is selected.
	keyList->removeAll ();
	if (GCommand* command = getSelectedCommand ())
	{
		std::vector<GKeyCommand*> keys;
		// Rows follow the order of collectKeys, which removeSelectedKey relies on to get from a
		// row back to its binding.
		manager.collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys);
		for (GKeyCommand* binding : keys)
		{
			String text;
			keyTextOf (binding->getKey (), text);
			keyList->addString (text.text16 ());
		}
		// The first key is selected, which gives Remove something to work on at once.
		if (keyList->countStrings () > 0)
			keyList->select (0);
	}
	keyList->invalidate ();
	updateButtonsEnabled ();
}

void GCommandEditController::updateButtonsEnabled ()
{
	// Each button is grey while it has nothing to work on: Assign needs a
	// key typed and a command to take it, Find a key typed, Remove a key of
	// the command chosen in the key list, Reset a command, Load and Delete
	// a key set chosen in its list.
	String text;
	if (keyInput)
		keyInput->getKeyText (text);
	GCommand* command = getSelectedCommand ();
	auto chosen = [] (const UStringList* list) {
		// A missing list, a negative value and a value past the last row all count as nothing
		// chosen: with 3 rows only 0 to 2 pass.
		return list && list->getValue () >= 0 && list->getValue () < list->countStrings ();
	};
	const struct
	{
		const char8* name;
		bool enabled;
	} buttons[] = {
	    {"assignKeyCommand", !text.isEmpty () && command != nullptr},
	    {"findCommandFromKey", !text.isEmpty ()},
	    {"removeKeyCommand", command != nullptr && chosen (keyList.get ())},
	    {"resetCurrent", command != nullptr},
	    {"loadAlternateSet", chosen (altKeySetList.get ())},
	    {"deleteAlternateSet", chosen (altKeySetList.get ())},
	};
	for (const auto& button : buttons)
		if (UValue* value = findValue (button.name))
			value->setEnabled (button.enabled);
}

void GCommandEditController::updateAssignedCommand ()
{
	String assigned;
	if (keyInput)
	{
		String text;
		keyInput->getKeyText (text);
		// Two steps, from key to binding and from binding to command. A binding can name a command
		// the manager does not have; the text then stays empty, as for a free key.
		GKeyCommand* binding = text.isEmpty () ? nullptr : manager.findKeyCommand (keyInput->getRecordedKey ());
		GCommand* command =
		    binding ? manager.findCommand (binding->getCategory ().text8 (), binding->getName ().text8 ()) : nullptr;
		if (command)
		{
			GCommandCategory* category = manager.findCategory (command->getCategory ().text8 ());
			// Gives a text such as "Edit - Undo", with the plain category name when the manager
			// has no such category object.
			assigned.assign (category ? category->getTitle () : command->getCategory ());
			assigned.append (u" - ").append (command->getTitle ());
		}
	}
	setStringByName ("assignedCommand", assigned.text16 ());
	updateButtonsEnabled ();
}

void GCommandEditController::refresh ()
{
	// Enough when only bindings changed: the tree is redrawn but keeps its entries. When commands
	// came or went, refreshTrees has to run before.
	modified = true;
	if (commandViewer)
		commandViewer->invalidate ();
	fillKeyList ();
	updateAssignedCommand ();
}

void GCommandEditController::refreshTrees ()
{
	modified = true;
	if (macroInformer && macroInformer->getTree ())
		macroInformer->refreshEntry (macroInformer->getTree ()->getRoot (), true, true);
	if (commandInformer && commandInformer->getTree ())
	{
		GTree* tree = commandInformer->getTree ();
		GTreeEntry* macros = nullptr;
		if (GCommandCategory* category = manager.findCategory ("Macro"))
			macros = tree->findEntryMatching (category);
		// Only the "Macro" branch is refreshed when the tree has one; without that entry, as when
		// the first macro was just made, the refresh starts at the root to bring it in.
		commandInformer->refreshEntry (macros ? macros : tree->getRoot (), true, true);
		buildWholeTree (tree);
	}
}

bool GCommandEditController::storeAlternativeSet ()
{
	String name;
	if (!UCommonDialog::askText (tr ("Name"), tr ("Name"), u"", name))
		return false;
	// Collected in full before anything is stored, so a failure here leaves an existing set of
	// that name as it was.
	auto form = adoptPtr (new FAttributes);
	if (!storeKeyCommands (*form))
		return false;
	// A set of the name is replaced; a name that is no plain file name
	// stores nothing.
	if (!GCommandManager::storeAlternativeSet (name, *form, true))
		return false;
	fillAlternativeSets ();
	return true;
}

void GCommandEditController::fillAlternativeSets ()
{
	if (!altKeySetList)
		return;
	altKeySetList->removeAll ();
	std::vector<String> names;
	GCommandManager::listAlternativeSets (names);
	for (const String& name : names)
		altKeySetList->addString (name.text16 ());
	updateButtonsEnabled ();
}

//------------------------------------------------------------------------
void GCommandEditController::assignKey ()
{
	GCommand* command = getSelectedCommand ();
	if (!keyList || !keyInput || !command)
		return;
	const UKeyCode key = keyInput->getRecordedKey ();
	String text;
	keyTextOf (key, text);
	if (text.isEmpty ())
		return;
	// A key the command already has ends the call; otherwise the code below would ask to take it
	// away from the command itself.
	for (int32 i = 0; i < keyList->countStrings (); i++)
		if (keyList->getString (i) == text)
			return;
	// A key that is in use is freed before it is given to the new command. If the binding's
	// command is unknown, there is no owner to name and the key is freed without a question.
	if (GKeyCommand* binding = manager.findKeyCommand (key))
	{
		if (GCommand* owner = manager.findCommand (binding->getCategory ().text8 (), binding->getName ().text8 ()))
		{
			String message (tr ("\"%s\" is already used as key command by \"%s->%s\".\nDo you want to reassign this "
			                    "existing key command?"));
			GCommandCategory* category = manager.findCategory (owner->getCategory ().text8 ());
			// The order is that of the marks in the text: key, category, command.
			substitute (message, text);
			substitute (message, category ? category->getTitle () : owner->getCategory ());
			substitute (message, owner->getTitle ());
			// Only button 1 goes on; Cancel (2) and an alert closed without a button (0) leave the
			// bindings alone.
			if (GCommandDialogs::alert (message.text16 (), 0, tr ("Assign"), tr ("Cancel")) != 1)
				return;
		}
		manager.removeKey (key);
	}
	UserKeyEdits edits (manager);
	manager.addKey (command->getCategory ().text8 (), command->getName ().text8 (), key);
	refresh ();
}

void GCommandEditController::removeSelectedKey ()
{
	GCommand* command = getSelectedCommand ();
	const int32 row = keyList ? keyList->getValue () : -1;
	if (!command || row < 0 || row >= keyList->countStrings ())
		return;
	const String text (keyList->getString (row));
	UKeyCode key;
	std::vector<GKeyCommand*> keys;
	manager.collectKeys (command->getCategory ().text8 (), command->getName ().text8 (), keys);
	// The binding's own key is preferred to one read back from the row's text, which serves only
	// for a row beyond the collected keys.
	if (row < (int32)keys.size ())
		key = keys[size_t (row)]->getKey ();
	else
		key.fromString (text.text16 (), true);
	String message (tr ("Do you want to remove this key command\n\"%s\" ?"));
	substitute (message, text);
	if (GCommandDialogs::alert (message.text16 (), 1, tr ("Remove"), tr ("Cancel")) != 1)
		return;
	// The row stays when the manager did not remove the key, so the list shows no change that did
	// not happen.
	if (!manager.removeKey (key))
		return;
	keyList->removeAt (row);
	modified = true;
	if (commandViewer)
		commandViewer->invalidate ();
	if (keyInput)
	{
		String shown;
		keyInput->getKeyText (shown);
		// A key field that still shows the removed key is emptied, and its notification leads to
		// updateAssignedCommand, which clears the former owner's name.
		if (shown == text)
		{
			keyInput->setRecordedKey (UKeyCode ());
			keyInput->notifyChanged ();
		}
	}
	updateButtonsEnabled ();
}

void GCommandEditController::resetSelectedCommand ()
{
	GCommand* command = getSelectedCommand ();
	if (!command)
		return;
	UserKeyEdits edits (manager);
	// The present keys go first, then each default key is taken from whoever has it now and given
	// back. If Ctrl+Z is a default of Undo and was assigned to Redo, resetting Undo takes it away
	// from Redo.
	manager.removeCommandKeys (command->getCategory ().text8 (), command->getName ().text8 ());
	for (int32 i = 0; i < command->countKeys (); i++)
	{
		manager.removeKey (command->getKey (i));
		manager.addKey (command->getCategory ().text8 (), command->getName ().text8 (), command->getKey (i));
	}
	refresh ();
}

void GCommandEditController::resetAll ()
{
	if (GCommandDialogs::alert (tr ("Do you want to reset all key commands?"), 1, tr ("Reset All"), tr ("Cancel")) != 1)
		return;
	UserKeyEdits edits (manager);
	manager.resetToDefaults ();
	refreshTrees ();
	refresh ();
}

void GCommandEditController::findCommandFromKey ()
{
	if (!keyInput)
		return;
	String text;
	keyInput->getKeyText (text);
	if (text.isEmpty ())
		return;
	// A free key selects nothing and leaves the selection as it is.
	if (GKeyCommand* binding = manager.findKeyCommand (keyInput->getRecordedKey ()))
		selectCommand (binding->getCategory ().text8 (), binding->getName ().text8 ());
}

bool GCommandEditController::search ()
{
	String text;
	getTextByName ("searchText", text);
	if (text.isEmpty () || !commandInformer || !commandInformer->getTree () || !commandViewer)
		return false;
	// A star is added only at an end that has none, so the text is found anywhere in a title:
	// "undo", "*undo" and "undo*" all become "*undo*".
	String pattern;
	if (text.charAt16 (0) != u'*')
		pattern.append (u"*");
	pattern.append (text);
	if (text.charAt16 (text.length () - 1) != u'*')
		pattern.append (u"*");
	const CmRegularExpression expression (pattern.text16 (), false);
	GTree* tree = commandInformer->getTree ();
	GCommand* selected = getSelectedCommand ();
	GTreeEntry* start = selected ? tree->findEntryMatching (selected) : nullptr;
	// The first pass covers the entries after the selected command, so a repeated search moves on
	// to the next match; the second starts at the top and can come back to the selected command.
	// Without a selection one pass covers the tree.
	for (int32 pass = 0; pass < (start ? 2 : 1); pass++)
	{
		bool skipping = pass == 0 && start;
		String lastCategory;
		GTreeIterator walk (*tree, GTreeIterator::kAll);
		while (GTreeEntry* entry = walk.next ())
		{
			if (skipping)
			{
				// The start entry is passed over as well: the flag drops on it, but the walk goes
				// on to the next entry.
				skipping = entry != start;
				continue;
			}
			auto* command = FCast<GCommand> (entry->getObject ());
			if (!command)
				continue;
			bool found = expression.match (command->getTitle ().text16 ());
			// The category's title counts as a match too. It is tested once for a run of commands
			// of that category, since a title that failed for the first would fail for the others.
			if (!found && String (command->getCategory ()) != lastCategory)
			{
				lastCategory = command->getCategory ();
				String wide (lastCategory);
				wide.toWideString ();
				found = expression.match (translateText16 (wide.text16 ()));
			}
			if (found)
			{
				commandViewer->focusEntry (entry, false, true, true);
				fillKeyList ();
				return true;
			}
		}
	}
	return false;
}

//------------------------------------------------------------------------
GTreeEntry* GCommandEditController::selectedMacroEntry () const
{
	return firstSelected (macroViewer.get ());
}

GCommand* GCommandEditController::newMacro ()
{
	String name ("New Command");
	// The number has a bound: a search that could never end would hang the
	// dialog once every name is taken.
	for (int32 number = 1; manager.findCommand ("Macro", name.text8 ()); number++)
	{
		if (number > kMaxMacroNumber)
			return nullptr;
		// With "New Command" and "New Command 01" taken, the loop ends on "New Command 02".
		char8 numbered[32];
		snprintf (numbered, sizeof (numbered), "New Command %02d", (int)number);
		name.assign (numbered);
	}
	String title (name);
	title.toWideString ();
	GMacroCommand* macro = manager.createMacro (name.text8 (), title.text16 ());
	if (!macro)
		return nullptr;
	// The macro needs an entry in the trees before it can be focused and renamed.
	refreshTrees ();
	if (macroViewer && macroInformer && macroInformer->getTree ())
		if (GTreeEntry* entry = macroInformer->getTree ()->findEntryMatching (macro))
		{
			macroViewer->focusEntry (entry, false, true, true);
			URect row;
			RowPosition position (entry);
			// Renaming starts at once where the row can be located; otherwise the macro keeps the
			// generated name for now.
			if (macroViewer->getLocatedRowRect (position, row))
				macroViewer->beginRename (entry, row);
		}
	return macro;
}

void GCommandEditController::addToMacro ()
{
	GTreeEntry* entry = selectedMacroEntry ();
	GCommand* command = getSelectedCommand ();
	if (!entry || !command)
		return;
	// An entry that is a macro takes the command at its end, also when that macro is itself a step
	// of another. Any other entry is a step, and the macro is its parent.
	auto* macro = FCast<GMacroCommand> (entry->getObject ());
	GCommand* after = nullptr;
	int32 afterIndex = -1; // the selected step's position
	if (!macro)
	{
		after = FCast<GCommand> (entry->getObject ());
		GTreeEntry* parent = entry->getParentEntry ();
		macro = parent ? FCast<GMacroCommand> (parent->getObject ()) : nullptr;
		if (macro && after)
			afterIndex = stepPosition (macro, entry, after);
	}
	// A macro is not added to itself. insertCommand and appendCommand can refuse as well, and the
	// method then ends without a change.
	if (!macro || command == macro)
		return;
	if (!GCommand::isAllowedInMacro (command->getCategory ().text8 (), command->getName ().text8 ()))
	{
		GCommandDialogs::alert (tr ("This command is not allowed to be used in a macro!"), 0);
		return;
	}
	bool added = false;
	// With step 1 selected the command becomes step 2, and the former step 2 moves on to 3.
	if (after)
		added = afterIndex >= 0 && macro->insertCommand (command, afterIndex + 1);
	else
		added = macro->appendCommand (command);
	if (!added)
		return;
	modified = true;
	if (macroInformer)
		macroInformer->refreshEntry (macro, true, true);
	if (macroInformer && macroInformer->getTree () && macroViewer)
	{
		GTree* tree = macroInformer->getTree ();
		GTreeEntry* macroEntry = tree->findEntryMatching (macro);
		// An appended step is brought into view by opening its macro. An inserted one gets the
		// focus, so the next command added goes behind it and a series keeps its order.
		if (macroEntry && !after)
			tree->expandEntry (macroEntry, true);
		else if (macroEntry)
		{
			// The inserted step is the child after the one that was selected.
			if (GTreeEntry* inserted = macroEntry->getChildAt (afterIndex + 1))
				macroViewer->focusEntry (inserted, false, true, true);
		}
		macroViewer->updateContentSize (true, true);
		macroViewer->invalidate ();
	}
}

void GCommandEditController::deleteFromMacros ()
{
	GTreeEntry* entry = selectedMacroEntry ();
	if (!entry)
		return;
	// An entry whose object is a macro stands for the macro itself, which is removed from the
	// manager; any other entry loses only its step.
	if (auto* macro = FCast<GMacroCommand> (entry->getObject ()))
	{
		if (GCommandCategory* macros = manager.findCategory ("Macro"))
			for (int32 i = 0; i < macros->countCommands (); i++)
			{
				auto* other = FCast<GMacroCommand> (macros->getCommand (i));
				if (!other || other == macro || !other->contains (macro))
					continue;
				String message (tr ("This macro is used in another macro ('%s'). Deleting it will remove it from that "
				                    "macro as well."));
				substitute (message, other->getName ());
				if (GCommandDialogs::alert (message.text16 (), 0, tr ("Delete"), tr ("Cancel")) != 1)
					return;
				// One question is enough: the search stops at the first other macro that contains
				// this one, and only that one is named.
				break;
			}
		// Copied, because removing the command may destroy the macro that owns the text.
		String name (macro->getName ());
		manager.removeCommand ("Macro", name.text8 ());
		refreshTrees ();
		return;
	}
	auto* command = FCast<GCommand> (entry->getObject ());
	GTreeEntry* parent = entry->getParentEntry ();
	auto* macro = parent ? FCast<GMacroCommand> (parent->getObject ()) : nullptr;
	if (!command || !macro)
		return;
	// The entries are rebuilt from the steps: the neighbour to select is
	// kept as its position (the one before, else the one that moves up).
	const int32 index = stepPosition (macro, entry, command);
	// Of steps 0, 1 and 2, deleting 2 selects 1, deleting 1 selects 0, and deleting 0 selects the
	// step that moves up to 0. The only step gives -1, and the macro's own entry gets the focus.
	const int32 target = entry->getPreviousSibling () ? index - 1 : (entry->getNextSibling () ? index : -1);
	// Not to be used from here on, as the refresh below may replace the entry.
	entry = nullptr;
	// Of a command used twice, the selected step goes.
	macro->removeStep (index);
	modified = true;
	if (macroInformer)
		macroInformer->refreshEntry (macro, true, true);
	if (macroViewer && macroInformer && macroInformer->getTree ())
		if (GTreeEntry* macroEntry = macroInformer->getTree ()->findEntryMatching (macro))
		{
			GTreeEntry* focus = target >= 0 ? macroEntry->getChildAt (target) : nullptr;
			macroViewer->focusEntry (focus ? focus : macroEntry, false, true, true);
		}
}

//------------------------------------------------------------------------
bool GCommandEditController::importKeyFile ()
{
	CmArray types;
	// The array frees both file types when the method returns, after the selector is done with
	// them.
	types.ownership = CmContainer::kOwns;
	types.add (new FFileType (GKeyCommandImport::keyCommandsFileType ()));
	types.add (new FFileType (GKeyCommandImport::macroCommandsFileType ()));
	IPtr<FNPath> path = IPtr<FNPath>::adopt (GCommandDialogs::openFile (tr ("Import Key Commands"), &types));
	if (!path)
		return false;
	char8 native[FNPath::kNativePathSize] = {};
	if (!path->getNativePath (native))
		return false;
	GKeyCommandImport::Result result = GKeyCommandImport::kNotRead;
	{
		// The unlock ends with this block, so the manager is locked as before while the result is
		// shown.
		UserKeyEdits edits (manager);
		result = GKeyCommandImport::importFile (manager, native);
	}
	String message;
	GKeyCommandImport::resultMessage (result, message);
	// Shown for any result that has a text; only kImported goes on to refresh the views.
	if (!message.isEmpty ())
		GCommandDialogs::alert (message.text16 (), 0);
	if (result != GKeyCommandImport::kImported)
		return false;
	refreshTrees ();
	refresh ();
	return true;
}

void GCommandEditController::showMacroControls (bool show)
{
	if (!macroControls || !macroControlsParent)
		return;
	const bool shown = macroControls->getParent () != nullptr;
	// When the controls are already as wanted, only the button's text is set, so they are not
	// attached or detached twice.
	if (show != shown)
	{
		if (show)
		{
			// The parent (and its window) gets the band back, the views
			// above staying where they are.
			if (macroBand > 0)
			{
				URect wanted (macroControlsParent->getFrame ());
				wanted.bottom += macroBand;
				macroControlsParent->resizeWithAncestors (wanted, true);
				macroBand = 0;
			}
			// At the bottom of the parent, as the template placed it.
			URect rect (macroControls->getFrame ());
			const int32 height = rect.getHeight ();
			// In a parent 400 high, with a margin of 10 and controls 120 high, bottom becomes 390
			// and top 270. The height is taken before either edge changes.
			rect.bottom = macroControlsParent->getHeight () - macroBottomMargin;
			rect.top = rect.bottom - height;
			macroControls->setFrame (rect, false);
			// The parent takes back the reference we held while detached.
			macroControlsParent->addView (macroControls.get ());
			holdingMacroControls = false;
		}
		else
		{
			// Measured while the controls are attached and before removeMacroBand shrinks the
			// parent; showing them again puts them at this distance from the bottom.
			macroBottomMargin = macroControlsParent->getHeight () - macroControls->getFrame ().bottom;
			// removeView hands the parent's reference over to us.
			macroControlsParent->removeView (macroControls.get ());
			// Set before removeMacroBand, which does nothing while the controls are not held.
			holdingMacroControls = true;
			removeMacroBand ();
		}
		macroControlsParent->invalidate ();
	}
	if (showMacrosView)
		showMacrosView->setName (tr (show ? "Hide Macros" : "Show Macros"));
}

void GCommandEditController::removeMacroBand ()
{
	// Only once the dialog is in its window: a parent shrunk before would be
	// stretched back to the template's size by the window made around it,
	// and the window would then not grow when the controls come back.
	if (!holdingMacroControls || !macroControls || !macroControlsParent || macroBand > 0 ||
	    !macroControlsParent->getWindow ())
		return;
	UScheme* scheme = UScheme::getCurrent ();
	// The height of the controls and the gap the scheme gives, 8 when there is no scheme.
	const int32 band = macroControls->getFrame ().getHeight () + (scheme ? scheme->getSize (0) : 8);
	const int32 before = macroControlsParent->getHeight ();
	URect wanted (macroControlsParent->getFrame ());
	wanted.bottom -= band;
	macroControlsParent->resizeWithAncestors (wanted, true);
	// Keeps what the parent really lost, not what was asked for: if 128 were wanted but it went
	// only from 400 to 300, 100 is given back later. 0 means that no band is missing.
	macroBand = std::max (0, before - macroControlsParent->getHeight ());
}

void GCommandEditController::followWindowSize (const URect& client, const URect& oldClient)
{
	// Taken out of the dialog, the macro controls are resized as an attached
	// child would be, so they fit when they come back.
	if (!holdingMacroControls || !macroControls)
		return;
	const uint32 mode = macroControls->getSizeMode ();
	const int32 dw = client.getWidth () - oldClient.getWidth ();
	const int32 dh = client.getHeight () - oldClient.getHeight ();
	URect rect (macroControls->getFrame ());
	// Attached on the right only, the controls move; attached on both sides, they grow. With left
	// 100, right 300 and a window 20 wider, that gives 120 to 320 or 100 to 320. Height follows
	// the same rule.
	if (mode & UView::kAttachRight)
	{
		rect.right += dw;
		if (!(mode & UView::kAttachLeft))
			rect.left += dw;
	}
	if (mode & UView::kAttachBottom)
	{
		rect.bottom += dh;
		if (!(mode & UView::kAttachTop))
			rect.top += dh;
	}
	if (rect != macroControls->getFrame ())
		macroControls->setFrame (rect, false);
}

void GCommandEditController::setStoreColumnShown (bool shown)
{
	if (!commandInformer)
		return;
	int32 flags = commandInformer->getFlags ();
	// The flag hides the column, so showing it clears the bit. It is changed before setupColumns,
	// so that the new column list is made with it.
	commandInformer->setFlags (shown ? flags & ~GCommandInformer::kHideStoreColumn
	                                 : flags | GCommandInformer::kHideStoreColumn);
	if (commandViewer)
	{
		auto columns = adoptPtr (new UColumnList);
		commandInformer->setupColumns (nullptr, *columns, false);
		commandViewer->setColumnList (columns.get ());
		commandViewer->setFlags (shown ? commandViewer->getFlags () | 0xC0 : commandViewer->getFlags () & ~0xC0);
		commandViewer->invalidate ();
	}
}

bool GCommandEditController::storeKeyCommands (FAttributes& attributes)
{
	// Without the store column there are no check marks to go by, and the manager stores its own
	// full form.
	if (!commandInformer || !commandInformer->isStoreColumnShown () || !commandInformer->getTree ())
		return manager.storeAttributes (attributes);
	GTree* tree = commandInformer->getTree ();
	std::vector<GCommand*> macros;
	// Collects the checked commands of one category that follow each other. With Cut and Paste
	// checked and Copy between them not, two sets named "Edit" come out.
	FAttributes* currentSet = nullptr;
	String currentCategory;
	bool any = false;
	GTreeIterator walk (*tree, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
	{
		auto* command = FCast<GCommand> (entry->getObject ());
		if (!command || !entry->testFlag (GTreeEntry::kMarked))
		{
			currentSet = nullptr; // a run of checked commands ends
			continue;
		}
		// Set for every checked command, also one whose keys are not stored below: the result
		// tells that something was checked.
		any = true;
		if (FCast<GMacroCommand> (command))
		{
			// Macros are gathered during the walk and stored together after it; they do not end
			// the run of their neighbours.
			macros.push_back (command);
			continue;
		}
		if (!currentSet || String (command->getCategory ()) != currentCategory)
		{
			currentSet = new FAttributes;
			currentCategory = command->getCategory ();
			currentSet->setText8 ("Name", command->getCategory ().text8 ());
			attributes.addSubAttributes ("Categories", currentSet);
		}
		auto* set = new FAttributes;
		// Only a set that was filled is attached; the other is released here, as nobody else holds
		// it.
		if (manager.storeCommandKeys (command, *set))
			currentSet->addSubAttributes ("Commands", set);
		else
			set->release ();
	}
	if (!macros.empty ())
		manager.storeSelection (attributes, macros);
	return any;
}

FAttributes* GCommandEditController::storePreset ()
{
	auto* set = new FAttributes;
	// The caller receives the new set with its reference; when nothing was stored it is released
	// and the answer is null.
	if (storeKeyCommands (*set))
		return set;
	set->release ();
	return nullptr;
}

bool GCommandEditController::restorePreset (CmObject*, CmObject* data)
{
	// Data of another type changes nothing. Otherwise the manager loads first, as the trees and
	// the key list are then read from it.
	auto* set = FCast<FAttributes> (data);
	if (!set)
		return false;
	manager.loadAttributes (*set);
	refreshTrees ();
	refresh ();
	return false;
}
