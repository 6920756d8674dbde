/*
 * Tests preset lists held in memory and lists backed by a folder. The first half builds lists with
 * listOf, changes them and compares the order of items through itemsOf; it also sends lists
 * through attribute sets and a binary archive. The second half runs on a fixture with a temporary
 * folder and checks the disk as well as the list. Ownership differs between the halves: an
 * in-memory list takes over the value given to addPreset, while a file-backed list writes it out
 * and leaves it to the caller.
 */
#include "components/fpresetlist.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::u16string text16 (const char16* text)
{
	return text ? std::u16string (text) : std::u16string (u"(null)");
}

// The names of a list's items in order: presets plain, sub-lists in brackets.
std::u16string itemsOf (const FPresetList& list)
{
	std::u16string out;
	for (int32 i = 0; i < list.count (true, true, false); i++)
	{
		FPresetItem* item = list.getItem (i, true, true);
		if (!out.empty ())
			out += u",";
		out += item->isList () ? u"[" + text16 (item->getName ().text16 ()) + u"]" : text16 (item->getName ().text16 ());
	}
	return out;
}

FPresetList* listOf (std::initializer_list<const char16*> presets)
{
	// Each preset's value is a string equal to its name, and index -1 appends, so the arguments
	// give the order. The caller has to adopt or release the list.
	auto* list = new FPresetList (u"L");
	for (const char16* name : presets)
		list->addPreset (new CmString (name), name, true, -1);
	return list;
}

TEST (FPresetList, PresetAndSubListPositions)
{
	IPtr<FPresetList> list = IPtr<FPresetList>::adopt (listOf ({u"A"}));
	list->newSubList (u"S");
	// The items are now A, [S], B. Preset indexes skip sub-lists and sub-list indexes skip
	// presets, so B is item 2 but preset 1, and S is item 1 but sub-list 0.
	list->addPreset (nullptr, u"B", true, -1);
	EXPECT_EQ (text16 (list->getPresetName (1)), u"B");
	EXPECT_EQ (text16 (list->getSubList (0)->getName ().text16 ()), u"S");
	EXPECT_EQ (list->getPresetName (2), nullptr);
	EXPECT_EQ (list->getSubList (1), nullptr);

	EXPECT_EQ (list->addPreset (nullptr, u"C", true, 1), 1);
	EXPECT_EQ (itemsOf (*list), u"A,[S],C,B");
	// The result is the index asked for, although Z ends up as preset 3.
	EXPECT_EQ (list->addPreset (nullptr, u"Z", true, 99), 99); // fewer presets: at the end
	EXPECT_EQ (itemsOf (*list), u"A,[S],C,B,Z");

	IPtr<FPresetList> five = IPtr<FPresetList>::adopt (listOf ({u"p", u"q", u"r"}));
	five->newSubList (u"s1");
	five->newSubList (u"s2");
	// Appending returns the preset index 3; the two sub-lists do not count.
	EXPECT_EQ (five->addPreset (nullptr, u"new", true, -1), 3);
	EXPECT_EQ (five->count (true, false, false), 4);
	five->getSubList (0)->addPreset (nullptr, u"deep", true, -1);
	EXPECT_EQ (five->countPresets (true), 5);
	EXPECT_EQ (five->count (false, true, true), 2);
}

TEST (FPresetList, FlagsRenamingAndRemoval)
{
	IPtr<FPresetList> list = IPtr<FPresetList>::adopt (new FPresetList (u"L"));
	list->addPreset (nullptr, u"f1", false, -1);
	list->addPreset (nullptr, u"user", true, -1);
	// With f2 and f3 side by side, a removal loop that steps on after deleting f2 would jump over
	// f3, which has moved into its place.
	list->addPreset (nullptr, u"f2", false, -1);
	list->addPreset (nullptr, u"f3", false, -1);
	list->newSubList (u"S");

	EXPECT_FALSE (list->renamePreset (0, u"x"));
	EXPECT_TRUE (list->renamePreset (1, u"mine"));
	EXPECT_TRUE (list->isPresetRenamed (1));
	EXPECT_EQ (list->clearPresetRenamed (1)->getFlags (), FPreset::kModifiable);
	EXPECT_FALSE (list->removePreset (0));

	// Fixed presets next to each other all go; sub-lists stay.
	EXPECT_TRUE (list->removeFixedPresets ());
	EXPECT_EQ (itemsOf (*list), u"mine,[S]");
	EXPECT_FALSE (list->removeFixedPresets ());
	EXPECT_TRUE (list->removePreset (0));
	EXPECT_EQ (itemsOf (*list), u"[S]");
}

