/*
 * Runs the track mixer device against a real mixer and checks the channel order it keeps, the
 * storage it carries over a root change and the messages it passes on. The fixture fills the mixer
 * with five channels; each test then makes its own device, opens its ports and drives it.
 * Announcements are deferred, so a test flushes the update handler before it looks at what a
 * watcher has collected. Each test closes the ports while the fixture's mixer is still alive.
 */
#include "plugins/builtin/trackmixerdevice.h"

#include "core/updatehandler.h"
#include "engine/bus/kpxopbus.h"
#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxiochannel.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** Counts the track mixer's announcements. */
struct TrackMixerWatcher : CmObject
{
	std::vector<int32> codes;
	void updateFrom (CmObject*, int32 message) override { codes.push_back (message); }
};

/** A mixer on a driven root with three audio and group channels of the
 * creation numbers 3, 1 and 2, an input and an output channel. */
struct TrackMixerTest : ::testing::Test, EngineTest::DrivenRoot
{
	// Uses root from the DrivenRoot base, which is constructed before the members. TearDown gives
	// this reference back.
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* numbered[3] = {};
	KPXChannel* input = nullptr;
	KPXChannel* output = nullptr;

	void SetUp () override
	{
		const int32 kinds[3] = {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kAudioChannel};
		// The numbers differ from the order of adding, so a device that merely kept the adding
		// order would fail: numbered[1] has 1, numbered[2] has 2 and numbered[0] has 3.
		const int32 orders[3] = {3, 1, 2};
		for (int32 i = 0; i < 3; i++)
		{
			numbered[i] = KPXChannel::create (kinds[i], ("Channel " + std::to_string (orders[i])).c_str (),
			                                  KPXChannelConfig ());
			numbered[i]->setOrder (orders[i]);
			ASSERT_TRUE (mixer->addChannel (numbered[i]));
		}
		input = new KPXInputChannel ("In", u"In", nullptr, 0, false);
		ASSERT_TRUE (mixer->addChannel (input));
		output = new KPXOutputChannel (u"Out", nullptr, 0, "Out", false);
		ASSERT_TRUE (mixer->addChannel (output));
		// Delivers what the additions queued, so that a test starts without messages left from the
		// setup.
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void TearDown () override
	{
		// Delivers what is still queued while the mixer exists; the root stops only after the
		// mixer has been given back.
		UpdateHandler::instance ()->flushDeferred (nullptr);
		mixer->release ();
		stop ();
	}
};

} // namespace

