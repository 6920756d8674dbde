/*
 * Checks how a channel loads older binary records, and how it picks the stored bus arrangement out
 * of a newer one. LegacyRecordBytes and currentRecord build streams in memory that end in a known
 * trailer word, so a test can tell whether the reader consumed exactly the record's bytes.
 * LegacyRecordTest sets up a mixer with one effect channel and one audio channel, and its read
 * helper feeds a record to the audio channel. LegacyFactory stands in for plug-in creation while
 * it is alive, and LegacyApplication gathers the warnings a load raises. The tests then inspect
 * values, sends, inserts, routing and stream position.
 */
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxslotdevice.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "mixer/testsupport/slottestdevice.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using EngineTest::DrivenRoot;
using EngineTest::genericArrangement;
using EngineTest::SlotTestDevice;

namespace
{

// Written after the last field of a record. A reader that takes too few or too many bytes does not
// find this word next.
constexpr int32 kLegacyTrailer = 0x7EADBEEF;

/** An older channel record as the older engine wrote it. */
struct LegacyRecordBytes
{
	// One stored insert. The defaults describe an insert that is on, has no state bytes and has no
	// extension block.
	struct Insert
	{
		int32 slot = 0;
		std::string identifier;
		int16 on = 1;
		std::vector<uint8> state;
		bool extension = false;
		// At -1 the real size of state is written. Zero or more is written in its place, while the
		// bytes that follow stay the same.
		int32 sizeOverride = -1; ///< a stored state size that differs from the bytes
	};
	int32 version = 0x50000000;
	const char8* name = "Legacy";
	float volume = 0.75f;
	int32 pan[2] = {8191, 24575};
	int32 solo = 1;
	int32 mode = 0x9;
	int32 sendState = 0;
	std::vector<std::array<int32, 4>> sends; ///< on, level, pre, destination
	int32 bands = 2;
	std::array<int32, 2> compressor {3, 4};
	std::vector<Insert> inserts;
	int32 insertState = 1;

