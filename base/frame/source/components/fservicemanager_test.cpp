/*
 * Checks how a service manager starts, stops and switches the services of a registry, and how the
 * interface container looks through its objects. The fixture gives its tests a fresh registry and
 * manager; the create functions registered there build TestService objects that act by their
 * registered name. Those objects write what happens to them into the shared events list, which the
 * tests compare with the expected order. The stubborn flag and the default pool outlive a single
 * test, so they have to be put back.
 */
#include "components/fservicemanager.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/interfacecontainer.h"
#include "core/iptr.h"
#include "core/queryface.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> events;

// A service registered by code: its behaviour comes from its name.
class TestService : public FObject, public IPluginBase
{
public:
	explicit TestService (std::string name) : name (std::move (name)) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (answerFace<IPluginBase> (this, _iid, obj))
			return kResultOk;
		return FObject::queryInterface (_iid, obj);
	}
	// Both bases declare the reference calls, so these overrides send them to the one count kept
	// by FObject, whichever face the caller holds.
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult initialize (FUnknown* context) override
	{
		// The context goes into the event only when it is not the shared container, so a plain
		// entry also proves that the default context was passed.
		events.push_back ("initialize " + name + (context == &InterfaceContainer::instance () ? "" : " (own context)"));
		// find answers 0 only for a name that begins with the word, so "Failing" fails to start
		// and "A First" does not.
		return name.find ("Failing") == 0 ? kResultFalse : kResultOk;
	}
	tresult terminate () override
	{
		events.push_back ("terminate " + name);
		return name.find ("Stubborn") == 0 && stubborn ? kResultFalse : kResultOk;
	}
	~TestService () override { events.push_back ("gone " + name); }

	static bool stubborn;
	std::string name;
};
bool TestService::stubborn = true;

FUnknown* makeService (FUnknown*, FComponentDescription* description, int64)
{
	String name (description->getName ());
	name.toMultiByte (65001);
	// The cast picks the FObject side, because TestService reaches FUnknown through two bases and
	// a direct conversion would be ambiguous.
	return static_cast<FObject*> (new TestService (name.text8 ()));
}

FUnknown* makePlainObject (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new CmObject);
}

constexpr const char8* kGroup = "Components\\Category Service\\Available";
constexpr const char8* kOtherGroup = "Components\\Category Other Service\\Available";

const FUID kFirst (0x5E000001, 0, 0, 1), kSecond (0x5E000001, 0, 0, 2), kFailing (0x5E000001, 0, 0, 3),
    kStubborn (0x5E000001, 0, 0, 4), kPlain (0x5E000001, 0, 0, 5), kOther (0x5E000001, 0, 0, 6);

class FServiceManagerTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		events.clear ();
		// Stored before the registry and the manager exist, so the flag is in place whenever one
		// of them first looks it up.
		FDefaultPool::instance ().setInt (kGroup, "Switched Off", 0);
		registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
		registry->registerClass ("Service", "A First", 1, makeService, kFirst);
		registry->registerClass ("Service", "B Second", 1, makeService, kSecond);
		registry->registerClass ("Service", "Failing", 1, makeService, kFailing);
		registry->registerClass ("Service", "Plain", 1, makePlainObject, kPlain);
		registry->registerClass ("Service", "Switched Off", 1, makeService);
		registry->registerClass ("Other Service", "Stubborn", 1, makeService, kStubborn);
		manager = IPtr<FServiceManager>::adopt (new FServiceManager (registry.get ()));
	}
	void TearDown () override
	{
		// The manager goes first, while the registry it was built on is still held; then the flags
		// leave the process-wide pool, where the next test would find them.
		manager = nullptr;
		FDefaultPool::instance ().removeGroup (kGroup, 0);
		FDefaultPool::instance ().removeGroup (kOtherGroup, 0);
	}

	IPtr<FComponentRegistry> registry;
	IPtr<FServiceManager> manager;
};

