#include "storage/fbinarchive.h"

#include "core/classfactory.h"
#include "objects/archivestring.h"
#include "objects/cmarray.h"
#include "objects/cmbuffer.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

enum Subkind : uint16
{
	kObjectArray = 1,
	kIntArray = 2,
	kFloatArray = 3,
	kStringArray = 4,
	kSubAttributes = 5,
	kAttributes = 6,
	kBinary = 7,
	kArchivedObject = 8,
	kUtf8StringArray = 41,
	kNamedObjectArray = 101,
	kNamedObject = 108,
	kInstanceArray = 201,
	kInstance = 20,
	kReference = 21,
};

// Entry names and most texts of entries are a few bytes: their length is
// found and their bytes copied inline, where calls to strlen and memcpy cost
// more than the work (several texts per entry, hundreds of thousands of
// entries per project).
constexpr size_t kShortText = 32;
// Window bytes an entry of a short name and an integer, a double or a short
// text takes at most: name (4 + 31 + 1), kind (2), text (4 + 31 + 1).
constexpr int64 kShortEntryBytes = 74;

// The length of a text shorter than kShortText, else kShortText. Reads 8
// bytes at a time, as the C library's strlen does, never past the page of
// the last byte needed: the text's first 8 bytes when they lie in one page,
// then the aligned words the text's bytes lie in. The bytes read beside the
// text are always readable and do not change the answer (the address
// sanitizer would see them as read out of bounds).
__attribute__ ((no_sanitize ("address", "thread"))) inline size_t shortLength (const char8* text)
{
	if constexpr (std::endian::native != std::endian::little)
	{
		size_t n = 0;
		while (n < kShortText && text[n])
			n++;
		return n;
	}
	constexpr uint64 kOnes = 0x0101010101010101ull;
	constexpr uint64 kHighs = 0x8080808080808080ull;
	const uintptr_t address = reinterpret_cast<uintptr_t> (text);
#if defined(__SSE2__)
	// 16 bytes at a time where they lie in the text's page: a name or a text
	// kept inside an entry (at most 15 characters) is measured by one compare.
	if ((address & 4095) <= 4096 - 16)
	{
		const __m128i zero = _mm_setzero_si128 ();
		const auto* block = reinterpret_cast<const __m128i*> (text);
		if (const uint32 zeros = (uint32)_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_loadu_si128 (block), zero)))
			return (size_t)__builtin_ctz (zeros);
		if ((address & 4095) <= 4096 - kShortText)
		{
			const uint32 zeros = (uint32)_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_loadu_si128 (block + 1), zero));
			return zeros ? 16 + (size_t)__builtin_ctz (zeros) : kShortText;
		}
	}
#endif
	uint64 w;
	if ((address & 4095) <= 4096 - 8)
	{
		// Most names and short texts end within their first 8 bytes.
		std::memcpy (&w, text, 8);
		if (const uint64 zero = (w - kOnes) & ~w & kHighs)
			return (size_t)(__builtin_ctzll (zero) >> 3);
	}
	const auto* word = reinterpret_cast<const uint8*> (address & ~uintptr_t (7));
	const size_t skip = address & 7;
	std::memcpy (&w, word, 8);
	// The bytes before the text count as not zero.
	w |= skip ? ~uint64 (0) >> (64 - 8 * skip) : 0;
	for (size_t end = 8;; end += 8)
	{
		// The lowest zero byte's high bit is the lowest bit set.
		if (const uint64 zero = (w - kOnes) & ~w & kHighs)
			return std::min (end - 8 + (size_t)(__builtin_ctzll (zero) >> 3) - skip, kShortText);
		if (end - skip >= kShortText)
			return kShortText;
		std::memcpy (&w, word + end, 8);
	}
}

