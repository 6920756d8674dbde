/*
 * Holds an object's state as named entries (numbers, texts, objects, byte blocks and typed lists)
 * for archives to write and for objects to read back. Setters replace the entry of a name, while
 * the append calls put another one behind those already there; getters find an entry by name and
 * convert between numbers and text where they can. Lists are read one element at a time through a
 * cursor kept in the list itself, so all readers of a list share it and it must be reset to start
 * over midway. The typed calls map the same operations onto variant records and move ownership
 * through a flag in the record. A separate pass turns borrowed texts, blocks and objects into
 * owned copies, so that a set can outlive what it was filled from.
 */
#include "storage/fattributes.h"

#include "storage/fattributereader.h"

#include "core/classfactory.h"
#include "core/fvariant.h"
#include "objects/cmarray.h"
#include "objects/cmbuffer.h"
#include "objects/cmdelegatingunknown.h"
#include "objects/cmorderedarray.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributewriter.h"
#include "storage/fattrlist.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

// The cast goes through CmObject because the class also inherits an interface, so a direct
// conversion to FUnknown would be ambiguous.
MetaClass FAttributes::metaClass (
    "FAttributes", [] () -> FUnknown* { return static_cast<CmObject*> (new FAttributes); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// A second class name that leads to the same class. It takes FAttributes::metaClass as an argument
// and so has to be defined after it, as statics of one source file are initialized in order.
MetaClass attributesAlias (FAttributes::metaClass, "Attributes");

// Serves both interface records below: it returns the IAttributes2 side of the object, the same
// pointer queryInterface gives for either interface ID.
FUnknown* createAttributesInterface ()
{
	return static_cast<IAttributes2*> (new FAttributes);
}

// These two records carry no class name and are told apart by interface ID alone.
MetaClass attributesRecord (nullptr, createAttributesInterface, IAttributes::iid, &CmObject::metaClass, 0);
MetaClass attributes2Record (nullptr, createAttributesInterface, IAttributes2::iid, &CmObject::metaClass, 0);

// One hook for the whole process, not one per thread. It is atomic because scopes and reports may
// run on different threads.
std::atomic<IArchiveErrorHook*> attributeErrorHook {nullptr};

// The object of an object entry with placeholders resolved; no reference.
CmObject* resolve (CmObject* object)
{
	// A placeholder stands in for an object read from an archive; its getObject may still be null,
	// so callers check the result.
	if (auto* placeholder = FCast<FXmlObject> (object))
		return placeholder->getObject ();
	return object;
}

FAttributes* newSet ()
{
	return new FAttributes;
}

} // namespace

// ---- error hook scope ----

AttributeErrorHookScope::AttributeErrorHookScope (IArchiveErrorHook* hook) : previous (attributeErrorHook.exchange (hook))
{
}

// Puts back the hook that the constructor swapped out. Scopes therefore have to end in the reverse
// order of their creation, or an ended scope's hook would come back.
AttributeErrorHookScope::~AttributeErrorHookScope ()
{
	attributeErrorHook.store (previous);
}

// Does nothing when no hook is installed, so code can report without asking first.
void AttributeErrorHookScope::report (int32 code, const char8* className)
{
	if (IArchiveErrorHook* hook = attributeErrorHook.load ())
		hook->onArchiveError (code, className);
}

// ---- CmObject / FUnknown ----

tresult FAttributes::queryInterface (const TUID _iid, void** obj)
{
	if (IAttributes::iid.equals (_iid) || IAttributes2::iid.equals (_iid))
	{
		// The caller receives a reference of its own and has to release it.
		addRef ();
		*obj = static_cast<IAttributes2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool FAttributes::store (FArchive& archive)
{
	return FBinArchive::writeSetTo (archive.getStream (), *this);
}

// Succeeds only if the set was read completely and the archive itself reports no error; either
// check alone would miss the other's failure.
bool FAttributes::load (FArchive& archive)
{
	FBinArchive reader (archive.getStream (), FBinArchive::kRead, &archive);
	bool read = reader.readTopLevelSet (*this);
	return read && archive.checkStatus () == 0;
}

// Shares the entry array instead of copying it: after this call both sets see each other's
// changes. ensureContainer makes an array even for an empty set, so there is something to share.
bool FAttributes::storeAttributes (FAttributes& target)
{
	target.values.shareContainer (values.ensureContainer ());
	return true;
}

// The reverse of storeAttributes, with the same sharing: this set gives up its own array and uses
// the source's.
bool FAttributes::loadAttributes (FAttributes& source)
{
	values.shareContainer (source.values.ensureContainer ());
	return true;
}

// ---- entries ----

void FAttributes::removeEntriesFrom (int32 index)
{
	// Removes from the back, so no remaining entry has to move. An index of 3 keeps entries 0 to
	// 2; a negative index counts as 0 and empties the set.
	CmArray* entries = values.getAttributes ();
	const int32 keep = index > 0 ? index : 0;
	while (entries && entries->size () > keep)
		entries->removeAt (entries->size () - 1);
}

FStringIDAttribute* FAttributes::appendEntry (const char8* name)
{
	// kAddNew adds an entry even when the name exists already, which is how a set can hold several
	// entries of one name.
	return values.entryFor (name, FAttributeValue::kAddNew);
}

FStringIDAttribute* FAttributes::appendEntry (FStringIDAttribute::KeptName name)
{
	// Takes a name that is already in its kept form, which spares the lookup by text; the new
	// entry goes straight into the array.
	auto* entry = new FStringIDAttribute (name);
	values.ensureContainer ()->add (entry);
	return entry;
}

void FAttributes::appendCopiesOf (const FAttributes& other)
{
	CmArray* from = other.values.getAttributes ();
	// Two sets can share one array after storeAttributes. Copying it into itself would append to
	// the very array being walked, and the loop would never reach its end.
	if (!from || from == values.getAttributes ())
		return;
	CmArray* to = values.ensureContainer (from->size ());
	for (int32 i = 0; i < from->size (); i++)
	{
		// Entries marked kNotCopied stay behind. The others are cloned, and names already present
		// are not replaced.
		auto* entry = static_cast<FStringIDAttribute*> (from->at (i));
		if (!(entry->getFlags () & FAttributeValue::kNotCopied))
			to->add (entry->clone ());
	}
}

void FAttributes::reserveEntries (int32 n)
{
	// A set being read has no array yet: it is made with the room at once.
	CmArray* array = values.ensureContainer (n);
	// Grows only when the free room is less than n. With 5 entries in an array of 8 and n = 4, the
	// room is 3, so the capacity becomes 9.
	if (n > 0 && array->count () - array->size () < n)
		array->setCapacity (array->size () + n);
}

// Empties the array but keeps it, so a set that shares the array is emptied too.
void FAttributes::clear ()
{
	if (CmArray* array = values.getAttributes ())
		array->removeAll ();
}

const char* FAttributes::getAttributeName (int32 index)
{
	FStringIDAttribute* entry = values.attributeAt (index);
	return entry ? entry->getKey () : nullptr;
}

void FAttributes::setInt (const char8* name, int64 value)
{
	replaceEntry (name)->setInt (value);
}

void FAttributes::setFloat (const char8* name, double value)
{
	replaceEntry (name)->setFloat (value);
}

// The entry setters take the opposite flag, true for keeping the caller's pointer. With copy false
// the text must therefore outlive the entry.
void FAttributes::setString (const char8* name, const ConstString& text, bool copy)
{
	if (text.isWide ())
		replaceEntry (name)->setText16 (text.text16 (), !copy);
	else
		replaceEntry (name)->setText8 (text.text8 (), !copy);
}

// A null text removes the entry and returns false, so an older value cannot remain under the name.
bool FAttributes::setText8 (const char8* name, const char8* text, bool copy)
{
	if (!text)
	{
		removeAttribute (name);
		return false;
	}
	replaceEntry (name)->setText8 (text, !copy);
	return true;
}

bool FAttributes::setText16 (const char8* name, const char16* text, bool copy)
{
	if (!text)
	{
		removeAttribute (name);
		return false;
	}
	replaceEntry (name)->setText16 (text, !copy);
	return true;
}

// The append calls do not look for an existing entry of the name. The text forms copy their text.
void FAttributes::appendInt (const char8* name, int64 value)
{
	appendEntry (name)->setInt (value);
}

void FAttributes::appendFloat (const char8* name, double value)
{
	appendEntry (name)->setFloat (value);
}

void FAttributes::appendText8 (const char8* name, const char8* text)
{
	appendEntry (name)->setText8 (text, false);
}

void FAttributes::appendText16 (const char8* name, const char16* text)
{
	appendEntry (name)->setText16 (text, false);
}

// ---- getters ----

namespace {

// Parses a text entry from the first position at which a number reads.
template <class T> bool scanEntryText (FStringIDAttribute* entry, T& value, bool (ConstString::*scan) (T&, int32, bool) const)
{
	// The scan function is chosen by the caller, so integers and floats share this code for both
	// text widths. A null text counts as not readable.
	if (entry->isText16 ())
	{
		const char16* text = entry->getText16 ();
		return text && (ConstString (text).*scan) (value, 0, true);
	}
	const char8* text = entry->getText8 ();
	return text && (ConstString (text).*scan) (value, 0, true);
}

} // namespace

// Leaves value untouched when the name is missing or the entry is neither a number nor a text.
bool FAttributes::getInt64 (const char8* name, int64& value)
{
	FStringIDAttribute* entry = findEntry (name);
	if (!entry)
		return false;
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger:
		value = entry->getRawInt ();
		return true;
	case FAttributeValue::kFloat:
		// Goes through saturatedInt64 because a plain cast of a double outside the int64 range is
		// undefined in C++.
		value = saturatedInt64 (entry->getRawFloat ());
		return true;
	case FAttributeValue::kText:
		return scanEntryText (entry, value, &ConstString::scanInt64);
	default:
		return false;
	}
}

bool FAttributes::getBool (const char8* name, bool& value)
{
	int64 wide = 0;
	if (!getInt64 (name, wide))
		return false;
	// Only numbers above zero are true: 1 and the text "2" give true, 0 and -1 give false. The
	// return value tells whether there was a number at all.
	value = wide > 0;
	return true;
}

// A missing entry and a stored 0 look alike here; callers that need the difference use getInt64.
int64 FAttributes::getInt64Value (const char8* name)
{
	int64 value = 0;
	return getInt64 (name, value) ? value : 0;
}

bool FAttributes::getDouble (const char8* name, double& value)
{
	FStringIDAttribute* entry = findEntry (name);
	if (!entry)
		return false;
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger:
		// Integers beyond 2^53 can lose their lowest digits in a double.
		value = (double)entry->getRawInt ();
		return true;
	case FAttributeValue::kFloat:
		value = entry->getRawFloat ();
		return true;
	case FAttributeValue::kText:
		return scanEntryText (entry, value, &ConstString::scanFloat);
	default:
		return false;
	}
}

bool FAttributes::getFloat (const char8* name, float& value)
{
	double wide = 0;
	if (!getDouble (name, wide))
		return false;
	value = (float)wide;
	return true;
}

double FAttributes::getDoubleValue (const char8* name)
{
	double value = 0;
	return getDouble (name, value) ? value : 0;
}

// Reads text entries only; a number is not turned into text, and value then stays as it was.
bool FAttributes::getString (const char8* name, String& value)
{
	FStringIDAttribute* entry = findEntry (name);
	if (!entry || entry->getKind () != FAttributeValue::kText)
		return false;
	if (entry->isText16 ())
		value.assign (entry->getText16 ());
	else
		value.assign (entry->getText8 ());
	return true;
}

// Hands out the entry's own text without a copy, so the pointer must not be used after the entry
// is replaced or removed.
const char8* FAttributes::getValueText8 (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	return entry ? entry->getText8 () : nullptr;
}

const char16* FAttributes::getValueText16 (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	return entry ? entry->getText16 () : nullptr;
}

// ---- objects ----

bool FAttributes::setObject (const char8* name, CmObject* object, bool owned)
{
	// A null object counts as success and leaves an existing entry in place. putObject is the call
	// that removes the entry on null.
	if (!object)
		return true;
	replaceEntry (name)->setObject (object, owned ? FAttributeValue::kOwned : 0);
	return true;
}

bool FAttributes::putObject (const char8* name, CmObject* object, bool owned)
{
	if (!object)
	{
		removeAttribute (name);
		return true;
	}
	return setObject (name, object, owned);
}

void FAttributes::appendObjectEntry (const char8* name, CmObject* object, bool owned)
{
	if (object)
		appendEntry (name)->setObject (object, owned ? FAttributeValue::kOwned : 0);
}

bool FAttributes::storeObject (const char8* name, CmObject* object)
{
	if (!object)
		return false;
	// The object fills a new set first, which is stored only on success. A failure releases it and
	// leaves the entry of the name as it was.
	FAttributes* set = newSet ();
	if (!object->storeAttributes (*set))
	{
		set->release ();
		return false;
	}
	return setObject (name, set, true);
}

bool FAttributes::loadObject (const char8* name, CmObject* object)
{
	FAttributes* set = getSubAttributes (name);
	return set && object && object->loadAttributes (*set);
}

// Returns the set without adding a reference: it belongs to the entry, unlike the result of
// nextSubAttributes, which the caller has to release.
FAttributes* FAttributes::getSubAttributes (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	CmObject* object = entry ? entry->getObjectValue () : nullptr;
	if (!object)
		return nullptr;
	if (auto* set = FCast<FAttributes> (object))
		return set;
	// A set kept as its bytes (read for an owner that reads it straight):
	// anyone else asking for it gets its tree, which takes its place.
	if (auto* kept = FCast<FBinarySet> (object))
		if (FAttributes* tree = kept->createTree ())
		{
			// Replacing the entry's object means a second call returns this same tree, and changes
			// made to it are what gets written. The kept object must not be used after this line.
			// If no tree can be made, the bytes stay in the entry.
			entry->setObject (tree, FAttributeValue::kOwned);
			return tree;
		}
	return nullptr;
}

// Returns null for a missing name, an unresolved placeholder or an object not of the class asked
// for; a null className accepts any class. The caller has to release the result.
CmObject* FAttributes::getObject (const char8* name, const char8* className)
{
	FStringIDAttribute* entry = findEntry (name);
	CmObject* object = entry ? resolve (entry->getObjectValue ()) : nullptr;
	if (!object || (className && !object->isTypeOf (className, true)))
		return nullptr;
	object->addRef ();
	return object;
}

// ---- lists ----

template <class ListClass> ListClass* FAttributes::findList (const char8* name)
{
	// Null when the entry holds something else, even a list of another class. The add calls then
	// replace that entry: addInt on a name that holds a float list drops the floats.
	FStringIDAttribute* entry = findEntry (name);
	return entry ? FCast<ListClass> (entry->getObjectValue ()) : nullptr;
}

FAttrList* FAttributes::findAnyList (const char8* name)
{
	return findList<FAttrList> (name);
}

namespace {

// The list of that class under the name; a new one replaces the first entry
// of the name when there is none.
template <class ListClass, class... Args> ListClass* listFor (FAttributes& set, ListClass* found, const char8* name,
                                                              Args... args)
{
	if (found)
		return found;
	auto* list = new ListClass (args...);
	set.setObject (name, list, true);
	return list;
}

} // namespace

void FAttributes::addInt (const char8* name, int64 value)
{
	listFor (*this, findList<FIntList> (name), name)->add (value);
}

void FAttributes::addFloat (const char8* name, double value)
{
	listFor (*this, findList<FFloatList> (name), name)->add (value);
}

bool FAttributes::addString (const char8* name, const char16* text, bool copy)
{
	if (!text)
		return false;
	FStringList* list = findList<FStringList> (name);
	// One ownership mode applies to the whole list, so a text of the other mode is refused instead
	// of being stored under the wrong rule.
	if (list && list->isOwned () != copy)
		return false;
	listFor (*this, list, name, copy)->add (text, copy);
	return true;
}

bool FAttributes::addString8 (const char8* name, const char8* text)
{
	if (!text)
		return false;
	FStringList* list = findList<FStringList> (name);
	// This path makes a temporary wide text, which the list has to copy; a list that keeps plain
	// pointers would be left with a dangling one.
	if (list && !list->isOwned ())
		return false;
	// A short text of ASCII characters widens as it is, without a string
	// made and converted.
	char16 units[64];
	int32 n = 0;
	bool ascii = true;
	// Stops at 63 characters so that the closing zero fits in units. A text of 63 characters still
	// takes the short path; one of 64 leaves text[63] nonzero and goes through String, as do empty
	// and non-ASCII texts.
	for (; text[n] != 0 && n < 63; n++)
	{
		ascii &= (uint8)text[n] < 0x80;
		units[n] = (uint8)text[n];
	}
	if (ascii && n > 0 && text[n] == 0)
	{
		units[n] = 0;
		listFor (*this, list, name, true)->add (units, true);
		return true;
	}
	String wide (text);
	wide.toWideString ();
	listFor (*this, list, name, true)->add (wide.text16 (), true);
	return true;
}

bool FAttributes::appendObject (const char8* name, CmObject* object, bool owning)
{
	if (!object)
		return false;
	FObjectList* list = findList<FObjectList> (name);
	// An owning list releases its objects and a borrowing one does not, so the two kinds cannot be
	// mixed under one name.
	if (list && list->isOwning () != owning)
		return false;
	listFor (*this, list, name, owning)->add (object);
	return true;
}

// The list takes over the caller's reference to the set; a caller that wants to keep its own adds
// one first, as queueTyped does.
void FAttributes::addSubAttributes (const char8* name, FAttributes* set)
{
	if (set)
		listFor (*this, findList<FSubList> (name), name)->add (set);
}

bool FAttributes::storeObjectInSubList (const char8* name, CmObject* object, bool snapshot)
{
	if (!object)
		return false;
	FAttributes* set = newSet ();
	if (!object->storeAttributes (*set))
	{
		set->release ();
		return false;
	}
	// Without a snapshot the stored set may still point at the object's own texts and data, so it
	// is valid only as long as those are.
	if (snapshot)
		set->makeOwnedCopies ();
	addSubAttributes (name, set);
	return true;
}

namespace {

// Hands out the next index of the list, or -1 at the end (the cursor goes
// back to 0 then).
int32 nextIndex (FAttrList* list)
{
	if (!list)
		return -1;
	// For a list of two, successive calls give 0, 1, -1 and then 0 again, so a loop that runs to
	// the end leaves the list ready for the next reader.
	if (list->cursor >= 0 && list->cursor < list->count ())
		return list->cursor++;
	list->cursor = 0;
	return -1;
}

} // namespace

template <class ListClass, class T> bool FAttributes::nextElement (const char8* name, T& value)
{
	ListClass* list = findList<ListClass> (name);
	// A missing list also gives -1, so list is used only once it is known to exist.
	int32 index = nextIndex (list);
	if (index < 0)
		return false;
	value = list->at (index);
	return true;
}

bool FAttributes::nextInt64 (const char8* name, int64& value)
{
	return nextElement<FIntList> (name, value);
}

bool FAttributes::nextFloat (const char8* name, double& value)
{
	return nextElement<FFloatList> (name, value);
}

bool FAttributes::nextString (const char8* name, String& value)
{
	return nextElement<FStringList> (name, value);
}

CmObject* FAttributes::nextObject (const char8* name, const char8* className)
{
	FObjectList* list = findList<FObjectList> (name);
	int32 index = nextIndex (list);
	if (index < 0)
		return nullptr;
	CmObject* object = resolve (list->at (index));
	// Null here does not have to mean the end: the cursor has already passed an element that is
	// unresolved or of another class.
	if (!object || (className && !object->isTypeOf (className, true)))
		return nullptr;
	object->addRef ();
	return object;
}

FAttributes* FAttributes::nextSubAttributes (const char8* name)
{
	FSubList* list = findList<FSubList> (name);
	int32 index = nextIndex (list);
	if (index < 0)
		return nullptr;
	FAttributes* set = list->at (index);
	// The caller gets a reference of its own and has to release it.
	set->addRef ();
	return set;
}

bool FAttributes::loadNextFromSubList (const char8* name, CmObject* object)
{
	FSubList* list = findList<FSubList> (name);
	int32 index = nextIndex (list);
	// The cursor moves on even when object is null, which skips one set.
	return index >= 0 && object && object->loadAttributes (*list->at (index));
}

int32 FAttributes::countList (const char8* name)
{
	FAttrList* list = findAnyList (name);
	return list ? list->count () : 0;
}

bool FAttributes::resetList (const char8* name)
{
	FAttrList* list = findAnyList (name);
	if (!list)
		return false;
	list->cursor = 0;
	return true;
}

// Gives the attributes stored with an object's placeholder, without asking for the object itself.
// The result is borrowed from the placeholder.
FAttributes* FAttributes::getInstanceAttributes (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	auto* placeholder = entry ? FCast<FXmlObject> (entry->getObjectValue ()) : nullptr;
	return placeholder ? placeholder->getAttributes () : nullptr;
}

FAttributes* FAttributes::findInstanceAttributes (const char8* name, const char8* className)
{
	FObjectList* list = findList<FObjectList> (name);
	if (!list)
		return nullptr;
	// Starts at the front whatever the cursor was, and leaves it just behind the match, so
	// nextObject goes on with the element that follows.
	for (list->cursor = 0; list->cursor < list->count ();)
	{
		auto* placeholder = FCast<FXmlObject> (list->at (list->cursor++));
		if (!placeholder || (className && !placeholder->isClass (className)))
			continue;
		if (FAttributes* stored = placeholder->getAttributes ())
			return stored;
	}
	list->cursor = 0;
	return nullptr;
}

// ---- byte blocks ----

void FAttributes::putBinary (const char8* name, const void* data, int32 size, bool copy)
{
	// Done before the cast to uint32, where -1 would turn into 4294967295 bytes.
	if (size < 0)
		size = 0;
	// With copy false only the pointer is kept, and the memory has to outlive the entry or be
	// copied by makeOwnedCopies first.
	CmObject* block = nullptr;
	if (copy)
		block = new CmBuffer (data, (uint32)size);
	else
		block = new FAttrBuffer (data, size);
	setObject (name, block, true);
}

// Recognizes the three classes a byte block can be held in; the memory stream is the form
// makeOwnedCopies gives to borrowed blocks. The pointer remains the object's, and data and size
// are not touched when the result is false.
bool binaryBlockOf (CmObject* object, const void*& data, int32& size)
{
	if (!object)
		return false;
	if (object->isA (CmBuffer::kFClassName))
	{
		auto* buffer = static_cast<CmBuffer*> (object);
		data = buffer->getAddress ();
		size = (int32)buffer->getFillSize ();
		return true;
	}
	if (object->isA (FAttrBuffer::kFClassName))
	{
		auto* buffer = static_cast<FAttrBuffer*> (object);
		data = buffer->data;
		size = buffer->size;
		return true;
	}
	if (object->isA (FMemoryStream::kFClassName))
	{
		auto* stream = static_cast<FMemoryStream*> (object);
		data = stream->getData ();
		size = (int32)stream->getSize ();
		return true;
	}
	return false;
}


const void* FAttributes::getBinaryData (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	const void* data = nullptr;
	int32 size = 0;
	return entry && binaryBlockOf (entry->getObjectValue (), data, size) ? data : nullptr;
}

int32 FAttributes::getBinaryDataSize (const char8* name)
{
	FStringIDAttribute* entry = findEntry (name);
	const void* data = nullptr;
	int32 size = 0;
	return entry && binaryBlockOf (entry->getObjectValue (), data, size) ? size : 0;
}

bool FAttributes::copyBinary (const char8* name, void* buffer, uint32 size)
{
	FStringIDAttribute* entry = findEntry (name);
	const void* data = nullptr;
	int32 stored = 0;
	// Both sizes are widened to int64 so that a signed and an unsigned number compare by value. A
	// request smaller than the block copies its first bytes; a larger one fails without copying
	// anything.
	if (!entry || !buffer || !binaryBlockOf (entry->getObjectValue (), data, stored) || (int64)stored < (int64)size)
		return false;
	// An empty block may have a null address, which memcpy must not be given even for zero bytes.
	if (size > 0)
		std::memcpy (buffer, data, size);
	return true;
}

// ---- IAttributes2 ----

tresult FAttributes::setTyped (const char* name, const FVariant& value)
{
	// The owner flag shares the field with the type, so it is masked out before the comparison.
	switch (value.type & ~FVariant::kOwner)
	{
	case FVariant::kInteger:
		setInt (name, value.intValue);
		return kResultOk;
	case FVariant::kFloat:
		setFloat (name, value.floatValue);
		return kResultOk;
	case FVariant::kString8:
		return setText8 (name, value.string8, true) ? kResultOk : kResultFalse;
	case FVariant::kString16:
		return setText16 (name, value.string16, true) ? kResultOk : kResultFalse;
	case FVariant::kObject:
	{
		if (!value.object)
			return kResultFalse;
		if (CmObject* object = asCmObject (value.object))
		{
			// Without the owner flag the set only borrows the object. With it, the reference moves
			// from the record to the set, and the flag has to go or both would release it.
			bool owned = (value.type & FVariant::kOwner) != 0;
			setObject (name, object, owned);
			// The set holds the record's reference now.
			const_cast<FVariant&> (value).type &= (uint16)~FVariant::kOwner;
			return kResultOk;
		}
		// An interface that is no CmObject is wrapped in one, since entries hold only CmObjects.
		// The record's owner flag is left as it is.
		setObject (name, new CmDelegatingUnknown (value.object), true);
		return kResultOk;
	}
	default:
		return kResultFalse;
	}
}

tresult FAttributes::getTyped (const char* name, FVariant& value)
{
	FStringIDAttribute* entry = findEntry (name);
	if (!entry)
		return kResultFalse;
	// Cleared only after the entry is found, so a missing name leaves the record unchanged.
	value.clear ();
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger:
		value.type = FVariant::kInteger;
		value.intValue = entry->getRawInt ();
		return kResultOk;
	case FAttributeValue::kFloat:
		value.type = FVariant::kFloat;
		value.floatValue = entry->getRawFloat ();
		return kResultOk;
	case FAttributeValue::kText:
		if (entry->isText16 ())
		{
			value.type = FVariant::kString16;
			// Texts and objects are handed out as borrowed pointers without the owner flag, so the
			// record does not free them and they are valid only as long as the entry.
			value.string16 = entry->getText16 ();
		}
		else
		{
			value.type = FVariant::kString8;
			value.string8 = entry->getText8 ();
		}
		return kResultOk;
	case FAttributeValue::kObject:
		if (CmObject* object = resolve (entry->getObjectValue ()))
		{
			value.type = FVariant::kObject;
			value.object = object;
			return kResultOk;
		}
		return kResultFalse;
	default:
		return kResultFalse;
	}
}

