// The mixer's buses: the bus collection, bus choice values (lists, choices,
// refused loops, menus) and the routing of channels into buses as buses go,
// change shape or are replaced.
#include "mixer/kpxbuscollection.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxprocesssendpass.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/testsupport/slottestdevice.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EngineTest;

namespace
{

/** Alerts answer from a script and remember their messages. */
struct ScriptedAlerts
{
	static inline std::vector<int32> answers;
	static inline std::vector<std::string> asked;
	static int32 answer (const char16* message, const char16*, const char16*, const char16* third, int32)
	{
		asked.push_back (String (message).text8 () + std::string (third ? " +3" : ""));
		if (answers.empty ())
			return 0;
		const int32 next = answers.front ();
		answers.erase (answers.begin ());
		return next;
	}
	AlertHandler before = setAlertHandler (&ScriptedAlerts::answer);
	ScriptedAlerts ()
	{
		answers.clear ();
		asked.clear ();
	}
	~ScriptedAlerts () { setAlertHandler (before); }
};

/** A mixer on a driven root with helpers for channels that read buses of
 * their own (group, effect and output buses) and channels that feed them. */
struct MixerBusTest : ::testing::Test, DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXBusCollection& buses = mixer->getBusCollection ();

	void TearDown () override
	{
		mixer->release ();
		stop ();
	}
	KpxOpBus* newBus (const char8* name, int32 type, int32 channels = 2)
	{
		auto* bus = new KpxOpBus (name, type);
		bus->applyArrangements (genericArrangement (channels), genericArrangement (channels));
		return bus;
	}
	/** A channel of the kind reading a new bus of the type (registered). */
	KPXChannel* reader (int32 kind, const char8* name, int32 busType, int32 channels = 2,
	                    const KPXChannelConfig& config = KPXChannelConfig ())
	{
		KPXChannel* channel = KPXChannel::create (kind, name, config);
		mixer->addChannel (channel);
		IPtr<KpxOpBus> bus = adoptPtr (newBus (name, busType, channels));
		channel->replaceInputBus (bus.get ());
		buses.addBus (bus.get ());
		root->resumeAllPending ();
		return channel;
	}
	KPXChannel* audio (const char8* name, const KPXChannelConfig& config = KPXChannelConfig ())
	{
		KPXChannel* channel = KPXChannel::create (KPXChannel::kAudioChannel, name, config);
		mixer->addChannel (channel);
		root->resumeAllPending ();
		return channel;
	}
	/** The user chooses a bus as the channel's output. */
	void route (KPXChannel* from, KPXChannel* to)
	{
		from->getOutputBusValue ().setValueAndNotify (to->getInputBus ()->getBusId ());
		root->resumeAllPending ();
	}
	static std::vector<std::string> titles (UMenu& menu)
	{
		std::vector<std::string> out;
		for (int32 i = 0; i < menu.countItems (); i++)
		{
			UMenuItem* item = menu.getItem (i);
			std::string title = item->isSeparator () ? "--" : String (item->getTitle ()).text8 ();
			if (UMenu* sub = item != nullptr ? item->getSubMenu () : nullptr)
			{
				title += " [";
				for (const std::string& inner : titles (*sub))
					title += inner + ";";
				title += "]";
			}
			else if (!item->isSeparator () && !item->isEnabled ())
				title += " (off)";
			out.push_back (title);
		}
		return out;
	}
};

} // namespace

