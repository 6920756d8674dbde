/*
 * Implements the message as a text ID plus an attribute list, and registers it so that the class
 * registry can create one by name or by either message interface ID. Setters and getters go
 * through the list by attribute name, and the number getters fall back to reading a value's text.
 * store and load must agree on one layout: the ID, a count, then that many attributes.
 */
#include "core/fmessage.h"

#include "core/classfactory.h"
#include "objects/archivestring.h"
#include "objects/cmorderedarray.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fstream.h"

#include <cstring>

// Created empty. Spelled out: the object has two FUnknown faces, and the
// registry's FUnknown is the object's own.
MetaClass FMessage::metaClass (
    "FMessage", [] () -> FUnknown* { return static_cast<FObject*> (new FMessage); }, nullptr, &CmObject::metaClass,
    0);

namespace {

// Both interface IDs are also class IDs that make a new empty message.
FUnknown* createMessageFace ()
{
	// Answers the interface face, since whoever asks by interface ID expects an IMessage2 pointer
	// and not the object's own FUnknown.
	return (new FMessage)->asInterface ();
}

MetaClass messageInterfaceRecord (nullptr, &createMessageFace, IMessage::iid.toTUID (), nullptr, 0);
MetaClass message2InterfaceRecord (nullptr, &createMessageFace, IMessage2::iid.toTUID (), nullptr, 0);

} // namespace

FMessage::FMessage (const char8* text)
{
	id.assign (text ? text : "");
}

FMessage::FMessage (const FMessage& other) : CmObject (other), IMessage2 (), id (other.id), attributes (other.attributes)
{
}

