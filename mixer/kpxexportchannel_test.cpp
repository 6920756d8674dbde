#include "mixer/kpxexportchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/operators/kpxoppatcher.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fstring.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <string>

using namespace EngineTest;

namespace {

std::string exportChannelNameOf (KPXChannel* channel)
{
	return String (channel->getDisplayName ()).text8 ();
}

} // namespace

// Both kinds are carriers of kind 0: no inserts, sends, equaliser or
// compressor, an input filter, an input-bus value without a menu and no
// output bus until the export connects one. The mixer numbers them in lists
// of their own, names them after the exported channel, and clearing the
// lists takes them out of the mixer again.
TEST (ExportChannels, AreCarriersInListsOfTheirOwn)
{
	IOChannelRig rig (2);
	KPXChannel* group = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	const int32 channelsBefore = rig.mixer->countAllChannels ();
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	KPXExportChannel* first = rig.mixer->createExportChannel (group);
	KPXExportChannel* second = rig.mixer->createExportChannel (group);
	KPXDownmixExportChannel* downmix = rig.mixer->createDownmixExportChannel (group, group, stereo);
	EXPECT_EQ (first->getOrder (), 55555);
	EXPECT_EQ (second->getOrder (), 55556);
	EXPECT_EQ (downmix->getOrder (), 66666);
	EXPECT_EQ (exportChannelNameOf (first), "Export - " + exportChannelNameOf (group));
	EXPECT_EQ (exportChannelNameOf (downmix), "Downmix Export - " + exportChannelNameOf (group));
	EXPECT_EQ (rig.mixer->countAllChannels (), channelsBefore); // no kind list
	for (KPXChannel* channel : {static_cast<KPXChannel*> (first), static_cast<KPXChannel*> (downmix)})
	{
		SCOPED_TRACE (channel->getClassName ());
		EXPECT_EQ (channel->getKind (), KPXChannel::kExportChannel);
		EXPECT_TRUE (channel->isTypeOf ("KPXChannel"));
		EXPECT_EQ (channel->getInsertFolder (), nullptr);
		EXPECT_EQ (channel->getSendFolder (), nullptr);
		EXPECT_FALSE (channel->getConfig ().hasEQ || channel->getConfig ().hasCompressor);
		EXPECT_TRUE (channel->getConfig ().hasInputFilter);
		EXPECT_EQ (channel->getOutputBus (), nullptr);
		EXPECT_NE (channel->getValueByPath ("inputBus"), nullptr);
	}
	EXPECT_TRUE (first->isTypeOf ("KPXExportChannel"));
	EXPECT_TRUE (downmix->isTypeOf ("KPXDownmixExportChannel"));
	EXPECT_FALSE (first->getConfig ().controlChannel);
	ASSERT_NE (downmix->getOwnInputBus (), nullptr);
	EXPECT_EQ (downmix->getOwnInputBus ()->getBusType (), KpxBusType::kGroup);
	EXPECT_EQ (downmix->getInputBus (), downmix->getOwnInputBus ());
	EXPECT_EQ (std::string (downmix->getOwnInputBus ()->getName ().text8 ()), exportChannelNameOf (downmix));

	rig.mixer->clearExportChannels ();
	EXPECT_EQ (rig.mixer->countExportChannels (), 0);
	EXPECT_EQ (rig.mixer->countDownmixExportChannels (), 0);
	EXPECT_EQ (rig.mixer->countAllChannels (), channelsBefore);
	// Numbering starts again with an empty list.
	EXPECT_EQ (rig.mixer->createExportChannel (group)->getOrder (), 55555);
	rig.mixer->clearExportChannels ();
}

// A channel named beyond the 8-bit code page (CJK, an emoji) names its
// export channels in full: through 8 bits the name came out empty.
TEST (ExportChannels, AreNamedAfterANameBeyondAscii)
{
	IOChannelRig rig (2);
	KPXChannel* group = rig.mixer->createChannel (0, KPXChannel::kGroupChannel);
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	for (const char16* name : {u"Zo\u00EB", u"\u5408\u5531\u56E3", u"Vox \U0001F3A4"})
	{
		group->setDisplayName (name);
		EXPECT_EQ (std::u16string (rig.mixer->createExportChannel (group)->getDisplayName ().text16 ()),
		           u"Export - " + std::u16string (name));
		EXPECT_EQ (std::u16string (rig.mixer->createDownmixExportChannel (group, group, stereo)->getDisplayName ().text16 ()),
		           u"Downmix Export - " + std::u16string (name));
	}
	rig.mixer->clearExportChannels ();
}

// A downmix export channel for a stereo target hosts its operator in a
// downmix patcher after the post splitter, holding the target arrangement;
// a 5.1 input stays 5.1 before it. A clone shares the operator with a
// reference of its own and, going, leaves the original's downmix in place;
// the original's going takes the patcher out of the chain.
TEST (ExportChannels, TheDownmixSitsAfterThePostSplitterAndItsCloneOwnsOnlyItsReference)
{
	IOChannelRig rig (2);
	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	auto channel = IPtr<KPXDownmixExportChannel>::adopt (new KPXDownmixExportChannel (u"Mix", nullptr, 0, &stereo));
	channel->setSourceArrangement (ASpeakerArrangement (ASpeakerArrangement::k51));
	auto* control = FCast<KpxProcessControlChannel> (channel->getProcessChannel ());
	ASSERT_NE (control, nullptr);
	KpxOpDownmixPatcher* patcher = control->getDownmixPatcher ();
	ASSERT_NE (patcher, nullptr);
	KpxOperator* op = channel->getDownmixOperator ();
	ASSERT_NE (op, nullptr);
	EXPECT_EQ (std::string (op->getName ().text8 ()), KPXDownmixExportChannel::kDownmixOperatorName);
	EXPECT_EQ (patcher->getInsert (), op);
	EXPECT_EQ (control->getDownmixPosition (), KpxProcessControlChannel::kDownmixAfterPostSplitter);
	EXPECT_EQ (patcher->getPrevious (), control->getPostSplitterPatcher ());
	EXPECT_EQ (patcher->getArrangement ().countSpeakers (), 2);
	ASpeakerArrangement input;
	channel->getInputArrangement (input);
	EXPECT_EQ (input.countSpeakers (), 6);
	EXPECT_TRUE (channel->ownsDownmix ());

	{
		auto copy = IPtr<KPXDownmixExportChannel>::adopt (
		    static_cast<KPXDownmixExportChannel*> (channel->clone ()));
		EXPECT_EQ (copy->getDownmixOperator (), op);
		EXPECT_FALSE (copy->ownsDownmix ());
	}
	EXPECT_EQ (control->getDownmixPatcher (), patcher);
	EXPECT_EQ (patcher->getInsert (), op);

	// The original's going unlinks the patcher while the chain still stands.
	IPtr<KpxProcessChannel> chain = sharePtr (static_cast<KpxProcessChannel*> (control));
	channel = nullptr;
	EXPECT_EQ (control->getDownmixPatcher (), nullptr);
}
