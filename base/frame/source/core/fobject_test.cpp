/*
 * Exercises FObject's reference counting, interface queries, class names and change notification,
 * then the ownership moves of IPtr. Tracked is the probe: it bumps an outside counter when
 * destroyed and logs the messages that reach onChangeDone, while countOf reads the count of a live
 * object. RecordingHandler takes the process-wide handler's place and only logs. The two update
 * tests share that one slot: the first needs it empty, the second fills it and has to empty it
 * again.
 */
#include "core/fobject.h"

#include "core/iptr.h"
#include "core/updatehandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named (not unnamed): the class records declared by the test classes stay
// undefined, which an unnamed namespace would turn into unused variables.
namespace fobject_test
{

// Counts destructions; optionally takes and drops a reference while dying,
// as a dependent asking the dying object would.
class Tracked : public FObject
{
public:
	DECLARE_FCLASS (Tracked, FObject)

	explicit Tracked (int* destroyed = nullptr, bool touchWhileDying = false)
	    : destroyed (destroyed), touchWhileDying (touchWhileDying)
	{
	}
	~Tracked () override
	{
		if (touchWhileDying)
		{
			// The count has already reached zero here, so this pair takes it up and back down once
			// more; release must not answer that with another delete.
			addRef ();
			release ();
		}
		if (destroyed)
			++*destroyed;
	}

	// Logs instead of calling the base, so the vector holds the messages in the order of their
	// arrival.
	void onChangeDone (int32 message) override { changesDone.push_back (message); }

