// IProgress: the interface through which components created by class ID
// report the progress of a long operation, and UPlugProgress, the object
// behind it, which runs one progress dialog from start to finish. Every
// operation answers a result code and never raises. Main thread only.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class UProgressDialog;

class IProgress : public FUnknown
{
public:
	enum Result : tresult
	{
		kOk = 0,
		kFalse = 1,
		kRefused = 4,
		kNotRunning = 5,
	};
	enum Kind : int32
	{
		kTimed = 1,     ///< a progress dialog with a time estimate
		kMultiStep = 2, ///< a multi-step progress dialog
		kAnimated = 3,  ///< an animated bar, no time estimate
	};

	virtual tresult start (int32 kind, const char16* title, bool* cancelFlag) = 0;
	virtual tresult setMinimum (int32 value) = 0;
	virtual tresult setMaximum (int32 value) = 0;
	virtual tresult setValue (int32 value) = 0;
	virtual tresult setText (const char16* text) = 0;
	virtual tresult setStepMaximum (int32 value) = 0;
	virtual tresult addStepValue (int32 delta) = 0;
	virtual tresult setStepText (const char16* text) = 0;
	virtual tresult show () = 0;
	virtual tresult finish () = 0;

	/** Also the class ID of UPlugProgress. */
	static constexpr FUID iid{0x197F1B0A, 0x1444477F, 0x9365D3C6, 0xF0B5ACA2};

protected:
	~IProgress () = default;
};

class UPlugProgress : public CmObject, public IProgress
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPlugProgress, CmObject)

	UPlugProgress () = default;
	/** Releases a dialog still held. */
	~UPlugProgress () override;
	UPlugProgress (const UPlugProgress&) = delete;
	UPlugProgress& operator= (const UPlugProgress&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Refused while quitting or while a dialog runs; kinds other than 1, 2
	 * and 3 answer false. */
	tresult start (int32 kind, const char16* title, bool* cancelFlag) override;
	tresult setMinimum (int32 value) override;
	tresult setMaximum (int32 value) override;
	tresult setValue (int32 value) override;
	tresult setText (const char16* text) override;
	/** Multi-step only (else false): the number of steps. */
	tresult setStepMaximum (int32 value) override;
	tresult addStepValue (int32 delta) override;
	/** Multi-step only (else false). */
	tresult setStepText (const char16* text) override;
	tresult show () override;
	tresult finish () override;

	UProgressDialog* getDialog () const { return dialog; }

private:
	UProgressDialog* dialog = nullptr;
	bool multiStep = false;

	class UValue* progressValue ();
};