	// Field order and widths here are the format under test, so a change in either shifts
	// everything behind it. The stream comes back rewound to its start.
	IPtr<FMemoryStream> write () const
	{
		auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		FSimpleArchive archive (stream.get (), true);
		stream->writeInt32 (version);
		writeStringToArchive (ConstString (name), archive);
		KPXVolumeValue level;
		// The volume goes through KPXVolumeValue's own store, so the test does not have to repeat
		// that encoding.
		level.setFloat (volume);
		level.store (archive);
		stream->writeInt32 (pan[0]);
		stream->writeInt32 (pan[1]);
		stream->writeInt32 (solo);
		stream->writeInt32 (mode);
		// The send count comes first, then one state word shared by all sends, and then four words
		// per send.
		stream->writeInt32 (static_cast<int32> (sends.size ()));
		stream->writeInt32 (sendState);
		for (const auto& send : sends)
			for (int32 word : send)
				stream->writeInt32 (word);
		stream->writeInt32 (bands);
		stream->writeInt32 (0);
		// A band takes seven fields: three words, a float, a word and two floats. With bands at 0
		// the loop adds nothing, and the compressor words follow the two header words directly.
		for (int32 b = 0; b < bands; b++)
		{
			for (int32 word : {1, 2, 6})
				stream->writeInt32 (word);
			stream->writeFloat (1000.f);
			stream->writeInt32 (3);
			stream->writeFloat (0.f);
			stream->writeFloat (0.f);
		}
		stream->writeInt32 (compressor[0]);
		stream->writeInt32 (compressor[1]);
		stream->writeInt32 (static_cast<int32> (inserts.size ()));
		for (const Insert& insert : inserts)
		{
			stream->writeInt32 (insert.slot);
			// The length includes the terminating zero, which marks the end of the identifier
			// because no length is stored with it.
			stream->writeRaw (insert.identifier.c_str (), static_cast<int32> (insert.identifier.size () + 1));
			stream->writeInt16 (0);
			stream->writeInt16 (0);
			stream->writeInt16 (insert.on);
			stream->writeInt32 (insert.sizeOverride >= 0 ? insert.sizeOverride : static_cast<int32> (insert.state.size ()));
			if (!insert.state.empty ())
				stream->writeRaw (insert.state.data (), static_cast<int32> (insert.state.size ()));
			// The extension is a marker word, a zero and 120 filler bytes. The reader has to step
			// over all of it to reach the next insert.
			if (insert.extension)
			{
				stream->writeInt32 (0x49734D69);
				stream->writeInt32 (0);
				std::vector<uint8> skipped (120, 0xEE);
				stream->writeRaw (skipped.data (), 120);
			}
		}
		// The comparison is strict: 0x54320000 still ends after the inserts, and 0x54320001 is the
		// first version with this part.
		if (version > 0x54320000)
		{
			// A nested stream object stands before insertState, so a reader must get past the
			// whole object before it can find the bypass word.
			auto block = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			block->writeInt32 (42);
			archive.writeObject (block.get ());
			stream->writeInt32 (insertState);
			stream->writeInt16 (0);
			for (int32 i = 0; i < 3; i++)
				stream->writeInt32 (0);
		}
		stream->writeInt32 (kLegacyTrailer);
		stream->seek (0, 0);
		return stream;
	}
};


/** The factory knows identifiers starting "51": the plug-in is named by the
 * rest of the text. Every identifier asked for is recorded. */
struct LegacyFactory
{
	// Static because make is installed as a plain function pointer and has no instance to record
	// into. The constructor clears it, so entries from an earlier factory do not carry over.
	static inline std::vector<std::string> asked;
	static PDeviceNode* make (const char8* identifier, int32, String& name)
	{
		asked.push_back (identifier);
		// The name is set before the identifier is judged, so a refused plug-in still has one:
		// "3xMissing" gives "Missing", which the warning text then shows.
		name.assign (identifier + 2);
		if (std::string (identifier).rfind ("51", 0) != 0)
			return nullptr;
		return new SlotTestDevice;
	}
	// This initializer both installs make and keeps the factory that was there before. The
	// destructor puts that one back, so the replacement lasts as long as the object.
	KpxSlotPluginFactory before = setKpxSlotPluginFactory (&LegacyFactory::make);
	LegacyFactory () { asked.clear (); }
	~LegacyFactory () { setKpxSlotPluginFactory (before); }
};

struct LegacyApplication : UApplication
{
	LegacyApplication () : UApplication (1, "Legacy Test") { setCollectWarnings (true); }
};

/** A mixer with an effect channel (its return bus the first of the effect
 * returns) and an audio channel that reads the records. */
struct LegacyRecordTest : ::testing::Test, DrivenRoot
{
	// The DrivenRoot base is constructed before the members, so root is ready to be passed here.
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	KPXChannel* fx = nullptr;
	KPXChannel* channel = nullptr;

	void SetUp () override
	{
		// The effect channel and its bus come first, and the same bus is both the channel's input
		// and an entry in the mixer's collection. That lets a send reference with index 0 resolve
		// to fx's input bus.
		fx = KPXChannel::create (KPXChannel::kEffectChannel, "FX 1", KPXChannelConfig ());
		mixer->addChannel (fx);
		auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("FX 1", KpxBusType::kEffectReturn));
		bus->applyArrangements (genericArrangement (2), genericArrangement (2));
		fx->replaceInputBus (bus.get ());
		mixer->getBusCollection ().addBus (bus.get ());
		channel = KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig::forKind (KPXChannel::kAudioChannel));
		mixer->addChannel (channel);
		root->resumeAllPending ();
	}
	void TearDown () override
	{
		// The mixer was built on root, so it is released before the driven root stops.
		mixer->release ();
		stop ();
	}
	/** Reads the record; true when it loaded and the trailer comes next. */
	bool read (const LegacyRecordBytes& record, bool* loaded = nullptr)
	{
		auto stream = record.write ();
		FSimpleArchive archive (stream.get (), false);
		// The result of the load leaves through loaded, while the return value depends on the
		// trailer alone. A test can therefore check success and stream position separately.
		const bool result = channel->loadChannelRecord (archive);
		if (loaded)
			*loaded = result;
		int32 trailer = 0;
		return stream->readInt32 (trailer) && trailer == kLegacyTrailer;
	}
	ASlot* send (int32 i) { return channel->getSendFolder ()->getSlot (i); }
	ASlot* insert (int32 i) { return channel->getInsertFolder ()->getSlot (i); }
};

} // namespace

