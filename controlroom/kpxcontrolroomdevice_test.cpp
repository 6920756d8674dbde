// The control room in a running graph (controlroomrig.h): its samples on
// pin 1 against the main mix's on pin 0 give the gains it applies. Its
// channels, commands, opening and disabling, stored forms and presets.
#include "controlroom/testsupport/controlroomrig.h"

#include "engine/testsupport/allocationtrap.h"
#include "mixer/kpxchannelvalues.h"
#include "values/uvalueproxy.h"

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "storage/fattributes.h"
#include "ui/menus/umenu.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace ControlRoomTest;

// The rig starts with both possible channels in place. Creating either kind again has to hand back
// the same object, the other kinds have to give null, and the closing count of 2 shows that none
// of these calls added a channel.
TEST (ControlRoomDevice, ChannelsOfTheEditionOnly)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	ASSERT_NE (r.room (), nullptr);
	ASSERT_NE (device.getListenChannel (), nullptr);
	EXPECT_EQ (device.createChannel (KpxControlRoomDevice::kControlRoom, u"Again", 1), r.room ());
	EXPECT_EQ (device.createChannel (KpxControlRoomDevice::kListen, u"Again", 1), device.getListenChannel ());
	// Eight of these are kinds from the device's enum whose maximum is 0; 3 is in no entry of that
	// enum. Both sorts must end in null rather than in a channel without a place in the order.
	for (int32 kind : {9, 10, 11, 12, 13, 15, 16, 18, 3})
		EXPECT_EQ (device.createChannel (kind, u"Refused", 1), nullptr) << kind;
	EXPECT_EQ (device.countChannels (), 2);
	// The control-room order: listen (17) before the control room (14).
	EXPECT_EQ (device.getChannelInOrder (0), device.getListenChannel ());
	EXPECT_EQ (device.getChannelInOrder (1), r.room ());
	// Two channels exist, so index 2 is one past the end and answers null; callers can walk the
	// order until they meet null.
	EXPECT_EQ (device.getChannelInOrder (2), nullptr);
	EXPECT_EQ (device.indexInKind (r.room ()), 0);
	struct Feature
	{
		const char8* name;
		bool answer;
	} features[] = {{"hasReturn#1", false}, {"hasListen", true},    {"hasReturns", false},
	                {"isEnabled", true},    {"hasMonitorSources", false}, {"hasMixConvertor", true}};
	for (const Feature& feature : features)
		EXPECT_EQ (device.queryFeature (feature.name), feature.answer) << feature.name;
	// The control room reaches the mixer's main mix and listen bus.
	EXPECT_EQ (r.mainOut->getProcessChannel ()->getOutputTarget (0), r.room ()->getOwnInputBus ());
	// Compared as pointers: the group must feed the listen channel's own input bus, not a bus of
	// equal layout. The same holds for the main output's slot 0 and the room above.
	EXPECT_EQ (r.group->getListenBus (), device.getListenChannel ()->getOwnInputBus ());
	EXPECT_EQ (r.room ()->getValueByPath ("solo"), nullptr);
	EXPECT_EQ (r.room ()->getValueByPath ("recordEnable"), nullptr);
	// The switch belongs to the room channel, yet the device answers its path as well.
	EXPECT_NE (device.getValueByPath ("enableAlertDim"), nullptr);
}

