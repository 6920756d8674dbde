// UControl: the base of views that show and edit one value (sliders, knobs,
// switches, check boxes, buttons, text edits, meters, displays). A control
// holds exactly one counted UValue (never none: a fresh UIntValue 0..100
// when none is given, or when its value is destroyed under it) and is its
// dependent; it is enabled exactly while its value is, redraws on its
// changes, turns wheel and focus-hit gestures into value edits, shows the
// tooltip of a bound command ("commandCategory", "commandName") and tells
// which value lies under the mouse. The style word means nothing here; each
// derived control defines its bits. A programmatic change never reaches the
// value's target; a wheel step is one edit bracket.
//
// Main thread only.
#pragma once

#include "ui/views/uview.h"

class UValue;
struct UKeyCode;

class UControl : public UView
{
public:
	DECLARE_CMCLASS (UControl, UView)

	/** The attribute that marks the default control of a dialog. */
	static constexpr const char8* kStdDefControl = "StdDefControl";
	/** Attributes naming the bound command. */
	static constexpr const char8* kCommandCategory = "commandCategory";
	static constexpr const char8* kCommandName = "commandName";
	/** Attributes of the popup template: its name, the controller (shared)
	 * and the class of a controller component made for it. */
	static constexpr const char8* kPopupTemplateName = "popupTemplateName";
	static constexpr const char8* kPopupTemplateController = "popupTemplateController";
	static constexpr const char8* kPopupTemplateCreateController = "popupTemplateCreateController";
	/** The modifiers of a reset click until the "Controls" edit-modifier set
	 * says otherwise: the Command key. */
	static constexpr int32 kDefaultResetModifiers = 4;

	/** A fresh UIntValue 0..100, style 0. */
	UControl ();
	/** The given value gets a reference; null makes a UIntValue 0..100. */
	UControl (const URect& size, const char16* name, UValue* value, uint32 style);
	/** Same value (its own reference and dependency) and style. */
	UControl (const UControl& other);
	~UControl () override;

	/** The value (never null, borrowed). */
	UValue* getValue () const { return value; }
	/** Takes a reference on the new value (null: a fresh UIntValue 0..100)
	 * before it lets the old one go; while the window is open the new value
	 * announces a change, so the control follows it at once. */
	virtual void setValue (UValue* newValue);
	/** The value's enabled state; the control follows through updateFrom. */
	void setEnabled (bool state) override;

	/** A change of the value: enabled state, the window's focus when
	 * disabled, redraw. The value going: a fresh default value. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "Wheel" (one edit bracket: unit steps on small or unit-step ranges,
	 * else 1% of the range a notch, 0.2% with Shift), "FocusHit" (minimum
	 * to maximum, else minimum) and "Interpret" of the bound command when a
	 * popup template is set (opens it); 1 when handled. */
	int32 handleMessage (FMessage* message) override;
	/** A click the view tree did not take opens the popup template. */
	bool onMouseDown (const UPoint& where) override;

	//--- Popup template: a skin template opened beside the control
	/** A non-empty name stores the three attributes (the controller shared
	 * and the class only when given); an empty one removes them. */
	void setPopupTemplate (const char8* name, CmObject* controller, const char8* createClass);
	/** The template's name, or null. */
	const char8* getPopupTemplateName () const;
	/** Builds the template with its controller (the given one, else the
	 * value's target, else a made component) and runs it as a popup beside
	 * the control (right and top edges), or as a modal dialog when a made
	 * controller asks for a dialog template. False when nothing opened. */
	virtual bool openPopupTemplate ();

	//--- Tooltips and the value under the mouse
	/** The view's tip, else a known bound command. */
	bool hasTooltip () const override;
	/** The provider's "GetToolTip" answer, else the bound command's tip and
	 * keys, else the view's tip. */
	virtual void getTooltip (String& text, const UPoint& where);
	void getTooltip (String& text) const override;
	/** Both command attributes as 8-bit texts; true when both are set. */
	virtual bool getCommand (String& category, String& name) const;
	bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName) override;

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

	//--- The value's range, target and tag (forwarded to the value)
	virtual int32 getIntValue () const;
	virtual void setIntValue (int32 v);
	virtual int32 getMin () const;
	virtual void setMin (int32 min);
	virtual int32 getMax () const;
	virtual void setMax (int32 max);
	virtual int32 constrain (int32 v) const;
	/** The value's target (not owned) and tag. */
	virtual void setTarget (CmObject* target, int32 tag);
	virtual void setTag (int32 tag);
	virtual int32 getTag () const;
	virtual uint32 getStyle () const { return style; }
	/** No redraw, no notification. */
	virtual void setStyle (uint32 newStyle) { style = newStyle; }
	void addStyle (uint32 bits);
	void removeStyle (uint32 bits);
	/** Pure displays (texts, bitmaps, scales, meters) answer false. */
	virtual bool isInteractive () const { return true; }
	/** Whether the control offers its value to groups that tie values
	 * together (radio groups); true unless a control says otherwise. */
	virtual bool canProvideValue () const { return true; }
	/** The value's maximum with notification, as a click would set it. */
	void press ();

	//--- Helpers of derived controls
	/** Follows a press of the mouse button until its release, as the
	 * desktop's buttons do: shown pressed exactly while the pointer is over
	 * the control. Whether the release came over it (also when the button
	 * was up already). */
	bool trackPressUntilRelease ();
	/** Whether Space on this focused control is the control's own: always
	 * in a window typed and chosen in (a dialog, a pop-up, an off-screen
	 * window, a panel that takes the keys, whose Space reaches nothing
	 * behind it); elsewhere only while no key command is bound to it (in
	 * the project window Space starts and stops the transport, whatever
	 * button was clicked last). False without a window. */
	bool ownsSpaceKey (const UKeyCode& key) const;
	/** A single click with exactly the reset modifiers held. */
	bool isResetClick () const;
	/** On a reset click the value takes its default: true when it did. */
	bool resetOnClick ();
	/** Tells the value's target of the current modifier keys when it
	 * offers IModifierHandler. */
	void notifyModifierHandler ();
	/** The nearest enclosing view that activates its pane in its window
	 * (answering "ActivatePane" with 1); null when none does. */
	UView* activateEnclosingPane ();
	/** The modifier mask of a reset click: "Reset to Default Value" of the
	 * "Controls" edit-modifier set, else kDefaultResetModifiers. */
	static int32 getResetModifiers ();
	/** A view lets go of the value it holds (a reference and its
	 * dependency); a value that announced its going gives back only a
	 * reference others still hold. The value becomes null. */
	static void letGoOfValue (UValue*& value, CmObject* dependent, bool announcedGoing);

protected:
	UValue* value = nullptr;
	uint32 style = 0;

	void holdValue (UValue* newValue);
	/** The provider of "GetToolTip": the window's controller when it is an
	 * object, else the value's target. */
	CmObject* getTooltipProvider () const;
};
