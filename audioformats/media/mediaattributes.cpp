/*
 * Keeps named, flagged values sorted by name and moves them in and out as variants, then builds
 * copying, merging and comparing of two sets on top of that. Inside a set, calls look the entry up
 * by name and then check the removed bit, because a removed entry may stay in the array as an
 * empty marker. The free functions work through the interface, so either side may be another
 * implementation. For objects they follow a fixed order: obtain a reference, call set, then settle
 * who owns it, and clear the variant last.
 */
#include "audioformats/media/mediaattributes.h"

#include "objects/cmorderedarray.h"
#include "storage/archiveobjects.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"

#include <cstring>

namespace Dovrel {

MetaClass PStringIDMediaAttribute::metaClass (
    "Dovrel::PStringIDMediaAttribute", [] () -> FUnknown* { return new PStringIDMediaAttribute; }, nullptr,
    &FStringIDAttribute::metaClass, 0);

// PAttributes has two FUnknown bases: its records hand out the FObject, and
// (nameless, under the interface ID) a new empty set's interface.
MetaClass PAttributes::metaClass (
    "Dovrel::PAttributes", [] () -> FUnknown* { return static_cast<FObject*> (new PAttributes); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

MetaClass attributesInterfaceRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IAttributes*> (new PAttributes); }, IAttributes::iid.toTUID (),
    nullptr, 0);

// A null object counts as empty, so setting one removes the attribute unless the set keeps empty
// values.
bool isEmptyVariant (const FVariant& value)
{
	return value.kind () == FVariant::kEmpty || (value.kind () == FVariant::kObject && !value.object);
}

// An attribute's value as a variant (cleared first): texts point into the
// attribute, objects come with a reference, interfaces without. False for
// an empty value.
bool readValue (PStringIDMediaAttribute& attribute, FVariant& out)
{
	out.clear ();
	switch (attribute.getKind ())
	{
	case FAttributeValue::kInteger:
		out.type = FVariant::kInteger;
		out.intValue = attribute.getRawInt ();
		return true;
	case FAttributeValue::kFloat:
		out.type = FVariant::kFloat;
		out.floatValue = attribute.getRawFloat ();
		return true;
	case FAttributeValue::kText:
		if (attribute.isText16 ())
		{
			out.type = FVariant::kString16;
			out.string16 = attribute.getText16 ();
		}
		else
		{
			out.type = FVariant::kString8;
			out.string8 = attribute.getText8 ();
		}
		return true;
	case FAttributeValue::kObject:
	{
		CmObject* object = attribute.getObjectValue ();
		if (object)
			object->addRef ();
		// The owner bit goes with the reference added above, so clearing the variant gives it
		// back. A null object still reads as a value here and yields true.
		out.type = FVariant::kObject | FVariant::kOwner;
		out.object = object ? static_cast<FObject*> (object) : nullptr;
		return true;
	}
	// No reference and no owner bit: the pointer is good only while the attribute holds the
	// object.
	case FAttributeValue::kInterface:
		out.type = FVariant::kObject;
		out.object = attribute.getInterfaceValue ();
		return true;
	// Kind 0, as makeEmpty leaves it, has no value to hand out; get and getAt turn this into their
	// failure results.
	default: return false;
	}
}

// The value to hand to a target's set: CmObject values cloned, other objects
// shared, so the target may take the reference over.
void prepareCopy (FVariant& value)
{
	// Numbers and texts pass unchanged; a text still points into the source attribute, so the
	// source must not change before set has run.
	if (value.kind () != FVariant::kObject || !value.object)
		return;
	FUnknown* object = value.object;
	if (CmObject* cm = asCmObject (object))
	{
		// The clone brings its own reference for the target. The one readValue added to the
		// original is then surplus and goes back.
		CmObject* copy = cm->clone ();
		if (value.isOwner ())
			object->release ();
		value.object = static_cast<FObject*> (copy);
	}
	else if (!value.isOwner ())
		object->addRef ();
	// Without the owner bit a later clear leaves alone the reference that the target is about to
	// take over.
	value.type = FVariant::kObject;
}

// After set: a set that shares its objects added a reference of its own, so
// the one made for it goes back. Other implementations take it over.
void settle (IAttributes* target, FVariant& value)
{
	if (value.kind () != FVariant::kObject || !value.object)
		return;
	// This must come after set: releasing earlier could destroy the object before the sharing set
	// holds its own reference.
	PAttributes* set = FCast<PAttributes> (asCmObject (target));
	if (set && (set->getMode () & PAttributes::kShareObjects))
		value.object->release ();
	// Marks the variant as spent, so the caller's clear does not release the object a second time.
	value.type = FVariant::kEmpty;
}

// Copies name, value and flags of one attribute into the target.
void copyOne (IAttributes* target, const char8* name, FVariant& value, int32 flags)
{
	prepareCopy (value);
	target->set (name, value, flags);
	settle (target, value);
}

// Null equals an empty text. The order is by 16-bit unit, and a prefix sorts first: "ab" against
// "abc" stops at the terminator, 0 is less than 'c', and the result is -1.
int32 compareTexts (const char16* a, const char16* b)
{
	a = a ? a : u"";
	b = b ? b : u"";
	while (*a && *a == *b)
	{
		a++;
		b++;
	}
	return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

} // namespace

// ---- PStringIDMediaAttribute ----

void PStringIDMediaAttribute::makeEmpty ()
{
	clear ();
	setKind (0);
}

bool PStringIDMediaAttribute::storeAttributes (FAttributes& record)
{
	record.setText8 ("ID", getKey ());
	record.setInt ("Type", getKind ());
	record.setInt ("Flags", attributeFlags);
	CmObject* object = nullptr;
	switch (getKind ())
	{
	case kInteger: record.setInt ("Long", getRawInt ()); break;
	case kFloat: record.setFloat ("Float", getRawFloat ()); break;
	// Text is written in 16-bit form whichever width the attribute holds, so an 8-bit text comes
	// back as a 16-bit one.
	case kText: record.setText16 ("String", getText16 ()); break;
	case kObject: object = getObjectValue (); break;
	case kInterface: object = asCmObject (getInterfaceValue ()); break;
	default: break;
	}
	if (object)
	{
		// The record takes over one reference; this extra one lets the attribute keep its own.
		object->addRef ();
		record.setObject ("Object", object, true);
	}
	return true;
}

bool PStringIDMediaAttribute::loadAttributes (FAttributes& record)
{
	setName (record.getValueText8 ("ID"));
	int32 newFlags = 0;
	// A record without "Flags" leaves the present flag word as it is.
	if (record.getInt32 ("Flags", newFlags))
		attributeFlags = newFlags;
	int32 type = 0;
	record.getInt32 ("Type", type);
	// Emptied before the type is looked at, so an unknown type or a missing text leaves no old
	// value behind.
	makeEmpty ();
	switch (type)
	{
	case kInteger: setInt (record.getInt64Value ("Long")); break;
	case kFloat: setFloat (record.getDoubleValue ("Float")); break;
	case kText:
		if (const char16* text = record.getValueText16 ("String"))
			setText16 (text);
		break;
	case kObject:
		if (CmObject* object = record.getObject ("Object"))
			setObject (object, kOwned);
		break;
	default: break;
	}
	return true;
}

// ---- PAttributes ----

PAttributes::PAttributes (const PAttributes& other) : CmObject (other), IAttributes (), mode (other.mode)
{
	if (!other.attributes)
		return;
	CmOrderedArray& own = array ();
	for (int32 i = 0; i < other.attributes->size (); i++)
	{
		auto* attribute = static_cast<PStringIDMediaAttribute*> (other.attributes->at (i));
		// This tests the value's own flags, not attributeFlags. Transient and removed entries are
		// therefore cloned too, with their flag words.
		if ((attribute->getFlags () & FAttributeValue::kNotCopied) == 0)
			own.add (attribute->clone ());
	}
}

PAttributes::~PAttributes ()
{
	if (attributes)
		attributes->release ();
}

tresult PAttributes::queryInterface (const TUID _iid, void** obj)
{
	// Answered here because the caller needs the IAttributes base's pointer, which differs from
	// the CmObject one; both share one reference count.
	if (IAttributes::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAttributes*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

CmOrderedArray& PAttributes::array ()
{
	if (!attributes)
	{
		attributes = new CmOrderedArray (10, 10);
		// The array takes over the creation reference of attributes added to it and lets go of
		// them on removal, so set does not release what it adds.
		attributes->ownership = CmContainer::kOwns;
	}
	return *attributes;
}

PStringIDMediaAttribute* PAttributes::find (const char8* name)
{
	if (!name)
		return nullptr;
	// The array orders by name, so a probe carrying just the name finds the entry. Removed entries
	// are found as well; callers test kRemoved themselves. Even a look-up creates the array.
	FStringIDAttribute probe (name, 0, false);
	return static_cast<PStringIDMediaAttribute*> (array ().find (&probe));
}

void PAttributes::removeEntry (PStringIDMediaAttribute* attribute)
{
	// When dropped, the attribute must not be touched afterwards and later positions move down by
	// one. When marked, name and position stay, count is unchanged, and mergeAttributes can pass
	// the removal on.
	if (mode & kDropRemoved)
		array ().removeObject (attribute);
	else
	{
		attribute->attributeFlags |= PStringIDMediaAttribute::kRemoved;
		attribute->makeEmpty ();
	}
}

bool PAttributes::has (const char8* name)
{
	PStringIDMediaAttribute* attribute = find (name);
	// An entry kept with an empty value is present here although get fails for it.
	return attribute && (attribute->attributeFlags & PStringIDMediaAttribute::kRemoved) == 0;
}

int32 PAttributes::get (const char8* name, FVariant* out)
{
	PStringIDMediaAttribute* attribute = find (name);
	if (!attribute || (attribute->attributeFlags & PStringIDMediaAttribute::kRemoved))
		return kResultFalse;
	// With a null out the value is read into a scratch variant, so the result still tells whether
	// it converts, and the object reference is returned at once.
	FVariant scratch;
	FVariant& target = out ? *out : scratch;
	bool converted = readValue (*attribute, target);
	if (!out)
		scratch.clear ();
	return converted ? kResultOk : kResultFalse;
}

PStringIDMediaAttribute* PAttributes::findInteger (const char8* name)
{
	PStringIDMediaAttribute* attribute = find (name);
	if (!attribute || (attribute->attributeFlags & PStringIDMediaAttribute::kRemoved) ||
	    attribute->getKind () != FAttributeValue::kInteger)
		return nullptr;
	return attribute;
}

namespace {

// In place: readers on other threads (a take's frame count, read by the
// worker's header refresh and the main thread) see the old or the new
// value, and the flags and kind they check stay untouched.
void storeInPlace (PStringIDMediaAttribute& attribute, int64 value, int32 flags)
{
	attribute.storeRawInt (value);
	if (attribute.attributeFlags != flags)
		attribute.attributeFlags = flags;
}

} // namespace

PAttributes::Raise PAttributes::raiseInteger (const char8* name, int64 value, int32 flags)
{
	PStringIDMediaAttribute* attribute = findInteger (name);
	if (!attribute)
		return kNotInteger;
	// Holding 100, a raise to 80 or 100 returns kKept and ignores the flags given; a raise to 120
	// stores both.
	if (attribute->getRawInt () >= value)
		return kKept;
	storeInPlace (*attribute, value, flags);
	return kRaised;
}

bool PAttributes::storeInteger (const char8* name, int64 value, int32 flags)
{
	// Unlike raiseInteger this may also lower the value. It does not create the attribute; that
	// takes set.
	PStringIDMediaAttribute* attribute = findInteger (name);
	if (!attribute)
		return false;
	storeInPlace (*attribute, value, flags);
	return true;
}

int32 PAttributes::set (const char8* name, const FVariant& value, int32 flags)
{
	if (!name)
		return kResultOk;
	// In this mode an empty value means removal. An unknown name gets no entry, and one already
	// marked removed is left alone.
	if (isEmptyVariant (value) && (mode & kKeepEmpty) == 0)
	{
		PStringIDMediaAttribute* existing = find (name);
		if (existing && (existing->attributeFlags & PStringIDMediaAttribute::kRemoved) == 0)
			removeEntry (existing);
		return kResultOk;
	}
	PStringIDMediaAttribute* attribute = find (name);
	if (attribute && (attribute->attributeFlags & PStringIDMediaAttribute::kRemoved))
	{
		// A removed marker is not revived but replaced by a new entry under the same name, so
		// pointers to the old entry or its name end here.
		array ().removeObject (attribute);
		attribute = nullptr;
	}
	// The flag word is replaced, not combined: setting with flags 0 over a transient attribute
	// makes it one that is stored.
	if (attribute)
		attribute->attributeFlags = flags;
	else
	{
		attribute = new PStringIDMediaAttribute (name, flags);
		array ().add (attribute);
	}
	switch (value.kind ())
	{
	case FVariant::kInteger: attribute->setInt (value.intValue); break;
	case FVariant::kFloat: attribute->setFloat (value.floatValue); break;
	case FVariant::kString8: attribute->setText8 (value.string8); break;
	case FVariant::kString16: attribute->setText16 (value.string16); break;
	case FVariant::kObject:
	{
		// In sharing mode the attribute adds a reference and the caller keeps its own; otherwise
		// the attribute takes the caller's over.
		const bool shared = (mode & kShareObjects) != 0;
		if (CmObject* object = asCmObject (value.object))
		{
			// Setting the object held already keeps it; the value gives a
			// handed-over reference back itself.
			attribute->setObject (object, shared ? FAttributeValue::kShared : FAttributeValue::kOwned);
		}
		else if (value.object)
		{
			// Objects that are no CmObject are held shared in both modes. The handed-over
			// reference is released only after the attribute has its own, so the object survives
			// the exchange.
			attribute->setInterface (value.object, FAttributeValue::kShared);
			if (!shared)
				value.object->release ();
		}
		else
			attribute->setInterface (nullptr, 0);
		break;
	}
	// An empty value gets this far only with kKeepEmpty: the entry stays, with its new flags and
	// no value.
	default: attribute->makeEmpty (); break;
	}
	return kResultOk;
}

int32 PAttributes::remove (const char8* name)
{
	PStringIDMediaAttribute* attribute = find (name);
	if (!attribute)
		return kResultFalse;
	// Removing twice gives kResultOk both times while entries are marked, but kResultFalse the
	// second time when they are dropped.
	removeEntry (attribute);
	return kResultOk;
}

int32 PAttributes::count ()
{
	return attributes ? attributes->size () : 0;
}

const char8* PAttributes::getName (int32 index)
{
	if (!attributes || index < 0 || index >= attributes->size ())
		return nullptr;
	return static_cast<PStringIDMediaAttribute*> (attributes->at (index))->getKey ();
}

const char8* PAttributes::getAt (int32 index, int32* flags, FVariant* out)
{
	if (!attributes || index < 0 || index >= attributes->size ())
		return nullptr;
	auto* attribute = static_cast<PStringIDMediaAttribute*> (attributes->at (index));
	// Flags are filled in before the value is read, so they are valid even when null is returned.
	// A removed entry has no value; to see its name, pass a null out.
	if (flags)
		*flags = attribute->attributeFlags;
	if (out && !readValue (*attribute, *out))
		return nullptr;
	return attribute->getKey ();
}

int32 PAttributes::getFlags (const char8* name, int32* out)
{
	// Succeeds for removed entries too, unlike get, so callers can see the kRemoved bit.
	PStringIDMediaAttribute* attribute = find (name);
	if (!attribute)
		return kResultFalse;
	if (out)
		*out = attribute->attributeFlags;
	return kResultOk;
}

int32 PAttributes::setFlags (const char8* name, int32 flags)
{
	PStringIDMediaAttribute* attribute = find (name);
	if (!attribute)
		return kResultFalse;
	attribute->attributeFlags = flags;
	return kResultOk;
}

void PAttributes::clear ()
{
	// Takes the entries out whatever the mode; no removed markers remain.
	if (attributes)
		attributes->removeAll ();
}

void PAttributes::copyFrom (PAttributes& other, bool withTransient)
{
	// Adds to what this set holds: attributes whose names the other set lacks stay, and its
	// removed entries are not carried over.
	copyAttributes (&other, this, withTransient);
}

int32 PAttributes::compare (const CmObject* other) const
{
	if (other == this)
		return 0;
	const PAttributes* set = FCast<PAttributes> (other);
	if (!set)
		return 1;
	if (compareAttributes (const_cast<PAttributes*> (this), const_cast<PAttributes*> (set)))
		return 0;
	// The address merely tells unequal sets apart; it says nothing about their contents and can
	// change from run to run.
	return this < set ? 1 : -1;
}

bool PAttributes::store (FArchive& archive)
{
	auto record = new FAttributes;
	bool stored = storeAttributes (*record) && record->store (archive);
	record->release ();
	return stored;
}

bool PAttributes::load (FArchive& archive)
{
	auto record = new FAttributes;
	// The set is emptied in loadAttributes, so a record that cannot be read leaves it untouched.
	bool loaded = record->load (archive) && loadAttributes (*record);
	record->release ();
	return loaded;
}

bool PAttributes::storeAttributes (FAttributes& record)
{
	// The record owns the list, but the list does not own the attributes, so releasing the record
	// leaves this set whole.
	auto* list = new FObjectList (false);
	record.setObject ("PAttr", list, true);
	for (int32 i = 0; i < count (); i++)
	{
		auto* attribute = static_cast<PStringIDMediaAttribute*> (attributes->at (i));
		// Removed entries are stored as well, with type 0 and their flag, and load as removed
		// again.
		if ((attribute->attributeFlags & PStringIDMediaAttribute::kTransient) == 0)
			list->add (attribute);
	}
	return true;
}

bool PAttributes::loadAttributes (FAttributes& record)
{
	clear ();
	record.resetList ("PAttr");
	const int32 n = record.countList ("PAttr");
	for (int32 i = 0; i < n; i++)
		if (CmObject* object = record.nextObject ("PAttr", PStringIDMediaAttribute::kFClassName))
			array ().add (object);
	// Rewinds the list again, so the record's next reader starts at its first object.
	record.resetList ("PAttr");
	return true;
}

// ---- module operations ----

bool copyAttributes (IAttributes* source, IAttributes* target, bool withTransient)
{
	if (!source || !target)
		return false;
	const int32 n = source->count ();
	for (int32 i = 0; i < n; i++)
	{
		int32 flags = 0;
		FVariant value;
		const char8* name = source->getAt (i, &flags, &value);
		// The name is null for entries without a value, which skips removed ones.
		if (name && (withTransient || (flags & PStringIDMediaAttribute::kTransient) == 0))
			copyOne (target, name, value, flags);
		// Has nothing left to release after copyOne; for a skipped transient object it returns the
		// reference getAt added.
		value.clear ();
	}
	return true;
}

bool copyAttribute (IAttributes* target, const char8* name, IAttributes* source)
{
	if (!source || !target)
		return false;
	FVariant value;
	if (source->get (name, &value) != kResultOk)
		return false;
	// Transient attributes are copied here without asking, flag included.
	int32 flags = 0;
	source->getFlags (name, &flags);
	copyOne (target, name, value, flags);
	value.clear ();
	return true;
}

// With a = {x 1, y 2} and b = {y 5, z 7}: mode 2 makes b {y 2, z 7}, mode 4 {y 5}, mode 1 {x 1, y
// 2, z 7}, and mode 7 {x 1, y 2}. Objects are shared between the sets here, not cloned as in
// copyAttributes.
void mergeAttributes (IAttributes* a, IAttributes* b, int32 mode)
{
	if (!a || !b)
		return;
	// Backwards, because a dropping set moves later entries down on remove; the positions still to
	// visit stay right.
	for (int32 i = b->count () - 1; i >= 0; i--)
	{
		const char8* name = b->getName (i);
		if (!name)
			continue;
		String key (name); // b may drop the attribute that holds the name
		if (a->has (key.text8 ()))
		{
			if (mode & 2)
			{
				FVariant value;
				int32 flags = 0;
				a->getFlags (key.text8 (), &flags);
				// Where a holds the name without a value, b keeps its own.
				if (a->get (key.text8 (), &value) == kResultOk)
				{
					// b's set expects a reference it can keep. An owner variant already brings
					// one; an interface value needs one added.
					if (value.kind () == FVariant::kObject && value.object && !value.isOwner ())
						value.object->addRef ();
					value.type = value.kind ();
					b->set (key.text8 (), value, flags);
					settle (b, value);
				}
				value.clear ();
			}
		}
		else if (mode & 4)
			b->remove (key.text8 ());
	}
	if ((mode & 1) == 0)
		return;
	const int32 n = a->count ();
	for (int32 i = 0; i < n; i++)
	{
		int32 flags = 0;
		// Read without the value first, since a removed entry would otherwise return null and its
		// removal could not be passed on.
		const char8* name = a->getAt (i, &flags, nullptr);
		if (!name)
			continue;
		if (flags & PStringIDMediaAttribute::kRemoved)
		{
			b->remove (name);
			continue;
		}
		FVariant value;
		if (a->getAt (i, &flags, &value))
		{
			if (value.kind () == FVariant::kObject && value.object && !value.isOwner ())
				value.object->addRef ();
			value.type = value.kind ();
			b->set (name, value, flags);
			settle (b, value);
		}
		value.clear ();
	}
}

int32 compareVariants (const FVariant& a, const FVariant& b)
{
	// Kinds are not converted: integer 1 and float 1.0 differ, as do an 8-bit and a 16-bit text
	// with the same letters.
	if (a.kind () != b.kind ())
		return a.kind () < b.kind () ? -1 : 1;
	switch (a.kind ())
	{
	case FVariant::kInteger: return a.intValue == b.intValue ? 0 : (a.intValue < b.intValue ? -1 : 1);
	case FVariant::kFloat: return a.floatValue == b.floatValue ? 0 : (a.floatValue < b.floatValue ? -1 : 1);
	case FVariant::kString8:
	{
		int result = std::strcmp (a.string8 ? a.string8 : "", b.string8 ? b.string8 : "");
		// strcmp promises only the sign, so the result is reduced to -1, 0 or 1.
		return result == 0 ? 0 : (result < 0 ? -1 : 1);
	}
	case FVariant::kString16: return compareTexts (a.string16, b.string16);
	case FVariant::kObject:
	{
		if (a.object == b.object)
			return 0;
		// Objects with a value order of their own (CmObject) compare by it.
		CmObject* first = asCmObject (a.object);
		CmObject* second = asCmObject (b.object);
		if (first && second)
			return first->compare (second);
		// Objects without an order of their own equal only themselves; two with the same content
		// still differ.
		return a.object < b.object ? -1 : 1;
	}
	default: return 0;
	}
}

bool compareAttributes (IAttributes* a, IAttributes* b, const AttributeReports* reports)
{
	if (!a || !b)
		return false;
	bool same = true;
	IAttributes* sides[2] = {a, b};
	// Both directions are walked, since names found only in b do not show up in a's walk. With a =
	// {x 1}, b = {x 2} and a receiver in differs[0] alone, the first walk reports x and goes on,
	// and the second ends with false.
	for (int32 side = 0; side < 2; side++)
	{
		IAttributes* own = sides[side];
		IAttributes* other = sides[1 - side];
		// Ends the walk (false) unless a receiver takes the finding.
		auto differs = [&] (IAttributeReport* receiver, const char8* name, const FVariant& value, int32 flags)
		{
			same = false;
			if (!receiver)
				return false;
			receiver->report (name, value, flags);
			return true;
		};
		const int32 n = own->count ();
		for (int32 i = 0; i < n; i++)
		{
			int32 flags = 0;
			FVariant value;
			const char8* name = own->getAt (i, &flags, &value);
			if (!name || (flags & PStringIDMediaAttribute::kRemoved))
			{
				value.clear ();
				continue;
			}
			FVariant theirs;
			int32 theirFlags = 0;
			bool goOn = true;
			// A name the other side has marked removed, or holds without a value, counts as
			// missing. Values are compared before flags are looked for, so an entry yields one
			// finding at most.
			if (other->get (name, &theirs) != kResultOk)
				goOn = differs (reports ? reports->missing[side] : nullptr, name, value, flags);
			else if (compareVariants (value, theirs) != 0)
				goOn = differs (reports ? reports->differs[side] : nullptr, name, value, flags);
			else if (other->getFlags (name, &theirFlags) != kResultOk)
				goOn = differs (reports ? reports->noFlags[side] : nullptr, name, value, flags);
			else if (reports && reports->equal[side])
				reports->equal[side]->report (name, value, flags);
			// Cleared before the early return, so object references are given back on that way out
			// too.
			value.clear ();
			theirs.clear ();
			if (!goOn)
				return false;
		}
	}
	// Also false when receivers took all the differences and both walks ran to the end.
	return same;
}

} // namespace Dovrel
