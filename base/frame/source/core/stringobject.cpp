/*
 * Implements the string object's two text-receiving faces and the way a ConstString hands its text
 * to them. Both faces share the FObject count, and a null text becomes an empty one. assignTo
 * keeps the text's width, while getTo asks a result for its 16-bit face first and narrows only
 * when there is none.
 */
#include "core/stringobject.h"

tresult StringObject::queryInterface (const TUID _iid, void** obj)
{
	if (IStringResult::iid.equals (_iid))
	{
		FObject::addRef ();
		*obj = static_cast<IStringResult*> (this);
		return kResultOk;
	}
	if (IString::iid.equals (_iid))
	{
		FObject::addRef ();
		*obj = static_cast<IString*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

void StringObject::assignText (const char* text)
{
	String::assign (text ? text : "");
}

void StringObject::assignText8 (const char8* text)
{
	String::assign (text ? text : "");
}

void StringObject::assignText16 (const char16* text)
{
	String::assign (text ? text : emptyWideText);
}

// ConstString's hand-over to the string interfaces lives here, beside the
// object that implements them.

void ConstString::assignTo (IString* target) const
{
	if (!target)
		return;
	if (isWide ())
		target->assignText16 (text16 ());
	else
		target->assignText8 (text8 ());
}

void ConstString::getTo (IStringResult* result) const
{
	if (!result)
		return;
	if (!isWide ())
	{
		result->assignText (text8 ());
		return;
	}
	void* face = nullptr;
	if (result->queryInterface (IString::iid.toTUID (), &face) == kResultOk && face)
	{
		IString* wide = static_cast<IString*> (face);
		wide->assignText16 (text16 ());
		// Drops only the reference queryInterface added; the caller keeps its own.
		wide->release ();
		return;
	}
	// No 16-bit face: hand over the narrowed text.
	String narrow (*this);
	// A failed conversion hands over an empty text.
	result->assignText (narrow.toMultiByte (0) ? narrow.text8 () : "");
}
