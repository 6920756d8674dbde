// The mixer channel's views: the strip-type table, the feature words, the
// section names and the named components (the channel strip that builds
// itself again: editors/mixerstrip/kpxchannelstrip_test.cpp).
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/channelviewsrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "core/fmessage.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace EngineTest;

namespace
{

using ChannelViewsTest = ChannelViewsRig;

// Turns a null template name into text, since building a std::string from null is undefined.
// Comparing strings also checks the characters and not the addresses.
std::string nameOf (const char8* name)
{
	return name ? name : "none";
}

} // namespace

// Runs one table over two extremes, an audio channel with the full configuration and a group
// channel with the default one, so both outcomes of a condition are seen.
TEST_F (ChannelViewsTest, StripTypesNameTheirTemplatesByWhatTheChannelHas)
{
	KPXChannel* rich = add (KPXChannel::kAudioChannel, "Rich", full ());
	KPXChannel* bare = add (KPXChannel::kGroupChannel, "Bare", KPXChannelConfig ());
	struct Row
	{
		// The types are written as numbers and not as the class's constants, so a changed constant
		// shows up as a failure.
		int32 type;
		const char8* rich;
		const char8* bare;
	} rows[] = {
	    {100, nullptr, nullptr},
	    {4097, "KPXChannelStripNormal", "KPXChannelStripNormal"},
	    {4096, "KPXChannelStripSmall", "KPXChannelStripSmall"},
	    {4225, "KPXChannelEmptyStrip", "KPXChannelEmptyStrip"},
	    {4226, "KPXChannelInsertStrip", "KPXChannelMeterStrip"},
	    {4227, "KPXChannelEQStrip1", nullptr},
	    {4228, "KPXChannelEQStrip2", nullptr},
	    {4229, "KPXChannelSendStrip18", "KPXChannelPannerStripView"},
	    {4230, "KPXChannelSendStrip14", "KPXChannelMeterStrip"},
	    {4231, "KPXChannelSendStrip58", "KPXChannelOverview"},
	    {4236, "KPXChannelOverview", "KPXChannelOverview"}, // no studio sends: as 4237
	    {4238, nullptr, nullptr},
	    {4239, "KPXChannelWaveformStrip", "KPXChannelEmptyStrip"},
	    {4485, "KPXChannelOverviewSmall", "KPXChannelMeterStripSmall"},
	    {4486, "KPXChannelOverviewSmall", "KPXChannelMeterStripSmall"},
	    {4494, "KPXChannelWaveformStripSmall", "KPXChannelEmptyStripSmall"},
	    {4100, "KPXChannelMeterStripSmall", "KPXChannelMeterStripSmall"},
	};
	for (const Row& row : rows)
	{
		// The type goes into the failure text, because the names alone would not tell which row
		// failed.
		EXPECT_EQ (nameOf (rich->getStripTemplateName (row.type)), nameOf (row.rich)) << row.type;
		EXPECT_EQ (nameOf (bare->getStripTemplateName (row.type)), nameOf (row.bare)) << row.type;
	}
	// A type without a template gives no view either.
	EXPECT_EQ (rich->createStrip (100), nullptr);
}

TEST_F (ChannelViewsTest, FeatureWordsAnswerTheKindFoldersAndCounts)
{
	KPXChannelConfig six = full ();
	// Six inserts set against the eight sends of the full configuration let the count words be
	// tried on both sides of a limit: 6 and 8 for inserts, 8 and 9 for sends.
	six.insertCount = 6;
	KPXChannel* audio = add (KPXChannel::kAudioChannel, "Audio", six);
	KPXChannel* input = add (KPXChannel::kInputChannel, "In", KPXChannelConfig ());
	struct Row
	{
		// The rows cover kind words, presence words and counted words. "hasSendX" has no number
		// behind its prefix, and "hasFoldback1" asks a channel without that folder, so both must
		// be false.
		KPXChannel* channel;
		const char8* word;
		bool expected;
	} rows[] = {
	    {audio, "kpxchannel", true},     {audio, "disk", true},           {input, "disk", false},
	    {input, "input", true},          {audio, "hasSource", true},      {audio, "hasTarget", true},
	    {input, "hasTarget", false},     {audio, "hasInserts", true},     {input, "hasInserts", false},
	    {audio, "hasInsert", true},      {audio, "hasInsert6", true},     {audio, "hasInsert8", false},
	    {input, "hasInsert", false},     {audio, "hasSend8", true},       {audio, "hasSend9", false},
	    {audio, "hasEQs", true},         {input, "hasEQs", false},        {audio, "hasStudioSends", false},
	    {audio, "listenButton", false},  {audio, "useLogaVuMeter", true}, {audio, "hasListen", true},
	    {audio, "hasInputGain", true},   {audio, "hasSendX", false},      {audio, "noSuchWord", false},
	    {audio, "hasFoldback1", false},  {audio, "hasUsedPreFoldback1", false},
	};
	for (const Row& row : rows)
		EXPECT_EQ (row.channel->queryFeature (row.word), row.expected) << row.word << " on " << row.channel->getName ();
}

