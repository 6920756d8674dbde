// The class records of the project model: every class an archive may name is
// made by name with its parent and the version the archive writes, abstract
// classes are not made, older names read as their classes, and the open
// project answers its class ID.
#include "core/classfactory.h"
#include "model/root/iproject.h"
#include "model/root/mproject.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

// Looks up each row of a table in the class factory by name, compares parent and version, then
// tries to make an object.
TEST (ModelRegistrations, EveryClassHasItsRecord)
{
	const struct
	{
		const char* name;
		const char* parent;
		int16 version;
		// False expects a record that is found but makes no object, as for MEvent.
		bool creatable;
	} records[] = {
	    {"MEvent", "CmIDLink", 1, false},          {"MDataNode", "CmObject", 0, true},
	    {"MEventList", "CmIDLinkedList", 0, true}, {"MListNode", "MDataNode", 0, true},
	    {"MPartEvent", "MEvent", 1, false},        {"MPartNode", "MListNode", 0, true},
	    {"MGroupEvent", "MPartEvent", 0, true},    {"MTrackEvent", "MEvent", 2, true},
	    {"MTrack", "CmObject", 2, true},           {"MTrackList", "MListNode", 0, true},
	    {"MRoot", "MGroupEvent", 5, true},         {"MFolderTrack", "MTrackEvent", 0, true},
	    {"MVirtualGroup", "MDataNode", 0, true},   {"MVirtualGroupEvent", "MEvent", 0, true},
	    {"PEvent", "CmIDLink", 0, true},          {"MEventController", "FController", 0, true},
	    {"MEventInfoController", "MEventController", 0, true},
	};
	ClassFactory* factory = ClassFactory::instance ();
	for (const auto& r : records)
	{
		const MetaClass* record = factory->findByName (r.name);
		// The two asserts end the test at a null pointer, which the checks after them would
		// dereference.
		ASSERT_NE (record, nullptr) << r.name;
		ASSERT_NE (record->getParent (), nullptr) << r.name;
		EXPECT_STREQ (record->getParent ()->getClassName (), r.parent) << r.name;
		EXPECT_EQ (record->getVersion (), r.version) << r.name;
		IPtr<FObject> made = IPtr<FObject>::adopt (factory->createObject (r.name));
		// For MEvent both sides are false and the row passes; a null object for MTrack would give
		// false against true.
		EXPECT_EQ (made != nullptr, r.creatable) << r.name;
		if (made)
		{
			EXPECT_STREQ (made->getClassName (), r.name);
		}
	}
	IPtr<FObject> older = IPtr<FObject>::adopt (factory->createObject ("Root of Engine"));
	ASSERT_TRUE (older) << "older archives name the root so";
	EXPECT_STREQ (older->getClassName (), "MRoot");
}

TEST (ModelRegistrations, TheOpenProjectIsMadeByItsClassId)
{
	uitest::HeadlessScope scope;
	const char id[16] = {'\x3D', '\x7C', '\x28', '\x13', '\x8A', '\xBF', '\x4A', '\xAE',
	                     '\xA2', '\x3A', '\x11', '\xBF', '\x37', '\x21', '\x4C', '\x36'};
	// The class's create function asks MProject::instance () on each call, so the same ID gives
	// null here and the project once one is installed.
	MProject* saved = MProject::install (nullptr);
	EXPECT_EQ (ClassFactory::instance ()->createInstance (id), nullptr) << "no open project";
	auto project = IPtr<MProject>::adopt (new MProject);
	MProject::install (project.get ());
	// The reference counted here comes from the project's queryInterface, so it is released below
	// apart from the one the smart pointer holds.
	FUnknown* made = ClassFactory::instance ()->createInstance (id);
	ASSERT_NE (made, nullptr);
	IProjectInformation* info = nullptr;
	// Success adds a further reference, which info gives back on its own.
	EXPECT_EQ (made->queryInterface (IProjectInformation::iid, reinterpret_cast<void**> (&info)), kResultOk);
	if (info)
		info->release ();
	made->release ();
	// Put back while the test's project still lives; its destructor clears the process-wide place
	// only when it holds that very project, so the saved one stays.
	MProject::install (saved);
}
