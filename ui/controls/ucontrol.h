// UControl, first cut: the base of views that show and edit one value. A
// control holds exactly one counted UValue (never none: a fresh UIntValue
// 0..100 when none is given) and is its dependent, follows its enabled state
// and redraws on its changes, keeps a style word, and offers what dialogs
// ask of their buttons: the default-button look and mark, a key shortcut,
// the value's target and tag. Input gestures, tooltips of bound commands and
// popup templates come with the control base's own work.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class UValue;

class UControl : public UView
{
public:
	DECLARE_CMCLASS (UControl, UView)

	/** The attribute that marks the default control of a dialog. */
	static constexpr const char8* kStdDefControl = "StdDefControl";

	UControl ();
	/** The given value gets a reference; null makes a UIntValue 0..100. */
	UControl (const URect& size, const char16* name, UValue* value, uint32 style);
	/** Same value (its own reference) and style. */
	UControl (const UControl& other);
	~UControl () override;

	/** The value (never null, borrowed). */
	UValue* getValue () const { return value; }
	/** Takes a reference on the new value (null: a fresh UIntValue 0..100)
	 * before it lets the old one go. */
	virtual void setValue (UValue* newValue);
	/** The value's enabled state; the control follows it. */
	void setEnabled (bool state) override;

	/** A value change enables or disables the control and redraws it; a
	 * value being destroyed is replaced by a fresh default value. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "FocusHit" toggles the value between its minimum and maximum (with
	 * notification) while it is enabled. */
	int32 handleMessage (FMessage* message) override;

	//--- The default button
	/** Shows or removes the default-button look; the base only redraws. */
	virtual void setDefault (bool state) { invalidate (); }
	virtual bool isDefault () const { return false; }
	/** Text buttons answer true. */
	virtual bool canBeDefault () const { return false; }
	/** Marks the control as its dialog's default control (attribute
	 * "StdDefControl"), only when it can be the default; off removes it. */
	void setDefaultControl (bool on);
	bool isDefaultControl () const;

	//--- Key shortcut
	/** False when the control has no shortcut. */
	virtual bool getKeyCode (UKeyCode& key) const { return false; }
	/** False when the control takes none. */
	virtual bool setKeyCode (const UKeyCode& key) { return false; }

	//--- The value's range, target and tag
	int32 getIntValue () const;
	void setIntValue (int32 v);
	int32 getMin () const;
	int32 getMax () const;
	/** The value's target (not owned) and tag. */
	void setTarget (CmObject* target, int32 tag);
	void setTag (int32 tag);
	int32 getTag () const;
	uint32 getStyle () const { return style; }
	void setStyle (uint32 newStyle) { style = newStyle; }
	/** The value's maximum with notification, as a click would set it. */
	void press ();

protected:
	UValue* value = nullptr;
	uint32 style = 0;

	void holdValue (UValue* newValue);
};
