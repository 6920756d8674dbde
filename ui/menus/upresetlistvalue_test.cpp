#include "ui/menus/upresetlistvalue.h"

#include "components/fpresetpool.h"

#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/upresetoptionmenu.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/menus/upresettestsupport.h"

#include "components/applicationservices.h"
#include "components/fpresetlist.h"
#include "core/fstring.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"

#include "vdtest/tellinghost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

/** An object with one setting, preset by its attributes or by copies. */
class PresetLevel : public CmObject
{
public:
	DECLARE_CMCLASS (PresetLevel, CmObject)
	explicit PresetLevel (int32 level = 0) : level (level) {}
	int32 level;
	int32 changes = 0;
	bool isEqual (const CmObject* other) const override
	{
		auto* same = dynamic_cast<const PresetLevel*> (other);
		return same && same->level == level;
	}
	bool storeAttributes (FAttributes& attributes) override
	{
		if (level < 0)
			return false; // a state that cannot be stored
		attributes.setInt ("Level", level);
		return true;
	}
	bool loadAttributes (FAttributes& attributes) override
	{
		level = -1;
		attributes.getInt32 ("Level", level);
		return true;
	}
	void notifyChanged (int32 message) override
	{
		changes++;
		CmObject::notifyChanged (message);
	}
};
DEFINE_FCLASS (PresetLevel, &CmObject::metaClass, 1);

/** Counts the change messages a value sends. */
struct PresetChangeCounter : CmObject
{
	int32 heard = 0;
	void updateFrom (CmObject*, int32 message) override
	{
		if (message == 1)
			heard++;
	}
};

/** Records the entries it performs. */
struct PresetRecordingHook : FObject, IPresetValueHook
{
	std::vector<int32>* performed;
	explicit PresetRecordingHook (std::vector<int32>* performed) : performed (performed) {}
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	int32 countEntries () override { return 3; }
	const char16* getEntryTitle (int32 index) override { return index == 0 ? u"First" : u"Other"; }
	void performEntry (int32 index, UPresetListValue&) override { performed->push_back (index); }
};

/** Names new presets from a queue, refusing when it is empty. */
struct PresetQueuedNames : IPresetNameCallback
{
	std::vector<std::u16string> names;
	bool getNewPresetName (UPresetListValue&, String& name) override
	{
		if (names.empty ())
			return false;
		name.assign (names.front ().c_str ());
		names.erase (names.begin ());
		return true;
	}
};

class PresetValueTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	uitest::PresetAlertScope alerts;
	std::vector<int32>& answers = uitest::PresetAlertScope::answers;
	std::vector<std::string>& asked = uitest::PresetAlertScope::asked;
	std::function<void ()>& onAlert = uitest::PresetAlertScope::onAlert;
	IPtr<FPresetList> list = adoptPtr (new FPresetList (u"Test Presets"));

	static void add (FPresetList& into, const char16* name, int32 level, bool writable = true)
	{
		uitest::addLevelPreset (into, name, level, writable);
	}
	void typeIntoNextDialog (const std::string& text) { uitest::typeIntoNextDialog (scope, text); }
	static std::vector<std::string> names (FPresetList& of) { return uitest::presetNames (of); }
	static std::string shown (UValue& value)
	{
		String text;
		value.toString (text);
		return text.text8 ();
	}
};

} // namespace

// Presets are numbered across the list and its sub-lists breadth first; a
// sub-list's preset shows the sub-list's name before its own unless the
// value says otherwise; an empty name shows its number.
TEST_F (PresetValueTest, FlatIndexAcrossSubListsAndDisplayTexts)
{
	add (*list, u"Warm", 1);
	add (*list, u"Cold", 2);
	FPresetList* drums = list->newSubList (u"Drums");
	FPresetList* keys = list->newSubList (u"Keys");
	add (*drums, u"Kick", 3);
	add (*keys, u"Piano", 4);
	add (*keys, u"", 5);
	FPresetList* deep = drums->newSubList (u"Deep");
	add (*deep, u"Sub", 6);

	PresetLevel object;
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));
	EXPECT_EQ (value->countPresets (), 6);
	EXPECT_EQ (value->getMax (), 5);
	EXPECT_EQ (value->getMin (), -1);
	struct Case
	{
		int32 index;
		int32 options;
		const char8* text;
		int32 level;
	} cases[] = {
	    {-1, 0, "-", 0},
	    {1, 0, "Cold", 2},
	    {2, 0, "Drums - Kick", 3},
	    {2, UPresetListValue::kNoFolderPrefix, "Kick", 3},
	    {3, 0, "Keys - Piano", 4},
	    {4, UPresetListValue::kNoFolderPrefix, "Preset 5", 5},
	    {5, 0, "Deep - Sub", 6},
	};
	for (const Case& c : cases)
	{
		object.level = 0;
		value->setOptions (c.options);
		value->setValue (c.index);
		EXPECT_EQ (shown (*value), c.text) << c.index;
		EXPECT_EQ (object.level, c.level) << c.index;
	}
	FPresetList* sub = nullptr;
	int32 position = -1;
	EXPECT_TRUE (value->resolve (5, sub, position));
	EXPECT_EQ (sub, deep);
	EXPECT_EQ (position, 0);
	EXPECT_FALSE (value->resolve (6, sub, position));
	EXPECT_EQ (value->offsetOf (keys), 3);

	value->fromString (u"Piano");
	EXPECT_EQ (value->getValue (), 3);
	value->fromString (u"piano");
	EXPECT_EQ (value->getValue (), -1);
}

