/*
 * Registers made-up classes in the shared component registry, fills menus from them and compares
 * the result as text. The fixture's add and TearDown bracket the registry's contents for a test,
 * while shape and menuOf turn a menu into one string, so a single comparison covers order, folders
 * and titles. Further tests cover the value, the popup's enabled states, long menus, the proxy and
 * the translation filters.
 */
#include "plugins/hosting/kpxeffecttypevalue.h"

#include "components/fcomponentregistry.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "ui/app/uitestsupport.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EffectMenuTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	// The registry is one shared instance, so what add registers has to be removed again;
	// otherwise it would turn up in the next test's menus.
	std::vector<FUID> registered;

	// The description returned is the registry's own, so setting categories and version on it
	// after registration is enough for later menus. The default cardinality is neither 0 nor 1,
	// which avoids both title suffixes.
	FComponentDescription* add (const char* name, const char* categories, const char16* version = u"KPX 3.7.0",
	                            int32 cardinality = 0x7fffffff)
	{
		// The last word counts up from 1, which keeps the IDs distinct within a test; the next
		// test starts at 1 again after TearDown has removed them.
		FUID id (0xE77E0000, 0, 0, (uint32)registered.size () + 1);
		FComponentRegistry* registry = FComponentRegistry::instance ();
		registry->registerClass ("Audio Module Class", name, cardinality, nullptr, id.toTUID ());
		FComponentDescription* description = registry->findById (id.toTUID ());
		description->subCategories = categories;
		description->sdkVersion = version;
		registered.push_back (id);
		return description;
	}
	void TearDown () override
	{
		for (const FUID& id : registered)
			FComponentRegistry::instance ()->removeById (id.toTUID ());
	}
	/** "title" for entries, "title/" for menus, children in brackets. */
	static std::string shape (UMenu& menu)
	{
		std::string out;
		for (int32 i = 0; i < menu.countItems (); i++)
		{
			UMenuItem* item = menu.getItem (i);
			if (!out.empty ())
				out += ",";
			out += String (item->getTitle ()).text8 ();
			if (UMenu* sub = item->getSubMenu ())
				out += "[" + shape (*sub) + "]";
		}
		return out;
	}
	// The default 0x9 is kWithNone | kNoOfflineOnly, the same bits a new value starts with.
	static std::string menuOf (int32 type, uint32 filter = 0x9)
	{
		auto value = IPtr<KpxEffectTypeValue>::adopt (new KpxEffectTypeValue (type));
		value->setFilter (filter);
		auto menu = IPtr<UMenu>::adopt (new UMenu);
		value->fillMenu (*menu);
		return shape (*menu);
	}
};

} // namespace

TEST_F (EffectMenuTest, ClassesByCategoryFolderAndKind)
{
	// The two Stereo classes keep the folder Delay/Stereo alive, while Gone and Wide are alone in
	// "Missing Plug-ins" and "Spatial + Panner" and replace them in place. That is why both stand
	// ahead of Old and Plain.
	add ("Echo", "Fx|Delay");
	add ("Tape", "Fx|Delay");
	add ("Plain", "Fx");
	add ("Pan", "Spatial|Panner");
	add ("Wide", "Fx|Spatial");
	add ("Synth A", "Instrument|Synth|Stereo");
	add ("Synth B", "Instrument|Synth|Stereo");
	add ("Wide Echo", "Fx|Delay|Stereo");
	add ("Wide Tape", "Fx|Delay|Stereo");
	add ("Gone", "Missing|Fx");
	add ("Old", "Fx|Delay", u"KPX 2.4");
	add ("Render", "Fx|OnlyOfflineProcess");

	// Folders of one class become that class's entry; a class of an older
	// interface version has no folder.
	EXPECT_EQ (menuOf (KpxEffectTypeValue::kInserts),
	           "No Effect,~-~,Delay[Stereo[Wide Echo,Wide Tape],Echo,Tape],!!! Gone !!!,Wide,Old,Plain");
	// The instrument menu also folds a folder whose only item is a folder.
	EXPECT_EQ (menuOf (KpxEffectTypeValue::kInstruments), "No KPX Instrument,~-~,Synth[Synth A,Synth B]");
	// The none entry stays away although its filter bit is set, and Wide is absent because its
	// categories contain Spatial without starting with it.
	EXPECT_EQ (menuOf (KpxEffectTypeValue::kSpatial), "Pan");
	// Offline-only classes come back without filter 0x8.
	EXPECT_NE (menuOf (KpxEffectTypeValue::kInserts, 0x1).find ("Render"), std::string::npos);
	// A second class in each of the two folders is enough to keep them from folding.
	add ("Gone Too", "Missing|Fx");
	add ("Wider", "Fx|Spatial");
	std::string menu = menuOf (KpxEffectTypeValue::kInserts);
	EXPECT_NE (menu.find ("Missing Plug-ins[!!! Gone !!!,!!! Gone Too !!!]"), std::string::npos) << menu;
	EXPECT_NE (menu.find ("Spatial + Panner[Wide,Wider]"), std::string::npos) << menu;
	EXPECT_EQ (menuOf (KpxEffectTypeValue::kInserts, 0x1 | 0x8 | 0x10).find ("Gone"), std::string::npos);
}

