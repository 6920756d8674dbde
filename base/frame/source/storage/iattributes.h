// The attribute-set interface that modules and plug-ins see: named, tagged
// values, queues of values under a name, and byte blocks.
#pragma once

#include "core/funknown.h"

struct FVariant;

/** Operations keep this order. Results: 0 success, 1 false (not found, not
 * stored). The attribute set itself is guarded by its owner. */
class IAttributes : public FUnknown
{
public:
	/** Stores the value under the name, replacing one of the same name. */
	virtual tresult setTyped (const char* name, const FVariant& value) = 0;
	/** Appends the value to the queue of values under the name. */
	virtual tresult queueTyped (const char* name, const FVariant& value) = 0;
	/** Stores a byte block, copied or (copy false) kept as the caller's pointer. */
	virtual tresult setBinary (const char* name, const void* data, int32 size, bool copy) = 0;
	/** Reads the value stored under the name. */
	virtual tresult getTyped (const char* name, FVariant& value) = 0;
	/** Takes the next value of the queue under the name; at its end answers 1
	 * and starts over. */
	virtual tresult unqueueTyped (const char* name, FVariant& value) = 0;
	/** The number of values queued under the name. */
	virtual int32 countQueue (const char* name) = 0;
	/** Restarts the queue under the name; 1 when there is none. */
	virtual tresult resetQueue (const char* name) = 0;
	/** Restarts every queue. */
	virtual tresult resetAllQueues () = 0;
	/** Copies size bytes of the block under the name; 1 when it holds fewer. */
	virtual tresult getBinary (const char* name, void* buffer, uint32 size) = 0;
	/** The size of the block under the name, 0 when there is none. */
	virtual int32 getBinarySize (const char* name) = 0;

	static constexpr FUID iid {0xFA1E32F9, 0xCA6D46F5, 0xA982F956, 0xB1191B58};

protected:
	~IAttributes () = default;
};

/** The interface the project's event objects and the attribute values ask
 * the objects they hold for; no object here answers it, so they go on
 * without. */
constexpr FUID kAttributeHolderIID{0xD45406B9, 0x3A2D4443, 0x9DAD9BA9, 0x85A1454B};

/** IAttributes with access to the entries by index. Operations keep this
 * order. */
class IAttributes2 : public IAttributes
{
public:
	/** The number of entries. */
	virtual int32 countAttributes () = 0;
	/** The name of the entry at the index; null when there is none. */
	virtual const char* getAttributeName (int32 index) = 0;

	static constexpr FUID iid {0x1382126A, 0xFECA4871, 0x97D52A45, 0xB042AE99};

protected:
	~IAttributes2 () = default;
};
