/*
 * Implements the objects through which a plug-in talks to its host, all built on counted
 * references and interface queries by ID. A start-up hook puts the single host context into the
 * interface container, and from that context a plug-in gets the application's name and new
 * messages. A message keeps its ID and its data in one attribute list, which stores typed values
 * in an attribute set and checks the kind when reading. The stream wrapper forwards to the stream
 * it holds and writes the file's path into the attributes it was given.
 */
#include "plugins/hosting/kpxhostobjects.h"

#include "components/interfacecontainer.h"
#include "plugins/sdk/kpxclass.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "storage/fpath.h"
#include "ui/app/uapplication.h"

#include <cstring>

namespace {

bool sameIid (const TUID a, const FUID& b)
{
	return std::memcmp (a, b.toTUID (), 16) == 0;
}

// Takes a reference for the caller before handing out the pointer, so whoever queries must
// release. The cast to Face matters because these objects have several bases: the pointer stored
// must be that of the Face part, which may differ from the object's own address.
template <class Face, class Object> tresult answerFace (Object* object, void** obj)
{
	object->addRef ();
	*obj = static_cast<Face*> (object);
	return kResultOk;
}

// The host context joins the interface container before any plug-in is made.
OneTimeProcedure hostContextHook (
    true,
    [] () {
	    InterfaceContainer& container = InterfaceContainer::instance ();
	    // Removing first keeps the context from being listed twice if it was added before. Both
	    // calls use the same cast, so they name the same pointer.
	    container.remove (static_cast<Kpx::IHostApplication*> (&KpxHostContext::instance ()));
	    container.add (static_cast<Kpx::IHostApplication*> (&KpxHostContext::instance ()));
	    return true;
    },
    "KpxHostContext", 0);

} // namespace

// A text of 200 characters fills places 0 to 126 and the zero goes to place 127. A null text gives
// an empty string. The target must have room for the zero even then.
void copyText128 (Kpx::String128 target, const char16* text)
{
	int32 i = 0;
	if (text)
		for (; i < 127 && text[i]; i++)
			target[i] = text[i];
	target[i] = 0;
}

//------------------------------------------------------------------------------------------------
// KpxHostContext

DEFINE_ABSTRACT_FCLASS (KpxHostContext, nullptr, 1);

KpxHostContext& KpxHostContext::instance ()
{
	// Built on the first call, so the start-up hook can use it whatever the order in which static
	// objects of other files are set up.
	static KpxHostContext context;
	return context;
}

tresult KpxHostContext::queryInterface (const TUID iid, void** obj)
{
	if (sameIid (iid, Kpx::IHostApplication::iid))
		return answerFace<Kpx::IHostApplication> (this, obj);
	if (sameIid (iid, Kpx::IHostVersionPrivate::iid))
		return answerFace<Kpx::IHostVersionPrivate> (this, obj);
	*obj = nullptr;
	return kNoInterface;
}

tresult KpxHostContext::getName (Kpx::String128 name)
{
	if (!name)
		return kInvalidArgument;
	// Without a current application the name is empty, and the answer is still kResultOk.
	UApplication* application = UApplication::getCurrent ();
	copyText128 (name, application ? application->getApplicationName () : nullptr);
	return kResultOk;
}

tresult KpxHostContext::createInstance (const TUID cid, const TUID iid, void** obj)
{
	// Only the message ID can be created here. On this refusal obj is left as the caller had it.
	if (!cid || !iid || !obj || !sameIid (cid, Kpx::IMessage::iid))
		return kResultFalse;
	auto* message = new KpxMessage;
	tresult result = message->queryInterface (iid, obj);
	// Drops the creator's reference. After a successful query the count goes from 2 to 1 and the
	// caller owns the message; after a failed one it reaches 0 and the message is deleted.
	message->release ();
	return result;
}

//------------------------------------------------------------------------------------------------
// KpxAttributeList

KPX_DEFINE_CLASS (KpxAttributeList, CmObject, &CmObject::metaClass);

KpxAttributeList::KpxAttributeList (const KpxAttributeList& other) : CmObject (other)
{
	// Copies value by value, in order, until entryAt returns null past the last entry. An
	// attribute that getTyped does not answer is left out of the copy. The const_cast is there
	// because other is const and getTyped is called on a mutable set.
	for (int32 i = 0; FStringIDAttribute* entry = other.attributes.entryAt (i); i++)
	{
		FVariant value;
		if (const_cast<FAttributes&> (other.attributes).getTyped (entry->getKey (), value) == kResultOk)
			attributes.setTyped (entry->getKey (), value);
		value.clear ();
	}
}

