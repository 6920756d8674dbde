#include "storage/fattributereader.h"

#include "components/fattributevalue.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <cstring>
#include <utility>

DEFINE_FCLASS (FBinarySet, &FStreamedSet::metaClass, 0);

namespace {

// The longest name of the plain form, with its zero byte (the binary
// archive reads longer names through the heap).
constexpr int32 kLongestReadName = 256;
// Sets shorter than this are passed entry by entry, not looked up among the
// known spans (a look-up would cost about as much), and not recorded.
constexpr int64 kShortestKnownSet = 64;
// The UTF-8 mark after the zero byte of a 16-bit text.
constexpr uint8 kReaderUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

thread_local FBinarySetScope* gWaitingSetScope = nullptr;

} // namespace

bool FAttributeReader::Entry::is (const char8* key) const
{
	// Names hold no zero byte (the reader takes no other).
	return name && std::strcmp (name, key) == 0;
}

bool FAttributeReader::fail ()
{
	broken = true;
	cursor = size;
	return false;
}

bool FAttributeReader::strange ()
{
	odd = true;
	return false;
}

template <class T> bool FAttributeReader::take (T& value)
{
	if (broken || size - cursor < int64 (sizeof (T)))
		return fail ();
	std::memcpy (&value, data + cursor, sizeof (T));
	if (swap)
	{
		if constexpr (sizeof (T) == 2)
			value = __builtin_bswap16 (value);
		else if constexpr (sizeof (T) == 4)
			value = __builtin_bswap32 (value);
		else
			value = __builtin_bswap64 (value);
	}
	cursor += int64 (sizeof (T));
	return true;
}

bool FAttributeReader::takeCount (Entry& entry)
{
	uint32 n = 0;
	if (!take (n))
		return false;
	entry.count = int32 (n);
	if (entry.count < 0 || int64 (entry.count) > size - cursor)
		return fail ();
	return true;
}

bool FAttributeReader::skipBytes (int64 count)
{
	if (broken || count < 0 || size - cursor < count)
		return fail ();
	cursor += count;
	return true;
}

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF): a 16-bit text the archive's reader converts.
bool isWellFormedUtf8 (const uint8* at, int64 n)
{
	int64 i = 0;
	// Most texts passed are digits and names: 8 bytes at a time while ASCII.
	while (i + 8 <= n)
	{
		uint64 word = 0;
		std::memcpy (&word, at + i, 8);
		if (word & 0x8080808080808080ull)
			break;
		i += 8;
	}
	while (i < n)
	{
		const uint8 lead = at[i];
		if (lead < 0x80)
		{
			i++;
			continue;
		}
		int64 more = 0;
		uint32 code = 0;
		uint32 least = 0;
		if ((lead & 0xE0) == 0xC0)
			more = 1, code = lead & 0x1F, least = 0x80;
		else if ((lead & 0xF0) == 0xE0)
			more = 2, code = lead & 0x0F, least = 0x800;
		else if ((lead & 0xF8) == 0xF0)
			more = 3, code = lead & 0x07, least = 0x10000;
		else
			return false;
		if (n - i - 1 < more)
			return false;
		for (int64 k = 1; k <= more; k++)
		{
			if ((at[i + k] & 0xC0) != 0x80)
				return false;
			code = (code << 6) | (at[i + k] & 0x3F);
		}
		if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
			return false;
		i += more + 1;
	}
	return true;
}

} // namespace

