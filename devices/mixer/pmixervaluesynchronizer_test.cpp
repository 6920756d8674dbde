#include "devices/mixer/pmixervaluesynchronizer.h"

#include "devices/mixer/mixertestsupport.h"
#include "devices/testsupport/channellinkingscope.h"
#include "devices/mixer/pmixergroup.h"
#include "ports/pautomation.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/ufloatvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {


/** A node below a channel with one linked, automatable gain (tag 5000). */
class LinkTestBand : public PDeviceNode
{
public:
	DECLARE_CMCLASS (LinkTestBand, PDeviceNode)
	explicit LinkTestBand (const char8* name = "Band") : PDeviceNode (name) {}
	LinkTestBand (const LinkTestBand& other) : PDeviceNode (other) { unbindCopiedValues (other); }
	const PParameterTable* getParameterTable () const override;
	UFloatValue gain;
};
DEFINE_DEVICE_CLASS (LinkTestBand, &PDeviceNode::metaClass, 0);

const PParameterTable* LinkTestBand::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&LinkTestBand::gain> (5000, "gain", nullptr, nullptr, true, true),
	};
	static const PParameterTable table {rows, 1};
	return &table;
}

/** A channel with a curved volume, a pan, a solo switch and a band below it;
 * a surround channel's pan also answers the key "surround". */
class LinkTestChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (LinkTestChannel, PMixerChannel)
	explicit LinkTestChannel (const char8* name = nullptr, bool surround = false)
	: PMixerChannel (name), surround (surround)
	{
		band = new LinkTestBand ("EQ");
		addChild (band); // the children hold its reference
	}
	LinkTestChannel (const LinkTestChannel& other) : PMixerChannel (other.getName ()) {}

	const PParameterTable* getParameterTable () const override;
	FUnknown* getSlotFolder (const char8* name) override { return nullptr; }
	bool parameterKeyEquals (int32 tag, const char8* key) override
	{
		if (surround && tag == kPanTag && std::string (key) == "surround")
			return true;
		return PMixerChannel::parameterKeyEquals (tag, key);
	}

	mixertest::CurvedFader volume;
	UFloatValue pan;
	UValue solo;
	LinkTestBand* band = nullptr;
	bool surround = false;
};
DEFINE_DEVICE_CLASS (LinkTestChannel, &PMixerChannel::metaClass, 0);

const PParameterTable* LinkTestChannel::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&LinkTestChannel::selected> (kSelectedTag, "selected"),
	    parameterRow<&LinkTestChannel::volume> (kVolumeTag, "volume", nullptr, nullptr, true, true),
	    parameterRow<&LinkTestChannel::pan> (kPanTag, "pan", nullptr, nullptr, true, true),
	    parameterRow<&LinkTestChannel::solo> (kSoloTag, "solo", nullptr, nullptr, false, true),
	};
	static const PParameterTable table {rows, 4};
	return &table;
}

/** A user's fader gesture on a value. */
void drag (UValue* value, std::initializer_list<float> positions)
{
	value->beginEdit ();
	for (float position : positions)
		value->setNormalizedAndNotify (position, true);
	value->endEdit (true);
}

class ValueLinkTest : public ::testing::Test
{
public:
	ValueLinkTest ()
	{
		sync->setRelative (true);
		mixer = new PMixerDevice ("Mixer");
		studio->addDevice (mixer, 0);
		for (const char8* name : {"A", "B", "C", "D"})
		{
			auto* channel = new LinkTestChannel (name, name[0] == 'D');
			mixer->addChannel (channel);
			channels.push_back (channel);
		}
		for (int32 i = 0; i < 3; i++)
			setMixerChannelSelected (channels[i], true, false);
	}
	~ValueLinkTest () override { sync->setRelative (true); }

	UValue* volume (int32 i) { return channels[i]->getParameterValue (PDeviceNode::kVolumeTag); }
	UValue* pan (int32 i) { return channels[i]->getParameterValue (PDeviceNode::kPanTag); }
	UValue* solo (int32 i) { return channels[i]->getParameterValue (PDeviceNode::kSoloTag); }
	void idle (int32 passes) { linking.idle (passes); }
	void place (std::initializer_list<float> positions, UValue* (ValueLinkTest::*value) (int32))
	{
		int32 i = 0;
		for (float position : positions)
			(this->*value) (i++)->setNormalized (position);
	}

