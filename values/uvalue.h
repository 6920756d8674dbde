// UValue: the observable value that binds the model to the user interface.
// It has one target (told of every change the user makes, with the value's
// integer tag), announces every change of its state to its dependents
// through the update handler (deferred to the next flush by default, at once
// with immediate changes), has a text, binary and attribute form, an
// optional outside formatter, and brackets user edits with beginEdit and
// endEdit. The base value holds a boolean; the other value kinds derive from
// it and override the value operations.
//
// Two paths, kept apart: setValue is the model telling the user interface
// (dependents hear a change, the target never does); setValueAndNotify and
// the other "...AndNotify" operations are the user's edits (the target is
// always told, changed or not).
//
// A value holds no lock: main thread. The flag bits are named in
// values/valueflags.h.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "values/ivalue.h"
#include "values/valueflags.h"

class IApplicationEventHook;

/** The class record of a value class (values have several FUnknown bases,
 * so the factory hands out the FObject face). */
#define DEFINE_UVALUE_CLASS(ClassName, parentRecord, version)                                                          \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, version)

class UValue : public CmObject, public IValue2, public IStringRepresentationTarget
{
public:
	DECLARE_CMCLASS (UValue, CmObject)

	/** Flag word 0x201: enabled, kind 1, off; tag 0, no target, no formatter. */
	UValue ();
	/** Takes the flag word and the tag; shares the target (a reference when
	 * owned) and the formatter. Dependents are not copied. */
	UValue (const UValue& other);
	UValue& operator= (const UValue&) = delete;
	/** Releases the formatter and an owned target, then tells the dependents
	 * (message 2, at once) and drops every queued change of the value. */
	~UValue () override;

