#include "framework/commands/gcommandinformer.h"

#include "core/iptr.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/commands/gmacrocommand.h"
#include "framework/commands/ukeycodeedit.h"
#include "framework/tree/gtree.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucolumnlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct InformerTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	commandtest::ManagerScope scope;
	GCommandManager& manager = scope.manager;

	void SetUp () override
	{
		manager.addCommand ("Edit", "Copy", nullptr, UKeyCode (u'c', 0, kCommandModifier));
		manager.addKey ("Edit", "Copy", UKeyCode (0, kVKeyF1 + 1));
		manager.addCommand ("Edit", "Paste", nullptr);
		manager.addCommand ("Zoom", "Zoom In", nullptr);
		manager.addCommand ("Zoom", "Zoom Out", nullptr);
	}

	/** The entry titles below the root in walk order, indented by depth. */
	static std::vector<std::string> titles (GTree& tree)
	{
		tree.expandAll (true);
		std::vector<std::string> out;
		GTreeIterator walk (tree.getRoot (), GTreeIterator::kAll);
		while (GTreeEntry* entry = walk.next ())
		{
			int32 depth = 0;
			for (GTreeEntry* up = entry->getParentEntry (); up && up != tree.getRoot (); up = up->getParentEntry ())
				depth++;
			out.push_back (std::string (depth * 2, ' ') +
			               String (tree.getInformer ()->getObjectName (entry->getObject ())).text8 ());
		}
		return out;
	}
};

} // namespace

// The key filter leaves out a category whose commands all lack keys and
// the commands without keys; the Keys column joins a command's keys.
TEST_F (InformerTest, CommandTreeListsCategoriesAndTheirKeys)
{
	auto tree = adoptPtr (new GTree (nullptr, &manager, 0));
	auto all = adoptPtr (new GCommandInformer (tree.get (), manager, 5, false));
	EXPECT_EQ (titles (*tree), (std::vector<std::string>{"Edit", "  Copy", "  Paste", "Zoom", "  Zoom In", "  Zoom Out"}));

	auto keyed = adoptPtr (new GTree (nullptr, &manager, 0));
	auto filtered = adoptPtr (new GCommandInformer (keyed.get (), manager, 5, true));
	EXPECT_EQ (titles (*keyed), (std::vector<std::string>{"Edit", "  Copy"}));

	String keys;
	GCommandInformer::keysText (manager, *manager.findCommand ("Edit", "Copy"), keys);
	String command, f2;
	UKeyCode (u'c', 0, kCommandModifier).toString (command, true);
	UKeyCode (0, kVKeyF1 + 1).toString (f2, true);
	EXPECT_EQ (std::string (keys.text8 ()), std::string (command.text8 ()) + "; " + f2.text8 ());

	UColumnList columns;
	all->setupColumns (nullptr, columns, false);
	EXPECT_EQ (columns.count (), 3);
	all->setFlags (all->getFlags () | GCommandInformer::kHideStoreColumn);
	all->setupColumns (nullptr, columns, false);
	EXPECT_EQ (columns.count (), 2) << "the Store column hidden";
	EXPECT_EQ (columns.getVisibleColumn (1)->getWidth (), GCommandInformer::kKeysWidthAlone)
	    << "the Keys column takes the width the Store column left";
}

