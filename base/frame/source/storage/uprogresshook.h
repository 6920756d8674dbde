// UProgressHook: the receiver of progress reports of long operations
// (copying, packing, saving). Subclasses connect it to a dialog or a console.
#pragma once

#include "core/ftypes.h"

/** Progress receiver with a begin/end nesting count, a value range and an
 * optional cancel flag owned by the operation. Not reference counted: the
 * operation's caller owns it. Values given to setMaximum and setValue are byte
 * counts divided by getUnitSize. One thread at a time (the operation's). */
class UProgressHook
{
public:
	UProgressHook () = default;
	virtual ~UProgressHook () = default;

	/** True while begin calls outnumber end calls. */
	virtual bool isActive () const { return nesting > 0; }
	/** True when the cancel flag is set; false without a flag. */
	virtual bool isCanceled () const { return cancelFlag && *cancelFlag; }
	virtual void begin () { nesting++; }
	virtual void end () { nesting--; }
	/** Shows a text; the base has nowhere to show it. */
	virtual void setText (const char16* text) {}
	/** The flag (owned by the operation) that tells the hook it was canceled; null for none. */
	virtual void setCancelFlag (bool* flag) { cancelFlag = flag; }
	virtual bool* getCancelFlag () const { return cancelFlag; }
	virtual void setMinimum (int32 value) { minimum = value; }
	virtual void setMaximum (int32 value) { maximum = value; }
	virtual void setValue (int32 newValue) { value = newValue; }
	virtual int32 getValue () const { return value; }
	/** setValue (getValue () + step). */
	virtual void advance (int32 step) { setValue (getValue () + step); }
	/** Divisor between byte counts and progress values; 1 unless set. */
	virtual int32 getUnitSize () const { return unitSize; }

	void setUnitSize (int32 size) { unitSize = size; }
	int32 getMinimum () const { return minimum; }
	int32 getMaximum () const { return maximum; }

protected:
	bool* cancelFlag = nullptr;
	int32 nesting = 0;
	int32 minimum = 0;
	int32 maximum = 0;
	int32 value = 0;
	int32 unitSize = 1;
};
