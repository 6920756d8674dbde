#include "editors/presets/ppresetbankeditor.h"

#include "devices/ports/devicerecordstestsupport.h"
#include "devices/ports/devicetestsupport.h"
#include "editors/presets/ppresetchoice.h"
#include "devices/presets/ppresetchoicevalue.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include "ui/controls/ulabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace devicetest;

namespace {

/** A bank that edits: it renames itself (unless told not to), makes
 * sub-banks, stores and removes presets (each state an attribute set with
 * its name). */
class EditBank : public TestBank
{
public:
	EditBank (const char8* name = nullptr, std::vector<std::u16string> presets = {})
	: TestBank (name, std::move (presets))
	{
	}
	EditBank (const EditBank& other) = default;

	bool canRenameBank () override { return renamesBank; }
	bool canRemovePreset (int32 index) override { return index != readOnly; }
	bool canCreateSubBanks () override { return true; }
	PPresetBank* createSubBank (const char16* name) override
	{
		if (failSubBank)
			return nullptr;
		auto* sub = new EditBank (FString (name).text8 ());
		addChild (sub);
		return sub;
	}
	bool storePreset (CmObject* object, const char16* name) override
	{
		if (failStore || !object || !name)
			return false;
		stored.push_back (object);
		insert (countPresets (), name);
		return true;
	}
	bool removePreset (int32 index) override
	{
		if (index < 0 || index >= countPresets ())
			return false;
		erase (index);
		return true;
	}
	CmObject* loadPreset (int32 index) override
	{
		if (index < 0 || index >= countPresets ())
			return nullptr;
		auto* state = new FAttributes;
		state->setString ("Name", String (names[size_t (index)].c_str ()));
		return state;
	}
	int32 indexOfPreset (CmObject* preset) override
	{
		auto* state = FCast<FAttributes> (preset);
		String name;
		if (!state || !state->getString ("Name", name))
			return -1;
		for (int32 i = 0; i < countPresets (); i++)
			if (name == String (names[size_t (i)].c_str ()))
				return i;
		return -1;
	}
	PPresetEditController* createPresetEditor (int32 index) override;

	bool renamesBank = true;
	bool failSubBank = false;
	bool failStore = false;
	bool handsOutEditors = false;
	int32 readOnly = -1;
	std::vector<CmObject*> stored;
};

/** A preset editor that counts what it is asked. */
class CountingEditor : public PPresetEditController
{
public:
	CountingEditor (PPresetBank* bank, int32 index) : PPresetEditController (bank, index) {}
	UView* createView (const URect& rect) override { return new UView (rect); }
	void closeEditor () override { closed++; }
	void undoChanges () override { undone++; }
	int32 closed = 0;
	int32 undone = 0;
};

CountingEditor* lastEditor = nullptr;

PPresetEditController* EditBank::createPresetEditor (int32 index)
{
	if (!handsOutEditors)
		return nullptr;
	lastEditor = new CountingEditor (this, index);
	return lastEditor;
}

/** The editor with answers in place of a user. */
class ScriptedEditor : public PPresetBankEditController
{
public:
	using PPresetBankEditController::PPresetBankEditController;
	bool askName (const char16* title, const char16* label, String& name) override
	{
		asked.push_back (std::string (FString (title).text8 ()));
		if (answers.empty ())
			return false;
		name.assign (answers.front ().c_str ());
		answers.erase (answers.begin ());
		return true;
	}
	void tellFailure (const String& text) override { told.push_back (std::string (FString (text).text8 ())); }
	std::vector<std::u16string> answers;
	std::vector<std::string> asked;
	std::vector<std::string> told;
};

class BankEditorTest : public ::testing::Test
{
public:
	BankEditorTest ()
	{
		UpdateHandler::instance ();
		root->addChild (sub);
		node->bank = root.get ();
	}
	~BankEditorTest () override { node->bank = nullptr; }

