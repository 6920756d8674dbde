/*
 * Exercises MIDI events from single status bytes up to stored sysex data. Events come from
 * constructors, clone or the class factory and live by reference counts, so heap objects are
 * adopted into an IPtr or released by hand. The id counter and the pool of freed blocks are shared
 * between events; their tests therefore start from a value read at run time or drive the pool to
 * its limit. The chunk tests pass bytes through an archive and through attributes and check that
 * damaged counts are refused.
 */
#include "midi/events/pmidievent.h"

#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <vector>

TEST (PMidiEvent, StatusChannelAndValues)
{
	// The low four bits of 0x85 are channel 5, so a later setStatus (0x90) must give 0x95.
	auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent (0x85, 60, 10));
	event->setStatus (0x90);
	EXPECT_EQ (event->getStatus (), 0x95) << "the channel stays";
	event->setStatus (0xF8);
	EXPECT_EQ (event->getStatus (), 0xF8) << "system statuses drop the channel";
	// A system status has no channel bits: adding 3 to 0xF8 would turn it into another message, so
	// setChannel must leave it alone.
	event->setChannel (3);
	EXPECT_EQ (event->getStatus (), 0xF8);

	event->setBytes (0xE0, 0, 0);
	// Pitch bend splits its value into two seven-bit halves, low half first: 8192 = 64 * 128 + 0.
	event->setValue (8192);
	EXPECT_EQ (event->getData1 (), 0);
	EXPECT_EQ (event->getData2 (), 64);
	EXPECT_EQ (event->getValue (), 8192);
	event->setBytes (0xB0, 7, 0);
	event->setValue (100);
	EXPECT_EQ (event->getData2 (), 100);
	// Program change carries its value in the first data byte, where a controller uses the second.
	event->setBytes (0xC2, 0, 0);
	event->setValue (5);
	EXPECT_EQ (event->getData1 (), 5);

	// Input is clamped to 0..1 before scaling, and the product is cut, not rounded: 0.5 * 127 =
	// 63.5 gives 63.
	EXPECT_EQ (PMidiEvent::valueFromNormalized (0xE0, 1.5), 16383);
	EXPECT_EQ (PMidiEvent::valueFromNormalized (0x90, -0.1), 0);
	EXPECT_EQ (PMidiEvent::valueFromNormalized (0xB0, 0.5), 63);

	String text;
	// The text shows the message type without its channel, so 0x93 prints as 90.
	PMidiEvent (0x93, 0x3C, 0x7F).getHexText (text);
	EXPECT_STREQ (text.text8 (), "90 3C 7F");
}

TEST (PMidiEvent, TypeNamesFollowTheTable)
{
	struct Case
	{
		uint8 status;
		const char8* name;
	};
	// Channel messages are looked up without their channel (0x91, 0xB5), system messages by the
	// whole byte, and 0x40 shows that some statuses below 0x80 have names too.
	const Case cases[] = {{0x91, "Note On"},       {0x80, "Note Off"},    {0xB5, "Controller"},
	                      {0xF0, "SysEx"},         {0xF1, "QuarterFrame"}, {0xF8, "MIDI Clock"},
	                      {0xFB, "MIDI Cnt"},      {0x40, "KPX3 Event"},   {0xFE, "Active Sensing"}};
	for (const Case& c : cases)
	{
		String name;
		PMidiEvent (c.status, 0, 0).getTypeName (name);
		EXPECT_STREQ (name.text8 (), c.name) << std::hex << (int)c.status;
	}
	// A status without a name leaves the string as it was, so a caller has to preset or clear it.
	String unchanged ("keep");
	PMidiEvent (0xF4, 0, 0).getTypeName (unchanged);
	PMidiEvent (0x10, 0, 0).getTypeName (unchanged);
	EXPECT_STREQ (unchanged.text8 (), "keep");
}

