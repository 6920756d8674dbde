// The project snapper, the editing switches, the muted-event colour and the
// two edit dialogs run with scripted keys.
#include "editors/eventedit/meditsettings.h"
#include "editors/eventedit/mprojectsnapper.h"
#include "editors/eventedit/pparamdialog.h"

#include "core/classfactory.h"
#include "editors/timeedit/ptimescale.h"
#include "model/data/meditmethods.h"
#include "transport/time/ttime.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ucolor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EditDialogScope : uitest::HeadlessScope
{
	UController controller {1};
};

IPtr<IProjectSnapper> newProjectSnapper ()
{
	ClassFactory* factory = ClassFactory::instance (false);
	FUnknown* made = factory ? factory->createInstance (reinterpret_cast<const char*> (IProjectSnapper::iid.toTUID ()))
	                         : nullptr;
	IProjectSnapper* snapper = nullptr;
	if (made && made->queryInterface (IProjectSnapper::iid, (void**)&snapper) != kResultOk)
		snapper = nullptr;
	if (made)
		made->release ();
	return IPtr<IProjectSnapper>::adopt (snapper);
}

} // namespace

TEST (ProjectSnapper, SnapsToTheGridAndNeverBackWhenForward)
{
	uitest::HeadlessScope scope;
	IPtr<IProjectSnapper> snapper = newProjectSnapper ();
	ASSERT_TRUE (snapper) << "made through the class registry by the interface's ID";
	EXPECT_FALSE (snapper->attach (nullptr)) << "no project window";
	EXPECT_DOUBLE_EQ (snapper->snap (true, 2.3), 2.3) << "without a scale the time stays";

	auto* own = dynamic_cast<MProjectSnapper*> (snapper.get ());
	ASSERT_NE (own, nullptr);
	{
		// Seconds shown, a snap step of one second.
		auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
		scale->getSnapValue ();
		own->attachScale (scale.get ());
	}
	// Mend: the snapper counts its scale, so it outlives the window's reference.
	ASSERT_NE (own->getTimeScale (), nullptr);
	const struct
	{
		bool forward;
		double time, snapped;
	} cases[] = {
	    {true, 2., 2.},    // on a grid position: itself
	    {true, 2.1, 3.},   // just after one: the next
	    {true, 2.6, 3.},   // the nearest is later already
	    {false, 2.1, 2.},  // the nearest, earlier than the time
	    {false, 2.6, 3.},
	    {true, 0., 0.},
	};
	for (const auto& c : cases)
		EXPECT_DOUBLE_EQ (snapper->snap (c.forward, c.time), c.snapped) << c.forward << " " << c.time;
	EXPECT_TRUE (snapper->attach (nullptr)) << "attached: true at once, for any project";
}

TEST (EditSettings, SwitchesStartAsTheyShouldAndReachTheEditCommands)
{
	resetEditingSwitches ();
	EXPECT_TRUE (getLinkEditors ());
	EXPECT_FALSE (getDeleteOverlaps ());
	EXPECT_FALSE (getPartNameToTrack ());
	bindEditingSwitches (); // as the start-up hook does
	setDeleteOverlaps (true);
	setPartNameToTrack (true);
	setLinkEditors (false);
	EXPECT_TRUE (MEditMethods::removesOverlapsSetting ()) << "read through the address";
	EXPECT_TRUE (MEditMethods::partNameToTrack ());
	resetEditingSwitches ();
	EXPECT_FALSE (MEditMethods::removesOverlapsSetting ());
	EXPECT_TRUE (getLinkEditors ());

	uitest::HeadlessScope scope;
	const UColor* muted = getMutedPenColor ();
	ASSERT_NE (muted, nullptr);
	EXPECT_EQ (getMutedPenColor (), muted) << "made once";
}

TEST (EditDialogs, RepeatEventsTakesItsScriptedAnswers)
{
	EditDialogScope scope;
	const struct
	{
		int32 count;
		bool shared;
		std::vector<uint32> keys;
		bool accepted;
		int32 outCount;
		bool outShared;
	} cases[] = {
	    {3, true, {0xFF0D}, true, 3, true},                         // Return keeps what came in
	    {3, false, {0xFF52, 0xFF52, 0xFF0D}, true, 5, false},      // Up steps the count
	    {1, false, {0xFF08, '2', '0', '0', '0', '0', 0xFF0D}, true, 10000, false}, // never past 10000
	    {0, false, {0xFF0D}, true, 1, false},                       // never below 1
	    {7, true, {0xFF1B}, false, 0, false},                       // cancelled: both 0
	};
	for (const auto& c : cases)
	{
		scope.postKeyPresses (c.keys);
		int32 count = c.count;
		bool shared = c.shared;
		EXPECT_EQ (runRepeatEventsDialog (count, shared), c.accepted) << c.count << " " << c.keys.size ();
		EXPECT_EQ (count, c.outCount) << c.count << " " << c.keys.size ();
		EXPECT_EQ (shared, c.outShared) << c.count << " " << c.keys.size ();
	}
}

TEST (EditDialogs, LockEventAttributesTakesItsScriptedAnswers)
{
	EditDialogScope scope;
	const struct
	{
		int32 bits;
		std::vector<uint32> keys;
		bool accepted;
		int32 outBits;
	} cases[] = {
	    {0x5, {0xFF0D}, true, 0x5},       // opens with position and others on
	    {0x5, {' ', 0xFF0D}, true, 0x4},  // the focused first box toggled off
	    {0x0, {' ', 0xFF0D}, true, 0x1},
	    {0x3, {0xFF1B}, false, 0x3},      // cancelled: the bits stay
	};
	for (const auto& c : cases)
	{
		scope.postKeyPresses (c.keys);
		int32 bits = c.bits;
		EXPECT_EQ (runLockAttributesDialog (bits), c.accepted) << c.bits << " " << c.keys.size ();
		EXPECT_EQ (bits, c.outBits) << c.bits << " " << c.keys.size ();
	}
}
