#include "core/classfactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// Named (not unnamed): the class records declared by the test classes stay
// undefined, which an unnamed namespace would turn into unused variables.
namespace classfactory_mt_test
{

class Plain : public FObject
{
public:
	DECLARE_FCLASS (Plain, FObject)
};

// Modules loaded at run time register and drop their records while other
// threads create objects by name.
TEST (ClassFactoryMtTest, RegistrationAndLookupFromSeveralThreads)
{
	ClassFactory* factory = ClassFactory::instance ();
	constexpr int kThreads = 4;
	std::vector<int> failures (kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back (
		    [factory, t, &failures]
		    {
			    std::vector<std::string> names;
			    for (int i = 0; i < 50; i++)
				    names.push_back ("MtProbe" + std::to_string (t) + "_" + std::to_string (i));
			    std::vector<std::unique_ptr<MetaClass>> records;
			    for (const auto& name : names)
				    records.push_back (std::make_unique<MetaClass> (
				        name.c_str (), [] () -> FUnknown* { return new Plain; }, nullptr, nullptr, 0));
			    for (const auto& name : names)
				    if (FObject* object = factory->createObject (name.c_str ()))
					    object->release ();
				    else
					    failures[t]++;
			    for (auto& record : records)
				    factory->unregisterClass (record.get ());
			    for (const auto& name : names)
				    if (factory->findByName (name.c_str ()))
					    failures[t]++;
		    });
	for (auto& thread : threads)
		thread.join ();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ (0, failures[t]) << t;
}

} // namespace classfactory_mt_test

using namespace classfactory_mt_test;
