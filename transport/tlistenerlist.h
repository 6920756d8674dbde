// TListenerList: borrowed listeners walked in registration order under a
// recursive lock, safe against listeners that come and go during a walk.
#pragma once

#include "core/flock.h"
#include "objects/tarray.h"

/** A listener removed during a walk (from inside a call on the walking
 * thread, or by another thread once the walk is over) is skipped at once and
 * taken out of the array when the outermost walk ends, so a walk never
 * reaches a freed entry. Listeners added during a walk are called from the
 * next walk on. A listener added twice is called twice; removal takes the
 * first entry. The lock is recursive and held during the whole walk, so a
 * registration from another thread waits for it. */
template <class T> class TListenerList
{
public:
	TListenerList () = default;
	TListenerList (const TListenerList&) = delete;
	TListenerList& operator= (const TListenerList&) = delete;

	FLock& getLock () { return lock; }

	void add (T* listener)
	{
		FGuard hold (lock);
		entries.add (listener);
	}

	/** False when the listener is not in the list. */
	bool remove (T* listener)
	{
		FGuard hold (lock);
		for (int32 i = 0; i < entries.count (); i++)
		{
			if (entries.at (i) != listener || listener == nullptr)
				continue;
			if (depth > 0)
			{
				entries.at (i) = nullptr;
				compactPending = true;
			}
			else
				entries.removeAt (i);
			return true;
		}
		return false;
	}

	/** Calls function (listener) for every listener present when the walk
	 * starts and not removed meanwhile. */
	template <class Function> void forEach (Function function)
	{
		FGuard hold (lock);
		Walk walk (*this);
		const int32 n = entries.count ();
		for (int32 i = 0; i < n; i++)
			if (T* listener = entries.at (i))
				function (listener);
	}

	int32 count ()
	{
		FGuard hold (lock);
		int32 n = 0;
		for (int32 i = 0; i < entries.count (); i++)
			n += entries.at (i) != nullptr ? 1 : 0;
		return n;
	}

	/** Appends every listener of the other list. */
	void addAll (TListenerList& other)
	{
		other.forEach ([this] (T* listener) { add (listener); });
	}

private:
	struct Walk
	{
		explicit Walk (TListenerList& list) : list (list) { list.depth++; }
		~Walk ()
		{
			if (--list.depth == 0 && list.compactPending)
				list.compact ();
		}
		TListenerList& list;
	};

	void compact ()
	{
		compactPending = false;
		for (int32 i = entries.count () - 1; i >= 0; i--)
			if (entries.at (i) == nullptr)
				entries.removeAt (i);
	}

	FLock lock;
	TArray<T*> entries;
	int32 depth = 0;
	bool compactPending = false;
};