// Values stored into window bytes in the byte order, swapped or not (fixed
// for the code of each order, so that no store tests it).
template <bool swap> struct WindowStores
{
	static uint8* put16 (uint8* at, uint16 value)
	{
		if constexpr (swap)
			value = __builtin_bswap16 (value);
		std::memcpy (at, &value, 2);
		return at + 2;
	}
	static uint8* put32 (uint8* at, uint32 value)
	{
		if constexpr (swap)
			value = __builtin_bswap32 (value);
		std::memcpy (at, &value, 4);
		return at + 4;
	}
	static uint8* put64 (uint8* at, uint64 value)
	{
		if constexpr (swap)
			value = __builtin_bswap64 (value);
		std::memcpy (at, &value, 8);
		return at + 8;
	}
	// The archive string form of n bytes of 8-bit text, 0 < n < kShortText:
	// length + 1, the bytes (moved in fixed widths that may overlap) and a
	// zero.
	static uint8* putShortText (uint8* at, const char8* text, size_t n)
	{
		at = put32 (at, (uint32)n + 1);
		if (n >= 16)
		{
			std::memcpy (at, text, 16);
			std::memcpy (at + n - 16, text + n - 16, 16);
		}
		else if (n >= 8)
		{
			std::memcpy (at, text, 8);
			std::memcpy (at + n - 8, text + n - 8, 8);
		}
		else if (n >= 4)
		{
			std::memcpy (at, text, 4);
			std::memcpy (at + n - 4, text + n - 4, 4);
		}
		else
		{
			at[0] = (uint8)text[0];
			at[n / 2] = (uint8)text[n / 2];
			at[n - 1] = (uint8)text[n - 1];
		}
		at[n] = 0;
		return at + n + 1;
	}

	// Writes entries from index i on into the stream's window, as long as
	// each has a short name (8-bit text, as every name) and an integer, a
	// double or a short 8-bit text and the window has room for it; answers
	// the index of the first entry not written (count when all were). The
	// cursor moves once, past the last entry written.
	static int32 putShortEntries (FStreamer& stream, CmObject* const* elements, int32 i, int32 count)
	{
		uint8* at = stream.beginWindowWrite (kShortEntryBytes);
		if (!at)
			return i;
		uint8* const last = stream.windowWriteEnd () - kShortEntryBytes;
		for (; i < count && at <= last; i++)
		{
			auto* entry = static_cast<FStringIDAttribute*> (elements[i]);
			if (!entry)
				break;
			const char8* key = entry->getKey ();
			const size_t n = shortLength (key);
			if (n == 0 || n >= kShortText)
				break;
			const uint16 kind = entry->getKind ();
			uint8* next;
			if (kind == FAttributeValue::kInteger || kind == FAttributeValue::kFloat)
			{
				next = put16 (putShortText (at, key, n), kind);
				next = put64 (next, kind == FAttributeValue::kInteger ? (uint64)entry->getRawInt ()
				                                                      : std::bit_cast<uint64> (entry->getRawFloat ()));
			}
			else if (kind == FAttributeValue::kText && !entry->isText16 ())
			{
				const char8* text = entry->getText8 ();
				const size_t length = text ? shortLength (text) : 0;
				if (length >= kShortText)
					break;
				next = put16 (putShortText (at, key, n), kind);
				next = length ? putShortText (next, text, length) : put32 (next, 0);
			}
			else
				break;
			at = next;
		}
		stream.endWindowWrite (at);
		return i;
	}
};

} // namespace

// ---- FAttributeArchiveBase ----

void FAttributeArchiveBase::releaseRoots ()
{
	if (rootObjects)
		rootObjects->release ();
	if (rootAttributes)
		rootAttributes->release ();
	rootObjects = rootAttributes = nullptr;
}

bool FAttributeArchiveBase::addRootObject (const char* name, CmObject* object)
{
	if (!rootObjects)
		rootObjects = new FAttributes;
	return rootObjects->setObject (name, object, false);
}

bool FAttributeArchiveBase::addRootAttributes (const char* name, CmObject* object)
{
	if (!rootAttributes)
		rootAttributes = new FAttributes;
	return rootAttributes->setObject (name, object, false);
}

CmObject* FAttributeArchiveBase::getRootObject (const char* name, const char* className)
{
	return rootObjects ? rootObjects->getObject (name, className) : nullptr;
}

bool FAttributeArchiveBase::loadRootAttributes (const char* name, CmObject* object)
{
	return rootAttributes && rootAttributes->loadObject (name, object);
}

uint64 FAttributeArchiveBase::identityOf (CmObject* object)
{
	if (!object)
		return 0;
	if (auto* placeholder = FCast<FXmlObject> (object))
		return placeholder->getID ();
	return (uint64)(uintptr_t)object;
}

FAttributes* FAttributeArchiveBase::recordOf (CmObject* object, const char8*& className, uint64& id)
{
	CmObject* source = object;
	id = identityOf (object);
	if (auto* instance = FCast<FXmlInstance> (object))
	{
		if (FAttributes* stored = instance->getAttributes ())
		{
			className = instance->getInstanceClassName ().text8 ();
			stored->addRef ();
			return stored;
		}
		// The record keeps the placeholder's ID, so that references to the
		// placeholder still find it.
		source = instance->getCreatedObject ();
		if (!source)
			return nullptr;
	}
	auto* set = new FAttributes;
	if (!source->storeAttributes (*set))
	{
		set->release ();
		return nullptr;
	}
	const MetaClass* metaClass = source->getClassInfo ();
	className = metaClass && metaClass->getClassName () ? metaClass->getClassName () : source->getClassName ();
	return set;
}

// ---- writing ----

