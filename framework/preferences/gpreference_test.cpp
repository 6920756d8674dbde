#include "framework/preferences/gpreference.h"

#include "components/fdefaults.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

namespace
{
struct PreferenceTest : ::testing::Test
{
	void SetUp () override { FDefaultPool::instance ().removeGroup ("PreferenceTest", 0); }
	void TearDown () override { FDefaultPool::instance ().removeGroup ("PreferenceTest", 0); }
	int32 stored (const char8* key)
	{
		int32 value = -1;
		FDefaults* group = FDefaultPool::instance ().findGroup ("PreferenceTest", 0, false);
		return group && group->getInt (key, value) ? value : -1;
	}
};
} // namespace

TEST_F (PreferenceTest, ABooleanStoresTheFlagWhenTheKeyIsNewAndTakesAStoredValueOtherwise)
{
	std::atomic<bool> flag {true};
	auto fresh = adoptPtr (new GPrefBoolValue (u"Fresh", &flag));
	fresh->setKey ("PreferenceTest", "Fresh");
	EXPECT_EQ (stored ("Fresh"), 1);
	EXPECT_TRUE (flag.load ());

	FDefaultPool::instance ().findGroup ("PreferenceTest", 0, true)->setInt ("Kept", 0);
	auto kept = adoptPtr (new GPrefBoolValue (u"Kept", &flag));
	kept->setKey ("PreferenceTest", "Kept");
	EXPECT_FALSE (flag.load ());
	EXPECT_EQ (stored ("Kept"), 0);

	kept->setValue (true);
	EXPECT_TRUE (flag.load ());
	EXPECT_EQ (stored ("Kept"), 1);
}

TEST_F (PreferenceTest, TheManagerKeepsEachCategoryPathOnceAndFindsPreferencesByKey)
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
}