	static void settle () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	static std::string children (GTreeEntry* entry)
	{
		std::string out;
		GTree* tree = entry ? entry->getTree () : nullptr;
		for (GTreeEntry* child = entry ? entry->getFirstChild () : nullptr; child; child = child->getNextSibling ())
		{
			const char16* name = tree ? tree->getEntryName (child) : nullptr;
			out += (out.empty () ? "" : " ") + std::string (FString (name ? name : u"?").text8 ());
		}
		return out;
	}
	GTreeEntry* entryOf (PPresetInformerBase& informer, CmObject* object)
	{
		GTree* tree = informer.getTree ();
		tree->expandAll (true);
		return tree->findEntryMatching (object);
	}
	/** The editor's view made and the entry selected in its tree. */
	void select (ScriptedEditor& editor, CmObject* object)
	{
		GTreeEntry* entry = entryOf (*editor.getInformer (), object);
		ASSERT_NE (entry, nullptr);
		editor.getTreeView ()->getTreeViewer ()->selectEntries ({entry}, false, true);
		settle ();
	}

	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<TestNode> node = adoptPtr (new TestNode ("Synth", u"Synth One"));
	IPtr<EditBank> root = adoptPtr (new EditBank ("Banks", {u"Warm", u"Bright"}));
	EditBank* sub = new EditBank ("Pads", {u"Slow"});
};

} // namespace

// The tree: a node, its bank, the bank's sub-banks then its presets; the
// may-have-children marks, the has-children answers (folders only too),
// one "Patch Banks" column, and the entry functions of the browser.
TEST_F (BankEditorTest, InformerShowsNodeBanksAndPresets)
{
	auto informer = adoptPtr (new PPresetInformerBase (node.get (), PPresetInformerBase::kBankEditorFlags));
	GTreeEntry* top = informer->getTree ()->getRoot ();
	ASSERT_NE (top, nullptr);
	EXPECT_EQ (String (informer->getObjectName (node.get ())), String (u"Synth One"));
	GTreeEntry* bank = entryOf (*informer, root.get ());
	ASSERT_NE (bank, nullptr);
	EXPECT_EQ (children (bank), "Pads Warm Bright");
	EXPECT_EQ (children (entryOf (*informer, sub)), "Slow");
	const struct
	{
		CmObject* object;
		bool folder;
		int32 children, foldersOnly;
	} rows[] = {{node.get (), true, 1, 1}, {root.get (), true, 1, 1}, {sub, true, 1, 0}};
	for (const auto& row : rows)
	{
		EXPECT_EQ (informer->isFolder (row.object, nullptr), row.folder);
		EXPECT_EQ (informer->hasChildObjects (row.object, false), row.children);
		EXPECT_EQ (informer->hasChildObjects (row.object, true), row.foldersOnly);
	}
	auto empty = adoptPtr (new EditBank ("Empty"));
	EXPECT_EQ (informer->hasChildObjects (empty.get (), false), 0);
	PBrowsePreset warm (root.get (), String (u"Warm"), 0);
	EXPECT_FALSE (informer->isFolder (&warm, nullptr));
	EXPECT_EQ (informer->hasChildObjects (&warm, false), 0);
	UColumnList columns;
	EXPECT_TRUE (informer->setupColumns (top, columns, false));
	EXPECT_EQ (columns.count (), 1);
	EXPECT_FALSE (informer->setupColumns (top, columns, true));

	// Entry functions: the owner device, the bank, recall and the mark.
	GTreeEntry* slow = entryOf (*informer, adoptPtr (new PBrowsePreset (sub, String (), 0)).get ());
	ASSERT_NE (slow, nullptr);
	EXPECT_EQ (informer->ownerDevice (slow), node.get ());
	EXPECT_EQ (informer->bankOfEntry (slow), sub);
	EXPECT_FALSE (informer->isCurrentPresetEntry (slow));
	EXPECT_TRUE (informer->selectPresetOfEntry (slow));
	EXPECT_EQ (sub->recalled, (std::vector<int32> {0}));
	EXPECT_EQ (node->getPresetChoiceValue ()->getValue (), 2); // after Warm and Bright
	EXPECT_TRUE (informer->isCurrentPresetEntry (slow));
	EXPECT_FALSE (informer->selectPresetOfEntry (bank));
}