	uitest::HeadlessScope scope;
	UController controller {0};
	mixertest::ChannelLinkingScope linking {PMixerValueSynchronizer::kSelectedChannels};
	IPtr<PStudio>& studio = linking.studio;
	PMixerValueSynchronizer* sync = linking.sync;
	PMixerDevice* mixer = nullptr;
	std::vector<LinkTestChannel*> channels;
};

// Relative linking of volumes keeps the differences on the gain scale; the
// gesture stops where the first channel would pass its top, unless Alt is
// held; the members' edit brackets follow the master's.
TEST_F (ValueLinkTest, selectedVolumesMoveByTheSameGainAndStopAtTheTop)
{
	place ({0.5f, 0.3f, 0.8f, 0.1f}, &ValueLinkTest::volume); // gains 25, 9, 64, 1
	volume (0)->beginEdit ();
	EXPECT_TRUE (volume (1)->isEditing ());
	EXPECT_EQ (sync->countActiveSets (), 1);
	EXPECT_TRUE (isEditTimeHeld ());
	volume (0)->setNormalizedAndNotify (0.6f, true); // +11
	EXPECT_NEAR (volume (1)->getNormalized (), std::sqrt (0.20f), 1e-4);
	EXPECT_NEAR (volume (2)->getNormalized (), std::sqrt (0.75f), 1e-4);
	EXPECT_FLOAT_EQ (volume (3)->getNormalized (), 0.1f); // not selected

	volume (0)->setNormalizedAndNotify (0.9f, true); // +56: C would pass 100
	EXPECT_NEAR (volume (2)->getNormalized (), 1.f, 1e-4);
	EXPECT_NEAR (volume (0)->getNormalized (), std::sqrt (0.61f), 1e-4);
	EXPECT_NEAR (volume (1)->getNormalized (), std::sqrt (0.45f), 1e-4);

	controller.setModifiers (0x2); // Alt: no stop at the top
	volume (0)->setNormalizedAndNotify (0.9f, true);
	controller.setModifiers (0);
	EXPECT_FLOAT_EQ (volume (0)->getNormalized (), 0.9f);
	EXPECT_NEAR (volume (1)->getNormalized (), std::sqrt (0.65f), 1e-4);

	volume (0)->endEdit (true);
	EXPECT_FALSE (volume (1)->isEditing ());
	EXPECT_FALSE (volume (2)->isEditing ());
	EXPECT_EQ (sync->countActiveSets (), 0);
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (isEditTimeHeld ());
}

// What is linked, and how, by the value and the channel.
TEST_F (ValueLinkTest, linkingFollowsTheModeTheValueAndTheChannel)
{
	struct Case
	{
		const char* what;
		bool relative;
		int32 edited;
		UValue* (ValueLinkTest::*value) (int32);
		std::vector<float> expected; // positions of A to D after A (or the edited one) goes to 0.7
	} cases[] = {
	    {"absolute volumes take the position", false, 0, &ValueLinkTest::volume, {0.7f, 0.7f, 0.7f, 0.2f}},
	    {"relative pans keep their distance", true, 0, &ValueLinkTest::pan, {0.7f, 0.6f, 0.8f, 0.2f}},
	    {"an unselected channel links nothing", true, 3, &ValueLinkTest::pan, {0.5f, 0.4f, 0.6f, 0.7f}},
	};
	for (const Case& c : cases)
	{
		sync->setRelative (c.relative);
		place ({0.5f, 0.4f, 0.6f, 0.2f}, c.value);
		drag ((this->*c.value) (c.edited), {0.7f});
		for (int32 i = 0; i < 4; i++)
			EXPECT_NEAR ((this->*c.value) (i)->getNormalized (), c.expected[i], 1e-5) << c.what << " " << i;
		idle (5);
	}
	// A surround pan is linked absolutely: D selected, moved to 0.9 from 0.2.
	sync->setRelative (true);
	setMixerChannelSelected (channels[3], true, false);
	place ({0.5f, 0.4f, 0.6f, 0.2f}, &ValueLinkTest::pan);
	drag (pan (3), {0.9f});
	for (int32 i = 0; i < 3; i++)
		EXPECT_FLOAT_EQ (pan (i)->getNormalized (), 0.9f) << i;
	idle (5);
	// Relative pans never pass the bottom: the master stops where B reaches 0.
	place ({0.5f, 0.4f, 0.6f, 0.2f}, &ValueLinkTest::pan);
	drag (pan (0), {0.05f});
	EXPECT_NEAR (pan (3)->getNormalized (), 0.f, 1e-5);
	EXPECT_NEAR (pan (0)->getNormalized (), 0.3f, 1e-5);
	idle (5);
	// A value below the channel follows at the same place.
	drag (channels[1]->band->getParameterValue (5000), {0.25f});
	EXPECT_FLOAT_EQ (channels[0]->band->gain.getNormalized (), 0.25f);
	EXPECT_FLOAT_EQ (channels[2]->band->gain.getNormalized (), 0.25f);
}