TEST_F (EffectMenuTest, ValuesNameAndSelectClasses)
{
	FComponentDescription* echo = add ("Echo", "Fx|Delay");
	FComponentDescription* gone = add ("Gone", "Missing|Fx");
	auto value = IPtr<KpxEffectTypeValue>::adopt (new KpxEffectTypeValue);
	String text;
	value->toString (text);
	EXPECT_EQ (text, String ("No Effect"));
	ASSERT_TRUE (value->selectClass (echo->getClassId ()));
	value->toString (text);
	EXPECT_EQ (text, String ("Echo"));
	FUID chosen;
	ASSERT_TRUE (value->getSelectedClass (chosen));
	EXPECT_EQ (chosen, echo->getClassId ());
	int32 before = value->getValue ();
	EXPECT_FALSE (value->selectClass (FUID (1, 2, 3, 4)));
	EXPECT_EQ (value->getValue (), before);
	ASSERT_TRUE (value->selectClass (gone->getClassId ()));
	value->toString (text);
	EXPECT_EQ (text, String ("!!! Gone !!!"));
	// isEntryEnabled adds 1 itself, so it takes the runtime number and not the value.
	EXPECT_FALSE (value->isEntryEnabled (value->getValue () - 1)); // missing: disabled
	EXPECT_TRUE (value->isEntryEnabled (echo->peekRuntimeNumber ()));

	// The current entry is checked.
	value->rebuildMenu ();
	// The menu had to be filled again because isEntryEnabled leaves it empty.
	UMenuItem* item = value->getMenu ()->findItemByTag (value->getValue ());
	ASSERT_NE (item, nullptr);
	EXPECT_TRUE (item->isChecked ());
	EXPECT_EQ (std::string (item->getName ().text8 ()).size (), 32u); // the class ID's digits
}

// The popup asks each entry's target (the value) whether it can be chosen
// before it shows: the entries keep the states the menu gave them (an
// answer of "no" once greyed every plug-in of the strips' insert menus).
TEST_F (EffectMenuTest, EntriesAskedByThePopupKeepTheirStates)
{
	FComponentDescription* echo = add ("Echo", "Fx|Delay");
	FComponentDescription* gone = add ("Gone", "Missing|Fx");
	auto value = IPtr<KpxEffectTypeValue>::adopt (new KpxEffectTypeValue);
	value->rebuildMenu ();
	UMenu* menu = value->getMenu ();
	UMenuItem* none = menu->findItemByTag (0);
	UMenuItem* echoItem = menu->findItemByTag (echo->peekRuntimeNumber () + 1);
	UMenuItem* goneItem = menu->findItemByTag (gone->peekRuntimeNumber () + 1);
	ASSERT_TRUE (none && echoItem && goneItem);
	EXPECT_TRUE (none->updateEnabled ());
	EXPECT_TRUE (echoItem->updateEnabled ());
	// The value answers 100 for this entry too, so its grey state comes from the entry itself, set
	// when the menu was built.
	EXPECT_FALSE (goneItem->updateEnabled ());
	menu->updateEnabled ();
	EXPECT_TRUE (echoItem->isEnabled ());
	EXPECT_FALSE (goneItem->isEnabled ());
}

TEST_F (EffectMenuTest, LongMenusFoldIntoMorePlugins)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < 100; i++)
	{
		char name[16];
		// The zero padding makes text order equal to number order, so "Plug 000" is the first
		// class after sorting.
		std::snprintf (name, sizeof (name), "Plug %03d", (int)i);
		names.push_back (name);
		add (names.back ().c_str (), "Fx");
	}
	auto value = IPtr<KpxEffectTypeValue>::adopt (new KpxEffectTypeValue);
	value->setFilter (0x8);
	auto menu = IPtr<UMenu>::adopt (new UMenu);
	value->fillMenu (*menu);
	ASSERT_EQ (menu->countItems (), 33);
	UMenu* more = menu->getItem (0)->getSubMenu ();
	ASSERT_NE (more, nullptr);
	EXPECT_EQ (String (more->getTitle ()), String ("More Plug-ins..."));
	EXPECT_EQ (more->countItems (), 33); // 32 classes and a further "More Plug-ins..."
	// 68 entries moved into the first further menu; 32 stay there, the last 36 go one level
	// deeper, and those split again into 32 and 4.
	ASSERT_NE (more->getItem (0)->getSubMenu (), nullptr);
	EXPECT_EQ (String (menu->getItem (1)->getTitle ()), String ("Plug 000"));
	// Leaves are counted through all levels, so index 99 exists only if no class was lost in the
	// splitting.
	EXPECT_EQ (String (KpxEffectTypeValue::findLeaf (menu.get (), 99)->getTitle ()).length () > 0, true);
}

