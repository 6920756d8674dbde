// The fade editor without a skin (its logic): the presets of both kinds,
// the curve kinds, Restore and As Default, one undo step for Apply (none for
// an unchanged curve), one editor per fade kind, and the editor closing when
// its fade goes; Escape closing it as Cancel.
#include "editors/fades/pfadeeditor.h"

#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "components/fdefaults.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct FadeEditorTest : ::testing::Test
{
	UpdateHandler* updates = UpdateHandler::instance (); // dependents are told through it
	uitest::HeadlessScope scope;
	UController controller {1};
	commandtest::Project project;
	IPtr<PAudioClip> clip;
	IPtr<MEditContext> context = project.context (project.trackA);
	MAudioEvent* event = nullptr;
	std::vector<IPtr<PFadeEditor>> editors;

	FadeEditorTest ()
	{
		clearDefaults ();
		project.root->activate (); // changes reach the dependents through the root's updater
		auto memory = adoptPtr (new AudioMemoryStream);
		memory->setSampleRate (48000.f);
		std::vector<int16> frames (48000 * 4, 100);
		memory->write ((int32)frames.size (), frames.data ());
		clip = adoptPtr (new PAudioClip (memory.get ()));
		auto* made = new MAudioEvent (clip.get ());
		made->setStart (1.);
		made->setLength (2. * 48000.);
		made->setOffset (48000.);
		event = project.put (project.trackA, made);
		event->setFadeOutLength (24000.);
		event->setFadeInLength (12000.);
	}
	~FadeEditorTest () override
	{
		for (auto& editor : editors)
			if (!editor->isClosing ())
				editor->requestClose ();
		editors.clear ();
		clearDefaults ();
	}
	static void clearDefaults ()
	{
		FDefaultPool::instance ().removeGroup ("Fade In Settings", 0);
		FDefaultPool::instance ().removeGroup ("Fade Out Settings", 0);
	}
	/** An editor as the program makes one: the window system holds the
	 * creation reference, the test a second. */
	PFadeEditor* open (int32 kind, MAudioEvent* target = nullptr)
	{
		auto* editor = new PFadeEditor (target ? target : event, context.get (), kind);
		editors.push_back (IPtr<PFadeEditor>::share (editor));
		return editor;
	}
	static std::vector<std::pair<double, double>> pointsOf (const MInterpolator& curve)
	{
		std::vector<std::pair<double, double>> points;
		for (int32 i = 0; i < curve.getPointCount (); i++)
			points.emplace_back (curve.getPoint (i).x, curve.getPoint (i).y);
		return points;
	}
	int32 steps () { return project.history ()->countUndoSteps (); }
};

} // namespace

TEST_F (FadeEditorTest, PresetsGiveTheirShapesBetweenTheKindsEndPoints)
{
	const struct
	{
		bool fadeOut;
		int32 preset;
		std::vector<std::pair<double, double>> points;
	} cases[] = {
	    {true, 3, {{0, 100}, {50, 50}, {100, 0}}},
	    {false, 3, {{0, 0}, {50, 50}, {100, 100}}},
	    {true, 1, {{0, 100}, {12.5, 64}, {31.5, 32}, {63.5, 10}, {100, 0}}},
	    {false, 7, {{0, 0}, {35, 5}, {63, 17}, {84.5, 40}, {94.5, 70}, {100, 100}}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.preset);
		MLinearInterpolator curve;
		ASSERT_TRUE (PFadePresets::apply (curve, c.fadeOut, c.preset));
		EXPECT_EQ (pointsOf (curve), c.points);
		EXPECT_EQ (curve.getXMax (), 100.);
		EXPECT_EQ (curve.getYMax (), 100.);
	}
	MLinearInterpolator curve;
	EXPECT_FALSE (PFadePresets::apply (curve, true, 8));
}