TEST_F (FServiceManagerTest, StartAndStopInOrder)
{
	EXPECT_EQ (manager->startAll (), 0); // no category yet
	manager->addCategory ("Service", nullptr);
	manager->addCategory ("Other Service", nullptr);
	// Three of six: A First, B Second and Stubborn. Failing and Plain do not start, and Switched
	// Off is skipped for its stored 0.
	EXPECT_EQ (manager->startAll (), 3);
	// A failed initialize is followed by terminate and release at once, before the next category
	// is started.
	EXPECT_EQ (events, (std::vector<std::string>{"initialize A First", "initialize B Second", "initialize Failing",
	                                             "terminate Failing", "gone Failing", "initialize Stubborn"}));
	// Failures are switched off in memory only; the stored flag stays.
	EXPECT_FALSE (registry->findById (kFailing)->isActive ());
	EXPECT_FALSE (registry->findById (kPlain)->isActive ());
	int32 stored = -1;
	EXPECT_NE (FDefaultPool::instance ().getInt (kGroup, "Failing", &stored), kResultOk);
	EXPECT_TRUE (manager->findInstance (kFirst));
	EXPECT_EQ (manager->findInstance (kFailing), nullptr);

	events.clear ();
	TestService::stubborn = false;
	manager->stopAll ();
	// Services stop in the order they started, and each is gone before the next one is terminated.
	EXPECT_EQ (events, (std::vector<std::string>{"terminate A First", "gone A First", "terminate B Second",
	                                             "gone B Second", "terminate Stubborn", "gone Stubborn"}));
	TestService::stubborn = true;
	EXPECT_EQ (manager->countRunning (), 0);
}

TEST_F (FServiceManagerTest, SingleServicesStartAndStopById)
{
	manager->addCategory ("Service", nullptr);
	manager->addCategory ("Other Service", nullptr);
	EXPECT_TRUE (manager->startById (kFirst));
	EXPECT_FALSE (manager->startById (kFirst)); // running already
	EXPECT_FALSE (manager->startById (FUID (1, 1, 1, 1)));
	EXPECT_FALSE (manager->startById (kFailing));
	EXPECT_TRUE (manager->stopById (kFirst));
	EXPECT_FALSE (manager->stopById (kFirst));
	// A service that refuses to terminate stays running.
	EXPECT_TRUE (manager->startById (kStubborn));
	EXPECT_FALSE (manager->stopById (kStubborn));
	EXPECT_TRUE (manager->findInstance (kStubborn));
	TestService::stubborn = false;
	EXPECT_TRUE (manager->stopById (kStubborn));
	TestService::stubborn = true;
}

TEST_F (FServiceManagerTest, CategoriesAndTheirContexts)
{
	auto own = IPtr<CmObject>::adopt (new CmObject);
	manager->addCategory ("Other Service", own.get ());
	manager->addCategory ("Other Service", nullptr); // keeps the context
	ASSERT_EQ (manager->countCategories (), 1);
	EXPECT_EQ (manager->getCategory (0)->context, own.get ());
	EXPECT_TRUE (manager->startById (kStubborn));
	EXPECT_EQ (events.back (), "initialize Stubborn (own context)");
	TestService::stubborn = false;

	auto list = IPtr<CmArray>::adopt (new CmArray);
	manager->addCategory ("Service", nullptr);
	manager->collectDescriptions (*list);
	// One description from Other Service and five from Service, including those that are off or
	// were not started; the category added first comes first.
	EXPECT_EQ (list->size (), 6);
	EXPECT_EQ (static_cast<FComponentDescription*> (list->at (0))->getClassId (), kStubborn);
	TestService::stubborn = true;
	list->removeAll ();
}

