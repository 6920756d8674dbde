/*
 * Checks mixer channels and the device that holds them: sort order, click selection, lookup of
 * values by path, feature answers and the announcement of a sub-controller. The fixture tests
 * share one mixer with channels A to E and read its selection as one character per channel, with a
 * plus for a selected one. Changes and messages are delivered late, so a test calls flushDeferred
 * for posted changes and dispatchPending for posted messages before it looks at the result. The
 * selection list, the pending mode, the injector and the sub-controller maker live outside the
 * channels, so whatever a test installs there is taken out again.
 */
#include "devices/mixer/pmixerchannel.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/mixertestsupport.h"
#include "ports/pstudiolink.h"
#include "objects/cmstring.h"
#include "ui/app/uapplication.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace mixertest;

DEFINE_DEVICE_CLASS (TestChannel, &PMixerChannel::metaClass, 0);

// With withTable off the channel has no rows at all, which lets a test see which values are found
// without a table.
const PParameterTable* TestChannel::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&TestChannel::writeEnable> (kWriteEnableTag, "writeEnable", nullptr, nullptr, false, true),
	    parameterRow<&TestChannel::readEnable> (kReadEnableTag, "readEnable", nullptr, nullptr, false, true),
	    parameterRow<&TestChannel::displayName> (kNameTag, "name"),
	    parameterRow<&TestChannel::selected> (kSelectedTag, "selected"),
	    parameterRow<&TestChannel::volume> (kVolumeTag, "volume", "Volume", nullptr, true, true),
	};
	// The 5 is the number of rows above and has to change with them. Both objects are static
	// because the caller receives a pointer to the table, which in turn refers to the rows.
	static const PParameterTable table {rows, 5};
	return withTable ? &table : nullptr;
}

namespace {

// The mixer owns the channels; the vector only borrows them, so its pointers hold as long as the
// mixer does. The list is declared after the mixer because its initializer uses the mixer.
struct MixerFixture : ::testing::Test
{
	IPtr<PMixerDevice> mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	MixerList list {mixer.get ()};
	std::vector<TestChannel*> channels;

	MixerFixture ()
	{
		UpdateHandler::instance ();
		for (const char8* name : {"A", "B", "C", "D", "E"})
		{
			// The reference from new passes to the mixer in addChannel, so nothing here releases
			// it.
			channels.push_back (new TestChannel (name));
			mixer->addChannel (channels.back ());
		}
	}
	~MixerFixture () override
	{
		// Both settings outlast the fixture. The list is a member, so it must be uninstalled
		// before the members are destroyed, or the next selection would use a dead list.
		resetPendingSelectionMode ();
		setMixerSelectionList (nullptr);
	}
	/** A click on a channel's selection control with modifiers. */
	void modifierClick (int32 index, int32 modifiers)
	{
		channels[(size_t)index]->handleModifierClick (
		    static_cast<FObject*> (channels[(size_t)index]->getParameterValue (PMixerChannel::kSelectedTag)), modifiers);
	}
};

/** A controller that answers one value by name. */
struct NamedValues : FController
{
	// Tests compare the address of this value to learn which controller answered a path.
	UIntValue value;
	std::string name;
	explicit NamedValues (const char* n) : name (n) {}
	UValue* findValue (const char8* wanted) override { return name == wanted ? &value : nullptr; }
};

// Both bases declare the reference methods, so the overrides send them to FObject and the track
// keeps one count whichever base is used.
struct Track : FObject, ITrackProvider
{
	IPtr<NamedValues> controller = adoptPtr (new NamedValues ("color"));
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	IController* getTrackController () override { return controller.get (); }
};

} // namespace

