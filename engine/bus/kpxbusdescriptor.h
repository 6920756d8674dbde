// Bus descriptors: one audio bus as an exchangeable, passive object: one pin
// per speaker (ascending by the speaker's bit in the 64-bit speaker mask),
// an object attached to each pin (the port the channel is connected to), a
// bus ID and descriptors of child buses. The engine fills one from a device
// bus and applies one to a device bus; the mixer's bus set-up builds them
// from stored settings. Neither side needs the other's classes.
//
// Main thread only.
#pragma once

#include "objects/cmobject.h"

#include "core/iptr.h"

#include <vector>

class ASpeakerArrangement;

namespace Kpx {

/** A bus as pins with a speaker bit and an attached object each. */
class IBusDescriptor : public FUnknown
{
public:
	/** Removes all pins and children, then appends a pin with no object for
	 * every set bit, lowest first. 0. */
	virtual tresult setArrangement (uint64 speakerMask) = 0;
	virtual int32 pinCount () = 0;
	/** The pin's speaker bit; 0 out of range. */
	virtual uint64 pinSpeaker (int32 index) = 0;
	/** Attaches the object (a reference is added; the previous one released).
	 * 2 (kInvalidArgument) out of range, else 0. */
	virtual tresult setPinObject (int32 index, FUnknown* object) = 0;
	/** The pin's object (no reference added); null out of range. */
	virtual FUnknown* pinObject (int32 index) = 0;
	/** Removes all pins and children. 0. */
	virtual tresult clear () = 0;

	static constexpr FUID iid{0x7C2E19A4, 0x5B3D4F60, 0x8E71A2C9, 0x0D4F6B35};

protected:
	~IBusDescriptor () = default;
};

/** The descriptor interface the engine and the mixer exchange. */
class IBusDescriptor2 : public IBusDescriptor
{
public:
	static constexpr FUID iid{0x1F86D3B7, 0xA24C4E19, 0x93B5C07E, 0x6A2D8F41};

protected:
	~IBusDescriptor2 () = default;
};

class BusDescriptor : public CmObject, public IBusDescriptor2
{
public:
	static constexpr const char* kFClassName = "Kpx::BusDescriptor";
	static MetaClass metaClass;
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return FObject::classNameEquals (name, kFClassName) || (recursive && CmObject::isTypeOf (name, true));
	}
	const MetaClass* getClassInfo () const override { return &metaClass; }

	/** One speaker of the bus and the object attached to it. */
	class Pin : public CmObject
	{
	public:
		static constexpr const char* kFClassName = "Kpx::BusDescriptor::Pin";
		static MetaClass metaClass;
		const char* getClassName () const override { return kFClassName; }
		bool isTypeOf (const char* name, bool recursive = true) const override
		{
			return FObject::classNameEquals (name, kFClassName) || (recursive && CmObject::isTypeOf (name, true));
		}
		const MetaClass* getClassInfo () const override { return &metaClass; }
		Pin* clone () const override { return new Pin (*this); }

		explicit Pin (uint64 speaker = 0) : speaker (speaker) {}
		Pin (const Pin& other) = default;

		uint64 speaker;
		IPtr<FUnknown> object;
	};

	BusDescriptor () = default;
	/** Copies the pins (sharing their objects) and the children. */
	BusDescriptor (const BusDescriptor& other);
	BusDescriptor* clone () const override { return new BusDescriptor (*this); }

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	// IBusDescriptor
	tresult setArrangement (uint64 speakerMask) override;
	int32 pinCount () override { return static_cast<int32> (pins.size ()); }
	uint64 pinSpeaker (int32 index) override;
	tresult setPinObject (int32 index, FUnknown* object) override;
	FUnknown* pinObject (int32 index) override;
	tresult clear () override;

	int32 childCount () const { return static_cast<int32> (children.size ()); }
	/** The child's interface (no reference added); null out of range. */
	IBusDescriptor2* childAt (int32 index) const;
	BusDescriptor* getChild (int32 index) const;
	/** Appends a child; the list takes over the caller's reference. */
	void addChild (BusDescriptor* descriptor);

	/** Attaches the object to the first pin whose speaker bit is the mask of
	 * the one-speaker arrangement; false when no pin has it. */
	bool attachBySpeaker (const ASpeakerArrangement& speaker, FUnknown* object);
	/** The OR of the pins' speaker bits as an arrangement. */
	void getArrangement (ASpeakerArrangement& arrangement) const;
	/** setArrangement with the arrangement's speaker mask. */
	void setArrangementFrom (const ASpeakerArrangement& arrangement);

	/** The bus's ID as its producer sets it; 0 in a new descriptor. */
	int32 busId = 0;

	/** The descriptor object behind an interface pointer; null when none. */
	static BusDescriptor* fromUnknown (FUnknown* unknown);

private:
	std::vector<IPtr<Pin>> pins;
	std::vector<IPtr<BusDescriptor>> children;
};

} // namespace Kpx
