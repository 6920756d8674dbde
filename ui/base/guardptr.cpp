/*
 * Each guard owns one observer for its whole life, and setObject moves it between targets. A
 * target's destruction message comes back through the observer to targetDestroyed, which unhooks
 * it and clears the pointer.
 */
#include "ui/base/guardptr.h"

#include "core/updatehandler.h"
#include "values/valueflags.h"

MetaClass CmObjectObserverBase::metaClass ("CmObjectObserverBase", nullptr, nullptr, nullptr, 0);
MetaClass CmObjectUpdateObserver::metaClass ("CmObjectUpdateObserver", nullptr, nullptr, nullptr, 0);

void CmObjectUpdateObserver::update (FUnknown* changed, int32 message)
{
	if (message == UValueFlags::kValueDestroyed && owner)
		owner->targetDestroyed (changed);
}

GuardPtrBase::GuardPtrBase () : observer (new CmObjectUpdateObserver (this)) {}

GuardPtrBase::GuardPtrBase (const GuardPtrBase& other) : GuardPtrBase ()
{
	setObject (other.pointer);
}

GuardPtrBase& GuardPtrBase::operator= (const GuardPtrBase& other)
{
	setObject (other.pointer);
	return *this;
}

GuardPtrBase::~GuardPtrBase ()
{
	// The target must drop the observer before the guard gives up its reference.
	clear ();
	observer->release ();
}

void GuardPtrBase::setObject (FObject* object)
{
	if (object == pointer)
		return;
	if (pointer)
		pointer->removeDependent (observer);
	pointer = object;
	if (pointer)
	{
		UpdateHandler::instance (); // made on first use
		pointer->addDependent (observer);
	}
}

void GuardPtrBase::targetDestroyed (FUnknown* sender)
{
	if (!pointer)
		return;
	// The sender arrives as an FUnknown, so the target is compared as one; a null sender counts as
	// the target.
	FUnknown* identity = static_cast<FObject*> (pointer);
	if (sender && sender != identity)
		return;
	pointer->removeDependent (observer);
	pointer = nullptr;
}
