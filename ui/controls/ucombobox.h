// UComboBox: a text field with a drop-down button. The user types into the
// field or picks an entry from a list that the button or Down Arrow opens
// under the field. The control's own value is the field's text; the list
// value gives the entries: a menu value's menu, or the texts of every value
// of another value's range (shown in a string list through the matrix popup
// selector). Skin control class "combobox". Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/controls/ucontrol.h"

class UFont;
class UIntValue;

class UComboBox : public UControl
{
public:
	DECLARE_CMCLASS (UComboBox, UControl)

	enum ComboFlags : uint8
	{
		/** A choice from a range list is passed on to the target of the
		 * combo's value; without it only the text changes. */
		kUpdateTargetOnSelect = 0x01,
	};
	/** The width of the drop-down button at the right edge. */
	static constexpr int32 kButtonWidth = 13;
	/** The drop-down button's value carries this tag to the combo. */
	static constexpr int32 kButtonTag = 100;

	UComboBox ();
	/** A text field over the value (style, label and label width go to
	 * it); the list value is referenced (null: the button does nothing). */
	UComboBox (const URect& frame, uint32 style, UValue* value, UValue* listValue, const char16* label,
	           int32 labelWidth);
	/** The view takes the field's place (its reference is taken over). */
	UComboBox (const URect& frame, UValue* value, UValue* listValue, UView* view);
	/** A copy gets a button and a copy of the field of its own. */
	UComboBox (const UComboBox& other);
	~UComboBox () override;

	/** Removes and releases the previous field, puts the view (its reference
	 * taken over) at the field's place; null leaves no field. */
	void setChildView (UView* view);
	UView* getChildView () const { return childView; }
	void setListValue (UValue* value);
	UValue* getListValue () const { return listValue.get (); }
	/** For a text display field; nothing for any other view. */
	virtual void setFont (const UFont& font);
	/** For a text edit field; nothing for any other view. */
	void setJustification (uint8 alignment);
	uint8 getComboFlags () const { return comboFlags; }
	void setComboFlags (uint8 flags) { comboFlags = flags; }
	int32 getPopupHeight () const { return popupHeight; }
	void setPopupHeight (int32 height) { popupHeight = height; }

	/** Opens the list under the field: the chosen entry's index, else -1
	 * (also without a list value). The focus then goes to the field. */
	int32 popup ();

	/** The drop-down button pressed (a value with tag 100 turned non-zero)
	 * opens the list. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Down Arrow opens the list (any modifiers); other keys go to the base. */
	bool onKeyDown (const UKeyCode& key) override;
	/** The focus goes on to the field. */
	void onFocusGained () override;

private:
	IPtr<UValue> listValue;
	UView* childView = nullptr; ///< a subview, or null
	int32 popupHeight = 100;
	uint8 comboFlags = kUpdateTargetOnSelect;
	IPtr<UIntValue> buttonValue;

	void addButton ();
	URect childFrame () const;
	int32 popupMenu ();
	int32 popupRange ();
};