// A switch without gestures is linked once, at once; the echoes of the
// synchronizer's own writes, and edits of the linked channels for five idle
// passes, are not linked again.
TEST_F (ValueLinkTest, aOneShotLinkIsNotEchoedForFiveIdlePasses)
{
	solo (0)->setValueAndNotify (1);
	EXPECT_EQ (solo (1)->getValue (), 1);
	EXPECT_EQ (solo (2)->getValue (), 1);
	EXPECT_EQ (solo (3)->getValue (), 0);
	EXPECT_EQ (sync->countActiveSets (), 0);
	EXPECT_EQ (sync->countTouchedNodes (), 2);

	solo (1)->setValueAndNotify (0); // within the idle passes: B alone
	EXPECT_EQ (solo (0)->getValue (), 1);
	idle (4);
	solo (1)->setValueAndNotify (0);
	EXPECT_EQ (solo (0)->getValue (), 1);
	idle (1);
	EXPECT_EQ (sync->countTouchedNodes (), 0);
	solo (1)->setValueAndNotify (0);
	EXPECT_EQ (solo (0)->getValue (), 0);
	EXPECT_EQ (solo (2)->getValue (), 0);
	idle (5);

	// The solo manager's second mode does not link a solo click.
	const int32 soloMode = PSoloManager::instance ()->getSoloMode ();
	PSoloManager::instance ()->setSoloMode (2);
	solo (0)->setValueAndNotify (1);
	PSoloManager::instance ()->setSoloMode (soloMode);
	EXPECT_EQ (solo (1)->getValue (), 0);

	// Nothing is linked while the studio's devices are closed or switching.
	for (int32 flags : {0, PStudio::kDevicesOpen | PStudio::kSwitching})
	{
		studio->setFlag (PStudio::kDevicesOpen | PStudio::kSwitching, false);
		studio->setFlag (flags, true);
		solo (2)->setValueAndNotify (1);
		EXPECT_EQ (solo (1)->getValue (), 0) << flags;
		solo (2)->setValue (0);
	}
}

// A member moved by the user during a gesture is put back; a channel that
// goes during a gesture leaves it without harm.
TEST_F (ValueLinkTest, membersAreHeldAndAChannelMayGoDuringAGesture)
{
	sync->setRelative (false);
	volume (0)->beginEdit ();
	volume (0)->setNormalizedAndNotify (0.4f, true);
	volume (1)->setNormalizedAndNotify (0.9f, true);
	EXPECT_FLOAT_EQ (volume (1)->getNormalized (), 0.4f);
	EXPECT_FLOAT_EQ (volume (0)->getNormalized (), 0.4f);

	LinkTestChannel* gone = channels[2];
	gone->addRef ();
	mixer->removeChannel (gone);
	gone->release ();
	volume (0)->setNormalizedAndNotify (0.6f, true);
	EXPECT_FLOAT_EQ (volume (1)->getNormalized (), 0.6f);
	volume (0)->endEdit (true);
	EXPECT_EQ (sync->countActiveSets (), 0);
	EXPECT_FALSE (volume (1)->isEditing ());
}