TEST_F (ChannelViewsTest, SectionNamesAndComponents)
{
	KPXChannel* rich = add (KPXChannel::kAudioChannel, "Rich", full ());
	KPXChannel* bare = add (KPXChannel::kGroupChannel, "Bare", KPXChannelConfig ());
	// The call hands over a new list, and adopt takes that reference without adding one, so the
	// list is released when the test ends.
	auto widths = IPtr<UStringListValue>::adopt (rich->getStripSectionNames (0));
	ASSERT_TRUE (widths);
	EXPECT_EQ (widths->count (), 2);
	EXPECT_EQ (rich->getStripSectionNames (2), nullptr);
	auto sections = IPtr<UStringListValue>::adopt (bare->getStripSectionNames (1));
	ASSERT_TRUE (sections);
	// An assertion and not an expectation, because the lines below read entries up to index 13.
	ASSERT_EQ (sections->count (), 14);
	EXPECT_EQ (String (sections->getStringAt (0)), String ("Empty"));
	// The missing sections must be present as empty strings. Indices 0 and 8 are left out here
	// because "Empty" and "Meter" do not depend on the channel.
	for (int32 i : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13})
		EXPECT_EQ (String (sections->getStringAt (i)), String ("")) << i;
	EXPECT_EQ (String (sections->getStringAt (8)), String ("Meter"));
	auto richSections = IPtr<UStringListValue>::adopt (rich->getStripSectionNames (1));
	EXPECT_EQ (String (richSections->getStringAt (5)), String ("Sends 1-4"));
	EXPECT_EQ (String (richSections->getStringAt (9)), String ("Overview"));
	EXPECT_EQ (String (richSections->getStringAt (10)), String ("")) << "no device panels in this edition";

	// The expected pointers take the same cast to IController as getComponentByName, since the
	// comparison is by address.
	EXPECT_EQ (rich->getComponentByName ("sends"), static_cast<IController*> (rich->getSendFolder ()));
	EXPECT_EQ (rich->getComponentByName ("SENDS"), static_cast<IController*> (rich->getSendFolder ()));
	EXPECT_EQ (rich->getComponentByName ("inserts"), static_cast<IController*> (rich->getInsertFolder ()));
	EXPECT_EQ (rich->getComponentByName ("Inserts"), nullptr) << "only sends and direct routing in any case";
	// A folder name the channel knows but has no folder for gives null.
	EXPECT_EQ (bare->getComponentByName ("sends"), nullptr);
	EXPECT_EQ (rich->getComponentByName ("outputs"), nullptr);
	EXPECT_EQ (rich->getComponentByName ("mixerdevice"), static_cast<IController*> (mixer));
	// The part behind the slash is looked up inside the insert folder, so this passes through both
	// steps of the name.
	EXPECT_NE (rich->getComponentByName ("inserts/slot1"), nullptr);
}

