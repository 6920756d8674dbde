#include "framework/preferences/gpreference.h"

#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/tree/gtree.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/upathselector.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/umodaldialog.h"
#include "ui/views/uview.h"
#include "ui/views/uviewtestsupport.h"
#include "storage/fattributes.h"
#include "storage/fnpath.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
struct PreferenceTest : ::testing::Test
{
	void SetUp () override { FDefaultPool::instance ().removeGroup ("PreferenceTest", 0); }
	void TearDown () override { FDefaultPool::instance ().removeGroup ("PreferenceTest", 0); }
	FDefaults* group () { return FDefaultPool::instance ().findGroup ("PreferenceTest", 0, true); }
	int32 stored (const char8* key)
	{
		int32 value = -1;
		return group ()->getInt (key, value) ? value : -1;
	}
};

// The program's setting a test preference mirrors, by tag.
int32 gPreferenceTestSetting = 0;
int32 gPreferenceTestApplied = 0;
void preferenceTestConverter (UValue* value, int32 direction)
{
	if (value->getTag () != 7)
		return;
	if (direction == 0)
		value->setValue (gPreferenceTestSetting);
	else
	{
		gPreferenceTestSetting = value->getValue ();
		gPreferenceTestApplied++;
	}
}
} // namespace

TEST (Preference, KeysNameThePreferenceInPresetsAndHelp)
{
	struct Case
	{
		const char8* section;
		const char8* key;
		bool defaultSection;
		const char8* fullKey;
		const char8* keyPath;
	};
	for (const Case& c : {Case {"GApplication", "Drag Delay", false, "GApplicationDrag Delay", "Preference/GApplication/Drag Delay"},
	                      Case {"Ignored", "Alone", true, "Alone", "Preference/Alone"},
	                      Case {"GApplication", "", false, nullptr, nullptr}})
	{
		GPreference preference ("Name");
		if (c.defaultSection)
		{
			preference.setKey (c.section, "Other");
			preference.setKeyInDefaultSection (c.key);
		}
		else
			preference.setKey (c.section, c.key);
		String fullKey ("untouched"), keyPath ("untouched");
		EXPECT_EQ (preference.getFullKey (fullKey), c.fullKey != nullptr) << c.key;
		EXPECT_EQ (preference.getKeyPath (keyPath), c.keyPath != nullptr) << c.key;
		EXPECT_EQ (fullKey, ConstString (c.fullKey ? c.fullKey : "untouched"));
		EXPECT_EQ (keyPath, ConstString (c.keyPath ? c.keyPath : "untouched"));
	}
}

TEST_F (PreferenceTest, TheWindowEditsACopyThatReachesTheProgramOnlyWhenApplied)
{
	gPreferenceTestSetting = 40;
	gPreferenceTestApplied = 0;
	auto preference = adoptPtr (new GPreferenceValue (GPreferenceValue::kNumberBox, u"Delay", preferenceTestConverter, 7,
	                                                  new UIntValue (0, 1000)));
	EXPECT_EQ (preference->getValue ()->getValue (), 40);
	EXPECT_EQ (preference->getDefaultValue ()->getValue (), 40);
	EXPECT_TRUE (preference->setKey ("PreferenceTest", "Delay"));
	EXPECT_EQ (stored ("Delay"), 40);

	// Edited and cancelled: the program never hears it.
	gPreferenceTestSetting = 55;
	UValue* editor = preference->createEditorValue ();
	EXPECT_EQ (editor->getValue (), 55) << "the window shows the program's current setting";
	editor->setValueAndNotify (90);
	preference->releaseView ();
	EXPECT_EQ (gPreferenceTestSetting, 55);
	EXPECT_EQ (gPreferenceTestApplied, 0);

	// Edited and applied; Defaults changes only the editor value.
	preference->createEditorValue ()->setValueAndNotify (90);
	preference->apply ();
	EXPECT_EQ (gPreferenceTestSetting, 90);
	preference->resetToDefault ();
	EXPECT_EQ (preference->getEditorValue ()->getValue (), 40);
	EXPECT_EQ (gPreferenceTestSetting, 90);
	EXPECT_EQ (preference->cycleValue (), -1) << "no command while the window edits it";
	preference->releaseView ();
	EXPECT_EQ (preference->getEditorValue (), nullptr);

	preference->save ();
	EXPECT_EQ (stored ("Delay"), 90);
	EXPECT_FALSE (preference->setKey ("PreferenceTest", "Delay")) << "a stored value is not written over";
}