TEST (FPresetList, MergeJoinsSubListsAndAppendsPresets)
{
	IPtr<FPresetList> target = IPtr<FPresetList>::adopt (listOf ({u"Warm"}));
	target->newSubList (u"Vocals")->addPreset (nullptr, u"v1", true, -1);
	IPtr<FPresetList> source = IPtr<FPresetList>::adopt (listOf ({u"Warm", u"Cold"}));
	source->newSubList (u"Vocals")->addPreset (nullptr, u"v2", true, -1);
	source->newSubList (u"Drums");

	// Both sides hold a preset Warm and a sub-list Vocals. Equal presets are both kept, while
	// equal sub-lists become one, and the source is left empty.
	target->merge (*source);
	EXPECT_EQ (itemsOf (*target), u"Warm,[Vocals],Warm,Cold,[Drums]");
	EXPECT_EQ (itemsOf (*target->findSubList (u"Vocals")), u"v1,v2");
	EXPECT_EQ (source->count (true, true, false), 0);
	// Merging a list into itself changes nothing.
	target->merge (*target);
	EXPECT_EQ (target->count (true, true, false), 5);
}

TEST (FPresetList, AttributeForm)
{
	FAttributes empty;
	FPresetList nothing (u"Empty");
	EXPECT_FALSE (nothing.storeAttributes (empty));

	IPtr<FPresetList> list = IPtr<FPresetList>::adopt (listOf ({u"A"}));
	// ID and name differ from here on, which shows that both are stored: the ID stays L.
	list->setName (u"Shown");
	list->newSubList (u"S")->addPreset (new CmString (u"s"), u"inner", false, -1);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (list->storeAttributes (*set));
	FPresetList read;
	ASSERT_TRUE (read.loadAttributes (*set));
	EXPECT_EQ (text16 (read.getID ().text16 ()), u"L");
	EXPECT_EQ (text16 (read.getName ().text16 ()), u"Shown");
	EXPECT_EQ (itemsOf (read), u"A,[S]");
	EXPECT_FALSE (read.findSubList (u"S")->isPresetModifiable (0));

	FAttributes noID;
	noID.setString ("Name", String (u"n"));
	EXPECT_FALSE (read.loadAttributes (noID));
	// A failed load does not keep earlier content: the A and [S] read above are gone.
	EXPECT_EQ (read.count (true, true, false), 0);

	// The older form: nested sets of presets and sub-lists.
	FAttributes old;
	old.setString ("ID", String (u"Old"));
	// addSubAttributes takes over the set it is given, so none of these sets is released here.
	auto* preset = new FAttributes;
	preset->setString ("Name", String (u"p"));
	old.addSubAttributes ("Presets", preset);
	auto* sub = new FAttributes;
	sub->setString ("ID", String (u"sub"));
	old.addSubAttributes ("SubLists", sub);
	old.addSubAttributes ("SubLists", new FAttributes); // no ID: ends the sub-lists
	ASSERT_TRUE (read.loadAttributes (old));
	EXPECT_EQ (text16 (read.getName ().text16 ()), u"Old");
	EXPECT_EQ (itemsOf (read), u"p,[sub]");
}

TEST (FPresetList, AListThatHoldsTheReaderIsRefused)
{
	// A document whose lists refer to each other would make the tree a cycle.
	IPtr<FPresetList> outer = IPtr<FPresetList>::adopt (new FPresetList (u"outer"));
	auto* inner = new FPresetList (u"inner");
	// The entry in inner holds a reference of its own to outer, so the count goes up before
	// insertItem.
	outer->addRef ();
	inner->insertItem (0, outer.get (), true, true);
	FAttributes set;
	set.setString ("ID", String (u"outer"));
	set.appendObject ("Items", inner, true);
	set.appendObject ("Items", new FPreset (nullptr, u"ok"), true);
	EXPECT_TRUE (outer->loadAttributes (set));
	// The entry that contains the reading list is dropped whole, while the load succeeds and the
	// entry after it is still read.
	EXPECT_EQ (itemsOf (*outer), u"ok");
	inner->removeAll (); // break the test's own cycle
}