tresult KpxAttributeList::queryInterface (const TUID iid, void** obj)
{
	if (sameIid (iid, Kpx::IAttributeList::iid))
		return answerFace<Kpx::IAttributeList> (this, obj);
	return CmObject::queryInterface (iid, obj);
}

tresult KpxAttributeList::setInt (const char8* id, int64 value)
{
	if (!id)
		return kInvalidArgument;
	attributes.setInt (id, value);
	return kResultOk;
}

namespace {
// Reads the typed value; the output is the value when it is of the kind
// asked for, else 0; the answer is the read's.
template <class T>
tresult readTypedValue (FAttributes& attributes, const char8* id, uint16 kind, T FVariant::*member, T& value)
{
	// Cleared before any check, so a null or absent ID leaves 0 and not the caller's old value.
	value = 0;
	if (!id)
		return kInvalidArgument;
	FVariant typed;
	tresult result = attributes.getTyped (id, typed);
	// A value of another kind is not converted: getInt on a stored text gives 0 with kResultOk,
	// which the caller cannot tell from a stored 0.
	if (result == kResultOk && typed.type == kind)
		value = typed.*member;
	typed.clear ();
	return result;
}
} // namespace

tresult KpxAttributeList::getInt (const char8* id, int64& value)
{
	return readTypedValue (attributes, id, FVariant::kInteger, &FVariant::intValue, value);
}

tresult KpxAttributeList::setFloat (const char8* id, double value)
{
	if (!id)
		return kInvalidArgument;
	attributes.setFloat (id, value);
	return kResultOk;
}

tresult KpxAttributeList::getFloat (const char8* id, double& value)
{
	return readTypedValue (attributes, id, FVariant::kFloat, &FVariant::floatValue, value);
}

tresult KpxAttributeList::setString (const char8* id, const char16* text)
{
	if (!id)
		return kInvalidArgument;
	// A null text is stored as an empty one, so the ID exists afterwards.
	attributes.setText16 (id, text ? text : u"");
	return kResultOk;
}

tresult KpxAttributeList::getString (const char8* id, char16* text, uint32 sizeInBytes)
{
	// Sizes 0 and 1 hold no whole character, not even the terminator. Refusing them here also
	// keeps the unsigned subtraction below from wrapping round.
	if (!text || sizeInBytes / 2 == 0)
		return kResultFalse;
	const uint32 room = sizeInBytes / 2 - 1;
	text[0] = 0;
	if (!id)
		return kResultOk;
	String value;
	if (FStringIDAttribute* entry = attributes.findEntry (id))
		if (entry->getKind () == FAttributeValue::kText)
		{
			// Text may be stored in either width. A message ID, for one, is set as 8-bit text and
			// can still be read here as 16-bit.
			if (entry->isText16 ())
				value.assign (entry->getText16 ());
			else
				value.assign (entry->getText8 ());
		}
	value.copyTo16 (text, 0, (int32)room);
	return kResultOk;
}

tresult KpxAttributeList::setBinary (const char8* id, const void* data, uint32 size)
{
	// Null data is accepted with size 0; getBinary later answers kResultFalse for such an empty
	// block.
	if (!id || (!data && size))
		return kInvalidArgument;
	// A block larger than the attribute set can hold is refused, not cut.
	if (size > 0x7FFFFFFFu)
		return kInvalidArgument;
	// The size fits an int32 after the check above; 0x80000000 would have turned negative in this
	// cast.
	attributes.putBinary (id, data, (int32)size, true);
	return kResultOk;
}

tresult KpxAttributeList::getBinary (const char8* id, const void*& data, uint32& size)
{
	data = nullptr;
	size = 0;
	if (!id)
		return kResultFalse;
	const void* bytes = attributes.getBinaryData (id);
	int32 count = attributes.getBinaryDataSize (id);
	if (!bytes || count <= 0)
		return kResultFalse;
	// The pointer is passed on without a copy, so the caller must not free it or count on it after
	// the attribute changes.
	data = bytes;
	size = (uint32)count;
	return kResultOk;
}