TEST_F (MixerBusTest, TheCollectionFindsBusesByMaskIdNameAndOrder)
{
	EXPECT_EQ (buses.countBuses (-1), 0);
	EXPECT_EQ (buses.getBusIdAt (-1, 0), 0);
	EXPECT_EQ (buses.findBus (1), nullptr);
	EXPECT_EQ (buses.findBusByName (-1, "x"), nullptr);

	IPtr<KpxOpBus> in1 = adoptPtr (newBus ("In 1", KpxBusType::kDeviceInput));
	IPtr<KpxOpBus> in2 = adoptPtr (newBus ("In 2", KpxBusType::kDeviceInput));
	IPtr<KpxOpBus> out1 = adoptPtr (newBus ("Out 1", KpxBusType::kDeviceOutput));
	IPtr<KpxOpBus> group1 = adoptPtr (newBus ("Group 1", KpxBusType::kGroup));
	IPtr<KpxOpBus> group2 = adoptPtr (newBus ("Group 2", KpxBusType::kGroup));
	KpxOpChildBus* left = group1->createChildBus ("Left", genericArrangement (1));
	for (KpxOpBus* bus : {in1.get (), group1.get (), in2.get (), out1.get (), group2.get ()})
		buses.addBus (bus);
	buses.addBus (nullptr);

	struct Row
	{
		int32 mask;
		int32 count;
	} rows[] = {
	    {1 << 10, 2}, {1 << 11, 1}, {(1 << 10) | (1 << 11), 3}, {1 << 14, 2}, {1 << 17, 0}, {-1, 5},
	};
	for (const Row& row : rows)
		EXPECT_EQ (buses.countBuses (row.mask), row.count) << row.mask;
	EXPECT_EQ (buses.getBusIdAt (1 << 14, 1), group2->getBusId ());
	EXPECT_EQ (buses.getBusIdAt (1 << 14, 2), 0);
	EXPECT_EQ (buses.findBus (left->getBusId ()), left);
	EXPECT_EQ (buses.findBusByName (-1, "Left"), nullptr); // top-level buses only
	EXPECT_EQ (buses.findBusByName (1 << 14, "Group 2"), group2.get ());
	EXPECT_EQ (buses.findBusByName (1 << 14, "group 2"), nullptr);
	EXPECT_EQ (buses.findBusByName (1 << 10, "In 2"), in2.get ());
	String name;
	ASSERT_TRUE (buses.getBusName (out1->getBusId (), name));
	EXPECT_EQ (name, String ("Out 1"));
	EXPECT_EQ (buses.getBusName (-5, name), nullptr);

	// Order: device buses by their list, others by the buses of their kind before them.
	IPtr<KpxOpBus> stray = adoptPtr (newBus ("Group 3", KpxBusType::kGroup));
	EXPECT_EQ (buses.indexOfBus (stray.get ()), 2);
	EXPECT_EQ (buses.indexOfBus (group2.get ()), 1);
	EXPECT_EQ (buses.indexOfBus (in2.get ()), 1);
	EXPECT_EQ (buses.indexOfBus (nullptr), 0);
	EXPECT_FALSE (buses.moveBus (group1.get (), 0));
	EXPECT_TRUE (buses.moveBus (in2.get (), 1));
	EXPECT_TRUE (buses.moveBus (in2.get (), 0));
	EXPECT_TRUE (buses.moveBus (in1.get (), 7)); // out of range: to the end
	auto inputs = buses.newInputBusIterator ();
	EXPECT_EQ (inputs->next (), in2.get ());
	EXPECT_EQ (inputs->next (), in1.get ());
	EXPECT_EQ (inputs->next (), nullptr);

	buses.removeBusById (in1->getBusId ());
	EXPECT_EQ (buses.countBuses (1 << 10), 1);
	EXPECT_EQ (buses.countAll (), 4);
	buses.removeAll ();
	EXPECT_EQ (buses.countBuses (-1), 0);
	EXPECT_EQ (buses.countBuses (1 << 10), 0);
}