tresult FAttributes::queueTyped (const char* name, const FVariant& value)
{
	switch (value.type & ~FVariant::kOwner)
	{
	case FVariant::kInteger:
		addInt (name, value.intValue);
		return kResultOk;
	case FVariant::kFloat:
		addFloat (name, value.floatValue);
		return kResultOk;
	case FVariant::kString8:
		return addString8 (name, value.string8) ? kResultOk : kResultFalse;
	case FVariant::kString16:
		return addString (name, value.string16, true) ? kResultOk : kResultFalse;
	case FVariant::kObject:
	{
		if (!value.object)
			return kResultFalse;
		CmObject* object = asCmObject (value.object);
		if (!object)
			return kResultFalse;
		bool owned = (value.type & FVariant::kOwner) != 0;
		bool stored = false;
		// Sets go to a list of sets, where addSubAttributes reads them; other objects go to an
		// object list.
		if (auto* set = FCast<FAttributes> (object))
		{
			if (!owned)
				set->addRef (); // the list holds a reference of its own
			addSubAttributes (name, set);
			stored = true;
		}
		else
			stored = appendObject (name, object, owned);
		// The list holds the record's reference now; a refused object stays
		// with the record.
		if (stored)
			const_cast<FVariant&> (value).type &= (uint16)~FVariant::kOwner;
		return stored ? kResultOk : kResultFalse;
	}
	default:
		return kResultFalse;
	}
}

