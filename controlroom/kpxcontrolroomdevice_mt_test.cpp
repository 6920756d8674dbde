// The control room changes on the main thread while the test driver's
// device thread runs the graph: dims, talkback, listening and the reference
// level move, the control room is disabled and enabled (its channel goes and
// comes inside graph edits) and its attribute form is read back, and the
// audio thread allocates nothing meanwhile.
#include "controlroom/testsupport/controlroomrig.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/allocationtrap.h"

#include "core/fthread.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

using namespace ControlRoomTest;

TEST (ControlRoomConcurrency, ChangesBesideARunningDriver)
{
	ControlRoomRig r;
	TestDeviceDriver& driver = r.rig.driver;
	FAttributes stored;
	r.device->storeAttributes (stored);
	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	while (driver.countBlocks () < 1)
		FThread::sleep (1);
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	for (int32 round = 0; round < 24; round++)
	{
		if (KpxControlRoomChannel* room = r.room ())
		{
			room->getEnableAlertDimValue ().setValueAndNotify (round & 1);
			room->getInputMergerSelectedValue ().setValueAndNotify ((round >> 1) & 1);
			room->getApplyRefVolumeValue ().setValueAndNotify ((round >> 2) & 1);
			room->getVolumeMergerValue ().setGain (round & 1 ? 0.5f : 1.f);
		}
		r.device->getTalkbackValue ().setValueAndNotify ((round >> 1) & 1);
		r.group->getListenValue ().setValueAndNotify (round & 1);
		if (round % 6 == 3)
			r.device->setEnabled (false);
		if (round % 6 == 4)
			r.device->setEnabled (true);
		if (round % 8 == 7)
			r.device->loadAttributes (stored);
		r.rig.mixer->idle ();
		r.rig.root->resumeAllPending ();
		FThread::sleep (1);
	}
	const int64 before = driver.countBlocks ();
	while (driver.countBlocks () < before + 4)
		FThread::sleep (1);
	driver.stop ();
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	r.rig.root->resumeAllPending ();
	EXPECT_EQ (r.rig.root->getPendingEnds (), 0);
	EXPECT_NE (r.room (), nullptr);
}