TEST_F (EffectMenuTest, ProxyStepsThroughTheSelectableEntries)
{
	FComponentDescription* echo = add ("Echo", "Fx|Delay");
	FComponentDescription* tape = add ("Tape", "Fx|Delay");
	add ("Gone", "Missing|Fx");
	auto source = IPtr<KpxEffectTypeValue>::adopt (new KpxEffectTypeValue);
	ASSERT_TRUE (source->selectClass (tape->getClassId ()));
	auto proxy = IPtr<KpxEffectTypeProxyValue>::adopt (new KpxEffectTypeProxyValue (source.get ()));
	// Menu order: none, Echo, Tape, the missing class.
	ASSERT_EQ (proxy->getTable ().size (), 4u);
	EXPECT_EQ (proxy->getMax (), 3);
	EXPECT_EQ (proxy->getValue (), 2);
	proxy->setValue (1);
	FUID chosen;
	ASSERT_TRUE (source->getSelectedClass (chosen));
	EXPECT_EQ (chosen, echo->getClassId ());
	proxy->setValue (0);
	EXPECT_EQ (source->getValue (), 0);
	String text;
	proxy->toString (text);
	EXPECT_EQ (text, String ("No Effect"));
	// The source's own changes move the proxy; its end unlinks it.
	source->selectClass (tape->getClassId ());
	// Calls update directly with message 1, so the step is tested without depending on how the
	// source notifies.
	proxy->update (static_cast<FObject*> (source.get ()), 1);
	EXPECT_EQ (proxy->getValue (), 2);
	// The proxy holds a plain pointer, so dropping the last reference destroys the source, and its
	// closing message has to clear that pointer.
	source = nullptr;
	EXPECT_EQ (proxy->getSource (), nullptr);
}

// The two filters of live translation hand over the names of a full menu,
// the submenus that gave names included and the "none" entry left out.
TEST_F (EffectMenuTest, TranslationFiltersNameThePlugIns)
{
	add ("Echo", "Fx|Delay");
	add ("Tape", "Fx|Delay");
	// Needed for the "Delay" title below: with Delay as its only item, the top menu would take
	// over its entries and the folder would vanish. The none entry that prevents this in other
	// menus is left out by the filters.
	add ("Plain", "Fx");
	add ("Synth A", "Instrument|Synth|Stereo");
	add ("Synth B", "Instrument|Synth|Stereo");
	// Plays the same part for Synth. A bare "Instrument" goes to "Other", which folds back to this
	// one entry.
	add ("Keys", "Instrument");
	auto names = [] (const char8* filter) {
		auto list = adoptPtr (new CmArray);
		list->ownership = CmContainer::kOwns;
		EXPECT_TRUE (TranslationFilters::collect (filter, *list)) << filter;
		std::string out;
		for (int32 i = 0; i < list->size (); i++)
			out += std::string (String (FCast<CmString> (list->at (i))->text16 ()).text8 ()) + ",";
		return out;
	};
	EXPECT_EQ (menuOf (KpxEffectTypeValue::kInserts), "No Effect,~-~,Delay[Echo,Tape],Plain");
	// A submenu's title follows the titles of its children.
	EXPECT_EQ (names ("Inserts"), "Echo,Tape,Delay,Plain,");
	const std::string synths = names ("Synths");
	EXPECT_NE (synths.find ("Synth A,Synth B,Synth,"), std::string::npos) << synths;
	EXPECT_NE (synths.find ("Keys,"), std::string::npos) << synths;
	EXPECT_EQ (synths.find ("No KPX Instrument"), std::string::npos) << synths;
	String title;
	ASSERT_NE (TranslationFilters::findFilter ("Synths"), nullptr);
	TranslationFilters::findFilter ("Synths")->getTitle (title);
	EXPECT_EQ (std::string (title.text8 ()), "Synth Plugs-in Names");
}
