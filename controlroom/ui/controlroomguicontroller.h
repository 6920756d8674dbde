// The skin's controller of the control-room panels, registered with the
// component registry as "control-room" (category "IController"): a thin
// face of the process-wide control-room device that adds the panels'
// expand and exchange switches, a "changed" value that announces (deferred,
// so once per pass of the main loop) every change of the device, and
// "externalInputSelect", the device's return selection shown with the names
// of the external inputs.
//
// Values by name: the controller's own first ("changed", "sectionExpand1"
// to "sectionExpand4", "sectionExchange1", "sectionExchange2"), then the
// device's value paths. Messages, feature queries, named objects and views
// go to the device. Without a device only the own values answer.
//
// Threads: main thread only.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "values/ivalue.h"

class KpxControlRoomDevice;
class UValueContainer;

//------------------------------------------------------------------------
class ControlRoomGUIController : public FController
{
public:
	DECLARE_CMCLASS (ControlRoomGUIController, FController)

	/** Tags of the own values. */
	enum Tags : int32
	{
		kChangedTag = 100,
		kSectionExpandTag = 101,
		kSectionExchange1Tag = 106,
		kSectionExchange2Tag = 107,
	};
	static constexpr const char8* kComponentName = "control-room";

	/** Takes the process-wide control-room device when there is one. */
	ControlRoomGUIController ();
	/** Shares the device; values of its own with the same states. */
	ControlRoomGUIController (const ControlRoomGUIController& other);
	~ControlRoomGUIController () override;

	/** IController and IHostController of its own, then the object's
	 * interfaces, then the device's (-1 without a device). */
	tresult queryInterface (const TUID _iid, void** obj) override;

	/** The own values first, then the device's paths; "externalInputSelect"
	 * is the device's "returnSelect", given the external inputs' names as
	 * its text on first use. */
	UValue* findValue (const char8* name) override;
	int32 handleControllerMessage (FMessage* message) override;
	bool testCondition (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void notify (CmObject* view, CmObject* templateElement) override;

	/** A change (1) of the device: "changed" announces one. The own values'
	 * edits carry state for the skin only. */
	void updateFrom (CmObject* sender, int32 message) override;

	KpxControlRoomDevice* getDevice () const { return device; }
	UValueContainer& getValues () const { return *values; }

private:
	KpxControlRoomDevice* device = nullptr; ///< a reference; the controller is its dependent
	UValueContainer* values = nullptr;      ///< owned

	void makeValues ();
	IController* deviceController () const;
};

//------------------------------------------------------------------------
/** The text of an external-input selection: the "name" of the external
 * input the value's integer n stands for (the device's controller
 * "externalInput<n + 1>"), else "-". */
class UExternalInputMenuStrings : public FObject, public IStringRepresentation
{
public:
	DECLARE_FCLASS (UExternalInputMenuStrings, FObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult format (IValue* value, IStringResult* result) override;
	/** Not implemented: 3, like the program's other value texts. */
	tresult parse (IValue* value, const char16* text) override { return 3; }

	/** The text for a selection number. */
	static void getString (int32 selection, String& text);
};

/** Registers "control-room" with the component registry unless it is there (the start-up
 * hook "ControlRoomGUIController" calls it; tests may too). */
bool registerControlRoomGUIController ();