TEST (FPresetList, NestingIsBounded)
{
	// Sub-lists nested far deeper than any user makes them.
	FAttributes* innermost = nullptr;
	// Builds from the inside out, each new set wrapping the one before. After the loop innermost
	// therefore names the outermost set, with 199 sets nested below it, and one release at the end
	// frees the chain.
	for (int32 level = 0; level < 200; level++)
	{
		auto* set = new FAttributes;
		set->setString ("ID", String (u"n"));
		if (innermost)
			set->addSubAttributes ("SubLists", innermost);
		innermost = set;
	}
	FPresetList list;
	EXPECT_TRUE (list.loadAttributes (*innermost));
	int32 depth = 0;
	// Each level has at most one sub-list, so following the first one measures the full depth. A
	// read without a bound would give 199.
	for (FPresetList* level = &list; level->countSubLists () > 0; level = level->getSubList (0))
		depth++;
	EXPECT_LT (depth, FMultiPreset::kMaxReadNesting);
	EXPECT_GT (depth, 10);
	innermost->release ();
}

TEST (FPresetList, BinaryFormKeepsTheModifiablePresets)
{
	IPtr<FPresetList> list = IPtr<FPresetList>::adopt (listOf ({u"user"}));
	list->addPreset (nullptr, u"fixed", false, -1);
	list->newSubList (u"S");
	FMemoryStream stream;
	{
		// The block ends the writing archive before the stream is rewound for reading.
		FNewArchive archive (&stream, true);
		ASSERT_TRUE (archive.writeObject (list.get ()));
	}
	stream.rewind ();
	FNewArchive archive (&stream, false);
	IPtr<CmObject> object = IPtr<CmObject>::adopt (archive.readObject ("FPresetList"));
	auto* read = FCast<FPresetList> (object.get ());
	ASSERT_NE (read, nullptr);
	// Neither the fixed preset nor the sub-list comes back from the binary form.
	EXPECT_EQ (itemsOf (*read), u"user");
	EXPECT_EQ (text16 (read->getName ().text16 ()), u"L");
}

// ---- file-backed lists ----

class FilePresetListTest : public ::testing::Test
{
protected:
	vdtest::TempFolder temp;
	// Initialised from temp, so temp must stay declared first: members are built in the order of
	// declaration.
	std::filesystem::path folder = temp.path () / "Presets" / "Channel EQ";

	void SetUp () override { std::filesystem::create_directories (folder); }

	FFilePresetList* newList () const
	{
		auto* path = new FNPath (FPath::kFolder);
		path->setNativePath (folder.string ().c_str ());
		path->setKind (FPath::kFolder);
		return new FFilePresetList (path, nullptr);
	}

	static void write (const std::filesystem::path& file, const std::string& text)
	{
		// The temporary stream closes at the end of the statement, so the file is complete before
		// a list reads it.
		std::ofstream (file, std::ios::binary) << text;
	}
};

TEST_F (FilePresetListTest, ScanTakesSubfoldersAndPresetFiles)
{
	write (folder / "Warm.xml", "<?xml version=\"1.0\"?>\r<OtherPreset>\r</OtherPreset>\r");
	write (folder / "cover.png", "png");
	std::filesystem::create_directory (folder / "Vocals");
	IPtr<FFilePresetList> list = IPtr<FFilePresetList>::adopt (newList ());
	EXPECT_EQ (text16 (list->getName ().text16 ()), u"Channel EQ");
	// The root element comes from the folder name: the space, which an element name cannot hold,
	// becomes an underscore, and Preset is added.
	EXPECT_STREQ (list->rootName ().text8 (), "Channel_EQPreset");
	EXPECT_EQ (list->countPresets (false), 0); // counting does not read the folder
	EXPECT_EQ (list->countPresetsNow (), 1);
	EXPECT_EQ (itemsOf (*list), u"[Vocals],Warm");
	EXPECT_EQ (list->countSubLists (), 1);
	EXPECT_TRUE (list->isPresetModifiable (0));
	// A file without the expected root element gives no object.
	EXPECT_EQ (list->getPresetObject (0), nullptr);
	EXPECT_EQ (list->countPresets (false), 1);
}

