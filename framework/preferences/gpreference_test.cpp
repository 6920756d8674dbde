#include "framework/preferences/gpreference.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/skins/uiwizard.h"
#include "ui/values/uintvalue.h"
#include "ui/values/ustringvalue.h"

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
