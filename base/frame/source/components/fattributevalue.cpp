#include "components/fattributevalue.h"

#include "core/classfactory.h"
#include "core/icloneable.h"
#include "objects/archivestring.h"
#include "objects/cmarray.h"
#include "objects/cmdelegatingunknown.h"
#include "objects/cmorderedarray.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"

#include "storage/fstream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

DEFINE_FCLASS (FAttributeValue, &CmObject::metaClass, 0);
DEFINE_FCLASS (FIntIDAttribute, &FAttributeValue::metaClass, 0);
DEFINE_FCLASS (FStringIDAttribute, &FAttributeValue::metaClass, 0);

// ---- FAttributeValue ----

uint16 FAttributeValue::persistentBits (int32 constructorFlags)
{
	uint16 bits = 0;
	if (constructorFlags & 1)
		bits |= kNotInAttributes;
	if (constructorFlags & 2)
		bits |= kNotCopied;
	if (constructorFlags & 8)
		bits |= kUnshared;
	return bits;
}

static_assert (sizeof (FAttributeValue) <= 32, "a value is the object header, the flags and 16 bytes");

FAttributeValue::FAttributeValue (const FAttributeValue& other)
: CmObject (other), flags (other.flags), textForm (other.textForm), inline8 {}
{
	// The whole union: a text kept inside is copied with it.
	std::memcpy (inline8, other.inline8, sizeof (inline8));
	switch (other.getKind ())
	{
	case kObject:
		if (!object)
			break;
		if (flags & kOwned)
			object = object->clone ();
		else if (flags & kShared)
			object->addRef ();
		break;
	case kInterface:
		if (!unknown)
			break;
		if (flags & kOwned)
		{
			FUnknown* copy = nullptr;
			ICloneable* cloneable = nullptr;
			if (unknown->queryInterface (ICloneable::iid, (void**)&cloneable) == kResultOk && cloneable)
			{
				copy = cloneable->clone ();
				cloneable->release ();
			}
			if (copy)
				unknown = copy;
			else
			{
				// No copy to be had: share the same object instead.
				flags = (uint16)((flags & ~kOwned) | kShared);
				unknown->addRef ();
			}
		}
		else if (flags & kShared)
			unknown->addRef ();
		break;
	case kText:
		if (!(flags & kByReference) && textForm == kHeapText && string)
			string = static_cast<CmString*> (string->clone ());
		break;
	default:
		break;
	}
}

void FAttributeValue::releaseText ()
{
	if (textForm == kHeapText && string)
		string->release ();
	textForm = kHeapText;
	std::memset (inline8, 0, sizeof (inline8));
}

void FAttributeValue::clear ()
{
	switch (getKind ())
	{
	case kObject:
		if (object && (flags & (kShared | kOwned)))
			object->release ();
		break;
	case kInterface:
		if (unknown && (flags & (kShared | kOwned)))
			unknown->release ();
		break;
	case kText:
		if (!(flags & kByReference))
		{
			releaseText ();
			return;
		}
		break;
	default:
		break;
	}
	intValue = 0;
}

namespace {

// Kinds whose value clear releases; any other is simply overwritten (the
// readers set a value into every new entry).
constexpr uint16 kReleasedKinds = FAttributeValue::kObject | FAttributeValue::kInterface | FAttributeValue::kText;

// n bytes (at most 16) into the zeroed 16 bytes at to, loaded in fixed widths
// that may overlap and never leave the source's n bytes.
void copyShortBytes (char8* to, const void* from, size_t n)
{
	const auto* source = static_cast<const char8*> (from);
	if (n >= 8)
	{
		uint64 head, tail;
		std::memcpy (&head, source, 8);
		std::memcpy (&tail, source + n - 8, 8);
		std::memcpy (to + n - 8, &tail, 8);
		std::memcpy (to, &head, 8);
	}
	else if (n >= 4)
	{
		uint32 head, tail;
		std::memcpy (&head, source, 4);
		std::memcpy (&tail, source + n - 4, 4);
		std::memcpy (to + n - 4, &tail, 4);
		std::memcpy (to, &head, 4);
	}
	else if (n > 0)
	{
		const char8 first = source[0], middle = source[n / 2], last = source[n - 1];
		to[0] = first;
		to[n / 2] = middle;
		to[n - 1] = last;
	}
}

} // namespace

