#include "storage/fnewarchive.h"

#include "core/classfactory.h"
#include "objects/cmobject.h"
#include "storage/archiveobjects.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One object created while reading: the position of its length field, the
// object (one reference held), how often the archive releases it, and
// whether its body is still being read (then nothing may refer to it: the
// object would come to hold itself and could never be freed). A lent
// object (read in a keeper's run, see readKeptObjects) holds no reference
// of the archive: its keeper's does, and the object is touched only once
// its keeper still lists it (FNewArchive::settleLent); a release count of 0.
// Positions are 32-bit (see fnewarchive.h): an entry is 16 bytes, one
// written per object read and read again when the archive ends.
struct FLoadedCmObject
{
	CmObject* object;
	int32 position;
	int16 releaseCount;
	bool open;
	bool lent;
};

// One class header entry read: its tag's position, the record (null for a
// class the registry does not know) and the stored version (-1 when unknown).
struct FLoadedFClass
{
	int64 position;
	const MetaClass* metaClass;
	int16 version;
};

template <class Entry> typename std::vector<Entry>::iterator findPosition (std::vector<Entry>& entries, int64 position)
{
	auto it = std::lower_bound (entries.begin (), entries.end (), position,
	                            [] (const Entry& entry, int64 p) { return entry.position < p; });
	return it != entries.end () && it->position == position ? it : entries.end ();
}

// The entry of that position holding that object (several entries can share
// a position), or the end.
std::vector<FLoadedCmObject>::iterator findEntry (std::vector<FLoadedCmObject>& entries, int64 position,
                                                  const CmObject* object)
{
	auto it = std::lower_bound (entries.begin (), entries.end (), position,
	                            [] (const FLoadedCmObject& entry, int64 p) { return entry.position < p; });
	for (; it != entries.end () && it->position == position; ++it)
		if (it->object == object)
			return it;
	return entries.end ();
}

template <class Entry> void insertByPosition (std::vector<Entry>& entries, const Entry& entry)
{
	auto it = std::upper_bound (entries.begin (), entries.end (), entry.position,
	                            [] (int64 p, const Entry& e) { return p < e.position; });
	entries.insert (it, entry);
}

// A thread's spare array for the tables of its next archive (up to
// kKeptBytes). A project writes and reads hundreds of thousands of objects
// each time it is saved, loaded or copied; fresh tables that large would
// fault their memory in anew each time, and freeing one makes the C allocator
// merge its free memory and hand the top of the heap back to the system (at
// the end of a read: the memory of the objects just released, which the next
// read then faults in again page by page).
constexpr size_t kKeptBytes = size_t (16) << 20;

template <class T> std::vector<T>& spareOf ()
{
	static thread_local std::vector<T> spare;
	return spare;
}

// The thread's spare array emptied (its capacity kept), or an empty one.
template <class T> void takeSpare (std::vector<T>& into)
{
	into.swap (spareOf<T> ());
	into.clear ();
}

// Leaves the array as the thread's spare when it is larger than the spare
// there and not too large; otherwise it is freed with its owner.
template <class T> void leaveSpare (std::vector<T>& array)
{
	std::vector<T>& spare = spareOf<T> ();
	if (array.capacity () * sizeof (T) <= kKeptBytes && array.capacity () > spare.capacity ())
		spare.swap (array);
}

// Positions by address, written once each (an earlier position stays):
// open addressing over a power-of-two table, so that a lookup is mostly one
// probe, and nothing is allocated until the first entry. A slot is in use when
// its stamp is the table's, so that a table left as the thread's spare (see
// kKeptBytes) is emptied by a new stamp instead of by clearing it.
class PositionTable
{
public:
	/** keeping: the table takes over and leaves the memory kept for the
	 * thread (one table per archive does). */
	explicit PositionTable (bool keeping) : keeping (keeping) {}
	PositionTable (const PositionTable&) = delete;
	PositionTable& operator= (const PositionTable&) = delete;
	~PositionTable ()
	{
		if (!keeping || slots.empty () || slots.size () * sizeof (Slot) > kKeptBytes)
			return;
		Storage& kept = keptStorage ();
		if (kept.slots.size () < slots.size ())
		{
			kept.slots.swap (slots);
			kept.stamp = stamp;
		}
	}