TEST_F (PreferenceTest, StoredValuesAreCheckedBeforeTheyReachTheProgram)
{
	struct Case
	{
		int32 stored;
		int32 applied;
	};
	for (const Case& c : {Case {500, 500}, Case {-3, 0}, Case {INT32_MAX, 1000}, Case {INT32_MIN, 0}, Case {1000, 1000}})
	{
		gPreferenceTestSetting = 1;
		auto preference = adoptPtr (new GPreferenceValue (GPreferenceValue::kNumberBox, u"Delay", preferenceTestConverter,
		                                                  7, new UIntValue (0, 1000)));
		preference->setKey ("PreferenceTest", "Delay");
		group ()->setInt ("Delay", c.stored);
		preference->load ();
		EXPECT_EQ (gPreferenceTestSetting, c.applied) << c.stored;
		EXPECT_EQ (preference->getValue ()->getValue (), c.applied) << c.stored;
	}

	// Text is stored as text, an option menu as its index.
	auto text = adoptPtr (new GPreferenceValue (GPreferenceValue::kTextField, u"Name", nullptr));
	text->setKey ("PreferenceTest", "Name");
	EXPECT_EQ (ConstString (group ()->getStringValue ("Name")), ConstString ("Name"));
	group ()->setString ("Name", u"Stored");
	text->load ();
	EXPECT_EQ (static_cast<UStringValue*> (text->getValue ())->getText (), ConstString ("Stored"));
	auto menu = adoptPtr (new GPreferenceValue (GPreferenceValue::kOptionMenu, u"Mode", nullptr));
	menu->getValue ()->setValue (2);
	menu->setKey ("PreferenceTest", "Mode");
	EXPECT_EQ (stored ("Mode"), 2);
}

TEST_F (PreferenceTest, ABooleanMirrorsItsFlagThroughStoreLoadCommandsAndPresets)
{
	std::atomic<bool> flag {true};
	auto preference = adoptPtr (new GPrefBoolValue (u"Fresh", &flag));
	EXPECT_TRUE (preference->setKey ("PreferenceTest", "Fresh"));
	EXPECT_EQ (stored ("Fresh"), 1);
	group ()->setInt ("Fresh", 0);
	EXPECT_TRUE (flag.load ()) << "setting the key never takes the stored value";
	preference->load ();
	EXPECT_FALSE (flag.load ());

	EXPECT_EQ (preference->cycleValue (), 1);
	EXPECT_TRUE (flag.load ());
	EXPECT_EQ (preference->cycleValue (), 0) << "the maximum wraps to the minimum";
	EXPECT_FALSE (flag.load ());

	FAttributes attributes;
	flag = true;
	ASSERT_TRUE (preference->storeAttributes (attributes));
	flag = false;
	preference->loadAttributes (attributes);
	EXPECT_TRUE (flag.load ());

	// A preset loaded while the window shows the preference goes to the
	// window only.
	flag = false;
	preference->createEditorValue ();
	preference->loadAttributes (attributes);
	EXPECT_EQ (preference->getEditorValue ()->getValue (), 1);
	EXPECT_FALSE (flag.load ());
	preference->apply ();
	EXPECT_TRUE (flag.load ());
	preference->releaseView ();
	flag = false;
	preference->save ();
	EXPECT_EQ (stored ("Fresh"), 0);
}

namespace
{
int32 gFlagChanges = 0;
void countFlagChange ()
{
	gFlagChanges++;
}

// Counts what is asked to redraw.
template <class Base>
struct CountingWindow : Base
{
	using Base::Base;
	int32 invalidations = 0;
	bool invalidateRect (const URect& area) override
	{
		invalidations++;
		return Base::invalidateRect (area);
	}
};
} // namespace