TEST_F (MixerBusTest, ABusInUseGoesOnlyWhenTheUserSaysSo)
{
	ScriptedAlerts alerts;
	KPXChannel* group = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KpxOpBus* bus = group->getInputBus ();
	EXPECT_EQ (KPXBusCollection::getBusUsage (bus), 0);
	EXPECT_TRUE (KPXBusCollection::confirmBusRemoval (bus));
	EXPECT_TRUE (alerts.asked.empty ());

	KPXChannel* a1 = audio ("Audio 1");
	route (a1, group);
	EXPECT_EQ (KPXBusCollection::getBusUsage (bus), KPXBusCollection::kConnected);
	struct Row
	{
		int32 answer;
		bool withYesToAll;
		bool allowed;
		bool yesToAllAfter;
	} rows[] = {
	    {1, false, true, false}, {2, false, false, false}, {0, true, false, false}, {3, true, true, true},
	};
	for (const Row& row : rows)
	{
		alerts.answers = {row.answer};
		bool yesToAll = false;
		EXPECT_EQ (KPXBusCollection::confirmBusRemoval (bus, row.withYesToAll ? &yesToAll : nullptr), row.allowed);
		EXPECT_EQ (yesToAll, row.yesToAllAfter);
	}
	ASSERT_EQ (alerts.asked.size (), 4u);
	// The display name is the bus's and its parent node's.
	EXPECT_EQ (alerts.asked[0], "Bus 'Group 1 - " + std::string (String (bus->getParent ()->getName ()).text8 ()) +
	                                "' is used in your project! Delete anyway?");
	EXPECT_EQ (alerts.asked[3].substr (alerts.asked[3].size () - 3), " +3");
	// Yes to all, once given, asks no more.
	bool yesToAll = true;
	EXPECT_TRUE (KPXBusCollection::confirmBusRemoval (bus, &yesToAll));
	EXPECT_EQ (alerts.asked.size (), 4u);
}

TEST_F (MixerBusTest, BusValuesOfferEveryBusButThoseThatCloseALoop)
{
	KPXChannel* g1 = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KPXChannel* g2 = reader (KPXChannel::kGroupChannel, "Group 2", KpxBusType::kGroup);
	KPXChannel* fx = reader (KPXChannel::kEffectChannel, "FX 1", KpxBusType::kEffectReturn);
	KPXChannel* out = reader (KPXChannel::kOutputChannel, "Main", KpxBusType::kOutput);
	KPXChannel* a1 = audio ("Audio 1");

	// Group 2 feeds group 1: group 1 may not feed group 2 back.
	route (g2, g1);
	EXPECT_EQ (g2->getOutputBus (), g1->getInputBus ());
	KPXBusValue& g1Output = g1->getOutputBusValue ();
	EXPECT_FALSE (g1Output.isEnabledChoice (g2->getInputBus ()->getBusId ()));
	EXPECT_TRUE (g1Output.isEnabledChoice (out->getInputBus ()->getBusId ()));
	EXPECT_FALSE (g1Output.isEnabledChoice (g1->getInputBus ()->getBusId ())); // its own bus is not listed

	auto menu = adoptPtr (new UMenu);
	g1Output.buildMenu (menu.get (), -1, false);
	EXPECT_EQ (titles (*menu), (std::vector<std::string> {"No Bus", "--", "Main", "--", "Group 2 (off)"}));
	auto paged = adoptPtr (new UMenu);
	a1->getOutputBusValue ().buildMenu (paged.get (), -1, true);
	EXPECT_EQ (titles (*paged), (std::vector<std::string> {"No Bus", "--", "Main", "--", "Groups [Group 1;Group 2;]"}));
	auto sends = adoptPtr (new UMenu);
	KPXBusValue send;
	send.init (KPXBusValue::kSendTarget, a1);
	send.buildMenu (sends.get (), -1, false);
	EXPECT_EQ (titles (*sends), (std::vector<std::string> {"No Bus", "--", "FX 1", "--", "Group 1", "Group 2", "Main"}));
	(void)fx;

	// Choosing the loop: "Disabled", and the routing stays as it was.
	g1Output.setValueAndNotify (g2->getInputBus ()->getBusId ());
	EXPECT_EQ (g1Output.getValue (), KPXBusValue::kDisabled);
	EXPECT_EQ (g1->getOutputBus (), nullptr);
	EXPECT_EQ (g1Output.getBus (), nullptr);
	String text;
	g1Output.toString (text);
	EXPECT_EQ (text, String ("No Bus"));

	// A choice the value's channel may take sets the routing.
	g1Output.setValueAndNotify (out->getInputBus ()->getBusId ());
	root->resumeAllPending ();
	EXPECT_EQ (g1->getOutputBus (), out->getInputBus ());
	g1Output.toString (text);
	EXPECT_EQ (text, String ("Main"));

	// Sub-values: one section of the choice.
	UValue* groups = g1Output.findSubValue ("outputGroupBus");
	ASSERT_TRUE (groups);
	EXPECT_EQ (groups, g1Output.findSubValue ("outputGroupBus")); // made once
	EXPECT_EQ (g1Output.findSubValue ("inputMixBus"), nullptr);
	EXPECT_EQ (groups->getValue (), out->getInputBus ()->getBusId ());
}