	// Starts fetching the slot a key's search begins at, so that its miss
	// overlaps other work (the table may grow before the key is inserted).
	void prefetch (const void* key) const
	{
		if (!slots.empty ())
			__builtin_prefetch (&slots[indexOf (key)], 1);
	}
	const int32* find (const void* key) const
	{
		if (slots.empty ())
			return nullptr;
		for (size_t i = indexOf (key);; i = (i + 1) & mask ())
		{
			if (slots[i].stamp != stamp)
				return nullptr;
			if (slots[i].key == key)
				return &slots[i].position;
		}
	}
	void insert (const void* key, int32 position)
	{
		Slot& slot = slotFor (key);
		if (slot.stamp == stamp)
			return;
		slot = {key, position, stamp};
		count++;
	}

private:
	static constexpr size_t kInitialSlots = 256;
	struct Slot
	{
		const void* key;
		int32 position;
		uint32 stamp;
	};
	struct Storage
	{
		std::vector<Slot> slots;
		uint32 stamp = 0;
	};
	static Storage& keptStorage ()
	{
		static thread_local Storage kept;
		return kept;
	}

	size_t mask () const { return slots.size () - 1; }
	// Addresses within one 64 KiB region map to neighbouring slots from a
	// scattered start, so that objects allocated one after the other (the
	// usual order of a write) touch neighbouring memory of a large table,
	// while regular strides between regions still spread.
	size_t indexOf (const void* key) const
	{
		const uint64 k = (uint64)(uintptr_t)key;
		return (size_t)((k >> 4) + (((k >> 16) * 0x9E3779B97F4A7C15ull) >> 20)) & mask ();
	}
	Slot& slotFor (const void* key)
	{
		if (slots.empty () && keeping)
			adoptKept ();
		if ((count + 1) * 2 > slots.size ())
			rehash (slots.empty () ? kInitialSlots : slots.size () * 2);
		size_t i = indexOf (key);
		while (slots[i].stamp == stamp && slots[i].key != key)
			i = (i + 1) & mask ();
		return slots[i];
	}
	// Takes over the memory a table of this thread left, under a stamp no
	// slot holds yet.
	void adoptKept ()
	{
		Storage& kept = keptStorage ();
		if (kept.slots.empty ())
			return;
		slots.swap (kept.slots);
		stamp = kept.stamp + 1;
		if (stamp == 0)
		{
			for (Slot& slot : slots)
				slot.stamp = 0;
			stamp = 1;
		}
	}
	void rehash (size_t size)
	{
		std::vector<Slot> old (size, Slot {nullptr, 0, 0});
		old.swap (slots);
		const uint32 oldStamp = stamp;
		stamp = 1;
		count = 0;
		for (const Slot& slot : old)
			if (slot.stamp == oldStamp)
				insert (slot.key, slot.position);
	}

	std::vector<Slot> slots;
	size_t count = 0;
	uint32 stamp = 1;
	bool keeping;
};

// The objects written, by address. Most objects of a large write are written
// once and never asked for again, while a table by address has its slots
// spread as widely as the objects: looking each up there cost a cache miss
// per object. A bitmap of 16-byte granules, one 512-byte page per 64 KiB
// region of addresses, answers "not written" from memory as compact as the
// objects are near each other; the positions of new objects wait in a list
// written in order, and go into the table by address (many at once, their
// slots fetched together) only when an address is met again.
class WrittenObjects
{
public:
	WrittenObjects ()
	{
		takeSpare (pages);
		takeSpare (pending);
		takeSpare (regions);
	}
	~WrittenObjects ()
	{
		leaveSpare (pages);
		leaveSpare (pending);
		leaveSpare (regions);
	}
	WrittenObjects (const WrittenObjects&) = delete;
	WrittenObjects& operator= (const WrittenObjects&) = delete;

	/** The position the object was written at, or -1 when it was not (then it
	 * is marked as met: add its position once known). */
	int32 find (const void* object)
	{
		const uint64 k = (uint64)(uintptr_t)object;
		uint64* page = pageOf (k >> 16);
		const uint64 granule = (k >> 4) & (kGranules - 1);
		uint64& word = page[granule >> 6];
		const uint64 bit = uint64 (1) << (granule & 63);
		if (!(word & bit))
		{
			word |= bit;
			return -1;
		}
		if (!pending.empty ())
			flush ();
		const int32* found = table.find (object);
		return found ? *found : -1;
	}
	/** The position of an object find answered -1 for (an earlier position of
	 * the same address stays). */
	void add (const void* object, int32 position) { pending.push_back ({object, position}); }

private:
	static constexpr uint64 kGranules = 4096; // 16-byte granules of 64 KiB
	static constexpr size_t kPageWords = kGranules / 64;
	struct Pending
	{
		const void* key;
		int32 position;
	};
	struct Region
	{
		uint64 number; // region number + 1; 0 is a free slot
		size_t page;   // first word in pages
	};

