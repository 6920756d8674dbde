// The mixer channel's attribute form: the keys in the writer's order per
// kind, the round trip, the reader modes and the load-option bits, the keys
// channels wrote before, and the stored bytes.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/channelrecord.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "storage/fxmlarchive.h"
#include "objects/archivestring.h"
#include "mixer/kpxchannelvalues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

using namespace EngineTest;

namespace
{

// The fixture takes root from DrivenRoot. That base is constructed before the members, so root
// already exists when the mixer is built on it. Each test starts with a fresh root and a mixer
// holding no channel the test added.
struct ChannelAttributesTest : ::testing::Test, DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	// The mixer goes first because it was built on root; stop then ends the root with no mixer of
	// this fixture left on it.
	void TearDown () override
	{
		mixer->release ();
		stop ();
	}
	// Creates a channel, hands it to the mixer and lets the root catch up. The pointer is for use
	// until removeChannel, so tests read what they still need from a channel before removing it.
	// The default config is the bare one; folders come from KPXChannelConfig::forKind.
	KPXChannel* add (int32 kind, const char8* name, const KPXChannelConfig& config = KPXChannelConfig ())
	{
		KPXChannel* channel = KPXChannel::create (kind, name, config);
		mixer->addChannel (channel);
		// Runs the work that adding the channel left pending, so tests look at a settled channel.
		// Without it, checks on the processing side, such as the meter position, could run too
		// early.
		root->resumeAllPending ();
		return channel;
	}
	// Lists the top-level keys by index, which is the order the tests compare. A nested set such
	// as "Volume" counts as one key and its contents are not entered.
	static std::vector<std::string> keysOf (FAttributes& set)
	{
		std::vector<std::string> keys;
		for (int32 i = 0; i < set.countAttributes (); i++)
			if (const char* name = set.getAttributeName (i))
				keys.emplace_back (name);
		return keys;
	}
	static int32 intOf (FAttributes& set, const char8* key)
	{
		// An unlikely start value, so a read that delivers nothing shows up as -12345 and cannot
		// pass for a stored 0 or 1.
		int32 value = -12345;
		set.getInt32 (key, value);
		return value;
	}
	/** A channel with a state of its own in every value the form carries. */
	static void dress (KPXChannel& channel)
	{
		channel.setDisplayName (u"Lead Vox");
		channel.setLinkGroupId ("Vocals");
		// Half gain is well away from the level of a new channel; the reader mode test tells a
		// restored fader from an untouched one by a limit of 0.9.
		channel.getVolumeValue ().setGainSilently (0.5f);
		channel.getSoloValue ().setValue (1);
		channel.getMuteValue ().setValue (1);
		channel.getMonitorModeValue ().setValue (1);
		channel.getParameterValue (KPXChannel::kVuSelectTag)->setValue (1);
		channel.getParameterValue (KPXChannel::kVuRangeTag)->setValue (1);
		channel.setLinkedPanner (true);
	}
};

// Counts rather than just finds, so a comparison with 1 also fails when a key is written twice.
int32 countOf (const std::vector<std::string>& keys, const char8* key)
{
	return static_cast<int32> (std::count (keys.begin (), keys.end (), std::string (key)));
}

// Answers false when either key is missing, so expecting true checks presence as well as order.
// The first occurrence of each key decides.
bool before (const std::vector<std::string>& keys, const char8* a, const char8* b)
{
	auto x = std::find (keys.begin (), keys.end (), std::string (a));
	auto y = std::find (keys.begin (), keys.end (), std::string (b));
	return x != keys.end () && y != keys.end () && x < y;
}

