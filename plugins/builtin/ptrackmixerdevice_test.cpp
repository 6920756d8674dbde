#include "plugins/builtin/ptrackmixerdevice.h"

#include "core/fnode.h"
#include "core/updatehandler.h"
#include "devices/studio/pstudio.h"
#include "editors/mixerstrip/kpxchannelstriptestsupport.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxexportchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "framework/actions/gaction.h"
#include "objects/archivestring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Set = PTrackMixerAttributesSet;

/** Counts the track mixer's announcements. */
struct TrackMixerWatcher : CmObject
{
	std::vector<int32> codes;
	void updateFrom (CmObject*, int32 message) override { codes.push_back (message); }
};

/** A studio with a mixer on a driven root: audio and group channels of the
 * positions 3, 1 and 2, an input and an output channel; the track mixer
 * watching it. */
struct TrackMixerTest : ::testing::Test, EngineTest::DrivenRoot
{
	ChannelStripMakerScope strips; // as the program's start-up installs it
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* numbered[3] = {};
	KPXChannel* input = nullptr;
	KPXChannel* output = nullptr;
	IPtr<PTrackMixerDevice> device;

	void SetUp () override
	{
		PTrackMixerDevice::resetSupportedMixerWindowCount ();
		mixer->addRef (); // the studio's
		ASSERT_TRUE (studio->addDevice (mixer, PStudio::kHiddenDevice | PStudio::kStoredWithProject));
		const int32 kinds[3] = {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kAudioChannel};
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
		output->setOrder (10);
		ASSERT_TRUE (mixer->addChannel (output));
		device = adoptPtr (new PTrackMixerDevice);
		device->addRef (); // the studio's
		ASSERT_TRUE (studio->addDevice (device.get (), 0x302));
		ASSERT_TRUE (device->openPorts ());
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	void TearDown () override
	{
		if (device)
		{
			device->closePorts ();
			studio->removeAllDevices ();
		}
		device = nullptr;
		UpdateHandler::instance ()->flushDeferred (nullptr);
		studio->removeStudioDevice (mixer);
		mixer->release ();
		studio = nullptr;
		stop ();
	}

	std::vector<PMixerChannel*> list () const
	{
		std::vector<PMixerChannel*> out;
		for (int32 i = 0; i < device->countChannels (); i++)
			out.push_back (device->getChannel (i));
		return out;
	}
	/** The set stored and read back in binary form. */
	static bool roundTrip (Set& from, Set& into)
	{
		auto stream = adoptPtr (new FMemoryStream);
		{
			FSimpleArchive writer (stream.get (), true);
			if (!from.store (writer))
				return false;
		}
		stream->rewind ();
		FSimpleArchive reader (stream.get (), false);
		return into.load (reader);
	}
};

} // namespace

TEST_F (TrackMixerTest, ChannelListFollowsTheMixerInPositionOrderWithoutInputs)
{
	EXPECT_EQ (PTrackMixerDevice::current (), device.get ());
	EXPECT_EQ (device->getDisplayName (), String ("Mixer"));
	EXPECT_EQ (device->countMixers (), 1);
	EXPECT_EQ (list (), (std::vector<PMixerChannel*> {numbered[1], numbered[2], numbered[0], output}));
	EXPECT_EQ (device->indexOfChannel (input), -1);
	EXPECT_EQ (device->getChannel (4), nullptr);
	EXPECT_EQ (getMixerSelectionList (), static_cast<IMixerSelectionList*> (device.get ()));

	// A channel of a lower position added later lands before the higher
	// ones; the list change is announced once.
	auto watcher = adoptPtr (new TrackMixerWatcher);
	device->addDependent (watcher.get ());
	device->rebuildChannels ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (watcher->codes.empty ());
	KPXChannel* later = KPXChannel::create (KPXChannel::kAudioChannel, "Channel 0", KPXChannelConfig ());
	later->setOrder (0);
	ASSERT_TRUE (mixer->addChannel (later));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (device->getChannel (0), later);
	EXPECT_EQ (std::count (watcher->codes.begin (), watcher->codes.end (), 1), 1);
	ASSERT_TRUE (mixer->removeChannel (later));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (device->getChannel (0), numbered[1]);
	device->removeDependent (watcher.get ());

	// A copy shares the lists and window sets; either may go first.
	auto* copy = static_cast<PTrackMixerDevice*> (device->clone ());
	ASSERT_NE (copy, nullptr);
	EXPECT_EQ (copy->countChannels (), device->countChannels ());
	EXPECT_EQ (copy->getWindowSet (0), device->getWindowSet (0));
	auto* setCopy = static_cast<Set*> (device->getWindowSet (0)->clone ());
	setCopy->setInt (device.get (), Set::kScrollPos, 5);
	EXPECT_EQ (device->getWindowSet (0)->getInt (device.get (), Set::kScrollPos, 0), 5);
	copy->release ();
	device->closePorts (); // the window sets go; the copy of one keeps its entries
	EXPECT_EQ (setCopy->getInt (device.get (), Set::kScrollPos, 0), 5);
	setCopy->release ();
	EXPECT_EQ (device->countMixers (), 0);
	EXPECT_EQ (device->countChannels (), 4); // the last list stays until a rebuild
}

TEST_F (TrackMixerTest, WindowSetSurvivesAProjectSwitchAsIdPaths)
{
	Set* set = device->getWindowSet (0);
	ASSERT_NE (set, nullptr);
	set->setInt (device.get (), Set::kDisplayFilter, 3);
	set->setInt (numbered[0], Set::kStripSize, 0);
	set->setInt (numbered[1], Set::kCanHide, 1);

	device->beginProjectSwitch ();
	EXPECT_TRUE (device->isSuspended ());
	EXPECT_EQ (device->countChannels (), 0);
	EXPECT_TRUE (set->areKeysPaths ());
	EXPECT_TRUE (set->isLoading ());
	// Nothing resolves while the load goes on.
	EXPECT_EQ (set->find (numbered[0], false), nullptr);
	EXPECT_EQ (set->countEntries (), 3);
	// A channel that goes with the old project is dropped on resolving.
	ASSERT_TRUE (mixer->removeChannel (numbered[1]));
	device->rebuildChannels ();
	EXPECT_EQ (device->countChannels (), 0);
	device->endProjectSwitch ();
	EXPECT_FALSE (device->isSuspended ());
	EXPECT_EQ (list (), (std::vector<PMixerChannel*> {numbered[2], numbered[0], output}));
	EXPECT_EQ (set->getInt (numbered[0], Set::kStripSize, 1), 0);
	EXPECT_EQ (set->getInt (device.get (), Set::kDisplayFilter, 0), 3);
	EXPECT_FALSE (set->areKeysPaths ());
	EXPECT_EQ (set->countEntries (), 2);
}

TEST_F (TrackMixerTest, SetFormsRoundTripAndOlderFormsLoad)
{
	Set* set = device->getWindowSet (0);
	set->setInt (device.get (), Set::kExtendedMode, 3);
	set->setInt (numbered[2], Set::kViewType, 4);
	set->find (numbered[1], true); // an entry without attributes is stored too

	// Binary form: the keys come back as paths, resolved on first use.
	Set binary (device.get ());
	ASSERT_TRUE (roundTrip (*set, binary));
	EXPECT_TRUE (binary.areKeysPaths ());
	EXPECT_EQ (binary.getInt (numbered[2], Set::kViewType, -1), 4);
	EXPECT_EQ (binary.getInt (device.get (), Set::kExtendedMode, -1), 3);

	// Attribute form.
	FAttributes attributes;
	ASSERT_TRUE (set->storeAttributes (attributes));
	EXPECT_EQ (attributes.countList ("DataQueue"), 3);
	Set fromAttributes (device.get ());
	ASSERT_TRUE (fromAttributes.loadAttributes (attributes));
	EXPECT_EQ (fromAttributes.getInt (numbered[2], Set::kViewType, -1), 4);

	// Version 1 names the nodes by binary node IDs; a version of 0 leaves
	// the entries as they are.
	auto stream = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (stream.get (), true);
		stream->writeInt32 (1);
		stream->writeInt32 (Set::kConfigTag);
		FNodeID id;
		ASSERT_TRUE (id.setNode (numbered[2]));
		ASSERT_TRUE (id.store (writer));
		stream->writeInt32 (1);
		FIntIDAttribute attribute (Set::kViewType);
		attribute.setInt (7);
		ASSERT_TRUE (attribute.store (writer));
		stream->writeInt32 (Set::kEndTag);
		stream->writeInt32 (0); // a version-0 set after it
	}
	stream->rewind ();
	Set older (device.get ());
	FSimpleArchive reader (stream.get (), false);
	ASSERT_TRUE (older.load (reader));
	EXPECT_EQ (older.getInt (numbered[2], Set::kViewType, -1), 7);
	ASSERT_TRUE (older.load (reader));
	EXPECT_EQ (older.getInt (numbered[2], Set::kViewType, -1), 7);
}

// The stored count of further window sets is the writer's word: a count far
// beyond what the stream holds, or a set that breaks off, ends the reading
// instead of reading on.
TEST_F (TrackMixerTest, DeviceLoadStopsAtTheStreamsEnd)
{
	device->getWindowSet (0)->setInt (device.get (), Set::kScrollPos, 9);
	auto good = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (good.get (), true);
		ASSERT_TRUE (device->store (writer));
	}
	// With no window supported: set 0, then the count -1, then the presets.
	good->rewind ();
	int32 version = 0;
	ASSERT_TRUE (good->readInt32 (version));
	EXPECT_EQ (version, 2);

	struct Case
	{
		const char8* what;
		int32 count;
		bool truncated;
	} cases[] = {{"huge count", 0x7FFFFFFF, false}, {"one set that breaks off", 1, true}};
	for (const Case& c : cases)
	{
		auto bad = adoptPtr (new FMemoryStream);
		{
			FSimpleArchive writer (bad.get (), true);
			ASSERT_TRUE (device->getWindowSet (0)->store (writer));
			bad->writeInt32 (c.count);
			if (c.truncated)
			{
				bad->writeInt32 (2);
				bad->writeInt32 (Set::kConfigTag);
				bad->writeInt32 (200); // a path longer than the rest
			}
		}
		bad->rewind ();
		auto copy = adoptPtr (new PTrackMixerDevice);
		FSimpleArchive reader (bad.get (), false);
		EXPECT_FALSE (copy->load (reader)) << c.what;
		copy = nullptr;
	}
	// The good stream loads into a fresh device.
	good->rewind ();
	auto fresh = adoptPtr (new PTrackMixerDevice);
	FSimpleArchive reader (good.get (), false);
	EXPECT_TRUE (fresh->load (reader));
	EXPECT_TRUE (fresh->getWindowSet (0)->isLoading ());
	fresh->getWindowSet (0)->setLoading (false);
	EXPECT_EQ (fresh->getWindowSet (0)->getInt (device.get (), Set::kScrollPos, 0), 9);
}

TEST_F (TrackMixerTest, WithoutSupportedWindowsOnlyTheFirstViewExists)
{
	EXPECT_EQ (PTrackMixerDevice::getSupportedMixerWindowCount (), 0);
	EXPECT_EQ (device->countWindowSets (), 1);
	auto stream = adoptPtr (new FMemoryStream);
	{
		FSimpleArchive writer (stream.get (), true);
		ASSERT_TRUE (device->store (writer));
	}
	// Set 0 is version, 'vend' (nothing stored yet), then the count -1.
	stream->rewind ();
	int32 words[3] = {};
	for (int32& word : words)
		ASSERT_TRUE (stream->readInt32 (word));
	EXPECT_EQ (words[0], 2);
	EXPECT_EQ (words[1], Set::kEndTag);
	EXPECT_EQ (words[2], -1);
	for (int32 type : {1, 2, 3, 4, -1})
		EXPECT_EQ (device->createView (type), nullptr) << type;
}