TEST_F (PreferenceTest, ABooleanTellsARealChangeSoTheProgramRedrawsAtOnce)
{
	// A display setting changed in the preferences window must show at
	// once: the handler runs for each real change from the window or a
	// preset, never for loading or for the value it already had.
	std::atomic<bool> flag {false};
	gFlagChanges = 0;
	auto preference = adoptPtr (new GPrefBoolValue (u"Shown", &flag));
	preference->setChangeHandler (&countFlagChange);
	EXPECT_TRUE (preference->setKey ("PreferenceTest", "Shown"));
	group ()->setInt ("Shown", 1);
	preference->load ();
	EXPECT_TRUE (flag.load ());
	EXPECT_EQ (gFlagChanges, 0) << "loading draws nothing yet";

	preference->createEditorValue ();
	preference->getEditorValue ()->setValue (0);
	preference->apply ();
	EXPECT_FALSE (flag.load ());
	EXPECT_EQ (gFlagChanges, 1) << "the window's change";
	preference->apply ();
	EXPECT_EQ (gFlagChanges, 1) << "the same value again";
	preference->releaseView ();

	FAttributes attributes;
	attributes.setInt ("State", 1);
	preference->loadAttributes (attributes);
	EXPECT_TRUE (flag.load ());
	EXPECT_EQ (gFlagChanges, 2) << "a preset's change";
	EXPECT_EQ (preference->cycleValue (), 0);
	EXPECT_EQ (gFlagChanges, 3) << "a command's step";

	// The handler for settings any window shows: every open window but the
	// modal dialogs redraws (each test window kept besides the reference its
	// closing gives up).
	uitest::HeadlessScope scope;
	UController controller {1};
	auto window = sharePtr (new CountingWindow<uitest::TestWindow> (URect (0, 0, 200, 100)));
	auto dialog = sharePtr (new CountingWindow<UModalDialog> ());
	ASSERT_TRUE (window->open ());
	ASSERT_TRUE (dialog->open ());
	window->invalidations = dialog->invalidations = 0;
	invalidateOpenWindows ();
	EXPECT_GE (window->invalidations, 1);
	EXPECT_EQ (dialog->invalidations, 0);
	window->doClose ();
	dialog->doClose ();
}

TEST_F (PreferenceTest, TheManagerLoadsSavesAndAnswersPrefNames)
{
	EXPECT_EQ (GPreferenceManager::instance (), nullptr);
	auto manager = adoptPtr (new GPreferenceManager);
	std::atomic<bool> a {false}, b {false};
	auto first = adoptPtr (new GPrefBoolValue (u"A", &a));
	auto second = adoptPtr (new GPrefBoolValue (u"B", &b));
	first->setKey ("PreferenceTest", "A");
	second->setKey ("PreferenceTest", "B");
	manager->addPreference (first.get (), {String ("Audio"), String ("Plug-ins")});
	manager->addPreference (second.get (), {String ("Audio"), String (), String ("Meters")});
	manager->addPreference (nullptr, {String ("Ignored")});
	EXPECT_EQ (manager->countPreferences (), 2);
	EXPECT_EQ (manager->findPreference ("PreferenceTest", "B"), second.get ());
	EXPECT_EQ (manager->findPreference ("PreferenceTest", "C"), nullptr);
	ASSERT_EQ (manager->getCategories ().size (), 3u); // Audio, Audio/Plug-ins, Audio/Meters
	EXPECT_EQ (manager->getCategoryPath (second.get ()).size (), 2u);

	EXPECT_EQ (GPreferenceManager::findPrefValue ("pref:Audio:Meters:B"), nullptr) << "no manager installed";
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	struct Case
	{
		const char8* name;
		UValue* value;
	};
	for (const Case& c : {Case {"pref:Audio:Meters:B", second->getValue ()}, Case {"pref: Audio :: Plug-ins : A", first->getValue ()},
	                      Case {"pref:Audio:B", nullptr}, Case {"prefs:Audio:Meters:B", nullptr},
	                      Case {"pref:Audio:Meters", nullptr}})
		EXPECT_EQ (GPreferenceManager::findPrefValue (c.name), c.value) << c.name;
	IPtr<UValue> found = IPtr<UValue>::adopt (UIWizard::preferenceValueLookup () ("pref:Audio:Meters:B"));
	EXPECT_EQ (found.get (), second->getValue ()) << "the skins reach the preferences";

	b = true;
	manager->saveAll ();
	EXPECT_EQ (stored ("B"), 1);
	group ()->setInt ("A", 1);
	manager->loadAll ();
	EXPECT_TRUE (a.load ());
	GPreferenceManager::install (before);
}