TEST_F (LegacyRecordTest, ChannelValuesAndSendsWithTheirRouting)
{
	// The checks below index sends 0 to 2, so at least three slots must exist.
	ASSERT_TRUE (channel->getSendFolder () && channel->getSendFolder ()->count () >= 3);
	LegacyRecordBytes record;
	// The destination holds 16 in its top byte and an index below it. Index 0 names the one effect
	// return set up here, index 5 has no bus, and -1 is no destination.
	record.sends = {{1, 32767, 1, (16 << 24) | 0}, {1, 16384, 0, (16 << 24) | 5}, {0, 0, 0, -1}};
	bool loaded = false;
	ASSERT_TRUE (read (record, &loaded));
	EXPECT_TRUE (loaded);
	EXPECT_EQ (String (channel->getDisplayName ()), String ("Legacy"));
	EXPECT_FLOAT_EQ (channel->getVolumeValue ().getFloat (), 0.75f);
	EXPECT_EQ (channel->getSoloValue ().getValue (), 1);
	// The stored mode is 9, bits 1 and 8. The expected flags also contain bit 4, so they are not
	// simply the stored word.
	EXPECT_EQ (channel->getLegacyStateFlags (), 1 | 4 | 8);
	EXPECT_EQ (channel->getLegacyCompressorSetting (0), 3);
	EXPECT_EQ (channel->getLegacyCompressorSetting (1), 4);
	EXPECT_TRUE (send (0)->isOn ());
	EXPECT_FLOAT_EQ (send (0)->getLevel (), 1.f);
	// 16384 / 32767 is about 0.500015, hence the tolerance; 32767 is full level, exactly 1.
	EXPECT_NEAR (send (1)->getLevel (), 0.5f, 1e-4);
	EXPECT_EQ (send (0)->getValueByPath ("prePost")->getValue (), 1);
	EXPECT_EQ (send (1)->getValueByPath ("prePost")->getValue (), 0);
	// Loading keeps the references as stored, even for the send whose bus does not exist. They are
	// resolved in the processing update below.
	EXPECT_EQ (channel->getLegacySendReference (0), (16 << 24) | 0);
	EXPECT_EQ (channel->getLegacySendReference (2), -1);
	EXPECT_TRUE (channel->isLegacyRoutingPending ());

	// The first processing update routes the sends: one whose bus is gone is
	// switched off.
	channel->updateProcessing ();
	root->resumeAllPending ();
	EXPECT_FALSE (channel->isLegacyRoutingPending ());
	EXPECT_EQ (channel->getSendTarget (0), fx->getInputBus ());
	EXPECT_TRUE (send (0)->isOn ());
	EXPECT_FALSE (send (1)->isOn ());
	EXPECT_EQ (channel->getSendTarget (1), nullptr);
}

TEST_F (LegacyRecordTest, CountsAndVersionsKeepTheStreamInStep)
{
	struct Case
	{
		const char* what;
		int32 version;
		int32 sends;
		int32 bands;
		bool additions;
	} cases[] = {
	    {"eight sends", 0x50000000, 8, 2, false},
	    {"ten sends: two read and dropped", 0x50000000, 10, 2, false},
	    {"no equaliser bands", 0x50000000, 1, 0, false},
	    {"the last version without additions", 0x54320000, 2, 2, false},
	    {"the first with them", 0x54320001, 2, 2, true},
	};
	// All cases load into the same channel, so whatever a case checks must be set by its own
	// record or reset beforehand.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		LegacyRecordBytes record;
		record.version = c.version;
		record.bands = c.bands;
		for (int32 i = 0; i < c.sends; i++)
			record.sends.push_back ({1, 100 + i, 0, -1});
		record.insertState = 1;
		// Cleared before each load, so a bypass seen afterwards must come from this record and not
		// from the previous case.
		channel->getInsertFolder ()->setBypassed (false);
		bool loaded = false;
		EXPECT_TRUE (read (record, &loaded));
		EXPECT_TRUE (loaded);
		EXPECT_EQ (channel->getLegacyCompressorSetting (0), 3);
		// Send i is stored as 100 + i. With eight or ten sends the last usable slot, 7, must read
		// 107 / 32767; with fewer, slot 0 must read 100 / 32767.
		EXPECT_NEAR (send (7 < c.sends ? 7 : 0)->getLevel (), (100.f + (7 < c.sends ? 7 : 0)) / 32767.f, 1e-6);
		// The inserts' stored bypass comes only with the additions (no
		// slot can be bypassed, so it stands as read).
		EXPECT_EQ (channel->getInsertFolder ()->isBypassed (), c.additions);
	}
	// A current record is not read here.
	LegacyRecordBytes current;
	current.version = 0x60000000;
	// Starts as true, so the false expected below has to come from the load itself.
	bool loaded = true;
	read (current, &loaded);
	EXPECT_FALSE (loaded);
}

