/*
 * Makes the panner device through the class registry and answers it with its interface; every
 * failure leaves face null, and a device without the interface is released.
 */
#include "mixer/ikpxchannelpanner.h"

#include "core/classfactory.h"

FObject* makeKpxChannelPanner (IKpxChannelPanner*& face)
{
	face = nullptr;
	FObject* made = ClassFactory::instance ()->createObject (kKpxChannelPannerClass);
	if (!made)
		return nullptr;
	void* found = nullptr;
	if (made->queryInterface (IKpxChannelPanner::iid, &found) != kResultOk || !found)
	{
		made->release ();
		return nullptr;
	}
	face = static_cast<IKpxChannelPanner*> (found);
	face->release (); // the device's own reference holds it
	return made;
}