TEST_F (PreferenceTest, APresetCarriesOnlyItsValueKeptInTheProgramsRange)
{
	// A preset's value form also holds a range: taken from outside, it
	// would redefine what the program accepts (mend).
	gPreferenceTestSetting = 1;
	auto preference = adoptPtr (
	    new GPreferenceValue (GPreferenceValue::kNumberBox, u"Delay", preferenceTestConverter, 7, new UIntValue (0, 1000)));
	FAttributes preset;
	auto wide = adoptPtr (new UIntValue (-100000, 100000));
	wide->setValue (50000);
	wide->storeAttributes (preset);
	preference->loadAttributes (preset);
	EXPECT_EQ (preference->getValue ()->getMin (), 0);
	EXPECT_EQ (preference->getValue ()->getMax (), 1000);
	EXPECT_EQ (gPreferenceTestSetting, 1000);
	// The same through the preferences window's editor value.
	UValue* editor = preference->createEditorValue ();
	wide->setValue (-5);
	FAttributes second;
	wide->storeAttributes (second);
	preference->loadAttributes (second);
	EXPECT_EQ (editor->getValue (), 0);
	EXPECT_EQ (editor->getMin (), 0);
	preference->releaseView ();
}

namespace {

/** A manager installed for the scope, with a command manager of its own
 * and the popup messages recorded. */
struct PreferenceManagerScope
{
	commandtest::ManagerScope commands;
	uitest::HeadlessScope headless;
	IPtr<GPreferenceManager> manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before;
	std::vector<std::u16string> popups;
	PreferenceManagerScope () : before (GPreferenceManager::install (manager.get ()))
	{
		uiServices ().showPopupMessage = [this] (const char16* text, int32) { popups.emplace_back (text); };
	}
	~PreferenceManagerScope ()
	{
		manager->setCommandsEnabled (false);
		GPreferenceManager::install (before);
	}
	/** Runs the preference command as the command manager would. */
	int32 interpret (const char8* name, const char16* title)
	{
		auto action = adoptPtr (new GAction ("Preferences", name));
		action->setTitle (title);
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return manager->handleMessage (message.get ());
	}
};

std::string treeTitles (GTreeEntry* folder)
{
	std::string out;
	for (GTreeEntry* child = folder->getFirstChild (); child; child = child->getNextSibling ())
	{
		String name (child->getName ());
		name.toMultiByte ();
		out += (out.empty () ? "" : " ") + std::string (name.text8 ());
	}
	return out;
}

} // namespace

TEST_F (PreferenceTest, TheManagerFilesPreferencesInASortedTreeOfFolders)
{
	PreferenceManagerScope scope;
	GPreferenceManager& manager = *scope.manager;
	const char16* audio[] = {u"Audio", nullptr};
	const char16* general[] = {u"General", nullptr};
	ASSERT_TRUE (manager.addPreference (new GPreference (u"Plain"), general));
	ASSERT_TRUE (manager.addPreference (new GPreferenceValue (GPreferenceValue::kNumberBox, u"Zoom", nullptr), audio));
	ASSERT_TRUE (manager.addPreference (new GPreference (u"Page"), audio, "b"));
	ASSERT_TRUE (manager.addPreference (new GPreferenceValue (GPreferenceValue::kCheckBox, u"Alpha", nullptr), audio));
	EXPECT_EQ (treeTitles (manager.getTree ()->getRoot ()), "Audio General") << "one folder entry each, sorted";
	EXPECT_EQ (manager.findPath (audio, false)->countChildren (), 3);
	const char16* zoom[] = {u"Audio", u"Zoom", nullptr};
	EXPECT_FALSE (manager.findPath (zoom, false)->isFolder ()) << "a value preference is a row of its page";
	const char16* page[] = {u"Audio", u"Page", nullptr};
	EXPECT_EQ (manager.findPreference (page)->getCategory (), String ("b"));
	const char16* below[] = {u"Audio", u"Page", u"Inner", nullptr};
	ASSERT_TRUE (manager.addPreference (new GPreference (u"Deep"), below));
	EXPECT_EQ (manager.findPath (page, false)->countChildren (), 1) << "a path element may name a preference";
	CmLinkedList found;
	EXPECT_TRUE (manager.collectPreferences (audio, found));
	EXPECT_EQ (found.size (), 3);
	EXPECT_EQ (manager.findPath (below, false)->getParentEntry (), manager.findPath (page, false));
	const char16* missing[] = {u"Nowhere", nullptr};
	EXPECT_EQ (manager.findPreference (missing), nullptr);
	EXPECT_EQ (manager.findPath (missing, false), nullptr) << "not created when not asked";
	auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("GPreferenceManager"));
	EXPECT_TRUE (made) << "made by name";
	EXPECT_TRUE (OneTimeProcedure::isRegistered (true, "GPreferenceValue", 50));
}

