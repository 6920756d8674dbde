#include "framework/preferences/geditmodifierpreference.h"

#include "core/iptr.h"
#include "framework/commands/geditmodifiers.h"
#include "framework/preferences/editmodifiertestsupport.h"
#include "storage/attributefiles.h"
#include "storage/fnpath.h"
#include "storage/fattributes.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ModifierPageTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope headless;
	IPtr<GPreferenceManager> manager = IPtr<GPreferenceManager>::adopt (new GPreferenceManager);
	modifiertest::PoolScope poolScope {manager.get ()};

	static GEditModifiers* registerDragSet ()
	{
		auto* set = new GEditModifiers (u"Drag & Drop");
		set->setModifier ("Copy", 2);
		set->setModifier ("Shared Copy", 3);
		GEditModifierPool::instance ().addModifiers (set);
		return set;
	}
	GEditModifierPreference* page ()
	{
		const char16* path[] = {u"Editing", u"Tool Modifiers", nullptr};
		return FCast<GEditModifierPreference> (manager->findPreference (path));
	}
};

} // namespace

// The page arrives with the first set once the application switched it on,
// and only then; later sets bring no second page.
TEST_F (ModifierPageTest, TheFirstSetRegistersThePageOnceSwitchedOn)
{
	registerDragSet ();
	EXPECT_EQ (page (), nullptr) << "switched off: no page";
	GEditModifierPool::resetProcessState ();
	enableEditModifierPreference ();
	registerDragSet ();
	GEditModifierPool::instance ().addModifiers (new GEditModifiers (u"Size Objects"));
	ASSERT_NE (page (), nullptr);
	EXPECT_EQ (manager->countPreferences (), 1);
	String key;
	EXPECT_TRUE (page ()->getFullKey (key));
	EXPECT_STREQ (key.text8 (), "Edit Modifiers");
}

// The file round trip, the backup taken once at the first read (a second
// read does not replace it), apply and reset through the working copy.
TEST_F (ModifierPageTest, SavesLoadsAppliesAndResetsThroughTheWorkingCopy)
{
	GEditModifiers* set = registerDragSet ();
	GEditModifierPreference preference (u"Tool Modifiers");
	preference.load (); // no file yet: the registered sets become the backup
	ASSERT_NE (GEditModifierPool::backup (), nullptr);
	set->setModifier ("Copy", 8);
	preference.save ();
	ASSERT_TRUE (preference.lastSaveSucceeded ());
	String folder;
	ASSERT_TRUE (wellKnownFolderPath (FNPath::kApplicationPreferences, folder));
	std::ifstream file (std::filesystem::path (folder.text8 ()) / "Edit Modifiers.xml");
	std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	EXPECT_NE (text.find ("EditModifiers"), std::string::npos);
	EXPECT_NE (text.find ("Control"), std::string::npos);

	set->setModifier ("Copy", 1);
	preference.load ();
	EXPECT_EQ (set->getModifier ("Copy"), 8) << "the file's masks are back";
	EXPECT_EQ (GEditModifierPool::backup ()->findModifiers (u"Drag & Drop")->getModifier ("Copy"), 2)
	    << "the backup is the registered state, taken once";

	// Without a working copy apply and reset do nothing.
	preference.resetToDefault ();
	EXPECT_EQ (set->getModifier ("Copy"), 8);
	GEditModifierPool* copy = preference.makeWorkingCopy ();
	copy->findModifiers (u"Drag & Drop")->setModifier ("Copy", 4);
	EXPECT_EQ (set->getModifier ("Copy"), 8) << "edits stay in the copy";
	FAttributes preset;
	preference.storeAttributes (preset);
	preference.apply ();
	EXPECT_EQ (set->getModifier ("Copy"), 4);
	preference.resetToDefault ();
	EXPECT_EQ (copy->findModifiers (u"Drag & Drop")->getModifier ("Copy"), 2);
	EXPECT_EQ (set->getModifier ("Copy"), 4) << "reset changes the copy only";
	preference.releaseView ();
	EXPECT_EQ (preference.getWorkingCopy (), nullptr);
	preference.loadAttributes (preset);
	EXPECT_EQ (set->getModifier ("Copy"), 4) << "a preset without the page reaches the pool";
}