TEST_F (FServiceManagerTest, SwitchingServicesWritesTheirAvailability)
{
	manager->addCategory ("Service", nullptr);
	FComponentDescription* off = registry->findByName ("Service", "Switched Off");
	ASSERT_TRUE (off);
	EXPECT_FALSE (off->isActive ()); // stored 0
	// A First and B Second. The failed start also leaves Failing inactive in memory, which the
	// switch further down relies on.
	EXPECT_EQ (manager->startAll (), 2);
	EXPECT_EQ (manager->countRunning (), 2);

	// The lambda captures nothing, so it can reach the list only because the list is static; a
	// static list also keeps its content, hence the clear.
	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		alerts.push_back (message);
		return 1;
	});
	// Off to on: started, stored 1.
	FComponentDescription* failing = registry->findById (kFailing);
	FComponentDescription* first = registry->findById (kFirst);
	EXPECT_TRUE (manager->switchService (off));
	EXPECT_EQ (manager->countRunning (), 3);
	// On to off: stopped, stored 0.
	EXPECT_TRUE (manager->switchService (first));
	EXPECT_FALSE (manager->findInstance (kFirst));
	// A failing start shows the alert and stays off.
	EXPECT_FALSE (manager->switchService (failing));
	EXPECT_FALSE (failing->isActive ());
	setAlertHandler (previous);
	EXPECT_EQ (alerts, (std::vector<std::u16string>{u"The Component failed to initialize!"}));

	int32 value = -1;
	// Failing stays 0 because its start failed. B Second was not switched itself, yet a 1 is
	// expected for it, so flags are stored for more than the switched service.
	const struct
	{
		const char8* name;
		int32 stored;
	} expected[] = {{"Switched Off", 1}, {"A First", 0}, {"Failing", 0}, {"B Second", 1}};
	for (const auto& e : expected)
	{
		EXPECT_EQ (FDefaultPool::instance ().getInt (kGroup, e.name, &value), kResultOk) << e.name;
		EXPECT_EQ (value, e.stored) << e.name;
	}
	// The next start follows the stored flags.
	manager->stopAll ();
	// A second registry and manager play the next program start and find the flags in the pool. A
	// First has 0 and Switched Off has 1, so one service starts.
	auto next = IPtr<FComponentRegistry>::adopt (new FComponentRegistry);
	next->registerClass ("Service", "A First", 1, makeService, kFirst);
	next->registerClass ("Service", "Switched Off", 1, makeService);
	FServiceManager later (next.get ());
	later.addCategory ("Service", nullptr);
	events.clear ();
	EXPECT_EQ (later.startAll (), 1);
	EXPECT_EQ (events, (std::vector<std::string>{"initialize Switched Off"}));
}

// Works on the process-wide manager, so the count of one category holds as long as nothing else in
// the test program adds one to it.
TEST (FServiceManagerProcessTest, CreatedOnce)
{
	FServiceManager* manager = FServiceManager::create (true);
	ASSERT_TRUE (manager);
	EXPECT_EQ (FServiceManager::create (false), manager);
	EXPECT_EQ (FServiceManager::instance (), manager);
	ASSERT_EQ (manager->countCategories (), 1);
	EXPECT_EQ (manager->getCategory (0)->name, ConstString ("Service"));
	EXPECT_EQ (manager->getCategory (0)->context, &InterfaceContainer::instance ());
}

TEST (InterfaceContainerTest, AsksItsObjectsInOrder)
{
	InterfaceContainer container;
	// A pointer that is not null shows that a failed query clears the result.
	void* face = reinterpret_cast<void*> (1);
	EXPECT_EQ (container.queryInterface (IPluginBase::iid, &face), kNoInterface);
	EXPECT_EQ (face, nullptr);
	TestService first ("first"), second ("second");
	container.add (static_cast<FObject*> (&first));
	container.add (static_cast<FObject*> (&second));
	ASSERT_EQ (container.queryInterface (IPluginBase::iid, &face), kResultOk);
	EXPECT_EQ (face, static_cast<IPluginBase*> (&first));
	// Gives back the reference the query handed out; the object lives on the stack, so its count
	// must not drop to zero.
	first.release ();
	container.remove (static_cast<FObject*> (&first));
	container.remove (static_cast<FObject*> (&first)); // absent: nothing
	ASSERT_EQ (container.queryInterface (IPluginBase::iid, &face), kResultOk);
	EXPECT_EQ (face, static_cast<IPluginBase*> (&second));
	second.release ();
	EXPECT_EQ (container.addRef (), 1u);
	EXPECT_EQ (container.count (), 1);
}

} // namespace
