/*
 * Exercises small core services one test at a time: creation of host classes, the dumper registry,
 * exception messages, the power manager and the draining of a queue. The queue test observes
 * disposal through a list at namespace scope, because its callback receives only the item; the
 * test clears that list before it starts.
 */
#include "core/fexception.h"
#include "core/flockfreequeue.h"
#include "core/fpowermanager.h"
#include "core/hostservices.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A host-class service as the plug-in context provides it.
class TestHostClasses : public FHostClasses
{
public:
	tresult queryInterface (const TUID, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	// The host lives on the test's stack, so its count is constant and release never deletes it.
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
};

std::vector<std::string> disposed;

void disposeItem (void* item)
{
	disposed.push_back (static_cast<const char*> (item));
}

} // namespace

TEST (SmallServicesTest, HostClassesCreateRegisteredClassesOnly)
{
	TestHostClasses host;
	// A non-null junk value, so that the null check below proves a failed creation clears the
	// output pointer.
	FUnknown* object = reinterpret_cast<FUnknown*> (1);
	FUID unknown (0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
	EXPECT_EQ (host.createInstance (unknown, &object), kResultFalse);
	EXPECT_EQ (object, nullptr);

	ASSERT_EQ (host.createInstance (IList::iid, &object), kResultOk);
	IPtr<FUnknown> list = IPtr<FUnknown>::adopt (object);
	void* face = nullptr;
	EXPECT_EQ (list->queryInterface (IList::iid, &face), kResultOk);
	static_cast<FUnknown*> (face)->release ();
	EXPECT_EQ (host.createInstance (IList::iid, nullptr), kInvalidArgument);
}

TEST (SmallServicesTest, FirstDumperStays)
{
	PDumperRegistry registry;
	IPtr<FObject> first = IPtr<FObject>::adopt (new FObject);
	IPtr<FObject> second = IPtr<FObject>::adopt (new FObject);
	EXPECT_TRUE (registry.registerDumper (first.get ()));
	EXPECT_FALSE (registry.registerDumper (second.get ()));
	EXPECT_EQ (registry.getDumper (), first.get ());

	// The factory hands out the process-wide registry, not a new object and not the local one
	// above.
	IPtr<FUnknown> handler = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (IExceptionHandler::iid));
	EXPECT_EQ (handler.get (), static_cast<IExceptionHandler*> (&PDumperRegistry::instance ()));
}

TEST (SmallServicesTest, ExceptionKeepsAtMost254Characters)
{
	// 46 characters over the limit: the message must end after 254 of the 300.
	std::u16string text (300, u'x');
	FException exception (-7, text.c_str ());
	EXPECT_EQ (exception.getCode (), -7);
	EXPECT_EQ (std::u16string (exception.getMessage ()), std::u16string (254, u'x'));
	EXPECT_EQ (std::u16string (FException (1, u"short").getMessage ()), u"short");
	// A null text reads back as an empty string, so callers can read the message without a null
	// check.
	EXPECT_EQ (FException (1, nullptr).getMessage ()[0], 0);
}

TEST (SmallServicesTest, PowerManagerCannotSetTheProcessorPower)
{
	FPowerManager* manager = FPowerManager::instance ();
	ASSERT_NE (manager, nullptr);
	EXPECT_EQ (manager, FPowerManager::instance ());
	EXPECT_EQ (manager->setEngineFlag (true), 0);
	EXPECT_FALSE (manager->canSetMaximumCpuPower ());
}

TEST (SmallServicesTest, DrainStopsAtANullItem)
{
	disposed.clear ();
	char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
	{
		// Capacity 5 leaves room for four items. The null written below takes a slot like any
		// other, so a, b, null and c fill the queue and d is refused.
		FLockFreeQueue queue (5, disposeItem);
		EXPECT_TRUE (queue.write (a));
		EXPECT_TRUE (queue.write (b));
		EXPECT_TRUE (queue.write (nullptr));
		EXPECT_TRUE (queue.write (c));
		EXPECT_FALSE (queue.write (d)); // full: capacity - 1 items
		// Disposes a and b, consumes the null and stops there, which leaves c at the front for the
		// second drain.
		queue.drain ();
		EXPECT_EQ (disposed, (std::vector<std::string>{"a", "b"}));
		EXPECT_EQ (queue.peek (), c);
		queue.drain (); // the destructor drains what is left
		EXPECT_TRUE (queue.isEmpty ());
		EXPECT_TRUE (queue.write (d));
	}
	// The last d comes from the queue's destructor at the end of the inner scope; the refused
	// write added nothing.
	EXPECT_EQ (disposed, (std::vector<std::string>{"a", "b", "c", "d"}));
}