// Each row sets the switches, runs the graph and compares the measured ratio with a gain built
// from the device's own dim values, so the table follows those values if their defaults change.
TEST (ControlRoomDevice, DimsReferenceAndListenActOnTheSamples)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	KpxControlRoomChannel& room = *r.room ();
	const double alert = device.getAlertDimValue ().getGain ();
	const double talk = device.getTalkbackDimValue ().getGain ();
	const double listenDim = device.getListenDimValue ().getGain ();
	const double ref = device.getRefVolumeValue ().getGain ();
	// Multiplying gains adds their decibels: gains of 0.1 and 0.01 would be -20 and -40 dB,
	// together -60 dB. Here the product must come to about -70 dB, a factor near 0.000316.
	EXPECT_NEAR (20 * std::log10 (alert * talk), -70.0, 0.5);

	struct Case
	{
		const char* what;
		bool alertDim;
		bool talkback;
		bool listen;
		bool reference;
		// Expected ratio of the room's samples to the main mix's. Dims multiply, because they act
		// on one signal. The listen row adds, because two signals meet: with a listenDim of 0.1 it
		// would be 0.1 + 1.0 = 1.1.
		double gain;
	} cases[] = {
	    {"plain", false, false, false, false, 1.0},
	    {"main dim", true, false, false, false, alert},
	    {"main dim and talkback", true, true, false, false, alert * talk},
	    {"talkback", false, true, false, false, talk},
	    {"listen: the main mix dimmed, the listen bus at its level", false, false, true, false, listenDim + 1.0},
	    {"reference level", false, false, false, true, ref},
	};
	// Set once ahead of the loop; no row touches it, so it holds for the whole table.
	room.getInputMergerSelectedValue ().setValueAndNotify (1);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		// Switching the reference level off brings the remembered fader level back, so this comes
		// first and gives the row a known fader. Only the last row applies the reference; a row
		// added after it would depend on this reset.
		room.getApplyRefVolumeValue ().setValueAndNotify (0);
		room.getEnableAlertDimValue ().setValueAndNotify (c.alertDim ? 1 : 0);
		device.getTalkbackValue ().setValueAndNotify (c.talkback ? 1 : 0);
		r.group->getListenValue ().setValueAndNotify (c.listen ? 1 : 0);
		if (c.reference)
			room.getApplyRefVolumeValue ().setValueAndNotify (1);
		// The graph must run with the new switches before the ratio is read, otherwise the samples
		// would still belong to the previous row.
		EXPECT_EQ (r.settleAndStepTrapped (), 0);
		// The tolerance scales with the gain: 1e-4 for a gain of 1.0, but only about 3.3e-8 for
		// the double dim near 0.000316. A fixed 1e-4 would let a wrong gain pass there. The extra
		// 1e-9 covers rounding.
		EXPECT_NEAR (r.ratio (), c.gain, c.gain * 1e-4 + 1e-9);
	}
}

