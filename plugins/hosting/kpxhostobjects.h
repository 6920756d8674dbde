// The host objects handed to plug-ins: the host context (the host's name and
// the messages it makes), the message the two halves of a plug-in exchange,
// the typed attribute list a message carries and a state stream is given,
// and the stream wrapper through which a plug-in reads or writes its state
// with the file name and attributes of the file behind it.
//
// Threads: each object is used by one thread at a time (its caller's); none
// takes a lock. Messages that cross threads go through the connection proxy,
// which delivers them on the main thread.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"

#include "core/iptr.h"
#include "objects/cmobject.h"
#include "storage/fattributes.h"
#include "core/fvariant.h"

class FPath;

/** The process-wide host context: never counted, never deleted. The start-up
 * hook "KpxHostContext" (priority 0) adds it to the interface container that
 * every plug-in's initialize receives. Stateless: any thread. */
class KpxHostContext : public FObject, public Kpx::IHostApplication, public Kpx::IHostVersionPrivate
{
public:
	DECLARE_FCLASS (KpxHostContext, FObject)

	static KpxHostContext& instance ();

	/** Only IHostApplication and IHostVersionPrivate (not FUnknown). */
	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	/** The application's name, at most 127 characters. */
	tresult getName (Kpx::String128 name) override;
	/** A new message for the IMessage ID, else 1. */
	tresult createInstance (const TUID cid, const TUID iid, void** obj) override;
	int32 getVersion () override { return 6; }
};

/** A typed attribute set with the plug-in interface in front. */
class KpxAttributeList : public CmObject, public Kpx::IAttributeList
{
public:
	DECLARE_CMCLASS (KpxAttributeList, CmObject)

	KpxAttributeList () = default;
	KpxAttributeList (const KpxAttributeList& other);

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult setInt (const char8* id, int64 value) override;
	/** value 0 unless an integer is stored; nonzero when absent. */
	tresult getInt (const char8* id, int64& value) override;
	tresult setFloat (const char8* id, double value) override;
	tresult getFloat (const char8* id, double& value) override;
	tresult setString (const char8* id, const char16* text) override;
	/** 1 for no buffer; else 0 and the text (empty for another kind or an
	 * absent ID), at most sizeInBytes / 2 - 1 characters. */
	tresult getString (const char8* id, char16* text, uint32 sizeInBytes) override;
	tresult setBinary (const char8* id, const void* data, uint32 size) override;
	/** The list's own bytes; 1 when there are none. */
	tresult getBinary (const char8* id, const void*& data, uint32& size) override;

	/** Stores every named, copyable, non-object attribute of the set, in order. */
	void copyAttributesFrom (FAttributes& set);

	FAttributes& getSet () { return attributes; }

private:
	FAttributes attributes;
};

/** A message between the halves: its ID lives in its own attribute list
 * under "KpxMessageID". Registered under a class ID of its own. */
class KpxMessage : public CmObject, public Kpx::IMessage
{
public:
	DECLARE_CMCLASS (KpxMessage, CmObject)

	explicit KpxMessage (const char8* id = nullptr);
	KpxMessage (const KpxMessage& other);

	static constexpr FUID cid{0x6A4C2E18, 0x93B14F0D, 0xA7E25C61, 0x0F3B9D24};

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	const char8* getMessageID () override;
	/** A copy; null removes it. */
	void setMessageID (const char8* id) override;
	Kpx::IAttributeList* getAttributes () override { return &list; }

	static constexpr const char8* kIdAttribute = "KpxMessageID";

private:
	KpxAttributeList list;
};

/** A state stream with the path and attributes of the file behind it. */
class KpxStream : public CmObject, public IBStream, public Kpx::IStreamAttributes
{
public:
	DECLARE_ABSTRACT_CMCLASS (KpxStream, CmObject)

	/** Keeps a reference to each; with a path and attributes, stores the
	 * path's full text as "FilePathString". */
	KpxStream (IBStream* stream, FPath* path, Kpx::IAttributeList* attributes);
	~KpxStream () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult read (void* buffer, int32 count, int32* bytesRead) override;
	tresult write (const void* buffer, int32 count, int32* bytesWritten) override;
	tresult seek (int64 position, int32 mode, int64* result) override;
	tresult tell (int64* position) override;

	/** The file's name without folders and extension; 1 without a path. */
	tresult getFileName (Kpx::String128 name) override;
	Kpx::IAttributeList* getAttributes () override { return attributes.get (); }

private:
	IPtr<IBStream> stream;
	IPtr<FPath> path;
	IPtr<Kpx::IAttributeList> attributes;
};

/** Copies at most 127 characters and a zero into a 128-unit buffer. */
void copyText128 (Kpx::String128 target, const char16* text);
