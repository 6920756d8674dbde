/*
 * Checks region markers and their snap point command: clamping, the exact stored bytes, the
 * reading of older and damaged bodies, and undo. The storage tests turn a region into archive
 * bytes, cut or patch those bytes and read them back, so their offsets depend on the archive's
 * layout and on the region's one-letter name. The command test works on a live region inside a
 * list node and follows the value that region and command exchange.
 */
#include "audio/events/mregionmarker.h"

#include "model/nodes/mlistnode.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives -1 for an absent attribute, so a test that stored -1 could not tell the two apart.
int64 intOf (MEvent& event, uint32 key)
{
	int32 index = event.indexOf (key);
	return index >= 0 ? event.attributeAt (index)->getInt () : -1;
}

TEST (RegionMarker, SnapPointsClampIntoTheRegion)
{
	struct Case
	{
		double snap, clamped;
	};
	// The region runs from 2 to 5: 1 is raised to 2, 7 is lowered to 5, and both ends pass
	// unchanged. The unclamped getter must still give the raw value, so the setter may not clamp.
	const Case cases[] = {{1, 2}, {7, 5}, {3, 3}, {2, 2}, {5, 5}};
	MRegionMarker region (u"Take 1");
	region.setStart (2);
	region.setLength (3);
	for (const Case& c : cases)
	{
		region.setSnapPoint (c.snap);
		EXPECT_EQ (region.getSnapPoint (true), c.clamped) << c.snap;
		EXPECT_EQ (region.getSnapPoint (false), c.snap);
	}
	EXPECT_EQ (region.getKind (), 2);
	EXPECT_EQ (MRegionMarker ().getOrigin (), -1);
}

// Takes over the reference that readObject hands out and reports the archive's result in status,
// even when no region came back.
IPtr<MRegionMarker> readRegion (std::vector<uint8> bytes, int32& status)
{
	FMemoryStream stream;
	vdtest::fill (stream, bytes);
	FSimpleArchive in (&stream, false);
	auto back = adoptPtr (FCast<MRegionMarker> (in.readObject ("MRegionMarker")));
	status = in.getResult ();
	return back;
}

std::vector<uint8> writeRegion (MRegionMarker& region)
{
	FMemoryStream stream;
	{
		// The archive ends with this scope, before the bytes are taken, so the stream is complete
		// by then.
		FSimpleArchive out (&stream, true);
		EXPECT_TRUE (out.writeObject (&region));
	}
	return vdtest::bytesOf (stream);
}

TEST (RegionMarker, StoredFormsArePinnedWithOlderVersions)
{
	MRegionMarker region (u"A");
	region.setStart (2);
	region.setLength (3);
	region.setOrigin (1.5);
	region.setSnapPoint (4);
	region.setInt (0x656E614C, 7);
	// The name (16-bit "A": length 5, "A", 0, EF BB BF), start 2, length 3, origin 1.5,
	// snap 4, then one attribute: id, flags, kind integer 7.
	std::string body = vdtest::hexOf (vdtest::storeBody (region, kLittleEndian));
	// Nine bytes of name make 18 hex digits and four float64 values make 64 more, so the attribute
	// count starts at digit 82.
	EXPECT_EQ (body.substr (0, 18 + 64), "050000004100EFBBBF"
	                                     "0000000000000040"
	                                     "0000000000000840"
	                                     "000000000000F83F"
	                                     "0000000000001040");
	EXPECT_EQ (body.substr (82, 8), "01000000");

	std::vector<uint8> bytes = writeRegion (region);
	int32 status = 0;
	IPtr<MRegionMarker> back = readRegion (bytes, status);
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getOrigin (), 1.5);
	EXPECT_EQ (back->getSnapPoint (false), 4);
	EXPECT_EQ (intOf (*back, 0x656E614C), 7);

	// The version word follows the class name and its zero byte.
	std::string hex = vdtest::hexOf (bytes);
	// Two hex digits make one byte, hence the division by 2. From the M of the class name it is 13
	// letters and one zero byte to the version.
	const size_t version = hex.find (vdtest::hexOf ({'M', 'R', 'e', 'g'})) / 2 + std::string ("MRegionMarker").size () + 1;
	ASSERT_EQ (bytes[version], 2);
	struct Older
	{
		uint8 version;
		size_t cut; ///< bytes of the body that version held
		double origin, snap;
	};
	const size_t bodyStart = version + 2; // the compact archive keeps no body lengths
	// Version 0 ends after the name (9 bytes), start and length (16); version 1 adds the 8 bytes
	// of origin. A field the version lacks must keep its default: origin -1, snap point 0.
	for (const Older& o : {Older {0, 9 + 16, -1, 0}, Older {1, 9 + 24, 1.5, 0}})
	{
		std::vector<uint8> older (bytes.begin (), bytes.begin () + (ptrdiff_t)(bodyStart + o.cut));
		older[version] = o.version;
		IPtr<MRegionMarker> read = readRegion (older, status);
		ASSERT_TRUE (read) << int (o.version);
		EXPECT_EQ (read->getOrigin (), o.origin);
		EXPECT_EQ (read->getSnapPoint (false), o.snap);
		EXPECT_FALSE (read->hasAttribute (0x656E614C));
	}
	// A cut body fails.
	MRegionMarker cut;
	std::vector<uint8> plain = vdtest::storeBody (region, kLittleEndian);
	// 20 bytes hold the name (9), start (8) and only 3 of the 8 bytes of length, so the load fails
	// inside a field.
	plain.resize (20);
	EXPECT_FALSE (vdtest::loadBody (cut, plain));
}

