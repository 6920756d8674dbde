/*
 * Exercises a send slot through its public calls: the bypass that remembers whether the send was
 * on, its binary and attribute forms, its value paths and feature queries, and its on switch's
 * title. State is set on one send, stored, and read into a fresh one, so a value that survives
 * must have travelled through the stored form. The binary test also patches single bytes of a good
 * record to see which damage makes loading fail and which is tolerated.
 */
#include "mixer/aslotfolder.h"

#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "values/uvalue.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>

TEST (SendSlot, BypassRemembersOnlyASendThatWasOn)
{
	const struct
	{
		const char* what;
		bool on;
		const char* steps; // 'b' bypass on, 'u' bypass off
		bool onAfter, bypassedAfter;
	} cases[] = {
	    {"bypassing an off send does nothing", false, "b", false, false},
	    {"un-bypassing a send not bypassed does nothing", true, "u", true, false},
	    {"bypass and back", true, "bu", true, false},
	    {"bypassed", true, "b", false, true},
	    {"bypassed twice stays remembered", true, "bb", false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		ASendSlot send;
		send.setOn (c.on);
		// Replays the script one letter at a time. For "bb" the second bypass finds the send
		// already off and must not overwrite the remembered on state, or the send would no longer
		// count as bypassed.
		for (const char* step = c.steps; *step; ++step)
			send.setBypass (*step == 'b');
		EXPECT_EQ (send.isOn (), c.onAfter);
		EXPECT_EQ (send.isBypassed (), c.bypassedAfter);
	}
}

TEST (SendSlot, BinaryFormIsPinnedAndReadInsideItsBlock)
{
	ASendSlot send;
	send.setOn (true);
	send.setLevel (0.5f);
	send.getValueByPath ("prePost")->setValue (1);
	send.setBypass (true); // off, remembered as on
	FMemoryStream stream;
	FSimpleArchive archive (&stream, true);
	ASSERT_TRUE (send.store (archive));
	// version 2, size 20: on 0, level 0.5, pre 1, bus 0, old on 1.
	EXPECT_EQ (vdtest::hexOf (vdtest::bytesOf (stream)),
	           "0200000014000000"
	           "00000000"
	           "0000003F"
	           "01000000"
	           "00000000"
	           "01000000");

	const std::vector<uint8> bytes = vdtest::bytesOf (stream);
	ASendSlot back;
	ASSERT_TRUE (vdtest::loadBody (back, bytes));
	EXPECT_FALSE (back.isOn ());
	EXPECT_TRUE (back.isBypassed ());
	EXPECT_EQ (back.getLevel (), 0.5f);
	EXPECT_EQ (back.getValueByPath ("prePost")->getValue (), 1);
	// The old on word was read back as 1, so lifting the bypass on the loaded send switches it on
	// although its stored on word is 0.
	back.setBypass (false);
	EXPECT_TRUE (back.isOn ());

	const struct
	{
		const char* what;
		// Byte offset into the little-endian record: 0-3 version, 4-7 size, 8-11 on, 12-15 level.
		// Offset 15 is the level's top byte, so 0x3F becoming 0xFF sets the sign bit.
		size_t at;
		uint8 byte;
		bool loads;
	} damaged[] = {
	    {"a later version", 1, 0x10, false},      // version 4098
	    {"a block too short", 4, 0x08, false},    // size 8
	    {"a block longer than the stream", 4, 0x7F, true},
	    {"a level that is no gain", 15, 0xFF, true}, // negative: the level stays
	};
	for (const auto& d : damaged)
	{
		SCOPED_TRACE (d.what);
		std::vector<uint8> changed = bytes;
		changed[d.at] = d.byte;
		ASendSlot other;
		// Differs from the stored 0.5, so a level left alone can be told from one read; after
		// damage either is accepted, but nothing else.
		other.setLevel (0.25f);
		EXPECT_EQ (vdtest::loadBody (other, changed), d.loads);
		EXPECT_TRUE (other.getLevel () == 0.25f || other.getLevel () == 0.5f);
	}
	// Version 1 has no mark.
	std::vector<uint8> first = bytes;
	// Only the version changes; the size and the trailing old on word stay, and that word must not
	// be taken as a bypass mark.
	first[0] = 1;
	ASendSlot older;
	ASSERT_TRUE (vdtest::loadBody (older, first));
	EXPECT_FALSE (older.isBypassed ());
}

TEST (SendSlot, AttributeFormKeepsPrePostAndTheBypassMark)
{
	ASendSlot send;
	send.setOn (true);
	send.getValueByPath ("prePost")->setValue (1);
	send.setBypass (true);
	FAttributes set;
	send.storeAttributes (set);
	ASendSlot back;
	set.resetCursors ();
	ASSERT_TRUE (back.restoreAttributes (set, false));
	EXPECT_EQ (back.getValueByPath ("prePost")->getValue (), 1);
	EXPECT_TRUE (back.isBypassed ());
	// A stored send that is on but has no bus is no active send.
	FAttributes onOnly;
	onOnly.setInt ("On", 1);
	EXPECT_FALSE (ASendSlot::isStoredActive (onOnly));
	onOnly.setInt ("Output", 3);
	EXPECT_TRUE (ASendSlot::isStoredActive (onOnly));
}

TEST (SendSlot, PathsAndFeatures)
{
	ASendSlot send;
	for (const char* path : {"panner", "pannerX", "pannerpanX"})
		EXPECT_EQ (send.getValueByPath (path), nullptr) << path;
	// Fetched before the state changes, so the later check shows that this same value object
	// follows setConnected.
	UValue* connected = send.getValueByPath ("isConnected");
	ASSERT_NE (connected, nullptr);
	EXPECT_FALSE (send.queryFeature ("isConnected"));
	send.setConnected (true);
	EXPECT_TRUE (send.queryFeature ("isConnected"));
	EXPECT_EQ (connected->getValue (), 1);
	EXPECT_FALSE (send.queryFeature ("hasUserOutputBus"));
	send.setUserOutputBus (true);
	EXPECT_TRUE (send.queryFeature ("hasUserOutputBus"));
}

// A send counting its outputs from an offset titles its on switch with the
// output's number; without one the title is the table's.
TEST (SendSlot, AnOutputNumberOffsetTitlesTheOnSwitch)
{
	ASendSlot first (nullptr, 0);
	String title;
	ASSERT_TRUE (first.getParameterTitle (ASendSlot::kOnTag, title));
	const String ordinary (title);
	// Makes sure the ordinary title differs from the numbered one, otherwise the checks below
	// would prove nothing.
	EXPECT_NE (ordinary, String ("Enable Output 9"));
	first.setOutputNumberOffset (8);
	ASSERT_TRUE (first.getParameterTitle (ASendSlot::kOnTag, title));
	EXPECT_EQ (title, String ("Enable Output 9"));
	ASSERT_TRUE (first.getParameterTitle (ASendSlot::kVolumeTag, title));
	EXPECT_NE (title, String ("Enable Output 9")) << "only the on switch";
	// The number is offset plus index plus one: index 0 gives 8 + 0 + 1 = 9, index 2 gives 8 + 2 +
	// 1 = 11.
	ASendSlot third (nullptr, 2);
	third.setOutputNumberOffset (8);
	ASSERT_TRUE (third.getParameterTitle (ASendSlot::kOnTag, title));
	EXPECT_EQ (title, String ("Enable Output 11"));
	// An offset of zero means no numbering, so the ordinary title returns.
	first.setOutputNumberOffset (0);
	ASSERT_TRUE (first.getParameterTitle (ASendSlot::kOnTag, title));
	EXPECT_EQ (title, ordinary);
}
