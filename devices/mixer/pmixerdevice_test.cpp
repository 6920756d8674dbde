/*
 * Exercises the mixer device through its public calls, with test channels as its content:
 * insertion and sorting, the read and write switches, values found by path, repeated identifiers
 * and cloning. Each test builds its own mixer and hands it newly made channels, which it doesn't
 * release itself. The first test flushes the update handler before each look at the received
 * change messages. The current studio link is shared by the whole process, so the test that
 * replaces it puts the former one back.
 */
#include "devices/mixer/pmixerdevice.h"
#include "transport/solo/psolomanager.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/mixertestsupport.h"
#include "ports/pstudiolink.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

using namespace mixertest;

namespace {

// Joins the names in mixer order with single spaces, so one string comparison checks both which
// channels there are and how they are ordered.
std::string names (PMixerDevice& mixer)
{
	std::string out;
	for (int32 i = 0; i < mixer.countChannels (); i++)
		out += std::string (i ? " " : "") + mixer.getChannel (i)->getName ();
	return out;
}

// Keeps the messages in order of arrival, so comparing the whole vector tells one message from
// several or from none.
struct Watch : CmObject
{
	std::vector<int32> changes;
	void updateFrom (CmObject*, int32 message) override { changes.push_back (message); }
};

} // namespace

TEST (MixerDevice, ChannelsGoInByOrderAndSortOnlyWhenMarked)
{
	UpdateHandler* handler = UpdateHandler::instance ();
	auto mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice);
	EXPECT_STREQ (mixer->getName (), "Noname Device");
	EXPECT_EQ (mixer->getChannelFolder (false), nullptr) << "made with the first channel";
	auto watch = adoptPtr (new Watch);
	mixer->addDependent (watch.get ());
	// The sequence separates the cases: "three" has to go ahead of the 5 already there, and "later
	// 5" has to land between the two, although it is added last.
	for (auto [name, order] : std::vector<std::pair<const char*, int32>> {{"early 5", 5}, {"three", 3}, {"later 5", 5}})
		ASSERT_TRUE (mixer->addChannel (new TestChannel (name, order), PMixerDevice::kInsertByOrder));
	EXPECT_EQ (names (*mixer), "three later 5 early 5") << "a new channel goes before the first of its order";
	ASSERT_NE (mixer->getChannelFolder (false), nullptr);
	EXPECT_STREQ (mixer->getChannelFolder (false)->getName (), "Channels");
	EXPECT_EQ (mixer->getChannelFolder (false)->getParent (), mixer.get ());
	// Flushing delivers what the insertions left pending. Three insertions show up as a single
	// message, not as three.
	handler->flushDeferred (nullptr);
	EXPECT_EQ (watch->changes, (std::vector<int32>{1}));

	watch->changes.clear ();
	EXPECT_TRUE (mixer->sortChannels (false));
	handler->flushDeferred (nullptr);
	EXPECT_TRUE (watch->changes.empty ()) << "nothing marked, nothing done";
	// Going from 3 to 9 marks the mixer, and the sort then works on 5, 5 and 9. The two fives
	// change places as well, because sorting compares identifiers where insertion put the newer
	// one first.
	mixer->getChannel (0)->setOrder (9);
	EXPECT_TRUE (mixer->isSortPending ());
	mixer->sortChannels (false);
	EXPECT_FALSE (mixer->isSortPending ());
	EXPECT_EQ (names (*mixer), "early 5 later 5 three") << "equal orders by identifier";
	handler->flushDeferred (nullptr);
	EXPECT_EQ (watch->changes, (std::vector<int32>{1}));

	// Never added to a mixer, so the test holds the reference itself and the removal has to answer
	// false.
	auto stranger = IPtr<TestChannel>::adopt (new TestChannel ("stranger"));
	EXPECT_FALSE (mixer->removeChannel (stranger.get ()));
	PMixerChannel* three = mixer->getChannel (2);
	EXPECT_EQ (mixer->indexOfChannel (three), 2);
	EXPECT_TRUE (mixer->removeChannel (three));
	EXPECT_EQ (names (*mixer), "early 5 later 5");
	// The locals are destroyed in reverse order, the watch before the mixer, so the mixer must
	// give up its dependent first.
	mixer->removeDependent (watch.get ());
}

