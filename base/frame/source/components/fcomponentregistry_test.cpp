#include "components/fcomponentregistry.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "core/updatehandler_testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Model classes for lookups by object.
class Shape : public CmObject
{
public:
	DECLARE_CMCLASS (Shape, CmObject)
};
class Circle : public Shape
{
public:
	DECLARE_CMCLASS (Circle, Shape)
};
DEFINE_ABSTRACT_FCLASS (Shape, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (Circle, nullptr, 0);

int32 created = 0;

FUnknown* makeShape (FUnknown*, FComponentDescription*, int64)
{
	created++;
	return static_cast<FObject*> (new Shape);
}

FUnknown* makeNothing (FUnknown*, FComponentDescription*, int64)
{
	return nullptr;
}

// Texts of the category's names in order.
std::vector<std::string> namesOf (FComponentRegistry& registry, const char8* category)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < registry.countInCategory (category); i++)
		names.push_back (registry.getNameAt (category, i));
	return names;
}

constexpr const char8* kTestCategory = "Registry Test";
constexpr const char8* kTestGroup = "Components\\Category Registry Test\\Available";

class FComponentRegistryTest : public ::testing::Test
{
protected:
	void SetUp () override { registry = IPtr<FComponentRegistry>::adopt (new FComponentRegistry); }
	void TearDown () override { FDefaultPool::instance ().removeGroup (kTestGroup, 0); }

	IPtr<FComponentRegistry> registry;
};

TEST_F (FComponentRegistryTest, EmptyCategory)
{
	EXPECT_EQ (registry->countInCategory ("Nothing"), 0);
	EXPECT_EQ (registry->getDescriptionAt ("Nothing", 0), nullptr);
	EXPECT_EQ (registry->getNameAt ("Nothing", 0), nullptr);
	EXPECT_EQ (registry->getCardinalityAt ("Nothing", 0), 1);
	EXPECT_EQ (registry->createInstanceAt (nullptr, "Nothing", 0), nullptr);
	EXPECT_EQ (registry->findByName ("Nothing", "x"), nullptr);
}