// Editing starts off for a bank that keeps its name; the switch sets the
// read-only options; renaming reaches banks and presets; removal takes
// presets of one parent only and nothing while editing is off.
TEST_F (BankEditorTest, BankInformerRenamesAndRemovesUnderItsSwitch)
{
	root->renamesBank = false;
	auto informer = adoptPtr (new PDeviceBankInformer (node.get ()));
	EXPECT_FALSE (informer->isEditEnabled ());
	EXPECT_EQ (informer->getFlags () & 0x15, 0x15);
	CmArray entries;
	entries.add (entryOf (*informer, adoptPtr (new PBrowsePreset (root.get (), String (), 0)).get ()));
	EXPECT_EQ (informer->removeEntries (entries), -1);
	EXPECT_EQ (root->countPresets (), 2);
	informer->setEditEnabled (true);
	EXPECT_EQ (informer->getFlags () & 0x15, 0);
	root->renamesBank = true;
	EXPECT_TRUE (informer->isEditEnabled ());
	EXPECT_TRUE (adoptPtr (new PDeviceBankInformer (node.get ()))->isEditEnabled ());

	GTreeEntry* bright = entryOf (*informer, adoptPtr (new PBrowsePreset (root.get (), String (), 1)).get ());
	ASSERT_NE (bright, nullptr);
	EXPECT_TRUE (informer->renameObject (bright, u"Brighter"));
	EXPECT_EQ (root->names[1], u"Brighter");
	EXPECT_EQ (FCast<PBrowsePreset> (bright->getObject ())->name, String (u"Brighter"));
	EXPECT_TRUE (informer->renameObject (entryOf (*informer, sub), u"Strings"));
	EXPECT_EQ (std::string (sub->getName ()), "Strings");
	root->renamable = false;
	EXPECT_FALSE (informer->renameObject (entryOf (*informer, node.get ()), u"X"));
	// A name that would leave the folder, and a bank that keeps its name:
	// nothing renamed, and the reporter hears why.
	std::vector<std::string> told;
	informer->setFailureReporter ([&] (const String& text) { told.push_back (FString (text).text8 ()); });
	EXPECT_FALSE (informer->renameObject (bright, u".."));
	EXPECT_EQ (root->names[1], u"Brighter");
	sub->renamesBank = false;
	EXPECT_FALSE (informer->renameObject (entryOf (*informer, sub), u"Choirs"));
	EXPECT_EQ (std::string (sub->getName ()), "Strings");
	ASSERT_EQ (told.size (), 2u);
	EXPECT_NE (told[0].find ("leave the bank's folder"), std::string::npos) << told[0];
	EXPECT_NE (told[1].find ("keeps its name"), std::string::npos) << told[1];
	informer->setFailureReporter (nullptr);

	// Two parents: nothing; one parent: the removable ones go.
	CmArray mixed;
	mixed.add (entryOf (*informer, adoptPtr (new PBrowsePreset (root.get (), String (), 0)).get ()));
	mixed.add (entryOf (*informer, adoptPtr (new PBrowsePreset (sub, String (), 0)).get ()));
	EXPECT_EQ (informer->removeEntries (mixed), -1);
	EXPECT_EQ (root->countPresets () + sub->countPresets (), 3);
	root->readOnly = 1;
	CmArray both;
	both.add (entryOf (*informer, adoptPtr (new PBrowsePreset (root.get (), String (), 0)).get ()));
	both.add (entryOf (*informer, adoptPtr (new PBrowsePreset (root.get (), String (), 1)).get ()));
	EXPECT_EQ (informer->removeEntries (both), 1);
	EXPECT_EQ (root->names, (std::vector<std::u16string> {u"Brighter"}));
}

