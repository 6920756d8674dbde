// The message interfaces: IMessage and IMessage2, the face of FMessage that
// components see, and IMessageReceiver, the entry of receivers that are not
// archivable objects.
#pragma once

#include "core/funknown.h"

/** A text ID plus named, typed attributes. Results are 0 done, 1 not found or
 * not stored, unless said otherwise. Operations keep this order. No lock: one
 * thread at a time (reading a text may convert it in place). */
class IMessage : public FUnknown
{
public:
	/** True when the ID equals the text (case-sensitive; null reads as empty). */
	virtual bool hasId (const char8* id) = 0;
	virtual const char8* getId () = 0;
	virtual tresult setId (const char8* id) = 0;
	virtual tresult setInt (const char8* name, int64 value) = 0;
	/** Writes the value (0 when absent or unreadable); 0 when an attribute of
	 * that name exists, 1 when not. */
	virtual tresult getInt (const char8* name, int64& value) = 0;
	virtual tresult setFloat (const char8* name, double value) = 0;
	/** As getInt. */
	virtual tresult getFloat (const char8* name, double& value) = 0;
	/** Stores a copy of the text. */
	virtual tresult setString8 (const char8* name, const char8* text) = 0;
	/** The text in 8-bit form, or null. */
	virtual const char8* getString8 (const char8* name) = 0;
	/** Stores the object with a reference added; null removes the attribute. */
	virtual tresult setObject (const char8* name, FUnknown* object) = 0;
	/** The stored object, no reference added; null when none. */
	virtual FUnknown* getObject (const char8* name) = 0;

	static constexpr FUID iid{0x9B3554AA, 0x04E94449, 0x9034D05B, 0x61F454F0};

protected:
	~IMessage () = default;
};

/** IMessage with 16-bit texts. Operations keep this order. */
class IMessage2 : public IMessage
{
public:
	/** Stores a copy of the text. */
	virtual tresult setString16 (const char8* name, const char16* text) = 0;
	/** The text in 16-bit form, or null. */
	virtual const char16* getString16 (const char8* name) = 0;
	/** The same as setString16. */
	virtual tresult setText (const char8* name, const char16* text) = 0;
	/** The same as getString16. */
	virtual const char16* getText (const char8* name) = 0;

	static constexpr FUID iid{0xBA8586DE, 0xFC4A4737, 0x9BAD0542, 0xC8E6B953};

protected:
	~IMessage2 () = default;
};

/** Takes messages for an object that is not an archivable object (or that
 * wants them through an interface). Called on the delivering thread. */
class IMessageReceiver : public FUnknown
{
public:
	/** 1 handled, 0 not handled, -1 recognised but failed. The message may
	 * live on the caller's stack: keep a reference only after addRef. */
	virtual int32 receiveMessage (IMessage* message) = 0;

	static constexpr FUID iid{0x47082185, 0x6D5D4217, 0x928DE11D, 0xB0418A03};

protected:
	~IMessageReceiver () = default;
};

/** The process-wide messenger as components see it. Operations keep this
 * order. Any thread. */
class IMessenger : public FUnknown
{
public:
	/** Posts a message object for the target (no delay, no unique check),
	 * taking over the caller's reference: kResultOk. An object that is no
	 * FMessage is ignored and stays the caller's: kInvalidArgument. */
	virtual tresult post (FUnknown* target, FUnknown* message) = 0;
	/** Withdraws the target's waiting messages; only those with the message's
	 * ID when message is an FMessage. kResultOk. */
	virtual tresult cancel (FUnknown* target, FUnknown* message) = 0;
	/** kResultOk when a message waits for the target, else kResultFalse. */
	virtual tresult hasPendingFor (FUnknown* target) = 0;

	static constexpr FUID iid{0xC3BB1A7E, 0x4A0042AB, 0x95143F8E, 0x6042499D};

protected:
	~IMessenger () = default;
};