struct FBinWriteContext
{
	// Numbers the object written as an instance in this write: 1, 2, ... in
	// the order they are first written. The stored ID means only "the same
	// object within this set"; numbers instead of addresses make one
	// contents give one byte sequence, save after save. The table is made by
	// the first instance: most sets hold none. It holds a reference to each
	// object until the write ends: an object made for the write alone (a copy
	// a record hands out and releases) would otherwise free its address for
	// the next such object, which would be taken for the first one and
	// written as a reference to it. Objects are told apart by address, not by
	// the IDs placeholders carry (two sets read apart may both hold an ID 1).
	uint64 markWritten (CmObject* object)
	{
		if (!written)
			written = std::make_unique<std::unordered_map<CmObject*, uint64>> ();
		auto [it, added] = written->try_emplace (object, uint64 (written->size () + 1));
		if (added)
			object->addRef ();
		return it->second;
	}
	/** The number the object was written with; 0 when not written yet. */
	uint64 numberOf (CmObject* object) const
	{
		if (!written)
			return 0;
		auto it = written->find (object);
		return it != written->end () ? it->second : 0;
	}

	~FBinWriteContext ()
	{
		if (written)
			for (auto& entry : *written)
				entry.first->release ();
	}

	// Objects written as instances, with their numbers; each holds a
	// reference.
	std::unique_ptr<std::unordered_map<CmObject*, uint64>> written;
};

bool FBinArchive::writeSetTo (FStream* stream, FAttributes& set, FBinWriteContext* numbering)
{
	// Most sets hold short entries alone: those are written without an
	// archive or a context, which only the first other entry needs.
	int32 first = 0;
	if (putShortSet (*stream, set, first))
		return true;
	FBinArchive writer (stream, kWrite, nullptr);
	WriteContext own;
	return writer.writeEntries (set, first, numbering ? *numbering : own);
}

bool FBinArchive::writeEntriesTo (FStream* stream, FAttributes& set, FBinWriteContext* numbering)
{
	FBinArchive writer (stream, kWrite, nullptr);
	WriteContext own;
	return writer.writeEntries (set, 0, numbering ? *numbering : own);
}

FBinWriteContext* FBinArchive::createWriteContext ()
{
	return new WriteContext;
}

void FBinArchive::releaseWriteContext (FBinWriteContext* context)
{
	delete context;
}

bool FBinArchive::canWriteRecordHead (CmObject& object, const FBinWriteContext& numbering)
{
	// The placeholders by their class alone (neither has a subclass: final).
	const MetaClass* kind = object.getClassInfo ();
	return kind != &FXmlInstance::metaClass && kind != &FXmlReference::metaClass && numbering.numberOf (&object) == 0;
}

bool FBinArchive::writeRecordHeadTo (FStream* stream, CmObject& object, FBinWriteContext& numbering)
{
	// writeElement and writeInstance up to the record's set.
	const MetaClass* metaClass = object.getClassInfo ();
	const char8* className = metaClass && metaClass->getClassName () ? metaClass->getClassName () : object.getClassName ();
	const uint64 number = numbering.markWritten (&object);
	FBinArchive writer (stream, kWrite, nullptr);
	return stream->writeInt16u (kInstance) && writer.writeClassName (className) && stream->writeInt64u (number);
}

bool FBinArchive::writeObjectValueTo (FStream* stream, CmObject& object, FBinWriteContext* numbering)
{
	FBinArchive writer (stream, kWrite, nullptr);
	WriteContext own;
	return writer.writeObjectValue (&object, numbering ? *numbering : own);
}

bool FBinArchive::writeSet (FAttributes& set)
{
	int32 first = 0;
	if (putShortSet (*stream, set, first))
		return true;
	WriteContext context;
	return writeEntries (set, first, context);
}

bool FBinArchive::writeClassName (const char* name)
{
	if (!name)
		return stream->writeInt32 (0);
	auto n = (int32)std::strlen (name) + 1;
	return stream->writeInt32 (n) && stream->putRaw (name, n) == n;
}

inline CmObject* const* FBinArchive::beginSet (FStream& stream, FAttributes& set, int32& count)
{
	// The entries straight from the set's array (a plain index loop).
	CmArray* array = set.getValues ();
	count = array ? array->CmArray::size () : 0;
	CmObject* const* elements = array ? array->elements () : nullptr;
	stream.writeInt32 (count);
	// The entries of a set written among many lie apart from each other:
	// their fetches start together.
	for (int32 i = 0; i < count && i < 16; i++)
		__builtin_prefetch (elements[i]);
	return elements;
}

inline int32 FBinArchive::putShortEntries (FStream& stream, CmObject* const* elements, int32 i, int32 count)
{
	return stream.swapsBytes () ? WindowStores<true>::putShortEntries (stream, elements, i, count)
	                            : WindowStores<false>::putShortEntries (stream, elements, i, count);
}