// The editor's view: command menu and tree; the edit switch enables the
// menu and the informer; commands act on the selected bank, refuse names
// that would leave its folder and say why a step failed.
TEST_F (BankEditorTest, EditorCommandsActOnTheSelectedBank)
{
	auto editor = adoptPtr (new ScriptedEditor (node.get ()));
	String title;
	EXPECT_TRUE (editor->getTitle (title));
	EXPECT_EQ (title, String (u"Patch Bank Editor"));
	auto frame = IPtr<UView>::adopt (editor->createView (URect (0, 0, 600, 300)));
	ASSERT_TRUE (frame && editor->getTreeView () && editor->getCommandMenu () && editor->getEditorArea ());
	EXPECT_GE (editor->getTreeView ()->getFrame ().getWidth (), 190); // the left third, less the border
	EXPECT_FALSE (editor->getCommandMenu ()->isEnabled ());
	EXPECT_FALSE (editor->getInformer ()->isEditEnabled ());
	auto menuSelect = [&] (int32 tag) {
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setInt ("Tag", tag);
		return editor->handleControllerMessage (message.get ());
	};
	// Editing off: the commands are not taken.
	EXPECT_EQ (menuSelect (PPresetBankEditController::kNewFolderTag), 0);
	editor->getEditSwitch ()->setValueAndNotify (1);
	EXPECT_TRUE (editor->getCommandMenu ()->isEnabled ());
	EXPECT_TRUE (editor->getInformer ()->isEditEnabled ());

	// Without a selection only "Create Bank" is enabled.
	auto menu = IPtr<UMenu>::adopt (editor->buildCommandMenu ());
	ASSERT_EQ (menu->countItems (), 5);
	EXPECT_EQ (String (menu->getTitle ()), String (u"Commands"));
	EXPECT_FALSE (menu->findItemByTag (PPresetBankEditController::kNewPresetTag)->isEnabled ());
	select (*editor, root.get ());
	menu = IPtr<UMenu>::adopt (editor->buildCommandMenu ());
	for (int32 tag : {3002, 3003, 3004})
		EXPECT_TRUE (menu->findItemByTag (tag)->isEnabled ()) << tag;

	// The context menu of a bank: "New Preset", "New Folder".
	auto context = adoptPtr (new FMessage ("ContextMenu"));
	auto contextMenu = adoptPtr (new UMenu);
	contextMenu->appendItem (u"Other", 1, nullptr);
	context->setObject ("Menu", contextMenu.get ());
	EXPECT_EQ (editor->handleControllerMessage (context.get ()), 1);
	ASSERT_EQ (contextMenu->countItems (), 4);
	EXPECT_TRUE (contextMenu->getItem (1)->isSeparator ());
	EXPECT_EQ (contextMenu->getItem (2)->getTag (), PPresetBankEditController::kNewPresetTag);
	EXPECT_EQ (contextMenu->getItem (3)->getTag (), PPresetBankEditController::kNewFolderTag);

	// New folder: refused names said why; a failure said; a good name made.
	editor->answers = {u"..", u"a/b", u"Keys", u"Keys"};
	for (int32 i = 0; i < 2; i++)
		EXPECT_EQ (menuSelect (PPresetBankEditController::kNewFolderTag), 1);
	EXPECT_EQ (root->countSubBanks (), 1);
	ASSERT_EQ (editor->told.size (), 2u);
	EXPECT_NE (editor->told[0].find ("leave the bank's folder"), std::string::npos) << editor->told[0];
	EXPECT_NE (editor->told[1].find ("path separator"), std::string::npos) << editor->told[1];
	root->failSubBank = true;
	menuSelect (PPresetBankEditController::kNewFolderTag);
	ASSERT_EQ (editor->told.size (), 3u);
	EXPECT_NE (editor->told[2].find ("\"Keys\" could not be made"), std::string::npos) << editor->told[2];
	root->failSubBank = false;
	menuSelect (PPresetBankEditController::kNewFolderTag);
	EXPECT_EQ (root->countSubBanks (), 2);
	EXPECT_EQ (children (entryOf (*editor->getInformer (), root.get ())), "Pads Keys Warm Bright");
	EXPECT_EQ (editor->asked.front (), "Enter Folder Name");
	// Cancelled: nothing made, nothing told.
	menuSelect (PPresetBankEditController::kNewFolderTag);
	EXPECT_EQ (root->countSubBanks (), 2);
	EXPECT_EQ (editor->told.size (), 3u);

	// New preset: the owner device's state stored under the typed name.
	editor->answers = {u"Night", u"Day"};
	select (*editor, root.get ());
	menuSelect (PPresetBankEditController::kNewPresetTag);
	EXPECT_EQ (root->stored, (std::vector<CmObject*> {node.get ()}));
	EXPECT_EQ (children (entryOf (*editor->getInformer (), root.get ())), "Pads Keys Warm Bright Night");
	root->failStore = true;
	select (*editor, root.get ());
	menuSelect (PPresetBankEditController::kNewPresetTag);
	ASSERT_EQ (editor->told.size (), 4u);
	EXPECT_NE (editor->told[3].find ("\"Day\" could not be stored"), std::string::npos) << editor->told[3];
	EXPECT_TRUE (PPresetBankEditController::isUsableName (String (u"Pads 2")));
	for (const char16* bad : {u"", u".", u"x\\y", u"c:d", u"tab\there"})
		EXPECT_FALSE (PPresetBankEditController::isUsableName (String (bad))) << FString (bad).text8 ();
}

