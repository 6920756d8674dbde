/*
 * Holds a bus as a list of pins and a list of child descriptors, both owning their entries by
 * reference count. Setting an arrangement rebuilds the pins and drops the attached objects and
 * children, so it has to come before objects are attached or children added. The interface exposes
 * only the pins; code that needs the children gets back to the object through fromUnknown.
 */
#include "engine/bus/kpxbusdescriptor.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"

namespace Kpx {

// The cast to FObject picks one path to FUnknown, which this class also reaches through
// IBusDescriptor2; a direct conversion would be ambiguous.
MetaClass BusDescriptor::metaClass (
    "Kpx::BusDescriptor", [] () -> FUnknown* { return static_cast<FObject*> (new BusDescriptor); }, nullptr,
    &CmObject::metaClass, 0);
MetaClass BusDescriptor::Pin::metaClass (
    "Kpx::BusDescriptor::Pin", [] () -> FUnknown* { return new Pin; }, nullptr, &CmObject::metaClass, 0);

// Pins and children are cloned, so changing the copy's structure leaves the source alone, while
// each cloned pin refers to the same attached object.
BusDescriptor::BusDescriptor (const BusDescriptor& other) : CmObject (other), IBusDescriptor2 (), busId (other.busId)
{
	for (const IPtr<Pin>& pin : other.pins)
		pins.push_back (adoptPtr (pin->clone ()));
	for (const IPtr<BusDescriptor>& child : other.children)
		children.push_back (adoptPtr (child->clone ()));
}

tresult BusDescriptor::queryInterface (const TUID iid, void** obj)
{
	// One pointer serves both IDs, because IBusDescriptor2 derives from IBusDescriptor and adds no
	// methods.
	if (IBusDescriptor::iid.equals (iid) || IBusDescriptor2::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IBusDescriptor2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult BusDescriptor::setArrangement (uint64 speakerMask)
{
	clear ();
	// Mask 0x5 gives two pins, speakers 1 and 4, in that order. The 1 is widened to 64 bits before
	// the shift so that the upper speakers are reached.
	for (int32 bit = 0; bit < 64; bit++)
		if (speakerMask & (uint64 (1) << bit))
			pins.push_back (adoptPtr (new Pin (uint64 (1) << bit)));
	return kResultOk;
}

uint64 BusDescriptor::pinSpeaker (int32 index)
{
	return index >= 0 && index < pinCount () ? pins[index]->speaker : 0;
}

tresult BusDescriptor::setPinObject (int32 index, FUnknown* object)
{
	if (index < 0 || index >= pinCount ())
		return kInvalidArgument;
	// The new reference is taken before the old one goes, so attaching the
	// object a pin already holds keeps it alive.
	pins[index]->object = IPtr<FUnknown>::share (object);
	return kResultOk;
}

FUnknown* BusDescriptor::pinObject (int32 index)
{
	return index >= 0 && index < pinCount () ? pins[index]->object.get () : nullptr;
}

tresult BusDescriptor::clear ()
{
	pins.clear ();
	children.clear ();
	return kResultOk;
}

IBusDescriptor2* BusDescriptor::childAt (int32 index) const
{
	BusDescriptor* child = getChild (index);
	return child ? static_cast<IBusDescriptor2*> (child) : nullptr;
}

BusDescriptor* BusDescriptor::getChild (int32 index) const
{
	return index >= 0 && index < childCount () ? children[index].get () : nullptr;
}

void BusDescriptor::addChild (BusDescriptor* descriptor)
{
	if (descriptor)
		children.push_back (IPtr<BusDescriptor>::adopt (descriptor));
}

bool BusDescriptor::attachBySpeaker (const ASpeakerArrangement& speaker, FUnknown* object)
{
	const uint64 mask = speaker.getSpeakerMask ();
	// Compares whole masks, so an arrangement of several speakers matches no single-bit pin and
	// the result is false.
	for (int32 i = 0; i < pinCount (); i++)
		if (pins[i]->speaker == mask)
			return setPinObject (i, object) == kResultOk;
	return false;
}

void BusDescriptor::getArrangement (ASpeakerArrangement& arrangement) const
{
	uint64 mask = 0;
	for (const IPtr<Pin>& pin : pins)
		mask |= pin->speaker;
	arrangement.setSpeakerMask (mask);
}

void BusDescriptor::setArrangementFrom (const ASpeakerArrangement& arrangement)
{
	setArrangement (arrangement.getSpeakerMask ());
}

BusDescriptor* BusDescriptor::fromUnknown (FUnknown* unknown)
{
	FObject* object = nullptr;
	// The pointer may address either base of the object, so it is resolved through queryInterface
	// before the class is checked.
	if (!unknown || unknown->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)) != kResultOk ||
	    !object)
		return nullptr;
	auto* descriptor = FCast<BusDescriptor> (object);
	object->release (); // the caller's reference keeps it
	return descriptor;
}

} // namespace Kpx