// The control room meters like the mixer: the mixer's idle step feeds its
// channels, and the control room's main-mix meter is the main output's
// summed meter. Both light while the device plays and read silence at the
// first step after it is gone; a closed control room is metered no more.
TEST (ControlRoomDevice, MetersMoveAtTheIdleStepAndRestWhenTheDeviceIsGone)
{
	ControlRoomRig r;
	KPXMixerDevice& mixer = *r.rig.mixer;
	// With hold on and kept until a reset, a peak does not fall by itself. That gives the later
	// check of the maxima its meaning: they can reach 0 only because the stopped device clears
	// them.
	mixer.getParameterValue (KPXMixerDevice::kMeterHoldTag)->setValue (1);
	mixer.getParameterValue (KPXMixerDevice::kMeterHoldModeTag)->setValue (1); // held until a reset
	KpxControlRoomChannel& room = *r.room ();
	EXPECT_TRUE (mixer.isMeteredDevice (r.device));
	auto* mainMix = FCast<UValueProxy> (room.getValueByPath ("inputVuProxy2"));
	auto* extInput = FCast<UValueProxy> (room.getValueByPath ("inputVuProxy1"));
	ASSERT_TRUE (mainMix && extInput);
	// The proxy must point at the main output's meter itself, so both show one value and the room
	// needs no metering of its own for it.
	EXPECT_EQ (mainMix->getSourceValue (), r.mainOut->getValueByPath ("allMeter"));
	EXPECT_EQ (extInput->getSourceValue (), nullptr) << "no external input in this edition";
	UValue* roomAll = room.getValueByPath ("allMeter");
	ASSERT_NE (roomAll, nullptr);
	KpxChannelMeterValue& meters = room.getMeterLevels ();
	mixer.idle ();
	// Guards what follows: index 0 is read below, and with no meters the loop over them would pass
	// without checking anything.
	ASSERT_GT (meters.countMeters (), 0);
	// Starts the driver and polls for up to 2000 rounds of 2 ms, about 4 seconds, ending as soon
	// as the meters light. The driver is left running, so the caller has to stop it.
	auto meterWhileRunning = [&] {
		EXPECT_TRUE (r.rig.driver.start (TestDeviceDriver::kPaced));
		bool lit = false;
		for (int32 i = 0; i < 2000 && !lit; i++)
		{
			std::this_thread::sleep_for (std::chrono::milliseconds (2));
			mixer.idle ();
			// Read after the idle step, which is what feeds the meters. All three must be above 0
			// in the same round: the room's first level, its summed meter and the main-mix proxy.
			lit = meters.getLevel (0)->getFloat () > 0 && roomAll->getFloatValue () > 0 && mainMix->getFloatValue () > 0;
		}
		return lit;
	};
	ASSERT_TRUE (meterWhileRunning ()) << "the control room's level and its main-mix meter lit";
	EXPECT_GT (meters.getMaximum (0)->getFloat (), 0.0f);

	r.rig.driver.stop ();
	// Exactly one step: silence is due at the first one after the device stops, and further steps
	// would hide a slow decay.
	mixer.idle ();
	for (int32 i = 0; i < meters.countMeters (); i++)
	{
		SCOPED_TRACE (i);
		EXPECT_EQ (meters.getLevel (i)->getFloat (), 0.0f);
		EXPECT_EQ (meters.getMaximum (i)->getFloat (), 0.0f) << "no held peak stands";
	}
	EXPECT_EQ (roomAll->getFloatValue (), 0.0f);
	EXPECT_EQ (mainMix->getFloatValue (), 0.0f) << "the main-mix meter at rest too";
	EXPECT_TRUE (meterWhileRunning ()) << "back: the control room meters again";
	r.rig.driver.stop ();

	r.device->closePorts ();
	EXPECT_FALSE (mixer.isMeteredDevice (r.device));
	r.device->release ();
	// The reference is given up, so the pointer is cleared. The locals taken from the room (room,
	// meters, roomAll, the proxies) must not be used from here on.
	r.device = nullptr;
	// There is nothing to compare; the step has to run through without reaching for the channels
	// of the closed device.
	mixer.idle ();
}

TEST (ControlRoomChannel, ReferenceLevelAndSources)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	KpxControlRoomChannel& room = *r.room ();
	KPXVolumeValue& fader = room.getVolumeValue ();
	fader.setGain (0.5f);
	// Read back instead of assuming 0.5, so the later comparison is with what the fader really
	// held after any conversion inside the value.
	const float half = fader.getGain ();
	room.getApplyRefVolumeValue ().setValueAndNotify (1);
	// Applying the reference moves the fader itself; it is no separate gain stage. The old level
	// must therefore be remembered before the move.
	EXPECT_FLOAT_EQ (fader.getGain (), device.getRefVolumeValue ().getGain ());
	// Switched off by hand: the remembered level comes back.
	room.getApplyRefVolumeValue ().setValueAndNotify (0);
	EXPECT_FLOAT_EQ (fader.getGain (), half);
	// A fader move while applied ends it without restoring.
	room.getApplyRefVolumeValue ().setValueAndNotify (1);
	fader.setGain (0.25f);
	// The move to 0.25 switches the reference off by itself. Restoring the remembered level here,
	// as switching off by hand does, would throw the new fader position away.
	EXPECT_EQ (room.getApplyRefVolumeValue ().getValue (), 0);
	EXPECT_NEAR (fader.getGain (), 0.25f, 1e-3);

	// The sources are exclusive, and one is always on.
	UValue& mix = room.getInputMixValue ();
	UValue& ext = room.getInputExtReturnValue ();
	ext.setValueAndNotify (1);
	EXPECT_EQ (mix.getValue (), 0);
	mix.setValueAndNotify (1);
	EXPECT_EQ (ext.getValue (), 0);
	// The mix is the only source on at this point, so writing 0 would leave none; the channel sets
	// it back to 1. To leave the mix, switch the other source on instead.
	mix.setValueAndNotify (0);
	EXPECT_EQ (mix.getValue (), 1);
	room.setInputArrangementType (28);
	ASpeakerArrangement input;
	room.getInputArrangement (input);
	// The number passed in is not the one that comes back: 28 set above reads as type 15, so the
	// two must not be compared directly.
	EXPECT_EQ (input.getType (), 15);
}