TEST (MixerDevice, SwitchesReachEveryChannelAndTheIndicatorsComeFromTheStudio)
{
	UpdateHandler::instance ();
	auto mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	auto* withRows = new TestChannel ("rows");
	auto* bare = new TestChannel ("bare", 0, false);
	mixer->addChannel (withRows);
	mixer->addChannel (bare);
	EXPECT_FALSE (mixer->isWriteEnabled ());
	mixer->setWriteEnabled (true, false);
	EXPECT_TRUE (bare->isWriteEnabled ()) << "the built-in switch answers 4013 without a row";
	EXPECT_TRUE (withRows->isWriteEnabled ());
	EXPECT_TRUE (mixer->isWriteEnabled ());
	EXPECT_TRUE (mixer->isReadEnabled ()) << "writing implies reading";
	// The two switches depend on each other in both directions: turning writing on turned reading
	// on, and turning reading off turns writing off.
	mixer->setReadEnabled (false, false);
	EXPECT_FALSE (mixer->isReadEnabled ());
	EXPECT_FALSE (mixer->isWriteEnabled ());
	mixer->setReadEnabled (true, false);
	auto* sub = new TestChannel ("sub");
	bare->addChild (sub);
	// Everything is switched off again before the sub node alone is turned on through its own
	// value, so the mixer's answer has to come from below the channel.
	mixer->setReadEnabled (false, false);
	sub->getReadEnableValue ()->setValue (1);
	EXPECT_TRUE (mixer->isReadEnabled ()) << "a node below a channel counts";

	struct Studio : PStudioLink
	{
		UValue solo, mute;
		UValue* getSoloDisplayValue () override { return &solo; }
		UValue* getMuteDisplayValue () override { return &mute; }
	} studio;
	// Without a studio the solo manager answers.
	EXPECT_EQ (mixer->getValueByPath ("soloDisplay"), PSoloManager::instance ()->getSoloDisplayValue ());
	PStudioLink* previous = PStudioLink::setCurrent (&studio);
	EXPECT_EQ (mixer->getValueByPath ("soloDisplay"), &studio.solo);
	EXPECT_EQ (mixer->getValueByPath ("muteDisplay"), &studio.mute);
	// The studio is a local object; left installed, the process-wide link would point to it after
	// the test has ended.
	PStudioLink::setCurrent (previous);
	for (auto [path, tag] : std::vector<std::pair<const char*, int32>> {
	         {"copy", PMixerDevice::kCopyTag}, {"paste", PMixerDevice::kPasteTag}, {"init", PMixerDevice::kInitTag}})
	{
		UValue* value = mixer->getValueByPath (path);
		ASSERT_NE (value, nullptr) << path;
		EXPECT_EQ (value->getTag (), tag);
		EXPECT_EQ (value->getTargetObject (), mixer.get ());
	}
	EXPECT_FALSE (mixer->queryFeature ("HasPresetValue"));
}

TEST (MixerDevice, FixUpGivesRepeatedIdentifiersFreeOnes)
{
	auto mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	for (const char8* name : {"Audio", "Bus", "Audio"})
		mixer->addChannel (new TestChannel (name));
	EXPECT_EQ (names (*mixer), "Audio Bus Audio 2") << "insertion already keeps siblings apart";
	// A loaded node takes its stored identifier as it is.
	FAttributes stored;
	stored.setString ("DeviceNode Name", String (u"Bus"));
	stored.setString ("IDString", String ("Bus"));
	ASSERT_TRUE (mixer->getChannel (2)->loadAttributes (stored));
	EXPECT_EQ (names (*mixer), "Audio Bus Bus");
	// The clash had to be made by loading, since insertion avoids it. Of the two "Bus" channels
	// the earlier keeps its identifier and the later becomes "Bus 2".
	mixer->fixUpNode ();
	EXPECT_EQ (names (*mixer), "Audio Bus Bus 2");
}

TEST (MixerDevice, ACopyOwnsItsSelectedChannelValueAndFolder)
{
	auto mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	mixer->addChannel (new TestChannel ("A"));
	mixer->addChannel (new TestChannel ("B"));
	// Set before cloning, so that the copy has a selection to carry over; the original is read
	// again once the copy is gone.
	mixer->getSelectedChannelValue ()->setValue (1);
	auto copy = IPtr<PMixerDevice>::adopt (mixer->clone ());
	ASSERT_NE (copy->getSelectedChannelValue (), mixer->getSelectedChannelValue ());
	EXPECT_EQ (copy->getSelectedChannelValue ()->getMixer (), copy.get ());
	EXPECT_EQ (copy->getSelectedChannelValue ()->getValue (), 1);
	ASSERT_NE (copy->getChannelFolder (false), nullptr);
	EXPECT_NE (copy->getChannelFolder (false), mixer->getChannelFolder (false));
	EXPECT_EQ (copy->getChannelFolder (false)->getParent (), copy.get ());
	ASSERT_EQ (copy->countChannels (), 2) << "copied by their own class";
	EXPECT_NE (copy->getChannel (0), mixer->getChannel (0));
	copy = nullptr; // goes without touching what the original owns
	EXPECT_EQ (mixer->countChannels (), 2);
	EXPECT_EQ (mixer->getSelectedChannelValue ()->getValue (), 1);
}
