/*
 * Binds a text edit to time values and lets a skin create one by name. A value enters through the
 * cast check in setValue, its text leaves through getText, and typed text goes back through the
 * base class. Each editing entry point tests the display-only style before handing on to the base.
 * The registration at the end runs during static initialisation, before a skin can ask for the
 * class.
 */
#include "transport/time/ttimecontrol.h"

#include "transport/time/ttimevalue.h"

#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"

#include "components/applicationservices.h"
#include "core/fstring.h"
#include "core/iptr.h"

#include <cstring>

DEFINE_FCLASS (TTimeControl, &UTextEdit::metaClass, 0);

TTimeControl::TTimeControl () : UTextEdit ()
{
	setAlignment (kAlignRight);
}

TTimeControl::TTimeControl (const URect& size, uint32 style, UValue* value, int32 displayWidth)
: UTextEdit (size, style, static_cast<UValue*> (nullptr), nullptr, displayWidth)
{
	// The base was given null, so this call with its type check is the way the value gets in.
	setValue (value);
	setAlignment (kAlignRight);
	// The rectangle the caller gave, not one fitted to the text.
	setFrame (size, false);
	if (isDisplayOnly ())
		setWantsFocus (false);
}

void TTimeControl::setValue (UValue* newValue)
{
	// Another kind of value is ignored and the present one stays bound; null passes on to the
	// base.
	if (newValue && !FCast<TTimeValueBase> (newValue))
		return;
	UTextEdit::setValue (newValue);
}

void TTimeControl::getText (String& text)
{
	// During an edit the word gives way to the value's real text.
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

//------------------------------------------------------------------------
// The skin's control class "TimeControl"
//------------------------------------------------------------------------

UView* TTimeControl::createTimeControl (FControlNode* node, IController* controller)
{
	if (!node)
		return nullptr;
	UValue* value = UIWizard::current ().findValue (node->name.c_str (), controller);
	if (!value)
		return nullptr;
	// Takes over the reference from findValue, so it is released on each way out, after the
	// control has been built.
	IPtr<UValue> held = IPtr<UValue>::adopt (value);
	if (!FCast<TTimeValueBase> (value))
		return nullptr;
	uint64 bits = 0;
	node->getEditStyle (bits);
	// The style words below can add bits to the node's style but never clear them.
	uint32 style = uint32 (bits);
	const char8* words = node->getAttribute ("style");
	if (words && std::strstr (words, "display-only"))
		style |= kDisplayOnly;
	if (words && std::strstr (words, "close-window"))
		style |= kCloseWindow;
	int32 displayWidth = -1;
	node->getAttributeInt ("displaywidth", displayWidth);
	// The zeros stand for a node whose rectangle is not filled in.
	int32 r[4] = {};
	node->getRect (r);
	auto* control = new TTimeControl (URect (r[0], r[1], r[2], r[3]), style, value, displayWidth);
	UFont font;
	if (UIDescription::findEnclosingFont (node, font))
		control->setFont (font);
	return control;
}

namespace
{
const bool timeControlClassRegistered = registerControlClass ("TimeControl", &TTimeControl::createTimeControl);
}