// Hooks' entries follow the presets, a separator position before each
// block; choosing an entry performs it and keeps the current preset, and
// choosing the current preset again applies it without a change message.
TEST_F (PresetValueTest, HookEntriesAndChoosingTheCurrentPresetAgain)
{
	for (int32 i = 0; i < 5; i++)
		add (*list, String ().format ("P%d", i).text16 (), 10 + i);
	PresetLevel object;
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));
	std::vector<int32> performed;
	value->addHook (new PresetRecordingHook (&performed));
	value->setImmediateChanges (true);
	PresetChangeCounter counter;
	value->addDependent (&counter);

	EXPECT_EQ (value->getMax (), 8);
	value->setValue (2);
	EXPECT_EQ (counter.heard, 1);
	value->setValue (6);
	value->setValue (8);
	value->setValue (5); // the separator does nothing
	EXPECT_EQ (performed, (std::vector<int32> {0, 2}));
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_EQ (counter.heard, 1);

	object.level = 0;
	value->setValue (2);
	EXPECT_EQ (object.level, 12);
	EXPECT_EQ (object.changes, 2); // applied twice, each announced by the object
	EXPECT_EQ (counter.heard, 1);

	value->setValue (99); // clamped to the last entry
	EXPECT_EQ (performed.back (), 2);

	// The menu: presets by flat index, the current one checked, then the
	// hook's block after a separator.
	auto menu = adoptPtr (value->buildPresetMenu ());
	ASSERT_EQ (menu->countItems (), 9);
	EXPECT_TRUE (menu->getItem (2)->isChecked ());
	EXPECT_FALSE (menu->getItem (1)->isChecked ());
	EXPECT_EQ (String (menu->getItem (5)->getTitle ()), String (UMenu::kSeparatorTitle));
	EXPECT_EQ (menu->getItem (6)->getTag (), 6);
	EXPECT_EQ (menu->getItem (8)->getTag (), 8);

	// Updates off: the index is only stored, and the minimum is 0.
	value->enableUpdates (false);
	EXPECT_EQ (value->getMin (), 0);
	object.level = 0;
	value->setValue (4);
	EXPECT_EQ (object.level, 0);
	EXPECT_EQ (value->getValue (), 4);
	value->enableUpdates (true);
	value->removeDependent (&counter);
}

// Sub-lists become submenus: breadth first with their items numbered by
// the flat index, or depth first where they stand in the folder menu.
TEST_F (PresetValueTest, PresetMenusWithSubLists)
{
	add (*list, u"A", 1);
	FPresetList* sub = list->newSubList (u"Sub");
	add (*sub, u"B", 2);
	add (*sub, u"C", 3);
	PresetLevel object;
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));
	value->setValue (2);
	for (int32 options : {0, int32 (UPresetListValue::kFolderMenu)})
	{
		value->setOptions (options);
		auto menu = adoptPtr (value->buildPresetMenu ());
		std::vector<std::string> top;
		UMenu* subMenu = nullptr;
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			top.push_back (String (item->getTitle ()).text8 ());
			if (item->getSubMenu ())
				subMenu = item->getSubMenu ();
		}
		ASSERT_NE (subMenu, nullptr);
		ASSERT_EQ (subMenu->countItems (), 2);
		EXPECT_EQ (subMenu->getItem (0)->getTag (), 1) << options;
		EXPECT_TRUE (subMenu->getItem (1)->isChecked ()) << options;
		// Breadth first puts the submenu before the level's presets; the
		// folder menu keeps the list's own order (presets sort before lists).
		EXPECT_EQ (top, (std::vector<std::string> {options ? "A" : "Sub", options ? "Sub" : "A"}));
	}
}