TEST (MixerChannel, OrdersSortStrictlyAndEqualOrdersByIdentifier)
{
	std::vector<IPtr<TestChannel>> held;
	for (auto [name, order] : std::vector<std::pair<const char*, int32>> {
	         {"c", 2}, {"a", 2}, {"b", 1}, {"d", 2}, {"e", 0}, {"f", 2}, {"g", 1}, {"h", 2}, {"i", 2}, {"j", 2},
	         {"k", 2}, {"l", 2}, {"m", 1}, {"n", 2}, {"o", 2}, {"p", 2}, {"q", 2}, {"r", 2}})
		held.push_back (IPtr<TestChannel>::adopt (new TestChannel (name, order)));
	for (auto& x : held)
	{
		// std::sort needs a strict ordering, so a channel must not come before itself.
		EXPECT_EQ (x->compare (x.get ()), 0) << "irreflexive";
		for (auto& y : held)
		{
			if (x != y)
			{
				// Swapping the two sides has to flip the sign; otherwise the sorted result would
				// depend on which side a channel was compared from.
				EXPECT_EQ (x->compare (y.get ()), -y->compare (x.get ())) << x->getName () << " " << y->getName ();
			}
		}
	}
	// held[0] is c with order 2 and held[2] is b with order 1, so the order decides before the
	// name is looked at.
	EXPECT_EQ (held[0]->compare (held[2].get ()), 1) << "the other's order is smaller";
	EXPECT_EQ (held[2]->compare (held[0].get ()), -1);
	// An object that is no channel compares as equal instead of failing.
	CmString other;
	EXPECT_EQ (held[0]->compare (&other), 0);

	std::vector<TestChannel*> sorted;
	for (auto& channel : held)
		sorted.push_back (channel.get ());
	std::sort (sorted.begin (), sorted.end (), [] (TestChannel* a, TestChannel* b) { return a->compare (b) < 0; });
	std::string order;
	for (TestChannel* channel : sorted)
		order += channel->getName ();
	// e has order 0 and comes first, then b, g and m with order 1, then the channels of order 2
	// from a to r by name.
	EXPECT_EQ (order, "ebgmacdfhijklnopqr");
}

TEST_F (MixerFixture, AModifierClickMakesTheNextPendingSelectionARange)
{
	setMixerSelectionList (&list);
	// Mode 0 takes the pending mode, and a null list takes the installed one. The explicit modes
	// used below are 1 for exclusive, 2 for a range and 3 for a toggle.
	selectMixerChannel (channels[3], true, 0, nullptr);
	EXPECT_EQ (selection (*mixer), "---+-");
	modifierClick (1, 0x1); // Shift
	EXPECT_EQ (getPendingSelectionMode (), 2);
	// D at 3 is already selected and B at 1 is clicked, so the range fills 1 to 3 although the
	// click lies before the old selection.
	selectMixerChannel (channels[1], true, 0, nullptr);
	EXPECT_EQ (selection (*mixer), "-+++-") << "from the earliest to the latest selected, whichever side";
	EXPECT_EQ (getPendingSelectionMode (), 1) << "consumed";
	selectMixerChannel (channels[4], true, 0, nullptr);
	EXPECT_EQ (selection (*mixer), "----+") << "the next one is exclusive";

	// E is the only selected channel and also the clicked one, so the range starts and ends at 4.
	selectMixerChannel (channels[4], true, 2, nullptr);
	EXPECT_EQ (selection (*mixer), "----+") << "a range of the clicked channel alone";
	modifierClick (0, 0x4); // Command
	selectMixerChannel (channels[0], true, 0, nullptr);
	EXPECT_EQ (selection (*mixer), "+---+") << "a toggle";
	// Switching off in mode 3 clears A alone and leaves E selected.
	selectMixerChannel (channels[0], false, 3, nullptr);
	EXPECT_EQ (selection (*mixer), "----+");
	modifierClick (0, 0);
	EXPECT_EQ (getPendingSelectionMode (), 1);

	setMixerSelectionList (nullptr);
	selectMixerChannel (channels[2], true, 1, nullptr);
	EXPECT_EQ (selection (*mixer), "----+") << "without a list nothing, not even the clicked one";
	// A list passed in the call works even when none is installed.
	selectMixerChannel (channels[2], true, 1, &list);
	EXPECT_EQ (selection (*mixer), "--+--");
}

