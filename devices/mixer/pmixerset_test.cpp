#include "devices/mixer/pmixerset.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

/** A set of folders with the given channel words. */
IPtr<PMixerSet> makeSet (const std::vector<std::vector<int32>>& folders)
{
	auto set = adoptPtr (new PMixerSet (u"Live"));
	set->getLayout ().x = 7;
	set->getLayout ().verticalZoom = -3;
	set->getLayout ().flags = 0x55;
	for (size_t f = 0; f < folders.size (); f++)
	{
		std::u16string title = u"Folder " + std::u16string (1, char16 (u'A' + f));
		set->addFolder (static_cast<int32> (folders[f].size ()), title.c_str ());
		for (size_t c = 0; c < folders[f].size (); c++)
		{
			set->getFolder (static_cast<int32> (f))->changeChannelFlags (static_cast<int32> (c), -1, false);
			set->getFolder (static_cast<int32> (f))->changeChannelFlags (static_cast<int32> (c), folders[f][c], true);
		}
	}
	return set;
}

std::vector<std::vector<int32>> wordsOf (const PMixerSet& set)
{
	std::vector<std::vector<int32>> out;
	for (int32 f = 0; f < set.getFolderCount (); f++)
	{
		out.emplace_back ();
		for (int32 c = 0; c < set.getFolderChannelCount (f); c++)
			out.back ().push_back (set.getFolder (f)->getChannelWord (c));
	}
	return out;
}

void expectSameSet (const PMixerSet& a, const PMixerSet& b)
{
	EXPECT_EQ (wordsOf (a), wordsOf (b));
	EXPECT_EQ (a.getTitle (), b.getTitle ());
	EXPECT_EQ (a.getLayout ().x, b.getLayout ().x);
	EXPECT_EQ (a.getLayout ().verticalZoom, b.getLayout ().verticalZoom);
	EXPECT_EQ (a.getLayout ().flags, b.getLayout ().flags);
	for (int32 f = 0; f < a.getFolderCount () && f < b.getFolderCount (); f++)
		EXPECT_EQ (a.getFolderTitle (f), b.getFolderTitle (f));
}

} // namespace

// The binary body is read exactly as far as it was written: what follows it
// in the stream starts right after the last folder's title. Through the
// object archive the set comes back by its class name.
TEST (MixerSet, binaryBodyRoundTripsAndEndsWhereItWasWritten)
{
	auto set = makeSet ({{1, 0, 3}, {}, {2, 1}});
	FMemoryStream stream;
	ASSERT_TRUE (set->writeBody (stream));
	stream.writeInt32 (0x5EED);
	stream.rewind ();
	PMixerSet read;
	ASSERT_TRUE (read.readBody (stream));
	EXPECT_EQ (read.getFolderCount (), 3);
	expectSameSet (read, *set);
	int32 marker = 0;
	EXPECT_TRUE (stream.readInt32 (marker));
	EXPECT_EQ (marker, 0x5EED);

	auto archived = adoptPtr (new FMemoryStream);
	{
		FNewArchive writer (archived.get (), true);
		ASSERT_TRUE (writer.writeObject (set.get ()));
	}
	archived->rewind ();
	FNewArchive reader (archived.get (), false);
	auto object = IPtr<CmObject>::adopt (reader.readObject ("PMixerSet"));
	auto* back = FCast<PMixerSet> (object.get ());
	ASSERT_NE (back, nullptr);
	expectSameSet (*back, *set);
}

// Stored bytes from outside: a body that does not read answers false and
// leaves the set as it was; a count the stream cannot hold is refused before
// anything is made.
TEST (MixerSet, aBinaryBodyThatDoesNotReadLeavesTheSetUnchanged)
{
	FMemoryStream good;
	makeSet ({{1, 1}, {0, 1, 1}})->writeBody (good);
	const int64 size = good.getSize ();
	auto bytes = static_cast<const uint8*> (good.getData ());

	struct Case
	{
		const char* what;
		std::vector<uint8> body;
	};
	auto patched = [&] (int64 at, int32 value) {
		std::vector<uint8> copy (bytes, bytes + size);
		std::memcpy (copy.data () + at, &value, 4);
		return copy;
	};
	// The offset of the first folder: where a set without folders ends (ten
	// values and the title "Live").
	FMemoryStream head;
	makeSet ({})->writeBody (head);
	const int64 firstFolder = head.getSize ();
	std::vector<Case> cases = {
	    {"empty", {}},
	    {"cut in the values", std::vector<uint8> (bytes, bytes + 20)},
	    {"cut in the second folder", std::vector<uint8> (bytes, bytes + size - 3)},
	    {"folder count beyond the stream", patched (0, 0x7FFFFFFF)},
	    {"negative folder count", patched (0, -1)},
	    {"channel count beyond the stream", patched (firstFolder, 0x10000000)},
	    {"negative channel count", patched (firstFolder, -2)},
	    {"channel count of minus one", patched (firstFolder, -1)},
	};
	for (Case& c : cases)
	{
		auto before = makeSet ({{3}});
		PMixerSet set (*before);
		c.body.push_back (0);
		FMemoryStream stream (c.body.data (), static_cast<int64> (c.body.size ()) - 1);
		EXPECT_FALSE (set.readBody (stream)) << c.what;
		expectSameSet (set, *before);
		EXPECT_EQ (set.getFolderCount (), 1) << c.what;
	}
}