TEST (RegionMarker, BrokenAttributeEntriesAreSkipped)
{
	MRegionMarker region (u"A");
	region.setInt (1, 11);
	// The entry to be damaged sits between two integers, so the test sees whether both neighbours
	// survive.
	region.setAttributeObject (2, new MRegionMarker (u"inner"), 1);
	region.setInt (3, 33);
	std::vector<uint8> bytes = writeRegion (region);
	// The second entry claims to be a text: its object is of another class,
	// which the archive reads over and refuses.
	std::string hex = vdtest::hexOf (bytes);
	// The pattern is the first entry's value 11 as an int64 and then the second entry's id 2, 12
	// bytes together. The flags of the second entry follow directly.
	size_t at = hex.find ("0B0000000000000002000000");
	ASSERT_NE (at, std::string::npos);
	size_t flags = at / 2 + 12;
	ASSERT_EQ (bytes[flags] & 0x0F, 0x02);
	// Only the low four bits, the kind, change from 2 to 8; the upper bits and the stored object
	// stay as written.
	bytes[flags] = uint8 ((bytes[flags] & 0xF0) | 0x08);
	int32 status = 0;
	IPtr<MRegionMarker> back = readRegion (bytes, status);
	ASSERT_TRUE (back);
	EXPECT_EQ (intOf (*back, 1), 11);
	EXPECT_FALSE (back->hasAttribute (2));
	// This entry is found only if the reader went past the refused object to its very end.
	EXPECT_EQ (intOf (*back, 3), 33);
}

TEST (RegionMarker, SnapPointCommandsSwapAndMerge)
{
	auto node = IPtr<MListNode>::adopt (new MListNode (u"Clip"));
	auto* region = new MRegionMarker (u"R");
	ASSERT_TRUE (node->insertChild (region));
	region->setSnapPoint (1);
	// The command starts with 5 and the region with 1. Each run swaps them: after execute the
	// command holds 1, after unexecute 5, after redo 1 again.
	auto first = adoptPtr (new MRegionSnapPointCommand (region, node.get (), 5));
	ASSERT_TRUE (first->execute ());
	EXPECT_EQ (region->getSnapPoint (false), 5);
	ASSERT_TRUE (first->unexecute ());
	EXPECT_EQ (region->getSnapPoint (false), 1);
	ASSERT_TRUE (first->redoIt ());
	EXPECT_EQ (region->getSnapPoint (false), 5);

	// Changes of one region in one node merge; the first keeps its value,
	// so one undo goes back to the snap point before both.
	auto second = adoptPtr (new MRegionSnapPointCommand (region, node.get (), 7));
	ASSERT_TRUE (second->execute ());
	EXPECT_TRUE (first->mergeWithCommand (second.get ()));
	// The second command left the region at 7 and holds 5 itself. The first still holds 1, so its
	// undo skips the 5 in between.
	ASSERT_TRUE (first->undoIt ());
	EXPECT_EQ (region->getSnapPoint (false), 1);
	auto* other = new MRegionMarker (u"S");
	ASSERT_TRUE (node->insertChild (other));
	// Same node but another region: merging would lose one region's old value, so it must be
	// refused.
	MRegionSnapPointCommand elsewhere (other, node.get (), 2);
	EXPECT_FALSE (first->mergeWithCommand (&elsewhere));
	EXPECT_FALSE (MRegionSnapPointCommand (region, nullptr, 1).doIt ());
	// The test still owns the reference from each new, apart from the node's. The commands hold
	// the region counted as well, so it lives until they are gone.
	node->removeChild (region);
	node->removeChild (other);
	region->release ();
	other->release ();
}

} // namespace