// The class of the list decides the type of the record. At the end of a list the record keeps its
// contents and the cursor is back at 0, so the next call starts over.
tresult FAttributes::unqueueTyped (const char* name, FVariant& value)
{
	FAttrList* list = findAnyList (name);
	if (!list)
		return kResultFalse;
	if (auto* ints = FCast<FIntList> (list))
	{
		int32 index = nextIndex (ints);
		if (index < 0)
			return kResultFalse;
		value.clear ();
		value.type = FVariant::kInteger;
		value.intValue = ints->at (index);
		return kResultOk;
	}
	if (auto* floats = FCast<FFloatList> (list))
	{
		int32 index = nextIndex (floats);
		if (index < 0)
			return kResultFalse;
		value.clear ();
		value.type = FVariant::kFloat;
		value.floatValue = floats->at (index);
		return kResultOk;
	}
	if (auto* strings = FCast<FStringList> (list))
	{
		int32 index = nextIndex (strings);
		// A null text reports failure although the cursor has passed it.
		if (index < 0 || !strings->at (index))
			return kResultFalse;
		value.clear ();
		value.type = FVariant::kString16;
		value.string16 = strings->at (index);
		return kResultOk;
	}
	if (auto* sets = FCast<FSubList> (list))
	{
		int32 index = nextIndex (sets);
		if (index < 0)
			return kResultFalse;
		value.clear ();
		FAttributes* set = sets->at (index);
		set->addRef ();
		// The reference added above belongs to the record, and the owner flag makes the record
		// release it.
		value.type = FVariant::kObject | FVariant::kOwner;
		value.object = static_cast<IAttributes2*> (set);
		return kResultOk;
	}
	auto* objects = FCast<FObjectList> (list);
	if (!objects)
		return kResultFalse;
	int32 index = nextIndex (objects);
	if (index < 0)
		return kResultFalse;
	CmObject* object = resolve (objects->at (index));
	if (!object)
		return kResultFalse;
	value.clear ();
	if (auto* string = FCast<CmString> (object))
	{
		// The text's buffer passes to the record; the stored string is left empty.
		bool wide = string->isWide ();
		// Reading is destructive for strings: after resetQueue the same element is found again,
		// but without its text. The width is asked for beforehand, while the string still has its
		// buffer.
		void* buffer = string->detachBuffer ();
		if (!buffer)
			return kResultFalse;
		value.type = (uint16)((wide ? FVariant::kString16 : FVariant::kString8) | FVariant::kOwner);
		if (wide)
			value.string16 = static_cast<const char16*> (buffer);
		else
			value.string8 = static_cast<const char8*> (buffer);
		return kResultOk;
	}
	object->addRef ();
	value.type = FVariant::kObject | FVariant::kOwner;
	value.object = object;
	return kResultOk;
}