	//--- FUnknown, for every face: the IParameter, IValue and IValue2 IDs give
	// the value interface, IStringRepresentationTarget the formatter face.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- CmObject
	/** Announces a change to the dependents: nothing under kNoDependents or
	 * kUpdatesOff; at once under kImmediateChanges; else queued once per
	 * message for the next flush (a value nobody ever watched is done at
	 * once, without the handler's look-up). */
	void notifyChanged (int32 message = UValueFlags::kValueChanged) override;
	/** One int32: getValue. Loading sets it without telling the target. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** "Value", "Min", "Max"; loading applies each that is present (Min, Max,
	 * then Value). True. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	//--- The value operations, in slot order
	/** An owned target is taken over (no reference added) and released when
	 * replaced or when the value goes; announces nothing. */
	virtual void setTarget (CmObject* target, int32 tag, bool owned);
	virtual void setTag (int32 tag) { this->tag = tag; }
	int32 getTag () override { return tag; }
	/** Model to user interface: the dependents hear a change, the target
	 * never does. */
	virtual void setValue (int32 value);
	virtual int32 getValue ();
	virtual int32 getMin () { return 0; }
	virtual void setMin (int32 min) {}
	virtual int32 getMax () { return 1; }
	virtual void setMax (int32 max) {}
	/** Into the range: clamped, or wrapped around when wrapping (one past
	 * an end gives the other end; anything further is wrapped into the
	 * range as well). */
	virtual int32 constrain (int32 value);
	float getNormalized () override;
	virtual void setNormalized (float position);
	void setEnabled (bool enabled) override;
	bool isEnabled () override { return (flags & UValueFlags::kEnabled) != 0; }
	virtual void enableUpdates (bool enable);
	virtual void setImmediateChanges (bool immediate);
	virtual void decrement ();
	virtual void increment ();
	virtual void copyValueFrom (UValue* other);
	bool resetToDefault () override;
	virtual bool getDefault (int32* value) { return false; }
	virtual bool setDefault (int32 value) { return false; }
	/** The user's change: setValue, then the target is told even when the
	 * value did not change. */
	void setValueAndNotify (int32 value) override;
	/** Reports the user's change to the application event hooks (unless
	 * silenced or kNoHookReport) and tells the target (updateFrom, message 1). */
	virtual void notifyTarget ();
	virtual void beginEdit ();
	/** final false: an intermediate end (a wheel step). */
	virtual void endEdit (bool final);
	virtual void setFlag2000 (bool on) { setBits (UValueFlags::kNotifyTargetOnEdits, on); }
	virtual bool getFlag2000 () { return (flags & UValueFlags::kNotifyTargetOnEdits) != 0; }
	/** Announces message 5 when the bit changed. */
	virtual void setFlag2000000 (bool on);
	virtual bool getFlag2000000 () { return (flags & UValueFlags::kCapability32) != 0; }
	virtual void setFlag8000 (bool on) { setBits (UValueFlags::kUnitSteps, on); }
	virtual bool getFlag8000 () { return (flags & UValueFlags::kUnitSteps) != 0; }
	virtual void setFineSteps (bool on) { setBits (UValueFlags::kFineSteps, on); }
	virtual bool getFineSteps () { return (flags & UValueFlags::kFineSteps) != 0; }
	virtual void setFlag1000000 (bool on) { setBits (UValueFlags::kAlternateDisplay, on); }
	virtual bool getFlag1000000 () { return (flags & UValueFlags::kAlternateDisplay) != 0; }
	virtual bool isEditing () { return (flags & UValueFlags::kEditing) != 0; }
	/** Announces 4 when the state changed. */
	virtual void setEditing (bool editing);
	virtual bool isWrapping () { return (flags & UValueFlags::kWrapping) != 0; }
	/** Nothing in the base; the integer and floating-point values keep it. */
	virtual void setWrapping (bool wrapping) {}
	/** The formatter's text, else the translated "On" or "Off". */
	virtual void toString (String& text);
	/** The text the value would show for another value, without anyone
	 * hearing of it. */
	virtual void formatValue (int32 value, String& text);
	virtual void formatNormalized (float position, String& text);
	virtual void toStringLimited (String& text, int32 length);
	/** Text typed by the user: the formatter's parse, else the translated
	 * "On" (exact) means 1 and anything else 0, with notification. */
	virtual void fromString (const char16* text);
	virtual void setKind (int32 kind) { flags = (flags & ~UValueFlags::kKindMask) | ((uint32)kind & UValueFlags::kKindMask); }
	virtual int32 getKind () { return (int32)(flags & UValueFlags::kKindMask); }

	//--- The value interface (IValue2) and the formatter face
	int32 getIntValue () override { return getValue (); }
	void getText128 (char16 buffer[128]) override;
	int32 getIntMin () override { return getMin (); }
	int32 getIntMax () override { return getMax (); }
	/** Wraps the controller in an owned UPlugTarget; null leaves no target. */
	void setPlugController (IPlugController* controller, int32 tag) override;
	float getFloatValue () override { return (float)getValue (); }
	void setFloatValue (float value, bool notify) override { setIntValue ((int32)value, notify); }
	float getFloatMin () override { return (float)getMin (); }
	float getFloatMax () override { return (float)getMax (); }
	void setFloatMin (float min) override { setMin ((int32)min); }
	void setFloatMax (float max) override { setMax ((int32)max); }
	int32 getValueType () override { return UValueFlags::kBooleanType; }
	void enableUpdatesFromInterface (bool enable) override { enableUpdates (enable); }
	void edit (bool begin) override;
	bool isEditingFromInterface () override { return isEditing (); }
	void getText (char16* buffer, int32* size) override;
	void setText (const char16* text) override { fromString (text); }
	void setText (const char16* text, bool withTarget) override;
	void setNormalizedAndNotify (float position, bool notify) override;
	void setIntValue (int32 value, bool notify) override;
	void setIntMin (int32 min) override { setMin (min); }
	void setIntMax (int32 max) override { setMax (max); }
	FUnknown* getTarget () override;
	void setDefaultFloat (float value) override { setDefault ((int32)(value + 0.5f)); }
	bool getDefaultFloat (float* value) override;
	bool hasCapability (int32 capability) override;
	void setCapability (int32 capability, bool on) override;
	void setStringRepresentation (IStringRepresentation* formatter) override;
	IStringRepresentation* getStringRepresentation () override { return formatter; }