// Storing asks for a name; an equal writable name asks to overwrite, an
// equal read-only one says it cannot be and asks again on "OK".
TEST_F (PresetValueTest, StoringNamesOverwritingAndReadOnlyNames)
{
	add (*list, u"Fixed", 1, false);
	add (*list, u"Mine", 2);
	PresetLevel object (7);
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));

	// "Overwrite" replaces it at its place; "Cancel" stores nothing.
	answers = {2};
	EXPECT_FALSE (value->storePreset (nullptr, u"Mine"));
	answers = {1};
	ASSERT_TRUE (value->storePreset (nullptr, u"Mine"));
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Mine"}));
	EXPECT_EQ (value->getValue (), 1);
	object.level = 0;
	value->setValue (1);
	EXPECT_EQ (object.level, 7);
	ASSERT_EQ (asked.size (), 2u);
	EXPECT_EQ (asked[0], "There already is a preset named\n\"Mine\"!\nDo you want to overwrite it?");

	// The read-only name: "OK" asks again (here for "Other"), "Cancel" stops.
	asked.clear ();
	value->setValue (-1);
	typeIntoNextDialog ("Fixed");
	answers = {1};
	onAlert = [this] () { typeIntoNextDialog ("Other"); };
	ASSERT_TRUE (value->storePreset ());
	onAlert = nullptr;
	EXPECT_EQ (asked, (std::vector<std::string> {
	                      "There already is a preset named\n\"Fixed\"!\nIt is read only. You cannot overwrite it!"}));
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Mine", "Other"}));
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_TRUE (value->isPresetWritable ());

	typeIntoNextDialog ("Fixed");
	answers = {2};
	EXPECT_FALSE (value->storePreset ());
	EXPECT_EQ (list->countPresets (false), 3);

	// An object that cannot store its state stores nothing.
	object.level = -5;
	EXPECT_FALSE (value->storePreset (nullptr, u"Broken"));
	EXPECT_EQ (list->countPresets (false), 3);

	// A name callback names without asking and refuses conflicts silently.
	object.level = 9;
	PresetQueuedNames callback;
	callback.names = {u"Mine", u"Named"};
	value->setNameCallback (&callback);
	asked.clear ();
	EXPECT_FALSE (value->storePreset ());
	EXPECT_TRUE (value->storePreset ());
	EXPECT_FALSE (value->storePreset ()); // the callback refuses
	EXPECT_TRUE (asked.empty ());
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Mine", "Other", "Named"}));

	// Asked: Return on a blank name is refused and told, the dialog staying
	// open for a name ("Blank" here).
	value->setNameCallback (nullptr);
	value->setValue (-1);
	vdtest::TellingHost host;
	scope.postKeyPresses ({0xFF08, ' ', 0xFF0D, 'B', 'l', 'a', 'n', 'k', 0xFF0D});
	ASSERT_TRUE (value->storePreset ());
	EXPECT_EQ (host.transients (), std::vector<std::string> {"A name cannot be blank: type a name for the preset."});
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Mine", "Other", "Named", "Blank"}));
}

// A new preset goes into the sub-list of the current preset, and the
// current index follows it there.
TEST_F (PresetValueTest, StoringIntoTheCurrentSubList)
{
	add (*list, u"Top", 1);
	FPresetList* sub = list->newSubList (u"Sub");
	add (*sub, u"Inner", 2);
	PresetLevel object (3);
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));
	value->setValue (1);
	ASSERT_TRUE (value->storePreset (nullptr, u"Top")); // free in the sub-list
	EXPECT_EQ (names (*sub), (std::vector<std::string> {"Inner", "Top"}));
	EXPECT_EQ (value->getValue (), 2);
	EXPECT_EQ (shown (*value), "Sub - Top");
}

