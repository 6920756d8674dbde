// Preset files: the pool document "RAMPresets.xml", own-file lists ("pxml"),
// the old binary pool file and single preset files of folder lists, read
// from crafted bytes; the lists read are then used as the program uses them
// (counted, searched, merged, cloned, written again).
//
// Input: one mode byte (0 pool document, 1 own-file list, 2 old pool file,
// 3 preset file of a folder list), then the file's bytes.
#include "fuzzobjects.h"

#include "components/fpresetlist.h"
#include "components/fpresetpool.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace presetfile_fuzz {

// Works depth first: a sublist has had its presets renamed before this level clones itself, so
// clone and merge see changed names at every depth. The recursion goes as deep as the lists read
// from the input are nested.
void useList (FPresetList& list)
{
	list.countPresets (true);
	// The count is asked again on each turn, so the bound follows the list if a rename changes it.
	for (int32 i = 0; i < list.countPresets (false); i++)
	{
		list.getPresetName (i);
		list.isPresetModifiable (i);
		list.renamePreset (i, u"renamed");
	}
	for (int32 i = 0; i < list.countSubLists (); i++)
		useList (*list.getSubList (i));
	CmLinkedList objects;
	list.collectPresetObjects (objects);
	// The reference that clone returns is adopted, so the copy is released when this function
	// ends.
	IPtr<FPresetList> copy = IPtr<FPresetList>::adopt (list.clone ());
	FPresetList merged (u"merged");
	merged.merge (*copy);
	FAttributes set;
	merged.storeAttributes (set);
	// Comes after storeAttributes, so the set is filled while the fixed presets are still in the
	// merged list.
	merged.removeFixedPresets ();
}

void usePool (FPresetPool& pool)
{
	for (int32 i = 0; i < pool.countLists (); i++)
		useList (*pool.listAt (i));
	// Written again as the save writes it.
	FMemoryStream document;
	// The stream is declared before the archive and so outlives it, as the archive keeps working
	// on it.
	FXmlArchive archive (&document, FXmlArchive::kWrite);
	archive.addRootAttributes (FPresetPool::kPoolRootSet, &pool);
	archive.writeRoots (FPresetPool::kRootName);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 4;
	vdfuzz::Bytes body = input.rest ();
	// One zero is put behind the file's bytes and left out of length: five bytes give a vector of
	// six and a length of 5. With no bytes at all, data () still points at real storage and length
	// is 0.
	body.push_back (0);
	const int64 length = (int64)body.size () - 1;
	switch (mode)
	{
	case 0:
	{
		FPresetPool pool;
		pool.readPoolDocument (body.data (), length);
		usePool (pool);
		break;
	}
	case 1:
		// The list is null when nothing could be read; otherwise this caller releases it after
		// use.
		if (FPresetListOwnFile* list = FPresetPool::readListDocument (body.data (), length))
		{
			useList (*list);
			list->release ();
		}
		break;
	case 2:
	{
		FPresetPool pool;
		pool.readOldPool (body.data (), length);
		usePool (pool);
		break;
	}
	default:
	{
		// A preset file as a folder list reads it.
		FMemoryStream stream (body.data (), length);
		auto* set = new FAttributes;
		{
			// The inner block ends the archive before the set it filled is released.
			FXmlArchive archive (&stream, FXmlArchive::kRead);
			if (archive.readSet ("Channel_EQPreset", *set))
				if (CmObject* object = set->getObject ("Preset", "CmObject"))
				{
					vdfuzz::exercise (object);
					object->release ();
				}
		}
		set->release ();
	}
	}
	return 0;
}

// The pool comes from new, and the caller must release it. It has a nested list and presets with
// both values of the third argument, so the seeds cover more than a flat list.
FPresetPool* samplePool ()
{
	auto* pool = new FPresetPool;
	FPresetList* eq = pool->getList (u"EQ", 0, nullptr);
	eq->addPreset (new CmString (u"flat"), u"Flat", true, -1);
	eq->addPreset (new CmString (u"factory"), u"Factory", false, -1);
	FPresetList* vocals = eq->newSubList (u"Vocals");
	vocals->addPreset (new CmString (u"v"), u"Close", true, -1);
	pool->getList (u"Mixer", 1, nullptr)->addPreset (new CmString (u"wide"), u"Wide", true, -1);
	return pool;
}

// Each block writes the mode byte first and the archive continues behind it, in the layout fuzzOne
// takes apart.
void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FPresetPool* pool = samplePool ();
	{
		FMemoryStream stream;
		uint8_t mode = 0;
		stream.writeRaw (&mode, 1);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.addRootAttributes (FPresetPool::kPoolRootSet, pool);
		archive.writeRoots (FPresetPool::kRootName);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		FMemoryStream stream;
		uint8_t mode = 1;
		stream.writeRaw (&mode, 1);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		archive.addRootAttributes (FPresetPool::kListRootSet, pool->getList (u"Mixer", 1, nullptr));
		archive.writeRoots (FPresetPool::kRootName);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		FMemoryStream stream;
		uint8_t mode = 2;
		stream.writeRaw (&mode, 1);
		CmLinkedList record;
		// The old form is stored as a linked list whose entries are preset lists; here it has one
		// entry.
		record.add (pool->getList (u"EQ", 0, nullptr));
		{
			FNewArchive archive (&stream, true);
			record.store (archive);
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	{
		FMemoryStream stream;
		uint8_t mode = 3;
		stream.writeRaw (&mode, 1);
		FAttributes set;
		set.setInt ("Can Modify", 1);
		auto* value = new CmString (u"warm");
		set.setObject ("Preset", value, true);
		FXmlArchive archive (&stream, FXmlArchive::kWrite);
		// The set name and the key "Preset" must match those fuzzOne asks for, or this seed no
		// longer reaches the object.
		archive.writeSet ("Channel_EQPreset", set);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	pool->release ();
}

} // namespace presetfile_fuzz

VD_FUZZ_TARGET (presetfile, presetfile_fuzz::fuzzOne, presetfile_fuzz::writeSeeds)