TEST_F (FadeEditorTest, KindsPresetsAndRestoreChangeOnlyTheWorkingCurve)
{
	PFadeEditor* editor = open (PFadeEditor::kFadeOut);
	EXPECT_EQ (editor->getTitle (), String (u"Fade Out: "));
	ASSERT_NE (editor->getWorkingCurve (), nullptr);
	EXPECT_EQ (editor->getWorkingCurve ()->getXMax (), 100.) << "the grid of the editor";
	EXPECT_NEAR (editor->getLengthValue ()->getSeconds (), 0.5, 1e-9);
	const auto original = pointsOf (*editor->getWorkingCurve ());
	MInterpolator* eventCurve = event->getFadeOutCurve ();
	const auto eventPoints = pointsOf (*eventCurve);

	// The kind switches: each kind a class of its own; switching again to
	// the same kind keeps the very curve.
	editor->setCurveKind (PFadeEditorController::kDamped);
	EXPECT_TRUE (editor->getWorkingCurve ()->isA ("MConstrainedSpline"));
	EXPECT_EQ (pointsOf (*editor->getWorkingCurve ()), original);
	editor->setCurveKind (PFadeEditorController::kLinear);
	MInterpolator* linear = editor->getWorkingCurve ();
	editor->setCurveKind (PFadeEditorController::kLinear);
	EXPECT_EQ (editor->getWorkingCurve (), linear);
	EXPECT_EQ (editor->getEditorController ()->getIntValue (PFadeEditorController::kCurveLinear), 1);
	EXPECT_EQ (editor->getEditorController ()->getIntValue (PFadeEditorController::kCurveSpline), 0);

	// Preset 4 keeps a linear curve linear, one inner point at (50, 50);
	// every other preset makes a spline first.
	editor->applyPreset (3);
	EXPECT_TRUE (editor->getWorkingCurve ()->isA ("MLinearInterpolator"));
	EXPECT_EQ (pointsOf (*editor->getWorkingCurve ()), (std::vector<std::pair<double, double>> {{0, 100}, {50, 50}, {100, 0}}));
	editor->applyPreset (0);
	EXPECT_TRUE (editor->getWorkingCurve ()->isA ("MFramedSpline"));
	EXPECT_EQ (editor->getWorkingCurve ()->getPointCount (), 6);

	editor->restore ();
	EXPECT_EQ (pointsOf (*editor->getWorkingCurve ()), original) << "Restore gives the opened curve back";
	EXPECT_EQ (pointsOf (*event->getFadeOutCurve ()), eventPoints) << "the event's curve stays until applied";
	EXPECT_EQ (steps (), 0);

	// A fade of equal power has no kind switch; a preset makes it a spline
	// first, even preset 4.
	auto* power = new MEqualPowerInterpolator;
	for (const auto& [x, y] : {std::pair {0., 0.}, {0.5, 0.5}, {1., 1.}})
		power->addPoint (MPoint (x, y));
	event->getFadeIn ()->setCurve (power);
	PFadeEditor* powered = open (PFadeEditor::kFadeIn);
	EXPECT_EQ (powered->getCurveKind (), PFadeEditorController::kOtherKind);
	powered->applyPreset (3);
	EXPECT_TRUE (powered->getWorkingCurve ()->isA ("MFramedSpline"));
}

TEST_F (FadeEditorTest, ApplyIsOneStepAndAnUnchangedCurveNone)
{
	PFadeEditor* editor = open (PFadeEditor::kFadeIn);
	const commandtest::Bytes before = project.bytes ();
	EXPECT_FALSE (editor->apply ()) << "nothing changed";
	EXPECT_EQ (steps (), 0);

	editor->applyPreset (4);
	editor->getLengthValue ()->setSeconds (false, 0.4);
	ASSERT_TRUE (editor->apply ());
	EXPECT_EQ (steps (), 1) << "curve and length in one step";
	EXPECT_NEAR (context->toGlobalLength (event, event->getFadeInLength ()), 0.4, 1e-9);
	MInterpolator* applied = event->getFadeInCurve ();
	ASSERT_NE (applied, nullptr);
	EXPECT_EQ (applied->getPointCount (), 7);
	EXPECT_NEAR (applied->getValue (applied->getXMin () + 0.5 * (applied->getXMax () - applied->getXMin ())),
	             applied->getYMin () + 0.5 * (applied->getYMax () - applied->getYMin ()), 1e-6);
	const commandtest::Bytes after = project.bytes ();
	EXPECT_FALSE (editor->apply ()) << "applied already";
	ASSERT_TRUE (project.history ()->undo ());
	EXPECT_EQ (project.bytes (), before);
	ASSERT_TRUE (project.history ()->redo ());
	EXPECT_EQ (project.bytes (), after);
}