TEST_F (PreferenceTest, CheckBoxesAndOptionMenusBecomeCommandsThatStepThem)
{
	PreferenceManagerScope scope;
	GPreferenceManager& manager = *scope.manager;
	const char16* view[] = {u"View", nullptr};
	auto* unseen = new GPreferenceValue (GPreferenceValue::kCheckBox, u"Before", nullptr);
	manager.addPreference (unseen, view);
	manager.setCommandsEnabled (true);
	auto* grid = new GPreferenceValue (GPreferenceValue::kCheckBox, u"Grid", nullptr);
	auto* mode = new GPreferenceValue (GPreferenceValue::kOptionMenu, u"Mode", new UIntValue (0, 2));
	auto* zoom = new GPreferenceValue (GPreferenceValue::kNumberBox, u"Zoom", nullptr);
	auto* quiet = new GPreferenceValue (GPreferenceValue::kCheckBox, u"Quiet", nullptr);
	for (GPreferenceValue* preference : {grid, mode, zoom})
		manager.addPreference (preference, view);
	manager.addPreference (quiet, view, nullptr, true);
	GCommandManager& commands = scope.commands.manager;
	EXPECT_TRUE (commands.findCommand ("Preferences", "View - Grid"));
	EXPECT_TRUE (commands.findCommand ("Preferences", "View - Mode"));
	EXPECT_FALSE (commands.findCommand ("Preferences", "View - Zoom")) << "a number box never";
	EXPECT_FALSE (commands.findCommand ("Preferences", "View - Quiet")) << "asked for none";
	EXPECT_FALSE (commands.findCommand ("Preferences", "View - Before")) << "added while commands were off";

	EXPECT_EQ (scope.interpret ("View - Grid", u"View - Grid"), 1);
	EXPECT_EQ (grid->getValue ()->getValue (), 1);
	EXPECT_EQ (scope.popups.back (), u"Activated: View - Grid");
	EXPECT_EQ (scope.interpret ("View - Grid", u"View - Grid"), 1);
	EXPECT_EQ (scope.popups.back (), u"Deactivated: View - Grid");
	for (int32 expected : {1, 2, 0})
	{
		scope.interpret ("View - Mode", u"View - Mode");
		EXPECT_EQ (mode->getValue ()->getValue (), expected) << "steps and wraps";
	}
	EXPECT_EQ (scope.popups.back (), u"View - Mode: 0");

	grid->createEditorValue ();
	const size_t shown = scope.popups.size ();
	EXPECT_EQ (scope.interpret ("View - Grid", u"View - Grid"), 1);
	EXPECT_EQ (grid->getValue ()->getValue (), 0) << "the window edits it: nothing";
	EXPECT_EQ (scope.popups.size (), shown) << "and no message";
	grid->releaseView ();

	EXPECT_EQ (scope.interpret ("View - Nothing", u"View - Nothing"), 0) << "left to others";
	EXPECT_EQ (scope.popups.back (), u"Changed: View - Nothing");
	auto ask = adoptPtr (new FMessage ("CanInterpret"));
	auto other = adoptPtr (new GAction ("Edit", "Undo"));
	ask->setObject ("Action", other.get (), false);
	EXPECT_EQ (manager.handleMessage (ask.get ()), 0) << "another category";
}