// Compared byte for byte, so the bare carriage returns and the three-space indents matter as much
// as the keys. The fader is stored as its position (24517), not as a gain, and the monitor value
// carries its range of 0 to 2 with it.
constexpr const char* kPinnedExportChannel =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
    "<Channel>\r"
    "   <string name=\"ClassName\" value=\"Export\"/>\r"
    "   <int name=\"NodeFlags\" value=\"8\"/>\r"
    "   <int name=\"NumberClassIDs\" value=\"2\"/>\r"
    "   <list name=\"ClassIDs\" type=\"string\">\r"
    "      <item value=\"AB9705CD467B4D7A946C8860C504F492\"/>\r"
    "      <item value=\"CA1729D088FC4857937F78CC37D45B48\"/>\r"
    "   </list>\r"
    "   <member name=\"Name\">\r"
    "      <string name=\"String\" value=\"Export - Main\" wide=\"true\"/>\r"
    "   </member>\r"
    "   <int name=\"Type\" value=\"0\"/>\r"
    "   <int name=\"InputPhase\" value=\"0\"/>\r"
    "   <member name=\"Volume\">\r"
    "      <float name=\"Value\" value=\"24517\"/>\r"
    "      <float name=\"AnchorValue\" value=\"0\"/>\r"
    "   </member>\r"
    "   <int name=\"VUSelect\" value=\"1\"/>\r"
    "   <int name=\"VURange\" value=\"0\"/>\r"
    "   <member name=\"Monitor\">\r"
    "      <int name=\"Value\" value=\"0\"/>\r"
    "      <int name=\"Min\" value=\"0\"/>\r"
    "      <int name=\"Max\" value=\"2\"/>\r"
    "   </member>\r"
    "   <member name=\"InputBusValue\">\r"
    "      <int name=\"Value\" value=\"0\"/>\r"
    "   </member>\r"
    "   <member name=\"OutputBusValue\">\r"
    "      <int name=\"Value\" value=\"0\"/>\r"
    "   </member>\r"
    "   <int name=\"FreezePosition\" value=\"0\"/>\r"
    "   <int name=\"Listen Mode\" value=\"0\"/>\r"
    "   <int name=\"LinkedPanner\" value=\"0\"/>\r"
    "   <string name=\"IDString\" value=\"Export\"/>\r"
    "</Channel>\r";

} // namespace

// Stores a new channel of each listed kind and checks the key order, then which optional keys are
// there. Other keys may stand between the expected ones: "FreezePosition" in the pinned XML lies
// between "OutputBusValue" and "Listen Mode" and is not in the list here.
TEST_F (ChannelAttributesTest, EveryKindWritesItsKeysInTheWritersOrder)
{
	// Keys always written, in order; then per kind what its folders and
	// devices add, and what only the own-output-bus kinds write.
	const char8* always[] = {"Name", "Type", "InputPhase", "Volume", "VUSelect", "VURange", "Monitor", "InputBusValue",
	                         "OutputBusValue", "Listen Mode", "LinkedPanner", "IDString"};
	// The flags say which optional keys a kind must write: an audio channel has inserts and sends
	// but no "OutputBus", an input channel has inserts and "OutputBus" but no sends, an export
	// channel has none of the three.
	struct Case
	{
		int32 kind;
		bool inserts;
		bool sends;
		bool outputBus;
	} cases[] = {
	    {KPXChannel::kAudioChannel, true, true, false},  {KPXChannel::kGroupChannel, true, true, false},
	    {KPXChannel::kEffectChannel, true, false, false}, {KPXChannel::kInputChannel, true, false, true},
	    {KPXChannel::kOutputChannel, true, false, true},  {KPXChannel::kExportChannel, false, false, false},
	};
	for (const Case& c : cases)
	{
		KPXChannel* channel = add (c.kind, "Ch", KPXChannelConfig::forKind (c.kind));
		if (c.outputBus)
		{
			// adoptPtr takes over the reference that new made and gives it up at the end of this
			// block, so the test itself no longer holds the bus when the channel is stored.
			auto bus = adoptPtr (new KpxOpBus ("Own", KpxBusType::kPlain));
			channel->setOutputBus (bus.get ());
		}
		FAttributes set;
		EXPECT_TRUE (channel->storeAttributes (set));
		const std::vector<std::string> keys = keysOf (set);
		// Checking neighbours is enough, since order carries over: 12 keys give 11 pairs, and
		// together they fix the whole sequence. The i + 1 bound keeps the last pair inside the
		// array.
		for (size_t i = 0; i + 1 < std::size (always); i++)
			EXPECT_TRUE (before (keys, always[i], always[i + 1])) << c.kind << ": " << always[i] << " before " << always[i + 1];
		EXPECT_EQ (intOf (set, "Type"), c.kind);
		EXPECT_EQ (countOf (keys, "InsertFolder"), c.inserts ? 1 : 0) << c.kind;
		EXPECT_EQ (countOf (keys, "SendFolder"), c.sends ? 1 : 0) << c.kind;
		EXPECT_EQ (countOf (keys, "OutputBus"), c.outputBus ? 1 : 0) << c.kind;
		EXPECT_EQ (countOf (keys, "DeviceNode Name"), 0) << "the name is the \"Name\" set";
		EXPECT_EQ (countOf (keys, "Solo"), 0) << "written only while soloed";
		// No link group was set on this channel. A channel prepared by dress does write the key,
		// as the restore test shows.
		EXPECT_EQ (countOf (keys, "GroupName"), 0);
		if (c.inserts)
		{
			EXPECT_TRUE (before (keys, "Volume", "InsertFolder"));
		}
		if (c.sends)
		{
			EXPECT_TRUE (before (keys, "InsertFolder", "SendFolder") && before (keys, "SendFolder", "VUSelect"));
		}
		// Frees the name "Ch" for the next kind, as the mixer keeps names unique.
		mixer->removeChannel (channel);
	}
}

