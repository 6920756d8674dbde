/*
 * Supplies fuzz targets with sample objects and seed bytes, and puts objects that were read from
 * input through the operations common to them all. Objects coming out of readObjects go to
 * exercise, which walks, clones and writes them and hands their attribute form to exerciseSet;
 * that one reads the entries and descends into nested sets. One depth count runs through both, so
 * deep nesting ends. Objects returned in a vector carry one reference each for the caller, which
 * releaseAll gives back. The seed helpers all end in bytesOf, which copies a memory stream's
 * content.
 */
#include "fuzzobjects.h"

#include "core/cmrational.h"
#include "core/iptr.h"
#include "platform/linux/graphics/bitmapcodec.h"
#include "core/fmessage.h"
#include "core/fnode.h"
#include "devices/ports/pport.h"
#include "components/zlibengine.h"
#include "objects/cmarray.h"
#include "objects/cmbitset.h"
#include "objects/cmbuffer.h"
#include "objects/cmdate.h"
#include "objects/cmdictionary.h"
#include "objects/cmhashtable.h"
#include "objects/cmiterator.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmorderedarray.h"
#include "objects/cmregularexpression.h"
#include "objects/cmringbuffer.h"
#include "objects/cmstring.h"
#include "objects/cmtime.h"
#include "objects/cmtokens.h"
#include "objects/cmuid.h"
#include "objects/cmvariant.h"
#include "objects/fencryptionkey.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fbinarchive.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fresourcearchive.h"
#include "storage/furl.h"
#include "storage/fxmlarchive.h"

#include <memory>

