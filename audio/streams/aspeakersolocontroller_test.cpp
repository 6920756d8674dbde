/*
 * Drives the solo controller as a panel would, by changing its values with notification, and
 * checks which speakers end up soloed, enabled or cancelled. One test covers the enabled states
 * and conditions of stereo; the other runs a chain of group and modifier clicks in 5.1, where each
 * step starts from the solos the previous one left, so reordering steps changes the expected sets.
 */
#include "audio/streams/aspeakersolocontroller.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uvalue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The process-wide controller whose modifier keys a click reads.
struct ModifierController : UController
{
	ModifierController () : UController (0) {}
};

struct SoloTest : ::testing::Test
{
	// Members are built in this order and destroyed in reverse, so the headless scope is up before
	// the controller and outlasts it.
	uitest::HeadlessScope scope;
	ModifierController controller;

	// The speaker types soloed, in tag order.
	static std::vector<int32> soloed (ASpeakerArrSoloController& solo)
	{
		std::vector<int32> out;
		for (int32 tag = 0; tag < 20; tag++)
			if (solo.findValueByTag (tag)->getValue ())
				out.push_back (tag);
		return out;
	}
	static void click (ASpeakerArrSoloController& solo, int32 tag, int32 modifiers)
	{
		// Set before the value changes, because the solo controller reads the modifiers while the
		// notification runs.
		UController::instance ()->setModifiers (modifiers);
		UValue* value = solo.findValueByTag (tag);
		value->setValueAndNotify (value->getValue () ? 0 : 1);
	}
};

} // namespace

TEST_F (SoloTest, StereoOffersOnlyItsSpeakers)
{
	auto stereo = adoptPtr (new ASpeakerArrangement (ASpeakerArrangement::kStereo));
	ASpeakerArrSoloController solo (stereo.get ());
	EXPECT_FALSE (solo.findValue ("solo:front")->isEnabled ());
	EXPECT_FALSE (solo.findValue ("solo:rear")->isEnabled ());
	EXPECT_FALSE (solo.findValue ("solo:LR")->isEnabled ());
	// Tag 0 (mono) is enabled too, as it shares its key with left.
	for (int32 tag = 0; tag < 20; tag++)
		EXPECT_EQ (solo.findValueByTag (tag)->isEnabled (), tag <= 2) << tag;
	EXPECT_TRUE (solo.queryCondition ("hasFrontLeftRight"));
	EXPECT_FALSE (solo.queryCondition ("hasFrontCenter"));
	EXPECT_FALSE (solo.queryCondition ("hasOnlyOneChannel"));
	EXPECT_FALSE (solo.queryCondition ("unknown"));
}

TEST_F (SoloTest, GroupsAndModifierClicksIn51)
{
	auto surround = adoptPtr (new ASpeakerArrangement (ASpeakerArrangement::k51));
	ASpeakerArrSoloController solo (surround.get ());
	EXPECT_TRUE (solo.queryCondition ("hasLowFreqEffects"));
	EXPECT_TRUE (solo.queryCondition ("hasRearLeftRight"));
	EXPECT_FALSE (solo.queryCondition ("hasRearCenter"));

	solo.findValue ("solo:front")->setValueAndNotify (1);
	EXPECT_EQ (soloed (solo), (std::vector<int32>{1, 2, 3}));
	EXPECT_EQ (solo.getSoloMask (), (1 << 1) | (1 << 2) | (1 << 3));
	EXPECT_EQ (solo.findValue ("solo:front")->getValue (), 1);
	solo.findValue ("solo:front")->setValueAndNotify (1); // the same set again: all cancelled
	EXPECT_TRUE (soloed (solo).empty ());
	EXPECT_EQ (solo.findValue ("solo:cancel")->getValue (), 0);

	solo.findValue ("solo:rear")->setValueAndNotify (1);
	EXPECT_EQ (soloed (solo), (std::vector<int32>{5, 6}));
	// Replaces the rear solo rather than adding to it: soloOnly writes each present speaker, so 5
	// and 6 go to 0.
	solo.findValue ("solo:LR")->setValueAndNotify (1);
	EXPECT_EQ (soloed (solo), (std::vector<int32>{1, 2}));
	EXPECT_EQ (solo.findValue ("solo:LR")->getValue (), 1);

	click (solo, 5, 4); // Command: exclusive solo
	EXPECT_EQ (soloed (solo), (std::vector<int32>{5}));
	EXPECT_EQ (UController::instance ()->getModifiers (), 0);
	// Starts the Shift clicks from an empty set, so that 2 and 3 can only come from the group.
	solo.findValue ("solo:cancel")->setValueAndNotify (1);
	click (solo, 1, 1); // Shift: the "speaker:front" group
	EXPECT_EQ (soloed (solo), (std::vector<int32>{1, 2, 3}));
	click (solo, 4, 1); // every name holds "speaker": all take the Lfe's new state
	EXPECT_EQ (soloed (solo), (std::vector<int32>{1, 2, 3, 4, 5, 6}));
	click (solo, 6, 0); // a plain click changes one speaker
	EXPECT_EQ (soloed (solo), (std::vector<int32>{1, 2, 3, 4, 5}));

	// Following another arrangement cancels every solo.
	auto stereo = adoptPtr (new ASpeakerArrangement (ASpeakerArrangement::kStereo));
	// Solos 3, 4 and 5 have no speaker in stereo, so this also checks that solos on absent types
	// are cleared.
	solo.setArrangement (stereo.get ());
	EXPECT_TRUE (soloed (solo).empty ());
	EXPECT_FALSE (solo.findValueByTag (6)->isEnabled ());
}