// Stores a dressed channel, loads the set into a new one of the same kind, compares the values and
// stores again. A value that the writer and reader treat differently fails here.
TEST_F (ChannelAttributesTest, AFullRestoreGivesBackEveryValue)
{
	for (int32 kind : {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kEffectChannel})
	{
		KPXChannel* source = add (kind, "Source", KPXChannelConfig::forKind (kind));
		dress (*source);
		source->getParameterValue (KPXChannel::kSoloDefeatTag)->setValue (1);
		// Overrides the 1 that dress set, so that the restored meter point can be checked against
		// kInputMeter further down.
		source->getParameterValue (KPXChannel::kVuSelectTag)->setValue (0);
		FAttributes set;
		source->storeAttributes (set);
		EXPECT_EQ (intOf (set, "Solo"), 1);
		// 0x9 is 0x1 | 0x8, two flags in one number. The own mute is stored here beside the solo
		// state, so it can be told apart and restored while the channel is soloed.
		EXPECT_EQ (intOf (set, "SoloFlag"), 0x9) << "own mute and solo defeat";
		String group;
		EXPECT_TRUE (set.getString ("GroupName", group));
		// The identity is free again (the mixer keeps names unique).
		const float gain = source->getVolumeValue ().getGain ();
		// Has to happen before the load: the target takes over the identity "Source", which would
		// still be taken if this channel were in the mixer.
		mixer->removeChannel (source);

		KPXChannel* target = add (kind, "Target", KPXChannelConfig::forKind (kind));
		EXPECT_TRUE (target->loadAttributes (set));
		EXPECT_EQ (String (target->getDisplayName ()), String ("Lead Vox")) << kind;
		EXPECT_STREQ (target->getName (), "Source") << "the identity";
		EXPECT_STREQ (target->getLinkGroupId ().text8 (), "Vocals");
		EXPECT_FLOAT_EQ (target->getVolumeValue ().getGain (), gain);
		EXPECT_EQ (target->getSoloValue ().getValue (), 1);
		EXPECT_EQ (target->getMuteValue ().getValue (), 1) << "the own mute comes back";
		EXPECT_EQ (target->getParameterValue (KPXChannel::kSoloDefeatTag)->getValue (), 1);
		EXPECT_EQ (target->getMonitorModeValue ().getValue (), 1);
		// The monitor parameter must follow the monitor mode value, so both are read after the
		// load.
		EXPECT_EQ (target->getParameterValue (KPXChannel::kMonitorTag)->getValue (), 1);
		EXPECT_EQ (target->getParameterValue (KPXChannel::kVuRangeTag)->getValue (), 1);
		// ASSERT ends the test here, because the next check dereferences the process channel.
		ASSERT_TRUE (target->getProcessChannel ());
		EXPECT_EQ (target->getProcessChannel ()->getMeterPosition (), KpxProcessChannel::kInputMeter)
		    << "the stored meter point meters again";
		EXPECT_TRUE (target->isLinkedPanner ());
		// The second store writes what the first did.
		FAttributes again;
		target->storeAttributes (again);
		// Compares keys, not values. Since "Solo" and "GroupName" are written depending on state,
		// a target that failed to take over either would store a shorter list.
		EXPECT_EQ (keysOf (again), keysOf (set)) << kind;
		mixer->removeChannel (target);
	}
}

