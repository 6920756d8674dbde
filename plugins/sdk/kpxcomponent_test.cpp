/*
 * Drives a small effect with two audio inputs, one audio output and one event input through its
 * interfaces and checks the answers. The first test takes two effects through initialize, connect,
 * text messages and terminate; the second reads and changes the buses; the third covers the
 * process set-up and the reference count. Each test makes its own effects, so none relies on state
 * another left behind.
 */
#include "plugins/sdk/kpxcomponent.h"

#include "plugins/hosting/kpxhostobjects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Adds its buses in initialize and records the text it receives, so one class can play both ends
// of a connection.
class ComponentTestEffect : public Kpx::AudioEffect
{
public:
	tresult initialize (FUnknown* context) override
	{
		tresult result = AudioEffect::initialize (context);
		// Buses are added only once the base has accepted the call. Otherwise the refused second
		// initialize in the first test would append them again and the audio input count would go
		// from 2 to 4.
		if (result == kResultOk)
		{
			addAudioInput (u"In", 0x3);
			addAudioInput (u"Side", 0x1, 1);
			addAudioOutput (u"Out", 0x3);
			addEventInput (u"MIDI", 16);
		}
		return result;
	}
	tresult receiveText (const char8* text) override
	{
		heard = text;
		return kResultOk;
	}
	std::string heard;
};

// Copies up to the first zero unit, so size () gives the length of a name inside its fixed array.
std::u16string componentTestText (const char16* text)
{
	return std::u16string (text);
}

} // namespace

TEST (KpxComponent, InitializeConnectAndTerminate)
{
	auto effect = IPtr<ComponentTestEffect>::adopt (new ComponentTestEffect);
	EXPECT_EQ (effect->initialize (nullptr), kResultOk); // no context is accepted
	EXPECT_EQ (effect->getBusCount (Kpx::kAudio, Kpx::kInput), 2);
	effect->terminate ();
	EXPECT_EQ (effect->getBusCount (Kpx::kAudio, Kpx::kInput), 0);

	KpxHostContext& host = KpxHostContext::instance ();
	ASSERT_EQ (effect->initialize (static_cast<Kpx::IHostApplication*> (&host)), kResultOk);
	EXPECT_EQ (effect->initialize (nullptr), kResultFalse); // kept the first
	EXPECT_EQ (effect->getHostContext (), static_cast<Kpx::IHostApplication*> (&host));

	auto peer = IPtr<ComponentTestEffect>::adopt (new ComponentTestEffect);
	EXPECT_EQ (effect->connect (nullptr), kInvalidArgument);
	// Each side keeps its own peer, so a two-way link takes both calls. Text sent by effect ends
	// up in peer->heard.
	ASSERT_EQ (effect->connect (peer.get ()), kResultOk);
	ASSERT_EQ (peer->connect (effect.get ()), kResultOk);
	EXPECT_EQ (effect->connect (peer.get ()), kResultFalse);
	EXPECT_EQ (effect->disconnect (effect.get ()), kResultFalse);

	// Text messages through the host's messages.
	EXPECT_EQ (effect->sendTextMessage ("hello"), kResultOk);
	EXPECT_EQ (peer->heard, "hello");
	auto wrongCase = IPtr<KpxMessage>::adopt (new KpxMessage ("textmessage"));
	EXPECT_EQ (peer->notify (wrongCase.get ()), kResultFalse);
	auto noText = IPtr<KpxMessage>::adopt (new KpxMessage ("TextMessage"));
	EXPECT_EQ (peer->notify (noText.get ()), kResultOk); // an absent text reads as empty
	EXPECT_EQ (peer->notify (nullptr), kInvalidArgument);

	// terminate disconnects the peer with this object's connection face.
	effect->terminate ();
	EXPECT_EQ (effect->getPeer (), nullptr);
	EXPECT_EQ (peer->getPeer (), nullptr);
}