TEST_F (TrackMixerTest, FilterTakesChannelsByKindAndCanHide)
{
	Set* set = device->getWindowSet (0);
	using Filter = PTrackMixerChannelFilter;
	struct Row
	{
		PMixerChannel* channel;
		int32 bit;
	} rows[] = {{numbered[0], Filter::kAudio}, {numbered[1], Filter::kGroup}, {input, 0}, {output, 0}};
	for (const Row& row : rows)
		EXPECT_EQ (Filter::bitOf (row.channel), row.bit);
	Filter filter (set, Filter::kAll & ~Filter::kRevealHidden);
	EXPECT_TRUE (filter.accepts (numbered[0]));
	EXPECT_FALSE (filter.accepts (output));
	set->setInt (numbered[0], Set::kCanHide, 1);
	EXPECT_FALSE (filter.accepts (numbered[0]));
	filter.setFlags (Filter::kAll);
	EXPECT_TRUE (filter.accepts (numbered[0]));
	filter.setFlags (Filter::kGroup);
	EXPECT_FALSE (filter.accepts (numbered[2]));
	EXPECT_TRUE (filter.accepts (numbered[1]));
	// An export's own channels sit in the mixer's folder while it runs: no
	// strip shows them, whatever the filter reveals.
	KPXChannel* exported = mixer->createExportChannel (numbered[0]);
	ASSERT_NE (exported, nullptr);
	EXPECT_EQ (Filter::bitOf (exported), 0);
	for (int32 flags : {int32 (Filter::kAll), int32 (Filter::kAll & ~Filter::kRevealHidden)})
	{
		filter.setFlags (flags);
		EXPECT_FALSE (filter.accepts (exported)) << flags;
	}
	mixer->clearExportChannels ();
}

TEST_F (TrackMixerTest, MixerCommandsWithoutWindowAreConsumed)
{
	auto send = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Mixer", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get ());
		return device->handleMessage (message.get ());
	};
	EXPECT_EQ (send ("Arm All Audio Tracks"), 0);
	EXPECT_EQ (send ("Width: Wide"), 1);
	EXPECT_EQ (send ("Windows: Close All"), 1);
	// The switches reach the mixers and come back from them on "Idle".
	device->getParameterValue (PTrackMixerDevice::kWriteAllTag)->setValueAndNotify (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	auto idle = adoptPtr (new FMessage ("Idle"));
	device->handleMessage (idle.get ());
	EXPECT_EQ (device->getValueByPath ("writeAll")->getValue (), mixer->isWriteEnabled () ? 1 : 0);
	EXPECT_EQ (device->getValueByPath ("readAll"), device->getParameterValue (PTrackMixerDevice::kReadAllTag));
}

//------------------------------------------------------------------------
// The window
//------------------------------------------------------------------------

#include "plugins/builtin/ptrackmixerwindow.h"

#include "core/fmessenger.h"
#include "ui/base/ukeycode.h"
#include "ui/menus/umenu.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

namespace {

struct TrackMixerWindowTest : TrackMixerTest
{
	IPtr<PTrackMixerWindow> window;

	void SetUp () override
	{
		TrackMixerTest::SetUp ();
		window = adoptPtr (static_cast<PTrackMixerWindow*> (static_cast<UView*> (device->createView (0))));
	}
	void TearDown () override
	{
		window = nullptr;
		TrackMixerTest::TearDown ();
	}
	/** Deferred changes and posted messages delivered. */
	static void settle ()
	{
		for (int32 i = 0; i < 3; i++)
		{
			UpdateHandler::instance ()->flushDeferred (nullptr);
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->dispatchPending ();
		}
	}
	std::vector<PDeviceNode*> strips () const
	{
		std::vector<PDeviceNode*> out;
		for (UView* child : window->getStripRow ()->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child))
				out.push_back (strip->getChannel ());
		return out;
	}
	std::string selection () const
	{
		std::string out;
		for (int32 i = 0; i < device->countChannels (); i++)
			out += device->getChannel (i)->isSelected () ? "+" : "-";
		return out;
	}
	int32 command (const char8* name)
	{
		auto action = adoptPtr (new GAction ("Mixer*", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get ());
		return window->handleMessage (message.get ());
	}
};

} // namespace

TEST_F (TrackMixerWindowTest, StripsFollowTheListAndTheFilter)
{
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getName (), String ("Mixer"));
	// Audio and group channels; the output channel is not a strip here.
	EXPECT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[1], numbered[2], numbered[0]}));
	using Filter = PTrackMixerChannelFilter;
	// Groups hidden, then shown again; the bits are stored in the set.
	window->getDisplayFilter ()->setValueAndNotify (Filter::kAll & ~Filter::kGroup);
	settle ();
	EXPECT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[2], numbered[0]}));
	EXPECT_EQ (window->getAttributes ()->getInt (device.get (), Set::kDisplayFilter, 0), Filter::kAll & ~Filter::kGroup);
	window->getDisplayFilter ()->setValueAndNotify (Filter::kAll);
	settle ();
	EXPECT_EQ (strips ().size (), 3u);
	// A strip that may hide goes unless hidden channels are revealed.
	window->getDisplayFilter ()->setValueAndNotify (Filter::kAll & ~Filter::kRevealHidden);
	settle ();
	auto* strip = window->findChannelStrip (numbered[2]);
	ASSERT_NE (strip, nullptr);
	strip->getCanHideValue ()->setValueAndNotify (1);
	settle ();
	EXPECT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[1], numbered[0]}));
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[2], Set::kCanHide, 0), 1);
	window->getDisplayFilter ()->setValueAndNotify (Filter::kAll);
	settle ();
	EXPECT_EQ (strips ().size (), 3u);

	// A channel added keeps the other strips as they are; its own comes in
	// at its place.
	std::vector<UView*> before (window->getStripRow ()->getChildren ());
	KPXChannel* added = KPXChannel::create (KPXChannel::kAudioChannel, "Channel 1b", KPXChannelConfig ());
	added->setOrder (1);
	ASSERT_TRUE (mixer->addChannel (added));
	settle ();
	ASSERT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[1], added, numbered[2], numbered[0]}));
	const auto& after = window->getStripRow ()->getChildren ();
	EXPECT_EQ (after[0], before[0]);
	EXPECT_EQ (after[2], before[1]);
	EXPECT_EQ (after[3], before[2]);
	ASSERT_TRUE (mixer->removeChannel (added));
	settle ();
	EXPECT_EQ (strips ().size (), 3u);
}

TEST_F (TrackMixerWindowTest, WidthCommandsReachTheTargetsAndAreStored)
{
	auto* strip = window->findChannelStrip (numbered[1]);
	ASSERT_TRUE (strip && strip->getWidthValue ());
	// A new strip is wide and stores its entry at once.
	EXPECT_EQ (strip->getWidthValue ()->getValue (), 1);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[1], Set::kStripSize, -1), 1);
	PTrackMixerDevice::setCommandTargetMode (PTrackMixerDevice::kTargetAll, false);
	EXPECT_EQ (command ("Width: Narrow"), 1);
	for (PMixerChannel* channel : {numbered[0], numbered[1], numbered[2]})
		EXPECT_EQ (window->getAttributes ()->getInt (channel, Set::kStripSize, -1), 0);
	// Selected only: the selected channel alone goes wide again.
	selectMixerChannel (numbered[2], true, 1, device.get ());
	PTrackMixerDevice::setCommandTargetMode (PTrackMixerDevice::kTargetAll | PTrackMixerDevice::kTargetSelected, false);
	EXPECT_EQ (command ("Width: Wide"), 1);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[2], Set::kStripSize, -1), 1);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kStripSize, -1), 0);
	PTrackMixerDevice::setCommandTargetMode (PTrackMixerDevice::kTargetAll, false);
	// A stored width comes back through "Check View".
	window->getAttributes ()->setInt (numbered[0], Set::kStripSize, 1);
	auto check = adoptPtr (new FMessage ("Check View"));
	window->findChannelStrip (numbered[0])->handleMessage (check.get ());
	EXPECT_EQ (window->findChannelStrip (numbered[0])->getWidthValue ()->getValue (), 1);
}

TEST_F (TrackMixerWindowTest, ArrowKeysWalkTheSelectionAndChangeTheVolume)
{
	// Right with nothing selected takes the first shown channel, Left the
	// last shown; from a selection Left walks to the one before it.
	window->onKeyDown (UKeyCode (0, kVKeyRight, 0));
	EXPECT_EQ (selection (), "+---");
	window->onKeyDown (UKeyCode (0, kVKeyEnd, 0));
	EXPECT_EQ (selection (), "--+-");
	window->onKeyDown (UKeyCode (0, kVKeyLeft, 0));
	EXPECT_EQ (selection (), "-+--");
	window->onKeyDown (UKeyCode (0, kVKeyLeft, kShiftModifier));
	EXPECT_EQ (selection (), "++--");
	window->onKeyDown (UKeyCode (0, kVKeyHome, 0));
	EXPECT_EQ (selection (), "++--"); // the first is selected already


	// Up raises every selected channel's volume by a 128th of its range.
	UValue* volume = numbered[1]->getParameterValue (PDeviceNode::kVolumeTag);
	ASSERT_NE (volume, nullptr);
	const int32 step = (volume->getMax () - volume->getMin ()) / 128;
	volume->setValue (volume->getMin () + 10 * std::max (step, 1));
	const int32 before = volume->getValue ();
	window->onKeyDown (UKeyCode (0, kVKeyUp, 0));
	EXPECT_EQ (volume->getValue (), before + step);
	window->onKeyDown (UKeyCode (0, kVKeyDown, 0));
	window->onKeyDown (UKeyCode (0, kVKeyDown, 0));
	EXPECT_EQ (volume->getValue (), before - step);
}

TEST_F (TrackMixerWindowTest, LayoutComesBackAfterAProjectSwitch)
{
	Set* set = window->getAttributes ();
	set->setInt (device.get (), Set::kExtendedMode, 2); // not kept: comes back as 0
	set->setInt (numbered[0], Set::kCanHide, 1);
	set->setInt (device.get (), Set::kDisplayFilter, PTrackMixerChannelFilter::kAll & ~PTrackMixerChannelFilter::kRevealHidden);
	device->beginProjectSwitch ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (strips ().empty ());
	device->endProjectSwitch ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[1], numbered[2]}));
	EXPECT_EQ (window->getExtendedMode ()->getValue (), 0);
	set->setInt (device.get (), Set::kExtendedMode, 3);
	set->notifyChanged (1);
	EXPECT_EQ (window->getExtendedMode ()->getValue (), 3);
}

TEST_F (TrackMixerWindowTest, ExtendedModeBringsBackTheStoredViewTypes)
{
	auto* strip = window->findChannelStrip (numbered[0]);
	ASSERT_TRUE (strip && strip->getViewTypeValue ());
	// In the normal mode the view types are inactive.
	EXPECT_EQ (strip->getViewTypeValue ()->getMax (), -1);
	window->getAttributes ()->setInt (numbered[0], Set::kViewType, 8); // "Meter"
	window->getExtendedMode ()->setValueAndNotify (1);
	settle ();
	EXPECT_GT (strip->getViewTypeValue ()->getMax (), 0);
	EXPECT_EQ (strip->getViewTypeValue ()->getValue (), 8);
	EXPECT_EQ (window->getAttributes ()->getInt (device.get (), Set::kExtendedMode, -1), 1);
	// A view type picked by name reaches the strip and its entry.
	EXPECT_TRUE (strip->setViewTypeByName (ConstString (u"Empty")));
	settle ();
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kViewType, -1), 0);
	window->getExtendedMode ()->setValueAndNotify (0);
	settle ();
	EXPECT_EQ (strip->getViewTypeValue ()->getMax (), -1);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kViewType, -1), 0);
}