bool FAttributeReader::takeText (const char8*& text, int32& length, bool& wide, bool name)
{
	uint32 stored = 0;
	if (!take (stored))
		return false;
	text = nullptr;
	length = 0;
	wide = false;
	if (stored == 0)
		return name ? strange () : true;
	if (stored > uint32 (kMaxArchiveStringLength) || (name && stored > uint32 (kLongestReadName)))
		return strange ();
	if (size - cursor < int64 (stored))
		return fail ();
	const auto* body = reinterpret_cast<const char8*> (data + cursor);
	// 8-bit: the bytes and a zero byte; 16-bit: UTF-8, a zero byte and the
	// mark. A zero inside, a mark at the start or a missing zero byte are
	// texts the archive's own reader takes. (A text ending in its zero byte
	// carries no mark at its end.)
	int32 bytes = int32 (stored) - 1;
	if (body[bytes] != 0)
	{
		if (name || stored < 4 || std::memcmp (body + stored - 3, kReaderUtf8Mark, 3) != 0)
			return strange ();
		bytes = int32 (stored) - 4;
		wide = true;
		if (body[bytes] != 0 || !isWellFormedUtf8 (reinterpret_cast<const uint8*> (body), bytes))
			return strange ();
	}
	if ((bytes > 0 && std::memchr (body, 0, size_t (bytes))) || (name && bytes == 0) ||
	    (bytes >= 3 && uint8 (body[0]) == kReaderUtf8Mark[0] && std::memcmp (body, kReaderUtf8Mark, 3) == 0))
		return strange ();
	cursor += stored;
	text = body;
	length = bytes;
	return true;
}

bool FAttributeReader::beginSet (int32& count)
{
	uint32 stored = 0;
	if (!take (stored))
		return false;
	count = int32 (stored);
	// Every entry takes 7 bytes at least (a name of one character, a kind).
	if (count < 0 || int64 (count) * 7 > size - cursor)
		return fail ();
	return true;
}

bool FAttributeReader::next (Entry& entry)
{
	bool wide = false;
	if (!takeText (entry.name, entry.nameLength, wide, true) || !take (entry.kind))
		return false;
	entry.subkind = 0;
	entry.count = 0;
	entry.text = nullptr;
	entry.textLength = 0;
	entry.wide = false;
	switch (entry.kind)
	{
	case FAttributeValue::kInteger:
	{
		uint64 bits = 0;
		if (!take (bits))
			return false;
		entry.integer = int64 (bits);
		return true;
	}
	case FAttributeValue::kFloat:
	{
		uint64 bits = 0;
		if (!take (bits))
			return false;
		std::memcpy (&entry.real, &bits, 8);
		return true;
	}
	case FAttributeValue::kText:
		return takeText (entry.text, entry.textLength, entry.wide, false);
	case FAttributeValue::kObject:
	{
		if (!take (entry.subkind))
			return false;
		switch (entry.subkind)
		{
		case kSet:
		case kInstance:
		case kReference:
			return true;
		case kSetList:
		case kIntList:
		case kFloatList:
		case kTextList:
		case kBytes:
		case kInstanceList:
			return takeCount (entry);
		default:
			return strange ();
		}
	}
	default:
		return strange ();
	}
}

bool FAttributeReader::skipText ()
{
	// Only the length decides where the next entry starts; a 16-bit text
	// must be one the archive's reader converts, as it does when it reads the
	// set as a tree.
	uint32 stored = 0;
	if (!take (stored))
		return false;
	if (stored == 0)
		return true;
	if (stored > uint32 (kMaxArchiveStringLength))
		return strange ();
	if (size - cursor < int64 (stored))
		return fail ();
	const uint8* body = data + cursor;
	if (stored >= 4 && body[stored - 3] == kReaderUtf8Mark[0] && body[stored - 2] == kReaderUtf8Mark[1] && body[stored - 1] == kReaderUtf8Mark[2] &&
	    !isWellFormedUtf8 (body, int64 (stored) - 4))
		return strange ();
	cursor += stored;
	return true;
}

bool FAttributeReader::skipEntryAt (int32 depth)
{
	// A name (any of the archive string form: the tree reader takes each),
	// the kind and the payload. Numbers, the most entries, in one step.
	if (broken)
		return false;
	if (size - cursor >= 4)
	{
		uint32 nameLength = 0;
		std::memcpy (&nameLength, data + cursor, 4);
		if (swap)
			nameLength = __builtin_bswap32 (nameLength);
		if (nameLength <= uint32 (kMaxArchiveStringLength) && size - cursor >= 4 + int64 (nameLength) + 2 + 8)
		{
			uint16 kind = 0;
			std::memcpy (&kind, data + cursor + 4 + nameLength, 2);
			if (swap)
				kind = __builtin_bswap16 (kind);
			if (kind == FAttributeValue::kInteger || kind == FAttributeValue::kFloat)
			{
				cursor += 4 + int64 (nameLength) + 2 + 8;
				return true;
			}
		}
	}
	uint32 nameLength = 0;
	uint16 kind = 0;
	if (!take (nameLength))
		return false;
	if (nameLength > uint32 (kMaxArchiveStringLength))
		return strange ();
	if (!skipBytes (nameLength) || !take (kind))
		return false;
	switch (kind)
	{
	case FAttributeValue::kInteger:
	case FAttributeValue::kFloat:
		return skipBytes (8);
	case FAttributeValue::kText:
		return skipText ();
	case FAttributeValue::kObject:
	{
		Entry entry;
		entry.kind = kind;
		if (!take (entry.subkind))
			return false;
		if (entry.subkind != kSet && entry.subkind != kInstance && entry.subkind != kReference && !takeCount (entry))
			return false;
		return skipRestAt (entry, depth);
	}
	default:
		return strange ();
	}
}