bool FBinArchive::putShortSet (FStream& stream, FAttributes& set, int32& first)
{
	int32 count = 0;
	CmObject* const* elements = beginSet (stream, set, count);
	first = putShortEntries (stream, elements, 0, count);
	return first >= count;
}

bool FBinArchive::writeSet (FAttributes& set, WriteContext& context)
{
	int32 count = 0;
	beginSet (*stream, set, count);
	return writeEntries (set, 0, context);
}

bool FBinArchive::writeEntries (FAttributes& set, int32 i, WriteContext& context)
{
	CmArray* array = set.getValues ();
	const int32 count = array ? array->CmArray::size () : 0;
	CmObject* const* elements = array ? array->elements () : nullptr;
	for (; i < count; i++)
	{
		// Short entries go into a memory stream's window in one piece each,
		// one run after the other; the rest one by one through the stream.
		i = putShortEntries (*stream, elements, i, count);
		if (i >= count)
			break;
		auto* entry = static_cast<FStringIDAttribute*> (elements[i]);
		if (!entry)
			break;
		const uint16 kind = entry->getKind ();
		writeText8ToStream (*stream, entry->getKey (), -1);
		stream->writeInt16u (kind);
		switch (kind)
		{
		case FAttributeValue::kInteger:
			stream->writeInt64 (entry->getRawInt ());
			break;
		case FAttributeValue::kFloat:
			stream->writeDouble (entry->getRawFloat ());
			break;
		case FAttributeValue::kText:
			if (entry->isText16 ())
				writeText16ToStream (*stream, entry->getText16 (), -1);
			else
				writeText8ToStream (*stream, entry->getText8 (), -1);
			break;
		case FAttributeValue::kObject:
			if (!writeObjectValue (entry->getObjectValue (), context))
				return false;
			// Writing an object may have changed the set (an object storing
			// its attributes into it): its array is taken again.
			array = set.getValues ();
			elements = array ? array->elements () : nullptr;
			if (!array || i + 1 >= array->CmArray::size ())
				return true;
			break;
		default:
			break; // interface-held objects and the rest have no payload
		}
	}
	return true;
}

bool FBinArchive::writeElement (CmObject* object, WriteContext& context)
{
	if (auto* reference = FCast<FXmlReference> (object))
		object = reference->getTarget ();
	const uint64 number = object ? context.numberOf (object) : 0;
	if (object && number == 0)
	{
		stream->writeInt16u (kInstance);
		return writeInstance (object, context);
	}
	stream->writeInt16u (kReference);
	stream->writeInt64u (number);
	return true;
}

bool FBinArchive::writeObjectValue (CmObject* object, WriteContext& context)
{
	// A set its owner writes entry by entry: the same bytes as its tree.
	if (auto* streamed = FCast<FStreamedSet> (object))
	{
		stream->writeInt16u (kAttributes);
		FAttributeWriter writer (*stream, &context);
		return streamed->writeSet (writer) && writer.isComplete ();
	}
	if (object && object->isA (FAttributes::kFClassName))
	{
		stream->writeInt16u (kAttributes);
		return writeSet (*static_cast<FAttributes*> (object), context);
	}
	if (auto* list = FCast<FAttrList> (object))
	{
		list->cursor = 0;
		bool written = true;
		if (auto* objects = FCast<FObjectList> (list))
		{
			stream->writeInt16u (kInstanceArray);
			stream->writeInt32 (objects->count ());
			for (int32 i = 0; i < objects->count () && written; i++)
				written = writeElement (objects->at (i), context);
		}
		else if (auto* sets = FCast<FSubList> (list))
		{
			stream->writeInt16u (kSubAttributes);
			stream->writeInt32 (sets->count ());
			for (int32 i = 0; i < sets->count () && written; i++)
			{
				FAttributes* nested = sets->at (i);
				nested->addRef ();
				written = writeSet (*nested, context);
				nested->release ();
			}
		}
		else if (auto* ints = FCast<FIntList> (list))
		{
			stream->writeInt16u (kIntArray);
			stream->writeInt32 (ints->count ());
			for (int32 i = 0; i < ints->count (); i++)
				stream->writeInt64 (ints->at (i));
		}
		else if (auto* floats = FCast<FFloatList> (list))
		{
			stream->writeInt16u (kFloatArray);
			stream->writeInt32 (floats->count ());
			for (int32 i = 0; i < floats->count (); i++)
				stream->writeDouble (floats->at (i));
		}
		else if (auto* strings = FCast<FStringList> (list))
		{
			stream->writeInt16u (kStringArray);
			stream->writeInt32 (strings->count ());
			for (int32 i = 0; i < strings->count (); i++)
				writeText16ToStream (*stream, strings->at (i), -1);
		}
		list->cursor = 0;
		return written;
	}

	const void* data = nullptr;
	int32 size = -1;
	if (object && object->isA (CmBuffer::kFClassName))
	{
		auto* buffer = static_cast<CmBuffer*> (object);
		data = buffer->getAddress ();
		size = (int32)buffer->getFillSize ();
	}
	else if (object && object->isA (FAttrBuffer::kFClassName))
	{
		auto* buffer = static_cast<FAttrBuffer*> (object);
		data = buffer->data;
		size = buffer->data ? buffer->size : 0;
	}
	else if (object && object->isA (FMemoryStream::kFClassName))
	{
		auto* memory = static_cast<FMemoryStream*> (object);
		data = memory->getData ();
		size = (int32)memory->getSize ();
	}
	if (size >= 0)
	{
		stream->writeInt16u (kBinary);
		stream->writeInt32 (size);
		if (size > 0)
			stream->putRaw (data, size);
		return true;
	}
	return writeElement (object, context);
}