// The fader section below an extended section learns which one shows above
// it (and leaves that out); without extended section it shows everything.
TEST_F (TrackMixerWindowTest, TheFaderSectionKnowsTheExtendedSectionAboveIt)
{
	auto* strip = window->findChannelStrip (numbered[0]);
	ASSERT_TRUE (strip);
	auto above = [strip] {
		KPXChannelStrip* fader = nullptr;
		for (UView* child : strip->getChildren ())
			if (auto* made = dynamic_cast<KPXChannelStrip*> (child))
				fader = made;
		return fader ? fader->getSectionAbove () : -1;
	};
	EXPECT_EQ (above (), 0);
	window->getAttributes ()->setInt (numbered[0], Set::kViewType, 2); // "EQs"
	for (int32 mode : {1, 2})
	{
		window->getExtendedMode ()->setValueAndNotify (mode);
		settle ();
		EXPECT_EQ (above (), KPXChannel::kEqSection) << mode;
	}
	EXPECT_TRUE (strip->setViewTypeByName (ConstString (u"Meter")));
	settle ();
	EXPECT_EQ (above (), KPXChannel::kMeterSection);
	for (int32 mode : {3, 0})
	{
		window->getExtendedMode ()->setValueAndNotify (mode);
		settle ();
		EXPECT_EQ (above (), 0) << mode;
	}
}

TEST_F (TrackMixerWindowTest, AMixerPresetBringsBackTheLayout)
{
	Set* set = window->getAttributes ();
	ASSERT_NE (set->getPresetValue (), nullptr);
	String shown;
	set->getPresetValue ()->toString (shown);
	EXPECT_EQ (shown, String (u"No Preset")) << "words, not a dash, while no preset is chosen";
	set->setInt (numbered[1], Set::kStripSize, 0);
	set->setInt (device.get (), Set::kDisplayFilter, PTrackMixerChannelFilter::kAudio);
	auto preset = adoptPtr (device->createPresetAttributes (set));
	ASSERT_NE (preset, nullptr);
	set->setInt (numbered[1], Set::kStripSize, 1);
	set->setInt (device.get (), Set::kDisplayFilter, PTrackMixerChannelFilter::kAll);
	ASSERT_TRUE (device->restorePreset (set, preset.get ()));
	settle ();
	EXPECT_EQ (set->getInt (numbered[1], Set::kStripSize, -1), 0);
	// The window read the layout back: only the audio channels show.
	EXPECT_EQ (window->getDisplayFilter ()->getValue (), PTrackMixerChannelFilter::kAudio);
	EXPECT_EQ (strips (), (std::vector<PDeviceNode*> {numbered[2], numbered[0]}));
	EXPECT_FALSE (device->restorePreset (set, nullptr));
}

TEST_F (TrackMixerWindowTest, ContextMenuAndEditCommands)
{
	// The context menu's submenus after the mixer window's own items.
	auto menu = adoptPtr (new UMenu (u"Context"));
	auto message = adoptPtr (new FMessage ("ContextMenu"));
	message->setObject ("Menu", menu.get (), false);
	EXPECT_EQ (window->handleMessage (message.get ()), 2);
	std::vector<std::string> titles;
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		FString title (menu->getItem (i)->getTitle ());
		if (title.text8 () && std::string (title.text8 ()) != "~-~")
			titles.push_back (title.text8 ());
	}
	EXPECT_NE (std::find (titles.begin (), titles.end (), "Command Target"), titles.end ());
	EXPECT_NE (std::find (titles.begin (), titles.end (), "Channel Visibility"), titles.end ());
	// One window supported: no "Window" submenu.
	EXPECT_EQ (std::find (titles.begin (), titles.end (), "Window"), titles.end ());

	// "Edit" toggles reach every selected channel, not the others.
	auto edit = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Edit", name));
		auto interpret = adoptPtr (new FMessage ("Interpret"));
		interpret->setObject ("Action", action.get ());
		return window->handleMessage (interpret.get ());
	};
	selectMixerChannel (numbered[0], true, 1, device.get ());
	selectMixerChannel (numbered[2], true, 3, device.get ());
	EXPECT_EQ (edit ("Mute"), 1);
	EXPECT_EQ (numbered[0]->getParameterIntValue (PDeviceNode::kMuteTag), 1);
	EXPECT_EQ (numbered[2]->getParameterIntValue (PDeviceNode::kMuteTag), 1);
	EXPECT_EQ (numbered[1]->getParameterIntValue (PDeviceNode::kMuteTag), 0);
	EXPECT_EQ (edit ("Mute"), 1);
	EXPECT_EQ (numbered[0]->getParameterIntValue (PDeviceNode::kMuteTag), 0);

	// Command-target commands change and keep the mode.
	auto target = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Mixer", name));
		auto interpret = adoptPtr (new FMessage ("Interpret"));
		interpret->setObject ("Action", action.get ());
		return window->handleMessage (interpret.get ());
	};
	EXPECT_EQ (target ("Command Target: Selected Only"), 1);
	EXPECT_EQ (PTrackMixerDevice::getCommandTargetMode (), 15);
	EXPECT_EQ (target ("Command Target: Exclude Outputs"), 1);
	EXPECT_EQ (PTrackMixerDevice::getCommandTargetMode (), 11);
	EXPECT_EQ (target ("Command Target: All Channels"), 1);
	EXPECT_EQ (PTrackMixerDevice::getCommandTargetMode (), 7);
}

// The project's stored devices carry the window sets: saved, changed and
// read back through the studio, the layout is the saved one once the load
// is finished.
TEST_F (TrackMixerTest, WindowSetsTravelWithTheProjectsDevices)
{
	Set* set = device->getWindowSet (0);
	set->setInt (device.get (), Set::kScrollPos, 12);
	set->setInt (numbered[2], Set::kStripSize, 0);
	auto saved = adoptPtr (studio->storeProjectDevices ());
	ASSERT_NE (saved, nullptr);
	set->setInt (device.get (), Set::kScrollPos, 3);
	set->setInt (numbered[2], Set::kStripSize, 1);
	ASSERT_TRUE (studio->restoreProjectDevices (nullptr, saved.get ()));
	EXPECT_TRUE (set->isLoading ());
	EXPECT_EQ (set->find (numbered[2], false), nullptr); // not while loading
	device->afterProjectLoaded ();
	EXPECT_EQ (set->getInt (device.get (), Set::kScrollPos, 0), 12);
	EXPECT_EQ (set->getInt (numbered[2], Set::kStripSize, 1), 0);
}

//------------------------------------------------------------------------
// The control strip
//------------------------------------------------------------------------

#include "framework/commands/gcommandmanager.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/skintestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uscrollview.h"
#include "components/fdefaults.h"
#include "ui/desktop/uwindow.h"
#include "editors/transport/transportwindowcontroller.h"
#include "ui/controls/ucontrol.h"
#include "values/uintvalue.h"

namespace {

constexpr const char8* kControlSkin = R"(<skin><templates>
 <template name="TrackMixerControlStrip" size="0,0,100,300">
  <button name="windowExtViewNarrowType" title="Narrow" size="4,22,92,20"/>
  <checkbox name="displayFilterGroup" title="Groups" size="4,112,92,18"/>
  <checkbox name="meterHold" title="Hold Peaks" size="4,594,92,18"/>
 </template>
</templates></skin>)";

/** The window again, with a skin that has the control strip. */
struct TrackMixerControlStripTest : TrackMixerTest
{
	UIWizard wizard;
	UIWizard* previous = nullptr;
	IPtr<PTrackMixerWindow> window;

	void SetUp () override
	{
		TrackMixerTest::SetUp ();
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		ASSERT_TRUE (wizard.loadSkinText (kControlSkin, int32 (std::strlen (kControlSkin)), false, error, context));
		window = adoptPtr (static_cast<PTrackMixerWindow*> (static_cast<UView*> (device->createView (0))));
	}
	void TearDown () override
	{
		window = nullptr;
		UIWizard::setCurrent (previous);
		TrackMixerTest::TearDown ();
	}
};

} // namespace

TEST_F (TrackMixerControlStripTest, ButtonsDriveTheWindowAndFollowItsFilter)
{
	PTrackMixerControlStrip* strip = window->getControlStrip ();
	ASSERT_NE (strip, nullptr);
	EXPECT_EQ (window->getDisplayFilter (), strip->getDisplayFilter ());
	// The view-type choice starts at its fifth entry, the first view type
	// after the two widths and "Empty" and "Inserts".
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (strip->getViewType14 ()->getValue (), 4);
	String text;
	strip->getViewType14 ()->toString (text);
	EXPECT_EQ (text, String (u"EQs"));
	UValueContainer* values = strip->getValues ();
	// The filter buttons show the window's bits and change them.
	EXPECT_EQ (values->getIntValueByName ("displayFilterGroup"), 1);
	values->setIntValueAndNotifyByName ("displayFilterGroup", 0);
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (window->getDisplayFilter ()->getValue () & PTrackMixerChannelFilter::kGroup, 0);
	EXPECT_EQ (window->findChannelStrip (numbered[1]), nullptr);
	// "Width: Narrow" as a command reaches the button and the targets.
	auto action = adoptPtr (new GAction ("Mixer", "Width: Narrow"));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get ());
	EXPECT_EQ (device->handleMessage (message.get ()), 1); // no window open: consumed
	action->setCategory ("Mixer*");
	EXPECT_EQ (window->handleMessage (message.get ()), 1);
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (strip->getViewType14 ()->getValue (), 0);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kStripSize, -1), 0);
}

// The control strip's "Remove" works on the chosen preset: grey with "No
// Preset" (clicked, it did nothing and told nothing), live once a layout is
// stored and chosen, and grey again once that one is removed through it.
TEST_F (TrackMixerControlStripTest, PresetRemoveIsGreyWithoutAChosenPreset)
{
	PTrackMixerControlStrip* strip = window->getControlStrip ();
	ASSERT_NE (strip, nullptr);
	UPresetListValue* presets = window->getAttributes ()->getPresetValue ();
	ASSERT_NE (presets, nullptr);
	UValue* remove = strip->getValues ()->findValue ("mixerPresetRemove");
	ASSERT_NE (remove, nullptr);
	EXPECT_EQ (presets->getValue (), -1);
	EXPECT_FALSE (remove->isEnabled ()) << "nothing to remove with No Preset";
	ASSERT_TRUE (presets->storePreset (nullptr, u"Front of House"));
	TrackMixerWindowTest::settle ();
	EXPECT_GE (presets->getValue (), 0);
	EXPECT_TRUE (remove->isEnabled ()) << "the stored layout is chosen";
	remove->setValueAndNotify (1); // the button clicked
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (presets->getValue (), -1) << "removed";
	EXPECT_FALSE (remove->isEnabled ());
}

// A click on a meter turns the meters' hold on with a plain set (no
// notification of its target): the control strip's box on the mixer's
// "meterHold" shows it, and unticked turns it off.
TEST_F (TrackMixerControlStripTest, TheMetersHoldShowsInTheControlStrip)
{
	PTrackMixerControlStrip* strip = window->getControlStrip ();
	ASSERT_NE (strip, nullptr);
	UValue* hold = mixer->getValueByPath ("meterHold");
	ASSERT_NE (hold, nullptr);
	EXPECT_EQ (strip->findValue ("meterHold"), hold) << "the mixer's own hold, not a value of the track mixer";
	auto* box = uitest::findBoundControl<UControl> (*strip->getHost (), hold);
	ASSERT_NE (box, nullptr) << "the control strip's box on the meters' hold";
	hold->setValue (1); // as a click on a meter sets it
	EXPECT_EQ (box->getValue ()->getValue (), 1);
	box->getValue ()->setValueAndNotify (0); // the box unticked
	EXPECT_EQ (mixer->getParameterValue (KPXMixerDevice::kMeterHoldTag)->getValue (), 0);
}

