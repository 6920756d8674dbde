// The mixer channel's helpers: kind names and colours as a table, the
// channels a bus feeds, the default output bus, inactive processing, names.
#include "mixer/kpxchannel.h"
#include "mixer/kpxaudiochannel.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/iochannelrig.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "ui/graphics/ucolor.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ChannelHelpers, KindNamesAndColours)
{
	// Kinds are written as plain numbers, so renumbering the constants fails here. 4 and 14 are
	// not in the table and must fall back to the unknown look.
	struct Case
	{
		int32 kind;
		const char8* text;
		uint32 argb;
	} cases[] = {{1, "Audio", 0xFF8C8C8C},      {2, "Group Channel", 0xFF3C3CF0}, {3, "Instrument", 0xFFFFA500},
	             {4, "Unknown", 0xFF8C8C8C},    {5, "Tether", 0xFFFFD564},        {6, "FX Channel", 0xFFF014F0},
	             {7, "Input", 0xFFF03232},      {8, "Output", 0xFF00B400},        {14, "Unknown", 0xFF8C8C8C}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.kind);
		String text;
		KPXChannel::getKindNameOf (text, c.kind);
		EXPECT_EQ (text, String (c.text));
		KPXChannel channel ("Channel", c.kind);
		String own;
		// Passing 0 asks for the channel's own kind, so this must match the static lookup above.
		channel.getKindName (own, 0);
		EXPECT_EQ (own, String (c.text));
		// The colour is read at once, before another call can overwrite the shared object behind
		// the reference.
		EXPECT_EQ (KPXChannel::getKindColour (&channel).getARGB (), c.argb);
	}
}

TEST (ChannelHelpers, BusesFedChannelsAndTheDefaultOutput)
{
	EngineTest::IOChannelRig rig (2);
	std::vector<KPXChannel*> list;
	EXPECT_FALSE (KPXChannel::collectChannelsFedBy (nullptr, list));
	// A null bus is refused and the list is left as it was.
	EXPECT_TRUE (list.empty ());

	KPXChannel* audio = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1",
	                                        KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	rig.mixer->addChannel (audio);
	// The failing case has to come first: once the next line makes an output bus, the default can
	// be assigned.
	EXPECT_FALSE (audio->assignDefaultOutputBus ()) << "no output bus yet";
	rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, false);
	KPXChannel* out = rig.mixer->getOutputChannel (0);
	ASSERT_TRUE (audio->assignDefaultOutputBus ());
	// The default is the very bus the output channel reads, which is why collecting the channels
	// fed by it yields that channel.
	EXPECT_EQ (audio->getOutputBus (), out->getInputBus ());
	EXPECT_TRUE (KPXChannel::collectChannelsFedBy (audio->getOutputBus (), list));
	EXPECT_EQ (list, std::vector<KPXChannel*> {out});
	std::vector<KPXChannel*> sources;
	// The return value is the number of channels found, here the audio channel that was just
	// routed to this output.
	EXPECT_EQ (out->collectSources (sources, true), 1);
	EXPECT_EQ (sources, std::vector<KPXChannel*> {audio});
	std::vector<KPXChannel*> destinations;
	EXPECT_EQ (out->collectDestinations (destinations, true), 0) << "an output channel has no sends";

	EXPECT_TRUE (audio->isProcessingInactive ());
	if (ASlotFolder* sends = audio->getSendFolder ())
	{
		// Switching one send on is enough to end the inactive state, though no destination was set
		// for it.
		sends->getSlot (0)->setOn (true);
		EXPECT_FALSE (audio->isProcessingInactive ());
	}
	audio->setDisplayName (u"Lead");
	// Called by hand, so the checks below cover the passing on of the name whether or not
	// setDisplayName does it too.
	audio->propagateName ();
	if (ASlotFolder* sends = audio->getSendFolder ())
	{
		EXPECT_EQ (sends->getChannelName (), String ("Lead"));
	}
	// The slots title their devices with the owner's name ("Lead: Ins. 1",
	// the plug-in editor window's title).
	for (ASlotFolder* folder : {audio->getInsertFolder (), audio->getSendFolder ()})
	{
		// Both folders must exist here, unlike the send checks above, which are passed over when
		// the channel has no send folder.
		ASSERT_NE (folder, nullptr);
		EXPECT_EQ (folder->getOwnerName (), String ("Lead"));
	}
	// A track naming its channel (after its settings restored the inserts)
	// titles them too.
	auto* track = FCast<KPXAudioChannel> (rig.mixer->createChannel (rig.mixer->getAudioChannelCount (), KPXChannel::kAudioChannel));
	// The cast gives null for a channel of another class, so this also proves that the mixer makes
	// its audio channels as KPXAudioChannel.
	ASSERT_NE (track, nullptr);
	// No propagateName call follows: setTrackName alone has to carry the name to the folders.
	track->setTrackName (u"Track 001");
	for (ASlotFolder* folder : {track->getInsertFolder (), track->getSendFolder ()})
	{
		ASSERT_NE (folder, nullptr);
		EXPECT_EQ (folder->getOwnerName (), String ("Track 001"));
	}
}
