/*
 * Passes a value's change and edit notices on to a borrowed controller. Changes go straight to
 * parameterChanged, while edit messages first ask the controller for its edit interface; without a
 * controller nothing is forwarded.
 */
#include "values/uplugtarget.h"

#include "core/fmessage.h"
#include "values/uvalue.h"

// Not creatable and not registered: the record only names the class.
MetaClass UPlugTarget::metaClass ("UPlugTarget", nullptr, nullptr, nullptr, 0);

tresult UPlugTarget::queryInterface (const TUID _iid, void** obj)
{
	if (IMessageReceiver::iid.equals (_iid))
	{
		// The caller gets a counted reference, and the cast picks the base that matches the
		// requested interface.
		addRef ();
		*obj = static_cast<IMessageReceiver*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void UPlugTarget::updateFrom (CmObject* sender, int32 message)
{
	if (auto* value = FCast<UValue> (sender))
		if (controller)
			controller->parameterChanged (static_cast<IValue2*> (value), value->getTag ());
}

int32 UPlugTarget::handleMessage (FMessage* message)
{
	bool begin = message->hasId ("BeginEdit");
	if (!begin && !message->hasId ("EndEdit"))
		return 0;
	auto* value = FCast<UValue> (message->getCmObject ("Value"));
	IPlugEditController* editing = nullptr;
	if (value && controller &&
	    controller->queryInterface (IPlugEditController::iid.toTUID (), reinterpret_cast<void**> (&editing)) == kResultOk &&
	    editing)
	{
		if (begin)
			editing->beginEdit (static_cast<IValue2*> (value));
		else
			editing->endEdit (static_cast<IValue2*> (value));
		// queryInterface handed out a reference, which is held just for this one call.
		editing->release ();
	}
	// An edit message counts as handled even when nobody could take it.
	return 1;
}

int32 UPlugTarget::receiveMessage (IMessage* message)
{
	return message && message->hasId ("IsPlugTarget") ? 1 : 0;
}