TEST (PMidiEvent, CopiesShareChunksCarryContextsOnlyForSoundingNotesAndDrawIds)
{
	auto context = IPtr<CmString>::adopt (new CmString ("ctx"));
	auto noteOn = IPtr<PMidiEvent>::adopt (new PMidiEvent (0x90, 60, 100));
	noteOn->setNoteContext (static_cast<CmObject*> (context.get ()));
	noteOn->setTuning (25);
	EXPECT_EQ (noteOn->getTuning (), 25);

	auto copy = IPtr<PMidiEvent>::adopt (noteOn->clone ());
	// The cast goes by way of CmObject, the same route used when the context was set, so that
	// equal objects also compare as equal pointers.
	EXPECT_EQ (copy->getNoteContext (), static_cast<FUnknown*> (static_cast<CmObject*> (context.get ())));
	EXPECT_NE (copy->getEventId (), noteOn->getEventId ());
	EXPECT_TRUE (copy->flags & PMidiEvent::kMidi);

	// Without this flag a clone draws a fresh id, as the copy above did.
	noteOn->flags |= PMidiEvent::kKeepId;
	auto kept = IPtr<PMidiEvent>::adopt (noteOn->clone ());
	EXPECT_EQ (kept->getEventId (), noteOn->getEventId ());

	auto silent = IPtr<PMidiEvent>::adopt (new PMidiEvent (0x90, 60, 0));
	silent->setNoteContext (static_cast<CmObject*> (context.get ()));
	EXPECT_TRUE (silent->isNoteOff ()) << "a note on with velocity 0 ends a note";
	auto silentCopy = IPtr<PMidiEvent>::adopt (silent->clone ());
	EXPECT_EQ (silentCopy->getNoteContext (), nullptr);
	EXPECT_EQ (silentCopy->getTuning (), 0);

	noteOn->setStatus (0x80);
	EXPECT_EQ (noteOn->getNoteContext (), nullptr) << "becoming a note off drops the context";

	// The given length is 0, so the size comes from the end byte: F0 7E 7F F7 makes 4, and the
	// trailing 0x00 is left out.
	const uint8 bytes[] = {0xF0, 0x7E, 0x7F, 0xF7, 0x00};
	auto sysex = IPtr<PSysexEvent>::adopt (new PSysexEvent (bytes, 0));
	EXPECT_EQ (sysex->getSysexSize (), 4u);
	EXPECT_TRUE (sysex->isSysexComplete ());
	auto sysexCopy = IPtr<PMidiEvent>::adopt (sysex->clone ());
	EXPECT_EQ (sysexCopy->getChunk (), sysex->getChunk ()) << "shared, never duplicated";
	// An event without a chunk still returns a readable pointer, to a lone 0xF7, yet does not
	// count as complete.
	PMidiEvent bare;
	EXPECT_EQ (*bare.getSysexData (), 0xF7);
	EXPECT_FALSE (bare.isSysexComplete ());
}

TEST (PMidiEvent, IdsCountUpAcrossEveryConstructor)
{
	// Peeking does not use up the id: the next event made gets exactly this number. No other event
	// may be created between here and the checks.
	const int32 first = PMidiEvent::peekNextEventId ();
	auto a = IPtr<PMidiEvent>::adopt (new PMidiEvent);
	auto b = IPtr<PSysexEvent>::adopt (new PSysexEvent);
	auto c = IPtr<PCrescendo>::adopt (new PCrescendo (50, 100));
	EXPECT_EQ (a->getEventId (), first);
	EXPECT_EQ (b->getEventId (), first + 1);
	EXPECT_EQ (c->getEventId (), first + 2);
}

TEST (PMidiEvent, PoolKeepsFreedBlocksUpToItsLimit)
{
	// All events are alive at once, which empties the pool whatever it held before; releasing 50
	// more than the limit must then fill it exactly.
	std::vector<PMidiEvent*> events;
	for (int32 i = 0; i < PMidiEvent::kKeptBlocks + 50; i++)
		events.push_back (new PMidiEvent (0x90, 60, 1));
	const int32 keptBefore = PMidiEvent::countKeptBlocks ();
	for (PMidiEvent* event : events)
		event->release ();
	EXPECT_EQ (PMidiEvent::countKeptBlocks (), PMidiEvent::kKeptBlocks)
	    << "blocks beyond the limit go back to the system (" << keptBefore << " kept before)";
	// A kept block serves the next event.
	auto again = IPtr<PMidiEvent>::adopt (new PMidiEvent);
	EXPECT_EQ (PMidiEvent::countKeptBlocks (), PMidiEvent::kKeptBlocks - 1);
}