void FAttributeValue::setInt (int64 value)
{
	if (getKind () & kReleasedKinds)
		clear ();
	setKind (kInteger);
	intValue = value;
}

void FAttributeValue::setFloat (double value)
{
	if (getKind () & kReleasedKinds)
		clear ();
	setKind (kFloat);
	floatValue = value;
}

void FAttributeValue::setPointer (void* value)
{
	clear ();
	setKind (kPointer);
	pointer = value;
}

void FAttributeValue::setObject (CmObject* newObject, uint16 ownership)
{
	ownership &= (kShared | kOwned);
	if (getKind () == kObject && object == newObject)
	{
		// The same object again: a reference handed over is one too many
		// when the entry holds one already; a borrowed entry takes the new
		// holding mode.
		if (!newObject)
			return;
		if (flags & (kShared | kOwned))
		{
			if (ownership & kOwned)
				newObject->release ();
			return;
		}
		setKind ((uint16)(kObject | ownership));
		if (ownership & kShared)
			newObject->addRef ();
		return;
	}
	clear ();
	setKind ((uint16)(kObject | ownership));
	object = newObject;
	if (newObject && (ownership & kShared))
		newObject->addRef ();
}

void FAttributeValue::setInterface (FUnknown* newObject, uint16 ownership)
{
	if (getKind () == kInterface && unknown == newObject)
		return;
	clear ();
	ownership &= (kShared | kOwned);
	setKind ((uint16)(kInterface | ownership));
	unknown = newObject;
	if (newObject && (ownership & kShared))
		newObject->addRef ();
}

void FAttributeValue::storeOwnedText (const void* units, int32 count, bool wide)
{
	const bool owned = getKind () == kText && !(flags & kByReference);
	if (!owned && (getKind () & kReleasedKinds))
		clear ();
	setKind (wide ? kText | kWide : kText);
	if (count <= (wide ? kInlineUnits16 : kInlineUnits8))
	{
		// The source may be the text kept here: it moves through a copy.
		char8 copy[sizeof (inline8)] = {};
		copyShortBytes (copy, units, (size_t)count << (wide ? 1 : 0));
		if (owned)
			releaseText ();
		std::memcpy (inline8, copy, sizeof (inline8));
		textForm = wide ? kInlineText16 : kInlineText8;
		return;
	}
	// Longer than what fits inside, so not the text kept here.
	if (!owned || textForm != kHeapText || !string)
	{
		if (owned)
			releaseText ();
		string = new CmString;
	}
	if (wide)
		string->assign ((const char16*)units, count, false);
	else
		string->assign ((const char8*)units, count, false);
}

void FAttributeValue::setText8 (const char8* text, bool byReference)
{
	if (byReference)
	{
		clear ();
		setKind (kText | kByReference);
		text8 = text;
		return;
	}
	text = text ? text : "";
	storeOwnedText (text, (int32)std::strlen (text), false);
}

void FAttributeValue::setText16 (const char16* text, bool byReference)
{
	if (byReference)
	{
		clear ();
		setKind (kText | kByReference | kWide);
		text16 = text;
		return;
	}
	text = text ? text : u"";
	storeOwnedText (text, (int32)std::char_traits<char16>::length (text), true);
}

void FAttributeValue::setCountedText (const char8* text, int32 count)
{
	storeOwnedText (text, text ? std::max (count, 0) : 0, false);
}

void FAttributeValue::setCountedText (const char16* text, int32 count)
{
	storeOwnedText (text, text ? std::max (count, 0) : 0, true);
}

void FAttributeValue::takeText (String& text)
{
	const bool wide = text.isWide ();
	const int32 count = text.length ();
	if (count <= (wide ? kInlineUnits16 : kInlineUnits8))
	{
		storeOwnedText (text.rawBuffer () ? text.rawBuffer () : (const void*)u"", count, wide);
		text.resize (0, wide);
		return;
	}
	if (!(getKind () == kText && !(flags & kByReference) && textForm == kHeapText && string))
	{
		clear ();
		string = new CmString;
	}
	setKind (wide ? kText | kWide : kText);
	string->take (text);
}