TEST (ControlRoomDevice, CommandsToggleAndPulse)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	KpxControlRoomChannel& room = *r.room ();
	const float before = room.getProcessGain ();
	EXPECT_TRUE (device.runCommand ("Switch: Dim Active"));
	EXPECT_EQ (room.getEnableAlertDimValue ().getValue (), 1);
	EXPECT_LT (room.getProcessGain (), before);
	EXPECT_TRUE (device.runCommand ("Switch: Dim Active"));
	EXPECT_EQ (room.getEnableAlertDimValue ().getValue (), 0);
	EXPECT_FLOAT_EQ (room.getProcessGain (), before);
	EXPECT_TRUE (device.runCommand ("Switch: Speakers Select"));
	// The command works as a pulse: the value is back at 0 when the call returns, and the lasting
	// effect is found in the output selection.
	EXPECT_EQ (device.getValueByPath ("outputIncrem")->getValue (), 0);
	// No speaker sets: the selection steps to 1 without wrapping.
	EXPECT_EQ (device.getOutputSelectValue ().getValue (), 1);
	UValue* extended = device.getValueByPath ("extended1");
	EXPECT_TRUE (device.runCommand ("Section: Extended"));
	EXPECT_EQ (extended->getValue (), 1);
	// The device asks the channel first and then its own commands. The refusal here shows that the
	// device itself answered this name above.
	EXPECT_FALSE (room.runCommand ("Section: Extended"));
	EXPECT_TRUE (device.runCommand ("Switch: Source Select"));
	EXPECT_EQ (room.getInputMixValue ().getValue (), 1);
	// Without the converter's values a speaker solo is taken and does nothing.
	EXPECT_TRUE (device.runCommand ("Speaker Solo: Front"));
	EXPECT_EQ (device.getValueByPath ("speakersolo:solo:front"), nullptr);
	EXPECT_FALSE (device.runCommand ("No Such Command"));
}

