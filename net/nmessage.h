// NMessage: a framework message that carries one object beside its
// attributes, kept as a clone of its own. It stays inside this process:
// network messages carry values only, so the messenger refuses to send an
// NMessage whose payload is set. Never on the audio thread (allocates).
#pragma once

#include "core/fmessage.h"

class NMessage : public FMessage
{
public:
	DECLARE_CMCLASS (NMessage, FMessage)

	/** The ID (null: empty) and a clone of the payload (null: none). */
	explicit NMessage (const char8* id = nullptr, const CmObject* payload = nullptr);
	/** Copies the message and holds a clone of the other's payload. */
	NMessage (const NMessage& other);
	~NMessage () override;

	/** The payload, or null; no reference added. */
	CmObject* getPayload () const { return payload; }

private:
	CmObject* payload = nullptr;
};
