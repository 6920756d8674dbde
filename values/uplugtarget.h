// UPlugTarget: the target a value gets when it is bound to an outside
// controller (the editor controller of a hosted plug-in) that only knows the
// value interfaces. It turns the value's notifications and edit messages into
// calls on the controller and answers "IsPlugTarget" with yes.
#pragma once

#include "core/imessage.h"
#include "objects/cmobject.h"

class IPlugController;

class UPlugTarget : public CmObject, public IMessageReceiver
{
public:
	DECLARE_CMCLASS (UPlugTarget, CmObject)

	/** The controller is borrowed: whoever bound the value keeps it alive
	 * until the value is rebound or destroyed. */
	explicit UPlugTarget (IPlugController* controller = nullptr) : controller (controller) {}
	UPlugTarget (const UPlugTarget& other) : CmObject (other), IMessageReceiver (), controller (other.controller) {}

	//--- FUnknown, for both faces: answers IMessageReceiver.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** A value's change (its notifyTarget): the controller's parameterChanged with
	 * the value and its tag; other senders are ignored. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "BeginEdit" and "EndEdit" (attribute "Value") go to the controller's
	 * edit interface when it has one; both answer 1, anything else 0. */
	int32 handleMessage (FMessage* message) override;
	/** 1 for "IsPlugTarget", else 0. */
	int32 receiveMessage (IMessage* message) override;

	IPlugController* getController () const { return controller; }

private:
	IPlugController* controller;
};