TEST_F (MixerBusTest, RoutingFollowsBusesThatGoChangeShapeOrAreReplaced)
{
	KPXChannel* group = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KPXChannel* other = reader (KPXChannel::kGroupChannel, "Group 2", KpxBusType::kGroup);
	KPXChannel* a1 = audio ("Audio 1");
	KPXChannel* a2 = audio ("Audio 2");
	KpxOpBus* bus = group->getInputBus ();
	KpxOpChildBus* left = bus->createChildBus ("Left", genericArrangement (1));
	route (a1, group);
	a2->getOutputBusValue ().setValueAndNotify (left->getBusId ());
	root->resumeAllPending ();
	ASSERT_EQ (a2->getOutputBus (), left);

	// The memory: a1 on the bus itself, a2 under its child.
	IPtr<FAttributes> memory = adoptPtr (KpxOpBus::storeRoutingToBus (bus));
	ASSERT_TRUE (memory);
	IPtr<FAttributes> state = adoptPtr (group->getSideChainState ());
	ASSERT_TRUE (state);
	EXPECT_EQ (KpxOpBus::storeRoutingToBus (other->getInputBus ()), nullptr);
	EXPECT_EQ (other->getSideChainState (), nullptr);

	// A shape change applies the routings again.
	bus->applyArrangements (genericArrangement (4), genericArrangement (4));
	KpxOpBus::refreshRoutingToBus (bus);
	root->resumeAllPending ();
	EXPECT_EQ (a1->getOutputBus (), bus);

	// The bus goes: nothing points at it any more, its child included.
	IPtr<KpxOpBus> keep = sharePtr (bus);
	buses.removeBus (bus);
	root->resumeAllPending ();
	EXPECT_EQ (a1->getOutputBusValue ().getValue (), 0);
	EXPECT_EQ (a1->getOutputBus (), nullptr);
	EXPECT_EQ (a2->getOutputBus (), nullptr);
	EXPECT_EQ (bus->getSenderCount (), 0);
	EXPECT_EQ (left->getSenderCount (), 0);

	// A replacement takes the routings back; a channel routed elsewhere meanwhile stays.
	IPtr<KpxOpBus> replacement = adoptPtr (newBus ("Group 1b", KpxBusType::kGroup));
	KpxOpChildBus* replacementLeft = replacement->createChildBus ("Left", genericArrangement (1));
	group->replaceInputBus (replacement.get ());
	buses.addBus (replacement.get ());
	route (a2, other);
	EXPECT_TRUE (group->setSideChainState (state.get ()));
	root->resumeAllPending ();
	EXPECT_EQ (a1->getOutputBus (), replacement.get ());
	EXPECT_EQ (a2->getOutputBus (), other->getInputBus ());
	(void)replacementLeft;
	EXPECT_FALSE (group->setSideChainState (nullptr));
	EXPECT_FALSE (KpxOpBus::restoreRoutingToBus (replacement.get (), replacement.get ()));

	// Connected channels: sources of the group, destinations of a channel.
	std::vector<KPXChannel*> connected;
	EXPECT_EQ (group->collectConnectedChannels (connected, KPXChannel::kSources), 1);
	EXPECT_EQ (connected, std::vector<KPXChannel*> {a1});
	connected.clear ();
	EXPECT_EQ (a2->collectConnectedChannels (connected, KPXChannel::kDestinations), 1);
	EXPECT_EQ (connected, std::vector<KPXChannel*> {other});
}