// Shift and Alt switch the mode while held; nothing switches during a
// gesture.
TEST_F (ValueLinkTest, modifierKeysSwitchTheModeWhileHeld)
{
	using S = PMixerValueSynchronizer;
	struct Step
	{
		bool down;
		uint8 key;
		uint8 modifiers;
		int32 mode;
	};
	struct Case
	{
		int32 start;
		std::vector<Step> steps;
	} cases[] = {
	    {S::kSelectedChannels, {{true, S::kAltKey, 2, 0}, {false, S::kAltKey, 0, 2}}},
	    {S::kLinkGroups, {{true, S::kShiftKey, 1, 1}, {true, S::kAltKey, 3, 2}, {false, S::kAltKey, 1, 2}, {false, S::kShiftKey, 0, 1}}},
	    // From 0 nothing counts as saved: the mode stays 2.
	    {S::kSuspended, {{true, S::kAltKey, 3, 2}, {false, S::kAltKey, 0, 2}}},
	    {S::kSelectedChannels, {{true, 12, 2, 2}}}, // not a modifier key
	};
	for (const Case& c : cases)
	{
		sync->setLinkMode (c.start);
		int32 step = 0;
		for (const Step& s : c.steps)
		{
			if (s.down)
				sync->onKeyDown (0, s.key, s.modifiers);
			else
				sync->onKeyUp (0, s.key, s.modifiers);
			EXPECT_EQ (sync->getLinkMode (), s.mode) << c.start << " step " << step++;
		}
	}
	sync->setLinkMode (S::kSelectedChannels);
	volume (0)->beginEdit ();
	sync->onKeyDown (0, S::kAltKey, 2);
	EXPECT_EQ (sync->getLinkMode (), S::kSelectedChannels);
	volume (0)->endEdit (true);
}

// The "channel-link" controller shows the mode and switches it.
TEST_F (ValueLinkTest, theLinkControllerShowsAndSwitchesTheMode)
{
	auto link = adoptPtr (new PChannelLinkModeController);
	UValue* suspend = link->findValue ("suspend");
	UValue* adHoc = link->findValue ("ad-hoc");
	UValue* absolute = link->findValue ("absolute");
	ASSERT_TRUE (suspend && adHoc && absolute);
	EXPECT_EQ (adHoc->getValue (), 1);
	EXPECT_EQ (suspend->getValue (), 0);
	sync->setRelative (false);
	EXPECT_EQ (absolute->getValue (), 1);

	suspend->setValueAndNotify (1);
	EXPECT_EQ (sync->getLinkMode (), PMixerValueSynchronizer::kSuspended);
	EXPECT_EQ (adHoc->getValue (), 0); // mode 0 is not ad hoc
	suspend->setValueAndNotify (0);
	EXPECT_EQ (sync->getLinkMode (), PMixerValueSynchronizer::kLinkGroups);
	adHoc->setValueAndNotify (1);
	EXPECT_EQ (sync->getLinkMode (), PMixerValueSynchronizer::kSelectedChannels);
	adHoc->setValueAndNotify (0);
	EXPECT_EQ (sync->getLinkMode (), PMixerValueSynchronizer::kLinkGroups);
	absolute->setValueAndNotify (0);
	EXPECT_TRUE (sync->isRelative ());
	sync->setLinkMode (PMixerValueSynchronizer::kSuspended);
	EXPECT_EQ (suspend->getValue (), 1);
	EXPECT_EQ (adHoc->getValue (), 0);
}

} // namespace

// In the link-group mode the edited channel's group members follow, for
// the categories the group includes, whether selected or not.
TEST_F (ValueLinkTest, linkGroupMembersFollowByCategory)
{
	sync->setLinkMode (PMixerValueSynchronizer::kLinkGroups);
	ASSERT_NE (createLinkGroup ({channels[0], channels[2]}, nullptr, false), nullptr);
	place ({0.5f, 0.3f, 0.3f, 0.3f}, &ValueLinkTest::volume); // gains 25, 9, 9, 9
	drag (volume (0), {0.6f});                                // +11
	EXPECT_NEAR (volume (2)->getNormalized (), std::sqrt (0.20f), 1e-4);
	EXPECT_FLOAT_EQ (volume (1)->getNormalized (), 0.3f); // selected, not a member
	idle (5);

	// Pans are not linked by the default categories.
	place ({0.5f, 0.5f, 0.5f, 0.5f}, &ValueLinkTest::pan);
	drag (pan (0), {0.7f});
	EXPECT_FLOAT_EQ (pan (2)->getNormalized (), 0.5f);
	idle (5);
	setLinkCategory (findLinkGroup ("Group"), "pan", true);
	drag (pan (2), {0.6f});
	EXPECT_NEAR (pan (0)->getNormalized (), 0.8f, 1e-4);

	dissolveAllLinkGroups ();
	idle (5);
	drag (volume (0), {0.2f});
	EXPECT_NEAR (volume (2)->getNormalized (), std::sqrt (0.20f), 1e-4);
}