TEST_F (LegacyRecordTest, InsertsLoadTheirPluginsOrWarn)
{
	LegacyFactory factory;
	LegacyApplication application;
	LegacyRecordBytes record;
	// Inserts that cannot be loaded sit between ones that can. Their state and extension bytes
	// must still be consumed, or "51Quiet" and the trailer would be misread.
	record.inserts = {
	    {0, "52Gain", 1, {1, 2, 3}, true},     // the second kind, looked up as "51"
	    {1, "3xMissing", 1, {9, 9}, false},     // unknown: a warning, the slot empty
	    {99, "51Far", 1, {7}, false},           // no such slot: nothing loaded
	    {-1, "51Below", 1, {}, true},           // nor here
	    {2, "51Quiet", 0, {5, 6}, false},       // loaded, left off
	};
	ASSERT_TRUE (read (record));
	// The identifiers for slots 99 and -1 are absent, which shows that the slot is checked before
	// the factory is asked.
	EXPECT_EQ (LegacyFactory::asked, (std::vector<std::string> {"51Gain", "3xMissing", "51Quiet"}));
	auto* gain = dynamic_cast<SlotTestDevice*> (insert (0)->getSlotDevice ());
	ASSERT_NE (gain, nullptr);
	EXPECT_EQ (gain->state, (std::vector<uint8> {1, 2, 3}));
	EXPECT_TRUE (insert (0)->isOn ());
	EXPECT_TRUE (insert (1)->isEmpty ());
	auto* quiet = dynamic_cast<SlotTestDevice*> (insert (2)->getSlotDevice ());
	ASSERT_NE (quiet, nullptr);
	EXPECT_EQ (quiet->state, (std::vector<uint8> {5, 6}));
	EXPECT_FALSE (insert (2)->isOn ());
	EXPECT_TRUE (channel->getInsertFolder ()->isActive ());
	// The missing plug-in is in slot 1, and the text counts from one, so it says "Insert 2". The
	// two inserts without a slot raise no warning.
	ASSERT_EQ (application.countWarnings (), 1);
	EXPECT_EQ (String (application.getWarning (0)),
	           String ("The plug-in \"Missing\" could not be found for Insert 2 Channel \"Legacy\"!"));

	// A state size past the stream's end is capped: the read ends there.
	LegacyRecordBytes cut;
	// The claimed size is close to the int32 maximum, but one state byte and the four trailer
	// bytes are all that remain, so the state ends up with 5 bytes.
	cut.inserts = {{0, "51Gain", 1, {1}, false, 0x7FFFFFF0}};
	EXPECT_FALSE (read (cut)) << "the state took the rest";
	auto* capped = dynamic_cast<SlotTestDevice*> (insert (0)->getSlotDevice ());
	ASSERT_NE (capped, nullptr);
	EXPECT_EQ (capped->state.size (), 5u) << "its byte and the trailer";
}

