// The studio sends of the mixer's channels set by the control room: for all
// studios and selected channels, absolutely and relatively through the level
// dialog's controller, its cancel, and a channel that goes meanwhile.
#include "controlroom/levelstudiosendcontroller.h"
#include "controlroom/testsupport/controlroomrig.h"

#include "core/fmessage.h"
#include "mixer/aslotfolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ControlRoomTest;

TEST (StudioSends, CommandsForAllStudiosActOnTheSelectedChannels)
{
	StudioSendRig s;
	KpxControlRoomDevice& device = *s.r.device;
	// No studio channels here: enabling for all acts without asking.
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 2; });
	EXPECT_TRUE (device.enableStudioSends (true, nullptr));
	EXPECT_TRUE (StudioSendRig::send (s.a, 0)->isOn ());
	EXPECT_TRUE (StudioSendRig::send (s.a, 1)->isOn ());
	EXPECT_FALSE (StudioSendRig::send (s.b, 0)->isOn ()) << "not selected";
	// The channel's own fader level.
	device.useCurrentMixLevels (1, nullptr);
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 1)->getLevel (), s.a->getVolumeValue ().getGain ());
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.b, 1)->getLevel (), 1.f);
	// Reset: half level and off, for the selected channels.
	device.resetStudioSends (true, nullptr);
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 0)->getLevel (), 0.5f);
	EXPECT_FALSE (StudioSendRig::send (s.a, 0)->isOn ());
	// The "All Studios" menu's tags reach the same operations.
	auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
	select->setInt ("Tag", 1);
	device.handleMessage (select.get ());
	EXPECT_TRUE (StudioSendRig::send (s.a, 0)->isOn ());
	KpxControlRoomDevice::setConfirmHandler ([] (const char8*) { return 1; });
}

TEST (StudioSends, LevelsAbsoluteRelativeAndCancelled)
{
	StudioSendRig s;
	StudioSendRig::send (s.a, 0)->setLevel (0.5f);
	StudioSendRig::send (s.a, 1)->setLevel (0.f);
	StudioSendRig::send (s.b, 0)->setLevel (0.000005f);
	auto controller = IPtr<LevelStudioSendController>::adopt (new LevelStudioSendController (-1, false));
	ASSERT_EQ (controller->countSends (), 4);
	// Relative: +6 dB doubles; a send at or below -100 dB starts from there.
	controller->getRelativeValue ().setFloatAndNotify (6.0206f);
	EXPECT_NEAR (StudioSendRig::send (s.a, 0)->getLevel (), 1.0f, 1e-4);
	EXPECT_NEAR (StudioSendRig::send (s.a, 1)->getLevel (), 0.00002f, 1e-7);
	EXPECT_NEAR (StudioSendRig::send (s.b, 0)->getLevel (), 0.00002f, 1e-7);
	// -96 dB takes a send at the floor to silence.
	controller->getRelativeValue ().setFloatAndNotify (-96.f);
	EXPECT_EQ (StudioSendRig::send (s.a, 1)->getLevel (), 0.f);
	// Absolute: every send at one gain.
	controller->getRelativeModeValue ().setValueAndNotify (0);
	controller->getAbsoluteValue ().setGain (0.25f);
	for (KPXChannel* channel : {s.a, s.b})
		for (int32 n = 0; n < 2; n++)
			EXPECT_NEAR (StudioSendRig::send (channel, n)->getLevel (), controller->getAbsoluteValue ().getGain (), 1e-6);
	// A channel that goes while the dialog is open: its sends are still held.
	s.r.rig.mixer->removeChannel (s.b);
	controller->restoreLevels ();
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 0)->getLevel (), 0.5f);
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 1)->getLevel (), 0.f);
	EXPECT_FLOAT_EQ (controller->getSendGain (2), 0.000005f);

	// The device's dialog: cancelled, each send gets its own gain back.
	KpxControlRoomDevice::LevelDialogRunner before = KpxControlRoomDevice::setLevelDialogRunner (
	    [] (LevelStudioSendController& dialog) {
		    dialog.getRelativeValue ().setFloatAndNotify (-12.f);
		    return false;
	    });
	StudioSendRig::send (s.a, 1)->setLevel (0.75f);
	s.r.device->changeStudioSendLevels (false, nullptr);
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 0)->getLevel (), 0.5f);
	EXPECT_FLOAT_EQ (StudioSendRig::send (s.a, 1)->getLevel (), 0.75f);
	KpxControlRoomDevice::setLevelDialogRunner (before);
}

TEST (StudioSends, PrePostFollowsTheCommands)
{
	StudioSendRig s;
	KpxControlRoomDevice& device = *s.r.device;
	UValue* prePost = StudioSendRig::send (s.a, 0)->getValueByPath ("prePost");
	ASSERT_NE (prePost, nullptr);
	// The channel's levels with the pre/post choice; other channels keep theirs.
	device.useCurrentMixLevels (1, nullptr);
	EXPECT_EQ (prePost->getValue (), 1);
	EXPECT_EQ (StudioSendRig::send (s.a, 1)->getValueByPath ("prePost")->getValue (), 1);
	EXPECT_EQ (StudioSendRig::send (s.b, 0)->getValueByPath ("prePost")->getValue (), 0) << "not selected";
	// Reset: after the fader again.
	device.resetStudioSends (true, nullptr);
	EXPECT_EQ (prePost->getValue (), 0);
}
