#include "core/singleton.h"

#include "core/classfactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Named (not unnamed): the class records declared by the test classes stay
// undefined, which an unnamed namespace would turn into unused variables.
namespace singleton_test
{

std::string releaseLog;

class Named : public FObject
{
public:
	DECLARE_FCLASS (Named, FObject)
	explicit Named (char name) : name (name) {}
	~Named () override { releaseLog += name; }
	char name;
};

FObject* singletonA = nullptr;
FObject* singletonB = nullptr;
FObject* singletonLate = nullptr;
FObject* singletonNull = nullptr;

// Releasing the singletons ends the process's registry for good, so the
// scenario runs in a child process and reports through its exit code.
int releaseScenario ()
{
	if (!ClassFactory::instance ())
		return 10;
	singletonA = new Named ('A');
	singletonB = new Named ('B');
	registerSingleton (&singletonA);
	registerSingleton (&singletonNull);
	registerSingleton (&singletonB);

	releaseSingletons ();
	if (releaseLog != "AB" || singletonA || singletonB)
		return 11;
	if (!singletonsReleased ())
		return 12;

	singletonLate = new Named ('L');
	registerSingleton (&singletonLate); // ignored
	releaseSingletons ();
	if (releaseLog != "AB" || !singletonLate)
		return 13;
	singletonLate->release ();

	if (ClassFactory::instance (true))
		return 14; // never created again
	MetaClass late (
	    "ProbeLate", [] () -> FUnknown* { return new Named ('x'); }, nullptr, nullptr, 0); // not registered
	return 0;
}

TEST (SingletonDeathTest, ReleasedInOrderOnceAndNeverRecreated)
{
	EXPECT_EXIT (std::exit (releaseScenario ()), testing::ExitedWithCode (0), "");
}

} // namespace singleton_test

using namespace singleton_test;
