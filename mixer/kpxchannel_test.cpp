// The mixer channel's parameter table, its values by path, its set-up
// records and their bounds.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "editors/mixerstrip/kpxchannelstriptestsupport.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "ui/app/uapplication.h"
#include "ui/controls/ucontrol.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"

#include <gtest/gtest.h>

#include <climits>

using namespace EngineTest;

namespace
{

// Base classes are constructed before members, so the root that DrivenRoot brings is there when
// the mixer member is built on it.
struct MixerChannelTest : ::testing::Test, DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	void TearDown () override
	{
		// The mixer was built on the root, so its reference is given up before stop.
		mixer->release ();
		stop ();
	}
	// Creates a channel, hands it to the mixer and lets the root catch up before returning. Tests
	// use the plain pointer and never release it.
	KPXChannel* add (int32 kind, const char8* name, const KPXChannelConfig& config = KPXChannelConfig ())
	{
		KPXChannel* channel = KPXChannel::create (kind, name, config);
		mixer->addChannel (channel);
		root->resumeAllPending ();
		return channel;
	}
	/** The channel reads a new bus of the arrangement. */
	void feed (KPXChannel* channel, int32 arrangementType)
	{
		ASpeakerArrangement shape (arrangementType);
		// The pointer takes over the reference from new and drops it when feed returns. From then
		// on the bus lives only by the references others hold.
		IPtr<KpxOpBus> bus = adoptPtr (new KpxOpBus ("in", KpxBusType::kGroup));
		// The shape is set before the channel is given the bus, so the channel never sees it
		// without one.
		bus->applyArrangements (shape, shape);
		channel->replaceInputBus (bus.get ());
		mixer->getBusCollection ().addBus (bus.get ());
		root->resumeAllPending ();
	}
};

} // namespace

TEST_F (MixerChannelTest, TheParameterTableAnswersByTagIndexAndKey)
{
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio 1");
	// Valid indexes are therefore 0 to 35. The last row below reads 35, and the checks after the
	// loop take 36 and -1 as the first ones outside.
	EXPECT_EQ (channel->countParameters (), 36);
	// A sample of the table, not all of it. Indexes are positions, so a parameter inserted in the
	// middle shifts the later rows, while tags and keys stay.
	struct Row
	{
		int32 index;
		int32 tag;
		const char8* key;
		const char8* title;
		bool automatable;
		bool linked; ///< the second flag: user changes pass to linked channels
	} rows[] = {
	    {0, 4013, "writeEnable", "Write Enable", false, true},
	    {2, 1024, "name", "Name", false, false},
	    {7, 1025, "volume", "Volume", true, true},
	    {8, 1027, "mute", "Mute", true, true},
	    {9, 1028, "solo", "Solo", false, true},
	    {11, 4101, "inputBus", "Input", false, true},
	    {13, 4039, "bypassAll", "Pre Fader Listen", false, true},
	    {25, 4048, "monitorMode", "Monitor", false, true},
	    {29, 4111, "listen", "listen", false, true}, // no title: the key
	    {35, 4120, "compressorPreEq", "compressorPreEq", false, true},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE (row.key);
		EXPECT_EQ (channel->getParameterTag (row.index), row.tag);
		String title;
		EXPECT_TRUE (channel->getParameterTitle (row.tag, title));
		EXPECT_EQ (title, String (row.title));
		EXPECT_EQ (channel->getParameterFlag (row.tag), row.automatable);
		UValue* value = channel->getParameterValue (row.tag);
		// Stops here on null, since the flags are read through this pointer further down.
		ASSERT_TRUE (value);
		// Both lookups must give the very same object, not merely an equal value.
		EXPECT_EQ (channel->findParameterValueByKey (row.key), value);
		// The linked column of the name and write-enable rows is not compared with the value's
		// flags.
		if (row.tag != 1024 && row.tag != 4013)
		{
			EXPECT_EQ ((value->getFlags () & UValueFlags::kLinkedChannels) != 0, row.linked);
		}
	}
	EXPECT_EQ (channel->getParameterTag (36), -1);
	EXPECT_EQ (channel->getParameterTag (-1), -1);
	EXPECT_EQ (channel->getParameterValue (1025), &channel->getVolumeValue ());
	// Keys match by exact case: "volume" finds the value in the loop above, while its title
	// "Volume" finds nothing.
	EXPECT_EQ (channel->findParameterValueByKey ("Volume"), nullptr);
	String unknown;
	// The title lookup answers true even for this tag, so its result cannot be used to tell
	// whether a parameter exists.
	EXPECT_TRUE (channel->getParameterTitle (99999, unknown));

	struct Category
	{
		int32 tag;
		const char8* category;
	} categories[] = {{4101, "routing"}, {4102, "routing"}, {4119, "routing"}, {4111, "mute"}, {1025, nullptr}};
	for (const Category& c : categories)
	{
		const char8* category = channel->getParameterCategory (c.tag);
		// Compared as text, because equal categories need not share a pointer. A null category, as
		// the volume's, becomes an empty string on both sides.
		EXPECT_EQ (category ? String (category) : String (), c.category ? String (c.category) : String ()) << c.tag;
	}
	// The fader's normalized form is the fader law's; other tags pass.
	const float unity = channel->toNormalized (1025, 1.0f);
	// Gain 1.0 goes to the fader position and back. The law works in floats, so the result may
	// differ by up to 0.0001.
	EXPECT_NEAR (channel->fromNormalized (1025, unity), 1.0f, 1e-4f);
	EXPECT_EQ (channel->toNormalized (1027, 0.25f), 0.25f);
}