	//--- Non-virtual operations
	/** The target as an object (borrowed). */
	CmObject* getTargetObject () const { return target; }
	uint32 getFlags () const { return flags; }
	/** Clears kNoDependents and registers the dependent with the update
	 * handler (made on first use). Dependents leave through the handler. */
	void addDependent (IDependent* dependent);
	/** The value interface with a reference added; null for null. */
	static IValue2* getValueInterface (UValue* value);
	/** The default's normalized position; false without a default or when
	 * max equals min. */
	bool getDefaultNormalized (float* position);

	/** Hands an application event hook to the event-hook registry and takes
	 * it back; true when the registry answered 0 (false without one). */
	static bool addApplicationEventHook (IApplicationEventHook* hook);
	static bool removeApplicationEventHook (IApplicationEventHook* hook);

	/** The process-wide switch that silences the reports of user changes to
	 * the event hooks (mixer channels set it during routing changes and put
	 * back the answer afterwards). Any thread.
	 * The program leaves it unset: no mixer channel of this edition silences the reports. */
	static bool setHookReportsSilenced (bool silenced);
	static bool areHookReportsSilenced ();

	/** The hook the user's changes are reported to: the event-hook
	 * registry's application face while it has application hooks (the
	 * registry sets it: PlugEventHandler::sApplicationEventHook is this
	 * pointer), else null. Main thread. */
	static IApplicationEventHook* applicationEventHook;

	/** False while no update handler has ever registered a dependent of the
	 * value (never cleared; a copy starts unwatched): a change of a value
	 * nobody has watched needs no look-up in the handler's tables. */
	bool mayHaveDependents () const { return __atomic_load_n (&watched, __ATOMIC_ACQUIRE); }
	/** Marks the value as watched (any thread); a value held unseen
	 * (setShownBy) is announced again, the new dependent may show it. */
	void dependentAdded () override;

	/** A dependent that shows the value on screen tells whether anything
	 * of it shows now (a meter scrolled out of sight, its window hidden:
	 * false; drawn again: true). While every dependent of the value said it
	 * shows nothing, changes of the value (kValueChanged) are held back
	 * instead of announced: nobody would see them. The first that shows
	 * again, or a dependent added, ends that: a change held back is
	 * announced then, so every dependent reads the value as it is. A
	 * dependent that said false and goes calls dropShownBy. Main thread. */
	void setShownBy (IDependent* dependent, bool shown);
	/** A dependent that said it shows nothing leaves (before it lets go of
	 * the value): it counts no more, the value stays unseen where the
	 * others said so. */
	void dropShownBy (IDependent* dependent);
	/** Whether changes are held back now (setShownBy). */
	bool isUnseen () const { return unseen; }
	/** Told when the value becomes unseen and when it is seen again (a
	 * proxy passes it on to its source). */
	virtual void unseenChanged (bool /*nowUnseen*/) {}

protected:
	uint32 flags;
	int32 tag = 0;
	bool watched = false; // set through atomic builtins only
	bool unseen = false;       ///< every dependent said it shows nothing (setShownBy)
	bool changeHeld = false;   ///< a change came while unseen
	CmObject* target = nullptr;
	/** The dependents that said they show nothing (setShownBy); made at the
	 * first, owned. */
	struct HiddenDependents;
	HiddenDependents* hiddenBy = nullptr;
	IStringRepresentation* formatter = nullptr;

	void setBits (uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	/** Announces message 1 when the bits changed the flag word. */
	void setBitsAndAnnounce (uint32 bits, bool on, int32 message = UValueFlags::kValueChanged);
	/** Unseen no more: a change held back is announced. */
	void endUnseen ();
};
