#include "values/uvaluecontainer.h"

#include "components/fdefaults.h"
#include "core/bitset.h"
#include "storage/fattributes.h"
#include "values/ufloatvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueservices.h"

#include <cstring>

MetaClass UValueContainer::metaClass (
    "UValueContainer", [] () -> FUnknown* { return static_cast<FObject*> (new UValueContainer); }, nullptr,
    &FController::metaClass, 1);

namespace
{

UStringValue* asText (UValue* value)
{
	return FCast<UStringValue> (static_cast<FObject*> (value));
}

UFloatValue* asFloat (UValue* value)
{
	return FCast<UFloatValue> (static_cast<FObject*> (value));
}

} // namespace

//------------------------------------------------------------------------
UValueContainer::UValueContainer (const UValueContainer& other) : FController (other), names (other.names)
{
	for (UValue* value : other.values)
		values.push_back (static_cast<UValue*> (value->clone ()));
}

UValueContainer::~UValueContainer ()
{
	removeAll ();
}

UValue* UValueContainer::findValue (const char8* name)
{
	if (!name || !*name)
		return nullptr;
	for (size_t i = 0; i < values.size (); i++)
		if (!names[i].empty () && names[i] == name)
			return values[i];
	return nullptr;
}

UValue* UValueContainer::findValueByTag (int32 tag)
{
	for (UValue* value : values)
		if (value->getTag () == tag)
			return value;
	return nullptr;
}

UValue* UValueContainer::getValueAt (int32 index) const
{
	return index >= 0 && index < getCount () ? values[(size_t)index] : nullptr;
}

const char8* UValueContainer::getNameAt (int32 index) const
{
	if (index < 0 || index >= getCount () || names[(size_t)index].empty ())
		return nullptr;
	return names[(size_t)index].c_str ();
}

const char8* UValueContainer::getNameByTag (int32 tag)
{
	for (size_t i = 0; i < values.size (); i++)
		if (values[i]->getTag () == tag)
			return names[i].c_str ();
	return nullptr;
}

int32 UValueContainer::indexOfValue (UValue* value) const
{
	for (size_t i = 0; i < values.size (); i++)
		if (values[i] == value)
			return (int32)i;
	return -1;
}

const char8* UValueContainer::getNameOf (UValue* value) const
{
	int32 index = indexOfValue (value);
	return index >= 0 ? names[(size_t)index].c_str () : nullptr;
}

UValueProxy* UValueContainer::findValueProxy (int32 tag)
{
	return FCast<UValueProxy> (static_cast<FObject*> (findValueByTag (tag)));
}

//------------------------------------------------------------------------
int32 UValueContainer::getIntValue (int32 tag)
{
	UValue* value = findValueByTag (tag);
	return value ? value->getValue () : 0;
}

int32 UValueContainer::getIntValueByName (const char8* name)
{
	UValue* value = findValue (name);
	return value ? value->getValue () : 0;
}

void UValueContainer::setIntValue (int32 tag, int32 v)
{
	if (UValue* value = findValueByTag (tag))
		value->setValue (v);
}

void UValueContainer::setIntValueByName (const char8* name, int32 v)
{
	if (UValue* value = findValue (name))
		value->setValue (v);
}

void UValueContainer::setIntValueAndNotify (int32 tag, int32 v)
{
	if (UValue* value = findValueByTag (tag))
		value->setValueAndNotify (v);
}

void UValueContainer::setIntValueAndNotifyByName (const char8* name, int32 v)
{
	if (UValue* value = findValue (name))
		value->setValueAndNotify (v);
}

void UValueContainer::toggleValue (int32 tag)
{
	if (UValue* value = findValueByTag (tag))
		value->setValueAndNotify (value->getValue () == 0 ? 1 : 0);
}

void UValueContainer::toggleValueByName (const char8* name)
{
	if (UValue* value = findValue (name))
		value->setValueAndNotify (value->getValue () == 0 ? 1 : 0);
}

void UValueContainer::setEnabled (int32 tag, bool enabled)
{
	if (UValue* value = findValueByTag (tag))
		value->setEnabled (enabled);
}

void UValueContainer::setEnabledByName (const char8* name, bool enabled)
{
	if (UValue* value = findValue (name))
		value->setEnabled (enabled);
}

bool UValueContainer::isEnabled (int32 tag)
{
	UValue* value = findValueByTag (tag);
	return value ? value->isEnabled () : false;
}

bool UValueContainer::isEnabledByName (const char8* name)
{
	UValue* value = findValue (name);
	return value ? value->isEnabled () : false;
}

void UValueContainer::getText (int32 tag, String& text)
{
	if (UValue* value = findValueByTag (tag))
		value->toString (text);
}

