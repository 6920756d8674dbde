// InterfaceContainer: the one context object handed to plug-in factories and
// services. It answers an interface query by asking the objects registered
// with it, in the order they were added, so a plug-in reaches every host
// interface (host application, host classes, plug-in hosting context)
// through one pointer.
#pragma once

#include "core/flock.h"
#include "core/funknown.h"

#include <vector>

/** Not counted: addRef and release answer 1. Any thread: adding, removing
 * and queries are serialised by a recursive lock, and the registered objects
 * are asked with the lock held. */
class InterfaceContainer : public FUnknown
{
public:
	/** The container of the process, made on first use and kept for the life
	 * of the process. */
	static InterfaceContainer& instance ();

	InterfaceContainer () = default;
	InterfaceContainer (const InterfaceContainer&) = delete;
	InterfaceContainer& operator= (const InterfaceContainer&) = delete;
	virtual ~InterfaceContainer () = default;

	/** Appends the object (borrowed: it removes itself before it goes). */
	void add (FUnknown* object);
	/** Removes the first entry that is this very object; nothing when absent. */
	void remove (FUnknown* object);
	int32 count () const;

	/** The first registered object's answer (result 0); -1 and null when none answers. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

private:
	mutable FLock lock;
	std::vector<FUnknown*> objects;
};
