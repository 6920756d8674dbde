/*
 * Checks how the class factory finds, creates, describes and names classes. The records defined at
 * file scope register themselves during static initialisation, so the tests find them in place and
 * share one factory. Their order matters, because the alias refers to an earlier record and the
 * first record of a name is the one found. The helpers turn a lookup into a class name, which lets
 * the tables compare plain text. The two interface stubs at the end stand in for a text receiver
 * and for an object that is no FObject.
 */
#include "core/classfactory.h"

#include "core/ipersistent.h"
#include "core/iptr.h"
#include "core/istringresult.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A small persistent hierarchy, registered by this file's static initialiser.
class ProbeBase : public FObject
{
public:
	DECLARE_FCLASS (ProbeBase, FObject)
};

class ProbeShape : public ProbeBase
{
public:
	DECLARE_FCLASS (ProbeShape, ProbeBase)
};

class ProbeCircle : public ProbeShape
{
public:
	DECLARE_FCLASS (ProbeCircle, ProbeShape)
};

// Its record is the one the alias below refers to, so its class name and its persistent name
// differ.
class ProbeRenamed : public FObject
{
public:
	DECLARE_FCLASS (ProbeRenamed, FObject)
};

class ProbeDuplicate : public FObject
{
public:
	DECLARE_FCLASS (ProbeDuplicate, FObject)
};

// The text form of this ID is also used as a class name below, which sets lookup by name against
// lookup by ID.
constexpr FUID kCircleID (0x11111111, 0x22222222, 0x33333333, 0x44444444);
// Has to stay without a record outside the test that registers it for a moment; other tests expect
// lookups of it to fail.
constexpr FUID kUnknownID (0x0BADF00D, 1, 2, 3);

} // namespace

// With neither create function nor parent this record stays out of the factory, yet ProbeShape can
// still point to it as its parent.
DEFINE_ABSTRACT_FCLASS (ProbeBase, nullptr, 0);
// Abstract too, but the parent is enough to get it registered: it can be found by name and creates
// nothing.
DEFINE_ABSTRACT_FCLASS (ProbeShape, &ProbeBase::metaClass, 2);
// Written out in full because this record carries a class ID; its version 5 is checked below.
MetaClass ProbeCircle::metaClass (
    "ProbeCircle", [] () -> FUnknown* { return new ProbeCircle; }, kCircleID, &ProbeShape::metaClass, 5);
DEFINE_FCLASS (ProbeRenamed, nullptr, 0);
DEFINE_FCLASS (ProbeDuplicate, nullptr, 0);

namespace
{

// Must follow the definition of ProbeRenamed::metaClass: within one file, statics are constructed
// in order of definition, and the alias needs the finished record.
MetaClass renamedAlias (ProbeRenamed::metaClass, "Probe Old Name");
// Same name as an earlier record: never found by name.
MetaClass duplicateName (
    "ProbeDuplicate", [] () -> FUnknown* { return new ProbeCircle; }, nullptr, nullptr, 0);
// Neither create function nor parent: not registered at all.
MetaClass unregistered ("ProbeUnregistered", nullptr, nullptr, nullptr, 0);
// A class whose name is the text form of another class's ID: the name wins.
MetaClass nameLikeAnId (
    "11111111222222223333333344444444", [] () -> FUnknown* { return new ProbeRenamed; }, nullptr, nullptr, 0);

// Adopts the reference that createObject hands over, so the object goes away with the returned
// pointer.
IPtr<FObject> create (const char* nameOrID)
{
	return IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (nameOrID));
}

// Gives "(null)" for an empty pointer, so a failed creation is an ordinary expected value in the
// tables.
std::string classOf (const IPtr<FObject>& object)
{
	return object ? object->getClassName () : "(null)";
}

TEST (ClassFactoryTest, ClassRegisteredOnlyByItsOwnFileIsFound)
{
	// Defined in the foundation library and referenced by nothing.
	const MetaClass* record = ClassFactory::instance ()->findByName ("LinkProbe");
	ASSERT_NE (nullptr, record);
	EXPECT_EQ ("LinkProbe", classOf (create ("LinkProbe")));
}