// A Keys text its cell cuts is the cell's tip, whole; one that fits, the
// commands' names and the categories have none.
TEST_F (InformerTest, AKeysTextTheCellCutsIsItsTip)
{
	auto tree = adoptPtr (new GTree (nullptr, &manager, 0));
	auto informer = adoptPtr (new GCommandInformer (tree.get (), manager, 5, false));
	EXPECT_TRUE (informer->hasCellTooltips ());
	tree->expandAll (true);
	GTreeEntry* copy = nullptr;
	GTreeEntry* edit = nullptr;
	GTreeIterator walk (tree->getRoot (), GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
	{
		if (entry->getObject () == manager.findCommand ("Edit", "Copy"))
			copy = entry;
		if (entry->getObject () == manager.findCategory ("Edit"))
			edit = entry;
	}
	ASSERT_TRUE (copy && edit);
	String keys, tip;
	GCommandInformer::keysText (manager, *manager.findCommand ("Edit", "Copy"), keys);
	ASSERT_TRUE (informer->getCellTooltip (copy, 1, 20, tip));
	EXPECT_EQ (tip, keys);
	if (informer->getFont ())
	{
		EXPECT_FALSE (informer->getCellTooltip (copy, 1, 2000, tip)) << "it fits";
	}
	EXPECT_FALSE (informer->getCellTooltip (copy, 0, 20, tip));
	EXPECT_FALSE (informer->getCellTooltip (edit, 1, 20, tip));
}

// A command that can never run, which the menus grey, says so in its row of
// the Keys column after its keys; one refused only for now, one nobody
// answers (no window open for it) or one that can run shows its keys alone.
TEST_F (InformerTest, KeysColumnTellsOfACommandThatIsRefused)
{
	String copyKeys;
	GCommandInformer::keysText (manager, *manager.findCommand ("Edit", "Copy"), copyKeys);
	commandtest::Receiver handler (nullptr, "h");
	manager.addHandler (&handler);
	struct Case
	{
		int32 answer;
		const char8* name;
		bool refused;
		std::string text;
	};
	const Case cases[] = {
	    {GCommand::kNeverAvailable, "Copy", true, std::string (copyKeys.text8 ()) + "; Not available"},
	    {GCommand::kNeverAvailable, "Paste", true, "Not available"},
	    {-1, "Paste", false, ""},
	    {0, "Copy", false, copyKeys.text8 ()},
	    {1, "Paste", false, ""},
	};
	for (const Case& c : cases)
	{
		handler.canAnswer = c.answer;
		String text;
		EXPECT_EQ (GCommandInformer::keysColumnText (manager, *manager.findCommand ("Edit", c.name), text), c.refused)
		    << c.name << " " << c.answer;
		EXPECT_EQ (std::string (text.text8 ()), c.text) << c.name << " " << c.answer;
	}
	manager.removeHandler (&handler);
}

// A Store click marks the category and its commands; with a modifier held
// it marks the whole tree.
TEST_F (InformerTest, StoreColumnMarksBelowOrTheWholeTree)
{
	auto tree = adoptPtr (new GTree (nullptr, &manager, 0));
	auto informer = adoptPtr (new GCommandInformer (tree.get (), manager, 5, false));
	tree->expandAll (true);
	GTreeEntry* edit = tree->findEntry (manager.findCategory ("Edit"));
	GTreeEntry* zoomIn = tree->findEntry (manager.findCommand ("Zoom", "Zoom In"));
	ASSERT_TRUE (edit && zoomIn);
	EXPECT_FALSE (informer->editCell (edit, URect (), 1, nullptr, 0)) << "only the Store column reacts";
	EXPECT_TRUE (informer->editCell (edit, URect (), 2, nullptr, 0));
	EXPECT_TRUE (tree->findEntry (manager.findCommand ("Edit", "Paste"))->testFlag (GTreeEntry::kMarked));
	EXPECT_FALSE (zoomIn->testFlag (GTreeEntry::kMarked));
	UController controller (1);
	controller.setModifiers (kShiftModifier);
	informer->editCell (zoomIn, URect (), 2, nullptr, 0);
	controller.setModifiers (0);
	GTreeIterator walk (tree->getRoot (), GTreeIterator::kAll);
	int32 marked = 0;
	while (GTreeEntry* entry = walk.next ())
		marked += entry->testFlag (GTreeEntry::kMarked) ? 1 : 0;
	EXPECT_EQ (marked, 6) << "with a modifier the whole tree follows the clicked command";
	informer->editCell (zoomIn, URect (), 2, nullptr, 0);
	EXPECT_FALSE (zoomIn->testFlag (GTreeEntry::kMarked));
	EXPECT_TRUE (edit->testFlag (GTreeEntry::kMarked)) << "without one only the entries below follow";
}

// Macros list their steps, titled with the step's category; a rename to
// another macro's name is refused with the alert, to its own name accepted,
// to an empty one refused; a renamed macro keeps its keys.
TEST_F (InformerTest, MacroTreeRenamesUniquelyAndKeepsKeys)
{
	manager.setMacrosEnabled (true);
	GMacroCommand* tidy = manager.createMacro ("Tidy", u"Tidy");
	GMacroCommand* clean = manager.createMacro ("Clean", u"Clean");
	tidy->appendCommand (manager.findCommand ("Edit", "Copy"));
	tidy->appendCommand (clean);
	manager.addKey ("Macro", "Tidy", UKeyCode (0, kVKeyF1 + 5));
	auto tree = adoptPtr (new GTree (nullptr, &manager, 0));
	auto informer = adoptPtr (new GMacroCommandInformer (tree.get (), manager, 4, nullptr));
	EXPECT_EQ (titles (*tree), (std::vector<std::string>{"Tidy", "  Edit - Copy", "  Clean", "Clean"}))
	    << "a macro inside a macro does not unfold";

	std::vector<std::string> alerts;
	uiServices ().runAlert = [&] (const char16* message, int32, const char16*, const char16*) {
		alerts.push_back (String (message).text8 ());
		return 0;
	};
	GTreeEntry* entry = tree->findEntry (tidy);
	EXPECT_FALSE (informer->renameObject (entry, u"Clean"));
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_NE (alerts[0].find ("already used by another macro"), std::string::npos);
	EXPECT_STREQ (tidy->getName ().text8 (), "Tidy");
	EXPECT_TRUE (informer->renameObject (entry, u"Tidy"));
	EXPECT_TRUE (informer->renameObject (entry, u"Sweep"));
	EXPECT_STREQ (tidy->getName ().text8 (), "Sweep");
	EXPECT_EQ (manager.findCommand ("Macro", "Sweep"), tidy);
	EXPECT_TRUE (manager.hasKeyCommand ("Macro", "Sweep")) << "the key moved with the name";
	EXPECT_FALSE (manager.hasKeyCommand ("Macro", "Tidy"));
	EXPECT_FALSE (informer->renameObject (entry, u"")) << "an empty name is refused, not reported as done";
	EXPECT_STREQ (tidy->getName ().text8 (), "Sweep");
	EXPECT_FALSE (informer->renameObject (tree->findEntry (manager.findCommand ("Edit", "Copy")), u"X"))
	    << "only macros are renamed";

	// A name the 8-bit code page does not hold (CJK, an emoji) is taken, its
	// bytes UTF-8 (through 8 bits it was empty and the rename refused), and
	// read back from the stored macros as it was typed.
	const char8* choirName = "\xE5\x90\x88\xE5\x94\xB1 \xF0\x9F\x8E\xA4";
	EXPECT_TRUE (informer->renameObject (entry, u"\u5408\u5531 \U0001F3A4"));
	EXPECT_EQ (manager.findCommand ("Macro", choirName), tidy);
	EXPECT_EQ (std::u16string (tidy->getTitle ().text16 ()), u"\u5408\u5531 \U0001F3A4");
	EXPECT_TRUE (manager.hasKeyCommand ("Macro", choirName));
	FAttributes form;
	ASSERT_TRUE (manager.storeAttributes (form));
	commandtest::ManagerScope other;
	other.manager.setMacrosEnabled (true);
	ASSERT_TRUE (other.manager.loadAttributes (form));
	GCommand* read = other.manager.findCommand ("Macro", choirName);
	ASSERT_NE (read, nullptr);
	EXPECT_EQ (std::u16string (read->getTitle ().text16 ()), u"\u5408\u5531 \U0001F3A4");
}

// The key input records keys the editor can bind and passes on the ones
// that move the focus or are no key.
TEST (KeyCodeEdit, RecordsKeysAndPassesFocusAndModifierKeys)
{
	uitest::HeadlessScope headless;
	auto edit = adoptPtr (new UKeyCodeEdit (URect (0, 0, 100, 20), 1));
	EXPECT_TRUE (edit->wantsFocus ());
	struct Case
	{
		UKeyCode key;
		bool taken;
	};
	const Case cases[] = {
	    {UKeyCode (0, kVKeyShift), false},
	    {UKeyCode (0, kVKeyCommand, kShiftModifier), false},
	    {UKeyCode (0, kVKeyTab), false},
	    {UKeyCode (0, kVKeyTab, kShiftModifier), false},
	    {UKeyCode (0, kVKeyPageUp), false},
	    {UKeyCode (0, kVKeyPageDown), false},
	    {UKeyCode (0, kVKeyF1), false},
	    {UKeyCode (0, kVKeyTab, kCommandModifier), true},
	    {UKeyCode (0, kVKeyF1, kCommandModifier), true},
	    {UKeyCode (0, kVKeyF1 + 1), true},
	};
	for (const Case& test : cases)
	{
		edit->setRecordedKey (UKeyCode (u'Q', 0, kControlModifier));
		EXPECT_EQ (edit->onKeyDown (test.key), test.taken) << test.key.toInt ();
		EXPECT_EQ (edit->getRecordedKey () == test.key, test.taken) << test.key.toInt ();
	}
	int32 heard = 0;
	struct Listener : CmObject
	{
		int32* count;
		explicit Listener (int32* c) : count (c) {}
		void updateFrom (CmObject*, int32) override { ++*count; }
	} listener (&heard);
	edit->addDependent (&listener);
	EXPECT_TRUE (edit->onKeyDown (UKeyCode (u'x', 0, kCommandModifier | kShiftModifier)));
	edit->removeDependent (&listener);
	EXPECT_EQ (heard, 1);
	EXPECT_EQ (edit->getRecordedKey ().character, u'X');
	EXPECT_EQ (edit->getRecordedKey ().modifiers, kCommandModifier | kShiftModifier);
	String shown, expected;
	edit->getText (shown);
	UKeyCode (u'X', 0, kCommandModifier | kShiftModifier).toString (expected, true);
	EXPECT_STREQ (shown.text8 (), expected.text8 ());
}