TEST_F (MixerChannelTest, ValuesByPathFollowTheChannelsShape)
{
	KPXChannel* stereo = add (KPXChannel::kGroupChannel, "Group 1");
	feed (stereo, ASpeakerArrangement::kStereo);
	KPXChannel* surround = add (KPXChannel::kGroupChannel, "Group 2");
	feed (surround, ASpeakerArrangement::k51);
	// The rows below depend on these counts: "meter5" is the last of six meters on the surround
	// channel, while "meter9" is beyond the two of the stereo one.
	ASSERT_EQ (stereo->getMeterCountValue ().getValue (), 2);
	ASSERT_EQ (surround->getMeterCountValue ().getValue (), 6);
	KpxChannelMeterValue& levels = stereo->getMeterLevels ();

	struct Row
	{
		KPXChannel* channel;
		const char8* path;
		// Compared by address. Null means that the path must find nothing.
		UValue* expected;
	} rows[] = {
	    {stereo, "source", &stereo->getInputBusValue ()},
	    {stereo, "target", &stereo->getOutputBusValue ()},
	    {stereo, "meter", stereo->getParameterValue (KPXChannel::kMeterTag)}, // the key comes first
	    {stereo, "meter0", levels.getLevel (0)},
	    {stereo, "meterMax", levels.getMaximum (0)},
	    {stereo, "meterR", levels.getLevel (1)},
	    {stereo, "meterLt", levels.getLevel (0)}, // fewer than three channels: as "L"
	    {stereo, "meterMaxRt", levels.getMaximum (1)},
	    {stereo, "meter9", nullptr},
	    {stereo, "meterC", nullptr},
	    {stereo, "meterWhat", nullptr},
	    {surround, "meter5", surround->getMeterLevels ().getLevel (5)},
	    {stereo, "listenPos", mixer->getValueByPath ("listenPos")}, // the mixer's
	    {stereo, "inputGain", nullptr},                              // no input filter here
	    {stereo, "outputBusEnable", nullptr},                        // no direct routing
	    {stereo, "outputGroupBus", stereo->getOutputBusValue ().findSubValue ("outputGroupBus")},
	    {stereo, nullptr, nullptr},
	};
	for (const Row& row : rows)
		EXPECT_EQ (row.channel->getValueByPath (row.path), row.expected) << (row.path ? row.path : "null");
	// "Lt" on five or more channels: all meters together.
	UValue* all = surround->getValueByPath ("meterLt");
	// Without this check two null pointers would pass the comparison that follows.
	ASSERT_TRUE (all);
	EXPECT_EQ (all, surround->getParameterValue (KPXChannel::kAllMeterTag));
	EXPECT_EQ (stereo->getStreamCountValue ().getValue (), 2);
	ASSERT_TRUE (stereo->getSpeakerArrangementValue ());
	EXPECT_EQ (stereo->getSpeakerArrangementValue ()->getArrangementType (), ASpeakerArrangement::kStereo);
}

// The channel answers the mixer window's strips with strips built from the
// skin's templates, whose controls bind to the channel's values.
TEST_F (MixerChannelTest, StripsAreBuiltFromTheirTemplates)
{
	ChannelStripMakerScope strips;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	// Only the normal strip has a template here, 64 wide with one slider, so the small strip is
	// expected to stay 0 wide.
	const std::string text = R"(<skin><templates>
	  <template name="KPXChannelStripNormal" size="0,0,64,300"><slider name="volume" size="22,24,20,270"/></template>
	  </templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio 1");
	struct Case
	{
		int32 kind;
		int32 width; // 0: no template in this skin
	} cases[] = {{PChannelStrip::kNormalStripKind, 64}, {KPXChannelStrip::kSmallStripKind, 0}};
	for (const Case& c : cases)
	{
		// Adopting takes over the reference createView hands out, so each strip is released at the
		// end of its pass.
		auto view = IPtr<CmObject>::adopt (channel->createView (c.kind));
		auto* strip = FCast<KPXChannelStrip> (view.get ());
		ASSERT_NE (strip, nullptr) << c.kind;
		strip->setChannel (channel);
		// Read after setChannel, as the strip takes its template's width once it has a channel.
		EXPECT_EQ (strip->getFrame ().getWidth (), c.width) << c.kind;
		if (c.width)
		{
			UValue* volume = channel->getParameterValue (PDeviceNode::kVolumeTag);
			EXPECT_NE (uitest::findBoundControl<UControl> (*strip, volume), nullptr);
		}
		// Taking the channel away must also remove the controls that were bound to its values,
		// leaving no children.
		strip->setChannel (nullptr);
		EXPECT_EQ (strip->countChildren (), 0);
	}
	UIWizard::setCurrent (previous);
}

