#include "devices/mixer/pmixergroup.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "devices/mixer/mixertestsupport.h"
#include "devices/mixer/pmixerdevice.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using mixertest::TestChannel;

namespace {

/** A node below a channel whose parameters answer given keys: the tag's
 * control key and the key its tag equals. */
class KeyNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (KeyNode, PDeviceNode)
	KeyNode (const char8* key = nullptr, const char8* tagKey = nullptr) : PDeviceNode ("Keys"), key (key), tagKey (tagKey) {}
	KeyNode (const KeyNode& other) : PDeviceNode (other), key (other.key), tagKey (other.tagKey) {}
	const char8* getParameterControlKey (int32) override { return key; }
	bool parameterKeyEquals (int32, const char8* k) override { return tagKey && k && std::string (tagKey) == k; }
	const char8* key;
	const char8* tagKey;
};
DEFINE_DEVICE_CLASS (KeyNode, &PDeviceNode::metaClass, 0);

struct LinkGroupTest : ::testing::Test
{
	~LinkGroupTest () override
	{
		dissolveAllLinkGroups ();
		FDefaultPool::instance ().removeGroup ("Channel-Link", 0);
	}
	std::vector<PMixerChannel*> make (int32 count)
	{
		std::vector<PMixerChannel*> made;
		for (int32 i = 0; i < count; i++)
		{
			channels.push_back (IPtr<TestChannel>::adopt (new TestChannel ("C")));
			made.push_back (channels.back ().get ());
		}
		return made;
	}
	std::vector<std::string> includes (PMixerGroup* group)
	{
		std::vector<std::string> out;
		for (const String& s : group->getIncludes ())
			out.emplace_back (s.text8 ());
		return out;
	}
	std::vector<IPtr<TestChannel>> channels;
};

using Names = std::vector<std::string>;

/** Installs a setup runner for the scope and puts the one before back. */
struct Runner
{
	explicit Runner (PMixerGroupController::SetupRunner runner)
	: before (PMixerGroupController::setSetupRunner (runner)) {}
	~Runner () { PMixerGroupController::setSetupRunner (before); }
	PMixerGroupController::SetupRunner before;
};

} // namespace

// Groups from pairs are named uniquely in creation order, numbered from the
// id for display, and their members know them; one channel makes none
// unless forced; joining a group takes a channel out of its old one, which
// goes below two members.
TEST_F (LinkGroupTest, groupsAreMadeFromChannelsAndNamedUniquely)
{
	EXPECT_EQ (createLinkGroup (make (1), nullptr, false), nullptr);
	EXPECT_EQ (countLinkGroups (), 0);
	Names ids, display;
	for (int32 i = 0; i < 3; i++)
	{
		PMixerGroup* group = createLinkGroup (make (2), nullptr, false);
		ASSERT_NE (group, nullptr);
		String name;
		getLinkGroupDisplayName (group, name);
		ids.emplace_back (group->getId ().text8 ());
		display.emplace_back (name.text8 ());
		EXPECT_EQ (includes (group), (Names {"volume", "routing", "sends"}));
	}
	EXPECT_EQ (ids, (Names {"Group", "Group 1", "Group 2"}));
	EXPECT_EQ (display, (Names {"Linked Group 1", "Linked Group 2", "Linked Group 3"}));
	// channels[0] is the lone one; the pairs are 1-2, 3-4 and 5-6.
	EXPECT_EQ (channels[1]->getChannelLinkGroup (), getLinkGroup (0));
	EXPECT_STREQ (channels[2]->getLinkGroupId ().text8 (), "Group");

	// Channel 1 moves into a new group with channel 0: "Group" keeps one
	// member and is dissolved.
	PMixerGroup* moved = createLinkGroup ({channels[1].get (), channels[0].get ()}, "Keys", false);
	EXPECT_EQ (findLinkGroup ("Group"), nullptr);
	EXPECT_TRUE (channels[2]->getLinkGroupId ().isEmpty ());
	EXPECT_EQ (channels[2]->getChannelLinkGroup (), nullptr);
	EXPECT_EQ (countLinkGroups (), 3);
	EXPECT_EQ (moved->getChannels ().size (), 2u);

	EXPECT_NE (createLinkGroup (make (1), "Solo", true), nullptr);
	EXPECT_EQ (getLinkGroupNumber (findLinkGroup ("Solo")), 1);

	// A channel that goes leaves its group; removing one of two dissolves it.
	channels[6] = nullptr;
	EXPECT_EQ (findLinkGroup ("Group 2")->getChannels ().size (), 1u);
	EXPECT_TRUE (removeChannelFromLinkGroup (channels[0].get ()));
	EXPECT_EQ (findLinkGroup ("Keys"), nullptr);
	EXPECT_EQ (channels[1]->getChannelLinkGroup (), nullptr);
	EXPECT_FALSE (removeChannelFromLinkGroup (channels[0].get ()));
}