bool FBinArchive::writeInstance (CmObject* object, WriteContext& context)
{
	const uint64 number = context.markWritten (object);
	const char8* className = nullptr;
	uint64 id = 0;
	FAttributes* set = recordOf (object, className, id);
	if (!set)
		return false;
	writeClassName (className);
	stream->writeInt64u (number);
	bool written = writeSet (*set, context);
	set->release ();
	return written;
}

// ---- reading ----

struct FBinArchive::ReadContext
{
	using Instances = std::unordered_map<uint64, FXmlInstance*>;

	// Made by the first instance: most sets hold none.
	Instances& instanceMap ()
	{
		if (!instances)
			instances = std::make_unique<Instances> ();
		return *instances;
	}

	// The context counts what it keeps: a list or set that fails half-way
	// releases the references and instances already read into it, and the
	// resolution at the end must not meet them freed.
	~ReadContext ()
	{
		for (FXmlReference* reference : references)
			reference->release ();
		if (instances)
			for (auto& entry : *instances)
				entry.second->release ();
	}
	void keepReference (FXmlReference* reference)
	{
		reference->addRef ();
		references.push_back (reference);
	}
	void keepInstance (uint64 id, FXmlInstance* instance)
	{
		if (instanceMap ().emplace (id, instance).second)
			instance->addRef ();
	}

	std::unique_ptr<Instances> instances; // first instance of an ID wins
	std::vector<FXmlReference*> references;
	bool shortRead = false;
	int32 depth = 0; // sets being read inside each other
	// Names of the top-level set's nested sets kept as their bytes, and
	// those of the kept sets that hold objects' records.
	FBinarySetScope* keep = nullptr;
	std::vector<std::string> keptRecords;

	// Primitive reads: a short read marks the context.
	bool check (bool ok)
	{
		if (!ok)
			shortRead = true;
		return ok;
	}
};

bool FBinArchive::readTopLevelSet (FAttributes& set)
{
	ReadContext context;
	context.keep = FBinarySetScope::claim ();
	bool read = readSet (set, context);
	if (context.shortRead)
	{
		if (archive)
			archive->recordError (FArchive::kStreamFailure, nullptr);
		read = false;
	}
	if (read && !context.references.empty ())
	{
		// A kept set whose records a reference may name is read as a tree
		// after all, its records among the others.
		for (const std::string& name : context.keptRecords)
		{
			FStringIDAttribute* entry = set.findEntry (name.c_str ());
			auto* kept = entry ? FCast<FBinarySet> (entry->getObjectValue ()) : nullptr;
			if (!kept)
				continue;
			auto bytes = adoptPtr (new FMemoryStream (const_cast<uint8*> (kept->getBytes ().data ()),
			                                          int64 (kept->getBytes ().size ())));
			bytes->byteOrder = stream->byteOrder;
			FBinArchive nested (bytes.get (), kRead, archive);
			auto tree = adoptPtr (new FAttributes);
			if (!nested.readSet (*tree, context))
				return false;
			entry->setObject (tree.detach (), FAttributeValue::kOwned);
		}
		resolvePlaceholderReferences (context.references, context.instanceMap ());
	}
	return read;
}

FXmlInstance* FBinArchive::readInstance (ReadContext& context)
{
	String className;
	uint64 id = 0;
	if (!context.check (readStringFromStream (className, *stream)) || !context.check (stream->readInt64u (id)))
		return nullptr;
	FAttributes* set = new FAttributes;
	if (!readSet (*set, context))
	{
		set->release ();
		return nullptr;
	}
	auto* instance = new FXmlInstance (id, set, className.text8 ());
	context.keepInstance (id, instance);
	return instance;
}