void UValueContainer::getTextByName (const char8* name, String& text)
{
	if (UValue* value = findValue (name))
		value->toString (text);
}

void UValueContainer::setText (int32 tag, const char16* text)
{
	if (UValue* value = findValueByTag (tag))
		value->fromString (text);
}

void UValueContainer::setTextByName (const char8* name, const char16* text)
{
	if (UValue* value = findValue (name))
		value->fromString (text);
}

void UValueContainer::setTextWithTarget (int32 tag, const char16* text, bool withTarget)
{
	if (UValue* value = findValueByTag (tag))
		value->setText (text, withTarget);
}

float UValueContainer::getNormalized (int32 tag)
{
	UValue* value = findValueByTag (tag);
	return value ? value->getNormalized () : 0.0f;
}

void UValueContainer::setNormalized (int32 tag, float position)
{
	if (UValue* value = findValueByTag (tag))
		value->setNormalized (position);
}

float UValueContainer::getFloat (int32 tag)
{
	UFloatValue* value = asFloat (findValueByTag (tag));
	return value ? value->getFloat () : -1.0f;
}

float UValueContainer::getFloatByName (const char8* name)
{
	UFloatValue* value = asFloat (findValue (name));
	return value ? value->getFloat () : 0.0f;
}

void UValueContainer::setFloat (int32 tag, float x)
{
	if (UFloatValue* value = asFloat (findValueByTag (tag)))
		value->setFloat (x);
}

void UValueContainer::setFloatByName (const char8* name, float x)
{
	if (UFloatValue* value = asFloat (findValue (name)))
		value->setFloat (x);
}

void UValueContainer::setString (int32 tag, const char16* text)
{
	if (UStringValue* value = asText (findValueByTag (tag)))
		value->setText (ConstString (text ? text : u""));
}

void UValueContainer::setStringByName (const char8* name, const char16* text)
{
	if (UStringValue* value = asText (findValue (name)))
		value->setText (ConstString (text ? text : u""));
}

void UValueContainer::setAllEnabled (bool enabled)
{
	for (UValue* value : values)
		value->setEnabled (enabled);
}

//------------------------------------------------------------------------
UValue* UValueContainer::addObject (UValue* value, const char8* name)
{
	if (!value)
		return nullptr;
	values.push_back (value);
	names.emplace_back (name ? name : "");
	return value;
}

UValue* UValueContainer::addValue (UValue* value, CmObject* target, int32 tag, const char8* name)
{
	if (!value)
		return nullptr;
	addObject (value, name);
	if (target)
		value->setTarget (target, tag, false);
	else
		value->setTag (tag);
	return value;
}

UValue* UValueContainer::addBoolValue (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UValue, target, tag, name);
}

UValue* UValueContainer::addIntValue (int32 min, int32 max, CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UIntValue (min, max), target, tag, name);
}

UValue* UValueContainer::addIntDefValue (int32 min, int32 max, int32 defaultValue, CmObject* target, int32 tag,
                                         const char8* name)
{
	return addValue (new UIntDefValue (min, max, defaultValue), target, tag, name);
}

UValue* UValueContainer::addFloatValue (CmObject* target, int32 tag, const char8* name, float min, float max)
{
	return addValue (new UFloatValue (min, max), target, tag, name);
}

UValue* UValueContainer::addFloatDefValue (CmObject* target, int32 tag, const char8* name, float min, float max,
                                           float defaultValue)
{
	return addValue (new UFloatDefValue (min, max, defaultValue), target, tag, name);
}

UValue* UValueContainer::addStringValue (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UStringValue, target, tag, name);
}

UValue* UValueContainer::addStringListValue (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UStringListValue, target, tag, name);
}

UValue* UValueContainer::addBitmapValue (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UBitmapValue, target, tag, name);
}

UValue* UValueContainer::addValueProxy (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UValueProxy, target, tag, name);
}

UValue* UValueContainer::addAliasValue (CmObject* target, int32 tag, const char8* name)
{
	return addValue (new UAliasValue, target, tag, name);
}

UValue* UValueContainer::addCommandValue (const char8* category, const char8* command, const char8* name)
{
	auto find = valueServices ().findCommand;
	CmObject* target = find ? find (category, command) : nullptr;
	return addValue (new UValue, target, 0, name);
}

void UValueContainer::removeAll ()
{
	std::vector<UValue*> old;
	old.swap (values);
	names.clear ();
	for (UValue* value : old)
		value->release ();
}

