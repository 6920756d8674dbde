/*
 * Forwards reads and writes to a borrowed value and makes the parameter its target through bind(),
 * which the constructor and setValueObject() share. The value must outlive the parameter, whose
 * destructor still calls it.
 */
#include "devices/ports/pparameter.h"

#include "core/classfactory.h"
#include "values/uvalue.h"

#include <cstring>

DEFINE_FCLASS (PParameter, &CmObject::metaClass, 0);

PParameter::PParameter (const char8* theName, UValue* theValue) : name (theName ? theName : ""), value (theValue)
{
	bind ();
}

// No bind() here: the original stays the target, and the destructor's target test keeps a dying
// copy from clearing it.
PParameter::PParameter (const PParameter& other) : CmObject (other), name (other.name), value (other.value) {}

PParameter::~PParameter ()
{
	// The value must not keep a target that is gone.
	if (value && value->getTargetObject () == this)
		value->setTarget (nullptr, value->getTag (), false);
	// Cleared before the announcement, so a dependent that asks during kDestroyed gets -1.
	value = nullptr;
	notifyChanged (kDestroyed);
}

void PParameter::bind ()
{
	if (value)
		value->setTarget (this, value->getTag (), false);
}

bool PParameter::isEqual (const CmObject* other) const
{
	if (!other || !value)
		return false;
	if (other == this)
		return true;
	auto* parameter = FCast<PParameter> (other);
	if (!parameter || std::strcmp (name.text8 (), parameter->getName ().text8 ()) != 0)
		return false;
	return getTag () == parameter->getTag ();
}

int32 PParameter::getTag () const
{
	return value ? value->getTag () : -1;
}

void PParameter::setValueObject (UValue* newValue)
{
	value = newValue;
	bind ();
}

int32 PParameter::getValue () const
{
	return value ? value->getValue () : -1;
}

void PParameter::setValue (int32 x)
{
	if (!value)
		return;
	value->setValue (x);
	notifyChanged (kChanged);
}
