// Counting pointer for reference-counted objects (anything with addRef and
// release). Ownership is explicit: adopt takes over a reference the caller
// already owns (a new object, a queried interface); share adds one.
#pragma once

#include <cstddef>
#include <utility>

template <class T> class IPtr
{
public:
	IPtr () = default;
	IPtr (std::nullptr_t) {}

	/** Takes over the caller's reference; does not add one. */
	[[nodiscard]] static IPtr adopt (T* object)
	{
		IPtr result;
		result.ptr = object;
		return result;
	}
	/** Adds a reference of its own. */
	[[nodiscard]] static IPtr share (T* object)
	{
		IPtr result;
		result.ptr = object;
		if (object)
			object->addRef ();
		return result;
	}

	IPtr (const IPtr& other) : ptr (other.ptr)
	{
		if (ptr)
			ptr->addRef ();
	}
	IPtr (IPtr&& other) noexcept : ptr (other.ptr) { other.ptr = nullptr; }
	template <class U> IPtr (const IPtr<U>& other) : ptr (other.get ())
	{
		if (ptr)
			ptr->addRef ();
	}
	template <class U> IPtr (IPtr<U>&& other) noexcept : ptr (other.detach ()) {}
	~IPtr ()
	{
		if (ptr)
			ptr->release ();
	}

	IPtr& operator= (IPtr other) noexcept
	{
		std::swap (ptr, other.ptr);
		return *this;
	}

	T* get () const { return ptr; }
	T* operator->() const { return ptr; }
	T& operator* () const { return *ptr; }
	explicit operator bool () const { return ptr != nullptr; }

	/** Gives up the reference without releasing it; the caller owns it now. */
	[[nodiscard]] T* detach ()
	{
		T* result = ptr;
		ptr = nullptr;
		return result;
	}
	/** Releases the reference held, if any. */
	void reset ()
	{
		if (ptr)
			std::exchange (ptr, nullptr)->release ();
	}

	friend bool operator== (const IPtr& a, const IPtr& b) { return a.ptr == b.ptr; }
	friend bool operator== (const IPtr& a, const T* b) { return a.ptr == b; }

private:
	T* ptr = nullptr;
};

/** IPtr that takes over the caller's reference: auto p = adoptPtr (new X). */
template <class T> [[nodiscard]] IPtr<T> adoptPtr (T* object)
{
	return IPtr<T>::adopt (object);
}

/** IPtr that adds a reference of its own. */
template <class T> [[nodiscard]] IPtr<T> sharePtr (T* object)
{
	return IPtr<T>::share (object);
}
