// The root interfaces of the object model: FUnknown (interface query and
// reference count) and IDependent (told when a watched object changes).
#pragma once

#include "core/fuid.h"

/** Root of every interface. Operations keep this order: separately built
 * modules call them through the table.
 * Reference counting is thread-safe in every implementation of the
 * foundation; what else is, the implementing class says. */
class FUnknown
{
public:
	/** Asks for the interface with the given 16-byte ID. On success stores the
	 * interface pointer (with one added reference) and answers kResultOk;
	 * otherwise stores null and answers kNoInterface. */
	virtual tresult queryInterface (const TUID _iid, void** obj) = 0;
	/** Adds a reference; answers the count after the change. */
	virtual uint32 addRef () = 0;
	/** Drops a reference; answers the count after the change, 0 once the
	 * object is gone. */
	virtual uint32 release () = 0;

	static constexpr FUID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

protected:
	// Objects are destroyed through release (), never through an interface.
	~FUnknown () = default;
};

/** Something that can be told that an object it watches has changed. */
class IDependent : public FUnknown
{
public:
	/** Message codes of change notifications. Classes define further codes of
	 * their own (0, and codes above 1000); the foundation passes every code
	 * through unchanged. */
	enum ChangeMessage : int32
	{
		kChanged = 1,   ///< the general "something changed"
		kDestroyed = 2, ///< the object is going away; never followed by onChangeDone
	};

	/** The watched object changed. Runs on the thread that notified (immediate
	 * delivery) or on the thread that flushes deferred changes (normally the
	 * main thread). */
	virtual void update (FUnknown* changedUnknown, int32 message) = 0;

	static constexpr FUID iid{0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E};

protected:
	~IDependent () = default;
};