// A stream that cannot tell its size (no seeking) is trusted with its counts,
// so a huge count must fail where the bytes end, without first sizing a list
// by it.
TEST (MixerSet, hugeCountsInAStreamThatCannotTellItsSizeFailWhereTheBytesEnd)
{
	struct UnseekableStream : FStreamer
	{
		std::vector<uint8> bytes;
		size_t at = 0;
		int64 readRaw (void* buffer, int64 size) override
		{
			const int64 n = std::min<int64> (size, static_cast<int64> (bytes.size () - at));
			std::memcpy (buffer, bytes.data () + at, static_cast<size_t> (n));
			at += static_cast<size_t> (n);
			return n;
		}
		int64 writeRaw (const void*, int64) override { return 0; }
		int64 seek (int64, int32) override { return -1; }
		int64 tell () override { return -1; }
	};
	FMemoryStream good;
	makeSet ({{1, 1}})->writeBody (good);
	auto bytes = static_cast<const uint8*> (good.getData ());
	FMemoryStream head;
	makeSet ({})->writeBody (head);
	for (int64 at : {int64 (0), head.getSize ()})
	{
		UnseekableStream stream;
		stream.bytes.assign (bytes, bytes + good.getSize ());
		const int32 huge = 0x7FFFFFFF;
		std::memcpy (stream.bytes.data () + at, &huge, 4);
		ASSERT_LT (streamBytesLeft (stream), 0);
		auto before = makeSet ({{3}});
		PMixerSet set (*before);
		EXPECT_FALSE (set.readBody (stream)) << "count at " << at;
		expectSameSet (set, *before);
	}
}

// The attribute form round-trips; a folder whose flag list holds fewer
// entries than its channel count ends the folder list there.
TEST (MixerSet, attributeFormRoundTripsAndAShortFolderEndsTheList)
{
	auto set = makeSet ({{1, 2, 0}, {0x11}});
	FAttributes form;
	set->storeAttributes (form);
	PMixerSet read;
	EXPECT_TRUE (read.loadAttributes (form));
	expectSameSet (read, *set);

	// A third folder that claims four channels but lists two.
	auto* bad = new FAttributes;
	bad->setInt ("NumChannels", 4);
	bad->addInt ("ChannelFlags", 1);
	bad->addInt ("ChannelFlags", 0);
	bad->setString ("Title", String (u"Bad"));
	form.addSubAttributes ("Folders", bad);
	auto* after = new FAttributes;
	after->setInt ("NumChannels", 0);
	form.addSubAttributes ("Folders", after);
	// A huge count fails without allocating for it.
	auto* huge = new FAttributes;
	huge->setInt ("NumChannels", 0x7FFFFFFF);
	PMixerSet shortList;
	EXPECT_TRUE (shortList.loadAttributes (form));
	EXPECT_EQ (shortList.getFolderCount (), 2);
	expectSameSet (shortList, *set);
	PMixerSetFolder folder;
	EXPECT_FALSE (folder.loadAttributes (*huge));
	huge->release ();

	// An absent integer keeps its field.
	FAttributes partial;
	partial.setInt ("Width", 640);
	PMixerSet defaults;
	defaults.loadAttributes (partial);
	EXPECT_EQ (defaults.getLayout ().width, 640);
	EXPECT_EQ (defaults.getLayout ().height, 400);
	EXPECT_EQ (defaults.getTitle (), String (u"Default"));
}

TEST (MixerSet, shownChannelsAreFoundAcrossFolders)
{
	auto set = makeSet ({{0, 1, 1}, {1, 0}});
	struct Case
	{
		int32 n;
		int32 index;
	} cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, -1}, {-1, -1}};
	for (const Case& c : cases)
		EXPECT_EQ (set->getChannelIndexOfShown (c.n), c.index) << c.n;
	EXPECT_EQ (set->countShownChannels (), 3);
	EXPECT_EQ (set->countShownInFolder (0), 2);
	EXPECT_EQ (set->countHiddenInFolder (1), 1);
	EXPECT_EQ (set->countHiddenInFolder (5), 0);
}

// Growing keeps the old words and adds shown ones; shrinking keeps the words
// beyond the count, which come back when it grows again.
TEST (MixerSet, folderWordsSurviveShrinkingAndGrowing)
{
	PMixerSetFolder folder (2);
	folder.changeChannelFlags (0, PMixerSetFolder::kShown, false);
	folder.changeChannelFlags (1, PMixerSetFolder::kFlag2, true);
	folder.setChannelCount (5);
	std::vector<int32> words;
	for (int32 i = 0; i < 5; i++)
		words.push_back (folder.getChannelWord (i));
	EXPECT_EQ (words, (std::vector<int32> {0, 3, 1, 1, 1}));
	folder.setChannelCount (1);
	EXPECT_FALSE (folder.testChannelFlags (1, PMixerSetFolder::kFlag2));
	folder.changeChannelFlags (1, PMixerSetFolder::kFlag2, false); // outside: nothing
	folder.setChannelCount (2);
	EXPECT_TRUE (folder.testChannelFlags (1, PMixerSetFolder::kFlag2));
}

// The setters tell the dependents only when something changed.
TEST (MixerSet, settersNotifyOnlyRealChanges)
{
	struct Listener : FObject
	{
		int changes = 0;
		void update (FUnknown*, int32 message) override { changes += message == kChanged; }
	};
	UpdateHandler::instance ();
	auto set = makeSet ({{1, 1}});
	auto listener = adoptPtr (new Listener);
	set->addDependent (listener.get ());
	set->setChannelShown (0, 1, true);  // already shown
	set->setChannelShown (0, 9, false); // no such channel
	set->setFolderChannelCount (0, 2);  // same count
	EXPECT_EQ (listener->changes, 0);
	set->setChannelShown (0, 1, false);
	set->setChannelFlag2 (0, 0, true);
	set->setFolderChannelCount (0, 3);
	EXPECT_EQ (listener->changes, 3);
	EXPECT_FALSE (set->isChannelShown (0, 1));
	EXPECT_TRUE (set->hasChannelFlag2 (0, 0));
	set->removeDependent (listener.get ());
}
