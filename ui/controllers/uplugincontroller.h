// A plug-in that brings its own user interface hands the host a controller
// object that names its parameters and may offer sub-controllers, commands,
// presets, conditions and views (the interfaces of iplugincontroller.h, each
// asked per call). UPluginController answers the host's IController for it,
// so skin templates find values, sub-controllers, conditions and views as
// they do with our own controllers; UPluginValue shows one plug-in parameter
// as a UValue, so every control and menu works on it unchanged. Every call
// into the plug-in is guarded: a fault gives the call's neutral answer and
// shows the plug-in's alert once. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"
#include "ui/menus/upresetlistvalue.h"
#include "values/uvalue.h"

#include <string>
#include <utility>
#include <vector>

class UPresetController;
class UPlugGuard;

/** One plug-in parameter as a value. The parameter is counted; its value
 * interface (when it has one) is used without a reference of its own. */
class UPluginValue : public UValue, public IPlugController
{
public:
	DECLARE_CMCLASS (UPluginValue, UValue)

	UPluginValue () = default;
	/** Takes a reference on the parameter and listens to its changes (as its
	 * listener, else as its dependent). Changes reach the dependents
	 * deferred. */
	UPluginValue (FUnknown* parameter, const char8* name, UPlugGuard* guard = nullptr);
	/** The same parameter, name and guard, listening of its own. */
	UPluginValue (const UPluginValue& other);
	~UPluginValue () override;

	const std::string& getName () const { return name; }
	FUnknown* getParameter () const { return parameter; }

	/** Ends the plug-in's edit bracket, then the value's edit. */
	void endParameterEdit ();

	//--- FUnknown: FUnknown, IDependent, IPlugController and our own object
	// identity; not the value interfaces
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	//--- IPlugController
	/** 0 and the parameter (a reference) for this value's own name only. */
	tresult getParameter (const char8* name, FUnknown** out) override;
	/** The parameter changed: the dependents hear it. */
	tresult parameterChanged (IValue* value, int32 tag) override;

	//--- IDependent: news from the parameter go on to the dependents
	void update (FUnknown* changed, int32 message) override;

	//--- UValue
	/** Constrained to the parameter's range; nothing when the parameter has
	 * the value already. */
	void setValue (int32 value) override;
	int32 getValue () override;
	int32 getMin () override;
	int32 getMax () override;
	void setMin (int32 min) override;
	void setMax (int32 max) override;
	float getNormalized () override;
	void setNormalized (float position) override;
	/** Unconstrained, not compared: straight to the parameter with
	 * notification. */
	void setValueAndNotify (int32 value) override;
	void enableUpdates (bool enable) override;
	void beginEdit () override;
	void setEditing (bool editing) override;
	bool isEditing () override;
	void toString (String& text) override;
	void fromString (const char16* text) override;

	//--- The value face host code reaches directly
	void setText (const char16* text) override;
	void setIntValue (int32 value, bool notify) override;

	/** The text buffer the host hands a plain parameter (16-bit units). */
	static constexpr int32 kTextSize = 512;

private:
	std::string name;
	FUnknown* parameter = nullptr;
	IValue* valueFace = nullptr;  // the parameter's, not counted
	IParameter* plain = nullptr;  // the parameter's, not counted
	UPlugGuard* guard = nullptr; // the controller's, may be null
	bool listening = false;        // through IPlugParameterListeners

	IParameter* plainFace () const;
	void listen ();
	void stopListening ();
};

/** The host's controller for a plug-in's controller object. */
class UPluginController : public FController, public IPresetStorage
{
public:
	DECLARE_CMCLASS (UPluginController, FController)

	/** Takes a reference on the plug-in's controller; the owner is handed on
	 * to sub-controllers and not counted. */
	explicit UPluginController (FUnknown* controller = nullptr, CmObject* owner = nullptr);
	/** The same plug-in controller, delegate, preset controller and
	 * sub-controllers (references of its own), copies of the values. */
	UPluginController (const UPluginController& other);
	~UPluginController () override;

	FUnknown* getComponent () const { return component; }
	CmObject* getOwner () const { return owner; }
	/** Asked first for values and last for messages and views; the old one
	 * is released, the new one kept with a reference. */
	void setDelegate (IController* delegate);
	IController* getDelegate () const { return delegate; }
	/** The plug-in's name in the alert shown when it fails (empty: no alert). */
	void setPlugName (const char16* name);
	/** Faults of the plug-in caught so far. */
	int32 countFaults () const;

	//--- IController
	UValue* findValue (const char8* name) override;
	/** "Preset": the preset controller over the plug-in's presets; other
	 * names: the plug-in's sub-controllers (kept once found). */
	FUnknown* getObject (const char8* name) override;
	bool testCondition (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;
	int32 handleControllerMessage (FMessage* message) override;

	/** The sub-controller of the name ("Preset" the preset controller). */
	IController* getSubController (const char8* name);
	bool checkCondition (const char8* name) { return testCondition (name); }

	//--- IPresetStorage: the plug-in's state as a preset
	FAttributes* createPresetAttributes (CmObject* object) override;
	bool restorePreset (CmObject* object, CmObject* data) override;

private:
	FUnknown* component = nullptr;
	CmObject* owner = nullptr;
	std::vector<UPluginValue*> values; // counted
	IController* delegate = nullptr;
	UPresetController* presetController = nullptr;
	std::vector<std::pair<std::string, UPluginController*>> subControllers; // counted
	UPlugGuard* guard = nullptr; // owned

	template <class Face> Face* ask () const;
};