bool FAttributeReader::skipRestAt (const Entry& entry, int32 depth)
{
	if (entry.kind != FAttributeValue::kObject)
		return !broken;
	switch (entry.subkind)
	{
	case kSet:
		return skipSetAt (depth + 1);
	case kSetList:
		for (int32 i = 0; i < entry.count; i++)
			if (!skipSetAt (depth + 1))
				return false;
		return true;
	case kIntList:
	case kFloatList:
		return skipBytes (int64 (entry.count) * 8);
	case kTextList:
		for (int32 i = 0; i < entry.count; i++)
			if (!skipText ())
				return false;
		return true;
	case kBytes:
		return skipBytes (entry.count);
	case kInstance:
		return skipInstance (depth);
	case kReference:
		references = true;
		return skipBytes (8);
	case kInstanceList:
		for (int32 i = 0; i < entry.count; i++)
		{
			uint16 tag = 0;
			if (!take (tag))
				return false;
			if (tag == kInstance)
			{
				if (!skipInstance (depth))
					return false;
			}
			else if (tag == kReference)
			{
				references = true;
				if (!skipBytes (8))
					return false;
			}
			else
				return strange ();
		}
		return true;
	default:
		return strange ();
	}
}

bool FAttributeReader::instanceHead (const char8*& className, uint64& number)
{
	// As the archive reads a record: the class name as a plain text (a name,
	// never empty), then its number.
	instances = true;
	int32 length = 0;
	bool wide = false;
	return takeText (className, length, wide, true) && take (number);
}

bool FAttributeReader::skipInstance (int32 depth)
{
	instances = true;
	return skipText () && skipBytes (8) && skipSetAt (depth + 1);
}

bool FAttributeReader::skipSetAt (int32 depth)
{
	if (depth >= kMaxDepth)
		return fail ();
	const int64 start = cursor;
	int32 count = 0;
	if (!beginSet (count))
		return false;
	if (!recording)
	{
		for (int32 i = 0; i < count; i++)
			if (!skipEntryAt (depth))
				return false;
		return true;
	}
	// The set's span, with what it alone holds, in the order of the starts
	// (its slot taken before the sets inside it).
	const size_t slot = recording->size ();
	recording->push_back ({start, 0, false, false});
	const bool outerInstances = std::exchange (instances, false);
	const bool outerReferences = std::exchange (references, false);
	for (int32 i = 0; i < count; i++)
		if (!skipEntryAt (depth))
			return false;
	if (cursor - start < kShortestKnownSet)
		recording->resize (slot); // the sets inside are shorter still
	else
		(*recording)[slot] = {start, cursor, instances, references};
	instances |= outerInstances;
	references |= outerReferences;
	return true;
}

bool FAttributeReader::jumpKnownSet ()
{
	if (!spans || broken)
		return false;
	const auto known = std::lower_bound (spans->begin (), spans->end (), cursor,
	                                     [] (const SetSpan& span, int64 at) { return span.start < at; });
	if (known == spans->end () || known->start != cursor || known->end > size)
		return false;
	instances |= known->instances;
	references |= known->references;
	cursor = known->end;
	return true;
}

bool FAttributeReader::skipRest (const Entry& entry)
{
	if (spans && entry.kind == FAttributeValue::kObject &&
	    (entry.subkind == kSet || entry.subkind == kSetList))
	{
		const int32 sets = entry.subkind == kSet ? 1 : entry.count;
		for (int32 i = 0; i < sets; i++)
			if (!jumpKnownSet () && !skipSetAt (1))
				return false;
		return true;
	}
	return skipRestAt (entry, 0);
}

