// The lifecycle every interface object of the plug-in shares. A new one is
// made for every query: it starts at count 1, holds one reference to the
// plug-in object per reference of its own and one more while it is alive,
// and counts towards the library's live objects. Counts change atomically.
#pragma once

#include "xtras/parslow/xtra.h"

#include <new>

namespace parslow {

/** Adds delta to the library's count of live objects. */
void countLiveObject (int32_t delta);

template <class Base, class Derived>
class InterfaceObject : public Base
{
public:
	explicit InterfaceObject (ParslowXtra* xtra) : xtra (xtra)
	{
		xtra->addRef ();
		xtra->addRef ();
		countLiveObject (1);
	}

	moa::MoaError queryInterface (const moa::MoaID* iid, void** out) override { return xtra->queryInterface (iid, out); }
	uint32_t addRef () override
	{
		xtra->addRef ();
		return static_cast<uint32_t> (count.fetch_add (1) + 1);
	}
	uint32_t release () override
	{
		ParslowXtra* owner = xtra;
		int32_t left = count.fetch_sub (1) - 1;
		if (left == 0)
		{
			moa::IMoaMemory* memory = owner->memory;
			auto* self = static_cast<Derived*> (this);
			self->end ();
			self->~Derived ();
			memory->free (self);
			countLiveObject (-1);
			owner->release ();
		}
		owner->release ();
		return static_cast<uint32_t> (left);
	}

	/** What the object gives up at its end (each class has its own). */
	void end () {}

	/** A new object in the host's memory, its init step run; null and the code on failure. */
	template <class... Args>
	static moa::MoaError make (ParslowXtra* xtra, Derived** out, Args&&... args)
	{
		*out = nullptr;
		void* block = xtra->memory->allocate (sizeof (Derived));
		if (!block)
			return moa::kErrOutOfMem;
		auto* made = new (block) Derived (xtra);
		moa::MoaError err = made->init (static_cast<Args&&> (args)...);
		if (err != moa::kNoErr)
		{
			made->release ();
			return err;
		}
		*out = made;
		return moa::kNoErr;
	}

protected:
	ParslowXtra* xtra;
	std::atomic<int32_t> count {1};
};

} // namespace parslow
