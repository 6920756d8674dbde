// Value proxies: values that stand in for another value, their source, which
// can change at any time. A control binds to the proxy once; the owner
// points the proxy at whichever value should be shown. UValueProxy forwards
// to the source and takes over its target and tag; UAliasValue forwards but
// keeps a target and tag of its own; UValueSelector picks its source from a
// list by an index value; UValueGuard follows a source without holding a
// reference to it. Main thread (a source set from another thread announces
// through the deferred path).
#pragma once

#include "values/uvalue.h"

class CmArray;
class UIntValue;

class IValueProxy : public FUnknown
{
public:
	/** Any object whose FObject is a UValue; anything else or null clears. */
	virtual void setSource (FUnknown* source) = 0;
	/** The source's value interface (a reference added), or null. */
	virtual IValue2* getSource () = 0;
	/** The last source of a chain of proxies (a reference added), or null. */
	virtual IValue2* getFinalSource () = 0;

	static constexpr FUID iid{0x24D943E2, 0x14504302, 0x9D43C313, 0x0C41CC2A};

protected:
	~IValueProxy () = default;
};

class UValueProxy : public UValue, public IValueProxy
{
public:
	DECLARE_CMCLASS (UValueProxy, UValue)

	/** No source, tag -1, no hook reports. */
	UValueProxy ();
	explicit UValueProxy (UValue* source);
	/** Tag 0, the other's source. */
	UValueProxy (const UValueProxy& other);
	/** Leaves the source first. */
	~UValueProxy () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UValue::addRef (); }
	uint32 release () override { return UValue::release (); }

	//--- Operations added after those of the value base, in slot order
	/** Takes the source (a reference) and its target and tag, becomes its
	 * dependent and announces 1 (at once on the main thread). Setting the
	 * same source again re-reads target and tag. */
	virtual void setSource (UValue* source);
	/** Target and tag (not owned) on the proxy and the source. */
	virtual void setTargetAndForward (CmObject* target, int32 tag);
	virtual UValue* getSourceValue () { return source; }
	virtual UValue* getFinalSourceValue ();
	virtual void setSourceFromInterface (FUnknown* object);
	virtual IValue2* getSourceInterface ();
	virtual IValue2* getFinalSourceInterface ();

	//--- IValueProxy
	void setSource (FUnknown* object) override { setSourceFromInterface (object); }
	IValue2* getSource () override { return getSourceInterface (); }
	IValue2* getFinalSource () override { return getFinalSourceInterface (); }

	/** The source's changes: 2 detaches; anything else re-reads target and
	 * tag and is announced again at once. */
	void updateFrom (CmObject* sender, int32 message) override;

	//--- Forwarded to the source (defaults without one)
	void setTag (int32 tag) override;
	void setValue (int32 value) override;
	int32 getValue () override;
	int32 getMin () override;
	void setMin (int32 min) override;
	int32 getMax () override;
	void setMax (int32 max) override;
	int32 constrain (int32 value) override;
	float getNormalized () override;
	void setNormalized (float position) override;
	void setEnabled (bool enabled) override;
	bool isEnabled () override;
	void enableUpdates (bool enable) override;
	void setImmediateChanges (bool immediate) override;
	void decrement () override;
	void increment () override;
	void copyValueFrom (UValue* other) override;
	bool resetToDefault () override;
	bool getDefault (int32* value) override;
	bool setDefault (int32 value) override;
	void setValueAndNotify (int32 value) override;
	void notifyTarget () override;
	void beginEdit () override;
	void endEdit (bool final) override;
	void setFlag2000 (bool on) override;
	bool getFlag2000 () override;
	void setFlag2000000 (bool on) override;
	bool getFlag2000000 () override;
	void setFlag8000 (bool on) override;
	bool getFlag8000 () override;
	void setFlag1000000 (bool on) override;
	bool getFlag1000000 () override;
	bool isEditing () override;
	void setEditing (bool editing) override;
	bool isWrapping () override;
	void setWrapping (bool wrapping) override;
	void toString (String& text) override;
	void toStringLimited (String& text, int32 length) override;
	void fromString (const char16* text) override;
	void setKind (int32 kind) override;
	int32 getKind () override;
	float getFloatValue () override;
	void setFloatValue (float value, bool notify) override;
	float getFloatMin () override;
	float getFloatMax () override;
	void setFloatMin (float min) override;
	void setFloatMax (float max) override;
	int32 getValueType () override;
	void setText (const char16* text) override { fromString (text); }
	void setText (const char16* text, bool withTarget) override;
	void setNormalizedAndNotify (float position, bool notify) override;
	void setIntValue (int32 value, bool notify) override;
	void setDefaultFloat (float value) override;
	bool getDefaultFloat (float* value) override;
	bool hasCapability (int32 capability) override;
	void setCapability (int32 capability, bool on) override;

protected:
	UValue* source = nullptr;

	/** Takes the source's target and tag; true when they changed. */
	bool takeTargetFromSource ();
	void announceSourceChange ();
	/** Stops observing the source and drops the pointer (no release); a
	 * proxy nobody shows is dropped from the source's hidden ones first. */
	void leaveSource ();
	/** Observes the source (set already); a proxy nobody shows tells it so. */
	void joinSource ();
	/** Nobody shows the proxy, or somebody does again: the source hears it
	 * as of one of its dependents (UValue::setShownBy). */
	void unseenChanged (bool nowUnseen) override;
};

class UAliasValue : public UValueProxy
{
public:
	DECLARE_CMCLASS (UAliasValue, UValueProxy)

	UAliasValue () = default;
	explicit UAliasValue (UValue* source);
	/** Tag -1, the other's source. */
	UAliasValue (const UAliasValue& other);
	~UAliasValue () override;

	using UValueProxy::setSource;
	/** Takes the source (a reference) and announces 1; target and tag stay
	 * the alias's own. */
	void setSource (UValue* source) override;
	/** Only the source's target and tag. */
	void setTargetAndForward (CmObject* target, int32 tag) override;
	void setSourceFromInterface (FUnknown* object) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** In the alias only. */
	void setTag (int32 tag) override { UValue::setTag (tag); }
};

class UValueSelector : public UValueProxy
{
public:
	DECLARE_CMCLASS (UValueSelector, UValueProxy)

	UValueSelector ();
	/** The values and a shared index value. */
	UValueSelector (const UValueSelector& other);
	~UValueSelector () override;

	/** Appends (a reference) and sets the index value's maximum. */
	void addValue (UValue* value);
	UIntValue* getIndexValue () const { return indexValue; }
	int32 countValues () const;
	UValue* getValueAt (int32 index) const;

	void updateFrom (CmObject* sender, int32 message) override;

private:
	UIntValue* indexValue = nullptr;
	CmArray* values = nullptr;

	void selectFromIndex ();
};

/** A proxy that follows its source (with the source's target and tag)
 * without a reference: a source that goes leaves the guard empty. Its clone
 * is a plain UValueProxy on the same source. */
class UValueGuard : public UValueProxy
{
public:
	DECLARE_FCLASS (UValueGuard, UValueProxy)

	UValueGuard () = default;
	~UValueGuard () override;
	UValueProxy* clone () const override { return new UValueProxy (*this); }
	const MetaClass* getClassInfo () const override { return &UValueProxy::metaClass; }

	using UValueProxy::setSource;
	/** No reference and no announcement. */
	void setSource (UValue* source) override;
};