	uint64* pageOf (uint64 region)
	{
		if (region + 1 == lastNumber)
			return pages.data () + lastPage;
		return findPage (region);
	}
	// Out of line: objects written one after the other mostly lie in the
	// region of the one before.
	__attribute__ ((noinline)) uint64* findPage (uint64 region)
	{
		if ((regionCount + 1) * 2 > regions.size ())
			growRegions ();
		const size_t mask = regions.size () - 1;
		size_t i = (size_t)((region * 0x9E3779B97F4A7C15ull) >> 32) & mask;
		while (regions[i].number != 0 && regions[i].number != region + 1)
			i = (i + 1) & mask;
		if (regions[i].number == 0)
		{
			regions[i] = {region + 1, pages.size ()};
			regionCount++;
			pages.resize (pages.size () + kPageWords, 0);
		}
		lastNumber = region + 1;
		lastPage = regions[i].page;
		return pages.data () + lastPage;
	}
	void growRegions ()
	{
		std::vector<Region> old (regions.empty () ? 64 : regions.size () * 2, Region {0, 0});
		old.swap (regions);
		const size_t mask = regions.size () - 1;
		for (const Region& r : old)
			if (r.number != 0)
			{
				size_t i = (size_t)(((r.number - 1) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
				while (regions[i].number != 0)
					i = (i + 1) & mask;
				regions[i] = r;
			}
	}
	// Moves the waiting positions into the table, fetching the slots of a
	// few ahead so that their misses overlap.
	__attribute__ ((noinline)) void flush ()
	{
		constexpr size_t kAhead = 8;
		const size_t n = pending.size ();
		for (size_t i = 0; i < n; i++)
		{
			if (i + kAhead < n)
				table.prefetch (pending[i + kAhead].key);
			table.insert (pending[i].key, pending[i].position);
		}
		pending.clear ();
	}

	std::vector<uint64> pages;
	std::vector<Pending> pending;
	std::vector<Region> regions;
	size_t regionCount = 0;
	uint64 lastNumber = 0;
	size_t lastPage = 0;
	PositionTable table {true};
};

} // namespace

// The CmObject face of newly created objects, learnt once per kind of
// object in an archive. Asking the object (queryInterface) costs a virtual
// call, a pair of locked count changes and a class test by name for every
// object a read creates. An object's first word, its virtual table pointer,
// tells its dynamic class and which of its base parts the create function
// handed back, so objects with the same first word have their CmObject part
// at the same distance: the first object of each kind is asked, the rest
// are converted by that distance. Per archive, so that no table of a class
// unloaded since could be mistaken for another.
class CreatedFaces
{
public:
	CmObject* create (const MetaClass* metaClass)
	{
		FUnknown* created = metaClass->createInstance ();
		if (!created)
			return nullptr;
		const void* table = nullptr;
		std::memcpy (&table, static_cast<const void*> (created), sizeof (table));
		// The kind of the object before (the events of a list) first.
		if (faces[last].table == table)
			return reinterpret_cast<CmObject*> (reinterpret_cast<char*> (created) + faces[last].offset);
		return find (created, table);
	}

private:
	// The face of an object of another kind than the last: learnt when new.
	[[gnu::noinline]] CmObject* find (FUnknown* created, const void* table)
	{
		for (size_t i = 0; i < kFaces; i++)
			if (faces[i].table == table)
			{
				last = i;
				return reinterpret_cast<CmObject*> (reinterpret_cast<char*> (created) + faces[i].offset);
			}
		CmObject* object = asCmObject (created);
		if (!object)
		{
			created->release ();
			return nullptr;
		}
		faces[next] = {table, reinterpret_cast<char*> (object) - reinterpret_cast<char*> (created)};
		last = next;
		next = (next + 1) % kFaces;
		return object;
	}

	static constexpr size_t kFaces = 8;
	struct Face
	{
		const void* table = nullptr;
		ptrdiff_t offset = 0;
	};
	Face faces[kFaces];
	size_t next = 0;
	size_t last = 0;
};

struct FNewArchive::Tables
{
	Tables () { takeSpare (objects); }
	~Tables () { leaveSpare (objects); }
	Tables (const Tables&) = delete;
	Tables& operator= (const Tables&) = delete;

	CreatedFaces createdFaces;

