// What generic code asks of slots and slot folders (racks): the slot
// filters and queries of the channel strips, the meters. The engine's slot
// folders and slots answer them.
#pragma once

#include "core/funknown.h"
#include "core/fuid.h"

/** What every slot answers generic code (the slot filters, the meters). */
class ISlot : public FUnknown
{
public:
	/** A plug-in slot holds a device, a send slot is on. */
	virtual bool isAssigned () = 0;
	/** The slot sits before the fader (a plug-in slot asks its folder). */
	virtual bool isPreFader (FUnknown* folder) = 0;

	static constexpr FUID iid{0x7E21C3A9, 0x54D84B60, 0x9F1A0C7B, 0x2D86E45F};

protected:
	~ISlot () = default;
};

/** What generic code asks a rack. */
class ISlotFolder : public FUnknown
{
public:
	virtual const char8* getKindName () = 0;
	virtual const char8* getMediaType () = 0;
	virtual bool isPreFaderSlot (FUnknown* slot) = 0;
	virtual int32 countSlots () = 0;
	/** The slot's interface with a reference for the caller; null. */
	virtual ISlot* getSlotInterface (int32 index) = 0;

	static constexpr FUID iid{0x19C4B7E2, 0x8A0D4F35, 0xB62E7D10, 0xC3F9A584};

protected:
	~ISlotFolder () = default;
};
