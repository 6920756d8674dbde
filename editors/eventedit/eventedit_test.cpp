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
#include "ui/controls/ucheckbox.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"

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

// A dialog scheme whose check boxes are crossed boxes, a kind the dialogs
// would never make on their own.
class CrossingScheme : public UScheme
{
public:
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override
	{
		if (kind == 2)
			return new UCrossBox (rect, value, text ? text : u"");
		return UScheme::createControl (kind, rect, style, value, text);
	}
};

// Every check box below the view, at any depth.
void collectCheckBoxes (UView* view, std::vector<UCheckBoxBase*>& out)
{
	for (UView* child : view->getChildren ())
	{
		if (auto* box = FCast<UCheckBoxBase> (child))
			out.push_back (box);
		collectCheckBoxes (child, out);
	}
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

// The dialogs' check boxes are the dialog scheme's, the kind every check box
// of the skin is (the skin's picture in the program), titled in words; Space
// toggles the focused one as anywhere else.
TEST (EditDialogs, CheckBoxesAreTheDialogSchemesKind)
{
	EditDialogScope scope;
	UScheme* saved = UScheme::getDialog ();
	if (saved)
		saved->addRef ();
	auto crossing = adoptPtr (new CrossingScheme);
	UScheme::setDialog (crossing.get ());

	std::vector<std::string> kinds;
	std::vector<std::string> titles;
	int32 timer = 0;
	auto inspectOnce = [&] {
		timer = scope.platform ().addTimer (20, [&] {
			scope.platform ().removeTimer (timer);
			UDesktop* desktop = UDesktop::instance ();
			UWindow* dialog = desktop ? desktop->findWindowByType (2) : nullptr;
			ASSERT_NE (dialog, nullptr) << "the dialog is open";
			std::vector<UCheckBoxBase*> boxes;
			collectCheckBoxes (dialog, boxes);
			for (UCheckBoxBase* box : boxes)
			{
				kinds.push_back (box->isTypeOf ("UCrossBox", false) ? "scheme" : "own");
				titles.push_back (String (box->getName ()).text8 ());
				const URect& frame = box->getFrame ();
				const int32 room = box->getParent () ? box->getParent ()->getWidth () : 0;
				EXPECT_TRUE (frame.left >= 0 && frame.right <= room) << titles.back () << ": inside its frame, unclipped";
			}
		});
	};

	inspectOnce ();
	scope.postKeyPresses ({0xFF0D});
	int32 count = 4;
	bool shared = true;
	EXPECT_TRUE (runRepeatEventsDialog (count, shared));
	EXPECT_EQ (kinds, (std::vector<std::string> {"scheme"}));
	EXPECT_EQ (titles, (std::vector<std::string> {"Shared Copies"}));
	EXPECT_TRUE (shared) << "the scheme's box carries the value";

	kinds.clear ();
	titles.clear ();
	inspectOnce ();
	scope.postKeyPresses ({' ', 0xFF0D});
	int32 bits = 0x5;
	EXPECT_TRUE (runLockAttributesDialog (bits));
	EXPECT_EQ (kinds, (std::vector<std::string> {"scheme", "scheme", "scheme"}));
	EXPECT_EQ (titles, (std::vector<std::string> {"Position Locked", "Size Locked", "Others Locked"}));
	EXPECT_EQ (bits, 0x4) << "Space toggled the focused first box off";

	UScheme::setDialog (saved);
	if (saved)
		saved->release ();
}
