#include "net/nmessage.h"

#include "core/classfactory.h"

// Created empty. Spelled out: the object has two FUnknown faces, and the
// registry's FUnknown is the object's own.
MetaClass NMessage::metaClass (
    "NMessage", [] () -> FUnknown* { return static_cast<FObject*> (new NMessage); }, nullptr, &FMessage::metaClass,
    0);

NMessage::NMessage (const char8* id, const CmObject* payload)
: FMessage (id), payload (payload ? payload->clone () : nullptr)
{
}

NMessage::NMessage (const NMessage& other)
: FMessage (other), payload (other.payload ? other.payload->clone () : nullptr)
{
}

NMessage::~NMessage ()
{
	if (payload)
		payload->release ();
}
