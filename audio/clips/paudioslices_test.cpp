/*
 * Checks that a slice list survives each of its stored forms, and that damaged archive bodies are
 * refused. One sample list feeds both tests and is compared with what comes back.
 */
#include "audio/clips/paudioslices.h"

#include "audioformats/files/audiofile.h"
#include "core/hostservices.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

namespace {

// The slices adjoin: 11025 + 22050 = 33075. The fractions .5 are exact in binary, so the exact
// comparison in isEqual can hold after a round trip.
IPtr<PAudioSlices> threeSlices ()
{
	auto slices = adoptPtr (new PAudioSlices (3));
	slices->tempo = 92.5;
	slices->ppqBase = 960;
	slices->addSlice (0, 11025, 0);
	slices->addSlice (11025, 22050, 480.5);
	slices->addSlice (33075, 100, 1440);
	return slices;
}

} // namespace

TEST (AudioSlices, BothFormsRoundTripAndTheArchiveNamesTheRegisteredClass)
{
	auto slices = threeSlices ();
	std::vector<uint8> body = vdtest::storeBody (*slices, kLittleEndian);
	// tempo, base, count, then position, length, ppq per slice
	ASSERT_EQ (body.size (), 8u + 4u + 4u + 3u * 16u);
	// Skips the 8 bytes of tempo and 4 of base. What follows is the count 3, position 0 and length
	// 11025, which is 0x2B11 with its low byte first.
	EXPECT_EQ (std::vector<uint8> (body.begin () + 12, body.begin () + 24),
	           (std::vector<uint8>{3, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x2B, 0, 0}));
	auto back = adoptPtr (new PAudioSlices);
	ASSERT_TRUE (vdtest::loadBody (*back, body));
	EXPECT_TRUE (back->isEqual (slices.get ()));
	EXPECT_DOUBLE_EQ (back->getSlice (1).ppq, 480.5);

	FAttributes attributes;
	ASSERT_TRUE (slices->storeAttributes (attributes));
	EXPECT_EQ (attributes.countList ("AIFREXSlice"), 3);
	auto fromAttributes = adoptPtr (new PAudioSlices);
	ASSERT_TRUE (fromAttributes->loadAttributes (attributes));
	EXPECT_TRUE (fromAttributes->isEqual (slices.get ()));

	FMemoryStream stream;
	{
		// The inner scope ends the writing archive before the stream's bytes are taken.
		FSimpleArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (slices.get ()));
	}
	std::vector<uint8> stored = vdtest::bytesOf (stream);
	std::string text (stored.begin (), stored.end ());
	EXPECT_NE (text.find ("AiffRexData"), std::string::npos);
	EXPECT_EQ (text.find ("PAudioSlices"), std::string::npos);
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	IPtr<CmObject> read = adoptPtr (reader.readObject ("PAudioSlices"));
	ASSERT_TRUE (read);
	EXPECT_STREQ (read->getClassName (), "PAudioSlices");
	EXPECT_TRUE (read->isEqual (slices.get ()));

	// A count the body cannot hold fails before anything is allocated.
	std::vector<uint8> lying = body;
	// Bytes 12 to 15 are the count; these make it 2147483647, and 0xFF in the last one makes it
	// -1.
	lying[12] = 0xFF;
	lying[13] = 0xFF;
	lying[14] = 0xFF;
	lying[15] = 0x7F;
	EXPECT_FALSE (vdtest::loadBody (*back, lying));
	lying[15] = 0xFF; // negative
	EXPECT_FALSE (vdtest::loadBody (*back, lying));
	// One byte short leaves 47 bytes after the header, room for two whole slices where the count
	// says three.
	body.resize (body.size () - 1);
	EXPECT_FALSE (vdtest::loadBody (*back, body));
}

TEST (AudioSlices, FileAttributesCarryLengthsNotEnds)
{
	auto file = adoptPtr (new AudioFile (nullptr, true));
	auto slices = threeSlices ();
	PAudioSlices::writeToFileAttributes (*slices, *file);
	FUnknown* object = nullptr;
	{
		FVariant value;
		ASSERT_EQ (file->getAttributes ().get ("AudioREXSliceList", &value), 0);
		// Used after the variant is cleared, so it relies on the file's attributes to keep the
		// list alive.
		object = value.object;
		value.clear ();
	}
	IPtr<IList> list;
	{
		IList* face = nullptr;
		ASSERT_EQ (object->queryInterface (IList::iid, (void**)&face), kResultOk);
		list = adoptPtr (face);
	}
	ASSERT_EQ (list->getCount (), 3);
	double end = 0;
	ASSERT_TRUE (file->getFloatAttribute ("MusicalTempo", end));
	EXPECT_DOUBLE_EQ (end, 92.5);

	IPtr<PAudioSlices> back = adoptPtr (PAudioSlices::readFromFileAttributes (*file));
	ASSERT_TRUE (back);
	EXPECT_TRUE (back->isEqual (slices.get ()));
	// An end frame would have been 33175 here.
	EXPECT_EQ (back->getSlice (2).length, 100);

	// An empty list reads as no slices.
	PAudioSlices none;
	// With a tempo set, the null result below can only come from the list being empty.
	none.tempo = 120;
	PAudioSlices::writeToFileAttributes (none, *file);
	EXPECT_EQ (PAudioSlices::readFromFileAttributes (*file), nullptr);
}