tresult FAttributes::resetQueue (const char* name)
{
	return resetList (name) ? kResultOk : kResultFalse;
}

tresult FAttributes::resetAllQueues ()
{
	resetCursors ();
	return kResultOk;
}

tresult FAttributes::setBinary (const char* name, const void* data, int32 size, bool copy)
{
	putBinary (name, data, size, copy);
	return kResultOk;
}

tresult FAttributes::getBinary (const char* name, void* buffer, uint32 size)
{
	return copyBinary (name, buffer, size) ? kResultOk : kResultFalse;
}

// ---- cursors and snapshots ----

void FAttributes::resetCursors ()
{
	// Goes down into nested sets and lists of sets, so one call on the outermost set rewinds the
	// whole tree. Elements of object lists are not entered.
	for (int32 i = 0; i < values.countAttributes (); i++)
	{
		CmObject* object = values.attributeAt (i)->getObjectValue ();
		if (!object)
			continue;
		// The objects of a set are mostly of exactly these classes, known by
		// their name's address; only others ask their class chain (a walk of
		// name comparisons per class, over a project's every entry).
		const char* name = object->getClassName ();
		FAttributes* set = nullptr;
		FSubList* sets = nullptr;
		FAttrList* list = nullptr;
		if (name == FAttributes::kFClassName)
			set = static_cast<FAttributes*> (object);
		else if (name == FSubList::kFClassName)
			sets = static_cast<FSubList*> (object);
		else if (name == FIntList::kFClassName || name == FFloatList::kFClassName ||
		         name == FStringList::kFClassName || name == FObjectList::kFClassName)
			list = static_cast<FAttrList*> (object);
		else if (!(set = FCast<FAttributes> (object)) && !(sets = FCast<FSubList> (object)))
			list = FCast<FAttrList> (object);
		if (set)
			set->resetCursors ();
		else if (sets)
		{
			sets->cursor = 0;
			for (int32 k = 0; k < sets->count (); k++)
				sets->at (k)->resetCursors ();
		}
		else if (list)
			list->cursor = 0;
	}
}