	int* destroyed;
	bool touchWhileDying;
	std::vector<int32> changesDone;
};

class TrackedChild : public Tracked
{
public:
	DECLARE_FCLASS (TrackedChild, Tracked)
};

// Release returns the count left after its own decrement, so taking one reference first makes the
// result the count before the call. The object must still hold a reference: at zero, the release
// here would destroy it.
int32 countOf (FObject* object)
{
	object->addRef ();
	return static_cast<int32> (object->release ());
}

TEST (FObjectTest, CreatorOwnsFirstReferenceAndLastReleaseDestroys)
{
	int destroyed = 0;
	auto* object = new Tracked (&destroyed);
	EXPECT_EQ (1, countOf (object));
	EXPECT_EQ (2u, object->addRef ());
	EXPECT_EQ (1u, object->release ());
	EXPECT_EQ (0, destroyed);
	EXPECT_EQ (0u, object->release ());
	EXPECT_EQ (1, destroyed);
}

TEST (FObjectTest, ReferencesTakenWhileDyingDoNotDestroyTwice)
{
	int destroyed = 0;
	auto* object = new Tracked (&destroyed, true);
	EXPECT_EQ (0u, object->release ());
	EXPECT_EQ (1, destroyed); // ASan reports a second delete
}

TEST (FObjectTest, CopyIsANewObjectWithItsOwnCount)
{
	auto original = adoptPtr (new Tracked);
	// Raises the original to 2, so that a copy constructor which also copied the count would show
	// up below as something other than 1.
	original->addRef ();
	auto copy = adoptPtr (new Tracked (*original));
	EXPECT_EQ (1, countOf (copy.get ()));
	*copy = *original;
	EXPECT_EQ (1, countOf (copy.get ()));
	// Drops the extra reference; the one held by the smart pointer then destroys the original at
	// the end of the scope.
	original->release ();
}

TEST (FObjectTest, AnswersItsThreeInterfacesWithOnePointer)
{
	auto object = adoptPtr (new Tracked);
	const FUID* ids[] = {&FUnknown::iid, &IDependent::iid, &FObject::iid};
	int32 expectedCount = 1;
	for (const FUID* id : ids)
	{
		void* obj = nullptr;
		EXPECT_EQ (kResultOk, object->queryInterface (*id, &obj));
		// Compared as untyped addresses, so this holds only if each of the three interfaces is
		// answered with the object's own address.
		EXPECT_EQ (static_cast<void*> (object.get ()), obj);
		// Each successful query hands the caller a reference: the count runs 2, 3, 4, and the loop
		// below gives those three back.
		EXPECT_EQ (++expectedCount, countOf (object.get ()));
	}
	for (int i = 0; i < 3; i++)
		object->release ();
}

TEST (FObjectTest, RefusesOtherInterfacesWithoutTouchingTheCount)
{
	auto object = adoptPtr (new Tracked);
	const FUID others[] = {FUID (), FUID (1, 2, 3, 4), IUpdateHandler::iid};
	for (const FUID& id : others)
	{
		// Starts out non-null, so the null check below proves that a refusal overwrites the
		// caller's pointer.
		void* obj = object.get ();
		EXPECT_EQ (kNoInterface, object->queryInterface (id, &obj));
		EXPECT_EQ (nullptr, obj);
		EXPECT_EQ (1, countOf (object.get ()));
	}
}

TEST (FObjectTest, ObjectIdIsGeneratedAndDistinct)
{
	EXPECT_TRUE (FObject::iid.isValid ());
	EXPECT_NE (FObject::iid, FUnknown::iid);
	EXPECT_NE (FObject::iid, IDependent::iid);
}

TEST (FObjectTest, ClassIdentityByName)
{
	auto base = adoptPtr (new FObject);
	auto tracked = adoptPtr (new Tracked);
	auto child = adoptPtr (new TrackedChild);
	// The expected values tell the three questions apart: isA and the flat isTypeOf accept just
	// the object's own class, the recursive one its ancestors too. A TrackedChild asked for
	// "Tracked" thus gives false, false, true. Names must match exactly, so other case or a
	// trailing blank fails, and a null name gives false.
	const struct
	{
		FObject* object;
		const char* name;
		bool isA;
		bool isTypeOfFlat;
		bool isTypeOfRecursive;
	} cases[] = {
	    {base.get (), "FObject", true, true, true},       {base.get (), "Tracked", false, false, false},
	    {tracked.get (), "FObject", false, false, true},  {tracked.get (), "Tracked", true, true, true},
	    {child.get (), "FObject", false, false, true},    {child.get (), "Tracked", false, false, true},
	    {child.get (), "TrackedChild", true, true, true}, {child.get (), "trackedchild", false, false, false},
	    {child.get (), "Tracked ", false, false, false},  {child.get (), nullptr, false, false, false},
	};
	for (const auto& c : cases)
	{
		// Building a std::string from a null pointer is undefined, hence the substitute text for
		// the row without a name.
		SCOPED_TRACE (std::string (c.object->getClassName ()) + " / " + (c.name ? c.name : "(null)"));
		EXPECT_EQ (c.isA, c.object->isA (c.name));
		EXPECT_EQ (c.isTypeOfFlat, c.object->isTypeOf (c.name, false));
		EXPECT_EQ (c.isTypeOfRecursive, c.object->isTypeOf (c.name, true));
	}
	EXPECT_STREQ ("TrackedChild", child->getClassName ());
	// A cast to an ancestor keeps the address, one to a class the object is not gives null, and a
	// null pointer stays null.
	EXPECT_EQ (child.get (), FCast<Tracked> (child.get ()));
	EXPECT_EQ (nullptr, FCast<TrackedChild> (tracked.get ()));
	EXPECT_EQ (nullptr, FCast<Tracked> (static_cast<FObject*> (nullptr)));
}

// Records what FObject hands to the process-wide handler.
class RecordingHandler : public IUpdateHandler
{
public:
	struct Call
	{
		std::string operation;
		FUnknown* object;
		// The dependent as an IDependent pointer with its type dropped; a comparison has to
		// convert to IDependent first to get the same address.
		void* argument;
		int32 message;
	};

	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The handler lives on the test's stack, so references are not counted and no release may
	// delete it.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
	tresult addDependent (FUnknown* object, IDependent* dependent) override
	{
		calls.push_back ({"add", object, dependent, 0});
		return kResultOk;
	}
	tresult removeDependent (FUnknown* object, IDependent* dependent) override
	{
		calls.push_back ({"remove", object, dependent, 0});
		return kResultOk;
	}
	tresult triggerChange (FUnknown* object, int32 message) override
	{
		// Records without calling back into the object, which is why changesDone stays empty while
		// this handler is installed.
		calls.push_back ({"trigger", object, nullptr, message});
		return kResultOk;
	}
	tresult deferChange (FUnknown* object, int32 message) override
	{
		calls.push_back ({"defer", object, nullptr, message});
		return kResultOk;
	}