// The window is as tall as its control strip, or as its tallest strip where
// the strips are taller (an extended section above them): none is cut off.
TEST_F (TrackMixerControlStripTest, TheWindowIsAsTallAsItsTallestStrip)
{
	ASSERT_NE (window->getControlStrip (), nullptr);
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (window->getSizeLimits ().top, 300) << "strips no taller than the control strip";
	EXPECT_EQ (window->getSizeLimits ().bottom, 300);
	// A skin whose strips are 420 high: the windows made with it.
	UIWizard tall;
	UIWizard::setCurrent (&tall);
	const std::string skin = std::string (kControlSkin).replace (std::string (kControlSkin).find ("</templates>"), 0,
	                                                             R"(<template name="KPXChannelMenuStrip" size="0,0,120,420"/>)");
	String error, context;
	ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	auto taller = adoptPtr (static_cast<PTrackMixerWindow*> (static_cast<UView*> (device->createView (0))));
	TrackMixerWindowTest::settle ();
	ASSERT_GT (taller->getStripRow ()->countChildren (), 0);
	// The strips and the horizontal bar below them.
	ASSERT_NE (taller->getScrollView (), nullptr);
	const int32 tallest = 420 + taller->getScrollView ()->scrollBarWidth ();
	EXPECT_EQ (taller->getFrame ().getHeight (), tallest);
	EXPECT_EQ (taller->getSizeLimits ().bottom, tallest) << "strips that cannot grow: no taller";
	EXPECT_EQ (taller->getSizeLimits ().top, 300) << "lower down to the control strip";
	// The control strip and its ground as tall: no seam below its template.
	UBaseView* host = taller->getControlStrip ()->getHost ();
	EXPECT_EQ (host->getFrame ().getHeight (), tallest);
	ASSERT_NE (host->getFirstChild (), nullptr);
	EXPECT_EQ (host->getFirstChild ()->getFrame ().getHeight (), tallest);
	EXPECT_EQ (window->getControlStrip ()->getHost ()->getFrame ().getHeight (), 300) << "the template's own height";

	taller = nullptr;
	UIWizard::setCurrent (&wizard);
}

// "Show Ext Strip" names a view and a channel's ID path: with no extended
// section showing, the view type is stored for the strip.
TEST_F (TrackMixerControlStripTest, ShowExtStripStoresTheViewTypeOfTheNamedChannel)
{
	String path;
	numbered[0]->getPath (path);
	const std::string name = std::string ("Show Ext Strip Meter ID ") + FString (path).text8 ();
	auto send = [&] (const char8* category, const std::string& command) {
		auto action = adoptPtr (new GAction (category, command.c_str ()));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get ());
		return GCommandManager::instance ().dispatchToHandlers (message.get ());
	};
	EXPECT_GT (send ("Track Mixer Window", name), 0);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kViewType, -1), 8);
	// A path that finds no channel changes nothing.
	EXPECT_GT (send ("Track Mixer Window", "Show Ext Strip Sends ID Nowhere"), 0);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kViewType, -1), 8);
}

// A command target chosen from the window's menu changes the mode once: the
// strip's target buttons follow it, and their own change, delivered later,
// is not taken for a click (it toggled the mode back and forth for ever, the
// program spinning with the menu still drawn). A click on a button still
// changes the mode.
TEST_F (TrackMixerControlStripTest, TargetCommandsChangeTheModeOnceAndTheButtonsFollow)
{
	PTrackMixerControlStrip* strip = window->getControlStrip ();
	ASSERT_NE (strip, nullptr);
	const int32 before = PTrackMixerDevice::getCommandTargetMode ();
	PTrackMixerDevice::setCommandTargetMode (PTrackMixerDevice::kTargetAll, false);
	TrackMixerWindowTest::settle ();
	UValueContainer* values = strip->getValues ();
	auto target = [&] (const char8* name) {
		auto action = adoptPtr (new GAction ("Mixer", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get ());
		return window->handleMessage (message.get ());
	};
	constexpr int32 kAll = PTrackMixerDevice::kTargetAll;
	constexpr int32 kSelected = PTrackMixerDevice::kTargetSelected;
	constexpr int32 kOutputs = PTrackMixerDevice::kTargetOutputs;
	const struct
	{
		const char8* command;
		int32 mode;
		int32 all, selected, noOutputs;
	} steps[] = {{"Command Target: Selected Only", kAll | kSelected, 0, 1, 0},
	             {"Command Target: Exclude Outputs", (kAll | kSelected) & ~kOutputs, 0, 1, 1},
	             {"Command Target: Selected Only", kAll & ~kOutputs, 0, 0, 1},
	             {"Command Target: All Channels", kAll, 1, 0, 0}};
	for (const auto& step : steps)
	{
		EXPECT_EQ (target (step.command), 1) << step.command;
		for (int32 pass = 0; pass < 3; pass++)
			TrackMixerWindowTest::settle ();
		EXPECT_EQ (PTrackMixerDevice::getCommandTargetMode (), step.mode) << step.command;
		EXPECT_EQ (values->getIntValue (1211), step.all) << step.command;
		EXPECT_EQ (values->getIntValue (1212), step.selected) << step.command;
		EXPECT_EQ (values->getIntValue (1214), step.noOutputs) << step.command;
	}
	// The "Selected" button clicked: the mode takes it, once.
	values->setIntValueAndNotify (1212, 1);
	for (int32 pass = 0; pass < 3; pass++)
		TrackMixerWindowTest::settle ();
	EXPECT_EQ (PTrackMixerDevice::getCommandTargetMode (), kAll | kSelected);
	EXPECT_EQ (values->getIntValue (1211), 0);
	PTrackMixerDevice::setCommandTargetMode (before, false);
}

namespace {

/** The menu's items as "title[*]" (checked) joined by "|"; separators "-". */
std::string menuText (UMenu* menu)
{
	std::string out;
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		out += out.empty () ? "" : "|";
		out += item->isSeparator () ? std::string ("-") : std::string (FString (item->getTitle ()).text8 ());
		if (item->isChecked ())
			out += "*";
	}
	return out;
}

} // namespace

// The strip's menu lists the view types only while an extended section
// shows; its items set the view type and toggle "Can Hide", every time.
TEST_F (TrackMixerWindowTest, ChannelMenuOffersTheViewTypesAndCanHide)
{
	auto* strip = window->findChannelStrip (numbered[0]);
	ASSERT_TRUE (strip && strip->getViewTypeValue ());
	PTrackMixerChannelMenu* menu = strip->getChannelMenu ();
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (strip->findValue ("viewType"), menu);
	menu->beforePopup ();
	EXPECT_EQ (menuText (menu->getMenu ()), "-|Can Hide");
	window->getExtendedMode ()->setValueAndNotify (1);
	settle ();
	// The channel here offers the views it has sections for (empty names
	// are no items).
	menu->beforePopup ();
	EXPECT_EQ (menuText (menu->getMenu ()), "Empty|Meter|-|Can Hide");
	menu->setValueAndNotify (8); // "Meter"
	settle ();
	EXPECT_EQ (strip->getViewTypeValue ()->getValue (), 8);
	EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kViewType, -1), 8);
	menu->beforePopup ();
	EXPECT_EQ (menuText (menu->getMenu ()), "Empty|Meter*|-|Can Hide");
	String text;
	menu->toString (text);
	EXPECT_EQ (text, String (u"Meter"));
	for (int32 expected : {1, 0})
	{
		menu->setValueAndNotify (PTrackMixerChannelMenu::kCanHideTag);
		settle ();
		EXPECT_EQ (strip->getCanHideValue ()->getValue (), expected);
		EXPECT_EQ (window->getAttributes ()->getInt (numbered[0], Set::kCanHide, -1), expected);
	}
	menu->fromString (u"Empty");
	EXPECT_EQ (strip->getViewTypeValue ()->getValue (), 0);
}

// The control strip's view menu: view types only in the extended modes,
// the channel kinds checked by the filter; its tags act as the buttons do.
TEST_F (TrackMixerControlStripTest, ViewMenuListsViewTypesAndKindsAndActs)
{
	PTrackMixerControlStrip* strip = window->getControlStrip ();
	ASSERT_NE (strip, nullptr);
	PTrackMixerViewTypeMenu* menu = strip->getViewMenu ();
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (strip->findValue ("windowViewMenu"), menu);
	menu->beforePopup ();
	EXPECT_EQ (menuText (menu->getMenu ()), "Disk*|Groups*|FX*|KPXi*|Tether*|MIDI*|Can Hide*");
	menu->setValueAndNotify (1201); // groups off
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (window->getDisplayFilter ()->getValue () & PTrackMixerChannelFilter::kGroup, 0);
	EXPECT_EQ (strip->getValues ()->getIntValueByName ("displayFilterGroup"), 0);
	menu->setValueAndNotify (1201); // the same item again: on
	TrackMixerWindowTest::settle ();
	EXPECT_NE (window->getDisplayFilter ()->getValue () & PTrackMixerChannelFilter::kGroup, 0);
	// The sections tags: 1002 from the normal mode gives "Show I/O", 1001
	// from there "Expanded + Show I/O".
	const struct
	{
		int32 tag, from, to;
	} modes[] = {{1002, 0, 3}, {1001, 3, 2}, {1002, 2, 1}, {1001, 1, 0}, {1000, 2, 0}};
	for (const auto& step : modes)
	{
		strip->getViewMode ()->setValueAndNotify (step.from);
		TrackMixerWindowTest::settle ();
		menu->setValueAndNotify (step.tag);
		TrackMixerWindowTest::settle ();
		EXPECT_EQ (strip->getViewMode ()->getValue (), step.to) << step.tag << " from " << step.from;
	}
	strip->getViewMode ()->setValueAndNotify (1);
	TrackMixerWindowTest::settle ();
	menu->beforePopup ();
	const std::string shown = menuText (menu->getMenu ());
	EXPECT_EQ (shown.rfind ("Empty|-|Inserts|EQs|EQs Curve|Sends|", 0), 0u) << shown;
	EXPECT_NE (shown.find ("Direct Routing|-|Disk*"), std::string::npos) << shown;
	menu->setValueAndNotify (1110); // "Meter"
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (strip->getViewType14 ()->getValue (), 10);
}

// The two selection preferences: a click that turns a channel's solo on,
// or a click on its edit-settings button, selects that channel alone while
// the preference is on, and changes nothing while it is off.
TEST_F (TrackMixerTest, SoloAndEditSettingClicksSelectByThePreferences)
{
	const bool soloWas = selectOnSoloFlag ().load (), editWas = selectOnEditFlag ().load ();
	EXPECT_FALSE (PTrackMixerDevice::isSelectOnSoloEnabled ());
	EXPECT_TRUE (PTrackMixerDevice::isSelectOnEditEnabled ());
	auto selected = [this] {
		std::string out;
		for (KPXChannel* channel : numbered)
			out += channel->isSelected () ? "+" : "-";
		return out;
	};
	auto click = [] (KPXChannel* channel, int32 tag) {
		UValue* value = channel->getParameterValue (tag);
		ASSERT_NE (value, nullptr);
		channel->handleModifierClick (static_cast<FObject*> (value), 0);
	};
	const struct
	{
		std::atomic<bool>* flag;
		int32 tag;
	} cases[] = {{&selectOnSoloFlag (), KPXChannel::kSoloTag}, {&selectOnEditFlag (), KPXChannel::kEditSettingTag}};
	for (const auto& row : cases)
	{
		SCOPED_TRACE (row.tag);
		setMixerChannelSelected (numbered[0], true, true);
		setMixerChannelSelected (numbered[1], false, true);
		row.flag->store (false);
		click (numbered[1], row.tag);
		EXPECT_EQ (selected (), "+--");
		row.flag->store (true);
		click (numbered[1], row.tag);
		EXPECT_EQ (selected (), "-+-");
	}
	// A click that turns solo off selects nothing.
	setMixerChannelSelected (numbered[1], false, true);
	numbered[1]->getParameterValue (KPXChannel::kSoloTag)->setValue (1);
	click (numbered[1], KPXChannel::kSoloTag);
	EXPECT_EQ (selected (), "---");
	numbered[1]->getParameterValue (KPXChannel::kSoloTag)->setValue (0);
	selectOnSoloFlag ().store (soloWas);
	selectOnEditFlag ().store (editWas);
}

