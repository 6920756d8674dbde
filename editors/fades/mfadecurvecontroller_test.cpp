// The crossfade editor's curve controllers: presets and kinds, a linked pair
// handing the owner one "SetCurves" with the mirror image, nothing sent for
// an edit that ends where it began, and equal power on and off.
#include "editors/fades/mfadecurvecontroller.h"

#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The crossfade controller's part: takes every curve message (answer 1). */
class CurveOwner : public CmObject
{
public:
	// The ids are kept in order of arrival, so a test can check both the last message and that
	// none was added.
	std::vector<std::string> messages;
	IPtr<MInterpolator> in, out;
	int32 handleMessage (FMessage* message) override
	{
		messages.push_back (message->getId ());
		if (message->hasId ("SetCurves"))
		{
			in = IPtr<MInterpolator>::share (FCast<MInterpolator> (message->getCmObject ("InCurve")));
			// Taking a reference keeps the curve alive after the message is gone.
			out = IPtr<MInterpolator>::share (FCast<MInterpolator> (message->getCmObject ("OutCurve")));
		}
		// Only this answer lets the controllers take the sent curves as their new models.
		return 1;
	}
};

// A straight line over 0 to 1 on both axes, falling for a fade-out and rising for a fade-in.
IPtr<MInterpolator> fadeCurve (bool fadeOut)
{
	auto curve = IPtr<MInterpolator>::adopt (new MLinearInterpolator);
	curve->addPoint (MPoint (0, fadeOut ? 1 : 0));
	curve->addPoint (MPoint (1, fadeOut ? 0 : 1));
	curve->recalculate ();
	return curve;
}

struct CurveControllers : ::testing::Test
{
	UpdateHandler* updates = UpdateHandler::instance (); // the working curves tell through it
	// Declared before the controllers and therefore destroyed after them, as they only borrow it.
	CurveOwner owner;
	IPtr<MInterpolator> outModel = fadeCurve (true);
	IPtr<MInterpolator> inModel = fadeCurve (false);
	IPtr<MFadeCurveController> out = IPtr<MFadeCurveController>::adopt (new MFadeCurveController (outModel.get (), &owner, true));
	IPtr<MFadeCurveController> in = IPtr<MFadeCurveController>::adopt (new MFadeCurveController (inModel.get (), &owner, false));
};

} // namespace

TEST_F (CurveControllers, PresetFourKeepsALinearCurveAndTheOthersMakeASpline)
{
	// The index counts from 0, so 3 is "fadePreset4". The fixture's line has two points; the
	// expected third shows that the preset was really applied.
	out->applyPreset (3);
	EXPECT_TRUE (out->getWorkingCurve ()->isA ("MLinearInterpolator"));
	EXPECT_EQ (out->getWorkingCurve ()->getPointCount (), 3);
	out->applyPreset (1);
	EXPECT_TRUE (out->getWorkingCurve ()->isA ("MFramedSpline"));
	EXPECT_EQ (out->getIntValue (MFadeCurveController::kSpline), 1);
	EXPECT_EQ (out->getIntValue (MFadeCurveController::kLinear), 0);
}

TEST_F (CurveControllers, ALinkedEditSendsOneSetCurvesWithTheMirror)
{
	out->setPartner (in.get ());
	in->setPartner (out.get ());
	// This changes only the working curve of the fade-out; the call after it brings in the partner
	// and sends.
	out->applyPreset (2);
	out->applyCurve ();
	ASSERT_FALSE (owner.messages.empty ());
	EXPECT_EQ (owner.messages.back (), "SetCurves");
	ASSERT_TRUE (owner.in && owner.out);
	// Equal counts are required first, because the loop uses one index for both curves.
	ASSERT_EQ (owner.in->getPointCount (), owner.out->getPointCount ());
	for (int32 i = 0; i < owner.in->getPointCount (); i++)
	{
		EXPECT_NEAR (owner.in->getPoint (i).x, owner.out->getPoint (i).x, 1e-9);
		EXPECT_NEAR (owner.in->getPoint (i).y, owner.out->getYMax () + owner.out->getYMin () - owner.out->getPoint (i).y,
		             1e-9);
	}
	// The comparison is by address: the controller keeps the very curve it sent, not another
	// clone.
	EXPECT_EQ (in->getModelCurve (), owner.in.get ()) << "both models follow";
	// Where nothing changed, nothing is sent.
	const size_t sent = owner.messages.size ();
	// The working curve, fitted to the new model's range, now equals that model, so applyCurve
	// returns before it builds a message.
	out->applyCurve ();
	EXPECT_EQ (owner.messages.size (), sent);
}

TEST_F (CurveControllers, EqualPowerMovesItsMiddleAndOffTakesTheChosenKind)
{
	// While this is set, updateFrom does not pass working-curve changes on to the owner.
	in->setApplying (true);
	in->setEqualPower (true);
	EXPECT_TRUE (in->getWorkingCurve ()->isA ("MEqualPowerInterpolator"));
	EXPECT_FALSE (in->isEnabled (MFadeCurveController::kSpline)) << "no kind for an equal-power curve";
	in->applyPreset (1);
	// The second fade-in fraction is 0.25, and 0.25 of the frame from 0 to 100 is 25.
	EXPECT_NEAR (in->getWorkingCurve ()->getPoint (1).x, 25., 1e-9);
	out->setApplying (true);
	out->setEqualPower (true);
	out->applyPreset (1); // a fade-out takes 1 minus the entry of 7 - n: 1 - 0.9
	EXPECT_NEAR (out->getWorkingCurve ()->getPoint (1).x, 10., 1e-9);

	in->setIntValue (MFadeCurveController::kDamped, 1);
	// setEqualPower reads kDamped before kLinear, so damped wins even if the linear switch from
	// the original model is still on. The three equal-power points carry over into the new curve.
	in->setEqualPower (false);
	EXPECT_TRUE (in->getWorkingCurve ()->isA ("MConstrainedSpline"));
	EXPECT_EQ (in->getWorkingCurve ()->getPointCount (), 3);
}