namespace {

// The object records made by one makeOwnedCopies, by object address.
using SnapshotTable = std::unordered_map<uint64, FXmlInstance*>;

bool ownCopies (FAttributes& set, SnapshotTable& table);

// A new object record of the object's attributes (an owned reference), or a
// reference to the record made earlier for it; null when storeAttributes fails.
CmObject* snapshotOf (CmObject* object, SnapshotTable& table)
{
	// The object's address serves as its ID. An object met twice becomes a full record the first
	// time and a reference to that record the second, so it is stored once and its identity
	// survives.
	uint64 id = (uint64)(uintptr_t)object;
	auto known = table.find (id);
	if (known != table.end ())
	{
		auto* reference = new FXmlReference (id);
		reference->setTarget (known->second);
		return reference;
	}
	FAttributes* set = new FAttributes;
	// The object's own attributes may hold borrowed data and further objects, so they are made
	// owned with the same table before the record is built.
	if (!object->storeAttributes (*set) || !ownCopies (*set, table))
	{
		set->release ();
		return nullptr;
	}
	const MetaClass* metaClass = object->getClassInfo ();
	const char8* className =
	    metaClass && metaClass->getClassName () ? metaClass->getClassName () : object->getClassName ();
	auto* instance = new FXmlInstance (id, set, className);
	// The table holds a plain pointer; the record belongs to the entry or list the caller puts it
	// in.
	table[id] = instance;
	return instance;
}

// Works in place, entry by entry. On failure it stops at once, and the entries already converted
// stay converted.
bool ownCopies (FAttributes& set, SnapshotTable& table)
{
	for (int32 i = 0; i < set.countAttributes (); i++)
	{
		FStringIDAttribute* entry = set.entryAt (i);
		if (entry->getKind () == FAttributeValue::kText)
		{
			entry->makeTextOwned ();
			continue;
		}
		CmObject* object = entry->getObjectValue ();
		if (!object)
			continue;
		if (object->isA (FAttrBuffer::kFClassName))
		{
			auto* buffer = static_cast<FAttrBuffer*> (object);
			auto* copy = new FMemoryStream;
			if (buffer->data && buffer->size > 0)
				copy->writeRaw (buffer->data, buffer->size);
			// Writing left the stream at its end; a later reader expects to begin at the first
			// byte.
			copy->rewind ();
			entry->setObject (copy, FAttributeValue::kOwned);
		}
		else if (object->isA (CmBuffer::kFClassName) || object->isA (FMemoryStream::kFClassName))
		{
			// A block that is merely borrowed is taken out and put back as shared, which secures
			// its lifetime without copying its bytes. Owned and shared blocks need nothing.
			if (!(entry->getFlags () & (FAttributeValue::kOwned | FAttributeValue::kShared)))
			{
				entry->takeObject ();
				entry->setObject (object, FAttributeValue::kShared);
			}
		}
		else if (auto* nested = FCast<FAttributes> (object))
		{
			// The nested set uses the same table, so an object that appears at several depths
			// still gets only one record.
			if (!ownCopies (*nested, table))
				return false;
		}
		else if (FCast<FXmlObject> (object))
			continue;
		else if (FCast<FStreamedSet> (object))
			continue; // written by its owner when the set is written, as a set
		else if (auto* objects = FCast<FObjectList> (object))
		{
			if (objects->count () == 0)
				continue;
			// The records go into a new owning list, which replaces the old one only when every
			// element succeeded. On failure the copy is released and the entry keeps its list.
			auto* copy = new FObjectList (true);
			for (int32 k = 0; k < objects->count (); k++)
			{
				CmObject* element = objects->at (k);
				if (FCast<FXmlObject> (element))
				{
					// The new list owns its elements, so an existing record needs a further
					// reference while the old list still holds it.
					element->addRef ();
					copy->add (element);
					continue;
				}
				CmObject* snapshot = snapshotOf (element, table);
				if (!snapshot)
				{
					copy->release ();
					return false;
				}
				copy->add (snapshot);
			}
			entry->setObject (copy, FAttributeValue::kOwned);
		}
		else if (auto* sets = FCast<FSubList> (object))
		{
			// The sets of the list are converted where they are, so the list itself can stay.
			for (int32 k = 0; k < sets->count (); k++)
				if (!ownCopies (*sets->at (k), table))
					return false;
		}
		else if (auto* strings = FCast<FStringList> (object))
		{
			if (!strings->isOwned ())
				entry->setObject (strings->clone (), FAttributeValue::kOwned);
		}
		else if (FCast<FAttrList> (object))
			continue; // integer and float lists hold values, not objects
		else
		{
			// Any other object is replaced by a record of its current attributes; later changes to
			// the object no longer reach this set.
			CmObject* snapshot = snapshotOf (object, table);
			if (!snapshot)
				return false;
			entry->setObject (snapshot, FAttributeValue::kOwned);
		}
	}
	return true;
}

} // namespace