// The device answers the command manager's dispatch from its making until
// it closes; its context menu adds the "All Studios" submenu.
TEST (ControlRoomDevice, CommandsComeThroughTheCommandManagerAndTheMenuListsAllStudios)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	// Sends a command the way the framework does, through the manager's handlers, instead of
	// calling the device. The local pointers keep the action and the message alive until the
	// dispatch has returned.
	auto dispatch = [] (const char8* name) {
		auto action = adoptPtr (new GAction ("Control Room", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", action.get (), false);
		return GCommandManager::instance ().dispatchToHandlers (message.get ());
	};
	UValue* talkback = device.getValueByPath ("talkback");
	ASSERT_TRUE (talkback);
	const float before = talkback->getValue ();
	EXPECT_EQ (dispatch ("Switch: Talkback Active"), 1);
	EXPECT_NE (talkback->getValue (), before);

	auto menu = adoptPtr (new UMenu);
	// Both passes share one menu. The first, without "loopfix", must not answer 2 and must add
	// nothing; only then does the count after the second pass come to 2.
	for (bool loopfix : {false, true})
	{
		auto context = adoptPtr (new FMessage ("ContextMenu"));
		context->setObject ("Menu", menu.get (), false);
		if (loopfix)
			context->setInt ("loopfix", 1);
		EXPECT_EQ (device.handleMessage (context.get ()) == 2, loopfix);
	}
	ASSERT_EQ (menu->countItems (), 2); // the separator and the submenu
	UMenu* sub = menu->getItem (1)->getSubMenu ();
	ASSERT_TRUE (sub);
	EXPECT_EQ (std::u16string (sub->getTitle ().text16 ()), u"All Studios");
	std::vector<std::pair<std::string, int32>> items;
	for (int32 i = 0; i < sub->countItems (); i++)
		items.emplace_back (String (sub->getItem (i)->getTitle ()).text8 (), sub->getItem (i)->getTag ());
	const std::string separator = String (UMenu::kSeparatorTitle).text8 ();
	// Comparing titles with tags as one list fixes the order as well. Tag 0 stands on the heading,
	// the separators and "Use Current Mix Levels", so a tag alone does not tell which entry it is.
	EXPECT_EQ (items, (std::vector<std::pair<std::string, int32>>{{"<< from selected mixer channels >>", 0},
	                                                              {separator, 0},
	                                                              {"Change Studio Sends Levels", 5},
	                                                              {"Use Current Mix Levels", 0},
	                                                              {"Use Current Pan Settings", 4},
	                                                              {separator, 0},
	                                                              {"Enable Studio Sends", 1},
	                                                              {"Disable Studio Sends", 2},
	                                                              {separator, 0},
	                                                              {"Reset Studio Sends", 3}}));
	EXPECT_FALSE (sub->getItem (0)->isEnabled ());
	// The entries can be chosen as the menu shows them (unanswered, all
	// showed dead); the heading stays grey.
	EXPECT_FALSE (sub->getItem (0)->updateEnabled ());
	// Starts after the heading and the first separator; later separators are skipped by the test
	// inside the loop.
	for (int32 i = 2; i < sub->countItems (); i++)
		if (!sub->getItem (i)->isSeparator ())
		{
			EXPECT_TRUE (sub->getItem (i)->updateEnabled ()) << String (sub->getItem (i)->getTitle ()).text8 ();
		}

	device.closePorts ();
	EXPECT_EQ (dispatch ("Switch: Talkback Active"), 0) << "a closed device hears no commands";
}

TEST (ControlRoomDevice, OpeningDisablingAndTheDefaultPreset)
{
	// Locals are destroyed in reverse order, so the rig goes first and these two outlive it.
	OutputSlotRecord outputs;
	ControlRoomSettingsScope settings;
	IOChannelRig rig (2);
	auto* device = new KpxControlRoomDevice;
	device->openPorts ();
	// First run: disabled, stored so, only the listen channel.
	EXPECT_FALSE (device->isEnabled ());
	// Starts at the opposite of the expected value, so a key that was not stored fails the check.
	int32 disable = 0;
	ASSERT_TRUE (FDefaultPool::instance ().findGroup (KpxControlRoomDevice::kSettingsGroup, 0, false));
	FDefaultPool::instance ().findGroup (KpxControlRoomDevice::kSettingsGroup, 0, false)->getInt ("disable", disable);
	EXPECT_EQ (disable, 1);
	EXPECT_EQ (device->countChannels (), 1);
	EXPECT_NE (device->getListenChannel (), nullptr);

	device->setEnabled (true);
	ASSERT_NE (device->getControlRoomChannel (), nullptr);
	// A marker: a freshly built channel has this dim off, so finding it on later shows that the
	// stored configuration was restored and not the default one built.
	device->getControlRoomChannel ()->getEnableAlertDimValue ().setValueAndNotify (1);
	// Disabling asks; cancelled it stays on.
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 2; });
	device->setEnabled (false);
	EXPECT_TRUE (device->isEnabled ());
	EXPECT_EQ (device->countChannels (), 2);
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 1; });
	// The answer 1 lets the switch go through. The room's settings have to be captured before its
	// channel is removed, or there would be nothing to bring back when enabling again.
	device->setEnabled (false);
	EXPECT_FALSE (device->isEnabled ());
	EXPECT_EQ (device->countChannels (), 1);
	// Enabling again restores the configuration kept as preset "Default".
	device->setEnabled (true);
	ASSERT_NE (device->getControlRoomChannel (), nullptr);
	EXPECT_EQ (device->getControlRoomChannel ()->getEnableAlertDimValue ().getValue (), 1);
	device->closePorts ();
	device->release ();
	rig.root->resumeAllPending ();
}