// A stored window state carries the window's set ("ChannelData") and
// brings the layout back; the older forms still read.
TEST_F (TrackMixerWindowTest, WindowStateCarriesTheLayout)
{
	Set* set = window->getAttributes ();
	set->setInt (numbered[1], Set::kStripSize, 0);
	window->getDisplayFilter ()->setValueAndNotify (PTrackMixerChannelFilter::kAudio | PTrackMixerChannelFilter::kGroup);
	settle ();
	FAttributes state;
	ASSERT_TRUE (window->storeViewState (state));
	ASSERT_NE (state.getSubAttributes ("ChannelData"), nullptr);
	set->setInt (numbered[1], Set::kStripSize, 1);
	window->getDisplayFilter ()->setValueAndNotify (PTrackMixerChannelFilter::kAll);
	settle ();
	ASSERT_TRUE (window->restoreViewState (state));
	settle ();
	EXPECT_EQ (set->getInt (numbered[1], Set::kStripSize, -1), 0);
	EXPECT_EQ (window->getDisplayFilter ()->getValue (), PTrackMixerChannelFilter::kAudio | PTrackMixerChannelFilter::kGroup);
	auto* strip = window->findChannelStrip (numbered[1]);
	ASSERT_NE (strip, nullptr);
	EXPECT_TRUE (strip->isNarrow ());
	EXPECT_NE (strip->getChannelAttributes (false), nullptr);
	// The older form: single values.
	FAttributes older;
	older.setInt ("extended", 3);
	older.setInt ("inputs", 0);
	ASSERT_TRUE (window->restoreViewState (older));
	settle ();
	EXPECT_EQ (window->getExtendedMode ()->getValue (), 3);
	EXPECT_EQ (window->getInputsShown ()->getValue (), 0);
	older.setInt ("extended", 1); // an expanded mode comes back as normal
	window->restoreViewState (older);
	EXPECT_EQ (window->getExtendedMode ()->getValue (), 0);
}

namespace {

/** The window type the user leaves is kept in the "mixer" group; an
 * earlier test may have made it: it starts without a kept type, and what
 * it held is put back when the test ends. */
struct KeptMixerGroup
{
	bool hadGroup = false, hadState = false;
	int32 earlierState = 0;
	KeptMixerGroup ()
	{
		FDefaults* earlier = FDefaultPool::instance ().findGroup ("mixer", 0, false);
		hadGroup = earlier != nullptr;
		hadState = earlier && earlier->getInt ("State", earlierState);
		if (earlier)
			earlier->removeValue ("State");
	}
	~KeptMixerGroup ()
	{
		FDefaultPool& pool = FDefaultPool::instance ();
		if (!hadGroup)
			pool.removeGroup ("mixer", 0);
		else if (FDefaults* group = pool.findGroup ("mixer", 0, false))
		{
			if (hadState)
				group->setInt ("State", earlierState);
			else
				group->removeValue ("State");
		}
	}
};

/** The window on a desktop of one screen, as tall as the case says. */
struct TrackMixerLowScreenTest : TrackMixerControlStripTest
{
	uitest::HeadlessScope scope;
	UController controller {1};

	IPtr<PTrackMixerWindow> windowOnScreen (int32 height, int32 workHeight)
	{
		scope.platform ().setDisplays ({Rect (0, 0, 1024, height)}, {Rect (0, 0, 1024, workHeight)});
		UIWizard::setCurrent (&tall);
		auto made = adoptPtr (static_cast<PTrackMixerWindow*> (static_cast<UView*> (device->createView (0))));
		TrackMixerWindowTest::settle ();
		UIWizard::setCurrent (&wizard);
		return made;
	}
	/** The mixer's window opened with the tall strips on one screen of that
	 * size, settled; null (with a failure) where it has no scroller or
	 * control strip. */
	PTrackMixerWindow* openedOn (int32 width, int32 height)
	{
		scope.platform ().setDisplays ({Rect (0, 0, width, height)}, {Rect (0, 0, width, height)});
		UIWizard::setCurrent (&tall);
		UWindow* window = PTrackMixerWindow::openWindow ();
		UIWizard::setCurrent (&wizard);
		PTrackMixerWindow* view = window ? PTrackMixerWindow::current () : nullptr;
		if (!view || !view->getScrollView () || !view->getControlStrip () || !view->getOwnWindow ())
		{
			ADD_FAILURE () << "no mixer window with a scroller and a control strip";
			return nullptr;
		}
		TrackMixerWindowTest::settle ();
		return view;
	}
	/** The strips that wide (420 high) from here on. */
	void stripsWide (int32 width)
	{
		const std::string skin = std::string (kControlSkin)
		                             .replace (std::string (kControlSkin).find ("</templates>"), 0,
		                                       "<template name=\"KPXChannelMenuStrip\" size=\"0,0," +
		                                           std::to_string (width) + ",420\"/>");
		String error, context;
		ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	}
	/** The strips 300 wide, narrow 200 (420 high) from here on. */
	void stripsWideAndNarrow ()
	{
		const std::string skin = std::string (kControlSkin)
		                             .replace (std::string (kControlSkin).find ("</templates>"), 0,
		                                       R"(<template name="KPXChannelMenuStrip" size="0,0,300,420"/>)"
		                                       R"(<template name="KPXChannelMenuStripSmall" size="0,0,200,420"/>)");
		String error, context;
		ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	}
	void SetUp () override
	{
		TrackMixerControlStripTest::SetUp ();
		// Strips 420 high under a control strip of 300.
		const std::string skin = std::string (kControlSkin).replace (std::string (kControlSkin).find ("</templates>"),
		                                                             0, R"(<template name="KPXChannelMenuStrip" size="0,0,120,420"/>)");
		String error, context;
		ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	}
	UIWizard tall;
};

} // namespace

// "Devices" / "Mixer" opens a document window of its own beside the
// project's (not kept above it), or "Always on Top" once the user chose
// that from its context menu; closing them all (the project closed) leaves
// none, hidden ones included.
TEST_F (TrackMixerLowScreenTest, TheMixerOpensInTheTypeTheUserLeftAndClosesForGood)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1366, 768)}, {Rect (0, 0, 1366, 768)});
	KeptMixerGroup kept;
	UWindow* window = PTrackMixerWindow::openWindow ();
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getWindowType (), UWindow::kDocumentWindow);
	EXPECT_TRUE (window->isOpen ());
	EXPECT_EQ (PTrackMixerWindow::openWindow (), window) << "the open one again";

	// "Always on Top" chosen: the next window is a panel.
	PTrackMixerWindow* view = PTrackMixerWindow::current ();
	ASSERT_NE (view, nullptr);
	auto always = adoptPtr (new FMessage ("MenuSelect"));
	always->setInt ("Tag", 111000);
	EXPECT_EQ (view->UBaseView::handleMessage (always.get ()), 1);
	window = view->getOwnWindow ();
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getWindowType (), UWindow::kFloatingWindow);
	window->close (); // the close box hides it
	PTrackMixerWindow::closeAll ();
	EXPECT_EQ (PTrackMixerWindow::current (), nullptr) << "hidden ones go too";
	window = PTrackMixerWindow::openWindow ();
	ASSERT_NE (window, nullptr);
	EXPECT_EQ (window->getWindowType (), UWindow::kFloatingWindow);
	PTrackMixerWindow::closeAll ();
	EXPECT_EQ (PTrackMixerWindow::current (), nullptr);
	EXPECT_EQ (PTrackMixerWindow::openWindow () ? 1 : 0, 1);
	PTrackMixerWindow::closeAll ();
}

// Where the strips scroll up and down the vertical bar takes its width
// beside them: the window that showed them all across grows by it, and
// gives it back when the screen has room for their height again, its strip
// row filling it as before.
TEST_F (TrackMixerLowScreenTest, TheVerticalBarWidensTheWindowThatShowedAllStrips)
{
	PTrackMixerWindow* view = openedOn (1366, 400);
	ASSERT_NE (view, nullptr);
	UWindow* window = view->getOwnWindow ();
	const int32 strips =
	    view->getControlStrip ()->getHost ()->getFrame ().getWidth () + view->getStripRow ()->getFrame ().getWidth ();
	const int32 bar = view->getScrollView ()->scrollBarWidth ();
	ASSERT_GT (bar, 0);
	// Three strips: the window opens wider than they; sized to them.
	window->setSize (UPoint (strips, view->getFrame ().getHeight ()));
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (view->getFrame ().getWidth (), strips + bar) << "cut short: the bar beside the strips";
	scope.platform ().setDisplays ({Rect (0, 0, 1366, 1080)}, {Rect (0, 0, 1366, 1080)});
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (view->getFrame ().getWidth (), strips) << "all of their height shown: no bar";
	// The row, stretched over the bar's room when the bar went, shrinks
	// with the window again: nothing left to scroll across.
	UScrollView* scroller = view->getScrollView ();
	EXPECT_EQ (scroller->getVisibleWidth (), scroller->getFrame ().getWidth ());
	EXPECT_EQ (view->getStripRow ()->getFrame ().getWidth (), scroller->getVisibleWidth ()) << "the row fills the window";
	EXPECT_EQ (scroller->getHorizontalValue ()->getMax (), 0);
	// A window the user widens: the row fills it as well.
	window->setSize (UPoint (strips + 80, view->getFrame ().getHeight ()));
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (view->getStripRow ()->getFrame ().getWidth (), scroller->getVisibleWidth ());
	window->setSize (UPoint (strips, view->getFrame ().getHeight ()));
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (view->getStripRow ()->getFrame ().getWidth (), scroller->getVisibleWidth ());
	EXPECT_EQ (scroller->getHorizontalValue ()->getMax (), 0);
	// A width the user chose stays.
	window->setSize (UPoint (strips - 50, view->getFrame ().getHeight ()));
	scope.platform ().setDisplays ({Rect (0, 0, 1366, 400)}, {Rect (0, 0, 1366, 400)});
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (view->getFrame ().getWidth (), strips - 50);
	PTrackMixerWindow::closeAll ();
}

// A window that opens as wide as its strips on a screen too low for them
// opens wider by the vertical bar: the bar lies beside the last strip.
TEST_F (TrackMixerLowScreenTest, TheVerticalBarIsBesideTheLastStripAtOpening)
{
	// Strips 300 wide: three are wider than the window's first frame.
	const std::string skin = std::string (kControlSkin).replace (std::string (kControlSkin).find ("</templates>"), 0,
	                                                             R"(<template name="KPXChannelMenuStrip" size="0,0,300,420"/>)");
	String error, context;
	ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	PTrackMixerWindow* view = openedOn (1366, 400);
	ASSERT_NE (view, nullptr);
	UScrollView* scroller = view->getScrollView ();
	ASSERT_TRUE (scroller->hasStyle (UScrollView::kVScroll)) << "the strips cut short scroll up and down";
	const int32 strips =
	    view->getControlStrip ()->getHost ()->getFrame ().getWidth () + view->getStripRow ()->getFrame ().getWidth ();
	EXPECT_EQ (view->getFrame ().getWidth (), strips + scroller->scrollBarWidth ());
	EXPECT_EQ (scroller->getVisibleWidth (), view->getStripRow ()->getFrame ().getWidth ()) << "no strip under the bar";
	PTrackMixerWindow::closeAll ();
}

// On a screen with room for every strip a window as wide as the control
// strip and the strip row has nothing to scroll, though the row is no
// whole number of scroll steps wide.
TEST_F (TrackMixerLowScreenTest, AllStripsAcrossLeaveNothingToScroll)
{
	KeptMixerGroup kept;
	PTrackMixerWindow* view = openedOn (1600, 1000);
	ASSERT_NE (view, nullptr);
	UWindow* window = view->getOwnWindow ();
	UScrollView* scroller = view->getScrollView ();
	const int32 row = view->getStripRow ()->getFrame ().getWidth ();
	window->setSize (UPoint (view->getControlStrip ()->getHost ()->getFrame ().getWidth () + row,
	                         view->getFrame ().getHeight ()));
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (scroller->getVisibleWidth (), row);
	ASSERT_NE (row % scroller->getHorizontalStep (), 0) << "a row of whole steps shows no rounding";
	EXPECT_EQ (scroller->getHorizontalValue ()->getMax (), 0);
	PTrackMixerWindow::closeAll ();
}

