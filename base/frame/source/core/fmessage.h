// FMessage: the one message object of the system, a text ID plus named, typed
// attributes. Sent directly through CmObject::handleMessage, posted through
// the messenger (core/fmessenger.h), seen by components as IMessage2.
#pragma once

#include "components/fattributevalue.h"
#include "core/imessage.h"

/** A message: the ID (kept as 8-bit text) and a name-sorted attribute list,
 * created on the first attribute. The creator holds the first reference;
 * posting hands it to the messenger.
 *
 * No lock: it is built by one thread and then handed over. Getters of texts
 * may convert a value in place, so even reading is for one thread at a time.
 * Allocates: never on the audio thread. */
class FMessage : public CmObject, public IMessage2
{
public:
	DECLARE_CMCLASS (FMessage, CmObject)

	/** The ID copied from the text (null: empty). */
	explicit FMessage (const char8* id = nullptr);
	/** Copies the ID and every attribute not marked kNotCopied (owned
	 * objects cloned, shared ones shared again). */
	FMessage (const FMessage& other);
	FMessage& operator= (const FMessage&) = delete;

	// FUnknown, for both faces: the object is counted once.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IMessage
	bool hasId (const char8* id) override;
	const char8* getId () override { return id.text8 (); }
	tresult setId (const char8* id) override;
	tresult setInt (const char8* name, int64 value) override;
	tresult getInt (const char8* name, int64& value) override;
	tresult setFloat (const char8* name, double value) override;
	tresult getFloat (const char8* name, double& value) override;
	tresult setString8 (const char8* name, const char8* text) override;
	const char8* getString8 (const char8* name) override;
	/** Kept as an interface with a reference added. */
	tresult setObject (const char8* name, FUnknown* object) override;
	/** An interface or CmObject value, no reference added. */
	FUnknown* getObject (const char8* name) override;

	// IMessage2
	tresult setString16 (const char8* name, const char16* text) override;
	const char16* getString16 (const char8* name) override;
	tresult setText (const char8* name, const char16* text) override { return setString16 (name, text); }
	const char16* getText (const char8* name) override { return getString16 (name); }

	/** The integer of an integer value, else the first integer in its text;
	 * 0 when absent or unreadable. Doubles are not converted. */
	int64 getInt (const char8* name);
	/** The double of a float value, else the first number in its text (a comma
	 * read as a full stop); 0 when absent or unreadable. Integers are not
	 * converted. */
	double getFloat (const char8* name);
	/** owned: the message takes over the caller's reference (and a copy of the
	 * message holds a clone); otherwise the object is borrowed. Null removes
	 * the attribute. True. */
	bool setObject (const char8* name, CmObject* object, bool owned);
	/** A CmObject value, or an interface value whose object is a CmObject; of
	 * the class (with bases) when className is given. No reference added. */
	CmObject* getCmObject (const char8* name, const char8* className = nullptr);
	/** An untyped pointer, never owned and never archived. True. */
	bool setPointer (const char8* name, void* pointer);
	/** The pointer of a pointer value; null for any other value. */
	void* getPointer (const char8* name);
	bool hasAttribute (const char8* name) const { return attributes.hasAttribute (name); }
	/** Removes the attribute, releasing what it owns; true when there was one. */
	bool removeAttribute (const char8* name) { return attributes.removeAttribute (name); }

	/** The attribute list, sorted by name. */
	FStringIDAttributeList& getAttributes () { return attributes; }

	/** The ID as an archive string, an int32 count, then every attribute not
	 * marked kNotInAttributes and holding no pointer. True when all was
	 * written. */
	bool store (FArchive& archive) override;
	/** Reads the ID and, for a positive count, replaces the attributes. An
	 * attribute that cannot be read (unknown class inside) is skipped; a
	 * stream failure or a malformed value stops loading and fails. */
	bool load (FArchive& archive) override;

	/** Registered creators answer this face. */
	IMessage2* asInterface () { return this; }
	/** The FMessage behind a message interface or object; null when the
	 * object is no FMessage. No reference added. */
	static FMessage* fromUnknown (FUnknown* unknown);

private:
	FString id;
	FStringIDAttributeList attributes;
};