TEST_F (FadeEditorTest, AsDefaultStoresTheCurveAndLengthOfItsKind)
{
	PFadeEditor* editor = open (PFadeEditor::kFadeOut);
	editor->applyPreset (6);
	editor->storeAsDefault ();
	IPtr<MInterpolator> stored = IPtr<MInterpolator>::adopt (MFadeOut::getDefaultCurve ());
	ASSERT_NE (stored, nullptr);
	EXPECT_EQ (stored->getPointCount (), 5);
	EXPECT_NEAR (MFadeOut::getDefaultLength (), 0.5, 1e-9);
	EXPECT_EQ (MFadeIn::getDefaultLength (), 0.) << "the other kind keeps its own";
}

TEST_F (FadeEditorTest, OneEditorPerKindAndItClosesWithItsFade)
{
	PFadeEditor* first = open (PFadeEditor::kFadeOut);
	PFadeEditor* fadeIn = open (PFadeEditor::kFadeIn);
	PFadeEditor* second = open (PFadeEditor::kFadeOut);
	EXPECT_TRUE (first->isClosing () || !first->getEvent () || first->getPlatformWindow () == nullptr);
	EXPECT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeOut), std::vector<PFadeEditor*> {second});
	EXPECT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeIn), std::vector<PFadeEditor*> {fadeIn});

	// Retargeting to another event follows its curve and length.
	auto* other = project.put (project.trackA, new MAudioEvent (clip.get ()));
	other->setStart (5.);
	other->setLength (48000.);
	other->setFadeOutLength (4800.);
	second->retarget (other, context.get ());
	EXPECT_EQ (second->getEvent (), other);
	EXPECT_NEAR (second->getLengthValue ()->getSeconds (), 0.1, 1e-9);

	// The fade-in going to length 0 closes its editor.
	event->setFadeInLength (0.);
	context->getDataNode ()->markChanged (0x3);
	context->getDataNode ()->notifyChanged ();
	project.root->applyPendingUpdates ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_TRUE (PFadeEditor::openEditors (PFadeEditor::kFadeIn).empty ());
	EXPECT_EQ (PFadeEditor::openEditors (PFadeEditor::kFadeOut), std::vector<PFadeEditor*> {second});
}

// Escape is Cancel, as in every dialog of the desktop: the editor closes and
// the event keeps its curve (no step); Shift+Escape is left to the views.
TEST_F (FadeEditorTest, EscapeClosesWithoutApplying)
{
	PFadeEditor* editor = open (PFadeEditor::kFadeOut);
	editor->open ();
	ASSERT_TRUE (editor->hasPlatformWindow ());
	const commandtest::Bytes before = project.bytes ();
	editor->applyPreset (2);
	UKeyCode key;
	key.virtualKey = kVKeyEscape;
	key.modifiers = kShiftModifier;
	editor->onKeyDown (key);
	scope.platform ().runTicks (2);
	EXPECT_TRUE (editor->hasPlatformWindow ()) << "Shift+Escape";
	key.modifiers = 0;
	EXPECT_TRUE (editor->onKeyDown (key));
	scope.platform ().runTicks (2); // the close is posted
	EXPECT_FALSE (editor->hasPlatformWindow ());
	EXPECT_EQ (project.bytes (), before);
	EXPECT_EQ (steps (), 0);
}