// A key's choice comes into view whatever "Scroll to selected ..." says,
// though the device's selected index follows only after the key's message;
// a channel selected from elsewhere only with "Channel" or "Channel and
// Track".
TEST_F (TrackMixerLowScreenTest, KeysAndThePreferenceBringTheSelectedStripIntoView)
{
	KeptMixerGroup kept;
	PTrackMixerWindow* view = openedOn (1024, 768);
	ASSERT_NE (view, nullptr);
	UScrollView* scroller = view->getScrollView ();
	view->getOwnWindow ()->setSize (UPoint (view->getControlStrip ()->getHost ()->getFrame ().getWidth () + 60,
	                                        view->getFrame ().getHeight ()));
	TrackMixerWindowTest::settle ();
	ASSERT_GT (scroller->getHorizontalValue ()->getMax (), 0) << "the strips scroll";
	const int32 modeBefore = scrollToSelectedMode ().load ();
	scrollToSelectedMode () = 0;
	scroller->setHorizontalPosition (0);
	view->onKeyDown (UKeyCode (0, kVKeyEnd, 0));
	FMessenger::instance ()->dispatchPending (); // before the deferred changes
	EXPECT_GT (scroller->getHorizontalPosition (), 0) << "End shows the last channel";
	TrackMixerWindowTest::settle ();
	for (int32 mode = 0; mode < 4; mode++)
	{
		scrollToSelectedMode () = mode;
		selectMixerChannel (device->getChannel (0), true, 1, nullptr);
		TrackMixerWindowTest::settle ();
		scroller->setHorizontalPosition (0);
		selectMixerChannel (device->getChannel (2), true, 1, nullptr);
		TrackMixerWindowTest::settle ();
		EXPECT_TRUE (device->getChannel (2)->isSelected ());
		EXPECT_EQ (scroller->getHorizontalPosition () > 0, mode == 1 || mode == 3) << "mode " << mode;
	}
	scrollToSelectedMode () = modeBefore;
	PTrackMixerWindow::closeAll ();
}

// On a screen too low for the strips the window takes the work area less
// its frame's allowance, and strips without a fader to shorten keep their
// height: they scroll up and down (the scroller shows its vertical bar when needed); never below
// the smallest height the window keeps, and as tall as the strips where the
// screen has room.
TEST_F (TrackMixerLowScreenTest, TheWindowFitsTheWorkAreaAndTheStripsScroll)
{
	struct Case
	{
		int32 height, workHeight, limit;
	};
	// 0: the strips' height and the horizontal bar below them.
	const Case cases[] = {
	    {1080, 1040, 0},
	    {400, 390, 390 - PTrackMixerWindow::kFrameAllowance},
	    {200, 200, PTrackMixerWindow::kMinimumHeight},
	};
	for (Case c : cases)
	{
		SCOPED_TRACE (c.workHeight);
		IPtr<PTrackMixerWindow> made = windowOnScreen (c.height, c.workHeight);
		ASSERT_GT (made->getStripRow ()->countChildren (), 0);
		ASSERT_NE (made->getScrollView (), nullptr);
		const int32 tallest = 420 + made->getScrollView ()->scrollBarWidth ();
		if (c.limit == 0)
			c.limit = tallest;
		EXPECT_EQ (made->getFrame ().getHeight (), c.limit);
		EXPECT_EQ (made->getSizeLimits ().top, std::min (c.limit, PTrackMixerWindow::kMinimumHeight));
		EXPECT_EQ (made->getSizeLimits ().bottom, c.limit);
		EXPECT_EQ (made->getStripRow ()->getFrame ().getHeight (), 420) << "strips without a fader are not squeezed";
		EXPECT_EQ (made->getControlStrip ()->getHost ()->getFrame ().getHeight (), c.limit);
		ASSERT_NE (made->getScrollView (), nullptr);
		EXPECT_EQ (made->getScrollView ()->hasStyle (UScrollView::kAutoHideVertical), c.limit < tallest)
		    << "a vertical bar only where the screen cuts the strips short";
		// The wheel scrolls them up and down there; across where all of
		// their height shows.
		EXPECT_EQ (made->getScrollView ()->hasStyle (UScrollView::kScrollWheelHorizontal), c.limit >= tallest);
		if (c.limit < tallest)
		{
			auto wheel = adoptPtr (new FMessage ("Wheel"));
			wheel->setInt ("Axis", 1);
			wheel->setFloat ("Distance", -3.f);
			EXPECT_EQ (made->getScrollView ()->handleMessage (wheel.get ()), 1);
			EXPECT_GT (made->getScrollView ()->getVerticalPosition (), 0) << "the wheel down scrolled the strips up";
		}
	}
}

// A window as wide as its strips follows them when they turn narrow and
// wide again (the control strip's Width): no empty stretch beside them;
// a width the user chose stays.
TEST_F (TrackMixerLowScreenTest, TheWindowFollowsItsStripsThroughNarrowAndWide)
{
	// Strips 300 wide, narrow 200: three wide ones are wider than the
	// window's first frame.
	ASSERT_NO_FATAL_FAILURE (stripsWideAndNarrow ());
	PTrackMixerWindow* view = openedOn (1600, 1000);
	ASSERT_NE (view, nullptr);
	UWindow* window = view->getOwnWindow ();
	const int32 control = view->getControlStrip ()->getHost ()->getFrame ().getWidth ();
	// The strips' widths (the row stretches over a window wider than they).
	auto across = [&] {
		int32 sum = control;
		for (UView* child : view->getStripRow ()->getChildren ())
			sum += child->getFrame ().getWidth ();
		return sum;
	};
	ASSERT_EQ (view->getFrame ().getWidth (), across ()) << "opened as wide as its strips";
	auto turn = [&] (int32 wide) {
		std::vector<PTrackMixerChannelStrip*> strips;
		for (UView* child : view->getStripRow ()->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child); strip && strip->getWidthValue ())
				strips.push_back (strip);
		UIWizard::setCurrent (&tall);
		for (PTrackMixerChannelStrip* strip : strips)
			strip->getWidthValue ()->setValueAndNotify (wide);
		TrackMixerWindowTest::settle ();
		UIWizard::setCurrent (&wizard);
		return strips.size ();
	};
	if (turn (0) < 3u || across () >= 3 * 300 + control)
	{
		ADD_FAILURE () << "three strips that turn narrow";
		PTrackMixerWindow::closeAll ();
		return;
	}
	const int32 narrow = across ();
	EXPECT_EQ (view->getFrame ().getWidth (), narrow) << "narrowed with its strips";
	EXPECT_EQ (view->getScrollView ()->getHorizontalValue ()->getMax (), 0);
	turn (1);
	EXPECT_EQ (view->getFrame ().getWidth (), across ()) << "widened with its strips";
	// A width the user chose stays through Narrow.
	window->setSize (UPoint (across () + 60, view->getFrame ().getHeight ()));
	TrackMixerWindowTest::settle ();
	turn (0);
	EXPECT_EQ (view->getFrame ().getWidth (), 3 * 300 + control + 60);
	const String defaults = window->getDefaultsName ();
	const int32 version = window->getDefaultsVersion ();
	PTrackMixerWindow::closeAll ();
	// Within the work area: a screen narrower than the wide strips (the
	// width chosen above not remembered).
	if (FDefaults* group = FDefaultPool::instance ().findGroup (defaults.text8 (), version, false))
		group->removeValue ("Size");
	view = openedOn (900, 1000);
	ASSERT_NE (view, nullptr);
	EXPECT_EQ (view->getFrame ().getWidth (), narrow) << "the strips come back narrow";
	turn (1);
	EXPECT_EQ (view->getFrame ().getWidth (), 900 - 2);
	turn (0);
	EXPECT_EQ (view->getFrame ().getWidth (), narrow);
	turn (1);
	EXPECT_EQ (view->getFrame ().getWidth (), 900 - 2);
	PTrackMixerWindow::closeAll ();
}

// Strips that change at once (a width for all of them, as an extended
// mode or a project opened with the window changes them) fit the window
// once, after the last of them, not once per strip: each fit walks every
// strip, so 500 strips cost 500 walks of 500. The layout they leave is the
// one the same changes made strip by strip leave, on a screen that holds
// the strips and on one too low for them (their faders shortened).
TEST_F (TrackMixerLowScreenTest, StripsChangedAtOnceFitTheWindowOnceLeavingTheLayoutOfOneByOne)
{
	ASSERT_NO_FATAL_FAILURE (stripsWideAndNarrow ());
	for (const int32 height : {1000, 360})
	{
		SCOPED_TRACE (height);
		PTrackMixerWindow* view = openedOn (1600, height);
		ASSERT_NE (view, nullptr);
		std::vector<PTrackMixerChannelStrip*> strips;
		for (UView* child : view->getStripRow ()->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child); strip && strip->getWidthValue ())
				strips.push_back (strip);
		ASSERT_GE (strips.size (), 3u);
		auto layout = [&] {
			std::ostringstream out;
			auto rect = [&out] (const URect& r) { out << r.left << "," << r.top << "," << r.right << "," << r.bottom << " "; };
			rect (view->getFrame ());
			rect (view->getSizeLimits ());
			rect (view->getOwnWindow ()->getClientRect ());
			rect (view->getStripRow ()->getFrame ());
			for (UView* child : view->getStripRow ()->getChildren ())
				rect (child->getFrame ());
			for (PTrackMixerChannelStrip* strip : strips)
				out << strip->getMeterHeight () << " ";
			UScrollView* scroller = view->getScrollView ();
			out << scroller->getHorizontalValue ()->getMax () << " " << scroller->hasStyle (UScrollView::kAutoHideVertical);
			return out.str ();
		};
		auto turn = [&] (int32 wide, bool oneByOne) {
			UIWizard::setCurrent (&tall);
			for (PTrackMixerChannelStrip* strip : strips)
			{
				strip->getWidthValue ()->setValueAndNotify (wide);
				if (oneByOne)
					TrackMixerWindowTest::settle ();
			}
			TrackMixerWindowTest::settle ();
			UIWizard::setCurrent (&wizard);
		};
		const int32 fitsBefore = view->countFits ();
		turn (0, false);
		EXPECT_EQ (view->countFits () - fitsBefore, 1) << "strips narrowed at once: one fit";
		const std::string atOnce = layout ();
		turn (1, false);
		const std::string wideAgain = layout ();
		turn (0, true);
		EXPECT_EQ (layout (), atOnce) << "narrowed one by one";
		turn (1, true);
		EXPECT_EQ (layout (), wideAgain) << "widened one by one";
		PTrackMixerWindow::closeAll ();
	}
}

// A strip's waiting update may leave the messenger by other hands than the
// strip's: whoever holds the strip may withdraw what was posted to it. The
// strip's mark that an update waits then stood for good: it posted none at
// its next changes, and kept the width it had.
TEST_F (TrackMixerLowScreenTest, AStripsUpdateWithdrawnByOthersIsPostedAgainAtItsNextChange)
{
	ASSERT_NO_FATAL_FAILURE (stripsWideAndNarrow ());
	PTrackMixerWindow* view = openedOn (1600, 1000);
	ASSERT_NE (view, nullptr);
	PTrackMixerChannelStrip* strip = nullptr;
	for (UView* child : view->getStripRow ()->getChildren ())
		if (auto* found = dynamic_cast<PTrackMixerChannelStrip*> (child); found && found->getWidthValue () && !strip)
			strip = found;
	ASSERT_NE (strip, nullptr);
	FMessenger* messenger = FMessenger::instance ();
	ASSERT_NE (messenger, nullptr);
	auto* target = static_cast<FObject*> (static_cast<CmObject*> (strip));
	auto turn = [&] (int32 wide) {
		UIWizard::setCurrent (&tall);
		strip->getWidthValue ()->setValueAndNotify (wide);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		return messenger->hasPending (target, "Update View");
	};
	auto settled = [&] {
		UIWizard::setCurrent (&tall);
		TrackMixerWindowTest::settle ();
		UIWizard::setCurrent (&wizard);
		return strip->getFrame ().getWidth ();
	};
	EXPECT_EQ (settled (), 300);
	for (const bool byName : {false, true})
	{
		SCOPED_TRACE (byName ? "its update withdrawn" : "all its messages withdrawn");
		EXPECT_TRUE (turn (0));
		auto filter = adoptPtr (new FMessage ("Update View"));
		messenger->removeMessages (target, byName ? filter.get () : nullptr);
		EXPECT_FALSE (messenger->hasPending (target, "Update View"));
		EXPECT_TRUE (turn (1)) << "a change after the withdrawal posts its update";
		EXPECT_EQ (settled (), 300);
		EXPECT_TRUE (turn (0));
		EXPECT_EQ (settled (), 200) << "laid out narrow";
		EXPECT_TRUE (turn (1));
		EXPECT_EQ (settled (), 300) << "laid out wide again";
	}
	PTrackMixerWindow::closeAll ();
}