void FAttributeValue::makeTextOwned ()
{
	if (getKind () != kText || !(flags & kByReference))
		return;
	if (flags & kWide)
		setText16 (text16, false);
	else
		setText8 (text8, false);
}

CmObject* FAttributeValue::takeObject ()
{
	if (getKind () != kObject)
		return nullptr;
	CmObject* taken = object;
	object = nullptr;
	return taken;
}

CmString* FAttributeValue::textObject ()
{
	if (textForm == kHeapText)
		return string;
	auto* moved = textForm == kInlineText16 ? new CmString (inline16) : new CmString (inline8);
	releaseText ();
	string = moved;
	return moved;
}

ConstString FAttributeValue::ownedTextView () const
{
	switch (textForm)
	{
	case kInlineText8:
		return ConstString (inline8);
	case kInlineText16:
		return ConstString (inline16);
	default:
		return string ? ConstString (*string) : ConstString ();
	}
}

int64 FAttributeValue::getInt () const
{
	if (getKind () == kInteger)
		return intValue;
	int64 result = 0;
	if (getKind () == kText)
	{
		if (hasOwnedText ())
			return ownedTextView ().scanInt64 (result, 0, true) ? result : 0;
		if (flags & kWide)
			return text16 && scanInt64Text (text16, result, true) ? result : 0;
		return text8 && scanInt64Text (text8, result, true) ? result : 0;
	}
	return 0;
}

double FAttributeValue::getFloat () const
{
	if (getKind () == kFloat)
		return floatValue;
	double result = 0;
	if (getKind () == kText)
	{
		if (hasOwnedText ())
			return ownedTextView ().scanFloat (result, 0, true) ? result : 0;
		if (flags & kWide)
			return text16 && ConstString (text16).scanFloat (result, 0, true) ? result : 0;
		return text8 && ConstString (text8).scanFloat (result, 0, true) ? result : 0;
	}
	return 0;
}

bool FAttributeValue::convertKeptText (bool toWide)
{
	// In place: inside while the converted text fits, else in a CmString.
	// The flags keep the width the text was set in.
	String converted = toWide ? String (inline8) : String (inline16);
	if (!(toWide ? converted.toWideString () : converted.toMultiByte ()))
		return false;
	const uint16 setWidth = flags & kWide;
	if (toWide)
		storeOwnedText (converted.text16 (), converted.length (), true);
	else
		storeOwnedText (converted.text8 (), converted.length (), false);
	setKind ((uint16)(kText | setWidth));
	return true;
}

const char16* FAttributeValue::getText16Slow ()
{
	if (getKind () == kText)
	{
		if (flags & kByReference)
		{
			if (flags & kWide)
				return text16;
			makeTextOwned ();
		}
		if (textForm == kInlineText8 && !convertKeptText (true))
			return ConstString ().text16 ();
		if (textForm == kInlineText16)
			return inline16;
		return string ? string->text16 () : nullptr;
	}
	if (getKind () == kObject)
		if (auto* s = FCast<CmString> (object))
			return s->text16 ();
	return nullptr;
}

const char8* FAttributeValue::getText8Slow ()
{
	if (getKind () == kText)
	{
		if (flags & kByReference)
		{
			if (!(flags & kWide))
				return text8;
			makeTextOwned ();
		}
		if (textForm == kInlineText16 && !convertKeptText (false))
			return ConstString ().text8 ();
		if (textForm == kInlineText8)
			return inline8;
		return string ? string->text8 () : nullptr;
	}
	if (getKind () == kObject)
		if (auto* s = FCast<CmString> (object))
			return s->text8 ();
	return nullptr;
}

bool FAttributeValue::isText16Slow () const
{
	if (getKind () == kText)
	{
		if (flags & kByReference)
			return (flags & kWide) != 0;
		if (textForm != kHeapText)
			return textForm == kInlineText16;
		return string && string->isWide ();
	}
	if (getKind () == kObject)
		if (auto* s = FCast<CmString> (object))
			return s->isWide ();
	return false;
}