TEST (PMidiEvent, FactoriesMakeTheDefaultForms)
{
	struct Case
	{
		const char8* name;
		uint8 status;
	};
	const Case cases[] = {{"PMidiEvent", 0}, {"PSysexEvent", 0xF0}, {"PLyric", 0x20}, {"PDynamic", 0x30},
	                      {"PDirection", 0}, {"PCrescendo", 0},     {"PNoteChangeEvent", 0}};
	for (const Case& c : cases)
	{
		const MetaClass* meta = ClassFactory::instance ()->findByName (c.name);
		ASSERT_NE (meta, nullptr) << c.name;
		FUnknown* made = meta->createInstance ();
		ASSERT_NE (made, nullptr) << c.name;
		// createInstance returns a bare FUnknown, so the pointer goes through FObject before the
		// checked cast can test its class.
		auto* event = FCast<PMidiEvent> (static_cast<FObject*> (made));
		ASSERT_NE (event, nullptr) << c.name;
		EXPECT_EQ (event->getStatus (), c.status) << c.name;
		EXPECT_TRUE (event->isTypeOf ("PEvent")) << c.name;
		event->release ();
	}
	auto dynamic = IPtr<PDynamic>::adopt (new PDynamic);
	EXPECT_EQ (dynamic->getValue (), 60);
	EXPECT_EQ (dynamic->getSlope (), 2);
	// An abstract class is registered and can be found by name, but its factory makes nothing.
	EXPECT_EQ (ClassFactory::instance ()->findByName ("PMidiStringBase")->createInstance (), nullptr) << "abstract";
	// A status below 0x80 does not decide this alone: the lyric (0x20) may be sent, the dynamic
	// (0x30) may not.
	EXPECT_TRUE (PLyric ().isTransmittable ());
	EXPECT_FALSE (PDynamic ().isTransmittable ());
	EXPECT_TRUE (PMidiEvent (0x80, 0, 0).isTransmittable ());
}

TEST (PMidiEvent, CrescendoAndNoteChange)
{
	PCrescendo crescendo (50, 100);
	crescendo.startTime = 10;
	crescendo.duration = 2;
	EXPECT_EQ (crescendo.getPercentAt (9), 100);
	// Halfway through the span of 2 the percentage is 50 + (100 - 50) * 0.5 = 75. Outside the span
	// velocities pass unchanged, at 100 percent.
	EXPECT_EQ (crescendo.getPercentAt (11), 75);
	EXPECT_EQ (crescendo.getPercentAt (12), 100);
	EXPECT_EQ (crescendo.scaleVelocity (100, 11), 75);
	EXPECT_EQ (crescendo.scaleVelocity (100, 9), 100);

	struct Case
	{
		uint32 changeType;
		double value;
		uint8 status, data1, data2;
	};
	// Types 0, 1, 3 and 5 map to controllers 7, 10, 1 and 71, type 2 to pitch bend, and 20 to the
	// controller of its own number. Here 0.5 * 127 is rounded up to 64, unlike the 63 from
	// valueFromNormalized.
	const Case cases[] = {{1, 0.5, 0xB2, 10, 64},  {2, 1.0, 0xE2, 127, 127}, {0, 1.0, 0xB2, 7, 127},
	                      {3, 0.0, 0xB2, 1, 0},    {5, 0.5, 0xB2, 71, 64},   {20, 0.5, 0xB2, 20, 64}};
	for (const Case& c : cases)
	{
		PNoteChangeEvent change;
		// Only the channel, 2, is set beforehand; the conversion has to keep it while filling in
		// the message type.
		change.setBytes (0x02, 0, 0);
		change.changeType = c.changeType;
		change.normValue = c.value;
		EXPECT_TRUE (change.convertToMessage ()) << c.changeType;
		EXPECT_EQ (change.getStatus (), c.status) << c.changeType;
		EXPECT_EQ (change.getData1 (), c.data1) << c.changeType;
		EXPECT_EQ (change.getData2 (), c.data2) << c.changeType;
		PNoteChangeEvent copy (change);
		EXPECT_EQ (copy.getEventId (), change.getEventId ()) << "keeps its source's id";
	}
}