namespace {

/** The mixer's remembered place and size (its defaults group) taken away
 * for a test and put back after it. */
struct RememberedPlaceAway
{
	String name;
	int32 version = 0;
	IPtr<UPoint> size, location;
	explicit RememberedPlaceAway (UWindow* window)
	: name (window->getDefaultsName ()), version (window->getDefaultsVersion ())
	{
		if (FDefaults* group = FDefaultPool::instance ().findGroup (name.text8 (), version, false))
			for (auto [key, kept] : {std::pair {"Size", &size}, std::pair {"Location", &location}})
				if (auto* point = static_cast<UPoint*> (group->getObject (key, "UPoint")))
				{
					*kept = adoptPtr (new UPoint (*point));
					group->removeValue (key);
				}
	}
	void forget () const
	{
		if (FDefaults* group = FDefaultPool::instance ().findGroup (name.text8 (), version, false))
		{
			group->removeValue ("Size");
			group->removeValue ("Location");
		}
	}
	~RememberedPlaceAway ()
	{
		forget ();
		FDefaults* group = FDefaultPool::instance ().findGroup (name.text8 (), version, size || location);
		for (auto [key, kept] : {std::pair {"Size", &size}, std::pair {"Location", &location}})
			if (*kept && group)
				group->setObject (key, new UPoint (**kept));
	}
};

} // namespace

// The mixer opens as wide as its strips and the control strip, laid out:
// no stretch of empty row beside few strips, all of many across where the
// work area has room (else its width), never narrower than four control
// strips; a width stored on a larger screen gives none.
TEST_F (TrackMixerLowScreenTest, TheMixerOpensAsWideAsItsStrips)
{
	struct Case
	{
		int32 stripWidth, screenWidth, expected;
	};
	// Three strips beside a control strip of 100.
	const Case cases[] = {
	    {120, 1600, 100 + 3 * 120}, // few: narrower than the first frame (656)
	    {60, 1600, 4 * 100},        // fewer still: the size limits' least
	    {300, 1600, 100 + 3 * 300}, // many: wider than the first frame
	    {300, 900, 900 - 2},        // many on a narrow screen: its work area
	};
	PTrackMixerWindow* view = openedOn (1600, 1000);
	ASSERT_NE (view, nullptr);
	RememberedPlaceAway away (view->getOwnWindow ());
	PTrackMixerWindow::closeAll ();
	for (Case c : cases)
	{
		SCOPED_TRACE (c.stripWidth * 10000 + c.screenWidth);
		away.forget ();
		stripsWide (c.stripWidth);
		view = openedOn (c.screenWidth, 1000);
		ASSERT_NE (view, nullptr);
		ASSERT_EQ (view->getStripRow ()->countChildren (), 3);
		EXPECT_EQ (view->getFrame ().getWidth (), c.expected);
		if (c.expected < c.screenWidth - 2)
		{
			EXPECT_EQ (view->getScrollView ()->getHorizontalValue ()->getMax (), 0) << "nothing to scroll across";
		}
		PTrackMixerWindow::closeAll ();
	}
	// Left wide and low on the right of a 1920 x 1080 screen, opened on a
	// 1024 x 768 one: as wide as its strips, whole on the screen.
	stripsWide (120);
	FDefaults* group = FDefaultPool::instance ().findGroup (away.name.text8 (), away.version, true);
	ASSERT_NE (group, nullptr);
	group->setObject ("Size", new UPoint (1500, 460));
	group->setObject ("Location", new UPoint (400, 600));
	view = openedOn (1024, 768);
	ASSERT_NE (view, nullptr);
	UWindow* window = view->getOwnWindow ();
	EXPECT_EQ (view->getFrame ().getWidth (), 100 + 3 * 120);
	EXPECT_GE (window->getFrame ().left, 0);
	EXPECT_GE (window->getFrame ().top, 0);
	EXPECT_LE (window->getFrame ().right, 1024);
	PTrackMixerWindow::closeAll ();
}

namespace {

/** A project window's transport bar: a base view on a transport window
 * controller whose position value a control shows (the clock). */
struct TestTransportBar : TransportWindowController
{
	IPtr<UIntValue> time = adoptPtr (new UIntValue (0, 100));
	UValue* findValue (const char8* name) override
	{
		return name && std::strcmp (name, "time") == 0 ? time.get () : TransportWindowController::findValue (name);
	}
	/** The project window at the screen's top left: a bar 64 high below a
	 * menu row of 24 (barView), its clock 662 .. 812 across it. */
	UWindow* openProjectWindow (UBaseView*& barView)
	{
		auto* page = new UBaseView (URect (0, 0, 1024, 700), 0, u"Project");
		barView = new UBaseView (URect (0, 24, 1024, 88), 0, u"Transport");
		barView->setController (this);
		barView->addView (new UControl (URect (662, 20, 812, 56), u"time", time.get (), 0));
		page->addView (barView);
		UWindow* project = page->setWindowType (UBaseView::kDocument, false, true);
		page->release ();
		if (project)
			project->setPosition (UPoint (0, 0));
		return project;
	}
};

} // namespace

/** A project window with its transport bar open, the mixer's remembered
 * place put away for the test (given back at its end). */
struct TrackMixerBarTest : TrackMixerLowScreenTest
{
	std::unique_ptr<RememberedPlaceAway> away;
	IPtr<TestTransportBar> bar = adoptPtr (new TestTransportBar);
	UBaseView* barView = nullptr;
	UWindow* project = nullptr;

	/** False (with a failure) where no mixer or project window opened. */
	bool openBar ()
	{
		PTrackMixerWindow* view = openedOn (1600, 1000);
		if (!view)
			return false;
		away = std::make_unique<RememberedPlaceAway> (view->getOwnWindow ());
		PTrackMixerWindow::closeAll ();
		project = bar->openProjectWindow (barView);
		EXPECT_NE (project, nullptr);
		return project != nullptr;
	}
};

// A transient message shown before the mixer opens (the new project's
// tracks without an output) moves clear of the mixer once it has its
// place: below it where the screen has room, else above it; where it would
// lie over the transport bar then (a low screen, the mixer below the bar),
// above the bar, its Record button in sight.
TEST_F (TrackMixerBarTest, AMessageShownBeforeTheMixerMovesClearOfIt)
{
	ASSERT_TRUE (openBar ());
	PTrackMixerWindow* view = nullptr;
	project->setPosition (UPoint (0, 40)); // room for the message above the bar
	TrackMixerWindowTest::settle ();
	UPoint corner;
	barView->frameToScreen (corner);
	const Rect transport (corner.x, corner.y, corner.x + 1024, corner.y + 64);
	for (const int32 height : {1000, 480})
	{
		SCOPED_TRACE (height);
		away->forget ();
		scope.platform ().setDisplays ({Rect (0, 0, 1024, height)}, {Rect (0, 0, 1024, height)});
		auto message = IPtr<UPopupWindow>::share (showPopupMessage (u"Tracks 3-8 have no output", 8000));
		ASSERT_NE (message, nullptr);
		view = openedOn (1024, height);
		ASSERT_NE (view, nullptr);
		const Rect mixer (view->getOwnWindow ()->getFrame ());
		const Rect note (message->getFrame ());
		EXPECT_GE (mixer.top, transport.bottom) << "the mixer below the bar";
		EXPECT_FALSE (note.intersects (mixer)) << "the message clear of the mixer";
		EXPECT_FALSE (note.intersects (transport)) << "and of the transport bar";
		EXPECT_GE (note.top, 0);
		message->doClose ();
		PTrackMixerWindow::closeAll ();
	}
	project->doClose ();
}

// Without a place the user left it at, the mixer opens clear of the
// project window's transport bar: below it where the work area has room
// for its minimum height (lower than its strips on a laptop's screen),
// else beside its clock, else centred across; a remembered place wins.
TEST_F (TrackMixerBarTest, TheMixerOpensClearOfTheTransportBar)
{
	ASSERT_TRUE (openBar ());
	PTrackMixerWindow* view = nullptr;
	Rect clear;
	{
		UPoint corner;
		barView->frameToScreen (corner);
		clear = Rect (corner.x, corner.y, corner.x + 1024, corner.y + 64);
	}
	struct Case
	{
		int32 width, height, stripWidth;
		bool below, beside, cutShort;
	};
	const Case cases[] = {
	    {1600, 1000, 120, true, false, false}, // room below the bar
	    {1024, 480, 120, true, false, true},   // a laptop: below, lower, the strips scrolling
	    {1280, 480, 300, true, false, true},   // and so as wide as the screen
	    {1024, 360, 120, false, true, false},  // no minimum height below: beside the clock
	    {1280, 360, 300, false, false, false}, // nor beside it: at the top
	};
	for (Case c : cases)
	{
		SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
		away->forget ();
		stripsWide (c.stripWidth);
		// Strips 420 high: on the low screens no room below the bar for
		// all of them.
		view = openedOn (c.width, c.height);
		ASSERT_NE (view, nullptr);
		const URect frame = view->getOwnWindow ()->getFrame ();
		if (c.below)
		{
			UScrollView* scroller = view->getScrollView ();
			EXPECT_EQ (scroller->hasStyle (UScrollView::kAutoHideVertical), c.cutShort)
			    << "the strips scroll up and down where the room below is lower than they";
			if (c.cutShort)
			{
				// Their feet (faders, values, names) in sight at once.
				URect shown;
				scroller->getContainerRect (shown);
				EXPECT_GT (scroller->getVerticalValue ()->getMax (), 0);
				EXPECT_EQ (scroller->getVerticalPosition (), scroller->getVerticalValue ()->getMax ());
				EXPECT_LE (view->getStripRow ()->getFrame ().getHeight () - scroller->getVerticalPosition (),
				           shown.getHeight ());
			}
		}
		EXPECT_GE (frame.left, 0);
		EXPECT_LE (frame.right, c.width);
		EXPECT_LE (frame.bottom, c.height);
		const bool overBar = frame.left < clear.right && frame.right > clear.left && frame.top < clear.bottom &&
		                     frame.bottom > clear.top;
		const bool overClock = frame.left < 812 && frame.right > 662 && frame.top < clear.bottom;
		EXPECT_EQ (frame.top == clear.bottom, c.below) << frame.top;
		EXPECT_EQ (!overBar, c.below);
		EXPECT_EQ (!overClock, c.below || c.beside);
		if (!c.below && !c.beside)
		{
			EXPECT_EQ (frame.left, (c.width - frame.getWidth ()) / 2) << "centred across";
		}
		PTrackMixerWindow::closeAll ();
	}
	// Opened below the bar on the laptop's screen, it keeps to the room
	// there when it fits its strips again; moved up over the bar by the
	// user, it takes the work area's height.
	away->forget ();
	stripsWide (120);
	view = openedOn (1024, 480);
	ASSERT_NE (view, nullptr);
	UWindow* mixer = view->getOwnWindow ();
	const int32 belowHeight = mixer->getFrame ().getHeight ();
	// Scrolled up by the user: the strips stay there when they fit again.
	view->getScrollView ()->getVerticalValue ()->setValueAndNotify (0);
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_EQ (mixer->getFrame ().top, clear.bottom) << "still below the bar";
	EXPECT_LE (mixer->getFrame ().bottom, 480);
	EXPECT_EQ (view->getScrollView ()->getVerticalPosition (), 0) << "where the user scrolled them";
	mixer->setPosition (UPoint (mixer->getFrame ().left, 0));
	view->fitSizeLimits ();
	TrackMixerWindowTest::settle ();
	EXPECT_GT (mixer->getFrame ().getHeight (), belowHeight) << "over the bar: the work area's height";
	EXPECT_LE (mixer->getFrame ().bottom, 480);
	PTrackMixerWindow::closeAll ();
	// Left by the user clear of the bar or over it: it comes back there
	// (the place the user chose wins).
	for (UPoint left : {UPoint (300, 140), UPoint (300, 10)})
	{
		away->forget ();
		view = openedOn (1600, 1000);
		ASSERT_NE (view, nullptr);
		view->getOwnWindow ()->setPosition (left);
		PTrackMixerWindow::closeAll ();
		view = openedOn (1600, 1000);
		ASSERT_NE (view, nullptr);
		EXPECT_EQ (view->getOwnWindow ()->getFrame ().top, left.y);
		EXPECT_EQ (view->getOwnWindow ()->getFrame ().left, left.x);
		PTrackMixerWindow::closeAll ();
	}
	PTrackMixerWindow::closeAll ();
	project->doClose ();
}