TEST (ClassFactoryTest, CreatesByNameOrIdText)
{
	const struct
	{
		const char* text;
		const char* expectedClass;
	} cases[] = {
	    {"ProbeCircle", "ProbeCircle"},
	    {"probecircle", "(null)"},                            // names are case-sensitive
	    {"ProbeShape", "(null)"},                             // abstract: found, creates nothing
	    {"ProbeBase", "(null)"},                              // neither create function nor parent
	    {"ProbeUnregistered", "(null)"},                      // the same
	    {"Probe Old Name", "ProbeRenamed"},                   // alias
	    {"ProbeDuplicate", "ProbeDuplicate"},                 // the first record of a name wins
	    {"11111111222222223333333344444444", "ProbeRenamed"}, // a class name wins over an ID
	    {"1111111122222222333333334444444", "(null)"},        // 31 digits
	    {"111111112222222233333333444444440", "(null)"},      // 33 digits
	    {"0BADF00D000000010000000200000003", "(null)"},       // unknown ID
	    {"00000000000000000000000000000000", "(null)"},       // no ID
	    {"", "(null)"},
	    {nullptr, "(null)"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.text ? c.text : "(null)");
		EXPECT_EQ (c.expectedClass, classOf (create (c.text)));
	}
	// The table shows "(null)" for abstract and for unregistered classes alike; these lookups tell
	// the two apart.
	EXPECT_NE (nullptr, ClassFactory::instance ()->findByName ("ProbeShape"));
	EXPECT_EQ (nullptr, ClassFactory::instance ()->findByName ("ProbeBase"));
	EXPECT_EQ (nullptr, ClassFactory::instance ()->findByName ("ProbeUnregistered"));

	FUID lowerCase;
	// A lower-case digit must parse. The last digit is a instead of 4, so the ID differs from
	// kCircleID and creates nothing.
	ASSERT_TRUE (lowerCase.fromString ("1111111122222222333333334444444a"));
	EXPECT_EQ (nullptr, ClassFactory::instance ()->createInstance (lowerCase));

	// The same ID given as text creates a ProbeRenamed, because a class name matches first; given
	// as an FUID it is not compared with names and yields the circle.
	IPtr<FUnknown> byId = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (kCircleID));
	ASSERT_TRUE (byId);
	EXPECT_STREQ ("ProbeCircle", static_cast<FObject*> (byId.get ())->getClassName ());
	EXPECT_EQ (nullptr, ClassFactory::instance ()->createInstance (kUnknownID));
}

TEST (ClassFactoryTest, RecordsDescribeTheHierarchy)
{
	ClassFactory* factory = ClassFactory::instance ();
	const MetaClass* circle = factory->findByName ("ProbeCircle");
	ASSERT_NE (nullptr, circle);
	EXPECT_EQ (circle, factory->findByClassId (kCircleID));
	EXPECT_EQ (5, circle->getVersion ());
	EXPECT_EQ (&ProbeShape::metaClass, circle->getParent ());

	const struct
	{
		const char* name;
		bool kind;
	} cases[] = {{"ProbeCircle", true}, {"ProbeShape", true},
	             {"ProbeBase", true},   {"FObject", false}, // FObject has no record
	             {"probebase", false},  {nullptr, false}};
	// The walk goes from ProbeCircle over ProbeShape to ProbeBase by the parent pointers, so
	// ProbeBase counts although the factory cannot find it. It ends there, as ProbeBase has no
	// parent.
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name ? c.name : "(null)");
		EXPECT_EQ (c.kind, circle->isKindOf (c.name));
	}

	// The alias took over the persistent name; the alias record has no parent.
	EXPECT_STREQ ("Probe Old Name", ProbeRenamed::metaClass.getPersistentName ());
	EXPECT_STREQ ("ProbeRenamed", ProbeRenamed::metaClass.getClassName ());
	// Without an alias the persistent name is the class name.
	EXPECT_STREQ ("ProbeShape", ProbeShape::metaClass.getPersistentName ());
	EXPECT_EQ (2, ProbeShape::metaClass.getVersion ());
	EXPECT_EQ (nullptr, factory->findByName ("Probe Old Name")->getParent ());
}

TEST (ClassFactoryTest, UnregisteredRecordsAreNoLongerFound)
{
	// Unregistered before it goes out of scope.
	MetaClass temporary (
	    "ProbeTemporary", [] () -> FUnknown* { return new ProbeCircle; }, kUnknownID, nullptr, 0);
	ClassFactory* factory = ClassFactory::instance ();
	EXPECT_EQ (&temporary, factory->findByName ("ProbeTemporary"));
	EXPECT_EQ (&temporary, factory->findByClassId (kUnknownID));
	// The lookups returned the address of this local record, so both entries must be gone before
	// the function ends. It also makes kUnknownID unknown again for the other tests.
	factory->unregisterClass (&temporary);
	EXPECT_EQ (nullptr, factory->findByName ("ProbeTemporary"));
	EXPECT_EQ (nullptr, factory->findByClassId (kUnknownID));
}