// Loads one stored set into a fresh channel per case and checks which groups of values arrived.
// What a mode or option leaves out must keep the target's own state, while the load still reports
// success.
TEST_F (ChannelAttributesTest, ReaderModesAndLoadOptionsReadWhatTheyMay)
{
	KPXChannel* source = add (KPXChannel::kAudioChannel, "Source", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	dress (*source);
	FAttributes set;
	source->storeAttributes (set);
	mixer->removeChannel (source);
	// One row per mode and option pair. The flags name groups that are read or skipped together;
	// the identity also depends on kLoadKeepIdentity and is worked out in the loop.
	struct Case
	{
		int32 mode;
		int32 options;
		bool name;   ///< name, identity and solo
		bool volume; ///< input filter and fader
		bool meters; ///< meter point and range, monitoring
	} cases[] = {
	    {KPXChannel::kFullRestore, 0, true, true, true},
	    {KPXChannel::kFullRestore, KPXChannel::kLoadKeepIdentity, true, true, true},
	    {KPXChannel::kDeviceRestore, 0, false, true, true},
	    {KPXChannel::kDeviceBuses, 0, false, true, true},
	    {KPXChannel::kTrackSettings, 0, false, true, true},
	    {KPXChannel::kTrackSettings, KPXChannel::kLoadProcessingOnly, false, false, false},
	};
	for (const Case& c : cases)
	{
		KPXChannel* target = add (KPXChannel::kAudioChannel, "Target", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		// Differs from both the stored "Lead Vox" and the created "Target", so a display name that
		// was not read stays recognisable.
		target->setDisplayName (u"Kept");
		// The load options are static and hold for every channel, not just this target. The former
		// value is put back right after the load, or the next case and later tests would read
		// under this one's bits.
		const int32 old = KPXChannel::setLoadOptions (c.options);
		EXPECT_TRUE (target->loadAttributesMode (set, c.mode));
		KPXChannel::setLoadOptions (old);
		const std::string what = "mode " + std::to_string (c.mode) + " options " + std::to_string (c.options);
		EXPECT_EQ (String (target->getDisplayName ()) == String ("Lead Vox"), c.name) << what;
		const bool keptIdentity = (c.options & KPXChannel::kLoadKeepIdentity) != 0;
		// The stored identity needs both conditions. A full restore with option 0 gives "Source";
		// with kLoadKeepIdentity the display name still changes but the identity stays "Target";
		// the device modes keep "Target" because they read no name.
		EXPECT_EQ (std::string (target->getName ()), c.name && !keptIdentity ? "Source" : "Target") << what;
		EXPECT_EQ (target->getSoloValue ().getValue (), c.name ? 1 : 0) << what;
		// The stored gain is about 0.5, so a value below 0.9 means the fader was read.
		EXPECT_EQ (target->getVolumeValue ().getGain () < 0.9f, c.volume) << what;
		EXPECT_EQ (target->getMonitorModeValue ().getValue (), c.meters ? 1 : 0) << what;
		// Panner linking follows none of the three flags: it is read in each mode here and left
		// out just for kLoadProcessingOnly.
		EXPECT_EQ (target->isLinkedPanner (), !(c.options & KPXChannel::kLoadProcessingOnly)) << what;
		mixer->removeChannel (target);
	}
}

// Loads two sets into the same channel, first one with older keys, then one with values the
// channel must not take over. The second part builds on the state the first one leaves.
TEST_F (ChannelAttributesTest, OlderKeysAndOddValuesReadSoundly)
{
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig::forKind (KPXChannel::kGroupChannel));
	// The form channels wrote before: the display name as "DeviceNode Name",
	// the stages under their older keys.
	FAttributes older;
	older.setText16 ("DeviceNode Name", u"Drums");
	older.setString ("IDString", ConstString ("Group 7"));
	// An empty set will do, since the test asks just whether the stage comes back under its new
	// key. Passing true hands the set over, so nothing here releases it.
	older.setObject ("EqualizerStage", new FAttributes, true);
	older.setInt ("LinkedPanner", 1);
	EXPECT_TRUE (channel->loadAttributes (older));
	EXPECT_EQ (String (channel->getDisplayName ()), String ("Drums"));
	EXPECT_STREQ (channel->getName (), "Group 7");
	EXPECT_TRUE (channel->isLinkedPanner ());
	FAttributes written;
	channel->storeAttributes (written);
	EXPECT_NE (written.getSubAttributes ("EQ"), nullptr) << "the settings kept under the new key";
	EXPECT_EQ (written.getSubAttributes ("EqualizerStage"), nullptr);

	// Monitoring through the device (2) is not kept; listening needs a mixer
	// that offers it (this edition has no control room); an absent
	// "LinkedPanner" unlinks; a bus choice naming no bus keeps the current.
	FAttributes odd;
	auto monitor = adoptPtr (new FAttributes);
	monitor->setInt ("Value", 2);
	monitor->setInt ("Max", 1000);
	// detach gives up the local hold as the set passes to its new owner; keeping both would
	// release it twice.
	odd.setObject ("Monitor", monitor.detach (), true);
	odd.setInt ("Listen Mode", 1);
	auto bus = adoptPtr (new FAttributes);
	bus->setInt ("Value", 987654);
	odd.setObject ("OutputBusValue", bus.detach (), true);
	// Taken before the load, as the check is that the choice stays the same, whatever it is.
	const int32 chosen = channel->getOutputBusValue ().getValue ();
	// Values that cannot be used are dropped one by one; they do not make the load fail.
	EXPECT_TRUE (channel->loadAttributes (odd));
	EXPECT_EQ (channel->getMonitorModeValue ().getValue (), 0);
	// The stored "Max" of 1000 must not widen the range of the value.
	EXPECT_EQ (channel->getMonitorModeValue ().getMax (), 2);
	EXPECT_EQ (channel->getParameterValue (KPXChannel::kMonitorTag)->getValue (), 0);
	EXPECT_EQ (channel->getListenValue ().getValue (), 0);
	// The first load linked the panners, so false here proves that the missing key resets the
	// state and does not merely leave it alone.
	EXPECT_FALSE (channel->isLinkedPanner ());
	EXPECT_EQ (channel->getOutputBusValue ().getValue (), chosen);
}

TEST_F (ChannelAttributesTest, TheStoredBytesOfAnExportChannelStay)
{
	// The XML form of a plain channel, pinned: a change of a key, its type
	// or its order shows here.
	KPXChannel* channel = add (KPXChannel::kExportChannel, "Export", KPXChannelConfig ());
	// Unlike the identity "Export", so the pinned text shows which goes where: the display name
	// into the "Name" member, the identity into "ClassName" and "IDString".
	channel->setDisplayName (u"Export - Main");
	FAttributes set;
	channel->storeAttributes (set);
	FMemoryStream stream;
	// The archive is a temporary that ends with this statement, so writing is over before the
	// stream's bytes are taken.
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Channel", set);
	// Built with an explicit length, as the stream's data need not end in a zero byte.
	const std::string text (reinterpret_cast<const char*> (stream.getData ()), static_cast<size_t> (stream.getSize ()));
	EXPECT_EQ (text, std::string (kPinnedExportChannel)) << text;
}

//------------------------------------------------------------------------
// The binary channel record
//------------------------------------------------------------------------

namespace
{

using EngineTest::RecordParts;
using EngineTest::writeRecord;

/** Reads the record; answers the result and whether the stream stands at
 * what follows it. */
std::pair<bool, bool> readRecord (KPXChannel& channel, std::vector<uint8> bytes, int32 mode)
{
	// The stream runs over this function's own copy of the bytes, so the caller's record stays as
	// it was and can be read again or compared.
	FMemoryStream stream (bytes.data (), static_cast<int64> (bytes.size ()));
	// Has to be set before anything is read, since the records are laid out big-endian and the
	// trailing word is read through the same stream.
	stream.byteOrder = kBigEndian;
	FSimpleArchive archive (&stream, false);
	const bool result = channel.loadBinary (archive, mode);
	int32 marker = 0;
	// The marker is the word that follows the record. Reading it correctly proves that loadBinary
	// left the stream exactly at the end of the block, even when the load itself failed.
	return {result, stream.readInt32 (marker) && marker == 0x7E57AB1E};
}

} // namespace

// Reads the same parts stored under six versions. The common values must arrive from each, while
// the panner link and the identity appear from the version that introduced them.
TEST_F (ChannelAttributesTest, BinaryRecordsOfEveryVersionReadTheirParts)
{
	// Version 0x60000007 is the one between the two steps: it carries the panner link but no
	// identity, so the channel stays "Audio".
	struct Case
	{
		int32 version;
		bool linked;   ///< from 0x60000007
		bool identity; ///< after 0x60000007
	} cases[] = {
	    {0x60000000, false, false}, {0x60000002, false, false}, {0x60000006, false, false},
	    {0x60000007, true, false},  {0x60000008, true, true},   {0x60000009, true, true},
	};
	for (const Case& c : cases)
	{
		KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		RecordParts parts;
		parts.version = c.version;
		const auto [read, after] = readRecord (*channel, writeRecord (parts), KPXChannel::kFullRestore);
		EXPECT_TRUE (read) << std::hex << c.version;
		EXPECT_TRUE (after) << "the stream stands after the block";
		EXPECT_EQ (String (channel->getDisplayName ()), String ("Stored"));
		EXPECT_STREQ (channel->getLinkGroupId ().text8 (), "Drums");
		// getFloat gives the stored fader position, not the gain that other tests read with
		// getGain.
		EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 16000.f);
		EXPECT_EQ (channel->getSoloValue ().getValue (), 1);
		EXPECT_EQ (channel->getMuteValue ().getValue (), 1) << "the own mute";
		EXPECT_EQ (channel->getMonitorModeValue ().getValue (), 1);
		EXPECT_EQ (channel->isLinkedPanner (), c.linked) << std::hex << c.version;
		EXPECT_EQ (std::string (channel->getName ()) == "Stored 1", c.identity) << std::hex << c.version;
		mixer->removeChannel (channel);
	}
}