// The category of a parameter decides whether a group links it.
TEST_F (LinkGroupTest, parametersAreLinkedByTheirCategory)
{
	PMixerGroup* group = createLinkGroup (make (2), nullptr, false);
	PMixerChannel* channel = channels[0].get ();
	struct Case
	{
		const char8* key;
		const char8* tagKey;
		const char8* category; // null: none
	} cases[] = {
	    {"comp", nullptr, "eq"},          {"inputFilter", "subVolume", "volume"}, {"inputFilter", "inputPhase", nullptr},
	    {"inputFilter", "other", "eq"},   {"pan", nullptr, "pan"},                {"Comp", nullptr, "Comp"},
	};
	for (const Case& c : cases)
	{
		auto node = IPtr<KeyNode>::adopt (new KeyNode (c.key, c.tagKey));
		const char8* got = getLinkCategory (group, node.get (), 5);
		EXPECT_EQ (std::string (got ? got : "-"), std::string (c.category ? c.category : "-")) << c.key;
	}
	// Channel switches without a key: monitor and record enable always,
	// solo by "mute".
	EXPECT_STREQ (getLinkCategory (group, channel, 4001), "always");
	EXPECT_STREQ (getLinkCategory (group, channel, 4002), "always");
	EXPECT_STREQ (getLinkCategory (group, channel, PDeviceNode::kSoloTag), "mute");
	EXPECT_EQ (getLinkCategory (group, channel, 4003), nullptr);

	auto comp = IPtr<KeyNode>::adopt (new KeyNode ("comp"));
	auto phase = IPtr<KeyNode>::adopt (new KeyNode ("inputFilter", "inputPhase"));
	for (int32 tag = 1; tag <= kLinkCategoryCount; tag++)
		setLinkCategory (group, getLinkCategoryName (tag), false);
	setLinkCategory (group, "eq", true);
	EXPECT_TRUE (linksParameter (group, comp.get (), 5));
	EXPECT_FALSE (linksParameter (group, phase.get (), 5));
	EXPECT_TRUE (linksParameter (group, channel, 4001));
	EXPECT_FALSE (linksParameter (group, channel, PDeviceNode::kSoloTag));
	setLinkCategory (group, "mute", true);
	EXPECT_TRUE (linksParameter (group, channel, PDeviceNode::kSoloTag));
	EXPECT_FALSE (includesLinkCategory (group, nullptr));
}

// Groups are stored without members and restored; restored channels join
// by their ids. A stored set is outside input: unknown categories are
// dropped, repeats kept once, an overlong id drops its group, and a group
// without categories gets the defaults.
TEST_F (LinkGroupTest, storedGroupsAreRestoredBoundedAndJoinedById)
{
	PMixerGroup* group = createLinkGroup (make (2), nullptr, false);
	setLinkCategory (group, "eq", true);
	setLinkCategory (group, "sends", false);
	FAttributes stored;
	ASSERT_TRUE (storeLinkGroups (stored));
	channels.clear ();

	ASSERT_TRUE (loadLinkGroups (stored));
	ASSERT_EQ (countLinkGroups (), 1);
	EXPECT_STREQ (getLinkGroup (0)->getId ().text8 (), "Group");
	EXPECT_EQ (includes (getLinkGroup (0)), (Names {"volume", "routing", "eq"}));
	EXPECT_TRUE (getLinkGroup (0)->getChannels ().empty ());

	auto restored = make (2);
	for (PMixerChannel* channel : restored)
	{
		channel->setLinkGroupId ("Group");
		joinLinkGroupById (channel);
		joinLinkGroupById (channel); // once only
	}
	EXPECT_EQ (getLinkGroup (0)->getChannels (), restored);
	// An id no group has makes a group for the channel alone.
	auto lone = make (1);
	lone[0]->setLinkGroupId ("Strings");
	joinLinkGroupById (lone[0]);
	EXPECT_EQ (lone[0]->getChannelLinkGroup (), findLinkGroup ("Strings"));

	FAttributes crafted;
	auto add = [&] (const char8* id, std::initializer_list<const char8*> names) {
		auto* set = new FAttributes;
		if (id)
			set->setText8 ("id", id);
		for (const char8* name : names)
			set->addString8 ("includes", name);
		crafted.addSubAttributes ("groups", set); // the list takes it
	};
	add ("Odd", {"pan", "shell", "pan", "", "eq", "always"});
	add (std::string (kMaxLinkGroupIdLength + 1, 'x').c_str (), {"pan"});
	add (nullptr, {});
	ASSERT_TRUE (loadLinkGroups (crafted));
	ASSERT_EQ (countLinkGroups (), 2);
	EXPECT_EQ (includes (findLinkGroup ("Odd")), (Names {"pan", "eq"}));
	EXPECT_TRUE (getLinkGroup (1)->getId ().isEmpty ());
	EXPECT_EQ (includes (getLinkGroup (1)), (Names {"volume", "routing", "sends"}));
	EXPECT_EQ (restored[0]->getChannelLinkGroup (), nullptr);

	FAttributes empty;
	ASSERT_TRUE (loadLinkGroups (empty));
	EXPECT_EQ (countLinkGroups (), 0);
	FAttributes none;
	EXPECT_FALSE (storeLinkGroups (none));
}

