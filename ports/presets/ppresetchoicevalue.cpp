/*
 * Keeps a preset number in step with a bank by depending on it: updateFrom shifts the number when
 * presets come or go and forgets the bank when it is destroyed. toString and fromString find the
 * bank that holds the number afresh on each call.
 */
#include "ports/presets/ppresetchoicevalue.h"

#include "ports/pdevicenode.h"
#include "ports/presets/ppresetbank.h"

DEFINE_UVALUE_CLASS (PPresetChoiceValue, &UValue::metaClass, 0);

PPresetChoiceValue::PPresetChoiceValue (PDeviceNode* theNode, PPresetBank* theBank, int32 number)
: node (theNode), bank (theBank)
{
	// The wheel steps one preset at a time, in inverted direction.
	setFlag8000 (true);
	setKind (UValueFlags::kKindReverseRange);
	if (node && bank)
	{
		followBank ();
		index = number;
		notifyChanged (UValueFlags::kValueChanged);
	}
}

PPresetChoiceValue::PPresetChoiceValue (const PPresetChoiceValue& other)
: UValue (other), index (other.index), node (other.node), bank (other.bank)
{
	// The copy holds the bank pointer too, so it must hear kDestroyed itself, or the pointer would
	// dangle.
	followBank ();
}

PPresetChoiceValue::~PPresetChoiceValue ()
{
	if (bank)
		bank->removeDependent (this);
}

void PPresetChoiceValue::followBank ()
{
	if (bank)
		bank->addDependent (this);
}

void PPresetChoiceValue::updateFrom (CmObject* sender, int32 message)
{
	if (!bank || sender != bank)
		return;
	if (message == kDestroyed)
	{
		bank->removeDependent (this);
		bank = nullptr;
		return;
	}
	int32 start = 0, delta = 0;
	bank->getLastChange (start, delta);
	if (delta == 0)
		return;
	// delta is negative here, so start - delta is the end of the removed range: start 3 and delta
	// -1 cover only number 3, while a number 5 moves to 4.
	if (delta < 0 && index >= start && index < start - delta)
		index = node ? bank->getCurrentIndex (node) : 0; // the current preset went
	else if (index >= start)
		index += delta;
	notifyChanged (UValueFlags::kValueChanged);
}

int32 PPresetChoiceValue::getMax ()
{
	if (!node || !bank)
		return 0;
	const int32 count = bank->countAllPresets ();
	return count > 0 ? count - 1 : 0;
}

void PPresetChoiceValue::setValue (int32 value)
{
	value = constrain (value);
	// Compared after constraining: with a maximum of 4, setting 99 while at 4 stores and announces
	// nothing.
	if (value == index)
		return;
	pendingName.assign (u"");
	index = value;
	notifyChanged (UValueFlags::kValueChanged);
}

void PPresetChoiceValue::toString (String& text)
{
	if (!bank || bank->countAllPresets () == 0)
	{
		text.assign (u"");
		return;
	}
	int32 local = 0;
	if (PPresetBank* holder = bank->findBankOfPreset (index, local))
		holder->getPresetName (local, text);
}

void PPresetChoiceValue::fromString (const char16* text)
{
	if (!bank || bank->countAllPresets () == 0 || !text)
		return;
	int32 local = 0;
	PPresetBank* holder = bank->findBankOfPreset (index, local);
	if (holder && holder->canRename (local) && holder->renamePreset (local, text))
		notifyChanged (UValueFlags::kValueChanged);
}
