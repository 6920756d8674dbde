// UPopupInput: a number typed straight into a small borderless popup, with
// no dialog. NumberInput is the keyboard hook that fills an integer value
// from digit keys while the popup shows it, and closes the popup after a
// pause on its own timer. The transport's locate and the workspace command
// ask this way. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/app/iplatform.h"
#include "objects/cmobject.h"

class UIntValue;
class UPopupWindow;
class UTimer;
class UValue;

class UPopupInput
{
public:
	/** Options of a number input. */
	enum Options : int32
	{
		/** Zero means no number: the value is disabled while it is 0, and
		 * only an enabled value counts as accepted. */
		kZeroIsNoNumber = 0x01,
	};

	/** Fills an integer value from the keys while its popup is open. */
	class NumberInput : public CmObject, public IKeyboardHook
	{
	public:
		DECLARE_ABSTRACT_CMCLASS (NumberInput, CmObject)

		/** References value and popup, starts the timer when idleTimeout > 0,
		 * hooks the keyboard in front of the other hooks; with
		 * kZeroIsNoNumber a value of 0 is disabled. */
		NumberInput (UIntValue* value, UPopupWindow* popup, int32 options, int32 idleTimeout, int32 digitTimeout);
		/** Unhooks the keyboard, stops the timer. */
		~NumberInput () override;

		/** Digits append, Backspace and Del remove the last digit, Return and
		 * Enter accept, Esc cancels: those are consumed; every other key goes
		 * on to the other hooks and the focus view. */
		bool onKeyDown (const UKeyCode& key) override;
		bool onKeyUp (const UKeyCode& key) override { return false; }
		/** "Timer" accepts as Return does. */
		int32 handleMessage (FMessage* message) override;

		bool isAccepted () const { return accepted; }

	private:
		IPtr<UIntValue> value;
		IPtr<UPopupWindow> popup;
		UTimer* timer = nullptr; ///< owned; stopped, never released
		int32 idleTimeout;
		int32 digitTimeout;
		int32 options;
		bool accepted = false;
		bool closed = false;

		void appendDigit (int32 digit);
		void removeDigit ();
		void close (bool accept);
		void restartTimer (int32 interval);
	};

	/** Asks for a number from 0 to 0x7FFFFFFF in a 65-pixel field; true, and
	 * the number stored into the result, when it was accepted (the result
	 * is left alone otherwise). */
	static bool askNumber (int32& result, const char16* label, int32 options, int32 idleTimeout, int32 digitTimeout);
	/** Runs the number popup modally over the value; true when the popup ran
	 * and the input was accepted. */
	static bool runNumberInput (UIntValue* value, const char16* label, int32 width, int32 options, int32 idleTimeout,
	                            int32 digitTimeout);
	/** The popup of a number input under the dialog scheme: the label and a
	 * bold display of the width over the value, in a 20-point font, sized to
	 * its content and centred. One reference, which closing it gives up. */
	static UPopupWindow* createNumberPopup (UValue* value, const char16* label, int32 width);
};
