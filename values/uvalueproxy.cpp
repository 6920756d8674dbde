#include "values/uvalueproxy.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "objects/cmarray.h"
#include "values/uintvalue.h"
#include "values/valueservices.h"

DEFINE_UVALUE_CLASS (UValueProxy, &UValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UAliasValue, &UValueProxy::metaClass, 1);
// Made by their owners, not by name.
MetaClass UValueSelector::metaClass ("UValueSelector", nullptr, nullptr, nullptr, 1);
MetaClass UValueGuard::metaClass ("UValueGuard", nullptr, nullptr, nullptr, 1);

using namespace UValueFlags;

namespace
{

bool onMainThread ()
{
	auto isMainThread = valueServices ().isMainThread;
	return !isMainThread || isMainThread ();
}

} // namespace

//------------------------------------------------------------------------
UValueProxy::UValueProxy ()
{
	flags |= kNoHookReport;
	tag = -1;
}

UValueProxy::UValueProxy (UValue* newSource) : UValueProxy ()
{
	if (newSource)
		setSource (newSource);
}

UValueProxy::UValueProxy (const UValueProxy& other) : UValue (other), IValueProxy ()
{
	// The copy starts unbound (tag 0) and then takes the other's source.
	setTarget (nullptr, 0, false);
	if (other.source)
		UValueProxy::setSource (other.source);
}

UValueProxy::~UValueProxy ()
{
	if (source)
		UValueProxy::setSource ((UValue*)nullptr);
}

tresult UValueProxy::queryInterface (const TUID _iid, void** obj)
{
	if (IValueProxy::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueProxy*> (this);
		return kResultOk;
	}
	if (UValue::queryInterface (_iid, obj) == kResultOk)
		return kResultOk;
	if (source)
		return source->queryInterface (_iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

bool UValueProxy::takeTargetFromSource ()
{
	CmObject* sourceTarget = source->getTargetObject ();
	int32 sourceTag = source->getTag ();
	if (sourceTarget == target && sourceTag == tag && !(flags & kOwnsTarget))
		return false;
	setTarget (sourceTarget, sourceTag, false);
	return true;
}

void UValueProxy::announceSourceChange ()
{
	if (onMainThread ())
		CmObject::notifyChanged (kValueChanged);
	else
		notifyChanged (kValueChanged);
}

void UValueProxy::leaveSource ()
{
	if (!source)
		return;
	if (isUnseen ())
		source->dropShownBy (this);
	source->removeDependent (this);
	source = nullptr;
}

void UValueProxy::joinSource ()
{
	source->addDependent (this);
	if (isUnseen ())
		source->setShownBy (this, false);
}

void UValueProxy::unseenChanged (bool nowUnseen)
{
	if (source)
		source->setShownBy (this, !nowUnseen);
}

void UValueProxy::setSource (UValue* newSource)
{
	if (newSource == source)
	{
		if (!source)
			return;
		if (!takeTargetFromSource ())
			return;
		announceSourceChange ();
		return;
	}
	if (UValue* old = source)
	{
		leaveSource ();
		setTarget (nullptr, 0, false);
		old->release ();
	}
	source = newSource;
	if (source)
	{
		source->addRef ();
		joinSource ();
		takeTargetFromSource ();
	}
	announceSourceChange ();
}

void UValueProxy::setTargetAndForward (CmObject* newTarget, int32 newTag)
{
	UValue::setTarget (newTarget, newTag, false);
	if (source)
		source->setTarget (newTarget, newTag, false);
	CmObject::notifyChanged (kValueChanged);
}

UValue* UValueProxy::getFinalSourceValue ()
{
	// A chain is followed iteratively; a proxy that is its own source's
	// source cannot loop forever.
	UValue* current = source;
	for (int32 depth = 0; current && depth < 1000; depth++)
	{
		auto* proxy = FCast<UValueProxy> (static_cast<FObject*> (current));
		if (!proxy || !proxy->source)
			return current;
		current = proxy->source;
	}
	return current;
}

void UValueProxy::setSourceFromInterface (FUnknown* object)
{
	UValue* value = nullptr;
	FObject* fobject = nullptr;
	if (object && object->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&fobject)) == kResultOk &&
	    fobject)
	{
		value = FCast<UValue> (fobject);
		fobject->release ();
	}
	setSource (value);
}

IValue2* UValueProxy::getSourceInterface ()
{
	return UValue::getValueInterface (getSourceValue ());
}

IValue2* UValueProxy::getFinalSourceInterface ()
{
	return UValue::getValueInterface (getFinalSourceValue ());
}

void UValueProxy::updateFrom (CmObject* sender, int32 message)
{
	if (!source || sender != static_cast<CmObject*> (source))
		return;
	if (message == kValueDestroyed)
	{
		setSource ((UValue*)nullptr);
		return;
	}
	if (source->getTargetObject () != target || source->getTag () != tag)
		setTarget (source->getTargetObject (), source->getTag (), false);
	if (isUnseen () && message == kValueChanged)
	{
		changeHeld = true; // another dependent of the source shows it, none of ours
		return;
	}
	CmObject::notifyChanged (message);
}