bool FAttributes::makeOwnedCopies ()
{
	// The table lasts for one call, so objects are matched within this tree only, not across
	// calls.
	SnapshotTable table;
	table.reserve (50);
	return ownCopies (*this, table);
}

// ---- additional attributes ----

namespace {

// Appends one list entry to the set under the name; false when the entry
// does not qualify.
template <class Entry> bool appendAdditional (FAttributes& set, const char8* name, Entry* entry, bool textsAs16)
{
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger:
		set.appendInt (name, entry->getRawInt ());
		return true;
	case FAttributeValue::kFloat:
		set.appendFloat (name, entry->getRawFloat ());
		return true;
	case FAttributeValue::kText:
		// Kept by pointer: the list's text must outlive the set.
		if (textsAs16 || entry->isText16 ())
			set.appendEntry (name)->setText16 (entry->getText16 (), true);
		else
			set.appendEntry (name)->setText8 (entry->getText8 (), true);
		return true;
	case FAttributeValue::kObject:
		if (CmObject* object = entry->getObjectValue ())
		{
			// Added as borrowed: the list remains the owner, so the object must outlive this entry
			// unless makeOwnedCopies runs first.
			set.appendObjectEntry (name, object, false);
			return true;
		}
		return false;
	case FAttributeValue::kInterface:
		if (CmObject* object = asCmObject (entry->getInterfaceValue ()))
		{
			set.appendObjectEntry (name, object, false);
			return true;
		}
		return false;
	default:
		return false;
	}
}

