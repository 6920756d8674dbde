// The audio-edit settings: the new-version mode's accessors before, during
// and after the value's life, its preference reading the stored setting, the
// local-preview preference, and the shared-clip versioner following the mode.
#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioedithistory.h"

#include "components/fdefaults.h"
#include "framework/preferences/gpreference.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

TEST (AudioEditMethods, TheModeLivesFromStartUpToShutDown)
{
	FDefaultPool& pool = FDefaultPool::instance ();
	pool.removeGroup ("Audio", 0);
	pool.removeGroup ("Transport", 0);
	MAudioEditMethods::shutDown ();
	// Before the start-up hook: 0, and a set changes nothing.
	EXPECT_EQ (MAudioEditMethods::getNewVersionModeValue (), nullptr);
	MAudioEditMethods::setNewVersionMode (2);
	EXPECT_EQ (MAudioEditMethods::getNewVersionMode (), 0);

	// A stored mode of 2 is read by the preference; the versioner follows.
	pool.findGroup ("Audio", 0, true)->setInt ("New Version Mode", 2);
	auto manager = adoptPtr (new GPreferenceManager);
	GPreferenceManager* before = GPreferenceManager::install (manager.get ());
	ASSERT_TRUE (MAudioEditMethods::startUp ());
	ASSERT_NE (MAudioEditMethods::getNewVersionModeValue (), nullptr);
	EXPECT_EQ (MAudioEditMethods::getNewVersionModeValue ()->getMax (), 2);
	EXPECT_EQ (MAudioEditMethods::getNewVersionMode (), 2);
	EXPECT_EQ (SharedClipVersioner::getMode (), SharedClipVersioner::kAssumeSkipping);
	auto* mode = static_cast<GPreferenceValue*> (manager->findPreference ("Audio", "New Version Mode"));
	ASSERT_NE (mode, nullptr);
	EXPECT_EQ (mode->getName (), ConstString ("On Processing Shared Clips"));
	EXPECT_EQ (mode->getCategory (), ConstString ("Func"));
	EXPECT_EQ (mode->getType (), GPreferenceValue::kOptionMenu);
	std::vector<String> path = manager->getCategoryPath (mode);
	ASSERT_EQ (path.size (), 2u);
	EXPECT_EQ (path[0], ConstString ("Editing"));
	EXPECT_EQ (path[1], ConstString ("Audio"));
	auto* preview = static_cast<GPrefBoolValue*> (manager->findPreference ("Transport", "Local Preview Start/Stop"));
	ASSERT_NE (preview, nullptr);
	EXPECT_FALSE (MAudioEditMethods::isLocalPreviewStartStop ());
	preview->getValue ()->setValueAndNotify (1);
	EXPECT_TRUE (MAudioEditMethods::isLocalPreviewStartStop ());
	// The versioner's own choice goes through the value.
	SharedClipVersioner::setMode (SharedClipVersioner::kAssumeNewVersions);
	EXPECT_EQ (MAudioEditMethods::getNewVersionMode (), 1);

	// After the shut-down hook the accessors behave as without a value; the
	// preference keeps its own reference.
	EXPECT_TRUE (MAudioEditMethods::shutDown ());
	EXPECT_EQ (MAudioEditMethods::getNewVersionMode (), 0);
	MAudioEditMethods::setNewVersionMode (1);
	EXPECT_EQ (MAudioEditMethods::getNewVersionModeValue (), nullptr);
	EXPECT_EQ (mode->getValue ()->getValue (), 1);

	GPreferenceManager::install (before);
	MAudioEditMethods::localPreviewFlag ().store (false);
	pool.removeGroup ("Audio", 0);
	pool.removeGroup ("Transport", 0);
}
