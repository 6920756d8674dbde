/*
 * Drives the preferences end to end, from preference value to device and back, then through
 * storage into a second mixer. The first block changes values while a rig's mixer exists and saves
 * them; its rig is gone before the second block loads them through a new manager. The second
 * block's rig is made only after loading, so its mixer can get the choices only from the
 * file-level values. Those values, the solo manager and the default pool outlive the test, so each
 * is put back by hand.
 */
#include "mixer/kpxmixerdevice.h"

#include "mixer/testsupport/iochannelrig.h"
#include "transport/solo/psolomanager.h"

#include "components/fdefaults.h"
#include "framework/preferences/gpreference.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

// The mixer's four preferences show the device (or the solo manager) and
// set it; the stored choices reach a mixer made after they were loaded,
// and a changed pre-send flag reaches the device's channels.
TEST (MixerPreferences, ConvertBothWaysAndReachAMixerMadeLater)
{
	// Choices stored under this group earlier would otherwise replace the defaults expected below.
	FDefaultPool::instance ().removeGroup ("KPX", 0);
	PSoloManager* solo = PSoloManager::instance ();
	const bool groupSources = solo->getMuteGroupSources ();
	GPreferenceManager manager;
	GPreferenceManager* before = GPreferenceManager::install (&manager);
	auto find = [] (GPreferenceManager& in, const char8* key) {
		return FCast<GPreferenceValue> (in.findPreference ("KPX", key));
	};
	{
		EngineTest::IOChannelRig rig (2);
		KPXMixerDevice::installPreferences ();
		// The silence flags preference is added by registerSilencePreference, so it is not among
		// these four.
		ASSERT_EQ (manager.countPreferences (), 4);
		GPreferenceValue* preSend = find (manager, "Mute Pre-Send in Mute");
		GPreferenceValue* sources = find (manager, "Mute Group Sources");
		GPreferenceValue* threshold = find (manager, "Delay Compensation Threshold");
		GPreferenceValue* overloads = find (manager, "OverloadWarnings");
		ASSERT_TRUE (preSend && sources && threshold && overloads);
		EXPECT_EQ (String (preSend->getName ()), String ("Mute Pre-Send when Mute"));
		EXPECT_EQ (manager.getCategoryPath (preSend), (std::vector<String>{String ("KPX")}));
		EXPECT_EQ (manager.getCategoryPath (overloads), (std::vector<String>{String ("Warnings")}));
		EXPECT_EQ (String (threshold->getUnit ()), String ("ms"));
		// Shown from the device: the flag on, 10 ms, no overload warnings.
		EXPECT_EQ (preSend->getValue ()->getValue (), 1);
		EXPECT_EQ (threshold->getValue ()->getValue (), 10);
		EXPECT_EQ (overloads->getValue ()->getValue (), 0);
		EXPECT_FALSE (KPXMixerDevice::warnsOfOverloads ());

		// Notifying runs the converter with pass 1, which updates the file-level choice as well as
		// the mixer.
		preSend->getValue ()->setValueAndNotify (0);
		EXPECT_FALSE (rig.mixer->isMutePreSendInMute ());
		threshold->getValue ()->setValueAndNotify (25);
		EXPECT_DOUBLE_EQ (rig.mixer->getDelayCompensationThreshold (), 0.025);
		threshold->getValue ()->setValueAndNotify (9000);
		EXPECT_DOUBLE_EQ (rig.mixer->getDelayCompensationThreshold (), 0.5) << "at most 500 ms";
		// Setting the device does not refresh the preference, hence the explicit pass 0 below: 0.1
		// s becomes 100.
		rig.mixer->setDelayCompensationConstraint (true, 0.1);
		KPXMixerDevice::convertPreference (threshold->getValue (), 0);
		EXPECT_EQ (threshold->getValue ()->getValue (), 100);
		EXPECT_TRUE (rig.mixer->isDelayCompensationConstrained ()) << "the threshold leaves the constraint";
		// The opposite of the state found, so the check proves a change whichever way the flag
		// stood.
		sources->getValue ()->setValueAndNotify (groupSources ? 0 : 1);
		EXPECT_EQ (solo->getMuteGroupSources (), !groupSources);
		overloads->getValue ()->setValueAndNotify (1);
		EXPECT_TRUE (KPXMixerDevice::overloadWarnings ().load ());
		EXPECT_FALSE (KPXMixerDevice::warnsOfOverloads ()) << "only while recording";
		// Stores pre-send 0, threshold 100 and warnings 1.
		manager.saveAll ();
	}
	{
		// Loaded while no mixer exists, the choices wait for the next one.
		GPreferenceManager again;
		GPreferenceManager::install (&again);
		KPXMixerDevice::installPreferences ();
		// Must come before the rig is made. With no mixer the converter fills only the file-level
		// values: the threshold there goes from 0.5, left by the 9000 above, to 0.1.
		again.loadAll ();
		EngineTest::IOChannelRig rig (2);
		EXPECT_FALSE (rig.mixer->isMutePreSendInMute ());
		EXPECT_DOUBLE_EQ (rig.mixer->getDelayCompensationThreshold (), 0.1);
		// Back to the defaults for the tests after this one.
		find (again, "Mute Pre-Send in Mute")->getValue ()->setValueAndNotify (1);
		find (again, "Delay Compensation Threshold")->getValue ()->setValueAndNotify (10);
		find (again, "OverloadWarnings")->getValue ()->setValueAndNotify (0);
		EXPECT_TRUE (rig.mixer->isMutePreSendInMute ());
		// The manager local to this block is about to be destroyed, so it must not stay installed.
		GPreferenceManager::install (&manager);
	}
	GPreferenceManager::install (before);
	solo->setMuteGroupSources (groupSources);
	FDefaultPool::instance ().removeGroup ("KPX", 0);
}