TEST_F (ChannelViewsTest, TheLockStateHoldsRecordMonitorAndInputs)
{
	KPXChannelConfig config = full ();
	config.preInsertCount = 2;
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio", config);
	UValue* record = channel->getParameterValue (KPXChannel::kRecordEnableTag);
	UValue* monitor = channel->getParameterValue (KPXChannel::kMonitorTag);
	UValue* freeze = channel->getParameterValue (KPXChannel::kFreezeTag);
	// Record, monitor mode and monitor are all switched on first, so that the lock has something
	// to switch off.
	record->setValue (1);
	channel->getMonitorModeValue ().setValue (1);
	monitor->setValue (1);

	// Freezing locks only with the frozen state: an unfrozen channel stays.
	channel->setLockState (true, KPXChannel::kFreezeLock);
	// The value and the enabled state are checked separately, because a lock changes both.
	EXPECT_EQ (record->getValue (), 1);
	EXPECT_TRUE (record->isEnabled ());

	// Another lock: record and monitoring off and held, the inputs too.
	channel->setLockState (true, KPXChannel::kOtherLock);
	EXPECT_EQ (record->getValue (), 0);
	EXPECT_EQ (channel->getMonitorModeValue ().getValue (), 0);
	EXPECT_EQ (monitor->getValue (), 0);
	// Freeze and the input bus are held as well, although their values are not checked.
	for (UValue* value : {record, monitor, freeze, static_cast<UValue*> (&channel->getMonitorModeValue ()),
	                      static_cast<UValue*> (&channel->getInputBusValue ())})
		EXPECT_FALSE (value->isEnabled ());

	channel->setLockState (false, KPXChannel::kOtherLock);
	// Releasing the lock is checked for the enabled state only, not for the earlier values coming
	// back. The monitor mode is not part of this list.
	for (UValue* value : {record, monitor, freeze, static_cast<UValue*> (&channel->getInputBusValue ())})
		EXPECT_TRUE (value->isEnabled ());
}

TEST_F (ChannelViewsTest, ABusChosenWithShiftSpreadsToTheSelectedChannels)
{
	UController controller {1};
	// These references keep the buses alive for the whole test, next to what the mixer's
	// collection does with them.
	std::vector<IPtr<KpxOpBus>> outputs;
	for (int32 i = 0; i < 3; i++)
	{
		KPXChannel* out = add (KPXChannel::kOutputChannel, ("Out " + std::to_string (i + 1)).c_str (), KPXChannelConfig ());
		auto bus = adoptPtr (new KpxOpBus (("Out " + std::to_string (i + 1)).c_str (), KpxBusType::kOutput));
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		bus->applyArrangements (stereo, stereo);
		mixer->getBusCollection ().addBus (bus.get ());
		// Ties the output channel to its bus. The spread goes by output channels, so each of the
		// three needs a bus to offer.
		out->replaceInputBus (bus.get ());
		outputs.push_back (bus);
	}
	std::vector<KPXChannel*> groups;
	for (int32 i = 0; i < 3; i++)
		groups.push_back (add (KPXChannel::kGroupChannel, ("Group " + std::to_string (i + 1)).c_str (), KPXChannelConfig ()));
	// This group is never selected and shows that the spread leaves other channels alone.
	KPXChannel* unselected = add (KPXChannel::kGroupChannel, "Apart", KPXChannelConfig ());
	for (KPXChannel* group : groups)
		group->getSelectedValue ()->setValue (1);
	auto chosen = [] (KPXChannel* channel) { return channel->getOutputBusValue ().getValue (); };
	// Taken before the first change, so the later comparison does not depend on which bus a new
	// channel starts with.
	const int32 before = chosen (unselected);

	// Shift: the next output channels' buses in turn, wrapping around.
	controller.setModifiers (kShiftModifier);
	// The first group takes bus index 1, the next selected one index 2, and the third wraps around
	// to index 0.
	groups[0]->getOutputBusValue ().setValueAndNotify (outputs[1]->getBusId ());
	EXPECT_EQ (chosen (groups[0]), outputs[1]->getBusId ());
	EXPECT_EQ (chosen (groups[1]), outputs[2]->getBusId ());
	EXPECT_EQ (chosen (groups[2]), outputs[0]->getBusId ());
	EXPECT_EQ (chosen (unselected), before) << "not selected";
	EXPECT_EQ (controller.getModifiers (), 0) << "cleared: the spread changes spread no further";

	// Shift+Option: all the same bus.
	controller.setModifiers (kShiftModifier | kOptionModifier);
	// The third group already has this bus from the step before, so the spread has to work even
	// when the clicked value stays the same. The other two move here from indices 1 and 2.
	groups[2]->getOutputBusValue ().setValueAndNotify (outputs[0]->getBusId ());
	for (KPXChannel* group : groups)
		EXPECT_EQ (chosen (group), outputs[0]->getBusId ());

	// Without modifiers only the channel itself.
	groups[0]->getOutputBusValue ().setValueAndNotify (outputs[2]->getBusId ());
	// The second group keeps the bus of the previous step. No modifiers are set for this change,
	// so the check relies on the spread before it having cleared them.
	EXPECT_EQ (chosen (groups[1]), outputs[0]->getBusId ());
	// Takes the groups off their output buses before the local references to those buses end.
	for (KPXChannel* group : groups)
		group->setOutputBus (nullptr);
}

