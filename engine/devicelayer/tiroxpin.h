// The device layer's pins: one channel of a device with a block buffer of its
// own (allocated for a capacity of frames, cleared) or a caller's buffer (the
// test driver's, a test's). The drivers copy from and into these buffers;
// the engine's device buses read and write them through the ports.
#pragma once

#include "engine/devicelayer/tirox.h"

#include "core/fobject.h"
#include "core/fstring.h"

#include <atomic>

namespace Tirox {

class BufferPin : public FObject, public IPin, public IPinChannel
{
public:
	DECLARE_FCLASS (BufferPin, FObject)

	/** A buffer of its own for capacity frames (at least 1), 64-byte
	 * aligned and cleared. */
	BufferPin (const char8* name, const char16* displayName, int32 channelIndex, int32 capacity);
	/** The caller's buffer, which must outlive the pin; display name = name. */
	BufferPin (const char8* name, float* borrowed);
	/** The caller's buffer of capacity frames (a driver's slab of pin
	 * buffers), which must outlive the pin. */
	BufferPin (const char8* name, const char16* displayName, int32 channelIndex, float* borrowed, int32 capacity);
	~BufferPin () override;
	BufferPin (const BufferPin&) = delete;
	BufferPin& operator= (const BufferPin&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IPin
	void setActive (bool on) override { active.store (on, std::memory_order_relaxed); }
	float* getBuffer () override { return buffer; }
	const char8* getName () override { return name.text8 (); }
	const char16* getDisplayName () override { return displayName.text16 (); }
	// IPinChannel
	int32 getChannelIndex () override { return channel; }

	/** Any thread. */
	bool isActive () const { return active.load (std::memory_order_relaxed); }
	int32 getCapacity () const { return capacity; }

private:
	String name;
	String displayName;
	float* buffer;
	int32 capacity;
	int32 channel;
	bool owned;
	std::atomic<bool> active {false};
};

} // namespace Tirox