TEST_F (MixerFixture, TheSelectedChannelValueFollowsChannelsAndSelectsThemBack)
{
	PDeviceChannelValue* selected = mixer->getSelectedChannelValue ();
	EXPECT_EQ (selected->getMax (), 4);
	// The lookup by path goes through getParameterValue, which binds the value to the mixer. The
	// target check below and the later user edit rely on that binding.
	EXPECT_EQ (mixer->getValueByPath ("selected"), selected);
	EXPECT_EQ (selected->getTargetObject (), mixer.get ());

	// The channel only posts its change; the mixer's value moves when flushDeferred delivers it.
	setMixerChannelSelected (channels[2], true, false);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (selected->getValue (), 2);
	String name;
	selected->toString (name);
	EXPECT_EQ (std::string (name.text8 ()), "C");
	// The mixer then finds no selected channel and sets -1, which the value keeps in range as 0.
	setMixerChannelSelected (channels[2], false, false);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (selected->getValue (), 0) << "none selected reads as the first";

	setMixerChannelSelected (channels[1], true, false);
	setMixerChannelSelected (channels[1], true, true); // forced: posted again
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (selected->getValue (), 1);

	// The mixer selects with a null list when it handles its message, so the edit below has no
	// effect unless a list is installed.
	setMixerSelectionList (&list);
	selected->setValueAndNotify (3);
	EXPECT_EQ (selection (*mixer), "-+---") << "selected on the next delivery of posted messages";
	// Delivery selects D, and that posts a change of its own. The flush below brings it back to
	// the value, which already holds 3, so the round trip ends there.
	FMessenger::instance ()->dispatchPending ();
	EXPECT_EQ (selection (*mixer), "---+-");
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (selected->getValue (), 3);

	auto empty = IPtr<PMixerDevice>::adopt (new PMixerDevice);
	EXPECT_EQ (empty->getSelectedChannelValue ()->getMax (), 0);
	EXPECT_EQ (empty->countChannels (), 0);
	EXPECT_EQ (empty->getChannel (0), nullptr);
}

TEST_F (MixerFixture, PathsComponentsAndFeaturesOfAChannel)
{
	TestChannel* channel = channels[0];
	auto bare = IPtr<TestChannel>::adopt (new TestChannel ("Bare", 0, false));
	for (const char8* path : {"usedInGroup", "mixerIndex", "automationDiff"})
		EXPECT_NE (bare->getValueByPath (path), nullptr) << path << " without any row";
	// A path may also name a parameter by its tag in brackets; 4013 reaches the write-enable value
	// without a table row.
	EXPECT_EQ (bare->getValueByPath ("[Tag:4013]"), bare->getWriteEnableValue ());

	UIntValue* index = channel->getMixerIndexValue ();
	// The index value switches itself on and off with its content: 0 is disabled and 1 is enabled.
	EXPECT_FALSE (index->isEnabled ());
	index->setValueAndNotify (1);
	EXPECT_TRUE (index->isEnabled ());
	index->setValueAndNotify (0);
	EXPECT_FALSE (index->isEnabled ());

	auto track = adoptPtr (new Track);
	channel->setTrack (track.get ());
	// Both the colon and the slash split the component name from the rest of the path.
	EXPECT_EQ (channel->getValueByPath ("track:color"), &track->controller->value);
	EXPECT_EQ (channel->getValueByPath ("track/color"), &track->controller->value);
	EXPECT_EQ (channel->getValueByPath ("track:missing"), nullptr) << "the component's answer, null included";
	auto attached = adoptPtr (new NamedValues ("volume"));
	// The name volume now exists twice, in the attached controller and in the channel's own table,
	// so the address shows which is asked first.
	channel->attachController (attached.get ());
	EXPECT_EQ (channel->getValueByPath ("volume"), &attached->value) << "attached controllers first";
	channel->attachController (nullptr);
	EXPECT_EQ (channel->getValueByPath ("volume"), &channel->volume);
	channel->setTrack (nullptr);
	EXPECT_EQ (channel->getComponentByName ("track"), nullptr);

	struct Injector : IMixerChannelControllerInjector
	{
		IPtr<NamedValues> stereo = adoptPtr (new NamedValues ("stereoMode"));
		IController* getController (const char8* name, PMixerChannel*) override
		{
			return std::string (name) == "main" ? stereo.get () : nullptr;
		}
		UValue* getValue (const char8* path) override { return stereo->findValue (path); }
		bool hasFeature (const char8* name) override { return std::string (name) == "hasMain"; }
	} injector;
	// The injector is a local object held by a static setter, so it has to be taken out before
	// this test returns.
	PMixerChannel::setControllerInjector (&injector);
	EXPECT_EQ (channel->getValueByPath ("stereoMode"), &injector.stereo->value);
	EXPECT_EQ (channel->getComponentByName ("main"), static_cast<IController*> (injector.stereo.get ()));
	EXPECT_TRUE (channel->queryFeature ("hasMain"));
	PMixerChannel::setControllerInjector (nullptr);

	for (const char8* feature : {"hasSolo", "hasColor"})
		EXPECT_TRUE (channel->queryFeature (feature));
	EXPECT_FALSE (channel->queryFeature ("hasQBIController"));
	EXPECT_FALSE (channel->queryFeature ("other"));

	// The text is an out parameter: the handler writes its answer into the object stored under
	// String, and returns 1 for a handled message.
	auto text = adoptPtr (new CmString);
	auto message = adoptPtr (new FMessage ("Get Class ID"));
	message->setObject ("String", text.get (), false);
	channel->setClassNameString ("Audio");
	EXPECT_EQ (channel->handleMessage (message.get ()), 1);
	EXPECT_EQ (std::string (text->text8 ()), "Channel") << "whatever its class name";
}

