// UValueContainer: the controller of a dialog or panel that owns named
// values. Skins bind controls to them by name (IController::findValue); the
// owning code reaches them by name or tag, creates and adds values of each
// kind, and stores all of them in attribute sets and groups of the defaults
// store. Lookups scan in the order the values were added; the first match
// wins. Main thread.
#pragma once

#include "values/fcontroller.h"

#include <string>
#include <vector>

class BitSet;
class FAttributes;
class FDefaults;
class UValueProxy;

class UValueContainer : public FController
{
public:
	DECLARE_CMCLASS (UValueContainer, FController)

	UValueContainer () = default;
	/** The named objects, clones of the values and copies of the names. */
	UValueContainer (const UValueContainer& other);
	/** Releases every value. */
	~UValueContainer () override;

	//--- Finding
	/** The first value whose (non-empty) name equals the name exactly. */
	UValue* findValue (const char8* name) override;
	virtual UValue* findValueByTag (int32 tag);
	int32 getCount () const { return (int32)values.size (); }
	UValue* getValueAt (int32 index) const;
	/** Null when out of range or empty. */
	const char8* getNameAt (int32 index) const;
	const char8* getNameByTag (int32 tag);
	int32 indexOfValue (UValue* value) const;
	const char8* getNameOf (UValue* value) const;
	UValueProxy* findValueProxy (int32 tag);

	//--- Reading and changing a value by tag or by name (nothing and the
	// default when there is none)
	int32 getIntValue (int32 tag);
	int32 getIntValueByName (const char8* name);
	void setIntValue (int32 tag, int32 value);
	void setIntValueByName (const char8* name, int32 value);
	void setIntValueAndNotify (int32 tag, int32 value);
	void setIntValueAndNotifyByName (const char8* name, int32 value);
	void toggleValue (int32 tag);
	void toggleValueByName (const char8* name);
	void setEnabled (int32 tag, bool enabled);
	void setEnabledByName (const char8* name, bool enabled);
	bool isEnabled (int32 tag);
	bool isEnabledByName (const char8* name);
	void getText (int32 tag, String& text);
	void getTextByName (const char8* name, String& text);
	void setText (int32 tag, const char16* text);
	void setTextByName (const char8* name, const char16* text);
	void setTextWithTarget (int32 tag, const char16* text, bool withTarget);
	float getNormalized (int32 tag);
	void setNormalized (int32 tag, float position);
	/** Floating-point values only; -1 without one. */
	float getFloat (int32 tag);
	/** Floating-point values only; 0 without one. */
	float getFloatByName (const char8* name);
	void setFloat (int32 tag, float value);
	void setFloatByName (const char8* name, float value);
	/** Text values only. */
	void setString (int32 tag, const char16* text);
	void setStringByName (const char8* name, const char16* text);
	void setAllEnabled (bool enabled);

	//--- Adding (the container takes over the caller's reference)
	UValue* addObject (UValue* value, const char8* name);
	/** With a target: setTarget (not owned); without: setTag. */
	UValue* addValue (UValue* value, CmObject* target, int32 tag, const char8* name);
	UValue* addBoolValue (CmObject* target, int32 tag, const char8* name);
	UValue* addIntValue (int32 min, int32 max, CmObject* target, int32 tag, const char8* name);
	UValue* addIntDefValue (int32 min, int32 max, int32 defaultValue, CmObject* target, int32 tag, const char8* name);
	UValue* addFloatValue (CmObject* target, int32 tag, const char8* name, float min, float max);
	UValue* addFloatDefValue (CmObject* target, int32 tag, const char8* name, float min, float max, float defaultValue);
	UValue* addStringValue (CmObject* target, int32 tag, const char8* name);
	UValue* addStringListValue (CmObject* target, int32 tag, const char8* name);
	UValue* addBitmapValue (CmObject* target, int32 tag, const char8* name);
	UValue* addValueProxy (CmObject* target, int32 tag, const char8* name);
	UValue* addAliasValue (CmObject* target, int32 tag, const char8* name);
	/** A plain value whose target is the command of that category and name
	 * (tag 0); without the command only the tag. */
	UValue* addCommandValue (const char8* category, const char8* command, const char8* name);
	void removeAll ();

	//--- Storing: text values as text, floating-point values as numbers,
	// every other value as its integer
	bool storeToAttributes (FAttributes& attributes);
	/** Values whose name is present, with notification. */
	bool loadFromAttributes (FAttributes& attributes);
	static bool storeValue (UValue* value, FDefaults& group, const char8* key);
	/** False when the key is absent. */
	static bool loadValue (UValue* value, FDefaults& group, const char8* key);
	bool storeToDefaults (FDefaults& group);
	bool loadFromDefaults (FDefaults& group);
	/** The group of the defaults pool (created when missing). */
	bool storeToDefaults (const char8* groupName);
	bool loadFromDefaults (const char8* groupName);
	/** The key is the value name when null; false for an empty key or no
	 * value of that name. */
	bool storeValueToDefaults (const char8* valueName, FDefaults& group, const char8* key);
	bool loadValueFromDefaults (const char8* valueName, FDefaults& group, const char8* key);

private:
	std::vector<UValue*> values;
	std::vector<std::string> names;
};

/** Switches the enabled state of many values together and restores it.
 * The values are borrowed. */
class UValueEnableGroup
{
public:
	UValueEnableGroup ();
	~UValueEnableGroup ();
	UValueEnableGroup (const UValueEnableGroup&) = delete;
	UValueEnableGroup& operator= (const UValueEnableGroup&) = delete;

	void add (UValue* value);
	void addAll (UValueContainer& container);
	/** Sets every value whose state differs and remembers which. */
	void apply (bool enabled);
	/** Puts back the values apply changed. */
	void restore ();

private:
	std::vector<UValue*> values;
	BitSet* changed;
	bool state = false;
};
