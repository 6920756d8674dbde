/*
 * Translates between a bank's own preset index and its number in the whole bank tree.
 * getGlobalIndex climbs to the topmost bank and adds up what lies in front; findBankOfPreset,
 * started at the topmost bank, undoes that by descending and subtracting.
 */
#include "ports/presets/ppresetbank.h"

#include "ports/pdevicenode.h"
#include "ports/presets/ppresetchoicevalue.h"

#include "core/fstring.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

DEFINE_FCLASS (PPresetBank, &FNode::metaClass, 0);

PPresetBank::~PPresetBank ()
{
	notifyChanged (kDestroyed);
}

bool PPresetBank::recall (int32 index, PDeviceNode* target)
{
	if (PPresetChoiceValue* choice = target ? target->getPresetChoiceValue () : nullptr)
		choice->setValue (getGlobalIndex (index));
	return true;
}

bool PPresetBank::removePresets (CmContainer& presets)
{
	if (presets.size () == 0)
		return false;
	bool result = true;
	for (int32 i = 0; i < presets.size (); i++)
	{
		auto* state = FCast<FAttributes> (presets.at (i));
		if (!state)
			continue;
		// Looked up anew for each state, since an earlier removal may have shifted the indexes.
		// removePreset stands left of the && so that one failure does not keep the later presets
		// from being tried.
		const int32 index = indexOfPreset (state);
		if (index >= 0)
			result = removePreset (index) && result;
	}
	return result;
}

bool PPresetBank::renameBank (const char16* name)
{
	if (!name || !*name || !canRenameBank ())
		return false;
	setName (FString (name).text8 ());
	return true;
}

PPresetBank* PPresetBank::getSubBank (int32 index) const
{
	return FCast<PPresetBank> (getChild (index));
}

int32 PPresetBank::countAllPresets ()
{
	int32 count = countPresets ();
	for (int32 i = 0; i < countSubBanks (); i++)
		if (PPresetBank* sub = getSubBank (i))
			count += sub->countAllPresets ();
	return count;
}

int32 PPresetBank::getGlobalIndex (int32 index)
{
	if (index < 0 || index >= countPresets ())
		return -1;
	int32 offset = index;
	for (PPresetBank* bank = this; auto* parentBank = FCast<PPresetBank> (bank->getParent ()); bank = parentBank)
	{
		// With 2 own presets in the root and sub-banks of 1 and 2 presets, index 1 of the second
		// sub-bank becomes 1 + 2 + 1 = 4.
		offset += parentBank->countPresets ();
		for (int32 i = 0; i < parentBank->countSubBanks (); i++)
		{
			PPresetBank* sibling = parentBank->getSubBank (i);
			if (sibling == bank)
				break;
			if (sibling)
				offset += sibling->countAllPresets ();
		}
	}
	return offset;
}

PPresetBank* PPresetBank::findBankOfPreset (int32 number, int32& localIndex)
{
	if (number < 0)
		return nullptr;
	const int32 own = countPresets ();
	if (number < own)
	{
		localIndex = number;
		return this;
	}
	number -= own;
	for (int32 i = 0; i < countSubBanks (); i++)
	{
		PPresetBank* sub = getSubBank (i);
		if (!sub)
			continue;
		const int32 inSub = sub->countAllPresets ();
		if (number < inSub)
			return sub->findBankOfPreset (number, localIndex);
		number -= inSub;
	}
	// localIndex is left untouched here, so callers must test the bank first.
	return nullptr;
}

void PPresetBank::presetsChanged (int32 start, int32 delta)
{
	// Stored before the notice, because dependents fetch start and delta through getLastChange
	// while they handle it.
	lastChangeStart = start;
	lastChangeDelta = delta;
	notifyChanged (kChanged);
}