	std::vector<Call> calls;
};

TEST (FObjectTest, WithoutUpdateHandlerChangesAreDoneAtOnce)
{
	ASSERT_EQ (nullptr, UpdateHandler::current ());
	auto object = adoptPtr (new Tracked);
	auto dependent = adoptPtr (new Tracked);
	object->addDependent (dependent.get ());
	object->notifyChanged (IDependent::kChanged);
	object->postChange (IDependent::kChanged);
	object->postChange (1019);
	object->removeDependent (dependent.get ());
	// Both the immediate and the posted changes have arrived, in call order, with no handler to
	// defer them.
	EXPECT_EQ ((std::vector<int32>{1, 1, 1019}), object->changesDone);
	EXPECT_EQ (1, countOf (dependent.get ()));
}

TEST (FObjectTest, WithUpdateHandlerEverythingGoesThroughIt)
{
	RecordingHandler handler;
	ASSERT_TRUE (UpdateHandler::install (&handler));
	RecordingHandler second;
	EXPECT_FALSE (UpdateHandler::install (&second)); // the first one stays
	UpdateHandler::uninstall (&second);              // not the current one: no effect
	EXPECT_EQ (&handler, UpdateHandler::current ());

	auto object = adoptPtr (new Tracked);
	auto dependent = adoptPtr (new Tracked);
	object->addDependent (dependent.get ());
	object->notifyChanged (1003);
	object->postChange (0);
	object->removeDependent (dependent.get ());
	// Must come before the handler leaves scope, or the process-wide pointer would dangle. It also
	// precedes the ASSERT below, which returns from the test on failure.
	UpdateHandler::uninstall (&handler);
	EXPECT_EQ (nullptr, UpdateHandler::current ());

	EXPECT_TRUE (object->changesDone.empty ());
	ASSERT_EQ (4u, handler.calls.size ());
	const char* expectedOps[] = {"add", "trigger", "defer", "remove"};
	// Adding and removing carry no message, so the recorder files them under 0; notifyChanged
	// passes its 1003 on to triggerChange.
	const int32 expectedMessages[] = {0, 1003, 0, 0};
	for (size_t i = 0; i < 4; i++)
	{
		SCOPED_TRACE (i);
		EXPECT_EQ (expectedOps[i], handler.calls[i].operation);
		EXPECT_EQ (static_cast<FUnknown*> (object.get ()), handler.calls[i].object);
		EXPECT_EQ (expectedMessages[i], handler.calls[i].message);
	}
	EXPECT_EQ (static_cast<void*> (static_cast<IDependent*> (dependent.get ())), handler.calls[0].argument);
	EXPECT_EQ (handler.calls[0].argument, handler.calls[3].argument);
}

TEST (IPtrTest, AdoptTakesOverShareAddsAReference)
{
	int destroyed = 0;
	// A plain pointer kept for reading the count; it owns nothing and may be used only until the
	// last owner lets go.
	auto* raw = new Tracked (&destroyed);
	{
		auto owner = IPtr<Tracked>::adopt (raw);
		EXPECT_EQ (1, countOf (raw));
		{
			auto shared = sharePtr (raw);
			EXPECT_EQ (2, countOf (raw));
			IPtr<FObject> asBase = shared; // copy adds one
			EXPECT_EQ (3, countOf (raw));
			// Moving hands over the reference without touching the count: it stays at 3 and the
			// source ends up empty.
			IPtr<FObject> moved = std::move (asBase);
			EXPECT_EQ (3, countOf (raw));
			EXPECT_FALSE (asBase);
			moved.reset ();
			EXPECT_EQ (2, countOf (raw));
		}
		EXPECT_EQ (1, countOf (raw));
		// Detaching empties the owner without a release, so the single reference now belongs to
		// the plain pointer until it is adopted again.
		Tracked* detached = owner.detach ();
		EXPECT_FALSE (owner);
		owner = IPtr<Tracked>::adopt (detached);
		auto& same = owner;
		// With a count of 1, an assignment that released the old object before referencing the new
		// one would destroy it here.
		owner = same; // self-assignment keeps the object
		EXPECT_EQ (1, countOf (raw));
		EXPECT_EQ (0, destroyed);
	}
	EXPECT_EQ (1, destroyed);
}

} // namespace fobject_test
