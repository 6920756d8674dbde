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
	if (Kpx::IConnectionPoint* held = destination.load ())
		kpxGuard ([&] { held->release (); });
}

tresult KPX3ConnectionProxy::queryInterface (const TUID iid, void** obj)
{
	if (std::memcmp (iid, Kpx::IConnectionPoint::iid.toTUID (), 16) == 0)
	{
		addRef ();
		*obj = static_cast<Kpx::IConnectionPoint*> (this);
		return kResultOk;
	}
	Kpx::IConnectionPoint* target = destination.load (std::memory_order_acquire);
	if (forwardQueries && target)
	{
		tresult result = kNoInterface;
		if (kpxGuard ([&] { result = target->queryInterface (iid, obj); }) && result == kResultOk && *obj)
			return kResultOk;
		*obj = nullptr;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult KPX3ConnectionProxy::connect (Kpx::IConnectionPoint* other)
{
	if (!other)
		return kInvalidArgument;
	if (destination.load ())
		return kResultFalse;
	destination.store (other, std::memory_order_release);
	tresult result = kResultFalse;
	if (!source || !kpxGuard ([&] { result = source->connect (this); }))
		result = kResultFalse;
	if (result != kResultOk)
		destination.store (nullptr, std::memory_order_release);
	else
		kpxGuard ([&] { other->addRef (); });
	return result;
}

tresult KPX3ConnectionProxy::disconnect (Kpx::IConnectionPoint* other)
{
	if (!other || other != destination.load ())
		return kInvalidArgument;
	if (source)
		kpxGuard ([&] { source->disconnect (this); });
	Kpx::IConnectionPoint* old = destination.exchange (nullptr, std::memory_order_acq_rel);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	kpxGuard ([&] { old->release (); });
	return kResultOk;
}

tresult KPX3ConnectionProxy::notify (Kpx::IMessage* message)
{
	Kpx::IConnectionPoint* target = destination.load (std::memory_order_acquire);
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
	Kpx::IConnectionPoint* target = destination.load (std::memory_order_acquire);
	if (!target || !message || !message->hasId ("msg"))
		return 0;
	FUnknown* held = message->getObject ("msg");
	Kpx::IMessage* plugMessage = nullptr;
	if (held && held->queryInterface (Kpx::IMessage::iid, (void**)&plugMessage) == kResultOk && plugMessage)
	{
		kpxGuard ([&] { target->notify (plugMessage); });
		plugMessage->release ();
	}
	return 1;
}
