// IStringListPanel: the interface through which components created by class
// ID show a list of texts in a window of its own, and UStringListPanel, the
// object behind it (a document window holding a UStringList). Results: 0
// success, 1 false, 5 no window (or list) yet. Main thread only.
#pragma once

#include "core/funknown.h"
#include "objects/cmobject.h"

class IController;
class UDocWindow;
class UStringList;

class IStringListPanel : public FUnknown
{
public:
	enum Result : tresult
	{
		kOk = 0,
		kFalse = 1,
		kNoWindow = 5,
	};

	/** Makes the window (500 x 500, style 208) with the controller and the
	 * list in it, centred; 1 when there is one already. */
	virtual tresult open (IController* controller) = 0;
	/** Opens or closes the window. */
	virtual tresult show (bool state) = 0;
	virtual tresult addString (const char16* text) = 0;
	virtual tresult clear () = 0;
	/** The number of strings, 0 without a list. */
	virtual int32 getCount () = 0;

	/** Also the class ID of UStringListPanel. */
	static constexpr FUID iid{0xF4AD4D6B, 0x9AB04736, 0x86BE9F4A, 0x58A7AA79};

protected:
	~IStringListPanel () = default;
};

class UStringListPanel : public CmObject, public IStringListPanel
{
public:
	DECLARE_ABSTRACT_CMCLASS (UStringListPanel, CmObject)

	UStringListPanel () = default;
	/** A window that is not shown goes with the panel; a shown one stays
	 * open (its closing releases it). */
	~UStringListPanel () override;
	UStringListPanel (const UStringListPanel&) = delete;
	UStringListPanel& operator= (const UStringListPanel&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	tresult open (IController* controller) override;
	tresult show (bool state) override;
	tresult addString (const char16* text) override;
	tresult clear () override;
	int32 getCount () override;

	UDocWindow* getWindow () const { return window; }
	UStringList* getList () const { return list; }

private:
	UStringList* list = nullptr; ///< in the window
	UDocWindow* window = nullptr; ///< the creator's reference
};