TEST_F (FComponentRegistryTest, KeepsCategoriesContiguousAndNamesInOrder)
{
	registry->registerClass (kTestCategory, "Beta", 1, makeShape);
	registry->registerClass ("Another", "Alpha", 1, makeShape);
	registry->registerClass (kTestCategory, "Alpha", 2, makeShape);
	registry->registerClass ("Zzz", "Alpha", 1, makeShape);
	registry->registerClass (kTestCategory, "Gamma", 3, makeShape);
	EXPECT_EQ (namesOf (*registry, kTestCategory), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
	EXPECT_EQ (registry->getCardinalityAt (kTestCategory, 2), 3);
	EXPECT_EQ (registry->getDescriptionAt (kTestCategory, -1), nullptr);
	EXPECT_EQ (registry->getDescriptionAt (kTestCategory, 3), nullptr);
	std::vector<std::string> categories;
	for (int32 i = 0; i < registry->countDescriptions (); i++)
		categories.push_back (registry->getDescription (i)->getCategory ());
	EXPECT_EQ (categories,
	           (std::vector<std::string>{"Another", kTestCategory, kTestCategory, kTestCategory, "Zzz"}));
}

TEST_F (FComponentRegistryTest, NamesIgnoreCaseCategoriesDoNot)
{
	registry->registerClass ("Compression Engine", "Zlib Compressor", 1, makeShape);
	EXPECT_TRUE (registry->findByName ("Compression Engine", "zlib compressor"));
	EXPECT_FALSE (registry->findByName ("compression engine", "Zlib Compressor"));
	EXPECT_FALSE (registry->findByName ("Compression Engine", "zlib"));
}

TEST_F (FComponentRegistryTest, EqualClassesAreBothKeptAndTheFirstIsFound)
{
	const FUID first (1, 1, 1, 1), second (2, 2, 2, 2);
	registry->registerClass (kTestCategory, "Same", 1, makeShape, first);
	registry->registerClass (kTestCategory, "Same", 7, makeShape, second);
	EXPECT_EQ (registry->countInCategory (kTestCategory), 2);
	EXPECT_EQ (registry->findByName (kTestCategory, "same")->getClassId (), first);
	EXPECT_EQ (registry->findById (second)->getCardinality (), 7);
	EXPECT_STREQ (registry->getNameById (second), "Same");
}

TEST_F (FComponentRegistryTest, CreatesByNameIdPositionAndClass)
{
	const FUID id (0x11111111, 2, 3, 4);
	registry->registerClass (kTestCategory, "Shape", 1, makeShape, id);
	registry->registerClass (kTestCategory, "Empty", 1, makeNothing);

	created = 0;
	for (FUnknown* object : {registry->createInstance (nullptr, kTestCategory, "SHAPE"),
	                         registry->createInstanceById (nullptr, id), registry->createInstanceAt (nullptr, kTestCategory, 1),
	                         registry->newInstanceById (id, false)})
	{
		ASSERT_TRUE (object);
		object->release ();
	}
	EXPECT_EQ (created, 4);
	EXPECT_EQ (registry->createInstance (nullptr, kTestCategory, "Empty"), nullptr);
	EXPECT_EQ (registry->createInstanceById (nullptr, FUID (9, 9, 9, 9)), nullptr);

	// The typed forms keep only objects of the class or its descendants.
	IPtr<FObject> shape = IPtr<FObject>::adopt (registry->createInstanceByIdAs ("CmObject", nullptr, id));
	ASSERT_TRUE (shape);
	EXPECT_TRUE (shape->isA ("Shape"));
	EXPECT_EQ (registry->createInstanceAs ("Circle", nullptr, kTestCategory, "Shape"), nullptr);
	EXPECT_EQ (created, 6);
}

TEST_F (FComponentRegistryTest, FindsTheDescriptionOfAnObjectOrOfItsBase)
{
	registry->registerClass (kTestCategory, "Shape", 1, makeShape);
	auto circle = IPtr<Circle>::adopt (new Circle);
	FComponentDescription* description = registry->findForObject (circle.get (), kTestCategory);
	ASSERT_TRUE (description);
	EXPECT_EQ (ConstString (description->getName ()), ConstString (u"Shape"));

	registry->registerClass (kTestCategory, "Circle", 1, makeShape);
	EXPECT_EQ (ConstString (registry->findForObject (circle.get (), kTestCategory)->getName ()),
	           ConstString (u"Circle"));
	created = 0;
	FUnknown* made = registry->createForObject (circle.get (), kTestCategory);
	ASSERT_TRUE (made);
	made->release ();
	EXPECT_EQ (created, 1);
	EXPECT_EQ (registry->findForObject (circle.get (), "Nothing"), nullptr);
}

TEST_F (FComponentRegistryTest, AvailabilityLivesInTheSettings)
{
	FDefaultPool& settings = FDefaultPool::instance ();
	settings.setInt (kTestGroup, "Off", 0);
	registry->registerClass (kTestCategory, "Off", 1, makeShape);
	registry->registerClass (kTestCategory, "On", 1, makeShape);
	registry->registerClass (kTestCategory, "Empty", 1, makeNothing);
	FComponentDescription* off = registry->findByName (kTestCategory, "Off");
	FComponentDescription* empty = registry->findByName (kTestCategory, "Empty");
	EXPECT_FALSE (off->isActive ());
	EXPECT_TRUE (registry->findByName (kTestCategory, "On")->isActive ()); // a missing key means available

	// A create function that makes nothing leaves the flag; making an
	// instance switches the class on.
	empty->setActive (false);
	EXPECT_EQ (empty->createInstance (nullptr), nullptr);
	EXPECT_FALSE (empty->isActive ());
	FUnknown* object = off->createInstance (nullptr);
	ASSERT_TRUE (object);
	object->release ();
	EXPECT_TRUE (off->isActive ());

	registry->saveAvailability (kTestCategory);
	int32 value = -1;
	EXPECT_EQ (settings.getInt (kTestGroup, "Off", &value), kResultOk);
	EXPECT_EQ (value, 1);
	EXPECT_EQ (settings.getInt (kTestGroup, "Empty", &value), kResultOk);
	EXPECT_EQ (value, 0);
}

TEST_F (FComponentRegistryTest, RuntimeNumbersAreHandedOutOnce)
{
	registry->registerClass (kTestCategory, "A", 1, makeShape);
	registry->registerClass (kTestCategory, "B", 1, makeShape);
	FComponentDescription* a = registry->getDescriptionAt (kTestCategory, 0);
	FComponentDescription* b = registry->getDescriptionAt (kTestCategory, 1);
	EXPECT_EQ (a->peekRuntimeNumber (), -1);
	EXPECT_EQ (registry->findByRuntimeNumber (kTestCategory, 1000000), nullptr);
	const int32 first = b->getRuntimeNumber ();
	EXPECT_GE (first, 1);
	EXPECT_EQ (a->getRuntimeNumber (), first + 1);
	EXPECT_EQ (b->getRuntimeNumber (), first);
	EXPECT_EQ (registry->findByRuntimeNumber (kTestCategory, first + 1), a);
	auto copy = IPtr<FComponentDescription>::adopt (a->clone ());
	EXPECT_EQ (copy->getRuntimeNumber (), first + 1);
}

TEST_F (FComponentRegistryTest, RemovingAndAddingTellsDependentsAndTheApplication)
{
	auto handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	std::vector<std::string> log;
	auto dependent = IPtr<uhtest::Recorder>::adopt (new uhtest::Recorder ("registry", log));
	registry->addDependent (dependent.get ());

	static std::vector<std::string> added;
	added.clear ();
	ApplicationHooks hooks{};
	hooks.componentAdded = [] (CmObject* description) {
		added.push_back (static_cast<FComponentDescription*> (description)->getCategory ());
	};
	setApplicationHooks (&hooks);
	const FUID id (5, 6, 7, 8);
	registry->registerClass (kTestCategory, "A", 1, makeShape, id);
	setApplicationHooks (nullptr);
	EXPECT_EQ (added, (std::vector<std::string>{kTestCategory}));

	handler->flushDeferred (nullptr);
	EXPECT_EQ (log, (std::vector<std::string>{"registry:1"}));
	registry->removeById (id);
	EXPECT_EQ (registry->countInCategory (kTestCategory), 0);
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log.size (), 2u);
	registry->removeById (id); // absent: nothing
	handler->flushDeferred (nullptr);
	EXPECT_EQ (log.size (), 2u);
	registry->removeDependent (dependent.get ());
}

