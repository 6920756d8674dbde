/*
 * Checks the nearest-mark search, equality, interfaces and component creation of PPitchMarkList,
 * then takes one two-mark list through its stored forms. marksAt builds the lists, and loadVersion
 * replays raw bytes under a chosen class version, so the second test stores a body once and reads
 * it back complete, cut to an older layout, or damaged. The same list also passes through an
 * object archive and two attribute forms, with isEqual judging each round trip. The first test
 * registers the component in the shared registry and removes it at its end.
 */
#include "audio/clips/ppitchmarks.h"

#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

namespace {

// Gives each mark a tenth of its position as length and a tonality of 0.25, 0.5, 0.75 and so on,
// so a lost or swapped value shows. The other four values stay 0: they count for equality but are
// not stored, so a round trip compares equal only while they are at their defaults.
IPtr<PPitchMarkList> marksAt (std::initializer_list<int64> positions)
{
	auto list = adoptPtr (new PPitchMarkList);
	float tonality = 0.25f;
	for (int64 p : positions)
	{
		PitchMark mark;
		mark.position = p;
		mark.length = float (p) / 10.f;
		mark.tonality = tonality;
		tonality += 0.25f;
		list->addMark (mark);
	}
	return list;
}

// The body as an archive of the class version reads it.
struct VersionedArchive : vdtest::BodyArchive
{
	VersionedArchive (FStream* stream, int32 v) : BodyArchive (stream, false) { version = v; }
};

bool loadVersion (PPitchMarkList& list, const std::vector<uint8>& bytes, int32 version)
{
	FMemoryStream stream;
	vdtest::fill (stream, bytes);
	VersionedArchive archive (&stream, version);
	return list.load (archive);
}

} // namespace

TEST (PitchMarks, NearestMarksAndEquality)
{
	auto list = marksAt ({100, 200, 300});
	struct Case
	{
		int64 position;
		// 240 is 40 from 200 and 60 from 300, so index 1 wins. A position before the first mark
		// gives 0; one past the last mark gives -1, as does a start beyond the count.
		int32 start, expected;
	} cases[] = {{240, 0, 1}, {260, 0, 2}, {350, 0, -1}, {50, 0, 0}, {250, 2, -1}, {150, 5, -1}};
	for (const Case& c : cases)
		EXPECT_EQ (list->findNearest (c.position, c.start), c.expected) << c.position << " from " << c.start;
	// Distances beyond 32 bits, and stored positions at the 64-bit range's
	// ends, compare as the distances they are.
	auto far = marksAt ({0, 5000000000, INT64_MIN + 1, INT64_MAX});
	EXPECT_EQ (far->findNearest (2000000000, 0), 0);
	EXPECT_EQ (far->findNearest (3000000000, 0), 1);
	// Both marks about 2^63 away: the one 200 frames nearer wins.
	EXPECT_EQ (far->findNearest (100, 2), 3);
	// The distances are 2^63 - 101 to index 2 and 2^63 + 99 to index 3; the larger one does not
	// fit a signed 64-bit integer.
	EXPECT_EQ (far->findNearest (-100, 2), 2);
	EXPECT_EQ (list->getMark (3), nullptr);
	EXPECT_EQ (list->getMark (1)->position, 200);

	auto other = marksAt ({100, 200, 300});
	EXPECT_TRUE (list->isEqual (other.get ()));
	// Copied by value before setCapacity drops the third mark from the list.
	PitchMark changed = *other->getMark (2);
	changed.tonality = 0.1f;
	other->setCapacity (2);
	other->addMark (changed);
	EXPECT_FALSE (list->isEqual (other.get ())); // only the tonality differs

	IPtr<IPitchMarks> face;
	{
		IPitchMarks* marks = nullptr;
		ASSERT_EQ (list->queryInterface (IPitchMarks::iid, (void**)&marks), kResultOk);
		// queryInterface added a reference; adoptPtr takes it over without adding another.
		face = adoptPtr (marks);
	}
	EXPECT_EQ (face->getCount (), 3);
	IAnalysisData* data = nullptr;
	ASSERT_EQ (list->queryInterface (IAnalysisData::iid, (void**)&data), kResultOk);
	EXPECT_STREQ (data->getDataName (), "OLA src segments");
	data->release ();

	// The component analysis code asks for (taken out of the registry again).
	ASSERT_TRUE (PPitchMarkList::registerComponent ());
	IPtr<FUnknown> made = adoptPtr (FComponentRegistry::instance ()->createInstance (nullptr, "Audio Analysis Data",
	                                                                               "PSOLA PitchMarks"));
	ASSERT_TRUE (made);
	IPitchMarks* fresh = nullptr;
	EXPECT_EQ (made->queryInterface (IPitchMarks::iid, (void**)&fresh), kResultOk);
	if (fresh)
		fresh->release ();
	FComponentRegistry::instance ()->removeById (reinterpret_cast<const char*> (PPitchMarkList::kClassID.toTUID ()));
}

