// Device panels: windows a device offers under a name, opened from the
// "Devices" menu (tags 0x12000 + index), by the panel's show value (tag
// 1000, named as the panel) or by the window manager restoring a layout
// (each panel maker is a window factory whose ID is the panel name). The
// studio keeps the makers in ascending order of name (an equal name goes
// after the one there) and one show value per registration.
//
// Main thread.
#pragma once

#include "core/fstring.h"
#include "core/funknown.h"
#include "ui/windowmanager/uwindowfactory.h"

class PDevice;
class UWindow;

/** Makes a panel's view for a device: here a window (one reference for the
 * caller), or null. */
class IDevicePanelCreator : public FUnknown
{
public:
	virtual CmObject* createPanel (PDevice* device, const char16* title) = 0;

	static constexpr FUID iid{0x2A7C4E19, 0xB0D34F6E, 0x9C15A8D2, 0x6E40F3B7};

protected:
	~IDevicePanelCreator () = default;
};

/** A creator calling a plain function. */
class PFunctionDevicePanelCreator : public FObject, public IDevicePanelCreator
{
public:
	using Function = CmObject* (*) (PDevice* device, const char16* title);

	explicit PFunctionDevicePanelCreator (Function function) : function (function) {}

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	CmObject* createPanel (PDevice* device, const char16* title) override
	{
		return function ? function (device, title) : nullptr;
	}

private:
	Function function;
};

/** One panel: its name (also the window factory ID and the show value's
 * name), title, device (not counted), open window (the creator's reference,
 * given back when the panel closes; the maker is its dependent) and creator
 * (counted). */
class PPanelMaker : public UWindowFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (PPanelMaker, UWindowFactory)

	/** Registers with the window manager. */
	PPanelMaker (const char8* name, const char16* title, PDevice* device, IDevicePanelCreator* creator);
	~PPanelMaker () override;

	const FString& getPanelName () const { return name; }
	const String& getTitle () const { return title; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	PDevice* getPanelDevice () const { return device; }
	UWindow* getWindow () const { return window; }

	/** The creator's window, remembered (the maker becomes its dependent);
	 * null without a creator or a window. */
	UWindow* createPanelWindow ();
	/** Closes an open window, gives its reference back and sets the show
	 * value to 0. */
	void closeWindow ();
	/** closeWindow; leaves the window manager. */
	void closePanel ();

	/** Orders by name. */
	int32 compare (const CmObject* other) const override;
	/** The window going away (2): forgotten, the show value goes to 0. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- UWindowFactory
	const char8* getFactoryID () override { return name.text8 (); }
	bool ownsWindow (CmObject* candidate) override;
	bool mayCloseWindow (UWindow* candidate, CmObject* context) override { return true; }
	UWindow* newWindow (CmObject* context) override;

private:
	void forgetWindow ();

	FString name;
	String title;
	PDevice* device;
	UWindow* window = nullptr;
	IDevicePanelCreator* creator;
	bool registered = true;
};