TEST_F (TrackMixerTest, OrdersEveryChannelOutputsLastAndInputsLeftOut)
{
	auto device = IPtr<TrackMixer::MixerDevice>::adopt (new TrackMixer::MixerDevice);
	EXPECT_EQ (TrackMixer::MixerDevice::current (), device.get ());
	EXPECT_EQ (getMixerSelectionList (), static_cast<IMixerSelectionList*> (device.get ()));
	EXPECT_EQ (device->getDisplayName (), String ("Track Mixer"));
	ASSERT_TRUE (device->openPorts ());
	EXPECT_EQ (device->indexOfSource (mixer), 0);
	device->rebuildChannelOrder ();
	// Five channels were added and four count: the numbers 1, 2 and 3, then the output.
	ASSERT_EQ (device->getChannelCount (), 4);
	EXPECT_EQ (device->getChannel (0), numbered[1]);
	EXPECT_EQ (device->getChannel (1), numbered[2]);
	EXPECT_EQ (device->getChannel (2), numbered[0]);
	EXPECT_EQ (device->getChannel (3), output);
	// Valid positions are 0 to 3, and one step outside on either side gives null.
	EXPECT_EQ (device->getChannel (-1), nullptr);
	EXPECT_EQ (device->getChannel (4), nullptr);
	EXPECT_EQ (device->getChannelAt (3), output);
	EXPECT_EQ (device->getChannelDevice (0), numbered[1]);
	EXPECT_EQ (device->getChannelDevice (4), nullptr);

	// A rebuild without change announces nothing; a new channel does.
	auto watcher = IPtr<TrackMixerWatcher>::adopt (new TrackMixerWatcher);
	device->addDependent (watcher.get ());
	device->rebuildChannelOrder ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (watcher->codes.empty ());
	KPXChannel* later = KPXChannel::create (KPXChannel::kAudioChannel, "Channel 0", KPXChannelConfig ());
	later->setOrder (0);
	ASSERT_TRUE (mixer->addChannel (later)); // the mixer posts 1: the order follows
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (device->getChannel (0), later);
	EXPECT_EQ (std::count (watcher->codes.begin (), watcher->codes.end (), 1), 1);

	// The order counts its channels: one the mixer drops stays readable.
	ASSERT_TRUE (mixer->removeChannel (later));
	// Read before the flush, while the device still lists the removed channel at position 0. The
	// flush below brings the order up to date.
	EXPECT_EQ (device->getChannel (0)->getOrder (), 0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (device->getChannel (0), numbered[1]);

	device->removeDependent (watcher.get ());
	EXPECT_TRUE (device->closePorts ());
	EXPECT_EQ (device->indexOfSource (mixer), -1);
	// Destroying the device must also withdraw it as the selection list.
	device = nullptr;
	EXPECT_EQ (getMixerSelectionList (), nullptr);
}

TEST_F (TrackMixerTest, StorageSetAcrossRootChanges)
{
	auto device = IPtr<TrackMixer::MixerDevice>::adopt (new TrackMixer::MixerDevice);
	device->openPorts ();
	device->rebuildChannelOrder ();
	FAttributes empty;
	ASSERT_TRUE (device->storeAttributes (empty));
	EXPECT_FALSE (empty.hasAttribute ("unitAttr"));
	device->getSharedStorageAttributes ()->setInt ("Width", 7);
	FAttributes stored;
	ASSERT_TRUE (device->storeAttributes (stored));
	EXPECT_TRUE (stored.hasAttribute ("unitAttr"));

	// During a root change the order is empty; a state loaded for the new
	// root stays, none loaded drops the old one.
	device->beginRootChange ();
	EXPECT_EQ (device->getChannelCount (), 0);
	// Even an explicit rebuild between begin and end must leave the order empty.
	device->rebuildChannelOrder ();
	EXPECT_EQ (device->getChannelCount (), 0);
	// Loaded between begin and end, which is what marks the state as belonging to the new root.
	device->loadAttributes (stored);
	device->endRootChange ();
	EXPECT_EQ (device->getChannelCount (), 4);
	ASSERT_NE (device->getStorageRoot (), nullptr);
	EXPECT_EQ (device->getSharedStorageAttributes ()->getInt64Value ("Width"), 7);
	// A second change with nothing loaded in between: the storage with Width 7 must go.
	device->beginRootChange ();
	device->endRootChange ();
	EXPECT_EQ (device->getStorageRoot (), nullptr);
	device->closePorts ();
}

TEST_F (TrackMixerTest, HearsAndPassesOnTheMixersFaderRange)
{
	auto device = IPtr<TrackMixer::MixerDevice>::adopt (new TrackMixer::MixerDevice);
	ASSERT_TRUE (device->openPorts ());
	auto watcher = IPtr<TrackMixerWatcher>::adopt (new TrackMixerWatcher);
	device->addDependent (watcher.get ());
	const double before = mixer->getMaximumFaderGain ();
	// The same range again announces nothing; another one reaches the
	// track mixer's dependents once.
	mixer->setMixerVolume (before);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (std::count (watcher->codes.begin (), watcher->codes.end (), 1018), 0);
	// Takes 2.0 unless that is already the range, so the value really changes.
	mixer->setMixerVolume (before == 2.0 ? 4.0 : 2.0);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (std::count (watcher->codes.begin (), watcher->codes.end (), 1018), 1);
	mixer->setMixerVolume (before);
	device->removeDependent (watcher.get ());
	EXPECT_TRUE (device->closePorts ());
}
