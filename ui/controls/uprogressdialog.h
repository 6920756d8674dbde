// Progress dialogs: UProgressDialog (title, information line, progress,
// optional remaining-time line and "Abort" button) and
// UMultiStepProgressDialog (adds a step line and a step counter). Their
// values live in a UProcessDialogController by tag and name; operations set
// them through the dialog's setters, a progress hook bound to them
// (UProgressDialogHook) or the IProgress interface (UPlugProgress). The
// dialog never closes itself: the abort button, Escape and Command-period set
// the operation's cancel byte, and the operation stops and closes the dialog.
// Main thread only; the progress values and text setters yield to the user
// interface so the dialog stays responsive.
#pragma once

#include "ui/controls/uprogress.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/views/umodaldialog.h"

class UControl;
class UProgressDialog;

/** The values of one progress dialog: 200 "title", 201 "info", 202 "time"
 * (texts), 203 "progress" and 204 "stepprogress" (UProgressIntValue 0..1),
 * 205 "step" (text), 206 "abort" (boolean, target the dialog). */
class UProcessDialogController : public UValueContainer
{
public:
	DECLARE_ABSTRACT_CMCLASS (UProcessDialogController, UValueContainer)

	enum Tag : int32
	{
		kTitle = 200,
		kInfo = 201,
		kTime = 202,
		kProgress = 203,
		kStepProgress = 204,
		kStep = 205,
		kAbort = 206,
	};

	explicit UProcessDialogController (UProgressDialog* dialog);

	UProgressDialog* getDialog () const { return dialog; }
	/** "canCancel": whether the dialog has a cancel flag. */
	bool testCondition (const char8* condition) override;

private:
	UProgressDialog* dialog;
};

class UProgressDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UProgressDialog, UModalDialog)

	/** Style bits: kShowTime adds the remaining-time line; every bit goes on
	 * to the progress bars (kAnimated makes them indeterminate). */
	enum Style : int32
	{
		kBorder = 0x1,
		kNoDigits = 0x2,
		kAnimated = 0x4,
		kShowTime = 0x10,
	};
	/** The window style of a progress dialog. */
	static constexpr uint32 kProgressWindowStyle = 0x800C0;

	/** cancelFlag is the operation's (may be null); it is cleared here and
	 * set when the user cancels, and must outlive the dialog. A null title
	 * shows "Progress". Window (0, 0, 400, 140), centred. */
	UProgressDialog (const char16* title, bool* cancelFlag, int32 style);
	~UProgressDialog () override;

	UProcessDialogController* getProcessController () const { return processController; }
	int32 getStyle () const { return style; }
	bool isCanceledByUser () const { return canceled; }
	bool* getCancelFlag () const { return cancelFlag; }
	/** The progress control, the abort button (borrowed, null when absent). */
	UControl* getProgressControl () const { return progressControl; }
	UControl* getAbortButton () const { return abortButton; }

	void setProgressMin (int32 value);
	void setProgressMax (int32 value);
	/** Value 203, then update. */
	void setProgress (int32 value);
	int32 getProgress ();
	/** Value 201, then a yield to the user interface. */
	void setText (const char16* text);
	/** The information line. */
	String getText ();
	/** The remaining-time line (empty until an estimate was made). */
	String getTimeText ();
	/** Sets value 202 when the estimate gives a new text. */
	void updateTime (float fraction);
	/** A dialog without a flag that gets one shows its abort button, or
	 * creates one; then keeps the address. */
	void setCancelFlag (bool* flag);
	/** The user cancels: the cancel byte and canceled are set (with a cancel
	 * flag only). */
	void cancel ();
	/** An alert answered over the dialog covers it (counted: alerts may
	 * nest): meanwhile its abort button is drawn greyed and takes no click,
	 * so the alert is plainly the one the user answers; the last alert's
	 * end gives the button back. */
	void setCovered (bool covered);
	bool isCovered () const { return covers > 0; }

	/** Only the multi-step dialog keeps a step progress control. */
	virtual void setStepProgressControl (UControl* control) {}
	/** The remaining time from the progress so far. */
	virtual void update ();

	/** The abort value (tag 206) cancels. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Opens without a modal loop: the platform window goes into its modal
	 * state and the user interface catches up once. */
	bool open () override;
	/** Escape and Command-period cancel (with a cancel flag); every key is
	 * consumed. */
	bool onKeyDown (const UKeyCode& key) override;
	/** A close request never closes a progress dialog: its owner does. */
	bool canClose () override { return false; }

protected:
	UProcessDialogController* processController;
	UControl* progressControl = nullptr;
	UControl* abortButton = nullptr;
	bool* cancelFlag;
	bool canceled = false;
	int32 covers = 0;
	int32 style;
	uint32 startTime = 0;
	uint32 lastEstimate = kNoRemainingEstimate;

	UProgressDialog (const URect& size, const char16* title, bool* cancelFlag, int32 style);
	/** The fixed layout: information line, bar, time line, abort button. */
	virtual void buildLayout ();
	UControl* addProgressBar (const URect& rect, int32 tag, int32 barStyle);
	/** A text line (UTextView with the flags) bound to the value of the tag. */
	void addTextLine (const URect& rect, int32 tag, int32 flags);
	void addAbortButton ();
};

class UMultiStepProgressDialog : public UProgressDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMultiStepProgressDialog, UProgressDialog)

	/** Window (0, 0, 400, 210); a null title shows the translated "Progress". */
	UMultiStepProgressDialog (const char16* title, bool* cancelFlag, int32 style);

	void setStepMin (int32 value);
	void setStepMax (int32 value);
	/** Value 204, then update. */
	void setStep (int32 value);
	int32 getStep ();
	/** Value 205, then a yield to the user interface. */
	void setStepText (const char16* text);
	UControl* getStepProgressControl () const { return stepProgressControl; }

	void setStepProgressControl (UControl* control) override;
	/** fraction = (step + progress within the step) / step maximum. */
	void update () override;

protected:
	UControl* stepProgressControl = nullptr;

	void buildLayout () override;
};

/** A progress hook bound to a dialog: the progress and text go to the
 * dialog's values 203 and 201 and its remaining time follows; the hook and
 * the dialog share the cancel byte. Borrows the dialog. */
class UProgressDialogHook : public UValueProgressHook
{
public:
	explicit UProgressDialogHook (UProgressDialog* dialog);
	void setText (const char16* text) override;
	void setValue (int32 value) override;

private:
	UProgressDialog* dialog;
};