TEST_F (PreferenceTest, PresetsStoreEveryKeyedPreferenceOrOnlyTheMarkedRows)
{
	PreferenceManagerScope scope;
	GPreferenceManager& manager = *scope.manager;
	const char16* audio[] = {u"Audio", nullptr};
	const char16* inner[] = {u"Audio", u"Inner", nullptr};
	const char16* video[] = {u"Video", nullptr};
	auto add = [&] (const char16* name, const char8* key, const char16* const* path) {
		auto* preference = new GPreferenceValue (GPreferenceValue::kNumberBox, name, new UIntValue (0, 100));
		preference->setKeyInDefaultSection (key);
		manager.addPreference (preference, path);
		return preference;
	};
	GPreferenceValue* a = add (u"A", "a", audio);
	GPreferenceValue* b = add (u"B", "b", inner);
	GPreferenceValue* c = add (u"C", "c", video);
	a->getValue ()->setValue (10);
	b->getValue ()->setValue (20);
	c->getValue ()->setValue (30);

	FAttributes all;
	ASSERT_TRUE (manager.storeAttributes (all));
	for (GPreferenceValue* preference : {a, b, c})
		preference->getValue ()->setValue (0);
	ASSERT_TRUE (manager.loadAttributes (all));
	EXPECT_EQ (a->getValue ()->getValue () + b->getValue ()->getValue () + c->getValue ()->getValue (), 60);
	EXPECT_TRUE (a->isTouched ());

	// A marked folder gives its direct children; its sub-folder only when
	// marked itself.
	manager.setStoreMarkedOnly (true);
	manager.findPath (audio, false)->setFlag (GTreeEntry::kMarked, true);
	FAttributes marked;
	manager.storeAttributes (marked);
	for (GPreferenceValue* preference : {a, b, c})
		preference->getValue ()->setValue (0);
	manager.loadAttributes (marked);
	EXPECT_EQ (a->getValue ()->getValue (), 10);
	EXPECT_EQ (b->getValue ()->getValue (), 0);
	EXPECT_EQ (c->getValue ()->getValue (), 0);
}

TEST_F (PreferenceTest, ChoicesOfTheUserInterfaceBecomeOptionMenus)
{
	PreferenceManagerScope scope;
	ASSERT_TRUE (uiServices ().addChoicePreference) << "the installed manager answers the seam";
	int32 program = 2;
	int32 applied = -1;
	auto value = adoptPtr (new UIntValue (0, 3)); // the caller's: the preference holds its own
	const char16* general[] = {u"General", nullptr};
	uiServices ().addChoicePreference (value.get (), u"Language", general, "a language", [&] (CmObject* object, bool apply) {
		auto* choice = static_cast<UValue*> (object);
		if (apply)
			applied = choice->getValue ();
		else
			choice->setValue (program);
	});
	const char16* path[] = {u"General", u"Language", nullptr};
	auto* preference = FCast<GPreferenceValue> (scope.manager->findPreference (path));
	ASSERT_TRUE (preference);
	EXPECT_EQ (preference->getType (), GPreferenceValue::kOptionMenu);
	EXPECT_EQ (preference->getValue ()->getValue (), 2) << "read from the program";
	EXPECT_EQ (preference->getDefaultValue ()->getValue (), 2);
	preference->createEditorValue ()->setValue (1);
	preference->apply ();
	EXPECT_EQ (applied, 1);
	preference->releaseView ();
	IPtr<UValue> found = IPtr<UValue>::adopt (UIWizard::preferenceValueLookup () ("pref:General:Language"));
	EXPECT_EQ (found.get (), preference->getValue ());
	GPreferenceManager::install (nullptr);
	EXPECT_FALSE (uiServices ().addChoicePreference) << "no manager, no seam";
	GPreferenceManager::install (scope.manager.get ());
}

TEST_F (PreferenceTest, APathPreferenceKeepsItsDefaultAndStoresThePathItself)
{
	auto program = adoptPtr (new FNPath (u"/work/first", FNPath::kFolder));
	auto preference = adoptPtr (new GPathPreference (u"Folder", program.get ()));
	EXPECT_FALSE (preference->setKey ("PreferenceTest", "Folder")) << "nothing stored yet: it stores";
	*program = FNPath (u"/work/second", FNPath::kFolder);
	EXPECT_TRUE (preference->setKey ("PreferenceTest", "Folder")) << "a stored path is left as it is";
	preference->load ();
	EXPECT_TRUE (program->isEqual (preference->getDefaultPath ())) << "the stored first path came back";
	*program = FNPath (u"/work/third", FNPath::kFolder);
	preference->save ();
	preference->resetToDefault ();
	EXPECT_TRUE (program->isEqual (preference->getDefaultPath ())) << "the default at once";
	preference->load ();
	FAttributes preset;
	ASSERT_TRUE (preference->storeAttributes (preset));
	preference->resetToDefault ();
	ASSERT_TRUE (preference->loadAttributes (preset));
	auto third = adoptPtr (new FNPath (u"/work/third", FNPath::kFolder));
	EXPECT_TRUE (program->isEqual (third.get ())) << "saved, loaded and carried by a preset";
}