CmObject* FBinArchive::readNamedObject (ReadContext& context, bool& fatal)
{
	fatal = false;
	String className;
	if (!context.check (readStringFromStream (className, *stream)))
	{
		fatal = true;
		return nullptr;
	}
	FAttributes* set = new FAttributes;
	if (!readSet (*set, context))
	{
		set->release ();
		fatal = context.shortRead;
		return nullptr;
	}
	CmObject* object = createCmObjectByName (className.text8 ());
	if (!object)
		AttributeErrorHookScope::report (FArchive::kUnknownClass, className.text8 ());
	else if (!object->loadAttributes (*set))
	{
		object->release ();
		object = nullptr;
	}
	set->release ();
	return object;
}

bool FBinArchive::readObjectValue (FAttributes& set, const char* name, ReadContext& context)
{
	uint16 subkind = 0;
	if (!context.check (stream->readInt16u (subkind)))
		return false;
	int32 n = 0;
	switch (subkind)
	{
	case kAttributes:
	{
		// A set its owner reads straight from the bytes, kept as they are
		// when they are of the plain form and lie whole in the window.
		// A reference to an object's record elsewhere keeps it a tree (the
		// references of one top-level set resolve together).
		if (context.keep && context.depth == 1 && context.keep->keeps (name))
			if (const int64 left = stream->bytesLeftInWindow (); left > 0)
				if (const uint8* at = stream->beginWindowRead (left))
				{
					// The check's spans of the sets inside let the owner's
					// reads pass those sets without walking them again.
					bool instances = false, references = false;
					FAttributeReader::SetSpans spans;
					const int64 length = FAttributeReader::plainSetLength (at, left, stream->swapsBytes (), &instances,
					                                                       &references, &spans);
					if (length > 0 && !references)
					{
						set.setObject (name, new FBinarySet (at, length, stream->swapsBytes (), instances, std::move (spans)),
						               true);
						stream->endWindowRead (at + length);
						if (instances)
							context.keptRecords.emplace_back (name);
						return true;
					}
				}
		FAttributes* nested = new FAttributes;
		if (readSet (*nested, context))
			set.setObject (name, nested, true);
		else
		{
			nested->release ();
			if (context.shortRead)
				return false;
		}
		return true;
	}
	case kInstanceArray:
	{
		if (!context.check (stream->readInt32 (n)))
			return false;
		auto* list = new FObjectList (true);
		for (int32 i = 0; i < n; i++)
		{
			uint16 tag = 0;
			if (!context.check (stream->readInt16u (tag)))
			{
				list->release ();
				return false;
			}
			if (tag == kInstance)
			{
				FXmlInstance* instance = readInstance (context);
				if (!instance)
				{
					list->release ();
					return false;
				}
				list->add (instance);
			}
			else if (tag == kReference)
			{
				uint64 id = 0;
				if (!context.check (stream->readInt64u (id)))
				{
					list->release ();
					return false;
				}
				auto* reference = new FXmlReference (id);
				context.keepReference (reference);
				list->add (reference);
			}
		}
		set.appendObjectEntry (name, list, true);
		return true;
	}
	case kSubAttributes:
	{
		if (!context.check (stream->readInt32 (n)))
			return false;
		auto* list = new FSubList;
		for (int32 i = 0; i < n; i++)
		{
			FAttributes* nested = new FAttributes;
			if (!readSet (*nested, context))
			{
				nested->release ();
				list->release ();
				return false;
			}
			list->add (nested);
		}
		set.appendObjectEntry (name, list, true);
		return true;
	}
	case kIntArray:
	case kFloatArray:
	{
		if (!context.check (stream->readInt32 (n)))
			return false;
		for (int32 i = 0; i < n; i++)
			if (subkind == kIntArray)
			{
				int64 value = 0;
				if (!context.check (stream->readInt64 (value)))
					return false;
				set.addInt (name, value);
			}
			else
			{
				double value = 0;
				if (!context.check (stream->readDouble (value)))
					return false;
				set.addFloat (name, value);
			}
		return true;
	}
	case kStringArray:
	case kUtf8StringArray:
	{
		if (!context.check (stream->readInt32 (n)))
			return false;
		auto* list = new FStringList (true);
		set.appendObjectEntry (name, list, true);
		for (int32 i = 0; i < n; i++)
		{
			String text;
			if (!context.check (readStringFromStream (text, *stream)))
				return false;
			if (!text.isWide ())
				text.toWideString (subkind == kUtf8StringArray ? 65001 : 0);
			list->add (text.isEmpty () ? u"" : text.text16 (), true);
		}
		return true;
	}
	case kBinary:
	{
		int32 size = 0;
		if (!context.check (stream->readInt32 (size)))
			return false;
		int64 left = streamBytesLeft (*stream);
		if (size < 0 || (left >= 0 && size > left))
		{
			context.shortRead = true;
			return false;
		}
		// A stream that cannot tell its end is read in pieces that double, so
		// the stored size alone never sizes the memory.
		auto* block = new FMemoryStream;
		std::vector<uint8> bytes;
		for (int32 have = 0; have < size;)
		{
			const int32 piece = left >= 0 ? size : std::max<int32> (64 * 1024, have);
			const int32 n = std::min (piece, size - have);
			bytes.resize ((size_t)n);
			if (!context.check (stream->readRaw (bytes.data (), n) == n))
			{
				block->release ();
				return false;
			}
			block->writeRaw (bytes.data (), n);
			have += n;
		}
		block->rewind ();
		set.appendObjectEntry (name, block, true);
		return true;
	}
	case kInstance:
		if (FXmlInstance* instance = readInstance (context))
			set.appendObjectEntry (name, instance, true);
		return !context.shortRead;
	case kReference:
	{
		uint64 id = 0;
		if (!context.check (stream->readInt64u (id)))
			return false;
		auto* reference = new FXmlReference (id);
		context.keepReference (reference);
		set.appendObjectEntry (name, reference, true);
		return true;
	}
	case kObjectArray:
	case kArchivedObject:
	{
		if (!archive)
			return false;
		if (subkind == kArchivedObject)
			n = 1;
		else if (!context.check (stream->readInt32 (n)))
			return false;
		// Every stored object takes a byte at least: a count beyond the bytes
		// left is a truncated stream.
		if (const int64 left = n > 0 ? streamBytesLeft (*stream) : 0; left >= 0 && n > left)
		{
			context.shortRead = true;
			return false;
		}
		FObjectList* list = subkind == kObjectArray ? new FObjectList (true) : nullptr;
		for (int32 i = 0; i < n; i++)
		{
			const int64 before = stream->tell ();
			CmObject* object = archive->readObjectEx (nullptr, true);
			if (!object)
			{
				if (archive->checkStatus () == FArchive::kStreamFailure)
				{
					if (list)
						list->release ();
					return false;
				}
				// A read that took nothing (a stream that ends without
				// failing, an archive that reads no objects) ends the loop,
				// which would otherwise run the whole count in place.
				if (before >= 0 && stream->tell () == before)
					break;
				continue;
			}
			if (list)
				list->add (object);
			else
				set.setObject (name, object, true);
		}
		if (list)
			set.appendObjectEntry (name, list, true);
		return true;
	}
	case kNamedObjectArray:
	{
		if (!context.check (stream->readInt32 (n)))
			return false;
		auto* list = new FObjectList (true);
		for (int32 i = 0; i < n; i++)
		{
			bool fatal = false;
			CmObject* object = readNamedObject (context, fatal);
			if (fatal)
			{
				list->release ();
				return false;
			}
			if (object)
				list->add (object);
		}
		set.appendObjectEntry (name, list, true);
		return true;
	}
	case kNamedObject:
	{
		bool fatal = false;
		if (CmObject* object = readNamedObject (context, fatal))
			set.setObject (name, object, true);
		return !context.shortRead;
	}
	default:
		return true; // nothing known follows
	}
}