TEST_F (FComponentRegistryTest, ComponentFactoryFace)
{
	const FUID id (0xAABBCCDD, 1, 2, 3);
	registry->registerClass (kTestCategory, "Shape", 1, makeShape, id);
	IComponentFactory* factory = nullptr;
	ASSERT_EQ (registry->queryInterface (IComponentFactory::iid, reinterpret_cast<void**> (&factory)), kResultOk);
	EXPECT_EQ (factory->countClasses (kTestCategory), 1);
	EXPECT_STREQ (factory->getClassName (kTestCategory, 0), "Shape");
	EXPECT_EQ (factory->getClassName (kTestCategory, 1), nullptr);

	char text[FUID::kStringSize];
	id.toString (text);
	const std::string full (text);
	FUnknown* object = factory->createClassInstance ("UID", full.c_str ());
	ASSERT_TRUE (object);
	factory->releaseInstance (object); // held by no module: simply released
	for (const std::string& bad : {full.substr (0, 31), full + "0", full.substr (0, 31) + "G"})
		EXPECT_EQ (factory->createClassInstance ("UID", bad.c_str ()), nullptr) << bad;
	object = factory->createClassInstance (kTestCategory, "shape");
	ASSERT_TRUE (object);
	object->release ();
	factory->release ();

	// Code that knows only the class registry gets the process's registry.
	FUnknown* face = ClassFactory::instance ()->createInstance (IComponentFactory::iid);
	ASSERT_TRUE (face);
	EXPECT_EQ (face, static_cast<IComponentFactory*> (FComponentRegistry::instance ()));
	face->release ();
	EXPECT_EQ (FComponentRegistry::instance ()->addRef (), 1u);
}

// ---- compiled-in classes and view components ----

struct CallbackState
{
	int32 made = 0;
	FUnknown* lastContext = nullptr;
};