TEST (PMidiEvent, StringPiecesAreClonedAndReleased)
{
	auto text = IPtr<PMidiString>::adopt (new PMidiString);
	text->appendPiece (new CmString ("a"));
	text->appendPiece (new CmString ("b"));
	auto copy = IPtr<PMidiString>::adopt (text->clone ());
	ASSERT_EQ (copy->countPieces (), 2);
	EXPECT_NE (copy->getPiece (0), text->getPiece (0));
	// takePiece passes the piece's reference to the caller, who must release it; the list no
	// longer counts it.
	CmObject* taken = text->takePiece (1);
	ASSERT_NE (taken, nullptr);
	EXPECT_EQ (text->countPieces (), 1);
	taken->release ();
	const uint8 meta[] = {1, 2, 3};
	PSmfEvent smf (0x51, meta, 3, 7);
	PSmfEvent smfCopy (smf);
	// Each copy has its own data buffer, so neither destructor can free the other's bytes.
	EXPECT_NE (smfCopy.getData (), smf.getData ());
	EXPECT_EQ (smfCopy.getData ()[2], 3);
	EXPECT_EQ (smfCopy.getLength (), 0.);
}

TEST (PSysexChunk, StoredFormsRoundTripAndRefuseCountsBeyondTheData)
{
	auto chunk = IPtr<PSysexChunk>::adopt (new PSysexChunk);
	const uint8 bytes[] = {0xF0, 0x43, 0x12, 0x00, 0xF7};
	chunk->append (bytes, 5);

	FMemoryStream stream;
	{
		FNewArchive archive (&stream, true);
		EXPECT_TRUE (chunk->store (archive));
	}
	stream.rewind ();
	{
		FNewArchive archive (&stream, false);
		PSysexChunk back;
		EXPECT_TRUE (back.load (archive));
		EXPECT_EQ (back.getSize (), 5u);
		EXPECT_TRUE (back.isComplete ());
	}

	// A count far beyond what follows is refused before anything is sized.
	FMemoryStream lying;
	lying.writeInt32u (0x7FFFFFF0u);
	lying.writeInt32u (0x7FFFFFF0u);
	lying.writeRaw (bytes, 5);
	lying.rewind ();
	{
		FNewArchive archive (&lying, false);
		PSysexChunk back;
		// A refused load leaves the chunk empty, not partly filled.
		EXPECT_FALSE (back.load (archive));
		EXPECT_EQ (back.getSize (), 0u);
	}

	// Attribute form: one pair written; two numbered pairs read in order.
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (chunk->storeAttributes (*attributes));
	EXPECT_EQ (attributes->getInt64Value ("ChunkSize0"), 5);
	const uint8 second[] = {0x01, 0xF7};
	// Raising the counter makes the reader join both blocks, 5 + 2 = 7 bytes, so index 5 is the
	// first byte of the second block. Reading past the end gives 0.
	attributes->setInt ("ChunkCounter", 2);
	attributes->setInt ("ChunkSize1", 2);
	attributes->setBinary ("Chunk1", second, 2, true);
	PSysexChunk joined;
	EXPECT_TRUE (joined.loadAttributes (*attributes));
	ASSERT_EQ (joined.getSize (), 7u);
	EXPECT_EQ (joined.getByte (5), 0x01);
	EXPECT_EQ (joined.getByte (99), 0);

	auto none = IPtr<FAttributes>::adopt (new FAttributes);
	// A count of zero is a valid empty chunk, not a failure.
	none->setInt ("ChunkCounter", 0);
	PSysexChunk empty;
	EXPECT_TRUE (empty.loadAttributes (*none));
	EXPECT_EQ (empty.getSize (), 0u);

	auto wrong = IPtr<FAttributes>::adopt (new FAttributes);
	wrong->setInt ("ChunkSize0", 500);
	wrong->setBinary ("Chunk0", second, 2, true);
	PSysexChunk refused;
	EXPECT_FALSE (refused.loadAttributes (*wrong)) << "a size unlike its block's";
}

TEST (PSysexChunk, GrowthIsBounded)
{
	PSysexChunk chunk;
	std::vector<uint8> block (64 * 1024, 0x11);
	bool dropped = false;
	// Rounding down and adding 2 offers at least one whole block more than fits, whether or not
	// the limit is a multiple of 64 KiB. The size must then stop exactly at the limit.
	for (uint32 i = 0; i < PSysexChunk::kMaximumSize / block.size () + 2; i++)
		dropped |= !chunk.append (block.data (), (int32)block.size ());
	EXPECT_TRUE (dropped);
	EXPECT_EQ (chunk.getSize (), PSysexChunk::kMaximumSize);
}