bool FBinArchive::readSet (FAttributes& set, ReadContext& context)
{
	if (context.depth >= kMaxDepth)
	{
		// Sets inside sets this deep are malformed data, and reading them
		// would exhaust the stack: the read fails as a truncated one does.
		context.shortRead = true;
		return false;
	}
	context.depth++;
	bool read = readEntries (set, context);
	context.depth--;
	return read;
}

// Names up to this length (with the zero byte) are read without allocating.
constexpr int32 kNameBuffer = 256;

namespace {

// Values loaded from window bytes in the stream's byte order, tested once.
struct WindowLoads
{
	bool swap;

	uint16 get16 (const uint8* at) const
	{
		uint16 value;
		std::memcpy (&value, at, 2);
		return swap ? __builtin_bswap16 (value) : value;
	}
	uint32 get32 (const uint8* at) const
	{
		uint32 value;
		std::memcpy (&value, at, 4);
		return swap ? __builtin_bswap32 (value) : value;
	}
	uint64 get64 (const uint8* at) const
	{
		uint64 value;
		std::memcpy (&value, at, 8);
		return swap ? __builtin_bswap64 (value) : value;
	}
};

// Whether an archive string body of length bytes is plain 8-bit text: no
// UTF-8 mark at its end or its start (see archivestring.h).
bool isPlainText8 (const uint8* body, int32 length)
{
	auto markAt = [] (const uint8* at) { return at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF; };
	return length <= 3 || (!markAt (body) && !markAt (body + length - 3));
}

// Texts of entries read in one piece from a memory stream's window are
// shorter than this (as long as the general reader copies out of the window
// too, keeping the bytes up to the first zero byte).
constexpr int32 kWindowText = 64;

// Reads one entry of a plain 8-bit name with its zero byte and an integer, a
// double or a plain 8-bit text shorter than kWindowText straight from a
// memory stream's window, into the set as readEntries does (an empty text
// adds no entry); a name met before costs neither a copy nor a lookup in the
// shared table. False, with nothing read, for any other entry and for one
// that does not lie whole in the window: then the general reader takes it.
bool readWindowEntry (FStreamer& stream, FAttributes& set)
{
	const int64 left = stream.bytesLeftInWindow ();
	const uint8* at = left >= 7 ? stream.beginWindowRead (left) : nullptr;
	if (!at)
		return false;
	const uint8* const end = at + left;
	const WindowLoads load {stream.swapsBytes ()};
	const auto nameLength = (int32)load.get32 (at);
	// The name, its kind and the shortest payload (a text's length).
	if (nameLength <= 1 || nameLength >= kNameBuffer || nameLength > end - at - 10)
		return false;
	const uint8* name = at + 4;
	if (name[nameLength - 1] != 0 || !isPlainText8 (name, nameLength))
		return false;
	at = name + nameLength;
	const uint16 kind = load.get16 (at);
	at += 2;
	const uint8* text = nullptr;
	int32 textLength = 0;
	uint64 number = 0;
	switch (kind)
	{
	case FAttributeValue::kInteger:
	case FAttributeValue::kFloat:
		if (end - at < 8)
			return false;
		number = load.get64 (at);
		at += 8;
		break;
	case FAttributeValue::kText:
	{
		const auto length = (int32)load.get32 (at);
		at += 4;
		if (length >= kWindowText || length > end - at)
			return false;
		if (length > 0)
		{
			if (!isPlainText8 (at, length))
				return false;
			text = at;
			textLength = (int32)strnlen (reinterpret_cast<const char8*> (at), (size_t)length);
			at += length;
		}
		if (textLength == 0)
		{
			stream.endWindowRead (at);
			return true;
		}
		break;
	}
	default:
		return false;
	}
	stream.endWindowRead (at);

	const auto* key = reinterpret_cast<const char8*> (name);
	const char8* kept = sharedAttributeName (key, (size_t)nameLength - 1);
	FStringIDAttribute* entry = kept ? set.appendEntry (FStringIDAttribute::KeptName {kept}) : set.appendEntry (key);
	if (kind == FAttributeValue::kInteger)
		entry->setInt ((int64)number);
	else if (kind == FAttributeValue::kFloat)
		entry->setFloat (std::bit_cast<double> (number));
	else
		entry->setCountedText (reinterpret_cast<const char8*> (text), textLength);
	return true;
}

} // namespace