// A bank that hands out an editor: selecting its preset hosts the editor's
// view, "Undo" follows the modified value and undoes, turning editing off
// undoes what is not stored; a bank without editors leaves the area empty.
TEST_F (BankEditorTest, SelectedPresetsEditorIsHostedWithUndo)
{
	auto editor = adoptPtr (new ScriptedEditor (node.get ()));
	auto frame = IPtr<UView>::adopt (editor->createView (URect (0, 0, 600, 300)));
	editor->getEditSwitch ()->setValueAndNotify (1);
	auto slow = adoptPtr (new PBrowsePreset (sub, String (), 0));
	// The empty area says why it is empty.
	auto hint = [&editor] () -> std::string {
		UView* area = editor->getEditorArea ();
		auto* label = area->countChildren () == 1 ? FCast<ULabel> (area->getChildAt (0)) : nullptr;
		return label ? String (label->getName ()).text8 () : std::string ();
	};
	EXPECT_EQ (hint (), "Choose a preset to edit it.") << "as opened";
	select (*editor, slow.get ());
	EXPECT_EQ (editor->getPresetEditor (), nullptr);
	EXPECT_EQ (hint (), "This preset has no editor of its own.");
	EXPECT_FALSE (editor->getUndoButton ()->isEnabled ());

	sub->handsOutEditors = true;
	select (*editor, root.get ());
	select (*editor, slow.get ());
	ASSERT_NE (editor->getPresetEditor (), nullptr);
	CountingEditor* hosted = lastEditor;
	EXPECT_TRUE (hosted->isEditEnabled ());
	EXPECT_EQ (editor->getEditorArea ()->countChildren (), 1);
	EXPECT_EQ (hint (), "") << "the preset's editor, no hint";
	EXPECT_FALSE (editor->getUndoButton ()->isEnabled ());
	hosted->getModifiedValue ()->setValueAndNotify (1);
	EXPECT_TRUE (editor->getUndoButton ()->isEnabled ());
	editor->getUndoValue ()->setValueAndNotify (1);
	EXPECT_EQ (hosted->undone, 1);
	editor->getEditSwitch ()->setValueAndNotify (0);
	EXPECT_EQ (hosted->undone, 2);
	EXPECT_FALSE (hosted->isEditEnabled ());
	EXPECT_EQ (hosted->getModifiedValue ()->getValue (), 0);
	hosted->addRef ();
	editor->getEditSwitch ()->setValueAndNotify (1);
	select (*editor, root.get ());
	EXPECT_EQ (hosted->closed, 1);
	EXPECT_EQ (editor->getPresetEditor (), nullptr);
	EXPECT_EQ (hint (), "Choose a preset to edit it.") << "a bank chosen";
	hosted->release ();
}