TEST_F (ChannelViewsTest, SoloModesDefeatAndThePeakClick)
{
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig ());
	// The manager is one shared instance, so what this test changes in it could reach other tests.
	PSoloManager* manager = PSoloManager::instance ();
	ASSERT_TRUE (manager->isKnown (channel)) << "the mixer registers its channels";
	UValue& solo = channel->getSoloValue ();
	UValue* defeat = channel->getParameterValue (KPXChannel::kSoloDefeatTag);
	// Kept so that the mode can be put back once the defeat mode has been tried.
	const int32 mode = manager->getSoloMode ();

	// The solo-defeat mode: a solo click leaves solo off and toggles defeat.
	manager->setSoloMode (KPXChannel::kSoloDefeatMode);
	// In this mode the click arrives as solo 1 and must end as solo 0 with defeat 1. The second
	// click takes defeat back to 0.
	solo.setValueAndNotify (1);
	EXPECT_EQ (solo.getValue (), 0);
	EXPECT_EQ (defeat->getValue (), 1);
	solo.setValueAndNotify (1);
	EXPECT_EQ (defeat->getValue (), 0);
	// A defeated channel in the other modes: the click switches solo straight off.
	manager->setSoloMode (mode);
	defeat->setValueAndNotify (1);
	solo.setValueAndNotify (1);
	EXPECT_EQ (solo.getValue (), 0);
	// The manager must not count the refused solo either, so the channel's value alone is not
	// enough to check.
	EXPECT_EQ (manager->getSoloCount (), 0);
	defeat->setValueAndNotify (0);
	solo.setValueAndNotify (1);
	EXPECT_EQ (solo.getValue (), 1) << "an open channel solos";
	// Switches solo off again, so the shared manager is not left with a soloed channel.
	solo.setValueAndNotify (0);

	// A click on the peak display resets peak and clip and holds the peak.
	channel->getPeakValue ().setFloat (0.5f);
	channel->getClipValue ().setValue (1);
	// Stands in for the mouse: the message's name and its "Tag" are what the channel gets to see
	// of the click.
	auto click = adoptPtr (new FMessage ("TD Mouse Down"));
	click->setInt ("Tag", KPXChannel::kPeakTag);
	// The 1 says that the channel took the message itself.
	EXPECT_EQ (channel->handleMessage (click.get ()), 1);
	EXPECT_EQ (channel->getPeakValue ().getFloat (), 0.f);
	EXPECT_EQ (channel->getClipValue ().getValue (), 0);
	EXPECT_GT (channel->getPeakHoldUntil (), 0);
}

TEST_F (ChannelViewsTest, AListenClickWithCommandListensAlone)
{
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig ());
	UValue* listen = channel->getParameterValue (KPXChannel::kListenTag);
	ASSERT_TRUE (listen);
	// The return value is the tag of the clicked control, and the effect shows in the mixer's
	// listen mode, not in the listen value.
	EXPECT_EQ (channel->handleModifierClick (static_cast<FObject*> (listen), kCommandModifier), KPXChannel::kListenTag);
	EXPECT_EQ (mixer->getListenMode (), 2);
	// The same click with Shift changes the mode from 2 to 1, so the modifier chooses the mode and
	// the earlier one does not stick.
	channel->handleModifierClick (static_cast<FObject*> (listen), kShiftModifier);
	EXPECT_EQ (mixer->getListenMode (), 1);
}