// The setup dialog, asked through the controller's runner: confirming
// takes the categories and remembers them; an empty remembered list counts
// as none; cancelling, or no runner installed, leaves no group.
TEST_F (LinkGroupTest, theSetupDialogSetsCategoriesAndCancelLeavesNoGroup)
{
	static Names wanted;
	static bool confirm;
	static PMixerGroupController* shown;
	const Runner runner (+[] (PMixerGroupController& c) {
		shown = &c;
		for (int32 tag = 1; tag <= kLinkCategoryCount; tag++)
		{
			const char8* category = getLinkCategoryName (tag);
			c.findValue (category)->setValue (std::find (wanted.begin (), wanted.end (), category) != wanted.end ());
		}
		if (confirm)
			c.apply (); // as the confirmed dialog's "modal apply"
		return confirm;
	});

	wanted = {"pan", "mute"};
	confirm = true;
	shown = nullptr;
	PMixerGroup* group = createLinkGroupWithSetup (make (2));
	ASSERT_NE (group, nullptr);
	ASSERT_NE (shown, nullptr);
	EXPECT_EQ (includes (group), (Names {"pan", "mute"}));

	// The next dialog starts from the remembered categories; confirming
	// with none leaves only "always" parameters linked.
	wanted = {};
	PMixerGroup* bare = createLinkGroupWithSetup (make (2));
	ASSERT_NE (bare, nullptr);
	EXPECT_TRUE (includes (bare).empty ());
	auto fresh = IPtr<PMixerGroup>::adopt (new PMixerGroup ("Fresh"));
	loadDefaultLinkCategories (fresh.get ());
	EXPECT_EQ (includes (fresh.get ()), (Names {"volume", "routing", "sends"}));

	confirm = false;
	const int32 before = countLinkGroups ();
	auto pair = make (2);
	EXPECT_EQ (createLinkGroupWithSetup (pair), nullptr);
	EXPECT_EQ (countLinkGroups (), before);
	EXPECT_EQ (pair[0]->getChannelLinkGroup (), nullptr);

	// Without a runner nothing is asked and nothing is linked.
	const Runner none (nullptr);
	auto other = make (2);
	EXPECT_EQ (createLinkGroupWithSetup (other), nullptr);
	EXPECT_EQ (countLinkGroups (), before);
	EXPECT_EQ (other[0]->getChannelLinkGroup (), nullptr);
}

// The mixer window's "Link Channels" links the selected channels through
// the setup dialog; "Unlink Channels" dissolves their groups.
TEST_F (LinkGroupTest, theMixersLinkCommandsLinkAndUnlinkTheSelectedChannels)
{
	const Runner runner (+[] (PMixerGroupController& c) {
		c.apply ();
		return true; // confirmed
	});
	auto mixer = adoptPtr (new PMixerDevice ("Mixer"));
	std::vector<TestChannel*> strip;
	for (const char8* name : {"A", "B", "C"})
	{
		strip.push_back (new TestChannel (name));
		mixer->addChannel (strip.back ());
	}
	auto select = [&] (std::vector<int32> which) {
		for (int32 i = 0; i < 3; i++)
			strip[size_t (i)]->getParameterValue (PMixerChannel::kSelectedTag)
			    ->setValue (std::find (which.begin (), which.end (), i) != which.end () ? 1.f : 0.f);
	};

	select ({0});
	EXPECT_EQ (mixer->linkChannels (), 0) << "one channel links nothing";
	select ({0, 2});
	EXPECT_EQ (mixer->linkChannels (), 1);
	ASSERT_EQ (countLinkGroups (), 1);
	EXPECT_EQ (strip[0]->getChannelLinkGroup (), getLinkGroup (0));
	EXPECT_EQ (strip[2]->getChannelLinkGroup (), getLinkGroup (0));
	EXPECT_EQ (strip[1]->getChannelLinkGroup (), nullptr);
	select ({2});
	EXPECT_EQ (mixer->unlinkChannels (), 1);
	EXPECT_EQ (countLinkGroups (), 0);
	EXPECT_EQ (strip[0]->getChannelLinkGroup (), nullptr);
	EXPECT_EQ (mixer->unlinkChannels (), 0) << "nothing left to dissolve";
}