namespace vdfuzz {

// Returns a set with one reference for the caller to release. The keys cover single values, lists,
// raw bytes, nested sets and objects, so that each kind of entry appears in the written form.
FAttributes* sampleAttributes ()
{
	auto* set = new FAttributes;
	set->setInt ("Int", -42);
	set->setFloat ("Float", 0.5);
	set->setText8 ("Text8", "eight & <bits>");
	set->setText16 ("Text16", u"sixteen \u00e9\u4e2d");
	set->addInt ("Ints", 1);
	set->addInt ("Ints", 2);
	set->addFloat ("Floats", 1.25);
	set->addString ("Strings", u"one");
	set->addString ("Strings", u"two");
	const uint8 bytes[] = {0, 1, 2, 0xFF, 0x80};
	set->putBinary ("Bytes", bytes, sizeof (bytes), true);
	auto* nested = new FAttributes;
	nested->setInt ("Inner", 7);
	set->setObject ("Nested", nested, true);
	auto* listed = new FAttributes;
	listed->setText8 ("Item", "a");
	set->addSubAttributes ("Sets", listed);
	auto* shared = new CmString ("shared");
	set->appendObject ("Objects", shared, true);
	// Each append with true takes over one reference. The new string has just one, so the second
	// append needs this extra one; without it the set would release the string once too often.
	shared->addRef ();
	set->appendObject ("Objects", shared, true); // the second meeting is a reference
	set->appendObject ("Objects", new CmRational (3, 4), true);
	set->setObject ("Pattern", new CmRegularExpression (u"a*b?c", false), true);
	return set;
}

// The caller owns one reference to each element. Elements held by a container or node in the list
// are not pushed themselves, or releaseAll would release them a second time.
std::vector<CmObject*> sampleObjects ()
{
	std::vector<CmObject*> objects;

	auto* array = new CmArray (0, 4);
	// An owning container takes over the reference each new element is created with, so nothing is
	// released here after add.
	array->ownership = CmContainer::kOwns;
	array->add (new CmString ("first"));
	array->add (new CmString (u"second \u00fc"));
	array->add (new CmRational (1, 3));
	objects.push_back (array);

	auto* shared = new CmString ("twice");
	auto* list = new CmLinkedList;
	// A sharing container takes references of its own, so the creation references are given up
	// below. The string added twice goes from 1 to 3 and, after release, stays at the 2 the list
	// holds.
	list->ownership = CmContainer::kShares;
	list->add (shared);
	list->add (shared); // written once, then referred to
	auto* date = new CmDate (2451545);
	list->add (date);
	date->release ();
	shared->release ();
	objects.push_back (list);

	auto* dictionary = new CmDictionary;
	dictionary->ownership = CmContainer::kOwns;
	dictionary->put (new CmString ("key"), new CmString ("value"));
	dictionary->put (new CmRational (2, 5), new CmBitSet (40));
	objects.push_back (dictionary);

	// The keys arrive unsorted, so insertion has to place them both before and after those already
	// there.
	auto* tree = new CmBTreeDictionary;
	tree->ownership = CmContainer::kOwns;
	for (const char* key : {"m", "c", "x", "a"})
		tree->put (new CmString (key), new CmString (key));
	objects.push_back (tree);

	auto* hashed = new CmHashDictionary;
	hashed->ownership = CmContainer::kOwns;
	hashed->put (new CmString ("h"), new CmTime (1, 2, 3));
	objects.push_back (hashed);

	auto* ordered = new CmOrderedArray;
	ordered->ownership = CmContainer::kOwns;
	ordered->add (new CmString ("b"));
	ordered->add (new CmString ("a"));
	objects.push_back (ordered);

	// 70 bits do not fit one 64-bit word: bit 3 lies in the first word, and 69, the highest valid
	// index, beyond it.
	auto* bits = new CmBitSet (70);
	bits->set (3);
	bits->set (69);
	objects.push_back (bits);

	// sizeof counts the terminating zero, so the buffer holds 13 bytes, not 12.
	const char text[] = "buffer bytes";
	objects.push_back (new CmBuffer (text, sizeof (text)));
	objects.push_back (new CmRegularExpression (u"*.w?v", true));
	objects.push_back (new CmRingBuffer (16));
	objects.push_back (new CmString (u"wide \u20ac"));
	objects.push_back (new CmDate (2415386));
	objects.push_back (new CmTime (13, 14, 15));
	objects.push_back (new FFileType (u"Wave file", u"WAVE", u"wav", u"wave", u"audio/wav", u"public.wav"));
	objects.push_back (new FEncryptionKey ("key bytes", -1));

	auto* path = new FNPath;
	path->setPath (ConstString (u"/home/user/Takes/take 1.wav"), FPath::kFile);
	objects.push_back (path);

	auto* memory = new FMemoryStream;
	memory->writeRaw ("memory", 6);
	objects.push_back (memory);

	auto* port = new PMultiOutput (nullptr, "In 1");
	port->setUserName (u"Vocal");
	objects.push_back (port);

	auto* message = new FMessage ("message");
	message->setInt ("count", 3);
	message->setString16 ("name", u"text");
	objects.push_back (message);

	auto* number = new CmVariant;
	// The value is outside the 32-bit range, so a path that narrows it would show a different
	// number.
	number->setInt64 (-1234567890123);
	objects.push_back (number);
	auto* wide = new CmVariant;
	wide->setString16 (u"variant \u00e4", true);
	objects.push_back (wide);
	auto* held = new CmVariant;
	held->setObject (static_cast<CmObject*> (new CmString ("held")));
	held->setOwned (true); // the variant keeps the new object's reference
	objects.push_back (held);
	objects.push_back (new CmUID (0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210));
	objects.push_back (new CmTokens (u"one  two,three"));

	auto* root = new FNode ("Device Root", nullptr);
	auto* mixer = new FNode ("Mixer", nullptr);
	mixer->addChild (new FNode ("Channel", nullptr));
	mixer->addChild (new FNode ("Channel", nullptr)); // gets a free numbered name
	root->addChild (mixer);
	root->addChild (new FNode ("Transport", nullptr));
	objects.push_back (root);

	objects.push_back (new FUrl (ConstString (u"http"), ConstString (u"host"), 8080, ConstString (u"dir/a%20b.html"),
	                             ConstString (u"me"), ConstString (u"")));

	objects.push_back (sampleAttributes ());
	return objects;
}

// Null entries are skipped. The vector is emptied afterwards, so a second call does not release
// anything twice.
void releaseAll (std::vector<CmObject*>& objects)
{
	for (CmObject* object : objects)
		if (object)
			object->release ();
	objects.clear ();
}

// Adds one seed per codec that can encode the bitmap, each made of the prefix followed by the
// image. A codec whose encoding fails adds none, so the number of seeds depends on the codecs
// present.
void appendEncodedImages (Graphics::IBitmap* bitmap, std::vector<Bytes>& seeds, const Bytes& prefix, bool everyType)
{
	using namespace Graphics;
	std::vector<IPtr<QuartzBitmapCodec>> codecs;
	QuartzBitmapCodec::collect (codecs);
	for (auto& codec : codecs)
	{
		ConstString type (codec->getTypeIdentifier ());
		// compare gives zero on a match, so the inner condition holds when the type is neither PNG
		// nor JPEG. Those two are the only types used unless everyType is set.
		if (!codec->canEncode () ||
		    (!everyType && type.compare (ConstString ("public.png")) && type.compare (ConstString ("public.jpeg"))))
			continue;
		FMemoryStream stream;
		auto encoder = IPtr<IBitmapEncoder>::adopt (codec->createEncoder ());
		encoder->addBitmap (bitmap, nullptr);
		if (encoder->writeToStream (&stream) != kResultOk)
			continue;
		Bytes seed (prefix);
		Bytes image = bytesOf (stream);
		seed.insert (seed.end (), image.begin (), image.end ());
		seeds.push_back (std::move (seed));
	}
}

// Copies the whole content whatever the stream's current position. A stream of another class, or
// one without data, gives an empty result.
Bytes bytesOf (FStream& stream)
{
	auto* memory = FCast<FMemoryStream> (&stream);
	if (!memory || !memory->getData ())
		return {};
	return Bytes (memory->getData (), memory->getData () + memory->getSize ());
}

// The mode byte goes in front: 3 stream bytes become 4, and an empty stream still gives a seed of
// 1 byte.
Bytes withMode (uint8_t mode, FStream& stream)
{
	Bytes bytes = bytesOf (stream);
	bytes.insert (bytes.begin (), mode);
	return bytes;
}

namespace {

// Depths 0 to 6 are worked on and 7 returns at once. This also ends the descent when a set
// contains itself.
constexpr int kMaxDepth = 6;

// Every entry is read as each type in turn, whatever it really holds, so the conversions and the
// mismatches run too.
void exerciseSet (FAttributes& set, int depth)
{
	if (depth > kMaxDepth)
		return;
	for (int32 i = 0, n = set.countAttributes (); i < n; i++)
	{
		FStringIDAttribute* entry = set.entryAt (i);
		if (!entry)
			break;
		String name (entry->getKey ());
		const char8* key = name.text8 ();
		int64 integer = 0;
		int16 narrow = 0;
		double real = 0;
		String text;
		set.getInt64 (key, integer);
		set.getInt16 (key, narrow);
		set.getDouble (key, real);
		set.getString (key, text);
		set.getBinarySize (key);
		if (CmObject* object = set.getObject (key))
		{
			if (auto* nested = FCast<FAttributes> (object))
				exerciseSet (*nested, depth + 1);
			// getObject hands out a counted reference, as does nextObject below; each is released
			// once the descent is done, or the object would leak.
			object->release ();
		}
		// The count is taken once, before the loop, while nextObject moves the list's reading
		// position on. resetList then puts that position back for later readers.
		for (int32 k = set.countList (key); k > 0; k--)
			if (CmObject* element = set.nextObject (key))
			{
				if (auto* nested = FCast<FAttributes> (element))
					exerciseSet (*nested, depth + 1);
				element->release ();
			}
		set.resetList (key);
	}
}

// Does not call itself for elements or nested objects; only the attribute form is followed deeper,
// by exerciseSet. The object stays the caller's, and its reference is not released here.
void exercise (CmObject* object, int depth)
{
	if (!object || depth > kMaxDepth)
		return;
	object->getClassName ();
	if (auto* container = FCast<CmContainer> (object))
	{
		std::unique_ptr<CmIterator> it (container->newIterator ());
		// The limit of 1000 steps bounds the walk when a container read from input is huge or its
		// iterator does not finish. The elements are only borrowed, so they are not released.
		for (int32 n = 0; !it->done () && n < 1000; n++)
			if (CmObject* element = it->next ())
				element->hash (17);
	}

	if (CmObject* copy = object->clone ())
		copy->release ();

	{
		FMemoryStream stream;
		FNewArchive writer (&stream, true);
		writer.writeObject (object);
	}

	auto* set = new FAttributes;
	// An object that reports no attribute form skips both the XML and the binary writing, but the
	// set is released either way.
	if (object->storeAttributes (*set))
	{
		exerciseSet (*set, depth + 1);
		FMemoryStream xml;
		FXmlArchive (&xml, FXmlArchive::kWrite).writeSet ("Fuzz", *set);
		FMemoryStream binary;
		FBinArchive (&binary, FBinArchive::kWrite, nullptr).writeSet (*set);
	}
	set->release ();
}

} // namespace

void exerciseSet (FAttributes& set)
{
	exerciseSet (set, 0);
}

void exercise (CmObject* object)
{
	exercise (object, 0);
}

// Lays out the prefix, the header line, the file contents in the given order and last the
// directory. For "a/b/c.txt" the loop finds or makes folder "a", then "b" inside it, and start
// then points at "c.txt", the entry's name. A path without a slash goes straight under the root.
Bytes resourcePackOf (const std::vector<std::pair<std::string, std::string>>& files, bool compress,
                      const Bytes& prefix)
{
	ZLibEngine::registerEngine ();
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto pack = IPtr<FResourceArchive>::adopt (new FResourceArchive (stream.get ()));
	if (compress)
		pack->setCompressionEngine (&kZLibEngineClassId);
	stream->writeRaw (prefix.data (), (int64)prefix.size ());
	stream->writeRaw (FResourceArchive::kHeaderLine, FResourceArchive::kHeaderSize);
	FResourceEntry* root = pack->createEntry (true);
	for (const auto& [path, content] : files)
	{
		// Folders along the path, found or made.
		FResourceEntry* folder = root;
		size_t start = 0;
		for (size_t slash; (slash = path.find ('/', start)) != std::string::npos; start = slash + 1)
		{
			String name (path.substr (start, slash - start).c_str ());
			FResourceEntry* found = nullptr;
			for (FFileArchiveNode* node = folder->getFirstChild (); node && !found; node = node->getNextSibling ())
			{
				String nodeName;
				node->getName (nodeName);
				// A file with the same name does not count, so a folder is made beside it.
				if (node->isFolder () && nodeName == name)
					found = static_cast<FResourceEntry*> (node);
			}
			if (!found)
			{
				found = pack->createEntry (true);
				found->setName (name);
				folder->addChild (found);
			}
			folder = found;
		}
		auto source = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		source->writeRaw (content.data (), (int64)content.size ());
		// Writing left the position at the end; storeData has to find the content from its start.
		source->rewind ();
		FResourceEntry* entry = pack->createEntry (false);
		entry->setName (String (path.substr (start).c_str ()));
		pack->storeData (source.get (), stream.get (), entry, nullptr);
		// Offsets are to count from the header line, not from the start of the stream: with a
		// 1-byte prefix, 101 becomes 100. This must happen before writeDirectory stores the
		// entries.
		entry->offset -= (int64)prefix.size ();
		folder->addChild (entry);
	}
	pack->setRoot (root);
	pack->writeDirectory ();
	return bytesOf (*stream);
}

} // namespace vdfuzz

#include "storage/farchive.h"
#include "storage/fstream.h"

namespace vdfuzz {

// Reads at most 16 objects, exercising each one before the next is read. Everything read is
// appended to loaded and belongs to the caller, who must release it. A null result alone does not
// end the loop, since later records may still be readable; a stream failure does.
void readObjects (FArchive& archive, const char* expected, bool shared, std::vector<CmObject*>& loaded)
{
	FStream* stream = archive.getStream ();
	for (int i = 0; i < 16; i++)
	{
		const int64 before = stream->tell ();
		CmObject* object = archive.readObjectEx (expected, shared);
		if (object)
		{
			exercise (object);
			loaded.push_back (object);
		}
		else if (archive.checkStatus () == FArchive::kStreamFailure)
			break;
		// A read that did not move the stream forward would repeat itself, so it ends the loop.
		// The check comes after push_back, so an object obtained that way is still handed over.
		if (stream->tell () <= before)
			break;
	}
}

} // namespace vdfuzz
