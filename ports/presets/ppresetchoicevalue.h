// The value that holds the number of a device node's current preset in its
// preset bank (numbered as PPresetBank numbers them) and shows that preset's
// name. It follows the bank: a removed current preset falls back to the
// bank's current one, inserted or removed presets before it move it. A user
// edit tells the node, which recalls the chosen preset. Main thread.
#pragma once

#include "values/uvalue.h"

class PDeviceNode;
class PPresetBank;

class PPresetChoiceValue : public UValue
{
public:
	DECLARE_CMCLASS (PPresetChoiceValue, UValue)

	/** With a node and a bank: depends on the bank, takes the number and
	 * announces it. Wheel steps by one preset in inverted direction. */
	PPresetChoiceValue (PDeviceNode* node = nullptr, PPresetBank* bank = nullptr, int32 index = 0);
	/** The same node and bank (depending on the bank as well). */
	PPresetChoiceValue (const PPresetChoiceValue& other);
	~PPresetChoiceValue () override;

	/** The bank announced a change (2: it goes). */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Into 0 to the last preset; a different number clears the pending
	 * name, is stored and announced. */
	void setValue (int32 value) override;
	int32 getValue () override { return index; }
	int32 getMin () override { return 0; }
	/** The bank's total preset count minus 1; 0 without node or bank. */
	int32 getMax () override;
	int32 getValueType () override { return UValueFlags::kIntegerType; }
	/** The current preset's name; empty without presets; unchanged when the
	 * number is not found. */
	void toString (String& text) override;
	/** Renames the current preset when its bank allows it. */
	void fromString (const char16* text) override;

	PDeviceNode* getNode () const { return node; }
	PPresetBank* getBank () const { return bank; }

private:
	int32 index = 0;
	PDeviceNode* node = nullptr;
	PPresetBank* bank = nullptr;
	String pendingName;

	void followBank ();
};