// Removing and renaming touch only writable presets: removing a read-only
// one answers false and leaves it listed (it answered true), both clear
// the current preset; a taken name shows the read-only alert even for a
// writable preset.
TEST_F (PresetValueTest, RemovingAndRenaming)
{
	add (*list, u"Fixed", 1, false);
	add (*list, u"Mine", 2);
	add (*list, u"Yours", 3);
	PresetLevel object;
	auto value = adoptPtr (new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode));

	value->setValue (0);
	EXPECT_FALSE (value->removePreset ());
	EXPECT_EQ (list->countPresets (false), 3);
	EXPECT_EQ (value->getValue (), -1);
	EXPECT_FALSE (value->removePreset ()); // none current

	value->setValue (0);
	EXPECT_FALSE (value->renamePreset (u"Other"));
	value->setValue (1);
	answers = {1};
	EXPECT_FALSE (value->renamePreset (u"Yours"));
	ASSERT_EQ (asked.size (), 1u);
	EXPECT_NE (asked[0].find ("It is read only"), std::string::npos);
	EXPECT_TRUE (value->renamePreset (u"Mine")); // unchanged
	EXPECT_TRUE (value->renamePreset (u"Ours"));
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Ours", "Yours"}));

	// The hook's "Rename Preset" asks for the name.
	UPresetControllerHook hook;
	FObject* asObject = &hook;
	EXPECT_EQ (FCast<UPresetControllerHook> (asObject), &hook) << "the hook has its class record";
	typeIntoNextDialog ("Theirs");
	hook.performEntry (2, *value);
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Theirs", "Yours"}));

	EXPECT_TRUE (value->removePreset ());
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Yours"}));
	EXPECT_EQ (value->getValue (), -1);
}

// Copy mode: presets are copies of the pointed object, choosing one points
// the value at a copy of it, and a change of the pointed object finds the
// preset it now equals.
TEST_F (PresetValueTest, CopyModeFollowsThePointedObject)
{
	auto object = adoptPtr (new PresetLevel (4));
	auto value = adoptPtr (new UPresetListValue (object.get (), list.get (), UPresetListValue::kCopyMode));
	EXPECT_EQ (value->getValue (), -1);
	ASSERT_TRUE (value->storePreset (nullptr, u"Four"));
	object->level = 8;
	ASSERT_TRUE (value->storePreset (nullptr, u"Eight"));
	EXPECT_EQ (value->getValue (), 1);

	value->setValue (0);
	auto* chosen = dynamic_cast<PresetLevel*> (value->getObject ());
	ASSERT_NE (chosen, nullptr);
	EXPECT_EQ (chosen->level, 4);
	EXPECT_NE (chosen, list->getPresetObject (0)); // a copy, the preset stays the list's

	chosen->level = 8;
	chosen->notifyChanged (1);
	EXPECT_EQ (value->getValue (), 1);
	chosen->level = 5;
	chosen->notifyChanged (1);
	EXPECT_EQ (value->getValue (), -1);

	// A new value over an object equal to a preset starts on it.
	auto eight = adoptPtr (new PresetLevel (8));
	auto second = adoptPtr (new UPresetListValue (eight.get (), list.get (), UPresetListValue::kCopyMode));
	EXPECT_EQ (second->getValue (), 1);
}

// Storage mode and copies: a copy shares the list and the hooks and stays
// usable after the original goes.
TEST_F (PresetValueTest, StorageModeAndCopies)
{
	struct Storage : IPresetStorage
	{
		int32 level = 6;
		int32 restored = -1;
		FAttributes* createPresetAttributes (CmObject*) override
		{
			if (level < 0)
				return nullptr;
			auto* attributes = new FAttributes;
			attributes->setInt ("Level", level);
			return attributes;
		}
		bool restorePreset (CmObject*, CmObject* data) override
		{
			auto* attributes = dynamic_cast<FAttributes*> (data);
			return attributes && attributes->getInt32 ("Level", restored);
		}
	} storage;
	std::vector<int32> performed;
	auto* value = new UPresetListValue (nullptr, list.get (), &storage, UPresetListValue::kNoFolderPrefix | 3);
	EXPECT_EQ (value->getMode (), UPresetListValue::kStorageMode);
	EXPECT_EQ (value->getOptions () & UPresetListValue::kNoFolderPrefix, UPresetListValue::kNoFolderPrefix);
	value->addHook (new PresetRecordingHook (&performed));
	ASSERT_TRUE (value->storePreset (nullptr, u"Six"));
	storage.level = -1;
	EXPECT_FALSE (value->storePreset (nullptr, u"None"));

	auto copy = adoptPtr (value->clone ());
	value->release ();
	copy->setValue (0);
	EXPECT_EQ (storage.restored, 6);
	copy->setValue (2);
	EXPECT_EQ (performed, (std::vector<int32> {0}));
	EXPECT_EQ (shown (*copy), "Six");

	// A preset the list cannot hand out is reported and none is current.
	list->addPreset (nullptr, u"Empty", true, -1);
	copy->setValue (1);
	EXPECT_EQ (copy->getValue (), -1);
	ASSERT_FALSE (asked.empty ());
	EXPECT_EQ (asked.back (), "Preset is invalid!");

	auto made = adoptPtr (FCast<UPresetListValue> (ClassFactory::instance ()->createObject ("UPresetListValue")));
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (shown (*made), "");
	EXPECT_FALSE (made->storePreset (nullptr, u"X"));
}