// Pins exact bucket numbers, so any change to the hash functions shows up here.
TEST (ClassFactoryTest, BucketsOfTheFixedHashes)
{
	EXPECT_EQ (46u, ClassFactory::hashName ("FObject"));
	EXPECT_EQ (18u, ClassFactory::hashName ("CmObject"));
	EXPECT_EQ (3u, ClassFactory::hashName ("ClassFactory"));
	EXPECT_EQ (0u, ClassFactory::hashName (""));
	EXPECT_EQ (0u, ClassFactory::hashName (nullptr));
	// Where char is signed these bytes are negative; sign extension in the hash could otherwise
	// give an index beyond the table.
	EXPECT_LT (ClassFactory::hashName ("\xE4\xF6\xFC"), ClassFactory::kNameBuckets); // negative bytes
	EXPECT_EQ (2u, ClassFactory::hashClassId (FUnknown::iid));
	EXPECT_EQ (15u, ClassFactory::hashClassId (IDependent::iid));
}

// Lives on the stack, so the reference calls return a constant and never delete. The initial text
// shows whether assignText was called at all, even with an empty string.
class TextReceiver : public IStringResult
{
public:
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	void assignText (const char* t) override { text = t; }
	std::string text = "(nothing)";
};

// A plug-in style object: no FObject, only IPersistent.
class PersistentOnly : public IPersistent
{
public:
	explicit PersistentOnly (const FUID& id) : id (id) {}
	// Answers for FUnknown and IPersistent only, so a query for FObject fails and the class ID is
	// the only identity on offer. No reference is counted, since the object lives on the stack.
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (FUnknown::iid.equals (_iid) || IPersistent::iid.equals (_iid))
		{
			*obj = static_cast<IPersistent*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult getClassID (char* uid) override
	{
		id.toBytes (uid);
		return kResultOk;
	}
	tresult saveAttributes (IAttributes*) override { return kNotImplemented; }
	tresult loadAttributes (IAttributes*) override { return kNotImplemented; }
	FUID id;
};

// Runs each object through getClassIdentifier in both modes. The plain mode names even a class
// without a record; the persistent mode needs a record, so ProbeBase and kUnknownID fail there and
// leave the receiver untouched.
TEST (ClassFactoryTest, ClassIdentifierRecreatesTheObject)
{
	auto renamed = adoptPtr (new ProbeRenamed);
	// Only the record of ProbeBase is abstract; the C++ class itself can be instantiated.
	auto unregisteredObject = adoptPtr (new ProbeBase);
	PersistentOnly known (kCircleID);
	PersistentOnly unknown (kUnknownID);
	const struct
	{
		FUnknown* object;
		bool persistent;
		bool written;
		const char* text;
	} cases[] = {
	    {renamed.get (), false, true, "ProbeRenamed"},
	    {renamed.get (), true, true, "Probe Old Name"},
	    {unregisteredObject.get (), false, true, "ProbeBase"},
	    {unregisteredObject.get (), true, false, "(nothing)"}, // no record to give a persistent name
	    {&known, false, true, "11111111222222223333333344444444"},
	    {&known, true, true, "11111111222222223333333344444444"},
	    {&unknown, false, true, "0BADF00D000000010000000200000003"},
	    {&unknown, true, false, "(nothing)"},
	    {nullptr, false, false, "(nothing)"},
	};
	for (size_t i = 0; i < std::size (cases); i++)
	{
		SCOPED_TRACE (i);
		// A new receiver for each case, so text from the case before cannot pass for a result.
		TextReceiver receiver;
		EXPECT_EQ (cases[i].written,
		           ClassFactory::instance ()->getClassIdentifier (cases[i].object, &receiver, cases[i].persistent));
		EXPECT_EQ (cases[i].text, receiver.text);
	}
	// The comma operator runs addRef before release. A remaining count of 1 shows that
	// getClassIdentifier kept no reference.
	EXPECT_EQ (1, (renamed->addRef (), static_cast<int> (renamed->release ())));
	// Closes the circle: the persistent name written above creates the same class again.
	EXPECT_EQ ("ProbeRenamed", classOf (create ("Probe Old Name")));
}

} // namespace
