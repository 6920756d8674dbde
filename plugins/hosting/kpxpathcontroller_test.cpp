/*
 * Runs the path controller once without a service and once against one on the test's stack. A
 * press is imitated by setValueAndNotify (1) on one of the controller's values, which leads
 * through updateFrom to the service. The service's state is then compared with what the values
 * show. The service must outlive the controller, which keeps a plain pointer to it.
 */
#include "plugins/hosting/kpxpathcontroller.h"

#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fnpath.h"
#include "ui/app/uitestsupport.h"
#include "values/ustringvalue.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

/** The older generation's service as a stand-in: two folders, a shared
 * folder once one is set, a reset that answers as told. */
struct StandInLegacyService : IKpxLegacyPluginService
{
	std::atomic<uint32> count {1};
	IPtr<CmArray> paths = adoptPtr (new CmArray);
	IPtr<FNPath> shared;
	// What resetPaths answers: nonzero refuses and keeps the folders.
	int32 resetAnswer = 0;
	// Refused calls count too, so a refusal can be told from a call that never came.
	int32 resets = 0;

	StandInLegacyService ()
	{
		paths->ownership = CmContainer::kOwns;
		paths->add (new FNPath (u"/opt/kpx2/first", FPath::kFolder));
		paths->add (new FNPath (u"/opt/kpx2/second", FPath::kFolder));
	}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IKpxLegacyPluginService::iid.equals (iid) || FUnknown::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IKpxLegacyPluginService*> (this);
			return kResultOk;
		}
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef () override { return ++count; }
	uint32 release () override { return --count; } // lives on the test's stack
	CmContainer* getPathList () override { return paths.get (); }
	int32 resetPaths () override
	{
		resets++;
		if (resetAnswer != 0)
			return resetAnswer;
		// A new array, not the old one refilled: the pointer comparison at the end of the test
		// would notice a controller still holding the old one.
		paths = adoptPtr (new CmArray);
		paths->ownership = CmContainer::kOwns;
		paths->add (new FNPath (u"/opt/kpx2/default", FPath::kFolder));
		return 0;
	}
	int32 getSharedPath (FPath& out) override
	{
		if (!shared)
			return 1;
		out = *shared;
		return 0;
	}
	void setSharedPath (const FPath& path) override
	{
		shared = adoptPtr (new FNPath (FPath::kFolder));
		static_cast<FPath&> (*shared) = path;
	}
};

// Counts the entries of the shown list, not those of the container behind it. The answer -1 tells
// a missing list value from an empty list.
int32 shownFolders (KpxPathController& controller)
{
	auto* list = FCast<UStringListValue> (controller.findValue ("pathList"));
	return list ? list->count () : -1;
}

} // namespace

TEST (KpxPathController, WithoutTheOlderServiceThereIsNothingToEdit)
{
	uitest::HeadlessScope scope;
	// Given no service, the controller asks the service manager, which finds none here.
	auto controller = adoptPtr (new KpxPathController);
	EXPECT_FALSE (controller->hasService ());
	EXPECT_EQ (controller->findValue ("assignSharedPath"), nullptr);
	EXPECT_EQ (controller->getPathList (), nullptr);
}

TEST (KpxPathController, SharedFolderAndResetGoThroughTheService)
{
	uitest::HeadlessScope scope;
	StandInLegacyService service;
	auto controller = adoptPtr (new KpxPathController (&service));
	ASSERT_TRUE (controller->hasService ());
	EXPECT_EQ (shownFolders (*controller), 2);
	auto* sharedText = FCast<UStringValue> (controller->findValue ("sharedPathString"));
	ASSERT_NE (sharedText, nullptr);
	String text;
	sharedText->toString (text);
	EXPECT_EQ (text.length (), 0); // none shared yet

	// The selected folder becomes the shared one and is shown.
	controller->findValue ("pathList")->setValue (1);
	// The selection is set quietly, but the press has to notify, since updateFrom acts on the
	// message.
	controller->findValue ("assignSharedPath")->setValueAndNotify (1);
	ASSERT_TRUE (service.shared);
	// Compared as paths, not as pointers, because the service stores a copy of the selected
	// folder.
	EXPECT_TRUE (service.shared->isEqual (static_cast<FNPath*> (service.paths->at (1))));
	sharedText->toString (text);
	EXPECT_NE (text.find (0, "second"), -1);

	// A refused reset leaves the list; an accepted one shows the new folders.
	service.resetAnswer = 5;
	controller->findValue ("resetPaths")->setValueAndNotify (1);
	EXPECT_EQ (service.resets, 1);
	EXPECT_EQ (shownFolders (*controller), 2);
	service.resetAnswer = 0;
	controller->findValue ("resetPaths")->setValueAndNotify (1);
	EXPECT_EQ (shownFolders (*controller), 1);
	EXPECT_EQ (controller->getPathList (), service.paths.get ());
	// Lets the controller go while the service still exists. sharedText belongs to the
	// controller's values and must not be used after this.
	controller = nullptr;
}