//------------------------------------------------------------------------
bool UValueContainer::storeToAttributes (FAttributes& attributes)
{
	for (size_t i = 0; i < values.size (); i++)
	{
		const char8* name = names[i].c_str ();
		UValue* value = values[i];
		if (UStringValue* text = asText (value))
			attributes.setText16 (name, text->getText ().text16 (), true);
		else if (UFloatValue* number = asFloat (value))
			attributes.setFloat (name, number->getFloat ());
		else
			attributes.setInt (name, value->getValue ());
	}
	return true;
}

bool UValueContainer::loadFromAttributes (FAttributes& attributes)
{
	for (size_t i = 0; i < values.size (); i++)
	{
		const char8* name = names[i].c_str ();
		if (!attributes.hasAttribute (name))
			continue;
		UValue* value = values[i];
		if (UStringValue* text = asText (value))
		{
			String loaded;
			if (attributes.getString (name, loaded))
				text->setTextAndNotify (loaded);
		}
		else if (UFloatValue* number = asFloat (value))
		{
			double x = 0;
			if (attributes.getDouble (name, x))
				number->setFloatAndNotify ((float)x);
		}
		else
		{
			int32 x = 0;
			if (attributes.getInt32 (name, x))
				value->setValueAndNotify (x);
		}
	}
	return true;
}

bool UValueContainer::storeValue (UValue* value, FDefaults& group, const char8* key)
{
	if (!value || !key)
		return false;
	if (UStringValue* text = asText (value))
		return group.setString (key, text->getText ().text16 ());
	if (UFloatValue* number = asFloat (value))
		return group.setFloat (key, number->getFloat ());
	return group.setInt (key, value->getValue ());
}

bool UValueContainer::loadValue (UValue* value, FDefaults& group, const char8* key)
{
	if (!value || !key || !group.hasValue (key))
		return false;
	if (UStringValue* text = asText (value))
	{
		const char16* loaded = group.getStringValue (key);
		if (!loaded)
			return false;
		text->setTextAndNotify (ConstString (loaded));
		return true;
	}
	if (UFloatValue* number = asFloat (value))
	{
		double x = 0;
		if (!group.getFloat (key, x))
			return false;
		number->setFloatAndNotify ((float)x);
		return true;
	}
	int32 x = 0;
	if (!group.getInt (key, x))
		return false;
	value->setValueAndNotify (x);
	return true;
}

bool UValueContainer::storeToDefaults (FDefaults& group)
{
	for (size_t i = 0; i < values.size (); i++)
		if (!names[i].empty ())
			storeValue (values[i], group, names[i].c_str ());
	return true;
}

bool UValueContainer::loadFromDefaults (FDefaults& group)
{
	for (size_t i = 0; i < values.size (); i++)
		if (!names[i].empty ())
			loadValue (values[i], group, names[i].c_str ());
	return true;
}

bool UValueContainer::storeToDefaults (const char8* groupName)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (groupName, 0, true);
	return group && storeToDefaults (*group);
}

bool UValueContainer::loadFromDefaults (const char8* groupName)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (groupName, 0, true);
	return group && loadFromDefaults (*group);
}

bool UValueContainer::storeValueToDefaults (const char8* valueName, FDefaults& group, const char8* key)
{
	UValue* value = findValue (valueName);
	if (!key)
		key = valueName;
	if (!value || !key || !*key)
		return false;
	return storeValue (value, group, key);
}

bool UValueContainer::loadValueFromDefaults (const char8* valueName, FDefaults& group, const char8* key)
{
	UValue* value = findValue (valueName);
	if (!key)
		key = valueName;
	if (!value || !key || !*key)
		return false;
	return loadValue (value, group, key);
}

//------------------------------------------------------------------------
UValueEnableGroup::UValueEnableGroup () : changed (new BitSet) {}

UValueEnableGroup::~UValueEnableGroup ()
{
	delete changed;
}

void UValueEnableGroup::add (UValue* value)
{
	if (!value)
		return;
	values.push_back (value);
	changed->setSize ((uint32)values.size ());
}

void UValueEnableGroup::addAll (UValueContainer& container)
{
	for (int32 i = 0; i < container.getCount (); i++)
		add (container.getValueAt (i));
}

void UValueEnableGroup::apply (bool enabled)
{
	for (uint32 i = 0; i < (uint32)values.size (); i++)
		changed->clear (i);
	for (uint32 i = 0; i < (uint32)values.size (); i++)
		if (values[i]->isEnabled () != enabled)
		{
			values[i]->setEnabled (enabled);
			changed->set (i);
		}
	state = enabled;
}

void UValueEnableGroup::restore ()
{
	for (uint32 i = 0; i < (uint32)values.size (); i++)
		if (changed->test (i))
		{
			values[i]->setEnabled (!state);
			changed->clear (i);
		}
}