TEST (MixerChannelFeatures, ControlRoomFollowsTheStartUpValue)
{
	uitest::HeadlessScope scope;
	struct App : UApplication
	{
		App () : UApplication (1, "Features") {}
	};
	auto channel = IPtr<TestChannel>::adopt (new TestChannel ("Ch"));
	// This has to be asked before the application below is made.
	EXPECT_FALSE (channel->queryFeature ("hasControlRoom")) << "no application";
	auto app = adoptPtr (new App);
	// A count of 0 hides the entry altogether, and an entry with value 0 reads as off; 1 and 2
	// both read as on.
	struct Row
	{
		int count;
		float value;
		bool expected;
	} rows[] = {{0, 0.f, false}, {1, 0.f, false}, {1, 1.f, true}, {1, 2.f, true}};
	for (const Row& row : rows)
	{
		const UFeature features[] = {{"KPX_USE_CONTROLROOM", row.value}};
		app->setFeatures (features, row.count);
		EXPECT_EQ (channel->queryFeature ("hasControlRoom"), row.expected) << row.count << " " << row.value;
	}
	// The feature table is process-wide: left off, as a run starts.
	const UFeature off[] = {{"KPX_USE_CONTROLROOM", 0.f}};
	app->setFeatures (off, 1);
}

TEST (MixerChannelSubController, IsAnnouncedToTheDeviceOnceUntilDelivered)
{
	struct CountingMixer : PMixerDevice
	{
		// Counts deliveries, not posts: handleMessage runs when the messenger dispatches.
		int32 news = 0;
		int32 handleMessage (FMessage* message) override
		{
			news += message->hasId ("SubController Changed");
			return PMixerDevice::handleMessage (message);
		}
	};
	auto mixer = IPtr<CountingMixer>::adopt (new CountingMixer);
	auto* channel = new TestChannel ("Ch");
	mixer->addChannel (channel);
	auto component = adoptPtr (new FObject);
	// Both calls answer 0 when they changed something and 1 when they did not.
	EXPECT_EQ (channel->removeSubController (), 1) << "none yet";
	// The maker is the editors' (the plug-in controller); without one
	// nothing is added.
	PMixerChannel::SubControllerMaker before = PMixerChannel::setSubControllerMaker (nullptr);
	EXPECT_EQ (channel->addSubController (component.get ()), 1) << "no maker";
	EXPECT_EQ (channel->getSubController (), nullptr);
	PMixerChannel::setSubControllerMaker ([] (FUnknown*) { return new FController; });
	EXPECT_EQ (channel->addSubController (component.get ()), 0);
	EXPECT_EQ (channel->addSubController (component.get ()), 1) << "one only";
	EXPECT_TRUE (channel->queryFeature ("hasQBIController"));
	EXPECT_NE (channel->getComponentByName ("qbicontroller"), nullptr);
	EXPECT_EQ (channel->removeSubController (), 0);
	EXPECT_EQ (channel->getSubController (), nullptr);
	FMessenger::instance ()->dispatchPending ();
	// Adding and removing each announce a change, but the second finds the first still queued.
	EXPECT_EQ (mixer->news, 1) << "two changes, one message queued";
	channel->addSubController (component.get ());
	// The channel pointer must not be used from here on, because the mixer owned it.
	mixer = nullptr; // a device that goes takes its queued news with it
	FMessenger::instance ()->dispatchPending ();
	PMixerChannel::setSubControllerMaker (before);
}