// The preset choice's menu ends with the editor's entry, which opens the
// editor of the target's banks once; the browser's button does the same.
TEST_F (BankEditorTest, PresetChoiceMenuOpensTheEditorOnce)
{
	// The program's start-up hook installs the opener; put back after.
	struct Opener
	{
		PPresetChoice::BankEditorOpener before = PPresetChoice::setBankEditorOpener (nullptr);
		~Opener () { PPresetChoice::setBankEditorOpener (before); }
	} opener;
	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "PPresetBankEditController", 50));
	auto menu = adoptPtr (new UMenu);
	PPresetChoice::appendBankEditorEntry (menu.get ());
	ASSERT_EQ (menu->countItems (), 2);
	EXPECT_EQ (String (menu->getItem (1)->getTitle ()), String (u"Patch Bank Editor..."));
	auto choice = adoptPtr (new PPresetChoice (URect (0, 0, 120, 20), 0, node.get ()));
	choice->applyMenuChoice (PPresetChoice::kBankEditorTag);
	PPresetBankEditController* open = PPresetBankEditController::findOpen (node.get ());
	ASSERT_NE (open, nullptr);
	UWindow* window = open->getView () ? open->getView ()->getWindow () : nullptr;
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (PPresetBankEditController::openWindow (node.get ()), window);
	window->close (); // a panel only hides: the same window again
	EXPECT_EQ (PPresetBankEditController::openWindow (node.get ()), window);
	window->doClose ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->dispatchPending ();
	EXPECT_EQ (PPresetBankEditController::findOpen (node.get ()), nullptr);
	// The browser's button opens it as well.
	UValue* button = choice->findValue ("bankEditor");
	ASSERT_NE (button, nullptr);
	button->setValueAndNotify (1);
	EXPECT_EQ (button->getValue (), 0);
	open = PPresetBankEditController::findOpen (node.get ());
	ASSERT_TRUE (open && open->getView () && open->getView ()->getWindow ());
	open->getView ()->getWindow ()->doClose ();
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->dispatchPending ();
	EXPECT_EQ (PPresetBankEditController::findOpen (node.get ()), nullptr);
	node->bank = nullptr;
	EXPECT_EQ (PPresetBankEditController::openWindow (node.get ()), nullptr);
}

// With our skin's template the editor is the skin's: its tree and editor
// area made here, its controls bound to the editor's values.
TEST_F (BankEditorTest, TheSkinsTemplateAuthorsTheEditor)
{
	static const char8 kSkin[] = R"(<skin><templates>
	  <template name="PatchBankEditor" size="0,0,600,400">
	    <separated>
	      <view size="0,0,220,400"><optmenu name="commandMenu" size="4,3,100,18"/>
	        <checkbox name="enableEdit" title="Enable Edit" size="112,3,104,18"/>
	        <view name="bankTree" size="0,24,220,376"/></view>
	      <view size="225,0,375,400"><button name="undo" title="Undo" size="4,2,80,20"/>
	        <view name="editorArea" size="0,24,375,376"/></view>
	    </separated>
	  </template></templates></skin>)";
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (kSkin, int32 (sizeof kSkin - 1), false, error, context)) << FString (error).text8 ();
	{
		auto editor = adoptPtr (new ScriptedEditor (node.get ()));
		auto frame = IPtr<UView>::adopt (editor->createView (URect (0, 0, 600, 400)));
		ASSERT_TRUE (editor->getTreeView () && editor->getEditorArea ());
		EXPECT_EQ (editor->getCommandMenu (), nullptr);
		EXPECT_EQ (editor->getTreeView ()->getFrame ().getWidth (), 220);
		EXPECT_EQ (editor->findValue ("enableEdit"), editor->getEditSwitch ());
		EXPECT_EQ (editor->findValue ("undo"), editor->getUndoValue ());
		EXPECT_FALSE (editor->getUndoValue ()->isEnabled ());
		UValue* commands = editor->findValue ("commandMenu");
		ASSERT_NE (commands, nullptr);
		EXPECT_FALSE (commands->isEnabled ());
		editor->getEditSwitch ()->setValueAndNotify (1);
		EXPECT_TRUE (commands->isEnabled ());
		// A command chosen through the menu's value acts on the selection.
		select (*editor, root.get ());
		editor->answers = {u"Keys"};
		commands->setValueAndNotify (PPresetBankEditController::kNewFolderTag);
		EXPECT_EQ (root->countSubBanks (), 2);
		EXPECT_EQ (commands->getValue (), -1);
	}
	UIWizard::setCurrent (previous);
}