TEST (ControlRoomState, AttributeFormInKeyOrderAndBack)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	r.room ()->getEnableAlertDimValue ().setValueAndNotify (1);
	r.room ()->getVolumeValue ().setGain (0.5f);
	FAttributes stored;
	ASSERT_TRUE (device.storeAttributes (stored));
	std::vector<std::string> keys;
	for (int32 i = 0; i < stored.countAttributes (); i++)
		keys.push_back (stored.getAttributeName (i));
	// One room gives one "Input Arr" and one "Channel" right after its count. The other kinds
	// leave only their counts, and the listen channel has no key at all.
	const std::vector<std::string> expected = {"ControlRoom Count", "Input Arr",     "Channel",
	                                           "ExternalReturn Count", "Talkback Count", "Studio Count",
	                                           "Phones Count",         "SpeakerOut Exclusive Ports",
	                                           "SpeakerOut Count",     "InsertFolder"};
	EXPECT_EQ (keys, expected);
	// Starts at -1 to tell a stored 0 from a missing key.
	int32 value = -1;
	stored.getInt32 ("SpeakerOut Count", value);
	EXPECT_EQ (value, 0);

	// Read into a fresh state: the same channel settings come back.
	r.room ()->getEnableAlertDimValue ().setValueAndNotify (0);
	r.room ()->getVolumeValue ().setGain (1.f);
	ASSERT_TRUE (device.loadAttributes (stored));
	ASSERT_NE (r.room (), nullptr);
	// Loading replaces the channels instead of adding to them: still 2, not 3. Pointers to the
	// earlier room are not to be kept across a load.
	EXPECT_EQ (device.countChannels (), 2);
	EXPECT_NEAR (r.room ()->getVolumeValue ().getGain (), 0.5f, 1e-3);
	EXPECT_EQ (r.room ()->getEnableAlertDimValue ().getValue (), 1);

	// Saved while disabled: the count without entries gives a stereo
	// control room "Control Room" with default settings.
	FAttributes disabled;
	disabled.setInt ("ControlRoom Count", 1);
	ASSERT_TRUE (device.loadAttributes (disabled));
	ASSERT_NE (r.room (), nullptr);
	EXPECT_EQ (String (r.room ()->getDisplayName ()), String ("Control Room"));
	// The dim was on in the room before this load, so 0 shows that nothing of the old channel's
	// settings was carried over.
	EXPECT_EQ (r.room ()->getEnableAlertDimValue ().getValue (), 0);
}