TEST_F (MixerBusTest, ChannelsConnectThroughEachOthersBuses)
{
	KPXChannel* group = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KPXChannel* a1 = audio ("Audio 1");
	route (a1, group);
	// An input connection between channels: the channel routes its output
	// into the other's input bus.
	KPXChannel* a2 = audio ("Audio 2");
	EXPECT_EQ (a2->connectInputFrom (static_cast<IConnector*> (group)), 0);
	root->resumeAllPending ();
	EXPECT_EQ (a2->getOutputBus (), group->getInputBus ());
	EXPECT_TRUE (a2->connectOutputTo (static_cast<IConnector*> (group)));
	EXPECT_EQ (a2->connectInputFrom (static_cast<IConnector*> (a2)), 2);
	EXPECT_EQ (a2->connectInputFrom (nullptr), 1);
}

TEST_F (MixerBusTest, ChildBusesGoAndRoutingsMoveToAnotherChannel)
{
	KPXChannel* g1 = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KPXChannel* g2 = reader (KPXChannel::kGroupChannel, "Group 2", KpxBusType::kGroup);
	KPXChannel* fx = reader (KPXChannel::kEffectChannel, "FX 1", KpxBusType::kEffectReturn);
	KPXChannel* a1 = audio ("Audio 1");
	KPXChannel* a2 = audio ("Audio 2");
	KpxOpChildBus* g1Left = g1->getInputBus ()->createChildBus ("Left", genericArrangement (1));
	g2->getInputBus ()->createChildBus ("Pair", genericArrangement (2));
	KpxOpChildBus* g2Left = g2->getInputBus ()->createChildBus ("Left", genericArrangement (1));
	route (a1, g1);
	a2->getOutputBusValue ().setValueAndNotify (g1Left->getBusId ());
	root->resumeAllPending ();

	EXPECT_EQ (mixer->findChannelByBus (g1Left, true), g1);
	EXPECT_EQ (mixer->findChannelByBus (g1->getInputBus (), false), a1);
	// a1's output holds the child bus and comes first in mixer order.
	EXPECT_EQ (mixer->findChannelByBus (g1Left, false), a1);
	EXPECT_EQ (mixer->findChannelByBus (nullptr, true), nullptr);

	// Moved to the other group: the child bus to the child of the same shape.
	EXPECT_FALSE (mixer->redirectRouting (g1, fx));
	EXPECT_FALSE (mixer->redirectRouting (g1, nullptr));
	EXPECT_TRUE (mixer->redirectRouting (g1, g2));
	root->resumeAllPending ();
	EXPECT_EQ (a1->getOutputBus (), g2->getInputBus ());
	EXPECT_EQ (a2->getOutputBus (), g2Left);

	// A child bus goes: what fed it feeds nothing; a top-level bus is left alone.
	mixer->removeChildBus (g2->getInputBus ());
	EXPECT_EQ (g2->getInputBus ()->getChildBusCount (), 2);
	mixer->removeChildBus (g2Left);
	root->resumeAllPending ();
	EXPECT_EQ (g2->getInputBus ()->getChildBusCount (), 1);
	EXPECT_EQ (a2->getOutputBusValue ().getValue (), KPXBusValue::kNoBus);
	EXPECT_EQ (a2->getOutputBus (), nullptr);
	EXPECT_EQ (a1->getOutputBus (), g2->getInputBus ());
	mixer->refreshBusDisplays (nullptr);
}