tresult FMessage::queryInterface (const TUID _iid, void** obj)
{
	// Both IDs give the same pointer, with a reference added for the caller.
	if (IMessage::iid.equals (_iid) || IMessage2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMessage2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

FMessage* FMessage::fromUnknown (FUnknown* unknown)
{
	// Goes through the CmObject behind the pointer and checks its class, so any FUnknown face may
	// be passed in.
	return FCast<FMessage> (asCmObject (unknown));
}

bool FMessage::hasId (const char8* text)
{
	// A null text compares as the empty ID, matching what setId and the constructor store for
	// null.
	return std::strcmp (id.text8 (), text ? text : "") == 0;
}

tresult FMessage::setId (const char8* text)
{
	id.assign (text ? text : "");
	return kResultOk;
}

tresult FMessage::setInt (const char8* name, int64 value)
{
	attributes.setInt (name, value);
	return kResultOk;
}

tresult FMessage::setFloat (const char8* name, double value)
{
	attributes.setFloat (name, value);
	return kResultOk;
}

tresult FMessage::setString8 (const char8* name, const char8* text)
{
	attributes.setString (name, text);
	return kResultOk;
}

tresult FMessage::setString16 (const char8* name, const char16* text)
{
	attributes.setString (name, text);
	return kResultOk;
}

const char8* FMessage::getString8 (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	return entry ? entry->getText8 () : nullptr;
}

const char16* FMessage::getString16 (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	return entry ? entry->getText16 () : nullptr;
}

int64 FMessage::getInt (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	if (!entry)
		return 0;
	// Only the integer kind is read directly; any other kind has to offer a text. A text such as
	// "12" gives 12, and a value without text gives 0.
	if (entry->getKind () == FAttributeValue::kInteger)
		return entry->getRawInt ();
	// Texts, and CmString objects, are read through their 16-bit form.
	const char16* text = entry->getText16 ();
	int64 value = 0;
	return text && scanInt64Text (text, value, true) ? value : 0;
}

double FMessage::getFloat (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	if (!entry)
		return 0;
	if (entry->getKind () == FAttributeValue::kFloat)
		return entry->getRawFloat ();
	const char16* text = entry->getText16 ();
	double value = 0;
	// A failed scan answers 0 and not whatever value holds by then.
	return text && ConstString (text).scanFloat (value, 0, true) ? value : 0;
}

tresult FMessage::getInt (const char8* name, int64& value)
{
	// The result tells whether the attribute exists, not whether it could be read as a number: a
	// text without digits gives 0 with kResultOk, a missing name gives 0 with kResultFalse.
	value = getInt (name);
	return hasAttribute (name) ? kResultOk : kResultFalse;
}

tresult FMessage::getFloat (const char8* name, double& value)
{
	value = getFloat (name);
	return hasAttribute (name) ? kResultOk : kResultFalse;
}

tresult FMessage::setObject (const char8* name, FUnknown* object)
{
	// Null removes the attribute, so no entry with an empty object stays behind.
	if (!object)
		attributes.removeAttribute (name);
	else
		attributes.entryFor (name, 0)->setInterface (object, FAttributeValue::kShared);
	return kResultOk;
}

FUnknown* FMessage::getObject (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	if (!entry)
		return nullptr;
	// The object value is tried first. The cast by way of FObject picks one of the FUnknown faces,
	// as an FMessage kept here as a value has two.
	if (CmObject* object = entry->getObjectValue ())
		return static_cast<FObject*> (object);
	return entry->getInterfaceValue ();
}

bool FMessage::setObject (const char8* name, CmObject* object, bool owned)
{
	return attributes.setAttributeObject (name, object, owned ? 1 : 0);
}

CmObject* FMessage::getCmObject (const char8* name, const char8* className)
{
	return attributes.getObject (name, className);
}

bool FMessage::setPointer (const char8* name, void* pointer)
{
	attributes.entryFor (name, 0)->setPointer (pointer);
	return true;
}

void* FMessage::getPointer (const char8* name)
{
	FStringIDAttribute* entry = attributes.findAttribute (name);
	return entry ? entry->getPointer () : nullptr;
}

namespace {

// Used for both the count and the writing in store, which must choose the same entries.
bool isArchived (const FStringIDAttribute* entry)
{
	return !(entry->getFlags () & (FAttributeValue::kNotInAttributes | FAttributeValue::kPointer));
}

} // namespace

bool FMessage::store (FArchive& archive)
{
	bool written = writeStringToArchive (id, archive);
	int32 count = 0;
	// The count goes ahead of the entries, so it needs its own pass: with five attributes, one of
	// them a pointer, 4 is written and four entries follow.
	for (int32 i = 0; i < attributes.countAttributes (); i++)
		if (isArchived (attributes.attributeAt (i)))
			count++;
	if (!archive.getStream ()->writeInt32 (count))
		return false;
	for (int32 i = 0; i < attributes.countAttributes (); i++)
	{
		FStringIDAttribute* entry = attributes.attributeAt (i);
		// One failed entry makes the result false, but the remaining entries are still written.
		if (isArchived (entry) && !entry->store (archive))
			written = false;
	}
	return written;
}

bool FMessage::load (FArchive& archive)
{
	bool read = readStringFromArchive (id, archive);
	// The ID is kept as 8-bit text, which hasId and getId read.
	id.toMultiByte ();
	int32 count = 0;
	if (!archive.getStream ()->readInt32 (count))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// Without a positive count the attributes the message had before stay as they were.
	if (count <= 0)
		return read;
	CmOrderedArray* list = attributes.ensureContainer ();
	list->removeAll ();
	for (int32 i = 0; i < count; i++)
	{
		auto* entry = new FStringIDAttribute;
		if (entry->load (archive))
		{
			list->add (entry);
			continue;
		}
		// This entry never entered the list, so the reference from new is dropped here.
		entry->release ();
		// A value of a class this program does not know was skipped: go on.
		// A failed stream, a malformed value, or a failure that recorded
		// nothing (a short read) leaves no place to go on from.
		int32 code = archive.checkStatus ();
		if (code == FArchive::kOk || code == FArchive::kStreamFailure || code == FArchive::kNegativeLength)
			return false;
		// The error is cleared so that the next entry's status is not mistaken for this one.
		archive.clearError ();
	}
	return read;
}
