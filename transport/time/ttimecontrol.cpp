#include "transport/time/ttimecontrol.h"

#include "transport/time/ttimevalue.h"

#include "components/applicationservices.h"
#include "core/fstring.h"

DEFINE_FCLASS (TTimeControl, &UTextEdit::metaClass, 0);

TTimeControl::TTimeControl () : UTextEdit ()
{
	setAlignment (kAlignRight);
}

TTimeControl::TTimeControl (const URect& size, uint32 style, UValue* value, int32 displayWidth)
: UTextEdit (size, style, static_cast<UValue*> (nullptr), nullptr, displayWidth)
{
	setValue (value);
	setAlignment (kAlignRight);
	// The rectangle the caller gave, not one fitted to the text.
	setFrame (size, false);
	if (isDisplayOnly ())
		setWantsFocus (false);
}

void TTimeControl::setValue (UValue* newValue)
{
	if (newValue && !FCast<TTimeValueBase> (newValue))
		return;
	UTextEdit::setValue (newValue);
}

void TTimeControl::getText (String& text)
{
	if ((getStyle () & kAutoText) != 0 && getValue () && getValue ()->getIntValue () == 0 && !isEditing ())
	{
		text.assign (getTranslatedLiteral ("Auto"));
		return;
	}
	UTextEdit::getText (text);
}

bool TTimeControl::beginEdit ()
{
	if (isDisplayOnly () || !getValue () || !getValue ()->isEnabled ())
		return false;
	return UTextEdit::beginEdit ();
}

bool TTimeControl::onMouseDown (const UPoint& where)
{
	if (isDisplayOnly ())
		return false;
	return UTextEdit::onMouseDown (where);
}

bool TTimeControl::onKeyDown (const UKeyCode& key)
{
	if (isDisplayOnly ())
		return false;
	return UTextEdit::onKeyDown (key);
}