namespace
{
/** A current channel record up to its stored input bus, as the engine
 * writes it: the name, the version, then a sized block with the group name
 * and the bus flag (and the bus). The block size can be given. */
IPtr<FMemoryStream> currentRecord (int32 version, int16 hasBus, int32 speakers, int32 sizeOverride = -1)
{
	// The block is built in a stream of its own because its size has to be written ahead of its
	// contents.
	auto block = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FSimpleArchive archive (block.get (), true);
		writeStringToArchive (ConstString ("Group"), archive);
		block->writeInt16 (hasBus);
		if (hasBus)
		{
			block->writeInt32 (77);
			block->writeInt32 (KpxBusType::kPlain);
			ASpeakerArrangement shape = genericArrangement (speakers);
			shape.store (archive);
			shape.store (archive);
			writeStringToArchive (ConstString ("Stored"), archive);
			block->writeInt8 (-1);
			block->writeInt32 (0);
		}
		// The reader has no use for this word, so it reaches the trailer only by skipping to the
		// end of the block by its stored size.
		block->writeInt32 (0x11111111); // what the block holds after the bus
	}
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	FSimpleArchive archive (stream.get (), true);
	writeStringToArchive (ConstString ("Synth 1"), archive);
	stream->writeInt32 (version);
	// Seeking to the end returns the position there, which is the block's size. The block is then
	// rewound so its bytes can be copied.
	const int32 size = static_cast<int32> (block->seek (0, 2));
	stream->writeInt32 (sizeOverride >= 0 ? sizeOverride : size);
	block->seek (0, 0);
	std::vector<uint8> bytes (static_cast<size_t> (size));
	block->readRaw (bytes.data (), size);
	stream->writeRaw (bytes.data (), size);
	stream->writeInt32 (kLegacyTrailer);
	stream->seek (0, 0);
	return stream;
}
} // namespace

TEST_F (LegacyRecordTest, StoredBusArrangementOfACurrentRecord)
{
	// In the last case the arrangement is still read, since the bus lies at the front of the
	// block, but skipping 1 << 30 bytes passes the trailer.
	struct Case
	{
		const char* what;
		int32 version;
		int16 hasBus;
		int32 sizeOverride;
		bool result;
		int32 speakers;  ///< of the arrangement afterwards (it starts with 3)
		bool trailerNext;
	} cases[] = {
	    {"older record", KPXChannel::kLegacyRecordLimit, 1, -1, false, 3, false},
	    {"current record without a bus", 0x60000008, 0, -1, true, 3, true},
	    {"current record with a stereo bus", 0x60000008, 1, -1, true, 2, true},
	    {"a block size beyond the stream", 0x60000008, 1, 1 << 30, true, 2, false},
	};
	const int32 counter = KpxOpBus::getBusIdCounter ();
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto stream = currentRecord (c.version, c.hasBus, 2, c.sizeOverride);
		FSimpleArchive archive (stream.get (), false);
		// Starts with 3 speakers while the record stores 2, so a count of 3 afterwards means the
		// arrangement was left untouched.
		ASpeakerArrangement arrangement = genericArrangement (3);
		EXPECT_EQ (channel->readStoredBusArrangement (archive, arrangement), c.result);
		EXPECT_EQ (arrangement.countSpeakers (), c.speakers);
		int32 trailer = 0;
		EXPECT_EQ (stream->readInt32 (trailer) && trailer == kLegacyTrailer, c.trailerNext);
		EXPECT_EQ (KpxOpBus::getBusIdCounter (), counter) << "the temporary bus takes no ID";
	}
}

TEST_F (LegacyRecordTest, AnInputBusWithoutSpeakersBecomesMono)
{
	// This bus gets no arrangement, unlike the one in SetUp. Loading must give it one speaker and
	// keep the same bus object in place.
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("Empty"));
	channel->replaceInputBus (bus.get ());
	ASSERT_EQ (channel->getInputBus (), bus.get ());
	ASSERT_TRUE (read (LegacyRecordBytes ()));
	ASSERT_EQ (channel->getInputBus (), bus.get ());
	ASSERT_NE (bus->getOutputConnection (0), nullptr);
	EXPECT_EQ (bus->getOutputConnection (0)->countSpeakers (), 1);
	ASpeakerArrangement input;
	channel->getInputArrangement (input);
	EXPECT_EQ (input.countSpeakers (), 1);
}