// Uses one channel for four records in a row, so the order counts: each check relies on what the
// earlier reads left behind.
TEST_F (ChannelAttributesTest, BinaryRecordModesAndBoundsKeepWhatWasRead)
{
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	// Mode 2 reads no name, solo or identity.
	RecordParts parts;
	auto [read, after] = readRecord (*channel, writeRecord (parts), KPXChannel::kDeviceBuses);
	EXPECT_TRUE (read && after);
	EXPECT_EQ (String (channel->getDisplayName ()), String ("Audio"));
	EXPECT_EQ (channel->getSoloValue ().getValue (), 0);
	EXPECT_STREQ (channel->getName (), "Audio");
	EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 16000.f);

	// A block stored shorter than its parts: what came before the cut is
	// kept, the record fails, the stream stands at the stored end.
	parts.volume = 9000.f;
	// The first read left the monitor mode at 1. Storing 0 now makes the difference visible: had
	// the reader gone past the cut, the mode would be 0.
	parts.monitor = 0;
	parts.sizeSlack = -50;
	std::vector<uint8> cut = writeRecord (parts);
	std::tie (read, after) = readRecord (*channel, cut, KPXChannel::kFullRestore);
	EXPECT_FALSE (read);
	// A failed read is not rolled back: the new fader position stays although the call answered
	// false.
	EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 9000.f);
	EXPECT_EQ (channel->getMonitorModeValue ().getValue (), 1) << "past the cut: not read";

	// A block size past the stream's end is capped to it.
	parts.sizeSlack = 1 << 30;
	std::vector<uint8> huge = writeRecord (parts);
	// Removes the four bytes of the trailing marker, so the capped block ends where its parts do.
	// With no marker left, the second answer says nothing here and is not checked.
	huge.resize (huge.size () - 4); // nothing follows
	std::tie (read, after) = readRecord (*channel, huge, KPXChannel::kFullRestore);
	EXPECT_TRUE (read);

	// An older record's version fails outside mode 0.
	parts = RecordParts ();
	// Set on fresh parts, so the oversized block size is gone and the version is the one thing
	// that differs from a record that reads.
	parts.version = 0x54320001;
	EXPECT_FALSE (readRecord (*channel, writeRecord (parts), KPXChannel::kDeviceRestore).first);
}