TEST_F (PreferenceTest, APathPreferenceEditsACopyInItsSelectorUntilApplied)
{
	uitest::HeadlessScope scope;
	auto program = adoptPtr (new FNPath (u"/work/first", FNPath::kFolder));
	auto preference = adoptPtr (new GPathPreference (u"Folder", program.get ()));
	auto view = IPtr<UView>::adopt (preference->createView (URect (0, 0, 400, 20)));
	auto* selector = preference->getView ();
	ASSERT_TRUE (selector);
	EXPECT_EQ (view.get (), static_cast<UView*> (selector));
	EXPECT_TRUE (selector->isFolderMode ());
	EXPECT_EQ (view->getFrame ().getWidth (), 400);
	EXPECT_TRUE (selector->getPath ()->isEqual (program.get ()));
	EXPECT_NE (selector->getPath (), program.get ()) << "the selector edits a copy";

	*selector->getPath () = FNPath (u"/work/second", FNPath::kFolder);
	auto second = adoptPtr (new FNPath (u"/work/second", FNPath::kFolder));
	FAttributes preset;
	ASSERT_TRUE (preference->storeAttributes (preset));
	EXPECT_TRUE (program->isEqual (preference->getDefaultPath ())) << "not yet applied";
	preference->apply ();
	EXPECT_TRUE (program->isEqual (second.get ()));

	ASSERT_TRUE (preference->loadAttributes (preset));
	EXPECT_TRUE (selector->getPath ()->isEqual (program.get ()));
	preference->resetToDefault ();
	EXPECT_TRUE (program->isEqual (preference->getDefaultPath ())) << "the default at once";
	EXPECT_TRUE (selector->getPath ()->isEqual (preference->getDefaultPath ())) << "and in the selector";
	preference->releaseView ();
	EXPECT_FALSE (preference->getView ());
	preference->apply ();
	EXPECT_TRUE (program->isEqual (preference->getDefaultPath ())) << "no selector, nothing to apply";
}

TEST_F (PreferenceTest, EachTypeShowsItsRowOnTheEditorValue)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		int32 type;
		const char8* viewClass; // null: any view (scheme controls)
	} cases[] = {
	    {GPreferenceValue::kCheckBox, nullptr},         {GPreferenceValue::kTextField, "UTextEdit"},
	    {GPreferenceValue::kOptionMenu, "UOptionMenu"}, {GPreferenceValue::kNumberBox, "UValueBox"},
	    {GPreferenceValue::kSlider, "UView"},           {GPreferenceValue::kFramedSlider, "UFrame"},
	    {GPreferenceValue::kPushButton, nullptr},       {GPreferenceValue::kPassword, "UPasswordDisplay"},
	};
	for (const Case& c : cases)
	{
		auto preference = adoptPtr (new GPreferenceValue (c.type, u"Row", nullptr));
		preference->setUnit (u"ms");
		auto view = IPtr<UView>::adopt (preference->createView (URect (0, 0, 400, 20)));
		ASSERT_TRUE (view) << c.type;
		if (c.viewClass)
		{
			EXPECT_TRUE (view->isA (c.viewClass)) << c.type << " " << view->getClassName ();
		}
		EXPECT_TRUE (preference->getEditorValue ()) << "the row edits the editor value";
		preference->releaseView ();
		EXPECT_FALSE (preference->getEditorValue ());
	}
	auto wrong = adoptPtr (new GPreferenceValue (9, u"Row", nullptr));
	EXPECT_EQ (wrong->createView (URect (0, 0, 400, 20)), nullptr) << "a type outside 0..7 has no row";
	std::atomic<bool> flag {true};
	auto check = adoptPtr (new GPrefBoolValue (u"Flag", &flag));
	auto row = IPtr<UView>::adopt (check->createView (URect (0, 0, 400, 20)));
	EXPECT_EQ (check->getEditorValue ()->getValue (), 1) << "the bool first";
	check->releaseView ();
}