TEST (ControlRoomState, OlderBinaryFormIsReadAndBounded)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	// The bodies of a stereo arrangement and of a control-room channel.
	ASpeakerArrangement stereo;
	stereo.setType (ASpeakerArrangement::kStereo);
	const std::vector<uint8> arrangement = vdtest::storeBody (stereo, kLittleEndian);
	const std::vector<uint8> channel = vdtest::storeBody (*r.room (), kLittleEndian);
	// Builds one stored block: a leading 0, the body size, the body, then a marker behind it. The
	// body is the room count, the room's arrangement and channel if wanted, then the counts of the
	// further kinds.
	auto block = [&] (std::vector<int32> countsAfterRoom, int32 sizeDelta, bool withRoom) {
		FMemoryStream body;
		body.byteOrder = kLittleEndian;
		int32 one = withRoom ? 1 : 0;
		body.writeInt32 (one);
		if (withRoom)
		{
			body.writeBytes (arrangement.data (), static_cast<int64> (arrangement.size ()));
			body.writeBytes (channel.data (), static_cast<int64> (channel.size ()));
		}
		for (int32 count : countsAfterRoom)
			body.writeInt32 (count);
		std::vector<uint8> bytes = vdtest::bytesOf (body);
		FMemoryStream* out = new FMemoryStream;
		out->byteOrder = kLittleEndian;
		out->writeInt32 (0);
		// The size covers the body alone, without the two leading integers or the marker. In the
		// empty case the body is one count of 4 bytes, so the size written is 4 - 1000000 =
		// -999996, which load has to refuse.
		out->writeInt32 (static_cast<int32> (bytes.size ()) + sizeDelta);
		out->writeBytes (bytes.data (), static_cast<int64> (bytes.size ()));
		out->writeInt32 (0x12345678); // after the block
		out->rewind ();
		return out;
	};
	struct Case
	{
		const char* what;
		std::vector<int32> counts;
		int32 sizeDelta;
		bool withRoom;
		bool read;
		// Channels left after the read. The rows run in turn on one device, and the refused last
		// block leaves 1: the room from the row before is gone although load answers false.
		int32 channels;
	} cases[] = {
	    {"whole", {0, 0, 0, 0, 0, 0}, 0, true, true, 2},
	    {"a refused talkback stops the read, the block is skipped", {0, 1, 7, 7, 7}, 0, true, true, 2},
	    {"a count far beyond the block", {0x7FFFFFFF}, 0, true, true, 2},
	    {"an empty block", {}, -1000000, false, false, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		IPtr<FMemoryStream> stream = IPtr<FMemoryStream>::adopt (block (c.counts, c.sizeDelta, c.withRoom));
		vdtest::BodyArchive archive (stream.get (), false);
		EXPECT_EQ (device.load (archive), c.read);
		EXPECT_EQ (device.countChannels (), c.channels);
		if (c.read)
		{
			int32 after = 0;
			EXPECT_TRUE (stream->readInt32 (after));
			// Reading the marker next proves that load stopped exactly at the block's end, even
			// where it gave up early: the unread 7s are skipped, and a count of 2147483647 does
			// not carry it past the block.
			EXPECT_EQ (after, 0x12345678);
		}
	}
	// Inside the attribute form as a memory stream: the other keys are ignored.
	FAttributes held;
	held.setObject ("ControlRoomDevice", block ({0, 0, 0, 0, 0, 0}, 0, true), true);
	// A contradicting key: were it used beside the stream, the result would not rest on the
	// stream's single room.
	held.setInt ("ControlRoom Count", 5);
	EXPECT_TRUE (device.loadAttributes (held));
	EXPECT_EQ (device.countChannels (), 2);
	FMemoryStream written;
	vdtest::BodyArchive writer (&written, true);
	EXPECT_FALSE (device.store (writer));
	EXPECT_EQ (written.getSize (), 0);
}

TEST (ControlRoomState, PresetsCaptureAndRestore)
{
	ControlRoomRig r;
	KpxControlRoomDevice& device = *r.device;
	r.room ()->getEnableAlertDimValue ().setValueAndNotify (1);
	// The call hands over a new reference, so it is adopted here and let go at the end of the
	// test.
	IPtr<FAttributes> preset = IPtr<FAttributes>::adopt (device.createPresetAttributes (&device));
	ASSERT_TRUE (preset);
	EXPECT_EQ (device.createPresetAttributes (nullptr), nullptr);
	r.room ()->getEnableAlertDimValue ().setValueAndNotify (0);
	device.getReturnSelectValue ().setValue (3);
	EXPECT_TRUE (device.restorePreset (&device, preset.get ()));
	EXPECT_EQ (r.room ()->getEnableAlertDimValue ().getValue (), 1);
	// The preset was taken before the selection became 3, so this alone could be a restored 0; the
	// refused restore below shows that it is a reset.
	EXPECT_EQ (device.getReturnSelectValue ().getValue (), 0);
	// Other data is refused; the selections are reset still.
	device.getReturnSelectValue ().setValue (3);
	UValue other;
	// A false answer does not mean that nothing changed: the selections go back to 0 before the
	// data is turned down.
	EXPECT_FALSE (device.restorePreset (&device, &other));
	EXPECT_EQ (device.getReturnSelectValue ().getValue (), 0);
}