template <class Entry> bool skipsAdditional (Entry* entry)
{
	// Plain pointers mean nothing outside the running process, so they are left out along with
	// entries marked to stay out.
	return (entry->getFlags () & FAttributeValue::kNotInAttributes) || entry->getKind () == FAttributeValue::kPointer;
}

// Puts one entry of the nested set into the list under key.
template <class List, class Key> void loadAdditionalEntry (List& list, Key key, FStringIDAttribute* entry, int32 flags)
{
	switch (entry->getKind ())
	{
	case FAttributeValue::kInteger:
		list.setInt (key, entry->getRawInt (), flags);
		break;
	case FAttributeValue::kFloat:
		list.setFloat (key, entry->getRawFloat (), flags);
		break;
	case FAttributeValue::kText:
		if (entry->isText16 ())
			list.setString (key, entry->getText16 (), 0, flags);
		else
			list.setString (key, entry->getText8 (), 0, flags);
		break;
	case FAttributeValue::kObject:
		// The list receives the real object, not its placeholder; a placeholder without an object
		// adds nothing.
		if (CmObject* object = resolve (entry->getObjectValue ()))
		{
			object->addRef ();
			list.setAttributeObject (key, object, 1, flags);
		}
		break;
	default:
		break;
	}
}

} // namespace

