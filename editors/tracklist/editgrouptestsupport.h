// Test support of edit groups: an application whose feature "EDIT_GROUPS"
// is on while the scope lives (the edit-group handler answers nothing
// without one), and the folder rows' edit unit registered. Main thread.
#pragma once

#include "core/iptr.h"
#include "editors/tracklist/pfoldertrackview.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

namespace editgrouptest {

struct EditGroupsApplication : UApplication
{
	EditGroupsApplication () : UApplication (1, "Edit Groups") {}
};

/** The application current while the scope lives; setFeature turns edit
 * groups off or on again. */
struct EditGroupsOn
{
	IPtr<EditGroupsApplication> application = adoptPtr (new EditGroupsApplication);
	EditGroupsOn ()
	{
		setFeature (true);
		EXPECT_TRUE (FolderTrackEditUnitFactory::registerComponent ());
	}
	void setFeature (bool on)
	{
		const UFeature features[] = {{"EDIT_GROUPS", on ? 1.f : 0.f}};
		application->setFeatures (features, 1);
	}
};

} // namespace editgrouptest