bool FAttributeValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream->writeInt16u (flags))
		return false;
	switch (getKind ())
	{
	case kObject:
		archive.writeObjectEx (object, !(flags & kUnshared));
		break;
	case kInterface:
	{
		// The object behind the interface travels in a delegating wrapper.
		auto* wrapper = new CmDelegatingUnknown (unknown);
		archive.writeObjectEx (wrapper, !(flags & kUnshared));
		wrapper->release ();
		break;
	}
	case kText:
		if (flags & kByReference)
			return false; // the caller's text cannot be kept
		// As a CmString object, also when the text is kept inside: it moves to
		// one of its own, which lives as long as the value (the archive knows
		// written objects by address).
		archive.writeObjectEx (textObject (), true);
		break;
	case kInteger:
		stream->writeInt64 (intValue);
		break;
	case kFloat:
		stream->writeDouble (floatValue);
		break;
	default:
		return false;
	}
	return archive.checkStatus () == 0;
}

bool FAttributeValue::load (FArchive& archive)
{
	clear ();
	FStream* stream = archive.getStream ();
	uint16 storedFlags = 0;
	if (!stream->readInt16u (storedFlags))
	{
		archive.recordError (FArchive::kNegativeLength, getClassName ());
		return false;
	}
	flags = storedFlags;
	switch (getKind ())
	{
	case kObject:
		object = archive.readObjectEx ("CmObject", true);
		// The reader's reference is ours now, whatever the stored ownership
		// said: a borrowed loaded object would have no holder at all.
		if (object && !(flags & (kShared | kOwned)))
			flags |= kOwned;
		break;
	case kInterface:
		if (CmObject* loaded = archive.readObjectEx ("CmObject", true))
		{
			if (auto* wrapper = FCast<CmDelegatingUnknown> (loaded); wrapper && wrapper->getDelegate ())
			{
				unknown = wrapper->getDelegate ();
				unknown->addRef ();
				flags = (uint16)((flags & ~kOwned) | kShared);
			}
			loaded->release ();
		}
		break;
	case kText:
		flags &= (uint16)~kByReference;
		if (CmObject* loaded = archive.readObjectEx ("CmString", true))
		{
			string = static_cast<CmString*> (loaded);
			flags = (uint16)((flags & ~kWide) | (string->isWide () ? kWide : 0));
		}
		break;
	case kInteger:
	case kFloat:
		// A short read is a failed stream, not a value of 0.
		if (!(getKind () == kInteger ? stream->readInt64 (intValue) : stream->readDouble (floatValue)))
		{
			archive.recordError (FArchive::kStreamFailure, nullptr);
			return false;
		}
		break;
	default:
		flags = 0;
		archive.recordError (FArchive::kNegativeLength, getClassName ());
		return false;
	}
	return archive.checkStatus () == 0;
}

// ---- keyed values ----

bool FIntIDAttribute::isEqual (const CmObject* other) const
{
	const auto* that = FCast<FIntIDAttribute> (other);
	return that ? that->id == id : other == this;
}

int32 FIntIDAttribute::compare (const CmObject* other) const
{
	const auto* that = FCast<FIntIDAttribute> (other);
	if (!that)
		return CmObject::compare (other);
	return id > that->id ? 1 : (id < that->id ? -1 : 0);
}

bool FIntIDAttribute::store (FArchive& archive)
{
	return archive.getStream ()->writeInt32 ((int32)id) && FAttributeValue::store (archive);
}

bool FIntIDAttribute::load (FArchive& archive)
{
	return archive.getStream ()->readInt32u (id) && FAttributeValue::load (archive);
}

