#include "core/fobject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Named (not unnamed): the class records declared by the test classes stay
// undefined, which an unnamed namespace would turn into unused variables.
namespace fobject_mt_test
{

class Counted : public FObject
{
public:
	DECLARE_FCLASS (Counted, FObject)
	explicit Counted (std::atomic<int>& destroyed) : destroyed (destroyed) {}
	~Counted () override { destroyed++; }
	std::atomic<int>& destroyed;
};

// Threads share and drop references to one object while its creator lets go
// of the first: it must be destroyed exactly once, by the very last release.
TEST (FObjectMtTest, ConcurrentReferencesDestroyOnce)
{
	for (int round = 0; round < 20; round++)
	{
		std::atomic<int> destroyed{0};
		auto* object = new Counted (destroyed);
		constexpr int kThreads = 4;
		for (int i = 0; i < kThreads; i++)
			object->addRef (); // one reference handed to each thread
		std::vector<std::thread> threads;
		for (int i = 0; i < kThreads; i++)
			threads.emplace_back (
			    [object]
			    {
				    for (int n = 0; n < 1000; n++)
				    {
					    object->addRef ();
					    object->release ();
				    }
				    object->release ();
			    });
		object->release ();
		for (auto& t : threads)
			t.join ();
		EXPECT_EQ (1, destroyed.load ());
	}
}

} // namespace fobject_mt_test

using namespace fobject_mt_test;