// A child bus the mixer removes while a send feeds it and the engine runs:
// the send lets go of it in the same edit (its patcher kept the freed bus).
TEST_F (MixerBusTest, AChildBusRemovedWhileASendFeedsItLeavesTheSendOnNothing)
{
	KPXChannel* group = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup);
	KPXChannel* a1 = audio ("Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	KpxOpChildBus* left = group->getInputBus ()->createChildBus ("Left", genericArrangement (1));
	a1->setSendTarget (0, left);
	root->resumeAllPending ();
	ASSERT_EQ (a1->getSendTarget (0), left);
	step (4);
	mixer->removeChildBus (left);
	root->resumeAllPending ();
	EXPECT_EQ (group->getInputBus ()->getChildBusCount (), 0);
	EXPECT_EQ (a1->getSendTarget (0), nullptr);
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (a1->getSendFolder ()->getSlot (0)));
	ASSERT_NE (send, nullptr);
	EXPECT_EQ (send->getOutputBusValue ()->getValue (), KPXBusValue::kNoBus) << "the send names no bus that went";
	step (4);
}

TEST_F (MixerBusTest, ASendRoutesTheBusItsChoiceNamesAndRefusesLoops)
{
	// The root's send pass switched on (the program runs the splitters' own
	// walks): the routing below must not see it either way.
	root->setSendPass (true);
	const KPXChannelConfig groups = KPXChannelConfig::forKind (KPXChannel::kGroupChannel);
	KPXChannel* g1 = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup, 2, groups);
	KPXChannel* g2 = reader (KPXChannel::kGroupChannel, "Group 2", KpxBusType::kGroup, 2, groups);
	KPXChannel* fx = reader (KPXChannel::kEffectChannel, "FX 1", KpxBusType::kEffectReturn);
	KPXChannel* a1 = audio ("Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	route (g2, g1); // group 2 feeds group 1
	auto sendOf = [] (KPXChannel* channel, int32 index) {
		return channel->getSendFolder () ? FCast<ASendSlot> (static_cast<FObject*> (channel->getSendFolder ()->getSlot (index)))
		                                 : nullptr;
	};
	ASendSlot* send = sendOf (a1, 0);
	ASSERT_NE (send, nullptr);
	KPXBusValue* choice = send->getOutputBusValue ();
	EXPECT_EQ (send->getParameterValue (ASendSlot::kOutputBusTag), choice);
	EXPECT_TRUE (send->queryFeature ("hasUserOutputBus"));

	// The user's choice routes the send; the channel's own routing shows in
	// the choice.
	choice->setValueAndNotify (fx->getInputBus ()->getBusId ());
	root->resumeAllPending ();
	EXPECT_EQ (a1->getSendTarget (0), fx->getInputBus ());
	EXPECT_TRUE (send->queryFeature ("isConnected"));
	EXPECT_TRUE (send->isConnectedTo (static_cast<IConnector*> (fx)));
	EXPECT_FALSE (send->isConnectedTo (static_cast<IConnector*> (g1)));
	EXPECT_EQ (send->connectTo (static_cast<IConnector*> (g1)), 0);
	root->resumeAllPending ();
	EXPECT_EQ (a1->getSendTarget (0), g1->getInputBus ());
	EXPECT_EQ (choice->getValue (), g1->getInputBus ()->getBusId ());
	a1->setSendTarget (0, fx->getInputBus ());
	root->resumeAllPending ();
	EXPECT_EQ (choice->getValue (), fx->getInputBus ()->getBusId ());
	// The root's send pass runs the send, before the effect channel reads
	// it; the routing below does not see the pass.
	auto* pass = FCast<KpxProcessSendPass> (root->getScheduleStage ());
	ASSERT_NE (pass, nullptr);
	EXPECT_EQ (pass->countScheduled (), 1);
	EXPECT_EQ (a1->getProcessChannel ()->getPostSplitter ()->getSendPass (), &pass->getPass ());

	// A bus that feeds the channel is a loop: refused, the choice back to
	// none and the send unconnected; connecting there is refused too.
	ASendSlot* loop = sendOf (g1, 0);
	ASSERT_NE (loop, nullptr);
	loop->getOutputBusValue ()->setValueAndNotify (g2->getInputBus ()->getBusId ());
	root->resumeAllPending ();
	EXPECT_EQ (g1->getSendTarget (0), nullptr);
	EXPECT_EQ (loop->getOutputBusValue ()->getValue (), KPXBusValue::kNoBus);
	EXPECT_FALSE (loop->queryFeature ("isConnected"));
	EXPECT_EQ (loop->connectTo (static_cast<IConnector*> (g2)), 1);
	EXPECT_EQ (loop->connectTo (static_cast<IConnector*> (g1)), 1); // its own bus
	EXPECT_EQ (g1->getSendTarget (0), nullptr);

	// Losing the bus switches the send off.
	send->getOnValue ().setValueAndNotify (1);
	ASSERT_TRUE (send->isOn ());
	choice->setValueAndNotify (KPXBusValue::kNoBus);
	root->resumeAllPending ();
	EXPECT_EQ (a1->getSendTarget (0), nullptr);
	EXPECT_FALSE (send->isOn ());

	// The choice is stored with the send and read back; the channel routes
	// it on its next processing update.
	choice->setValueAndNotify (fx->getInputBus ()->getBusId ());
	send->getOnValue ().setValueAndNotify (1);
	root->resumeAllPending ();
	auto set = adoptPtr (new FAttributes);
	send->storeAttributes (*set);
	EXPECT_TRUE (ASendSlot::isStoredActive (*set));
	choice->setValueAndNotify (KPXBusValue::kNoBus);
	root->resumeAllPending ();
	send->restoreAttributes (*set, false);
	EXPECT_EQ (choice->getValue (), fx->getInputBus ()->getBusId ());
	a1->updateProcessing ();
	root->resumeAllPending ();
	EXPECT_EQ (a1->getSendTarget (0), fx->getInputBus ());
	EXPECT_TRUE (send->isOn ());
	a1->setSendTarget (0, nullptr);
}

