/*
 * Keeps one channel's samples behind two interfaces. The constructor used decides who owns the
 * memory: the first allocates and clears it, the other two store the caller's pointer, and the
 * destructor goes by the owned flag set there.
 */
#include "engine/devicelayer/tiroxpin.h"

#include "core/alignedalloc.h"
#include "core/classfactory.h"

#include <algorithm>
#include <cstring>

namespace Tirox {

MetaClass BufferPin::metaClass ("Tirox::BufferPin", nullptr, nullptr, nullptr, 0);

BufferPin::BufferPin (const char8* name, const char16* displayName, int32 channelIndex, int32 capacity)
: name (name), displayName (displayName), capacity (std::max (capacity, 1)), channel (channelIndex), owned (true)
{
	// Sized from the clamped member, not the parameter of the same name: a capacity of 0 becomes
	// one frame.
	const auto bytes = static_cast<int32> (this->capacity * sizeof (float));
	buffer = static_cast<float*> (alignedAlloc (bytes, 64));
	std::memset (buffer, 0, bytes);
}

BufferPin::BufferPin (const char8* name, float* borrowed)
: name (name), displayName (name), buffer (borrowed), capacity (0), channel (-1), owned (false)
{
}

BufferPin::BufferPin (const char8* name, const char16* displayName, int32 channelIndex, float* borrowed, int32 capacity)
: name (name), displayName (displayName), buffer (borrowed), capacity (capacity), channel (channelIndex), owned (false)
{
}

BufferPin::~BufferPin ()
{
	if (owned)
		alignedFree (buffer);
}

tresult BufferPin::queryInterface (const TUID iid, void** obj)
{
	if (IPin::iid.equals (iid))
	{
		// Both interfaces and the object share one reference count; the cast picks the matching
		// base pointer.
		FObject::addRef ();
		*obj = static_cast<IPin*> (this);
		return kResultOk;
	}
	if (IPinChannel::iid.equals (iid))
	{
		FObject::addRef ();
		*obj = static_cast<IPinChannel*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

} // namespace Tirox