	std::vector<FLoadedCmObject> objects;
	std::vector<FLoadedFClass> classes;
	// Writing: objects and class records already written, by address, apart:
	// the few class records stay in cache while the objects' table grows.
	WrittenObjects writtenObjects;
	PositionTable writtenClasses {false};
	// The classes of the last objects written, with their class entries'
	// positions: nearly every object of a large write is of one of a few
	// classes (an event, then its attribute set).
	// Each also keeps the address of the last object of its class and the
	// step from the one before (see fetchAhead).
	struct RecentClass
	{
		const MetaClass* metaClass = nullptr;
		int32 position = -1;
		uintptr_t lastObject = 0;
		intptr_t step = 0;
	};
	RecentClass recentClasses[2];
	// Set while the body of an object whose followers are being fetched is
	// written: the objects inside it lie in the memory fetched.
	bool fetchingAhead = false;
	// Reading: the classes of the last references to class entries met, by
	// their tags (the entries never change once read).
	struct RecentReference
	{
		int32 tag = 0; // 0: none (a reference's tag is negative)
		int16 version = 0;
		const MetaClass* metaClass = nullptr;
	};
	RecentReference recentReferences[2];
	// The keepers of the runs read so far (each held by the table: a keeper
	// is never lent), while objects may be lent; after settleLent none are.
	// Each with the count of keepers registered before it.
	struct Keeper
	{
		CmObject* keeper;
		FArchive::VisitKept visit;
		uint32 serial;
	};
	std::vector<Keeper> keepers;
	bool lending = true;
	// False when the position holds an entry already. The archive forgets
	// its kept class version after an entry is added (the first entry of a
	// class is the one asked).
	bool addClass (int64 position, const MetaClass* metaClass, int16 version)
	{
		if (findPosition (classes, position) != classes.end ())
			return false;
		insertByPosition (classes, FLoadedFClass {position, metaClass, metaClass ? version : (int16)-1});
		return true;
	}

	// The remembered class of a reference's tag, or null.
	const RecentReference* recentReference (int32 tag) const
	{
		if (recentReferences[0].tag == tag)
			return &recentReferences[0];
		if (recentReferences[1].tag == tag)
			return &recentReferences[1];
		return nullptr;
	}

	// The recent entry of the class, or null when it was not written (or not
	// lately, when its position is looked up and it becomes recent).
	RecentClass* recentClass (const MetaClass* metaClass)
	{
		if (recentClasses[0].metaClass == metaClass)
			return &recentClasses[0];
		if (recentClasses[1].metaClass == metaClass)
			return &recentClasses[1];
		const int32* known = writtenClasses.find (metaClass);
		if (!known || *known < 0)
			return nullptr;
		recentClasses[1] = recentClasses[0];
		recentClasses[0] = {metaClass, *known};
		return &recentClasses[0];
	}