// A value over a file-backed list gives the list back to the pool when it
// goes: the pool no longer lists it once the last holder let go (it kept
// naming a list the value had freed, read at exit). In-memory lists are
// released as before.
TEST_F (PresetValueTest, FileBackedListIsGivenBackToThePool)
{
	struct Storage : IPresetStorage
	{
		FAttributes* createPresetAttributes (CmObject*) override { return new FAttributes; }
		bool restorePreset (CmObject*, CmObject*) override { return true; }
	} storage;
	FPresetList* folder = FPresetPool::instance ().getList (u"GivenBackPresets", 2, nullptr);
	ASSERT_NE (folder, nullptr);
	auto* value = new UPresetListValue (nullptr, folder, &storage, 2);
	folder->releaseList ();
	EXPECT_TRUE (FPresetPool::instance ().hasList (u"GivenBackPresets", 2)) << "the value still holds it";
	value->release ();
	EXPECT_FALSE (FPresetPool::instance ().hasList (u"GivenBackPresets", 2));

	auto* inMemory = new UPresetListValue (nullptr, list.get (), &storage, 2);
	inMemory->release ();
	EXPECT_EQ (list->getKind (), 0) << "the in-memory list is still ours";
}

// The controller's named values act when they turn non-zero, its menu by
// tag; "preset control" is the preset option menu over the value.
TEST_F (PresetValueTest, ControllerValuesMenuAndView)
{
	add (*list, u"Fixed", 1, false);
	PresetLevel object (2);
	auto* value = new UPresetListValue (&object, list.get (), UPresetListValue::kAttributesMode);
	PresetQueuedNames callback;
	callback.names = {u"One", u"Two"};
	value->setNameCallback (&callback);
	auto presets = adoptPtr (new UPresetController (value));

	EXPECT_EQ (presets->findValue ("preset list"), value);
	EXPECT_EQ (presets->findValue ("Preset List"), nullptr);
	EXPECT_EQ (presets->findValue ("other"), nullptr);
	UValue* store = presets->findValue ("store preset");
	ASSERT_NE (store, nullptr);
	EXPECT_EQ (presets->findValue ("store preset"), store);

	store->setValue (0);
	store->notifyTarget ();
	EXPECT_EQ (list->countPresets (false), 1);
	store->setValue (1);
	store->notifyTarget ();
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "One"}));

	auto* menu = FCast<UMenuValue> (static_cast<FObject*> (presets->findValue ("storeremovemenu")));
	ASSERT_NE (menu, nullptr);
	ASSERT_EQ (menu->getMenu ()->countItems (), 3);
	EXPECT_EQ (menu->getMenu ()->getItem (0)->getTag (), 8888);
	EXPECT_EQ (String (menu->getMenu ()->getItem (0)->getTitle ()), String ("Save Preset"));
	menu->setValue (8888);
	menu->notifyTarget ();
	EXPECT_EQ (list->countPresets (false), 3);
	menu->setValue (8889);
	menu->notifyTarget ();
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "One"}));

	value->setValue (1);
	UValue* rename = presets->findValue ("rename preset");
	typeIntoNextDialog ("Uno");
	rename->setValue (1);
	rename->notifyTarget ();
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed", "Uno"}));
	UValue* remove = presets->findValue ("remove preset");
	remove->setValue (1);
	remove->notifyTarget ();
	EXPECT_EQ (names (*list), (std::vector<std::string> {"Fixed"}));

	auto name = adoptPtr (new CmString ("preset control"));
	auto view = adoptPtr (static_cast<UView*> (presets->createView (name.get (), nullptr)));
	auto* control = dynamic_cast<UPresetOptionMenu*> (view.get ());
	ASSERT_NE (control, nullptr);
	EXPECT_EQ (control->getValue (), value);
	EXPECT_EQ (control->getStyle () & 0x8000001u, 0x8000001u);
	auto other = adoptPtr (new CmString ("other control"));
	EXPECT_EQ (presets->createView (other.get (), nullptr), nullptr);
}
