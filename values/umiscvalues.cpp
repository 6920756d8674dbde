/*
 * Implements colour, bitmap, command and yes/no values on top of the common value class. Changes
 * are announced to dependents only when the stored content differs, whereas the notifying variants
 * tell the target each time. The bitmap value owns a reference to what it holds; the command value
 * only borrows its command as target.
 */
#include "values/umiscvalues.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "values/ucolor.h"
#include "values/uintvalue.h"

#include <utility>

// The colour value's record names the integer value as its parent (the
// registry's kind test), though the class derives from UValue.
MetaClass UColorValue::metaClass (
    "UColorValue", [] () -> FUnknown* { return static_cast<FObject*> (new UColorValue); }, nullptr,
    &UIntValue::metaClass, 1);
DEFINE_UVALUE_CLASS (UBitmapValue, &UValue::metaClass, 1);
DEFINE_UVALUE_CLASS (GCommandValue, &UValue::metaClass, 1);
// Not created by name.
MetaClass UYesNoValue::metaClass ("UYesNoValue", nullptr, nullptr, nullptr, 1);

using namespace UValueFlags;

//------------------------------------------------------------------------
UColorValue::UColorValue ()
{
	flags = kInitialRangeFlags;
}

void UColorValue::setValue (int32 v)
{
	if ((uint32)v == color)
		return;
	color = (uint32)v;
	notifyChanged (kValueChanged);
}

void UColorValue::setValueAndNotify (int32 v)
{
	// Setting the same colour again announces nothing, yet the target is still told.
	setValue (v);
	notifyTarget ();
}

void UColorValue::setARGB (uint32 argb, bool notify)
{
	setValue ((int32)argb);
	if (notify)
		notifyTarget ();
}

UColorValue::UColorValue (const UColor& newColor) : UColorValue ()
{
	// Written straight to the field after the default constructor has set the flags, so nothing is
	// announced.
	color = newColor.getARGB ();
}

bool UColorValue::getColor (UColor& out) const
{
	out.setARGB (color);
	return true;
}

void UColorValue::setColor (const UColor& newColor, bool notify)
{
	setARGB (newColor.getARGB (), notify);
}

void UColorValue::toString (String& text)
{
	if (formatter)
	{
		UValue::toString (text);
		return;
	}
	UColor (color).toString (text);
}

void UColorValue::fromString (const char16* text)
{
	if (formatter && formatter->parse (static_cast<IValue2*> (this), text) == kResultOk)
		return;
	if (!text)
		return;
	String narrow (text);
	// The colour parser takes narrow text, so text that cannot be converted is dropped and the
	// value kept.
	if (!narrow.toMultiByte ())
		return;
	UColor parsed;
	if (!UColor::parse (narrow.text8 (), parsed))
		return;
	setValue ((int32)parsed.getARGB ());
	notifyTarget ();
}

//------------------------------------------------------------------------
UBitmapValue::UBitmapValue (const UBitmapValue& other) : UValue ()
{
	// Going through setBitmap gives the copy its own reference, which its destructor releases.
	setBitmap (other.bitmap);
}

UBitmapValue::~UBitmapValue ()
{
	if (CmObject* old = std::exchange (bitmap, nullptr))
		old->release ();
}

void UBitmapValue::setBitmap (CmObject* newBitmap)
{
	if (newBitmap == bitmap)
		return;
	// The new bitmap is referenced before the old one is released, in case the old one held the
	// last reference to it.
	if (newBitmap)
		newBitmap->addRef ();
	// The member already points to the new bitmap when the old one is released, so code run by
	// that release never finds a stale pointer.
	if (CmObject* old = std::exchange (bitmap, newBitmap))
		old->release ();
	UValue::setValue (bitmap ? 1 : 0);
	// Needed besides setValue: replacing one bitmap with another leaves the state at 1, and only
	// this call reports the exchange.
	notifyChanged (kValueChanged);
}

void UBitmapValue::setBitmapAndNotify (CmObject* newBitmap)
{
	setBitmap (newBitmap);
	notifyTarget ();
}

//------------------------------------------------------------------------
GCommandValue::GCommandValue (const char8* category, const char8* name)
{
	// The lookup service may be unset; the value then simply has no target.
	if (auto findCommand = valueServices ().findCommand)
		if (CmObject* command = findCommand (category, name))
			setTarget (command, 0, false);
}

GCommandValue::GCommandValue (CmObject* command)
{
	if (command)
		setTarget (command, 0, false);
}

CmObject* GCommandValue::getCommand () const
{
	// The target can be an object of another kind, so its type is tested by name before it is
	// handed out as a command.
	return target && target->isTypeOf ("GCommand") ? target : nullptr;
}

//------------------------------------------------------------------------
void UYesNoValue::toString (String& text)
{
	text.assign (getTranslatedLiteral ((flags & kState) ? "Yes" : "No"));
}