TEST (KpxComponent, BusesAndTheirInformation)
{
	auto effect = IPtr<ComponentTestEffect>::adopt (new ComponentTestEffect);
	effect->initialize (nullptr);
	Kpx::BusInfo info {};
	// Media type 2 has no bus list, -1 and 2 lie outside the two audio inputs, and no event output
	// was added, so even index 0 fails there.
	struct
	{
		int32 mediaType, direction, index;
		tresult result;
	} cases[] = {{2, 0, 0, kResultFalse}, {0, 0, -1, kResultFalse}, {0, 0, 2, kResultFalse},
	             {0, 0, 1, kResultOk},    {1, 0, 0, kResultOk},    {1, 1, 0, kResultFalse}};
	for (auto& c : cases)
		EXPECT_EQ (effect->getBusInfo (c.mediaType, c.direction, c.index, info), c.result)
		    << c.mediaType << " " << c.direction << " " << c.index;
	EXPECT_EQ (effect->getBusCount (2, 0), 0);
	ASSERT_EQ (effect->getBusInfo (Kpx::kAudio, Kpx::kOutput, 0, info), kResultOk);
	// The output was added as 0x3: two speaker bits, two channels.
	EXPECT_EQ (info.channelCount, 2);
	EXPECT_EQ (info.direction, Kpx::kOutput);
	EXPECT_EQ (componentTestText (info.name), u"Out");

	// Longer than the 128-unit name field of BusInfo, so 127 units and the terminator come back.
	std::u16string longName (200, u'n');
	EXPECT_EQ (effect->renameBus (Kpx::kAudio, Kpx::kInput, 0, longName.c_str ()), kResultOk);
	effect->getBusInfo (Kpx::kAudio, Kpx::kInput, 0, info);
	EXPECT_EQ (componentTestText (info.name).size (), 127u);
	EXPECT_EQ (effect->renameBus (Kpx::kAudio, Kpx::kInput, 5, u"x"), kResultFalse);

	EXPECT_EQ (effect->activateBus (Kpx::kAudio, Kpx::kInput, 1, 1), kResultOk);
	EXPECT_TRUE (effect->getAudioInput (1)->active);
	EXPECT_EQ (effect->getEventInput (0)->channelCount, 16);
	EXPECT_EQ (effect->getAudioInput (2), nullptr);

	// One arrangement for two input buses changes the first only.
	Kpx::SpeakerArrangement one[] = {0x7};
	Kpx::SpeakerArrangement outs[] = {0x3F};
	EXPECT_EQ (effect->setBusArrangements (one, 1, outs, 1), kResultOk);
	Kpx::SpeakerArrangement got = 0;
	effect->getBusArrangement (Kpx::kInput, 0, got);
	EXPECT_EQ (got, 0x7u);
	effect->getBusArrangement (Kpx::kInput, 1, got);
	EXPECT_EQ (got, 0x1u);
	EXPECT_EQ (effect->getBusArrangement (Kpx::kOutput, 3, got), kResultFalse);

	TUID id;
	EXPECT_EQ (effect->getControllerClassId (id), kResultFalse);
	effect->setControllerClass (FUID (1, 2, 3, 4));
	EXPECT_EQ (effect->getControllerClassId (id), kResultOk);
	EXPECT_TRUE (FUID (id) == FUID (1, 2, 3, 4));

	int32 index = 0;
	// 0x0B has bits 0, 1 and 3 set. Two of them lie below 0x8, so that speaker is channel 2; 0x4
	// is bit 2, which is not set.
	EXPECT_EQ (Kpx::getSpeakerIndex (0x0B, 0x8, index), kResultOk);
	EXPECT_EQ (index, 2);
	EXPECT_EQ (Kpx::getSpeakerIndex (0x0B, 0x4, index), kResultFalse);
	EXPECT_EQ (index, -1);
}

TEST (KpxComponent, ProcessSetupRefusesOtherSampleSizes)
{
	auto effect = IPtr<ComponentTestEffect>::adopt (new ComponentTestEffect);
	Kpx::ProcessSetup wide {Kpx::kRealtime, Kpx::kSample64, 512, 0, 96000.};
	// A refused set-up must leave the defaults whole: neither the 512 samples nor the 96000 rate
	// may get through.
	EXPECT_EQ (effect->setupProcessing (wide), kResultFalse);
	EXPECT_EQ (effect->getProcessSetup ().maxSamplesPerBlock, 1024);
	EXPECT_EQ (effect->getProcessSetup ().sampleRate, 44100.);
	Kpx::ProcessSetup normal {Kpx::kOffline, Kpx::kSample32, 512, 0, 96000.};
	EXPECT_EQ (effect->setupProcessing (normal), kResultOk);
	EXPECT_EQ (effect->getProcessSetup ().processMode, Kpx::kOffline);
	Kpx::ProcessData data {};
	EXPECT_EQ (effect->process (data), kNotImplemented);
	EXPECT_EQ (effect->setState (nullptr), kNotImplemented);

	// Every face shares the one count.
	Kpx::IAudioProcessor* processor = nullptr;
	// The effect starts with one reference and the two queries make it three. The releases then
	// answer 2 and 1, and the last reference is left to the effect pointer.
	ASSERT_EQ (effect->queryInterface (Kpx::IAudioProcessor::iid.toTUID (), (void**)&processor), kResultOk);
	IPluginBase* base = nullptr;
	ASSERT_EQ (processor->queryInterface (IPluginBase::iid.toTUID (), (void**)&base), kResultOk);
	EXPECT_EQ (base->release (), 2u);
	EXPECT_EQ (processor->release (), 1u);
}