FUnknown* makeFromCallback (void* userData, FUnknown* context, int64)
{
	auto* state = static_cast<CallbackState*> (userData);
	state->made++;
	state->lastContext = context;
	return static_cast<FObject*> (new Shape);
}

TEST_F (FComponentRegistryTest, CompiledInClassesComeWrapped)
{
	CallbackState state;
	const FUID id (0xC0C0C0C0, 1, 1, 1);
	ASSERT_TRUE (registry->registerCompiledInClass (1, "Built In", kTestCategory, id, makeFromCallback, &state));
	FComponentDescription* description = registry->findById (id);
	ASSERT_TRUE (FCast<FCompiledInComponentDescription> (description));
	description->setActive (false);

	auto context = IPtr<Shape>::adopt (new Shape);
	FUnknown* wrapped = registry->createInstanceById (context.get (), id);
	ASSERT_TRUE (wrapped);
	EXPECT_EQ (state.lastContext, context.get ());
	auto* wrapper = FCast<CmDelegatingUnknown> (static_cast<FObject*> (wrapped));
	ASSERT_TRUE (wrapper);
	EXPECT_TRUE (static_cast<FObject*> (wrapper->getDelegate ())->isA ("Shape"));
	EXPECT_FALSE (description->isActive ()); // not touched
	wrapped->release (); // the wrapper and its object go (no leak)

	FUnknown* bare = registry->newInstanceById (id, false);
	ASSERT_TRUE (bare);
	EXPECT_TRUE (static_cast<FObject*> (bare)->isA ("Shape"));
	bare->release ();
	FUnknown* delegating = registry->newInstanceById (id, true);
	ASSERT_TRUE (FCast<CmDelegatingUnknown> (static_cast<FObject*> (delegating)));
	EXPECT_EQ (delegating->release (), 0u); // one reference, the caller's
	EXPECT_EQ (state.made, 3);
	EXPECT_FALSE (registry->setModuleResident (id, true)); // no module
}

CmObject* makeShapeView (CmObject*, void* data)
{
	static_cast<std::vector<std::string>*> (data)->push_back ("shape view");
	return new Shape;
}

CmObject* makeCircleView (CmObject*, void* data)
{
	static_cast<std::vector<std::string>*> (data)->push_back ("circle view");
	return new Shape;
}

CmObject* makeSecondShapeView (CmObject*, void* data)
{
	static_cast<std::vector<std::string>*> (data)->push_back ("second shape view");
	return new Shape;
}

TEST_F (FComponentRegistryTest, ViewComponentsPreferTheExactClass)
{
	std::vector<std::string> made;
	auto circle = IPtr<Circle>::adopt (new Circle);
	auto shape = IPtr<Shape>::adopt (new Shape);
	registry->registerView ("Shape", "Inspector View", makeShapeView);
	registry->registerView ("Shape", "Inspector View", makeSecondShapeView);
	EXPECT_EQ (registry->countViews (circle.get (), "Inspector View"), 2);
	EXPECT_EQ (registry->countViews (circle.get (), "Setup"), 0);

	auto release = [] (CmObject* view) {
		ASSERT_TRUE (view);
		view->release ();
	};
	release (registry->createView (circle.get (), &made, "Inspector View")); // the base class's, the first
	registry->registerView ("Circle", "Inspector View", makeCircleView);
	release (registry->createView (circle.get (), &made, "Inspector View"));
	release (registry->createView (shape.get (), &made, "Inspector View"));
	EXPECT_EQ (registry->createView (shape.get (), &made, "Setup"), nullptr);
	EXPECT_EQ (made, (std::vector<std::string>{"shape view", "circle view", "shape view"}));

	EXPECT_TRUE (registry->hasView ("Circle", "Inspector View"));
	EXPECT_FALSE (registry->hasView ("circle", "Inspector View"));
	EXPECT_TRUE (registry->unregisterView ("Shape", "Inspector View"));
	release (registry->createView (shape.get (), &made, "Inspector View"));
	EXPECT_EQ (made.back (), "second shape view");
	EXPECT_FALSE (registry->unregisterView ("Shape", "Setup"));

	registry->unloadAll ();
	EXPECT_FALSE (registry->hasView ("Circle", "Inspector View"));
}

} // namespace