bool FAttributes::storeAdditional (FStringIDAttributeList& list, const char8* name)
{
	FAttributes* set = nullptr;
	for (int32 i = 0; i < list.countAttributes (); i++)
	{
		FStringIDAttribute* entry = list.attributeAt (i);
		if (skipsAdditional (entry))
			continue;
		// Made at the first entry that passes the filter, so a list without any adds no entry to
		// this set.
		if (!set)
			set = newSet ();
		appendAdditional (*set, entry->getKey (), entry, false);
	}
	if (set)
		setObject (name ? name : kAdditionalAttributes, set, true);
	return true;
}

bool FAttributes::loadAdditional (FStringIDAttributeList& list, const char8* name, bool keepExisting)
{
	FAttributes* set = getSubAttributes (name ? name : kAdditionalAttributes);
	if (!set)
		return false;
	// Decided before the loop, because the list is no longer empty after the first entry. An empty
	// list needs no search for existing keys, so entries are simply added.
	bool append = !keepExisting && list.countAttributes () == 0;
	for (int32 i = 0; i < set->countAttributes (); i++)
	{
		FStringIDAttribute* entry = set->entryAt (i);
		// With keepExisting the list's own value wins over the stored one.
		if (keepExisting && list.hasAttribute (entry->getKey ()))
			continue;
		loadAdditionalEntry (list, entry->getKey (), entry, append ? FAttributeValue::kAddNew : 0);
	}
	return true;
}

bool FAttributes::storeAdditionalIntIDs (FIntIDAttributeList& list, const char8* name)
{
	FAttributes* set = nullptr;
	String entryName;
	for (int32 i = 0; i < list.countAttributes (); i++)
	{
		FIntIDAttribute* entry = list.attributeAt (i);
		if (skipsAdditional (entry))
			continue;
		if (!set)
			set = newSet ();
		nameOfIntID (entry->getKey (), entryName);
		// One String is reused for all names, which relies on each entry keeping its name apart
		// from this buffer. Texts are passed on in their 16-bit form here.
		appendAdditional (*set, entryName.text8 (), entry, true);
	}
	if (set)
		setObject (name ? name : kAdditionalAttributes, set, true);
	return true;
}

bool FAttributes::loadAdditionalIntIDs (FIntIDAttributeList& list, const char8* name, bool keepExisting)
{
	FAttributes* set = getSubAttributes (name ? name : kAdditionalAttributes);
	if (!set)
		return false;
	bool append = !keepExisting && list.countAttributes () == 0;
	for (int32 i = 0; i < set->countAttributes (); i++)
	{
		FStringIDAttribute* entry = set->entryAt (i);
		uint32 id = 0;
		// Names that give no ID are skipped, and the rest of the set is still loaded.
		if (!intIDOfName (entry->getKey (), id))
			continue;
		if (keepExisting && list.hasAttribute (id))
			continue;
		loadAdditionalEntry (list, id, entry, append ? FAttributeValue::kAddNew : 0);
	}
	return true;
}

// Turns an ID into a readable name where possible, lowest byte first: 0x6261 has the bytes 0x61
// and 0x62 and becomes "ab". An ID of 200 has a byte above 127 and becomes "IntID:200".
void FAttributes::nameOfIntID (uint32 id, String& name)
{
	char8 code[5] = {};
	int32 n = 0;
	bool ascii = true;
	for (; n < 4; n++)
	{
		auto byte = (uint8)(id >> (8 * n));
		// A zero byte ends the name, as it would end any C string.
		if (byte == 0)
			break;
		if (byte >= 128)
			ascii = false;
		code[n] = (char8)byte;
	}
	if (ascii)
		name.assign (code, n);
	else
		name.format ("IntID:%u", id);
}

// The reverse of nameOfIntID. Returns false only for a null name or when no number can be read
// behind the marker.
bool FAttributes::intIDOfName (const char8* name, uint32& id)
{
	if (!name)
		return false;
	if (const char8* marker = std::strstr (name, "IntID:"))
	{
		uint64 value = 0;
		// The 6 is the length of "IntID:", so the scan starts at the first digit.
		if (!ConstString (marker + 6).scanUInt64 (value))
			return false;
		id = (uint32)value;
		return true;
	}
	id = 0;
	// The first character goes into the lowest byte: "ab" gives 0x61 | 0x62 << 8 = 0x6261. The
	// cast to uint8 keeps a character above 127 from spreading its sign into the higher bytes.
	for (int32 n = 0; n < 4 && name[n]; n++)
		id |= (uint32)(uint8)name[n] << (8 * n);
	return true;
}