	// Objects written one after the other (the elements of a large list) were
	// mostly allocated one after the other: the objects of a class then lie a
	// constant step apart, each with what it owns (its attribute set, array and
	// entries) in the memory up to the next. Going down through memory, as
	// objects allocated from blocks freed in order do, the processor does not
	// fetch ahead by itself, and every line of every object is a miss in the
	// chain of pointers from the object to its entries. When the step from the
	// last object of the class repeats, the memory of the object kAhead steps
	// on (as much as one step spans) is fetched while this one is written: a
	// few objects ahead, as long as a fetch from memory takes at the pace of
	// such a write. True when it was.
	bool fetchAhead (RecentClass& recent, const void* object)
	{
		constexpr intptr_t kAhead = 6;
		constexpr uintptr_t kLine = 64;
		constexpr uintptr_t kMaxSpan = 1024;
		const auto address = (uintptr_t)object;
		const intptr_t step = (intptr_t)(address - recent.lastObject);
		const bool repeats = step == recent.step;
		recent.lastObject = address;
		recent.step = step;
		const uintptr_t span = step < 0 ? (uintptr_t)-step : (uintptr_t)step;
		if (!repeats || span > kMaxSpan || span == 0)
			return false;
		const uintptr_t from = (address + (uintptr_t)(kAhead * step)) & ~(kLine - 1);
		for (uintptr_t line = from; line < from + span; line += kLine)
			__builtin_prefetch ((const void*)line);
		return true;
	}
};

FNewArchive::FNewArchive (FStream* stream, bool writing, IArchiveErrorHook* hook)
: FArchive (stream, writing, hook), base (stream ? stream->tell () : 0), tables (new Tables)
{
	// The class entries grow as met: reserving room for many at once asks
	// the C allocator for a block large enough to make it merge all small
	// blocks freed before, and every small allocation of the read then takes
	// its slow path.
}

FNewArchive::~FNewArchive ()
{
	// The objects of a large read left the cache long ago: their counts are
	// fetched a few entries ahead, so that the misses overlap.
	// The table's entries are taken once: no release touches the table of an
	// archive going away, so nothing is read again after each call (the
	// reloads around the virtual call were half of this loop's cost).
	constexpr size_t kAhead = 8;
	const FLoadedCmObject* entries = tables->objects.data ();
	const size_t count = tables->objects.size ();
	for (size_t i = 0; i < count; i++)
	{
		// Lent objects (release count 0) are not touched: not fetched either.
		if (i + kAhead < count && entries[i + kAhead].releaseCount > 0)
			__builtin_prefetch (entries[i + kAhead].object, 1);
		CmObject* object = entries[i].object;
		for (int16 k = entries[i].releaseCount; k > 0; k--)
			object->release ();
	}
	delete tables;
}

int32 FNewArchive::relativePosition ()
{
	return (int32)(stream->currentPosition () - base);
}

bool FNewArchive::put32 (int32 value)
{
	if (stream->writeInt32 (value))
		return true;
	recordError (kStreamFailure, nullptr);
	return false;
}

// ---- writing ----

bool FNewArchive::putClassEntry (int32 tag, const MetaClass* metaClass)
{
	int32 position = relativePosition ();
	if (!put32 (tag))
		return false;
	if (!stream->writeCountedStr8 (metaClass->getClassName ()) || !stream->writeInt16 (metaClass->getVersion ()))
	{
		recordError (kStreamFailure, metaClass->getClassName ());
		return false;
	}
	tables->writtenClasses.insert (metaClass, position); // keeps an earlier position
	return true;
}

bool FNewArchive::writeHeaderOf (const MetaClass* metaClass)
{
	const int32* known = tables->writtenClasses.find (metaClass);
	if (known && *known >= 0)
		return put32 (classReference (*known));

	for (const MetaClass* ancestor = metaClass->getParent (); ancestor; ancestor = ancestor->getParent ())
	{
		const int32* found = tables->writtenClasses.find (ancestor);
		if (found && *found >= 0)
			break;
		if (!putClassEntry (kBaseEntryTag, ancestor))
			return false;
	}
	return putClassEntry (kClassEntryTag, metaClass);
}

bool FNewArchive::writeClassHeader (const MetaClass* metaClass)
{
	if (!metaClass || !writing)
		return false;
	return writeHeaderOf (metaClass) && put32 (0);
}

bool FNewArchive::writeObjectEx (CmObject* object, bool shared)
{
	// The stream and the tables in locals: stores into the stream's bytes
	// would otherwise load both again from the archive after each.
	FStream* const out = stream;
	Tables& t = *tables;
	// checkStatus answers from a memory stream's open window without the
	// stream's virtual isOk.
	if (!writing || checkStatus () != kOk)
		return false;
	if (!object)
		return put32 (0);
	// An object written before is a reference to its position; a new one
	// gets its position once its header is written (a write that fails before
	// leaves none, and the object is written again when met again).
	if (shared)
	{
		const int32 known = t.writtenObjects.find (object);
		if (known >= 0)
			return put32 (known);
	}

	const MetaClass* metaClass = object->getClassInfo ();
	if (!metaClass || !metaClass->getClassName ())
	{
		recordError (kStreamFailure, object->getClassName ());
		return false;
	}
	// The header, and the body length reserved (zero bytes): it is patched
	// once the body is written. A class written before is one reference,
	// which goes with the length into a memory stream's window at once.
	int64 lengthField = -1;
	const bool fetching = t.fetchingAhead;
	bool fetched = false;
	if (Tables::RecentClass* recent = t.recentClass (metaClass))
	{
		if (!fetching)
			fetched = t.fetchAhead (*recent, object);
		if (uint8* at = out->claimWrite (8))
		{
			out->storeAt<int32> (at, classReference (recent->position));
			out->storeAt<int32> (at + 4, 0);
			lengthField = out->currentPosition () - 4;
		}
	}
	if (lengthField < 0)
	{
		if (!writeHeaderOf (metaClass))
			return false;
		lengthField = out->currentPosition ();
		if (!out->writeInt32 (0))
		{
			recordError (kStreamFailure, metaClass->getClassName ());
			return false;
		}
	}
	// Before the body: a reference to the object from inside it finds it.
	if (shared)
		t.writtenObjects.add (object, (int32)(lengthField - base));

	t.fetchingAhead = fetching || fetched;
	const bool stored = object->store (*this);
	t.fetchingAhead = fetching;
	if (!stored)
	{
		recordError (kStreamFailure, metaClass->getClassName ());
		return false;
	}
	int64 end = out->currentPosition ();
	if (!out->overwriteInt32 (lengthField, (int32)(end - lengthField - 4)))
	{
		recordError (kStreamFailure, metaClass->getClassName ());
		return false;
	}
	return true;
}

// ---- reading ----

bool FNewArchive::readChain (int32 tag, int32 position, Header& header, const MetaClass*& metaClass)
{
	metaClass = nullptr;
	while (tag == kBaseEntryTag)
	{
		std::unique_ptr<char[]> name (stream->readCountedStr8 ());
		if (!name)
		{
			recordError (kStreamFailure, nullptr);
			return false;
		}
		int16 version = 0;
		stream->readInt16 (version);
		const MetaClass* found = ClassFactory::instance ()->findByName (name.get ());
		if (tables->addClass (position, found, version))
			forgetClassVersion ();
		position = relativePosition ();
		if (!stream->readInt32 (tag))
		{
			recordError (kStreamFailure, nullptr);
			return false;
		}
	}
	header.tag = tag;
	if (tag != kClassEntryTag)
		return false;

	std::unique_ptr<char[]> name (stream->readCountedStr8 ());
	if (!name)
		return false;
	int16 version = 0;
	stream->readInt16 (version);
	stream->readInt32 (header.length);
	header.version = version;
	metaClass = ClassFactory::instance ()->findByName (name.get ());
	if (tables->addClass (position, metaClass, version))
		forgetClassVersion ();
	if (!metaClass)
		recordError (kUnknownClass, name.get ());
	return true;
}

const MetaClass* FNewArchive::skipBody (Header& header)
{
	int64 target = stream->tell () + header.length;
	if (stream->seek (header.length, 1) != target)
		recordError (kStreamFailure, nullptr);
	header.tag = 0;
	recordError (kUnknownClass, nullptr);
	return nullptr;
}

const MetaClass* FNewArchive::readHeader (Header& header)
{
	header = Header ();
	int32 position = relativePosition ();
	if (!stream->readInt32 (header.tag))
	{
		recordError (kStreamFailure, nullptr);
		return nullptr;
	}

	if (header.tag == kBaseEntryTag || header.tag == kClassEntryTag)
	{
		const MetaClass* metaClass = nullptr;
		if (!readChain (header.tag, position, header, metaClass))
			return nullptr;
		if (header.length < 0)
		{
			// A negative length would move the reader backwards: refuse it.
			recordError (kNegativeLength, metaClass ? metaClass->getClassName () : nullptr);
			return nullptr;
		}
		return metaClass ? metaClass : skipBody (header);
	}
	if (header.tag >= 0)
		return nullptr;

	// A reference to a class entry written earlier.
	if (!stream->readInt32 (header.length))
	{
		recordError (kStreamFailure, nullptr);
		return nullptr;
	}
	if (header.length < 0)
	{
		recordError (kNegativeLength, nullptr);
		return nullptr;
	}
	// Nearly every object of a large read is of one of a few classes.
	if (const Tables::RecentReference* known = tables->recentReference (header.tag))
	{
		header.version = known->version;
		return known->metaClass;
	}
	int64 entryPosition = (int64)((uint32)header.tag & ~kClassReferenceBit);
	auto entry = findPosition (tables->classes, entryPosition);
	if (entry == tables->classes.end ())
	{
		// The header lies in bytes not parsed yet (a skipped body): read the
		// chain found there, then come back.
		int64 resume = stream->tell ();
		if (stream->seek (base + entryPosition, 0) == base + entryPosition)
		{
			int32 tag = 0;
			if (stream->readInt32 (tag))
			{
				Header ignored;
				const MetaClass* ignoredClass = nullptr;
				readChain (tag, (int32)entryPosition, ignored, ignoredClass);
			}
		}
		stream->seek (resume, 0);
		entry = findPosition (tables->classes, entryPosition);
	}
	if (entry != tables->classes.end () && entry->metaClass)
	{
		header.version = entry->version;
		Tables::RecentReference* recent = tables->recentReferences;
		recent[1] = recent[0];
		recent[0] = {header.tag, entry->version, entry->metaClass};
		return entry->metaClass;
	}
	return skipBody (header);
}

const MetaClass* FNewArchive::readClassHeader ()
{
	if (writing)
		return nullptr;
	Header header;
	const MetaClass* metaClass = readHeader (header);
	if (metaClass)
		version = header.version;
	return metaClass;
}

CmObject* FNewArchive::readObjectEx (const char* className, bool /*shared*/)
{
	if (writing)
		return nullptr;
	clearError ();
	// checkStatus answers from a memory stream's open window without the
	// stream's virtual isOk.
	if (checkStatus () != kOk)
		return nullptr;

	Header header;
	const MetaClass* metaClass = nullptr;
	// A reference to the class of one of the last objects read, whole in a
	// memory stream's window: its tag and body length in one piece.
	if (const uint8* at = stream->beginWindowRead (8))
	{
		const auto tag = stream->loadAt<int32> (at);
		if (tag == 0)
		{
			// A null object (an event without a node): its one word.
			stream->endWindowRead (at + 4);
			return nullptr;
		}
		const auto length = stream->loadAt<int32> (at + 4);
		const Tables::RecentReference* known = tag < 0 && length >= 0 ? tables->recentReference (tag) : nullptr;
		if (known)
		{
			stream->endWindowRead (at + 8);
			header = {tag, known->version, length};
			metaClass = known->metaClass;
		}
	}
	if (!metaClass)
		metaClass = readHeader (header);
	if (metaClass)
	{
		if (depth >= kMaxDepth)
		{
			// Bodies inside bodies this deep are malformed data, and reading
			// them would exhaust the stack.
			recordError (kStreamFailure, metaClass->getClassName ());
			return nullptr;
		}
		depth++;
		CmObject* object = readNewObject (metaClass, header, className, false);
		depth--;
		return object;
	}
	if (checkStatus () != kOk || header.tag == 0)
		return nullptr;
	return readReference (header, className);
}

// Inlined into readObjectEx and readRun, its callers (a call per object
// read). With lend, an object loaded and not a keeper itself is lent (see
// readKeptObjects).
[[gnu::always_inline]] inline CmObject* FNewArchive::readNewObject (const MetaClass* metaClass, const Header& header, const char* expected,
                                                                    bool lend)
{
	int64 bodyStart = stream->currentPosition ();
	int64 bodyEnd = bodyStart + header.length;
	CmObject* object = tables->createdFaces.create (metaClass);
	// Loads ask with a class's own name literal: the class records up the
	// chain are compared by pointer before the object's test by text.
	const auto expectedByPointer = [metaClass, expected] {
		for (const MetaClass* record = metaClass; record; record = record->getParent ())
			if (record->getClassName () == expected)
				return true;
		return false;
	};
	if (!object || (expected && !expectedByPointer () && !object->isTypeOf (expected, true)))
	{
		if (object)
			object->release ();
		// Step over the body so that the records after it stay readable.
		stream->seek (bodyEnd, 0);
		recordError (kWrongClass, expected);
		return nullptr;
	}

	// Registered before its body is read, open: a reference to it from
	// inside its own body is refused.
	FLoadedCmObject entry {object, (int32)(bodyStart - base - 4), 1, true, false};
	// Objects arrive in the order of their positions: nearly always appended.
	std::vector<FLoadedCmObject>& objects = tables->objects;
	size_t index = objects.size ();
	if (objects.empty () || objects.back ().position < entry.position)
	{
		// Field by field into place: a copy of the whole entry read it back
		// from the stack in one piece right after writing it in parts.
		FLoadedCmObject& added = objects.emplace_back ();
		added.position = entry.position;
		added.object = object;
		added.releaseCount = 1;
		added.open = true;
	}
	else
	{
		insertByPosition (objects, entry);
		index = objects.size (); // not known: searched below
	}

	int32 savedVersion = version;
	version = header.version;
	CmObject* const outerReading = reading;
	reading = object;
	const uint32 keepersBefore = keeperSerial;
	bool loaded = object->load (*this);
	reading = outerReading;
	// Whether the object became a keeper while its body was read: asked only
	// where a keeper was registered meanwhile (a list of events has none).
	const auto keeps = [&] { return keeperSerial != keepersBefore && isKeeperSince (object, keepersBefore); };
	// Objects read inside the body come after it, so an appended entry stays
	// where it went. Otherwise it is searched by its position and object: a
	// body read past its stored length and stepped back over makes a later
	// record start where an object read inside it already did, so one
	// position can hold several entries.
	auto it = index < objects.size () && objects[index].object == object ? objects.begin () + (ptrdiff_t)index
	                                                                       : findEntry (objects, entry.position, object);
	if (it != objects.end ())
		it->open = false;
	// A keeper is held by the table: the objects lent to it rely on that.
	if (loaded && lend && tables->lending && it != objects.end () && !keeps ())
	{
		it->releaseCount = 0;
		it->lent = true;
	}
	else if (loaded)
		object->addRef ();
	else
	{
		// A keeper that failed goes with what it holds: those lent to it
		// are held by the table first.
		if (keeps ())
			settleLent (nullptr);
		it = findEntry (objects, entry.position, object);
		if (it != objects.end ())
			objects.erase (it);
		recordError (kWrongClass, metaClass->getClassName ());
		object->release ();
		object = nullptr;
	}
	if (stream->currentPosition () != bodyEnd)
		stream->seek (bodyEnd, 0);
	version = savedVersion;
	return object;
}

int32 FNewArchive::readObjects (const char* className, int32 count, TakeObject take, void* context)
{
	return readRun (className, count, take, context, false);
}

int32 FNewArchive::readKeptObjects (const char* className, int32 count, TakeObject take, void* context,
                                    CmObject* keeper, VisitKept visitKept)
{
	// Only the object being read, made by this archive (so held by its
	// table once loaded, and let go with what it holds should it fail).
	const bool lend = keeper && visitKept && keeper == reading && tables->lending;
	if (lend && (tables->keepers.empty () || tables->keepers.back ().keeper != keeper))
		tables->keepers.push_back ({keeper, visitKept, keeperSerial++});
	return readRun (className, count, take, context, lend);
}

int32 FNewArchive::readRun (const char* className, int32 count, TakeObject take, void* context, bool lend)
{
	// The class of the last record accepted: a record that refers to its
	// class entry passes the class test as that one did.
	const MetaClass* accepted = nullptr;
	int32 handed = 0;
	while (handed < count)
	{
		CmObject* object = nullptr;
		bool read = false;
		if (accepted && depth < kMaxDepth)
		{
			// What readObjectEx does first, for the same results.
			clearError ();
			if (checkStatus () != kOk)
				accepted = nullptr;
			else if (const uint8* at = stream->beginWindowRead (8))
			{
				const auto tag = stream->loadAt<int32> (at);
				const auto length = stream->loadAt<int32> (at + 4);
				const Tables::RecentReference* known = tag < 0 && length >= 0 ? tables->recentReference (tag) : nullptr;
				if (known && known->metaClass == accepted)
				{
					stream->endWindowRead (at + 8);
					const Header header {tag, known->version, length};
					depth++;
					object = readNewObject (accepted, header, nullptr, lend && tables->lending);
					depth--;
					read = true;
				}
			}
		}
		if (!read)
		{
			object = readObjectEx (className, true);
			accepted = object ? object->getClassInfo () : nullptr;
		}
		handed++;
		if (!take (context, object))
			break;
	}
	return handed;
}

CmObject* FNewArchive::readReference (const Header& header, const char* expected)
{
	if (header.tag > 0)
	{
		auto entry = findPosition (tables->objects, header.tag);
		if (entry != tables->objects.end () && entry->lent)
		{
			settleLent (nullptr);
			entry = findPosition (tables->objects, header.tag);
		}
		if (entry != tables->objects.end () && !entry->open && entry->object)
		{
			CmObject* object = entry->object;
			if (!expected || object->isTypeOf (expected, true))
			{
				object->addRef ();
				return object;
			}
		}
	}
	recordError (kWrongClass, expected);
	return nullptr;
}

int32 FNewArchive::findClassVersion (const char* className) const
{
	if (!className)
		return 0;
	for (const FLoadedFClass& entry : tables->classes)
		if (entry.metaClass && entry.metaClass->getClassName () == className)
		{
			keepClassVersion (className, entry.version);
			return entry.version;
		}
	for (const FLoadedFClass& entry : tables->classes)
		if (entry.metaClass && entry.metaClass->getClassName () &&
		    std::strcmp (entry.metaClass->getClassName (), className) == 0)
			return entry.version;
	return 0;
}

bool FNewArchive::isKeeperSince (const CmObject* object, uint32 serial) const
{
	for (auto it = tables->keepers.rbegin (); it != tables->keepers.rend () && it->serial >= serial; ++it)
		if (it->keeper == object)
			return true;
	return false;
}

void FNewArchive::settleLent (CmObject* alive)
{
	// Once: nothing is lent afterwards.
	if (!tables->lending)
		return;
	tables->lending = false;
	// What the keepers hold now (each is alive: the table holds it). A lent
	// object no keeper lists may be gone: its entry is emptied, never read.
	std::vector<CmObject*> kept;
	for (const Tables::Keeper& keeper : tables->keepers)
		keeper.visit (
		    keeper.keeper, [] (void* into, CmObject* object) { static_cast<std::vector<CmObject*>*> (into)->push_back (object); },
		    &kept);
	if (alive)
		kept.push_back (alive);
	std::sort (kept.begin (), kept.end ());
	for (FLoadedCmObject& entry : tables->objects)
		if (entry.lent)
		{
			entry.lent = false;
			if (std::binary_search (kept.begin (), kept.end (), entry.object))
			{
				entry.object->addRef ();
				entry.releaseCount = 1;
			}
			else
			{
				entry.object = nullptr;
				entry.releaseCount = 0;
			}
		}
	tables->keepers.clear ();
}

bool FNewArchive::isObjectLoaded (CmObject* object)
{
	// Emptied entries hold null.
	if (!object)
		return false;
	for (auto it = tables->objects.rbegin (); it != tables->objects.rend (); ++it)
		if (it->object == object)
		{
			// The caller holds the object: it counts as listed.
			if (it->lent)
				return settleLent (object), isObjectLoaded (object);
			it->releaseCount++;
			return true;
		}
	return false;
}