TEST_F (MixerBusTest, ASendsEditOpensTheEditorOfTheFirstInsertOfWhatItFeeds)
{
	// The folder list's choice of a send sets its edit switch: the editor
	// of the fed channel's first insert opens (a plug-in there), nothing
	// opens for an empty first insert (left resting empty) or an
	// unconnected send.
	KPXChannel* fx = reader (KPXChannel::kEffectChannel, "FX 1", KpxBusType::kEffectReturn, 2,
	                         KPXChannelConfig::forKind (KPXChannel::kEffectChannel));
	KPXChannel* group = reader (KPXChannel::kGroupChannel, "Group 1", KpxBusType::kGroup, 2,
	                            KPXChannelConfig::forKind (KPXChannel::kGroupChannel));
	KPXChannel* a1 = audio ("Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	ASSERT_NE (a1->getSendFolder (), nullptr);
	auto* send = FCast<ASendSlot> (static_cast<FObject*> (a1->getSendFolder ()->getSlot (0)));
	ASSERT_NE (send, nullptr);
	auto* device = new SlotTestDevice;
	ASlot* fxFirst = fx->getInsertFolder ()->getSlot (0);
	fxFirst->setDevice (device, true);
	device->release ();
	auto* groupFirst = FCast<APluginSlot> (static_cast<FObject*> (group->getInsertFolder ()->getSlot (0)));
	ASSERT_NE (groupFirst, nullptr);
	ASSERT_TRUE (groupFirst->restsEmpty ());

	struct Case
	{
		KPXChannel* to;
		bool opens;
	} cases[] = {{fx, true}, {group, false}, {nullptr, false}};
	for (const Case& c : cases)
	{
		device->editValue.setValue (0);
		send->getOutputBusValue ()->setValueAndNotify (c.to ? c.to->getInputBus ()->getBusId () : KPXBusValue::kNoBus);
		root->resumeAllPending ();
		EXPECT_EQ (send->getFedEditValue () != nullptr, c.opens) << (c.to ? "a channel" : "no bus");
		send->getValueByPath ("edit")->setValueAndNotify (1);
		EXPECT_EQ (device->editValue.getValue (), c.to == fx ? 1 : 0);
		EXPECT_TRUE (groupFirst->restsEmpty ()) << "an empty insert is left alone";
		send->getValueByPath ("edit")->setValueAndNotify (0);
	}
	a1->setSendTarget (0, nullptr);
}
