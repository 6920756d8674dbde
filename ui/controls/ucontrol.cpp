#include "ui/controls/ucontrol.h"

#include "core/fmessage.h"
#include "ui/values/uintvalue.h"

DEFINE_FCLASS (UControl, &UView::metaClass, 1);

UControl::UControl ()
{
	value = new UIntValue (0, 100);
}

UControl::UControl (const URect& size, const char16* name, UValue* givenValue, uint32 style)
: UView (size, name), style (style)
{
	holdValue (givenValue);
	UView::setEnabled (value->isEnabled ());
}

UControl::UControl (const UControl& other) : UView (other), style (other.style)
{
	holdValue (other.value);
}

UControl::~UControl ()
{
	if (value)
	{
		value->removeDependent (this);
		value->release ();
	}
}

void UControl::holdValue (UValue* newValue)
{
	if (newValue)
		newValue->addRef ();
	else
		newValue = new UIntValue (0, 100);
	newValue->addDependent (this);
	value = newValue;
}

void UControl::setValue (UValue* newValue)
{
	UValue* old = value;
	value = nullptr;
	holdValue (newValue);
	if (old)
	{
		old->removeDependent (this);
		old->release ();
	}
	UView::setEnabled (value->isEnabled ());
	invalidate ();
}

void UControl::setEnabled (bool state)
{
	value->setEnabled (state);
	UView::setEnabled (state);
}

void UControl::updateFrom (CmObject* sender, int32 message)
{
	if (sender == nullptr || sender != static_cast<CmObject*> (value))
		return;
	if (message == kDestroyed)
	{
		// Our reference is already gone, or the value would not be going.
		value->removeDependent (this);
		value = nullptr;
		holdValue (nullptr);
		return;
	}
	if (message == 1)
	{
		UView::setEnabled (value->isEnabled ());
		invalidate ();
	}
}

int32 UControl::handleMessage (FMessage* message)
{
	if (message && message->hasId ("FocusHit"))
	{
		if (!value->isEnabled ())
			return 0;
		value->setValueAndNotify (value->getValue () == value->getMin () ? value->getMax () : value->getMin ());
		return 1;
	}
	return UView::handleMessage (message);
}

void UControl::setDefaultControl (bool on)
{
	if (on)
	{
		if (canBeDefault ())
			setInt (kStdDefControl, 1);
	}
	else
		removeAttribute (kStdDefControl);
}

bool UControl::isDefaultControl () const
{
	return hasAttribute (kStdDefControl);
}

int32 UControl::getIntValue () const
{
	return value->getValue ();
}

void UControl::setIntValue (int32 v)
{
	value->setValue (v);
}

int32 UControl::getMin () const
{
	return value->getMin ();
}

int32 UControl::getMax () const
{
	return value->getMax ();
}

void UControl::setTarget (CmObject* target, int32 tag)
{
	value->setTarget (target, tag, false);
}

void UControl::setTag (int32 tag)
{
	value->setTag (tag);
}

int32 UControl::getTag () const
{
	return value->getTag ();
}

void UControl::press ()
{
	value->setValueAndNotify (value->getMax ());
}