// Reads bytes kept in the test itself, so a reader and a test writer that change together cannot
// hide a break with stored records.
TEST_F (ChannelAttributesTest, AStoredBinaryRecordStillReads)
{
	// A 0x60000009 record (big-endian), pinned: "Stored", group "Drums", the
	// fader at 16000, soloed with its own mute, monitoring, linked panners,
	// identity "Stored 1"; then a word that follows the record. The fader's
	// dB figure after its position (-12.42973, the shortest that names the
	// position) is skipped by the reader.
	const std::vector<uint8> pinned = {
	    0x00, 0x00, 0x00, 0x07, 0x53, 0x74, 0x6F, 0x72, 0x65, 0x64, 0x00, 0x60,
	    0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x77, 0x00, 0x00, 0x00, 0x06, 0x44,
	    0x72, 0x75, 0x6D, 0x73, 0x00, 0x00, 0x00, 0x46, 0x7F, 0xFE, 0x00, 0x00,
	    0x00, 0x00, 0x00, 0x46, 0x7A, 0x00, 0x00, 0xC0, 0x28, 0xDC, 0x05, 0x92,
	    0x10, 0x38, 0x5C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
	    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
	    0x01, 0x00, 0x00, 0x00, 0x09, 0x53, 0x74, 0x6F, 0x72, 0x65, 0x64, 0x20,
	    0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x57, 0xAB, 0x1E,
	};
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
	const auto [read, after] = readRecord (*channel, pinned, KPXChannel::kFullRestore);
	EXPECT_TRUE (read && after);
	EXPECT_EQ (String (channel->getDisplayName ()), String ("Stored"));
	EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 16000.f);
	EXPECT_EQ (channel->getSoloValue ().getValue (), 1);
	EXPECT_EQ (channel->getMuteValue ().getValue (), 1);
	EXPECT_EQ (channel->getMonitorModeValue ().getValue (), 1);
	EXPECT_TRUE (channel->isLinkedPanner ());
	EXPECT_STREQ (channel->getName (), "Stored 1");
	// Ties the default RecordParts to the pinned bytes. The other binary tests build their records
	// with writeRecord, so they stand for the stored layout as long as this holds.
	EXPECT_EQ (writeRecord (RecordParts ()), pinned) << "the test's writer lays out what was pinned";
}
