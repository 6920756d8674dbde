/*
 * Implements the base value: an on/off switch kept in a flag word, with the range, text, target
 * and storage calls that derived values build on. A change travels on two separate paths:
 * notifyChanged announces it to dependents, and notifyTarget tells the application hook and one
 * target. Depending on flags and on who shows the value, an announcement is dropped, held, sent at
 * once or deferred to the update handler. Edits are bracketed by beginEdit and endEdit. The
 * handler knows a value by its FObject address, so calls to it pass that face.
 */
#include "values/uvalue.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "core/singleton.h"
#include "core/updatehandler.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "values/iapplicationeventhook.h"
#include "values/valueservices.h"
#include "values/uplugtarget.h"

#include <algorithm>
#include <atomic>
#include <vector>

MetaClass UValue::metaClass (
    "UValue", [] () -> FUnknown* { return static_cast<FObject*> (new UValue); }, nullptr, &CmObject::metaClass, 1);

using namespace UValueFlags;

namespace
{

std::atomic<bool> hookReportsSilenced{false};

} // namespace

//------------------------------------------------------------------------
UValue::UValue () : flags (kInitialSwitchFlags) {}

// A copy shares target and formatter, and takes its own reference where the destructor will
// release one. An unowned target is copied as a bare pointer.
UValue::UValue (const UValue& other)
: CmObject (other),
  IValue2 (),
  IStringRepresentationTarget (),
  flags (other.flags),
  tag (other.tag),
  target (other.target),
  formatter (other.formatter)
{
	if (target && (flags & kOwnsTarget))
		target->addRef ();
	if (formatter)
		formatter->addRef ();
}

// Raw pointers to dependents that do not show the value now. They may be stale, so the code here
// only compares them or hands them to the handler.
struct UValue::HiddenDependents
{
	std::vector<IDependent*> list;
};

UValue::~UValue ()
{
	// Fields are emptied before the release, so code run by the release finds null instead of a
	// pointer on its way out.
	if (IStringRepresentation* old = std::exchange (formatter, nullptr))
		old->release ();
	if (CmObject* old = std::exchange (target, nullptr))
		if (flags & kOwnsTarget)
			old->release ();
	if (!singletonsReleased ())
		if (UpdateHandler* handler = UpdateHandler::instance ())
		{
			handler->notify (static_cast<FObject*> (this), kValueDestroyed, true);
			// Dependents are kept by address: those that did not let go on
			// the announcement are forgotten here, so a value made later at
			// the same address never calls a dependent that has gone since.
			// Removing them also cancels what was queued for this value.
			handler->removeDependent (static_cast<FObject*> (this), nullptr);
			handler->cancelDeferred (static_cast<FObject*> (this));
		}
	delete std::exchange (hiddenBy, nullptr); // after the dependents heard it go
}