namespace {

// The kept names: copies that live until the process ends, found through an
// open-addressing table under a lock; each thread looks in a small cache of
// its own first, so that the names of a set being read cost no lock.
constexpr size_t kLongestSharedName = 48;
constexpr size_t kMostSharedNames = 8192;
// A power of two. A mixer's state alone reads and writes about a hundred
// names: with 64 slots they evicted each other, and each miss took the
// shared table's lock (12,000 times a save and reopen of 256 channels).
constexpr size_t kThreadCacheSize = 256;
// Names up to this length are known by their length and two words.
constexpr size_t kWordName = 16;

// FNV-1a over the bytes.
uint64 hashName (const char8* name, size_t length)
{
	uint64 h = 0xcbf29ce484222325ull;
	for (size_t n = 0; n < length; n++)
		h = (h ^ (uint8)name[n]) * 0x100000001b3ull;
	return h;
}

uint64 load64 (const char8* at)
{
	uint64 w;
	std::memcpy (&w, at, 8);
	return w;
}

uint32 load32 (const char8* at)
{
	uint32 w;
	std::memcpy (&w, at, 4);
	return w;
}

// The bytes of a name of 1 to kWordName bytes as two words, loaded in fixed
// widths that may overlap and never leave the name: with its length they
// tell every byte of the name. False when a zero byte lies among them.
__attribute__ ((always_inline)) inline bool nameWords (const char8* name, size_t length, uint64& a, uint64& b)
{
	constexpr uint64 kOnes = 0x0101010101010101ull;
	constexpr uint64 kHighs = 0x8080808080808080ull;
	if (length >= 8)
	{
		a = load64 (name);
		b = load64 (name + length - 8);
		return !(((a - kOnes) & ~a & kHighs) | ((b - kOnes) & ~b & kHighs));
	}
	b = 0;
	if (length >= 4)
	{
		a = load32 (name) | (uint64)load32 (name + length - 4) << 32;
		return !((a - kOnes) & ~a & kHighs);
	}
	const uint8 first = (uint8)name[0], middle = (uint8)name[length / 2], last = (uint8)name[length - 1];
	a = first | (uint32)middle << 8 | (uint32)last << 16;
	return first && middle && last;
}

class SharedNames
{
public:
	// name[length] is zero and no byte before it.
	const char8* find (const char8* name, size_t length, uint64 hash)
	{
		std::lock_guard<std::mutex> guard (lock);
		if (slots.empty ())
			slots.assign (2 * kMostSharedNames, nullptr);
		const size_t mask = slots.size () - 1;
		for (size_t i = (size_t)hash & mask;; i = (i + 1) & mask)
		{
			if (!slots[i])
			{
				if (count == kMostSharedNames)
					return nullptr;
				auto* copy = new char8[length + 1];
				std::memcpy (copy, name, length + 1);
				slots[i] = copy;
				count++;
				return copy;
			}
			if (std::strcmp (slots[i], name) == 0)
				return slots[i];
		}
	}

private:
	std::mutex lock;
	std::vector<const char8*> slots; // half full at most
	size_t count = 0;
};

// With each name its length and key: a short name's words (then the key
// tells the name), a longer name's hash and 0.
struct CachedName
{
	const char8* name;
	uint64 a, b;
	size_t length;
};

CachedName& cachedNameSlot (uint64 hash)
{
	thread_local CachedName cache[kThreadCacheSize] = {};
	return cache[(hash >> 40) & (kThreadCacheSize - 1)];
}

// Found in the table, and remembered in the thread's cache slot.
const char8* findSharedName (CachedName& cached, const char8* name, size_t length, uint64 a, uint64 b, uint64 hash)
{
	// Never destroyed: the names stay valid for entries destroyed at exit.
	static SharedNames& names = *new SharedNames;
	const char8* shared = names.find (name, length, hash);
	if (shared)
		cached = {shared, a, b, length};
	return shared;
}

// A name of 1 to kWordName bytes with its words (see nameWords).
const char8* sharedShortName (const char8* name, size_t length, uint64 a, uint64 b)
{
	uint64 hash = (a ^ (b * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
	hash ^= hash >> 29;
	CachedName& cached = cachedNameSlot (hash);
	if (cached.a == a && cached.b == b && cached.length == length && cached.name)
		return cached.name;
	return findSharedName (cached, name, length, a, b, hash);
}

// A name of 1 to kLongestSharedName bytes, none of them zero, followed by a
// zero byte.
const char8* sharedNameOfLength (const char8* name, size_t length)
{
	uint64 a = 0, b = 0;
	if (length <= kWordName)
	{
		nameWords (name, length, a, b);
		return sharedShortName (name, length, a, b);
	}
	const uint64 hash = hashName (name, length);
	CachedName& cached = cachedNameSlot (hash);
	if (cached.a == hash && cached.length == length && cached.name && std::memcmp (cached.name, name, length) == 0)
		return cached.name;
	return findSharedName (cached, name, length, hash, 0, hash);
}

} // namespace

const char8* sharedAttributeName (const char8* name)
{
	if (!name || !name[0])
		return nullptr;
	// Callers mostly pass the same literals again and again: the shared copy
	// last found for an address is taken while the text there is still the
	// same (one comparison of the texts instead of measuring and hashing).
	struct ByAddress
	{
		const char8* at;
		const char8* shared;
	};
	thread_local ByAddress recent[kThreadCacheSize] = {};
	const auto address = reinterpret_cast<uintptr_t> (name);
	ByAddress& slot = recent[(address ^ (address >> 7)) & (kThreadCacheSize - 1)];
	if (slot.at == name && std::strcmp (slot.shared, name) == 0)
		return slot.shared;
	const size_t length = strnlen (name, kLongestSharedName + 1);
	const char8* shared = length <= kLongestSharedName ? sharedNameOfLength (name, length) : nullptr;
	if (shared)
		slot = {name, shared};
	return shared;
}

const char8* sharedAttributeName (const char8* name, size_t bound)
{
	uint64 a, b;
	if (name && bound > 0 && bound <= kWordName && nameWords (name, bound, a, b))
		return sharedShortName (name, bound, a, b);
	return sharedAttributeName (name); // longer, or it ends before the bound
}

static_assert (sizeof (FStringIDAttribute) <= 40, "an entry is a value and one name pointer");

FStringIDAttribute::FStringIDAttribute (const char8* name, int32 constructorFlags, bool copyName)
{
	flags = persistentBits (constructorFlags);
	if (copyName)
		ownName (name);
	else
		key = name;
}

FStringIDAttribute::FStringIDAttribute (const FStringIDAttribute& other) : FAttributeValue (other)
{
	keyByte = kBorrowedName;
	if (other.nameMode () == kSharedName)
	{
		key = other.key;
		keyByte = kSharedName;
	}
	else
		ownName (other.getKey ());
}

FStringIDAttribute::~FStringIDAttribute ()
{
	if (nameMode () == kOwnedName)
		delete[] key;
}

void FStringIDAttribute::ownName (const char8* name)
{
	// The new name first: it may be the present one.
	NameMode mode = kSharedName;
	const char8* kept = sharedAttributeName (name);
	if (!kept)
	{
		const size_t n = name ? std::strlen (name) : 0;
		auto* copy = new char8[n + 1];
		if (n)
			std::memcpy (copy, name, n);
		copy[n] = 0;
		kept = copy;
		mode = kOwnedName;
	}
	if (nameMode () == kOwnedName)
		delete[] key;
	key = kept;
	keyByte = mode;
}

bool FStringIDAttribute::matches (const char8* key) const
{
	const char8* own = getKey ();
	// Names are mostly the process's shared copies or the same literal.
	if (own == key)
		return true;
	return std::strcmp (own ? own : "", key ? key : "") == 0;
}

bool FStringIDAttribute::isEqual (const CmObject* other) const
{
	const auto* that = FCast<FStringIDAttribute> (other);
	return that ? matches (that->getKey ()) : other == this;
}

int32 FStringIDAttribute::compare (const CmObject* other) const
{
	const auto* that = FCast<FStringIDAttribute> (other);
	if (!that)
		return CmObject::compare (other);
	return ConstString (getKey ()).compare (ConstString (that->getKey ()));
}

bool FStringIDAttribute::store (FArchive& archive)
{
	// A lookup key has no name of its own: it is written empty.
	return writeStringToArchive (nameMode () == kBorrowedName ? ConstString () : ConstString (key), archive) &&
	       FAttributeValue::store (archive);
}

bool FStringIDAttribute::load (FArchive& archive)
{
	String name;
	if (!readStringFromArchive (name, archive))
	{
		ownName ("");
		return false;
	}
	name.toMultiByte ();
	ownName (name.text8 ());
	return FAttributeValue::load (archive);
}

// ---- FAttributeList ----

namespace {

// The container starts with the slots that live inside it, or room for the
// entries a reader knows are coming: most lists hold a few entries, which then
// take no block of slots of their own (growing from none took one of ten at
// the first entry).
template <class Container> Container* newOwningContainer (int32 capacity = 0)
{
	auto* container = new Container (std::max (capacity, ObjectSlots::kInlineSlots), 10);
	container->ownership = CmContainer::kOwns;
	return container;
}

// The first entry of a name in insertion order, given its shared copy
// (sharedAttributeName, or null): an entry holding a shared name is a
// pointer comparison.
template <class Entry> int32 indexOfSharedName (const CmArray* array, const char8* shared, const char8* key)
{
	CmObject* const* e = array->elements ();
	const int32 n = array->size ();
	for (int32 i = 0; i < n; i++)
		if (static_cast<const Entry*> (e[i])->matchesShared (shared, key))
			return i;
	return -1;
}

template <class Entry, class Key> Entry makeLookupKey (Key key)
{
	if constexpr (std::is_same_v<Entry, FStringIDAttribute>)
		return FStringIDAttribute (key, 0, false);
	else
		return FIntIDAttribute (key, 0);
}

} // namespace

template <class Entry, class Key, class Container>
FAttributeList<Entry, Key, Container>::FAttributeList (const FAttributeList& other)
{
	if (!other.attributes)
		return;
	attributes = newOwningContainer<Container> ();
	for (int32 i = 0; i < other.attributes->size (); i++)
	{
		auto* entry = static_cast<Entry*> (other.attributes->at (i));
		if (!(entry->getFlags () & FAttributeValue::kNotCopied))
			attributes->add (entry->clone ());
	}
}

template <class Entry, class Key, class Container> FAttributeList<Entry, Key, Container>::~FAttributeList ()
{
	if (!attributes)
		return;
	// The sets of a large graph being freed left the cache long ago: the
	// first entries (read at once, their loads independent of each other)
	// and then their texts are fetched together before the release walks
	// them one by one. (The container is of exactly its class: the calls
	// need no dispatch.)
	constexpr int32 kAhead = 8;
	const int32 n = std::min (attributes->Container::size (), kAhead);
	for (int32 i = 0; i < n; i++)
		__builtin_prefetch (static_cast<Entry*> (attributes->Container::at (i))->getTextObject ());
	// The entries are of the list's own class (a subclass only where a
	// caller made one): they are destroyed without a virtual call each.
	if constexpr (std::is_same_v<Container, CmArray>)
		attributes->template releaseKnown<Entry> ();
	else
		attributes->release ();
}

template <class Entry, class Key, class Container> int32 FAttributeList<Entry, Key, Container>::indexOf (Key key) const
{
	if (!attributes || attributes->isEmpty ())
		return -1;
	if constexpr (std::is_same_v<Container, CmOrderedArray> && std::is_same_v<Entry, FIntIDAttribute>)
	{
		// Every entry is an FIntIDAttribute, ordered by id: the ids are
		// searched directly, with no key entry made and no class test per
		// step (the first entry of the id, as findIndex gives it).
		CmObject* const* e = attributes->elements ();
		const auto idAt = [e] (int32 i) { return static_cast<const Entry*> (e[i])->getKey (); };
		int32 low = 0, high = attributes->size () - 1;
		while (low <= high)
		{
			int32 middle = (low + high) / 2;
			const Key at = idAt (middle);
			if (at < key)
				low = middle + 1;
			else if (at > key)
				high = middle - 1;
			else
			{
				while (middle > 0 && idAt (middle - 1) == key)
					middle--;
				return middle;
			}
		}
		return -1;
	}
	else if constexpr (std::is_same_v<Container, CmOrderedArray>)
	{
		Entry lookup = makeLookupKey<Entry, Key> (key);
		return attributes->findIndex (&lookup);
	}
	else if constexpr (std::is_same_v<Entry, FStringIDAttribute>)
	{
		// Names in insertion order: the key's shared copy is found once, and
		// each entry holding a shared name is then a pointer comparison.
		return indexOfSharedName<Entry> (attributes, sharedAttributeName (key), key);
	}
	else
	{
		for (int32 i = 0; i < attributes->size (); i++)
			if (static_cast<Entry*> (attributes->at (i))->matches (key))
				return i;
		return -1;
	}
}

template <class Entry, class Key, class Container>
Entry* FAttributeList<Entry, Key, Container>::findAttribute (Key key) const
{
	int32 index = indexOf (key);
	return index >= 0 ? static_cast<Entry*> (attributes->at (index)) : nullptr;
}

template <class Entry, class Key, class Container> bool FAttributeList<Entry, Key, Container>::removeAttribute (Key key)
{
	int32 index = indexOf (key);
	return index >= 0 && attributes->removeAt (index);
}

template <class Entry, class Key, class Container> int32 FAttributeList<Entry, Key, Container>::countAttributes () const
{
	return attributes ? attributes->size () : 0;
}

template <class Entry, class Key, class Container>
Entry* FAttributeList<Entry, Key, Container>::attributeAt (int32 index) const
{
	return attributes ? static_cast<Entry*> (attributes->at (index)) : nullptr;
}

template <class Entry, class Key, class Container>
Container* FAttributeList<Entry, Key, Container>::ensureContainer (int32 capacity)
{
	if (!attributes)
		attributes = newOwningContainer<Container> (capacity > 0 ? capacity : 0);
	return attributes;
}

template <class Entry, class Key, class Container>
void FAttributeList<Entry, Key, Container>::shareContainer (Container* container)
{
	if (container == attributes)
		return;
	if (container)
		container->addRef ();
	if (attributes)
		attributes->release ();
	attributes = container;
}

template <class Entry, class Key, class Container>
Entry* FAttributeList<Entry, Key, Container>::entryFor (Key key, int32 flags)
{
	if constexpr (std::is_same_v<Entry, FStringIDAttribute> && std::is_same_v<Container, CmArray>)
	{
		// The key's shared copy is found once, for the search and for the
		// new entry's name (a setter of a set looked the name up twice).
		const char8* shared = sharedAttributeName (key);
		if (!(flags & FAttributeValue::kAddNew) && attributes)
			if (int32 at = indexOfSharedName<Entry> (attributes, shared, key); at >= 0)
				return static_cast<Entry*> (attributes->at (at));
		if (shared && FAttributeValue::persistentBits (flags) == 0)
		{
			auto* entry = new Entry (typename Entry::KeptName {shared});
			ensureContainer ()->add (entry);
			return entry;
		}
	}
	else if (!(flags & FAttributeValue::kAddNew))
	{
		if (Entry* found = findAttribute (key))
			return found;
	}
	auto* entry = new Entry (key, flags);
	ensureContainer ()->add (entry);
	return entry;
}

template <class Entry, class Key, class Container>
bool FAttributeList<Entry, Key, Container>::setInt (Key key, int64 value, int32 flags)
{
	entryFor (key, flags)->setInt (value);
	return true;
}

template <class Entry, class Key, class Container>
bool FAttributeList<Entry, Key, Container>::setFloat (Key key, double value, int32 flags)
{
	entryFor (key, flags)->setFloat (value);
	return true;
}

template <class Entry, class Key, class Container>
bool FAttributeList<Entry, Key, Container>::setString (Key key, const char8* text, int32 mode, int32 flags)
{
	entryFor (key, flags)->setText8 (text, (mode & 1) != 0);
	return true;
}

template <class Entry, class Key, class Container>
bool FAttributeList<Entry, Key, Container>::setString (Key key, const char16* text, int32 mode, int32 flags)
{
	entryFor (key, flags)->setText16 (text, (mode & 1) != 0);
	return true;
}

template <class Entry, class Key, class Container>
bool FAttributeList<Entry, Key, Container>::setAttributeObject (Key key, CmObject* object, int32 ownership,
                                                                 int32 flags)
{
	if (!object)
	{
		removeAttribute (key);
		return true;
	}
	uint16 bits = ownership == 1 ? FAttributeValue::kOwned : (ownership == 2 ? FAttributeValue::kShared : 0);
	entryFor (key, flags)->setObject (object, bits);
	return true;
}

template <class Entry, class Key, class Container>
CmObject* FAttributeList<Entry, Key, Container>::getObject (Key key, const char8* className) const
{
	Entry* entry = findAttribute (key);
	if (!entry)
		return nullptr;
	CmObject* object = entry->getObjectValue ();
	if (!object)
		object = asCmObject (entry->getInterfaceValue ());
	if (object && className && !object->isTypeOf (className, true))
		return nullptr;
	return object;
}

template class FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;
template class FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;
template class FAttributeList<FStringIDAttribute, const char8*, CmArray>;
template class FAttributeList<FIntIDAttribute, uint32, CmArray>;
