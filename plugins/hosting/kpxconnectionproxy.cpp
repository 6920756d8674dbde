#include "plugins/hosting/kpxconnectionproxy.h"

#include "plugins/sdk/kpxclass.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "plugins/hosting/kpxguard.h"
#include "ui/app/ucontroller.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (KPX3ConnectionProxy, &CmObject::metaClass, 1);

namespace {

bool onMainThread ()
{
	UController* controller = UController::instance ();
	return !controller || controller->isMainThread ();
}

} // namespace

KPX3ConnectionProxy::KPX3ConnectionProxy (Kpx::IConnectionPoint* source, bool forwardQueries)
: source (source), forwardQueries (forwardQueries)
{
}

KPX3ConnectionProxy::~KPX3ConnectionProxy ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (destination)
		destination->release ();
}

tresult KPX3ConnectionProxy::queryInterface (const TUID iid, void** obj)
{
	if (std::memcmp (iid, Kpx::IConnectionPoint::iid.toTUID (), 16) == 0)
	{
		addRef ();
		*obj = static_cast<Kpx::IConnectionPoint*> (this);
		return kResultOk;
	}
	if (forwardQueries && destination)
	{
		tresult result = kNoInterface;
		if (kpxGuard ([&] { result = destination->queryInterface (iid, obj); }) && result == kResultOk && *obj)
			return kResultOk;
		*obj = nullptr;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult KPX3ConnectionProxy::connect (Kpx::IConnectionPoint* other)
{
	if (!other)
		return kInvalidArgument;
	if (destination)
		return kResultFalse;
	destination = other;
	tresult result = kResultFalse;
	if (!source || !kpxGuard ([&] { result = source->connect (this); }))
		result = kResultFalse;
	if (result != kResultOk)
		destination = nullptr;
	else
		destination->addRef ();
	return result;
}

tresult KPX3ConnectionProxy::disconnect (Kpx::IConnectionPoint* other)
{
	if (!other || other != destination)
		return kInvalidArgument;
	if (source)
		kpxGuard ([&] { source->disconnect (this); });
	Kpx::IConnectionPoint* old = destination;
	destination = nullptr;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	kpxGuard ([&] { old->release (); });
	return kResultOk;
}

tresult KPX3ConnectionProxy::notify (Kpx::IMessage* message)
{
	Kpx::IConnectionPoint* target = destination;
	if (!target)
		return kResultFalse;
	if (onMainThread ())
	{
		tresult result = kResultFalse;
		if (!kpxGuard ([&] { result = target->notify (message); }))
			return kResultFalse;
		return result;
	}
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || !message)
		return kResultFalse;
	auto* envelope = new FMessage ("msg");
	envelope->setObject ("msg", message); // holds a reference until delivered or dropped
	messenger->post (static_cast<CmObject*> (this), envelope, false, 0);
	return kResultOk;
}

int32 KPX3ConnectionProxy::handleMessage (FMessage* message)
{
	if (!destination || !message || !message->hasId ("msg"))
		return 0;
	FUnknown* held = message->getObject ("msg");
	Kpx::IMessage* plugMessage = nullptr;
	if (held && held->queryInterface (Kpx::IMessage::iid, (void**)&plugMessage) == kResultOk && plugMessage)
	{
		Kpx::IConnectionPoint* target = destination;
		kpxGuard ([&] { target->notify (plugMessage); });
		plugMessage->release ();
	}
	return 1;
}