TEST_F (FilePresetListTest, PresetsAreWrittenRenamedAndRemovedOnDisk)
{
	IPtr<FFilePresetList> list = IPtr<FFilePresetList>::adopt (newList ());
	auto* value = new CmString (u"bright");
	// The file-backed result follows the number of presets, 1 and then 2, and is not an index.
	// Position 7 has no effect below, since the items come out by name, Air before Bright.
	EXPECT_EQ (list->addPreset (value, u"Bright", true, -1), 1);
	EXPECT_EQ (list->addPreset (value, u"Air", false, 7), 2);
	EXPECT_EQ (itemsOf (*list), u"Air,Bright");
	value->release (); // the list did not take it over
	const std::string document = vdtest::readFile (folder / "Bright.xml");
	EXPECT_NE (document.find ("<Channel_EQPreset>"), std::string::npos) << document;
	EXPECT_NE (document.find ("\"Can Modify\" value=\"1\""), std::string::npos) << document;

	// An existing file is left alone.
	write (folder / "Taken.xml", "mine");
	EXPECT_EQ (list->addPreset (value = new CmString (u"x"), u"Taken", true, -1), -1);
	value->release ();
	EXPECT_EQ (vdtest::readFile (folder / "Taken.xml"), "mine");

	IPtr<CmObject> read = IPtr<CmObject>::adopt (list->getPresetObject (1));
	CmString expected (u"bright");
	EXPECT_TRUE (expected.isEqual (read.get ()));

	EXPECT_TRUE (list->renamePreset (1, u"Brighter"));
	EXPECT_TRUE (std::filesystem::exists (folder / "Brighter.xml"));
	EXPECT_FALSE (std::filesystem::exists (folder / "Bright.xml"));
	EXPECT_TRUE (list->isPresetRenamed (1));
	// Taken.xml was written without the list and is not among its items, so the refusal depends on
	// a look at the disk.
	EXPECT_FALSE (list->renamePreset (1, u"Taken")); // another file's name
	EXPECT_TRUE (list->removePreset (1));
	EXPECT_FALSE (std::filesystem::exists (folder / "Brighter.xml"));
	EXPECT_EQ (itemsOf (*list), u"Air");
}

TEST_F (FilePresetListTest, NamesNeverLeaveTheFolder)
{
	IPtr<FFilePresetList> list = IPtr<FFilePresetList>::adopt (newList ());
	auto* value = new CmString (u"v");
	// Separators turn into underscores, which leaves one plain file name. Taken as a path, the
	// text would lead from Presets/Channel EQ up to the temporary folder itself.
	EXPECT_EQ (list->addPreset (value, u"../../escape", true, -1), 1);
	EXPECT_TRUE (std::filesystem::exists (folder / ".._.._escape.xml"));
	EXPECT_EQ (list->addPreset (value, u"..", true, -1), -1);
	EXPECT_EQ (list->addPreset (value, u"", true, -1), -1);
	EXPECT_EQ (list->addPreset (value, nullptr, true, -1), -1);
	EXPECT_TRUE (list->renamePreset (0, u"a/b"));
	EXPECT_TRUE (std::filesystem::exists (folder / "a_b.xml"));
	EXPECT_FALSE (list->renamePreset (0, u".."));
	EXPECT_EQ (list->newSubList (u".."), nullptr);
	value->release ();
	int32 files = 0;
	// The walk starts at the temporary folder and not at the list's folder, so a file written two
	// levels up would be counted too. The one file expected is a_b.xml.
	for (const auto& entry : std::filesystem::recursive_directory_iterator (temp.path ()))
		files += entry.is_regular_file () ? 1 : 0;
	EXPECT_EQ (files, 1);
}

TEST_F (FilePresetListTest, ANewSubListIsReadBackByANewScan)
{
	{
		IPtr<FFilePresetList> list = IPtr<FFilePresetList>::adopt (newList ());
		FPresetList* sub = list->newSubList (u"Lead Vox");
		auto* value = new CmString (u"lead");
		EXPECT_EQ (sub->addPreset (value, u"Close", true, -1), 1);
		value->release ();
	}
	// As after a restart: a new list object reads the folder again.
	IPtr<FFilePresetList> list = IPtr<FFilePresetList>::adopt (newList ());
	auto* sub = FCast<FFilePresetList> (list->findSubList (u"Lead Vox"));
	ASSERT_NE (sub, nullptr);
	// The sub-list reads its own folder here, before preset 0 is asked for.
	EXPECT_EQ (sub->countPresetsNow (), 1);
	IPtr<CmObject> read = IPtr<CmObject>::adopt (sub->getPresetObject (0));
	CmString expected (u"lead");
	EXPECT_TRUE (expected.isEqual (read.get ())); // same root element as the parent's
}

} // namespace
