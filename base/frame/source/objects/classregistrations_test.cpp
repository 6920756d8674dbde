// Every persistent class of the object library is created by name through
// the class registry, with the parent record the archives walk; dates, times
// and ring buffers are also created by class ID.
#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmdate.h"
#include "objects/cmringbuffer.h"
#include "objects/cmtime.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST (ObjectLibraryRegistrations, EveryClassByNameWithItsParent)
{
	// One row per class, checked against its registry record and against an object created under
	// the same name.
	struct Record
	{
		const char* name;
		const char* parent; // null: none
		// False only for CmContainer, which has a record for its subclasses to point to but yields
		// no object.
		bool creatable;
	} records[] = {
	    {"CmObject", nullptr, true},          {"CmContainer", "CmObject", false},
	    {"CmArray", "CmContainer", true},     {"CmOrderedArray", "CmContainer", true},
	    {"CmLinkedList", "CmContainer", true}, {"CmDLinkedList", "CmContainer", true},
	    {"CmStack", "CmLinkedList", true},    {"CmQueue", "CmLinkedList", true},
	    {"CmIDLink", "CmObject", true},       {"CmIDLinkedList", "CmContainer", true},
	    {"CmILink", "CmObject", true},        {"CmILinkedList", "CmContainer", true},
	    {"CmHashTable", "CmContainer", true}, {"CmHashDictionary", "CmHashTable", true},
	    {"CmBTree", "CmContainer", true},     {"CmBTreeDictionary", "CmBTree", true},
	    {"CmDictionary", "CmDLinkedList", true}, {"CmAssociation", "CmObject", true},
	    {"CmBitSet", "CmObject", true},       {"CmBuffer", "CmObject", true},
	    {"CmDate", "CmObject", true},         {"CmTime", "CmObject", true},
	    {"CmString", "CmObject", true},       {"CmTokens", "CmObject", true},
	    {"CmRegularExpression", "CmObject", true}, {"CmDelegatingUnknown", "CmObject", true},
	    {"CmUID", "CmObject", true},          {"CmVariant", "CmObject", true},
	    {"FEncryptionKey", "CmObject", true},
	};
	ClassFactory* factory = ClassFactory::instance ();
	for (const Record& r : records)
	{
		SCOPED_TRACE (r.name);
		const MetaClass* record = factory->findByName (r.name);
		// Stops the test here, since the record is dereferenced next; the trace names the class.
		ASSERT_TRUE (record);
		EXPECT_EQ (record->getVersion (), 0);
		if (r.parent)
		{
			ASSERT_TRUE (record->getParent ());
			// Only the direct parent is compared. Longer chains are covered because each parent
			// has a row of its own: CmStack leads to CmLinkedList, that to CmContainer, and that
			// to CmObject.
			EXPECT_STREQ (record->getParent ()->getClassName (), r.parent);
		}
		else
			EXPECT_EQ (record->getParent (), nullptr);
		// The IPtr takes the reference from the factory, so no release is written for it below.
		IPtr<FUnknown> created = IPtr<FUnknown>::adopt (factory->createInstanceByName (r.name));
		EXPECT_EQ ((bool)created, r.creatable);
		if (created)
		{
			// A wrapper without delegate answers no query, its own identity included.
			FObject* object = nullptr;
			// A failed query is accepted for CmDelegatingUnknown alone; for another class the else
			// branch reports the name.
			if (created->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk)
			{
				// Catches a class that is registered under one name but creates an object of
				// another class.
				EXPECT_STREQ (object->getClassName (), r.name);
				// Gives back the reference added by the query; created still holds its own.
				object->release ();
			}
			else
				EXPECT_STREQ (r.name, "CmDelegatingUnknown");
		}
	}
}

TEST (ObjectLibraryRegistrations, DatesTimesAndRingBuffersByClassId)
{
	// Components outside the program store these IDs: their bytes are fixed.
	struct Pinned
	{
		FUID id;
		uint8 bytes[16];
	} pinned[] = {
	    {IDate::iid, {0x4E, 0xB6, 0xB4, 0x71, 0x20, 0x75, 0x4D, 0xB3, 0xB0, 0x73, 0x42, 0x09, 0xEC, 0x3F, 0x24, 0xC1}},
	    {IDateModifier::iid, {0x7B, 0x67, 0x13, 0x24, 0x77, 0x27, 0x4B, 0xAC, 0xB4, 0x78, 0x4F, 0x83, 0xAD, 0xA7, 0x1F, 0x13}},
	    {ITime::iid, {0xAB, 0x10, 0x8A, 0x08, 0x4C, 0x06, 0x49, 0x2A, 0xB9, 0x9E, 0xD6, 0x79, 0x43, 0x46, 0x60, 0x24}},
	    {IRingBuffer::iid, {0xEE, 0x4C, 0xA8, 0x4A, 0xA1, 0xE2, 0x46, 0x09, 0x80, 0xF9, 0xA4, 0x99, 0x14, 0x15, 0xCC, 0x26}},
	};
	for (const Pinned& p : pinned)
	{
		char bytes[16];
		// The result is 16 raw bytes that may include zeros, hence memcmp and not a string
		// comparison.
		p.id.toBytes (bytes);
		EXPECT_EQ (memcmp (bytes, p.bytes, 16), 0);
	}

	ClassFactory* factory = ClassFactory::instance ();
	// Either ID must create an object that answers to both interfaces, so the loops make four
	// queries on two objects.
	for (const FUID& id : {IDate::iid, IDateModifier::iid})
	{
		IPtr<FUnknown> date = IPtr<FUnknown>::adopt (factory->createInstance (id));
		ASSERT_TRUE (date);
		for (const FUID& face : {IDate::iid, IDateModifier::iid})
		{
			FUnknown* answered = nullptr;
			EXPECT_EQ (date->queryInterface (face, reinterpret_cast<void**> (&answered)), kResultOk);
			if (answered)
				answered->release ();
		}
	}
	IPtr<FUnknown> time = IPtr<FUnknown>::adopt (factory->createInstance (ITime::iid));
	ASSERT_TRUE (time);
	// Starts at a value that is no hour, so the 0 expected below must have been written by
	// getHours.
	int32 hours = -1;
	// The cast does without a query, so it relies on the factory returning the ITime face of the
	// object when asked for ITime::iid.
	EXPECT_EQ (static_cast<ITime*> (time.get ())->getHours (hours), kResultOk);
	EXPECT_EQ (hours, 0);
	IPtr<FUnknown> ring = IPtr<FUnknown>::adopt (factory->createInstance (IRingBuffer::iid));
	EXPECT_TRUE (ring);
}

} // namespace