// "FreezeChannel" without attributes freezes with the defaults (keep no
// files, a 5-second tail); given ones are read.
TEST_F (MixerChannelTest, FreezeMessagesKeepTheDefaultsOfMissingAttributes)
{
	// Static because the handler below captures nothing and can reach only static storage. It
	// outlives a run of the test, hence the clear.
	static std::vector<std::pair<int32, double>> calls;
	calls.clear ();
	auto before = KPXChannel::setFreezeHandler ([] (KPXChannel&, bool, int32 choice, double tail) {
		calls.emplace_back (choice, tail);
		// The handler answers false, yet handleMessage is expected to answer 1: the message counts
		// as handled whatever the freeze comes to.
		return false;
	});
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group 1");
	FMessage plain ("FreezeChannel");
	EXPECT_EQ (channel->handleMessage (&plain), 1);
	FMessage given ("FreezeChannel");
	given.setInt ("keepFreezeFiles", 1);
	given.setFloat ("maxTail", 20);
	EXPECT_EQ (channel->handleMessage (&given), 1);
	// The handler is shared by all channels, so the earlier one is put back before the results are
	// compared.
	KPXChannel::setFreezeHandler (before);
	EXPECT_EQ (calls, (std::vector<std::pair<int32, double>> {{0, 5.0}, {1, 20.0}}));
}

TEST_F (MixerChannelTest, AResetMovesTheMeterPointToTheMixersChoice)
{
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Vox");
	feed (channel, ASpeakerArrangement::kStereo);
	KpxProcessChannel* processing = channel->getProcessChannel ();
	ASSERT_NE (processing, nullptr);
	// The user meters the input; the mixer's choice is post-fader.
	channel->getValueByPath ("vuSelect")->setValueAndNotify (0);
	// Confirms that the user's choice reached the processing. Otherwise the final check could pass
	// on a position that never moved.
	ASSERT_EQ (processing->getMeterPosition (), KpxProcessChannel::kInputMeter);
	mixer->getMeterPositionValue ().setValue (2);
	channel->resetToDefaults ();
	// The value shown and the position in the processing are checked apart, since a reset could
	// change one without the other.
	EXPECT_EQ (channel->getValueByPath ("vuSelect")->getValue (), 2);
	EXPECT_EQ (processing->getMeterPosition (), KpxProcessChannel::kPostFaderMeter);
}

TEST (MixerChannelConfig, CountsAreBoundedWhateverTheEditionSays)
{
	struct Row
	{
		// What goes in; the next four columns are what bounded must answer.
		int32 inserts, pre, eq, sends;
		int32 wantInserts, wantPre, wantEq, wantSends;
	} rows[] = {
	    {8, 2, 4, 8, 8, 2, 4, 8},
	    {-1, 0, 0, -5, 0, 0, 0, 0},                    // negative counts build nothing
	    {INT_MAX, INT_MAX, INT_MAX, 100, 64, 64, 64, 64}, // bounded by the slot limit
	    {4, 9, -3, 0, 4, 4, 0, 0},                       // within the inserts
	};
	for (const Row& row : rows)
	{
		KPXChannelConfig config;
		config.insertCount = row.inserts;
		config.preInsertCount = row.pre;
		config.eqPosition = row.eq;
		config.sendCount = row.sends;
		const KPXChannelConfig bounded = config.bounded ();
		EXPECT_EQ (bounded.insertCount, row.wantInserts);
		// The pre-fader count and the EQ position are held within the bounded insert count, not
		// just the slot limit: with 4 inserts, 9 becomes 4 and -3 becomes 0.
		EXPECT_EQ (bounded.preInsertCount, row.wantPre);
		EXPECT_EQ (bounded.eqPosition, row.wantEq);
		EXPECT_EQ (bounded.sendCount, row.wantSends);
	}

	// Feature values read as counts: a negative one means no limit, which is the bound.
	struct Feature
	{
		// Fractions are cut, so 3.9 counts as 3. 1e12 does not fit an int32, and converting it
		// unbounded would be undefined, so the limit has to apply to the float.
		float value;
		int32 count;
	} features[] = {{-1, KPXChannelConfig::kMaxSlots}, {3.9f, 3}, {1e12f, KPXChannelConfig::kMaxSlots}, {0, 0}};
	struct App : UApplication
	{
		App () : UApplication (1, "Channel Features") {}
	};
	auto application = adoptPtr (new App);
	for (const Feature& feature : features)
	{
		const UFeature table[] = {{"kNumInsertsFx", feature.value}};
		application->setFeatures (table, 1);
		EXPECT_EQ (KpxEditionFeatures::getCount ("kNumInsertsFx"), feature.count) << feature.value;
		// A name that is not in the table counts as 0, unlike a negative value, which gives the
		// full slot limit.
		EXPECT_EQ (KpxEditionFeatures::getCount ("kNotAFeature"), 0);
	}
}