void KpxAttributeList::copyAttributesFrom (FAttributes& set)
{
	for (int32 i = 0; FStringIDAttribute* entry = set.entryAt (i); i++)
	{
		const char8* name = entry->getKey ();
		if (!name || !*name || (entry->getFlags () & FAttributeValue::kNotCopied))
			continue;
		uint16 kind = entry->getKind ();
		// Only integers, floats and texts pass; objects and every other kind are skipped.
		if (kind != FAttributeValue::kInteger && kind != FAttributeValue::kFloat && kind != FAttributeValue::kText)
			continue;
		FVariant value;
		if (set.getTyped (name, value) == kResultOk)
			attributes.setTyped (name, value);
		value.clear ();
	}
}

//------------------------------------------------------------------------------------------------
// KpxMessage

KPX_DEFINE_CLASS (KpxMessage, CmObject, &CmObject::metaClass);

namespace {
// The message class by its class ID, for plug-ins that make messages through
// the class registry.
MetaClass messageById (
    nullptr,
    [] () -> FUnknown* {
	    auto* message = new KpxMessage;
	    // Going through IMessage settles which base supplies the FUnknown pointer.
	    return static_cast<Kpx::IMessage*> (message);
    },
    KpxMessage::cid.toTUID (), nullptr, 1);
} // namespace

KpxMessage::KpxMessage (const char8* id)
{
	// A null or empty ID stores nothing, so the new message has no ID attribute.
	if (id && *id)
		setMessageID (id);
}

// The ID is copied too, since it is an entry of the list.
KpxMessage::KpxMessage (const KpxMessage& other) : CmObject (other), list (other.list) {}

tresult KpxMessage::queryInterface (const TUID iid, void** obj)
{
	if (sameIid (iid, Kpx::IMessage::iid))
		return answerFace<Kpx::IMessage> (this, obj);
	return CmObject::queryInterface (iid, obj);
}

const char8* KpxMessage::getMessageID ()
{
	return list.getSet ().getValueText8 (kIdAttribute);
}

void KpxMessage::setMessageID (const char8* id)
{
	if (id)
		list.getSet ().setText8 (kIdAttribute, id);
	else
		list.getSet ().removeAttribute (kIdAttribute);
}

//------------------------------------------------------------------------------------------------
// KpxStream

DEFINE_ABSTRACT_FCLASS (KpxStream, &CmObject::metaClass, 1);

KpxStream::KpxStream (IBStream* stream, FPath* path, Kpx::IAttributeList* attributes)
: stream (IPtr<IBStream>::share (stream)), path (IPtr<FPath>::share (path)),
  attributes (IPtr<Kpx::IAttributeList>::share (attributes))
{
	String full;
	// path and attributes are the constructor's parameters here, not the members of the same
	// names. If the path gives no full text, the attributes stay as they were.
	if (path && attributes && path->getFullPath (full))
		attributes->setString ("FilePathString", full.text16 ());
}

KpxStream::~KpxStream () = default;

tresult KpxStream::queryInterface (const TUID iid, void** obj)
{
	if (sameIid (iid, IBStream::iid))
		return answerFace<IBStream> (this, obj);
	if (sameIid (iid, Kpx::IStreamAttributes::iid))
		return answerFace<Kpx::IStreamAttributes> (this, obj);
	return CmObject::queryInterface (iid, obj);
}

tresult KpxStream::read (void* buffer, int32 count, int32* bytesRead)
{
	if (!stream)
	{
		// The count is set to 0 so that a caller looking only at it sees that nothing was read.
		if (bytesRead)
			*bytesRead = 0;
		return kResultFalse;
	}
	return stream->read (buffer, count, bytesRead);
}

tresult KpxStream::write (const void* buffer, int32 count, int32* bytesWritten)
{
	if (!stream)
	{
		if (bytesWritten)
			*bytesWritten = 0;
		return kResultFalse;
	}
	return stream->write (buffer, count, bytesWritten);
}

tresult KpxStream::seek (int64 position, int32 mode, int64* result)
{
	// Without a stream, result is left unwritten; tell does the same with its position.
	return stream ? stream->seek (position, mode, result) : kResultFalse;
}

tresult KpxStream::tell (int64* position)
{
	return stream ? stream->tell (position) : kResultFalse;
}

tresult KpxStream::getFileName (Kpx::String128 name)
{
	String text;
	// On refusal name is not touched, so the caller must check the answer before using it.
	if (!name || !path || !path->getNameWithoutExtension (text, false))
		return kResultFalse;
	copyText128 (name, text.text16 ());
	return kResultOk;
}