tresult UValue::queryInterface (const TUID _iid, void** obj)
{
	// The identity and the object are what the update handler asks of a
	// value at every change: answered first, past the value's own faces.
	if (FUnknown::iid.equals (_iid) || FObject::iid.equals (_iid))
		return FObject::queryInterface (_iid, obj);
	if (IParameter::iid.equals (_iid) || IValue::iid.equals (_iid) || IValue2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValue2*> (this);
		return kResultOk;
	}
	if (IStringRepresentationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStringRepresentationTarget*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// Announcing changes and telling the target
//------------------------------------------------------------------------
void UValue::notifyChanged (int32 message)
{
	// Tested first: a change made with updates off is lost, not held for later. formatValue relies
	// on this.
	if (flags & (kNoDependents | kUpdatesOff))
		return;
	// However many value changes arrive, they shrink to one flag here; other messages, such as
	// kEditingChanged, go on.
	if (unseen && message == kValueChanged)
	{
		// Nobody shows it: told once something does again.
		changeHeld = true;
		return;
	}
	if (flags & kImmediateChanges)
	{
		CmObject::notifyChanged (message);
		return;
	}
	if (singletonsReleased ())
		return;
	UpdateHandler* handler = UpdateHandler::instance ();
	if (!handler)
		return;
	if (!mayHaveDependents ())
	{
		// Never watched: what the handler does with a change that has no
		// dependents, without its look-up and lock.
		if (message != IDependent::kDestroyed)
			onChangeDone (message);
		return;
	}
	handler->deferChange (static_cast<FObject*> (this), message);
}

void UValue::dependentAdded ()
{
	__atomic_store_n (&watched, true, __ATOMIC_RELEASE);
	if (unseen)
		endUnseen ();
}

// With dependents A and B, hiding A leaves the value seen because B still depends on it; hiding B
// as well makes it unseen, and from then on value changes are held. Showing either one ends that.
// The list is made at the first hide, so a value that was never hidden carries none.
void UValue::setShownBy (IDependent* dependent, bool shown)
{
	if (!dependent)
		return;
	if (!hiddenBy)
	{
		if (shown)
			return;
		hiddenBy = new HiddenDependents;
	}
	std::vector<IDependent*>& list = hiddenBy->list;
	auto at = std::find (list.begin (), list.end (), dependent);
	if (shown)
	{
		if (at != list.end ())
			list.erase (at);
		if (unseen)
			endUnseen ();
		return;
	}
	if (at == list.end ())
		list.push_back (dependent);
	// The list may hold dependents gone since (without saying so): the
	// handler answers for those there are.
	if (!unseen)
		if (UpdateHandler* handler = singletonsReleased () ? nullptr : UpdateHandler::instance ())
			if (handler->dependsOnlyOn (static_cast<FObject*> (this), list.data (), int32 (list.size ())))
			{
				unseen = true;
				unseenChanged (true);
			}
}

void UValue::dropShownBy (IDependent* dependent)
{
	if (!hiddenBy)
		return;
	std::vector<IDependent*>& list = hiddenBy->list;
	list.erase (std::remove (list.begin (), list.end (), dependent), list.end ());
}

void UValue::endUnseen ()
{
	// Cleared first, or notifyChanged would hold the change again.
	unseen = false;
	if (std::exchange (changeHeld, false))
		notifyChanged (kValueChanged);
	unseenChanged (false);
}

void UValue::addDependent (IDependent* dependent)
{
	// Without clearing this, notifyChanged would go on dropping changes for the new dependent.
	flags &= ~kNoDependents;
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->addDependent (static_cast<FObject*> (this), dependent);
}

void UValue::notifyTarget ()
{
	if (!hookReportsSilenced.load () && !(flags & kNoHookReport))
		if (IApplicationEventHook* hook = applicationEventHook)
			hook->onValueChanged (static_cast<IValue2*> (this));
	if (target)
		target->updateFrom (this, kValueChanged);
}

void UValue::setBitsAndAnnounce (uint32 bits, bool on, int32 message)
{
	uint32 before = flags;
	setBits (bits, on);
	if (flags != before)
		notifyChanged (message);
}

//------------------------------------------------------------------------
// The value operations
//------------------------------------------------------------------------
void UValue::setTarget (CmObject* newTarget, int32 newTag, bool owned)
{
	// An owned target comes in with a reference that becomes the value's; none is added here.
	// Setting the same target again does not release it. The old ownership bit is read before
	// setBits replaces it.
	if (CmObject* old = std::exchange (target, nullptr))
		if ((flags & kOwnsTarget) && old != newTarget)
			old->release ();
	target = newTarget;
	tag = newTag;
	setBits (kOwnsTarget, owned && newTarget);
}

FUnknown* UValue::getTarget ()
{
	return target ? static_cast<FObject*> (target) : nullptr;
}

void UValue::setValue (int32 value)
{
	setBitsAndAnnounce (kState, value != 0);
}

int32 UValue::getValue ()
{
	return (flags & kState) ? 1 : 0;
}

// Clamps, or wraps when wrapping is on and the range holds more than one value. In 0..9, 10 gives
// 10 % 9 = 1 and 1 + 0 - 1 = 0, while -1 gives -1 + 9 + 1 = 9. For 18 the remainder is 0 and the
// result -1, outside the range, so the period of 10 takes over and gives 8. The min < max test
// also keeps the remainder from dividing by 0, and 64 bits keep max - min from overflowing.
int32 UValue::constrain (int32 value)
{
	int64 min = getMin ();
	int64 max = getMax ();
	int64 x = value;
	if (isWrapping () && min < max)
	{
		if (x >= min && x <= max)
			return value;
		int64 d = (x - min) % (max - min);
		int64 wrapped = d < 0 ? d + max + 1 : d + min - 1;
		if (wrapped < min || wrapped > max)
		{
			// Further than one step outside: wrap with the period of the
			// range, so the result always lies inside it.
			int64 period = max - min + 1;
			// The added period turns a negative remainder positive: -9 in 0..9 gives ((-9 % 10) +
			// 10) % 10 = 1.
			wrapped = min + (((x - min) % period) + period) % period;
		}
		return (int32)wrapped;
	}
	if (x < min)
		x = min;
	if (x > max)
		x = max;
	return (int32)x;
}

float UValue::getNormalized ()
{
	double min = getMin ();
	double max = getMax ();
	if (max == min)
		return 0.0f;
	return (float)((getValue () - min) / (max - min));
}

void UValue::setNormalized (float position)
{
	int64 min = getMin ();
	int64 max = getMax ();
	// The cast cuts the fraction: 0.5 in 0..5 is 2.5 and sets 2. The span is taken in 64 bits, as
	// it may exceed an int32.
	setValue ((int32)(min + (int64)((double)(max - min) * position)));
}

void UValue::setEnabled (bool enabled)
{
	setBitsAndAnnounce (kEnabled, enabled);
}

void UValue::enableUpdates (bool enable)
{
	setBits (kUpdatesOff, !enable);
}

void UValue::setImmediateChanges (bool immediate)
{
	setBits (kImmediateChanges, immediate);
}

void UValue::decrement ()
{
	int32 value = getValue ();
	if (value != getMin ())
		setValueAndNotify (value - 1);
}

void UValue::increment ()
{
	int32 value = getValue ();
	if (value != getMax ())
		setValueAndNotify (value + 1);
}

void UValue::copyValueFrom (UValue* other)
{
	if (other)
		setValueAndNotify (other->getValue ());
}

bool UValue::resetToDefault ()
{
	int32 value = 0;
	if (!getDefault (&value))
		return false;
	// Read once, so that an endEdit follows the beginEdit even if the flag changes while the
	// target is told.
	bool bracket = getFlag2000 ();
	if (bracket)
		beginEdit ();
	setValueAndNotify (value);
	if (bracket)
		endEdit (true);
	return true;
}

void UValue::setValueAndNotify (int32 value)
{
	setValue (value);
	notifyTarget ();
}

void UValue::beginEdit ()
{
	setEditing (true);
	bool handled = false;
	if ((flags & kTargetTakesEditMessages) && target)
	{
		auto message = adoptPtr (new FMessage ("BeginEdit"));
		message->setObject ("Value", this, false);
		target->handleMessage (message.get ());
		// A plug target counts as served by the message; another target still gets notifyTarget if
		// flag 2000 is on.
		handled = target->isTypeOf (UPlugTarget::kFClassName);
	}
	if (getFlag2000 () && !handled)
		notifyTarget ();
}

void UValue::endEdit (bool final)
{
	setEditing (false);
	if ((flags & kTargetTakesEditMessages) && target)
	{
		auto message = adoptPtr (new FMessage ("EndEdit"));
		message->setObject ("Value", this, false);
		target->handleMessage (message.get ());
		// Tested again, since handling the message may have taken the target away.
		if (target && target->isTypeOf (UPlugTarget::kFClassName))
			return;
	}
	if ((flags & kNotifyTargetOnEditEnd) || getFlag2000 ())
	{
		// Telling the target may drop the last outside reference; this one keeps the object alive
		// until the bit is restored below. During the call the target can read kIntermediateEnd to
		// tell an intermediate end from a final one.
		auto keep = sharePtr (this);
		bool wasIntermediate = (flags & kIntermediateEnd) != 0;
		setBits (kIntermediateEnd, !final);
		notifyTarget ();
		setBits (kIntermediateEnd, wasIntermediate);
	}
}

void UValue::setFlag2000000 (bool on)
{
	setBitsAndAnnounce (kCapability32, on, kCapability32Changed);
}

void UValue::setEditing (bool editing)
{
	if (editing != isEditing ())
		setBitsAndAnnounce (kEditing, editing, kEditingChanged);
}

//------------------------------------------------------------------------
// Text form
//------------------------------------------------------------------------
void UValue::toString (String& text)
{
	if (formatter)
	{
		// The formatter may answer through IStringResult or, for 16-bit text,
		// through the IString face of the same object.
		auto result = adoptPtr (new CmString);
		if (formatter->format (static_cast<IValue2*> (this), static_cast<IStringResult*> (result.get ())) == kResultOk)
		{
			text.assign (*result);
			return;
		}
	}
	text.assign (getTranslatedLiteral ((flags & kState) ? "On" : "Off"));
}

void UValue::formatValue (int32 value, String& text)
{
	// toString only knows the current value, so the value is set for a moment with updates off.
	// They come back on after the second setValue, so dependents hear neither change; if they were
	// off already, they stay off.
	bool updatesWereOn = (flags & kUpdatesOff) == 0;
	if (updatesWereOn)
		enableUpdates (false);
	int32 current = getValue ();
	setValue (value);
	toString (text);
	setValue (current);
	if (updatesWereOn)
		enableUpdates (true);
}

void UValue::formatNormalized (float position, String& text)
{
	bool updatesWereOn = (flags & kUpdatesOff) == 0;
	if (updatesWereOn)
		enableUpdates (false);
	int32 current = getValue ();
	setNormalized (position);
	toString (text);
	setValue (current);
	if (updatesWereOn)
		enableUpdates (true);
}

void UValue::toStringLimited (String& text, int32 length)
{
	toString (text);
	if (length >= 0 && text.length () > length)
		text.remove (length);
}

void UValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	bool on = text && ConstString (text).compare (ConstString (getTranslatedLiteral ("On"))) == 0;
	setValueAndNotify (on ? 1 : 0);
}

void UValue::getText128 (char16 buffer[128])
{
	if (!buffer)
		return;
	String text;
	toString (text);
	int32 count = std::min (text.length (), 127);
	text.copyTo16 (buffer, 0, count);
	buffer[count] = 0;
	buffer[127] = 0;
}

void UValue::getText (char16* buffer, int32* size)
{
	String text;
	toString (text);
	// With both arguments the text is cut to *size - 1 units: "Off" into 3 units gives "Of". With
	// the size alone the caller learns the room needed, 4 for "Off". With the buffer alone nothing
	// limits the copy, so it must hold the whole text and the terminator.
	if (buffer && size)
	{
		if (*size < 1)
			return;
		int32 count = std::min (text.length (), *size - 1);
		text.copyTo16 (buffer, 0, count);
		// Terminated right after the text as well as in the last unit, so a
		// short text never leaves the caller's garbage behind it.
		buffer[count] = 0;
		buffer[*size - 1] = 0;
	}
	else if (buffer)
	{
		text.copyTo16 (buffer, 0, text.length ());
		buffer[text.length ()] = 0;
	}
	else if (size)
		*size = text.length () + 1;
}

void UValue::setText (const char16* text, bool withTarget)
{
	if (!text)
		return;
	if (withTarget)
	{
		fromString (text);
		return;
	}
	// fromString may end in notifyTarget; with the target out of the way it finds none to tell,
	// though the hook still hears.
	CmObject* detached = std::exchange (target, nullptr);
	fromString (text);
	target = detached;
}

//------------------------------------------------------------------------
// The rest of the value interface
//------------------------------------------------------------------------
void UValue::setPlugController (IPlugController* controller, int32 newTag)
{
	if (!controller)
	{
		setTarget (nullptr, newTag, true);
		return;
	}
	auto* wrapper = new UPlugTarget (controller);
	IPlugEditController* editing = nullptr;
	// The interface is asked for just to learn whether the controller takes edits, so its
	// reference is given back at once. The flag makes beginEdit and endEdit send their messages to
	// the wrapper.
	if (controller->queryInterface (IPlugEditController::iid.toTUID (), reinterpret_cast<void**> (&editing)) == kResultOk &&
	    editing)
	{
		flags |= kTargetTakesEditMessages;
		editing->release ();
	}
	setTarget (wrapper, newTag, true);
}

void UValue::edit (bool begin)
{
	if (begin)
		beginEdit ();
	else
		endEdit (true);
}

void UValue::setNormalizedAndNotify (float position, bool notify)
{
	setNormalized (position);
	if (notify)
		notifyTarget ();
}

void UValue::setIntValue (int32 value, bool notify)
{
	setValue (value);
	if (notify)
		notifyTarget ();
}

bool UValue::getDefaultFloat (float* value)
{
	int32 integer = 0;
	if (!getDefault (&integer))
		return false;
	if (value)
		*value = (float)integer;
	return true;
}

bool UValue::hasCapability (int32 capability)
{
	switch (capability)
	{
		case kCapNotifyTargetOnEdits: return getFlag2000 ();
		case kCapLinkedChannels: return (flags & kLinkedChannels) != 0;
		case kCapRelativeDisplay: return (flags & kRelativeDisplay) != 0;
		case kCapCapability8: return (flags & kCapability8) != 0;
		case kCapWrapping: return isWrapping ();
		case kCapCapability32: return (flags & kCapability32) != 0;
		default: return false;
	}
}

void UValue::setCapability (int32 capability, bool on)
{
	// Relative display, capability 8 and capability 32 can be asked for but not set here; they
	// fall to the default.
	switch (capability)
	{
		case kCapNotifyTargetOnEdits: setFlag2000 (on); break;
		case kCapLinkedChannels: setBits (kLinkedChannels, on); break;
		case kCapWrapping: setWrapping (on); break;
		default: break;
	}
}

void UValue::setStringRepresentation (IStringRepresentation* newFormatter)
{
	// The new one is held before the old is released, so setting the same formatter again cannot
	// free it.
	if (newFormatter)
		newFormatter->addRef ();
	if (IStringRepresentation* old = std::exchange (formatter, newFormatter))
		old->release ();
	notifyChanged (kValueChanged);
}

IValue2* UValue::getValueInterface (UValue* value)
{
	if (!value)
		return nullptr;
	value->addRef ();
	return value;
}

bool UValue::getDefaultNormalized (float* position)
{
	float value = 0;
	if (!getDefaultFloat (&value))
		return false;
	float min = getFloatMin ();
	float max = getFloatMax ();
	// Unlike in getNormalized, an empty range is a failure here and the position stays untouched.
	if (max == min)
		return false;
	if (position)
		*position = (value - min) / (max - min);
	return true;
}

IApplicationEventHook* UValue::applicationEventHook = nullptr;

bool UValue::addApplicationEventHook (IApplicationEventHook* hook)
{
	auto registryOf = valueServices ().hookRegistry;
	IEventHookRegistry* registry = registryOf ? registryOf (true) : nullptr;
	return registry && registry->addApplicationEventHook (hook) == kResultOk;
}

bool UValue::removeApplicationEventHook (IApplicationEventHook* hook)
{
	auto registryOf = valueServices ().hookRegistry;
	IEventHookRegistry* registry = registryOf ? registryOf (true) : nullptr;
	return registry && registry->removeApplicationEventHook (hook) == kResultOk;
}

bool UValue::setHookReportsSilenced (bool silenced)
{
	// Answers the former state, so a caller can silence reports for a while and put back what it
	// found.
	return hookReportsSilenced.exchange (silenced);
}

bool UValue::areHookReportsSilenced ()
{
	return hookReportsSilenced.load ();
}

//------------------------------------------------------------------------
// Persistence
//------------------------------------------------------------------------
bool UValue::load (FArchive& archive)
{
	int32 value = 0;
	if (FStream* stream = archive.getStream ())
		stream->readInt32 (value);
	setValue (value);
	return true;
}

bool UValue::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	stream->writeInt32 (getValue ());
	return archive.checkStatus () == 0;
}

bool UValue::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("Value", getValue ());
	attributes.setInt ("Min", getMin ());
	attributes.setInt ("Max", getMax ());
	return true;
}

bool UValue::loadAttributes (FAttributes& attributes)
{
	int32 number = 0;
	// Range before value: a derived value at 0..0 would clamp a stored 50 to 0 if Max came later.
	// A missing key leaves its setting as it is.
	if (attributes.getInt32 ("Min", number))
		setMin (number);
	if (attributes.getInt32 ("Max", number))
		setMax (number);
	if (attributes.getInt32 ("Value", number))
		setValue (number);
	return true;
}
