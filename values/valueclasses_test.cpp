// The class names, parent records and fixed class IDs of the value family:
// skins and outside components create values by them, so they are pinned.
#include "core/classfactory.h"
#include "core/iptr.h"
#include "ui/translation/itranslator.h"
#include "ui/translation/utranslator.h"
#include "values/ufloatvalue.h"
#include "values/umiscvalues.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueregistrations.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

IPtr<FObject> createByName (const char* name)
{
	FUnknown* made = ClassFactory::instance ()->createInstanceByName (name);
	FObject* object = nullptr;
	if (made && made->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)) == kResultOk)
		made->release ();
	return adoptPtr (object);
}

std::string idText (const FUID& id)
{
	char text[33] = {};
	id.toString (text);
	return text;
}

} // namespace

TEST (ValueClasses, EveryValueClassIsCreatedByNameWithItsParentRecord)
{
	struct Case
	{
		const char* name;
		const char* parent;
		int32 value;
		int32 min;
		int32 max;
	};
	const Case cases[] = {
	    {"UValue", "CmObject", 0, 0, 1},
	    {"UIntValue", "UValue", 0, 0, 1},
	    {"UIntDefValue", "UIntValue", 0, 0, 1},
	    {"UFloatValue", "UValue", 0, 0, 1},
	    {"UFloatDefValue", "UFloatValue", 0, 0, 1},
	    {"UStringValue", "UValue", 0, 0, 1},
	    {"UStringListValue", "UIntDefValue", -1, -1, -1},
	    {"URecentStringListValue", "UStringListValue", -1, -1, -1},
	    {"URationalValue", "UValue", (1 << 16) | 1, 0, 100},
	    {"USecondsValue", "UIntValue", 0, 0, 2147483647},
	    {"UScrollValue", "UIntValue", 0, 0, 0},
	    {"UColorValue", "UIntValue", (int32)0xFF000000, INT32_MIN, INT32_MAX},
	    {"UBitmapValue", "UValue", 0, 0, 1},
	    {"GCommandValue", "UValue", 0, 0, 1},
	    {"UValueProxy", "UValue", 0, 0, 1},
	    {"UAliasValue", "UValueProxy", 0, 0, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const MetaClass* record = ClassFactory::instance ()->findByName (c.name);
		ASSERT_NE (record, nullptr);
		ASSERT_NE (record->getParent (), nullptr);
		EXPECT_STREQ (record->getParent ()->getClassName (), c.parent);
		IPtr<FObject> object = createByName (c.name);
		ASSERT_TRUE (object);
		EXPECT_STREQ (object->getClassName (), c.name);
		auto* value = FCast<UValue> (object.get ());
		ASSERT_NE (value, nullptr);
		EXPECT_EQ (value->getValue (), c.value);
		EXPECT_EQ (value->getMin (), c.min);
		EXPECT_EQ (value->getMax (), c.max);
	}

	// The colour value's record is a kind of integer value; the object's own
	// class test is not.
	EXPECT_TRUE (ClassFactory::instance ()->findByName ("UColorValue")->isKindOf ("UIntValue"));
	EXPECT_FALSE (createByName ("UColorValue")->isTypeOf ("UIntValue"));
	// A new date value is today, in steps of days.
	IPtr<FObject> date = createByName ("UDateValue");
	ASSERT_TRUE (date);
	EXPECT_TRUE (FCast<UValue> (date.get ())->getFlag8000 ());
}

TEST (ValueClasses, ClassIdsCreateValueInterfaces)
{
	struct Case
	{
		const FUID& id;
		const char* text;
		const char* className;
		int32 valueType;
	};
	const Case cases[] = {
	    {ValueClassIDs::kBoolValue, "D2D767F5A3B74B448A8A83FD04C1B489", "UValue", 0},
	    {ValueClassIDs::kFloatDefValue, "6120B9B17B6444D5A6FFFC83C0E7C1C7", "UFloatDefValue", 2},
	    {ValueClassIDs::kStringValue, "96512EB92DE84960B2684A131CF7C5F8", "UStringValue", 3},
	    {ValueClassIDs::kStringListValue, "5730772A32DA4950BD57EC7C821EDC4E", "UStringListValue", 1},
	    {ValueClassIDs::kIntDefValue, "037B1E33F364453992F209B82602C80B", "UIntDefValue", 1},
	    {ValueClassIDs::kFloatTransformValue, "8464205A8C3F40ADB1273E73E5E485B7", "UFloatTransformValue", 2},
	    {ValueClassIDs::kValueProxy, "E0D57FEA26C34C06AAD697C8D61F8B57", "UValueProxy", 0},
	    {ValueClassIDs::kAliasValue, "927906DE33A4469A8026B022A5D977B0", "UAliasValue", 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		EXPECT_EQ (idText (c.id), c.text);
		FUnknown* made = ClassFactory::instance ()->createInstance (c.id);
		ASSERT_NE (made, nullptr);
		IValue2* face = nullptr;
		ASSERT_EQ (made->queryInterface (IValue2::iid.toTUID (), reinterpret_cast<void**> (&face)), kResultOk);
		face->release ();
		FObject* object = nullptr;
		ASSERT_EQ (made->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)), kResultOk);
		EXPECT_STREQ (object->getClassName (), c.className);
		EXPECT_EQ (face->getValueType (), c.valueType);
		object->release ();
		made->release ();
	}

	// The integer value by its ID: 0 in 0..1, stepped by units.
	FUnknown* made = ClassFactory::instance ()->createInstance (ValueClassIDs::kIntDefValue);
	auto* value = static_cast<IValue2*> (made);
	EXPECT_EQ (value->getIntValue (), 0);
	EXPECT_EQ (value->getIntMin (), 0);
	EXPECT_EQ (value->getIntMax (), 1);
	FObject* object = nullptr;
	made->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object));
	EXPECT_TRUE (FCast<UValue> (object)->getFlag8000 ());
	object->release ();
	made->release ();
}

TEST (ValueClasses, TranslatorIsReachedByBothInterfaceIds)
{
	EXPECT_EQ (idText (ITranslator::iid), "ACA41C61EEA94EFE9C61A09FFC185D47");
	EXPECT_EQ (idText (ITranslator2::iid), "4363441641C14C3B85593DE8AA53E652");
	for (const FUID* id : {&ITranslator::iid, &ITranslator2::iid})
	{
		FUnknown* made = ClassFactory::instance ()->createInstance (*id);
		ASSERT_NE (made, nullptr);
		EXPECT_EQ (made, static_cast<ITranslator2*> (UTranslator::instance ()));
	}
}

TEST (ValueClasses, StandardTextsInTheirOrder)
{
	const char* expected[] = {"Yes",    "No",     "Cancel", "OK",         "Continue",   "Save", "Don't Save",
	                          "Apply", "Reset", "Replace", "Delete", "Remove", "Select All", "Select None"};
	ASSERT_EQ (StandardText::kNumTexts, 14);
	for (int32 i = 0; i < StandardText::kNumTexts; i++)
		EXPECT_STREQ (StandardText::getLiteral (i), expected[i]);
	EXPECT_EQ (StandardText::get (StandardText::kNumTexts), nullptr);
	EXPECT_EQ (String (StandardText::get (StandardText::kDontSave)), String ("Don't Save"));
}