//------------------------------------------------------------------------
// Forwarding
//------------------------------------------------------------------------
void UValueProxy::setTag (int32 newTag)
{
	UValue::setTag (newTag);
	if (source)
		source->setTag (newTag);
}

void UValueProxy::setValue (int32 v)
{
	if (source)
		source->setValue (v);
}

int32 UValueProxy::getValue ()
{
	return source ? source->getValue () : UValue::getValue ();
}

int32 UValueProxy::getMin () { return source ? source->getMin () : 0; }
void UValueProxy::setMin (int32 m)
{
	if (source)
		source->setMin (m);
}
int32 UValueProxy::getMax () { return source ? source->getMax () : 1; }
void UValueProxy::setMax (int32 m)
{
	if (source)
		source->setMax (m);
}
int32 UValueProxy::constrain (int32 v) { return source ? source->constrain (v) : 0; }
float UValueProxy::getNormalized () { return source ? source->getNormalized () : 0.0f; }
void UValueProxy::setNormalized (float x)
{
	if (source)
		source->setNormalized (x);
}
void UValueProxy::setEnabled (bool enabled)
{
	if (source)
		source->setEnabled (enabled);
}
bool UValueProxy::isEnabled () { return source ? source->isEnabled () : false; }

void UValueProxy::enableUpdates (bool enable)
{
	if (source)
		source->enableUpdates (enable);
	UValue::enableUpdates (enable);
}

void UValueProxy::setImmediateChanges (bool immediate)
{
	if (source)
		source->setImmediateChanges (immediate);
	UValue::setImmediateChanges (immediate);
}

void UValueProxy::decrement ()
{
	if (source)
		source->decrement ();
}
void UValueProxy::increment ()
{
	if (source)
		source->increment ();
}
void UValueProxy::copyValueFrom (UValue* other)
{
	if (source)
		source->copyValueFrom (other);
}
bool UValueProxy::resetToDefault () { return source ? source->resetToDefault () : false; }
bool UValueProxy::getDefault (int32* v) { return source ? source->getDefault (v) : false; }
bool UValueProxy::setDefault (int32 v) { return source ? source->setDefault (v) : false; }

void UValueProxy::setValueAndNotify (int32 v)
{
	if (!source)
		return;
	auto keep = sharePtr (source);
	source->setValueAndNotify (v);
	if (!source->getTargetObject () && target)
		UValue::notifyTarget ();
}

void UValueProxy::notifyTarget ()
{
	if (!source)
		return;
	auto keepSelf = sharePtr (static_cast<UValue*> (this));
	auto keepSource = sharePtr (source);
	bool wasIntermediate = (flags & kIntermediateEnd) != 0;
	setBits (kIntermediateEnd, (source->getFlags () & kIntermediateEnd) != 0);
	source->notifyTarget ();
	setBits (kIntermediateEnd, wasIntermediate);
}

void UValueProxy::beginEdit ()
{
	if (source)
		source->beginEdit ();
}
void UValueProxy::endEdit (bool final)
{
	if (source)
		source->endEdit (final);
}
void UValueProxy::setFlag2000 (bool on)
{
	if (source)
		source->setFlag2000 (on);
}
bool UValueProxy::getFlag2000 () { return source ? source->getFlag2000 () : false; }
void UValueProxy::setFlag2000000 (bool on)
{
	if (source)
		source->setFlag2000000 (on);
}
bool UValueProxy::getFlag2000000 () { return source ? source->getFlag2000000 () : false; }
void UValueProxy::setFlag8000 (bool on)
{
	if (source)
		source->setFlag8000 (on);
}
bool UValueProxy::getFlag8000 () { return source ? source->getFlag8000 () : true; }
void UValueProxy::setFlag1000000 (bool on)
{
	if (source)
		source->setFlag1000000 (on);
}
bool UValueProxy::getFlag1000000 () { return source ? source->getFlag1000000 () : false; }
bool UValueProxy::isEditing () { return source ? source->isEditing () : false; }
void UValueProxy::setEditing (bool editing)
{
	if (source)
		source->setEditing (editing);
}
bool UValueProxy::isWrapping () { return source ? source->isWrapping () : false; }
void UValueProxy::setWrapping (bool wrapping)
{
	if (source)
		source->setWrapping (wrapping);
}
void UValueProxy::toString (String& text)
{
	if (source)
		source->toString (text);
}
void UValueProxy::toStringLimited (String& text, int32 length)
{
	if (source)
		source->toStringLimited (text, length);
}
void UValueProxy::fromString (const char16* text)
{
	if (source)
		source->fromString (text);
}
void UValueProxy::setKind (int32 kind)
{
	if (source)
		source->setKind (kind);
}
int32 UValueProxy::getKind () { return source ? source->getKind () : 0; }
float UValueProxy::getFloatValue () { return source ? source->getFloatValue () : 0.0f; }
void UValueProxy::setFloatValue (float x, bool notify)
{
	if (source)
		source->setFloatValue (x, notify);
}
float UValueProxy::getFloatMin () { return source ? source->getFloatMin () : 0.0f; }
float UValueProxy::getFloatMax () { return source ? source->getFloatMax () : 0.0f; }
void UValueProxy::setFloatMin (float x)
{
	if (source)
		source->setFloatMin (x);
}
void UValueProxy::setFloatMax (float x)
{
	if (source)
		source->setFloatMax (x);
}
int32 UValueProxy::getValueType () { return source ? source->getValueType () : 0; }
void UValueProxy::setText (const char16* text, bool withTarget)
{
	if (source)
		source->setText (text, withTarget);
}