bool FBinArchive::readEntries (FAttributes& set, ReadContext& context)
{
	int32 count = 0;
	if (!context.check (stream->readInt32 (count)))
		return false;
	if (count > 0)
	{
		// Room for the stored count, as far as the bytes left can hold entries
		// (a name's length and a kind at least), so that a count read from
		// outside never sizes the memory alone.
		const int64 left = streamBytesLeft (*stream);
		const int64 fits = left >= 0 ? left / 6 : 16;
		set.reserveEntries ((int32)std::min<int64> (count, std::min<int64> (fits, 4096)));
	}
	for (int32 i = 0; i < count; i++)
	{
		if (readWindowEntry (*stream, set))
			continue;
		// Names are read into a buffer on the stack (the entries keep their
		// own).
		char8 buffer[kNameBuffer];
		String spill;
		const char* key = readText8FromStream (*stream, buffer, kNameBuffer, spill);
		if (!key)
			key = "";
		uint16 kind = 0;
		if (!context.check (stream->readInt16u (kind)))
			return false;
		switch (kind)
		{
		case FAttributeValue::kInteger:
		{
			int64 value = 0;
			if (!context.check (stream->readInt64 (value)))
				return false;
			set.appendInt (key, value);
			break;
		}
		case FAttributeValue::kFloat:
		{
			double value = 0;
			if (!context.check (stream->readDouble (value)))
				return false;
			set.appendFloat (key, value);
			break;
		}
		case FAttributeValue::kText:
		{
			String text;
			if (!context.check (readStringFromStream (text, *stream)))
				return false;
			if (text.isEmpty ())
				break;
			set.appendEntry (key)->takeText (text);
			break;
		}
		case FAttributeValue::kObject:
			if (!readObjectValue (set, key, context))
				return false;
			break;
		default:
			break;
		}
	}
	return true;
}