// Closed and opened again on a laptop's screen, the mixer comes back where
// it was left (below the bar keeping to the room there, its strips' foot
// first; over the bar where the user put it there); the height the
// low screen gave it is its size, not a limit: the user makes it taller up
// to the work area's height.
TEST_F (TrackMixerBarTest, TheMixerReopensClearOfTheBarAndGrowsTaller)
{
	ASSERT_TRUE (openBar ());
	PTrackMixerWindow* view = nullptr;
	UPoint corner;
	barView->frameToScreen (corner);
	const int32 barFoot = corner.y + 64;
	stripsWide (120);
	struct Case
	{
		const char* what;
		int32 movedTo; // the top the user left it at (-1: not moved)
		int32 expectedTop; // -1: below the bar
		bool hidden; // closed by its close box (Ctrl+W), else for good
	};
	const Case cases[] = {
	    {"left where it opened, below the bar", -1, -1, false},
	    {"moved up over the bar", 10, 10, false},
	    {"moved lower, clear of the bar", barFoot + 20, barFoot + 20, false},
	    {"hidden where it opened", -1, -1, true},
	    {"hidden over the bar", 10, 10, true},
	    {"hidden lower, clear of the bar", barFoot + 20, barFoot + 20, true},
	};
	for (Case c : cases)
	{
		SCOPED_TRACE (c.what);
		away->forget ();
		view = openedOn (1024, 480);
		ASSERT_NE (view, nullptr);
		UWindow* mixer = view->getOwnWindow ();
		ASSERT_EQ (mixer->getFrame ().top, barFoot);
		const int32 firstHeight = mixer->getFrame ().getHeight ();
		if (c.movedTo >= 0)
		{
			mixer->setPosition (UPoint (mixer->getFrame ().left, c.movedTo));
			TrackMixerWindowTest::settle ();
		}
		// Scrolled up by the user before: the foot shows again.
		view->getScrollView ()->getVerticalValue ()->setValueAndNotify (0);
		if (c.hidden)
		{
			mixer->close ();
			ASSERT_FALSE (mixer->isShown ());
		}
		else
			PTrackMixerWindow::closeAll ();
		view = openedOn (1024, 480);
		ASSERT_NE (view, nullptr);
		mixer = view->getOwnWindow ();
		const URect frame = mixer->getFrame ();
		EXPECT_EQ (frame.top, c.expectedTop < 0 ? barFoot : c.expectedTop);
		EXPECT_LE (frame.bottom, 480) << "its foot on the screen";
		if (c.movedTo < 0)
		{
			EXPECT_EQ (frame.getHeight (), firstHeight) << "as low as the room below the bar";
		}
		if (frame.top < barFoot)
		{
			// Over the bar, where the user left it.
			PTrackMixerWindow::closeAll ();
			continue;
		}
		UScrollView* scroller = view->getScrollView ();
		EXPECT_TRUE (scroller->hasStyle (UScrollView::kAutoHideVertical));
		EXPECT_GT (scroller->getVerticalValue ()->getMax (), 0);
		EXPECT_EQ (scroller->getVerticalPosition (), scroller->getVerticalValue ()->getMax ()) << "foot first";
		// Taller by its edge (or maximised): up to the work area, no further.
		URect limits;
		mixer->getSizeLimits (limits);
		EXPECT_GT (limits.bottom, mixer->getClientRect ().getHeight ()) << "its height is no limit";
		EXPECT_LE (limits.bottom, 480);
		mixer->setPosition (UPoint (frame.left, 0));
		mixer->setSize (UPoint (frame.getWidth (), 480));
		TrackMixerWindowTest::settle ();
		EXPECT_GT (mixer->getFrame ().getHeight (), frame.getHeight ()) << "made taller";
		EXPECT_LE (mixer->getFrame ().bottom, 480);
		view->fitSizeLimits ();
		TrackMixerWindowTest::settle ();
		EXPECT_GT (mixer->getFrame ().getHeight (), frame.getHeight ()) << "and kept so";
		PTrackMixerWindow::closeAll ();
	}
	project->doClose ();
}

// Opened below the bar on a laptop's screen, lower than its strips, the
// mixer shows their foot first; "Show I/O" (or "Expanded + Show I/O")
// chosen there brings their top into view, the routing section the user
// asked for, also after the user scrolled; "Normal" again their foot. A
// mixer opened with the routing section on shows their top at once.
TEST_F (TrackMixerBarTest, ShowIOBringsTheStripsTopIntoView)
{
	ASSERT_TRUE (openBar ());
	PTrackMixerWindow* view = nullptr;
	stripsWide (120);
	away->forget ();
	view = openedOn (1024, 480);
	ASSERT_NE (view, nullptr);
	UScrollView* scroller = view->getScrollView ();
	auto position = [&] { return scroller->getVerticalPosition (); };
	auto foot = [&] { return scroller->getVerticalValue ()->getMax (); };
	ASSERT_GT (foot (), 0) << "the strips cut short";
	EXPECT_EQ (position (), foot ()) << "foot first";
	struct Step
	{
		int32 mode;
		bool top;
	};
	for (Step step : {Step{3, true}, Step{0, false}, Step{2, true}, Step{1, false}})
	{
		SCOPED_TRACE (step.mode);
		// Scrolled elsewhere by the user before: the choice wins.
		scroller->getVerticalValue ()->setValueAndNotify (step.top ? foot () : 0);
		// The strips are rebuilt from the tall skin, as they were made.
		UIWizard::setCurrent (&tall);
		view->getExtendedMode ()->setValueAndNotify (step.mode);
		TrackMixerWindowTest::settle ();
		UIWizard::setCurrent (&wizard);
		ASSERT_GT (foot (), 0);
		EXPECT_EQ (position (), step.top ? 0 : foot ()) << (step.top ? "the top in sight" : "the foot in sight");
	}
	UIWizard::setCurrent (&tall);
	view->getExtendedMode ()->setValueAndNotify (3);
	TrackMixerWindowTest::settle ();
	UIWizard::setCurrent (&wizard);
	PTrackMixerWindow::closeAll ();
	away->forget ();
	view = openedOn (1024, 480);
	ASSERT_NE (view, nullptr);
	ASSERT_EQ (view->getExtendedMode ()->getValue (), 3) << "Show I/O kept";
	EXPECT_EQ (view->getScrollView ()->getVerticalPosition (), 0) << "opened with Show I/O: the top first";
	view->getExtendedMode ()->setValueAndNotify (0);
	PTrackMixerWindow::closeAll ();
	project->doClose ();
}

// On a screen too low for the control strip's boxes the spaces between
// them shrink: every box shows whole above the window's foot, in its
// order and apart from the next; with room they stand where the skin puts
// them.
TEST_F (TrackMixerLowScreenTest, TheControlStripShowsWholeOnALowScreen)
{
	// Twelve boxes of 20 pixels, 20 apart, under a ground as tall as the
	// template: their foot at 474.
	std::string boxes;
	for (int32 i = 0; i < 12; i++)
		boxes += "<button name=\"windowExtViewNarrowType\" title=\"Narrow\" size=\"4," + std::to_string (10 + 40 * i) +
		         ",92,20\"/>";
	const std::string skin = R"(<skin><templates><template name="TrackMixerControlStrip" size="0,0,100,600">)"
	                         R"(<decor style="solidrect" bgcolor="#16191D" size="0,0,100,600" attach="top bottom"/>)" +
	                         boxes + R"(</template><template name="KPXChannelMenuStrip" size="0,0,120,420"/>)"
	                                 R"(</templates></skin>)";
	String error, context;
	ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context));
	for (int32 work : {390, 1040})
	{
		SCOPED_TRACE (work);
		IPtr<PTrackMixerWindow> made = windowOnScreen (work, work);
		ASSERT_NE (made->getControlStrip (), nullptr);
		UBaseView* host = made->getControlStrip ()->getHost ();
		ASSERT_EQ (host->countChildren (), 1);
		UView* content = host->getChildAt (0);
		ASSERT_EQ (content->countChildren (), 13);
		EXPECT_EQ (host->getFrame ().getHeight (), made->getFrame ().getHeight ()) << "as tall as the window";
		EXPECT_EQ (content->getChildAt (0)->getFrame ().getHeight (), host->getFrame ().getHeight ()) << "the ground";
		int32 above = 0;
		for (int32 i = 1; i < content->countChildren (); i++)
		{
			const URect& box = content->getChildAt (i)->getFrame ();
			EXPECT_EQ (box.getHeight (), 20);
			EXPECT_GE (box.top, above + 2) << "box " << i << " apart from the one above";
			EXPECT_LE (box.bottom, host->getFrame ().getHeight ()) << "box " << i << " whole";
			if (work > 1000)
			{
				EXPECT_EQ (box.top, 10 + 40 * (i - 1)) << "where the skin puts it";
			}
			above = box.bottom;
		}
	}
}

// The shipped control strip's boxes keep their width (the strip stays 100
// pixels wide): a longer choice ("Expanded + Show I/O" in "Sections") is
// shortened to the box and shown whole in its tooltip.
TEST_F (TrackMixerLowScreenTest, TheSectionsBoxShowsItsChoiceWhole)
{
	std::ifstream in (std::string (VD_SHARE_DIR) + "/Skins/skin/skin.xml");
	std::stringstream text;
	text << in.rdbuf ();
	const std::string skin = text.str ();
	String error, context;
	ASSERT_TRUE (tall.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context)) << error.text8 ();
	IPtr<PTrackMixerWindow> made = windowOnScreen (1000, 1000);
	ASSERT_NE (made->getControlStrip (), nullptr);
	UBaseView* host = made->getControlStrip ()->getHost ();
	EXPECT_EQ (host->getFrame ().getWidth (), 100);
	// The box of the sections' value (the control strip is made again
	// when the value changes).
	auto sectionsBox = [&] () -> UOptionMenu* {
		std::vector<UView*> open {host};
		while (!open.empty ())
		{
			UView* view = open.back ();
			open.pop_back ();
			if (auto* menu = dynamic_cast<UOptionMenu*> (view); menu && menu->getValue () == made->getExtendedMode ())
				return menu;
			for (UView* child : view->getChildren ())
				open.push_back (child);
		}
		return nullptr;
	};
	UOptionMenu* sections = sectionsBox ();
	ASSERT_NE (sections, nullptr);
	EXPECT_EQ (sections->getFrame ().getWidth (), 92);
	EXPECT_NE (sections->getStyle () & UTextDisplay::kFitString, 0u) << "shortened to the box";
	UIWizard::setCurrent (&tall);
	made->getExtendedMode ()->setValueAndNotify (2);
	TrackMixerWindowTest::settle ();
	UIWizard::setCurrent (&wizard);
	sections = sectionsBox ();
	ASSERT_NE (sections, nullptr);
	EXPECT_EQ (host->getFrame ().getWidth (), 100);
	String tip;
	sections->getTooltip (tip, UPoint (10, 10));
	EXPECT_NE (std::string (tip.text8 ()).find ("Expanded + Show I/O"), std::string::npos) << tip.text8 ();
	made->getExtendedMode ()->setValueAndNotify (0);
	TrackMixerWindowTest::settle ();
}