void UValueProxy::setNormalizedAndNotify (float x, bool notify)
{
	if (!source)
		return;
	source->setNormalized (x);
	if (notify)
		UValue::notifyTarget ();
}

void UValueProxy::setIntValue (int32 v, bool notify)
{
	if (source)
		source->setIntValue (v, notify);
}
void UValueProxy::setDefaultFloat (float x)
{
	if (source)
		source->setDefaultFloat (x);
}
bool UValueProxy::getDefaultFloat (float* x) { return source ? source->getDefaultFloat (x) : false; }
bool UValueProxy::hasCapability (int32 capability) { return source ? source->hasCapability (capability) : false; }
void UValueProxy::setCapability (int32 capability, bool on)
{
	if (source)
		source->setCapability (capability, on);
}

//------------------------------------------------------------------------
// Alias
//------------------------------------------------------------------------
UAliasValue::UAliasValue (UValue* newSource)
{
	if (newSource)
		setSource (newSource);
}

UAliasValue::UAliasValue (const UAliasValue& other) : UValueProxy ()
{
	if (other.source)
		setSource (other.source);
}

UAliasValue::~UAliasValue ()
{
	if (UValue* old = source)
	{
		leaveSource ();
		old->release ();
		notifyChanged (kValueChanged);
	}
}

void UAliasValue::setSource (UValue* newSource)
{
	if (newSource == source)
		return;
	if (UValue* old = source)
	{
		leaveSource ();
		old->release ();
	}
	source = newSource;
	if (source)
	{
		source->addRef ();
		joinSource ();
	}
	notifyChanged (kValueChanged);
}

void UAliasValue::setTargetAndForward (CmObject* newTarget, int32 newTag)
{
	if (source)
		source->setTarget (newTarget, newTag, false);
}

void UAliasValue::setSourceFromInterface (FUnknown* object)
{
	UValueProxy::setSourceFromInterface (object);
}

void UAliasValue::updateFrom (CmObject* sender, int32 message)
{
	if (!source || sender != static_cast<CmObject*> (source))
		return;
	if (message == kValueDestroyed)
	{
		setSource ((UValue*)nullptr);
		return;
	}
	if (isUnseen () && message == kValueChanged)
	{
		changeHeld = true;
		return;
	}
	CmObject::notifyChanged (message);
}

//------------------------------------------------------------------------
// Selector
//------------------------------------------------------------------------
UValueSelector::UValueSelector () : indexValue (new UIntValue (0, 1)), values (new CmArray (0, 10))
{
	values->ownership = CmContainer::kShares;
	indexValue->addDependent (this);
}

UValueSelector::UValueSelector (const UValueSelector& other)
: UValueProxy (other), indexValue (other.indexValue), values (new CmArray (*other.values))
{
	indexValue->addRef ();
	indexValue->addDependent (this);
}

UValueSelector::~UValueSelector ()
{
	indexValue->removeDependent (this);
	indexValue->release ();
	values->release ();
	if (source)
		UValueProxy::setSource ((UValue*)nullptr);
}

void UValueSelector::addValue (UValue* value)
{
	if (!value)
		return;
	values->add (value);
	indexValue->setMax (values->size () - 1);
}

int32 UValueSelector::countValues () const
{
	return values->size ();
}

UValue* UValueSelector::getValueAt (int32 index) const
{
	return static_cast<UValue*> (values->at (index));
}

void UValueSelector::selectFromIndex ()
{
	int32 index = indexValue->getValue ();
	UValue* chosen = index >= 0 && index < values->size () ? getValueAt (index) : nullptr;
	setSource (chosen);
}

void UValueSelector::updateFrom (CmObject* sender, int32 message)
{
	if (sender == static_cast<CmObject*> (indexValue))
	{
		if (message != kValueDestroyed)
			selectFromIndex ();
		return;
	}
	UValueProxy::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Guard
//------------------------------------------------------------------------
UValueGuard::~UValueGuard ()
{
	if (source)
	{
		leaveSource ();
		setTarget (nullptr, 0, false);
	}
}

void UValueGuard::setSource (UValue* newSource)
{
	if (newSource == source)
		return;
	if (source)
	{
		leaveSource ();
		setTarget (nullptr, 0, false);
	}
	source = newSource;
	if (source)
	{
		joinSource ();
		setTarget (source->getTargetObject (), source->getTag (), false);
	}
}
