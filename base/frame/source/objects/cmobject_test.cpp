/*
 * Checks what a class gets from CmObject and its declaration macros: names and type tests, default
 * equality, order and hash, filtered change notices, cloning and class records. Watcher records
 * the notices it gets and carries a value to copy; AbstractShape and Square add a level to the
 * hierarchy that cannot be created. The DEFINE lines link each record to its parent's, and the
 * chain and factory tests depend on them.
 */
#include "objects/cmobject.h"

#include "core/classfactory.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Observes senders and keeps a value that clone must copy.
class Watcher : public CmObject
{
public:
	DECLARE_CMCLASS (Watcher, CmObject)

	void updateFrom (CmObject* sender, int32 message) override { received.push_back ({sender, message}); }

	struct Received
	{
		CmObject* sender;
		int32 message;
	};
	// Holds plain sender pointers without taking references, so a sender has to outlive any use of
	// them.
	std::vector<Received> received;
	int value = 0;
};

class AbstractShape : public CmObject
{
public:
	// The abstract macro leaves out clone, which could not create an object of a class with a pure
	// virtual function.
	DECLARE_ABSTRACT_CMCLASS (AbstractShape, CmObject)
	virtual int corners () const = 0;
};

class Square : public AbstractShape
{
public:
	DECLARE_CMCLASS (Square, AbstractShape)
	int corners () const override { return 4; }
};

} // namespace

DEFINE_FCLASS (Watcher, &CmObject::metaClass, 3);
DEFINE_ABSTRACT_FCLASS (AbstractShape, &CmObject::metaClass, 0);
DEFINE_FCLASS (Square, &AbstractShape::metaClass, 0);

namespace
{

// Reads the reference count from what release returns. addRef comes first so that the count cannot
// reach zero: 1 goes to 2 and back to 1.
int32 cmObjectCountOf (FObject* object)
{
	object->addRef ();
	return static_cast<int32> (object->release ());
}

TEST (CmObjectTest, ClassIdentity)
{
	auto plain = adoptPtr (new CmObject);
	auto square = adoptPtr (new Square);
	// isA and isTypeOf without bases want the exact class name, case included; withBases also
	// accepts each ancestor up to FObject. A null name matches nothing.
	const struct
	{
		CmObject* object;
		const char* name;
		bool isA;
		bool withBases;
	} cases[] = {
	    {plain.get (), "CmObject", true, true},   {plain.get (), "FObject", false, true},
	    {plain.get (), nullptr, false, false},    {plain.get (), "cmobject", false, false},
	    {square.get (), "Square", true, true},    {square.get (), "AbstractShape", false, true},
	    {square.get (), "CmObject", false, true}, {square.get (), "FObject", false, true},
	    {square.get (), "Watcher", false, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (std::string (c.object->getClassName ()) + " / " + (c.name ? c.name : "(null)"));
		EXPECT_EQ (c.isA, c.object->isA (c.name));
		EXPECT_EQ (c.isA, c.object->isTypeOf (c.name, false));
		EXPECT_EQ (c.withBases, c.object->isTypeOf (c.name, true));
	}
}

TEST (CmObjectTest, NeutralEqualityOrderAndHash)
{
	auto a = adoptPtr (new Watcher);
	auto b = adoptPtr (new Watcher); // same content, distinct object
	EXPECT_TRUE (a->isEqual (a.get ()));
	EXPECT_FALSE (a->isEqual (b.get ()));
	EXPECT_FALSE (a->isEqual (nullptr));

	EXPECT_EQ (0, a->compare (a.get ()));
	// Which object has the lower address is not known, so either sign will do, but swapping the
	// two has to flip it.
	int32 ab = a->compare (b.get ());
	EXPECT_TRUE (ab == 1 || ab == -1);
	EXPECT_EQ (-ab, b->compare (a.get ()));

	for (uint32 size : {1u, 7u, 10u, 256u, 0xFFFFFFFFu})
	{
		SCOPED_TRACE (size);
		EXPECT_LT (a->hash (size), size);
		EXPECT_EQ (a->hash (size), a->hash (size));
	}
	EXPECT_EQ (0u, a->hash (0)); // no division by zero
}

TEST (CmObjectTest, UpdateReachesUpdateFromOnlyForCmObjectSenders)
{
	auto watcher = adoptPtr (new Watcher);
	auto cmSender = adoptPtr (new Square);
	auto plainSender = adoptPtr (new FObject);

	watcher->update (cmSender.get (), 1019);
	watcher->update (plainSender.get (), IDependent::kChanged);
	watcher->update (nullptr, IDependent::kChanged);
	watcher->update (cmSender.get (), IDependent::kDestroyed);

	// Of the four updates, the one from the FObject sender and the null one are dropped.
	ASSERT_EQ (2u, watcher->received.size ());
	EXPECT_EQ (cmSender.get (), watcher->received[0].sender);
	EXPECT_EQ (1019, watcher->received[0].message);
	EXPECT_EQ (IDependent::kDestroyed, watcher->received[1].message);
	// The query's reference is given back at once.
	EXPECT_EQ (1, cmObjectCountOf (cmSender.get ()));
	EXPECT_EQ (1, cmObjectCountOf (plainSender.get ()));
}

TEST (CmObjectTest, CloneIsANewCopyOfTheSameClass)
{
	auto original = adoptPtr (new Watcher);
	original->value = 42;
	// Raises the original's count to 2, so the copy's count of 1 shows that a clone starts its
	// own.
	original->addRef ();
	auto copy = adoptPtr (static_cast<CmObject*> (original.get ())->clone ());
	ASSERT_TRUE (copy);
	EXPECT_NE (static_cast<CmObject*> (original.get ()), copy.get ());
	EXPECT_STREQ ("Watcher", copy->getClassName ());
	EXPECT_EQ (42, static_cast<Watcher*> (copy.get ())->value);
	EXPECT_EQ (1, cmObjectCountOf (copy.get ()));
	original->release ();

	auto plain = adoptPtr (new CmObject);
	auto plainCopy = adoptPtr (plain->clone ());
	EXPECT_NE (plain.get (), plainCopy.get ());
	EXPECT_STREQ ("CmObject", plainCopy->getClassName ());
}

TEST (CmObjectTest, RecordsWalkThePersistentHierarchy)
{
	auto square = adoptPtr (new Square);
	const MetaClass* record = square->getClassInfo ();
	ASSERT_EQ (&Square::metaClass, record);
	std::vector<std::string> chain;
	// The walk ends at CmObject, whose record has no parent; FObject therefore does not appear in
	// the chain.
	for (; record; record = record->getParent ())
		chain.push_back (record->getClassName ());
	EXPECT_EQ ((std::vector<std::string>{"Square", "AbstractShape", "CmObject"}), chain);
	EXPECT_EQ (3, Watcher::metaClass.getVersion ());

	// CmObject is registered with its create function and no parent.
	const MetaClass* cmRecord = ClassFactory::instance ()->findByName ("CmObject");
	ASSERT_EQ (&CmObject::metaClass, cmRecord);
	EXPECT_EQ (nullptr, cmRecord->getParent ());
	EXPECT_FALSE (cmRecord->getClassID ().isValid ());
	auto created = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("CmObject"));
	ASSERT_TRUE (created);
	EXPECT_TRUE (created->isA ("CmObject"));
	// DEFINE_ABSTRACT_FCLASS gives the factory nothing to create, so the answer is null.
	EXPECT_EQ (nullptr, ClassFactory::instance ()->createObject ("AbstractShape"));
}

} // namespace