TEST (PitchMarks, StoredFormsOfEveryVersionAndTheirFailures)
{
	auto list = marksAt ({100, 200});
	FAttributes info;
	info.setText8 ("Analyzer", "psola");
	list->setAnalyzerInfo (info);
	std::vector<uint8> body = vdtest::storeBody (*list, kLittleEndian);
	// count, two positions with lengths, two tonalities, then the set
	ASSERT_GT (body.size (), 4u + 24u + 8u);
	// The count 2, position 100 in eight bytes, and the length 100 / 10 = 10.0 as a little-endian
	// float.
	EXPECT_EQ (std::vector<uint8> (body.begin (), body.begin () + 16),
	           (std::vector<uint8>{2, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41}));

	auto back = adoptPtr (new PPitchMarkList);
	ASSERT_TRUE (loadVersion (*back, body, 3));
	EXPECT_TRUE (back->isEqual (list.get ()));
	// The returned interface carries no reference of its own, so nothing is released here.
	FAttributes* readInfo = FCast<FAttributes> (asCmObject (back->getAnalyzerInfo ()));
	ASSERT_TRUE (readInfo);
	EXPECT_STREQ (readInfo->getValueText8 ("Analyzer"), "psola");

	FMemoryStream archived;
	{
		FSimpleArchive writer (&archived, true);
		ASSERT_TRUE (writer.writeObject (list.get ()));
	}
	archived.rewind ();
	{
		FSimpleArchive reader (&archived, false);
		IPtr<CmObject> read = adoptPtr (reader.readObject ("PPitchMarkList"));
		ASSERT_TRUE (read);
		EXPECT_TRUE (read->isEqual (list.get ())); // the class version 3 travels with the record
	}

	auto older = adoptPtr (new PPitchMarkList);
	// Version 1 ends after the positions and lengths: 4 bytes of count plus two marks of 12. The
	// tonalities must then read as 0.
	std::vector<uint8> version1 (body.begin (), body.begin () + 4 + 24);
	ASSERT_TRUE (loadVersion (*older, version1, 1));
	EXPECT_EQ (older->getMark (1)->tonality, 0.f);
	EXPECT_EQ (older->getMark (1)->position, 200);

	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
	} failing[] = {{"an empty list", {0, 0, 0, 0}},
	               {"a negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
	               {"a count the stream cannot hold", {0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3}},
	               {"a cut mark", std::vector<uint8> (body.begin (), body.begin () + 10)}};
	for (const Case& c : failing)
		EXPECT_FALSE (loadVersion (*back, c.bytes, 3)) << c.what;

	FAttributes attributes;
	ASSERT_TRUE (list->storeAttributes (attributes));
	auto fromAttributes = adoptPtr (new PPitchMarkList);
	ASSERT_TRUE (fromAttributes->loadAttributes (attributes));
	EXPECT_TRUE (fromAttributes->isEqual (list.get ()));
	FAttributes incomplete;
	auto* set = new FAttributes;
	// A set with a position and no other value must fail the load.
	set->setInt ("PitchMark-Position", 5);
	incomplete.addSubAttributes ("PitchMark", set);
	EXPECT_FALSE (fromAttributes->loadAttributes (incomplete));

	FAttributes persistent;
	ASSERT_EQ (list->saveAttributes (static_cast<IAttributes*> (&persistent)), kResultOk);
	EXPECT_EQ (persistent.countQueue ("PitchMark"), 2);
	auto fromPersistent = adoptPtr (new PPitchMarkList);
	ASSERT_EQ (fromPersistent->loadAttributes (static_cast<IAttributes*> (&persistent)), kResultOk);
	EXPECT_TRUE (fromPersistent->isEqual (list.get ()));
	char id[16] = {};
	list->getClassID (id);
	EXPECT_EQ (FUID (id), PPitchMarkList::kClassID);
}