bool FAttributeReader::skipSet ()
{
	return jumpKnownSet () || skipSetAt (0);
}

void FAttributeReader::seek (int64 position)
{
	if (position >= 0 && position <= size)
		cursor = position;
	else
		fail ();
}

bool FAttributeReader::readSetTree (FAttributes& set)
{
	if (broken)
		return false;
	// The bytes are only read: a stream over them that never grows.
	auto stream = adoptPtr (new FMemoryStream (const_cast<uint8*> (data + cursor), size - cursor));
	stream->byteOrder = (swap != (kNativeByteOrder == kBigEndian)) ? kBigEndian : kLittleEndian;
	FBinArchive archive (stream.get (), FBinArchive::kRead, nullptr);
	if (!archive.readTopLevelSet (set))
		return fail ();
	cursor += stream->tell ();
	return true;
}

int64 FAttributeReader::plainSetLength (const uint8* data, int64 size, bool swap, bool* instances, bool* references,
                                        SetSpans* spans)
{
	FAttributeReader reader (data, size, swap);
	if (spans)
	{
		spans->clear ();
		// Room for a set in every 256 bytes of the first 2 MB (the bytes
		// given may reach far past the set), so that it grows seldom.
		spans->reserve (size_t (std::min<int64> (size, int64 (2) << 20) / 256));
	}
	reader.recording = spans;
	const bool passed = reader.skipSet () && !reader.unusual ();
	if (spans && !passed)
		spans->clear ();
	if (instances)
		*instances = reader.passedInstances ();
	if (references)
		*references = reader.passedReferences ();
	return passed ? reader.position () : -1;
}

//------------------------------------------------------------------------
// FBinarySet
//------------------------------------------------------------------------

FBinarySet::FBinarySet (const uint8* bytes, int64 size, bool swap, bool instances)
: bytes (bytes, bytes + size), swap (swap), instances (instances)
{
}

FBinarySet::FBinarySet (const uint8* bytes, int64 size, bool swap, bool instances, FAttributeReader::SetSpans&& spans)
: bytes (bytes, bytes + size), spans (std::move (spans)), swap (swap), instances (instances)
{
}

FAttributeReader FBinarySet::reader () const
{
	FAttributeReader in (bytes.data (), int64 (bytes.size ()), swap);
	if (!spans.empty ())
		in.knowSpans (&spans);
	return in;
}

FAttributes* FBinarySet::createTree () const
{
	auto set = adoptPtr (new FAttributes);
	FAttributeReader in = reader ();
	return in.readSetTree (*set) ? set.detach () : nullptr;
}

bool FBinarySet::writeEntries (FAttributeWriter& writer)
{
	// Into the same byte order: the entries as they were read (records of
	// objects through the tree, numbered by the write).
	if (!instances && writer.getStream ().swapsBytes () == swap && bytes.size () >= 4)
	{
		FAttributeReader in = reader ();
		int32 count = 0;
		if (in.beginSet (count))
			return writer.putRawEntries (bytes.data () + 4, int64 (bytes.size ()) - 4, count);
	}
	IPtr<FAttributes> tree = adoptPtr (createTree ());
	return tree && writer.putEntries (*tree);
}

bool FBinarySet::storeAttributes (FAttributes& set)
{
	FAttributeReader in = reader ();
	return in.readSetTree (set);
}

//------------------------------------------------------------------------
// FBinarySetScope
//------------------------------------------------------------------------

FBinarySetScope::FBinarySetScope (const std::vector<const char8*>& names) : names (names), previous (gWaitingSetScope)
{
	gWaitingSetScope = this;
}

FBinarySetScope::~FBinarySetScope ()
{
	gWaitingSetScope = previous;
}

FBinarySetScope* FBinarySetScope::claim ()
{
	return std::exchange (gWaitingSetScope, nullptr);
}

bool FBinarySetScope::keeps (const char8* name) const
{
	for (const char8* kept : names)
		if (kept && name && std::strcmp (kept, name) == 0)
			return true;
	return false;
}
