/*
 * Edits go to a working clone of the fade curve. applyCurve fits a further clone to the model's
 * range and offers it to the owner, and the model moves on only when the owner answers 1.
 * replaceWorking is the one place that swaps the working curve, so the dependency, the curve view
 * and the kind switches stay in step with it. Changes come back through updateFrom, either from
 * the working curve or from the tagged values. With a linked partner that has a model, one edit
 * rewrites the partner's working curve too and sends both, while the applying flags hold back
 * nested sends.
 */
#include "editors/fades/mfadecurvecontroller.h"

#include "audio/events/maudioevent.h"

#include "core/fmessage.h"
#include "editors/fades/pfadeeditor.h"
#include "editors/curves/mcurveview.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "values/uvalue.h"

#include <string>

namespace {

/** The equal-power presets: the middle point's place as a fraction of the
 * frame's width, by preset for a fade-in (a fade-out takes 1 minus the
 * entry of 7 - n). */
constexpr double kEqualPowerFractions[PFadePresets::kCount] = {0.0625, 0.25, 0.5, 0.7071067811865476,
                                                               0.7071067811865476, 0.8, 0.9, 0.95};

/** The curve's y mirrored within its frame (only with more than one point). */
void mirrorInFrame (MInterpolator& curve)
{
	if (curve.getPointCount () < 2)
		return;
	// The points are copied out first because removeAllPoints discards them.
	std::vector<MInterpolator::Point> points;
	for (int32 i = 0; i < curve.getPointCount (); i++)
		points.push_back (curve.getPoint (i));
	const double top = curve.getYMax (), bottom = curve.getYMin ();
	curve.removeAllPoints ();
	// Only y changes: in a frame from 0 to 100 a point at y 30 goes to 70, so a falling curve
	// rises over the same x positions.
	for (const auto& p : points)
		curve.addPoint (MPoint (p.x, top + bottom - p.y));
	curve.recalculate ();
}

} // namespace

DEFINE_ABSTRACT_FCLASS (MFadeCurveController, &UValueContainer::metaClass, 0);

MFadeCurveController::MFadeCurveController (MInterpolator* model, CmObject* owner, bool isFadeOut)
: model (IPtr<MInterpolator>::share (model)), fadeOut (isFadeOut), owner (owner)
{
	addBoolValue (this, kSpline, "fadeCurveSpline");
	addBoolValue (this, kDamped, "fadeCurveDamped");
	addBoolValue (this, kLinear, "fadeCurveLienar");
	for (int32 n = 0; n < PFadePresets::kCount; n++)
	{
		// Names count from 1 and tags from kPresetFirst: n = 0 gives "fadePreset1" with tag 3.
		const std::string name = "fadePreset" + std::to_string (n + 1);
		addBoolValue (this, kPresetFirst + n, name.c_str ());
	}
	// This comes after the values are added, because syncKinds looks the kind switches up by tag.
	setModelCurve (model);
}

MFadeCurveController::MFadeCurveController (const MFadeCurveController& other)
: UValueContainer (other), model (other.model), partner (other.partner), fadeOut (other.fadeOut), owner (other.owner),
  curveEditor (other.curveEditor), audioEvent (other.audioEvent)
{
	// The copy shares the model but clones the working curve; replaceWorking also registers the
	// copy as that clone's dependent.
	if (other.working)
		replaceWorking (IPtr<MInterpolator>::adopt (other.working->clone ()).get ());
}

MFadeCurveController::~MFadeCurveController ()
{
	// The curve view may still hold the working curve, so the curve must not keep a pointer to
	// this controller.
	if (working)
		working->removeDependent (this);
	// The back pointer is cleared only while it points here: a copied controller has the same
	// partner, which still points to the original.
	if (partner && partner->partner == this)
		partner->partner = nullptr;
}

void MFadeCurveController::replaceWorking (MInterpolator* next)
{
	// The old curve is let go before the pointer is overwritten; later changes to it no longer
	// reach updateFrom.
	if (working)
		working->removeDependent (this);
	working = IPtr<MInterpolator>::share (next);
	if (working)
		working->addDependent (this);
	// The curve view edits the new working curve.
	if (auto* editor = FCast<PFadeCurveEditor> (curveEditor.get ()); editor && working)
		editor->setModelCurve (working.get ());
	syncKinds ();
}

// Returns the switch tag of the curve's class, or -1 for null and for classes without a switch,
// such as the equal-power curve.
int32 MFadeCurveController::kindOf (const MInterpolator* curve) const
{
	if (!curve)
		return -1;
	if (curve->isA ("MFramedSpline"))
		return kSpline;
	if (curve->isA ("MConstrainedSpline"))
		return kDamped;
	if (curve->isA ("MLinearInterpolator"))
		return kLinear;
	return -1;
}

void MFadeCurveController::syncKinds ()
{
	const int32 kind = kindOf (working.get ());
	for (int32 k = kSpline; k <= kLinear; k++)
		if (UValue* value = findValueByTag (k))
		{
			// Without a kind the switches keep their last values and are only disabled, because
			// setEqualPower (false) reads them to choose the kind to return to.
			if (kind >= 0)
				value->setValue (kind == k ? 1 : 0);
			setEnabled (k, kind >= 0);
		}
	// Adding points is allowed only for the three kinds. An equal-power curve must keep exactly
	// three points for applyPreset and followPartner to move its middle.
	if (curveEditor)
		curveEditor->setCurveFlags (kind >= 0 ? int16 (curveEditor->getCurveFlags () | MCurveView::kAddPoints)
		                                      : int16 (curveEditor->getCurveFlags () & ~MCurveView::kAddPoints));
}

void MFadeCurveController::setModelCurve (MInterpolator* curve)
{
	model = IPtr<MInterpolator>::share (curve);
	// The clone keeps edits away from the model until the owner accepts them. The step curve for a
	// null model only gives the view something to hold, since applyCurve sends nothing without a
	// model.
	IPtr<MInterpolator> copy = curve ? IPtr<MInterpolator>::adopt (curve->clone ())
	                                 : IPtr<MInterpolator>::adopt (new MStepInterpolator);
	replaceWorking (copy.get ());
}

void MFadeCurveController::setAudioEvent (MAudioEvent* event)
{
	audioEvent = IPtr<MAudioEvent>::share (event);
	if (auto* editor = FCast<PFadeCurveEditor> (curveEditor.get ()))
		editor->showFadeOf (event, fadeOut);
}

CmObject* MFadeCurveController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (!node || node->name != "curveView")
		return nullptr;
	setModelCurve (model.get ());
	int32 edges[4];
	node->getRect (edges);
	auto* editor = new PFadeCurveEditor (URect (edges[0], edges[1], edges[2], edges[3]), working.get ());
	editor->setEndPointMode (1);
	// This reference is additional; the creation reference goes to the caller with the returned
	// view.
	curveEditor = IPtr<MCurveEditor>::share (editor);
	editor->showFadeOf (audioEvent.get (), fadeOut);
	// The earlier sync inside setModelCurve ran before this view was stored, so its add-points
	// flag is set here.
	syncKinds ();
	return editor;
}

void MFadeCurveController::setCurveKind (int32 kind)
{
	// Stopping at the same kind also means that a switch set by syncKinds cannot rebuild the curve
	// if it reports back.
	if (!working || kind == kindOf (working.get ()))
		return;
	if (IPtr<MInterpolator> made = IPtr<MInterpolator>::adopt (PFadePresets::curveOfKind (kind, *working)))
		replaceWorking (made.get ());
}

void MFadeCurveController::setEqualPower (bool on)
{
	if (!on)
	{
		// Damped is asked before linear, and spline is the fallback when neither is on.
		const int32 kind = getIntValue (kDamped) >= 1 ? kDamped : getIntValue (kLinear) >= 1 ? kLinear : kSpline;
		if (working && working->isA ("MEqualPowerInterpolator"))
		{
			// The kind takes the equal-power curve's points.
			if (IPtr<MInterpolator> made = IPtr<MInterpolator>::adopt (PFadePresets::curveOfKind (kind, *working)))
				replaceWorking (made.get ());
		}
		else
			setCurveKind (kind);
		return;
	}
	auto power = IPtr<MInterpolator>::adopt (new MEqualPowerInterpolator);
	// The curve gets its own frame of 0 to 100 whatever the model's range is; applyCurve fits the
	// range later. Nothing is sent from here.
	power->xMin = power->yMin = 0;
	power->xMax = power->yMax = 100;
	power->addPoint (MPoint (0, fadeOut ? 100 : 0));
	power->addPoint (MPoint (50, 50));
	power->addPoint (MPoint (100, fadeOut ? 0 : 100));
	power->recalculate ();
	replaceWorking (power.get ());
}

void MFadeCurveController::applyPreset (int32 n)
{
	if (!working || n < 0 || n >= PFadePresets::kCount)
		return;
	if (working->isA ("MEqualPowerInterpolator") && working->getPointCount () == 3)
	{
		// For n = 0 in a frame of 0 to 100 a fade-in puts the middle at x = 6.25 and a fade-out at
		// 1 - 0.95 = 0.05, so x = 5. The y stays as it was.
		const double f = fadeOut ? 1. - kEqualPowerFractions[PFadePresets::kCount - 1 - n] : kEqualPowerFractions[n];
		const MInterpolator::Point middle = working->getPoint (1);
		IPtr<MInterpolator> next = IPtr<MInterpolator>::adopt (working->clone ());
		next->replacePoint (1, MPoint (next->getXMin () + f * (next->getXMax () - next->getXMin ()), middle.y));
		next->recalculate ();
		replaceWorking (next.get ());
		return;
	}
	// Preset 4 is a straight line: a linear curve stays linear for it.
	if (n != 3 || kindOf (working.get ()) < 0)
		setCurveKind (kSpline);
	IPtr<MInterpolator> next = IPtr<MInterpolator>::adopt (working->clone ());
	PFadePresets::apply (*next, fadeOut, n);
	replaceWorking (next.get ());
}

void MFadeCurveController::followPartner (MInterpolator* leader)
{
	if (!leader || !working)
		return;
	if (leader->isA ("MEqualPowerInterpolator"))
	{
		// Both curves need the three-point form; otherwise the follower is left unchanged.
		if (working->isA ("MEqualPowerInterpolator") && working->getPointCount () == 3 && leader->getPointCount () == 3)
		{
			IPtr<MInterpolator> next = IPtr<MInterpolator>::adopt (working->clone ());
			const MInterpolator::Point middle = leader->getPoint (1);
			// The end points are not touched, so the follower keeps its own direction.
			next->replacePoint (1, MPoint (middle.x, middle.y));
			next->recalculate ();
			replaceWorking (next.get ());
		}
		return;
	}
	// Of the same class or not, this curve becomes the leader's shape in
	// the leader's frame, mirrored.
	IPtr<MInterpolator> next = IPtr<MInterpolator>::adopt (leader->clone ());
	mirrorInFrame (*next);
	replaceWorking (next.get ());
}

void MFadeCurveController::applyCurve ()
{
	if (!model || !working || !owner)
		return;
	IPtr<MInterpolator> copy = IPtr<MInterpolator>::adopt (working->clone ());
	// The working frame can differ from the model's, for example after setEqualPower, so the
	// ranges are matched before the comparison.
	copy->setRangeFrom (*model);
	copy->recalculate ();
	if (copy->isEqual (model.get ()))
		return;
	// The flag covers the whole exchange: if the owner's handling changes the working curve,
	// updateFrom must not enter applyCurve again.
	applying = true;
	if (!partner || !partner->model)
	{
		auto message = adoptPtr (new FMessage ("SetCurve"));
		message->setObject ("Curve", copy.get (), false);
		message->setInt ("FadeOut", fadeOut ? 1 : 0);
		// After any other answer the old model stays, so the next applyCurve still finds a
		// difference and sends again.
		if (owner->handleMessage (message.get ()) == 1)
			model = copy;
	}
	else
	{
		// The partner is flagged before its curve is replaced, and its result is then fitted to
		// its own model's range, not to this one's.
		partner->applying = true;
		partner->followPartner (working.get ());
		IPtr<MInterpolator> other = IPtr<MInterpolator>::adopt (partner->working->clone ());
		other->setRangeFrom (*partner->model);
		other->recalculate ();
		auto message = adoptPtr (new FMessage ("SetCurves"));
		// The slots go by fade direction, not by which side was edited: an edit of the fade-in
		// sends copy as "InCurve".
		message->setObject ("OutCurve", fadeOut ? copy.get () : other.get (), false);
		message->setObject ("InCurve", fadeOut ? other.get () : copy.get (), false);
		if (owner->handleMessage (message.get ()) == 1)
		{
			model = copy;
			partner->model = other;
		}
		partner->applying = false;
	}
	applying = false;
}

void MFadeCurveController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == working.get ())
	{
		syncKinds ();
		// Either flag of the pair blocks the send, since one exchange changes both working curves.
		if (!applying && !(partner && partner->applying))
			applyCurve ();
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message != kChanged)
	{
		UValueContainer::updateFrom (sender, message);
		return;
	}
	const int32 tag = value->getTag ();
	if (tag >= kSpline && tag <= kLinear)
	{
		// Switching off the current kind has no meaning, so syncKinds turns its switch on again.
		if (value->getValue () > 0)
			setCurveKind (tag);
		else
			syncKinds ();
		applyCurve ();
		return;
	}
	if (tag >= kPresetFirst && tag < kPresetFirst + PFadePresets::kCount)
	{
		// A preset value going back to 0 is swallowed here and changes nothing.
		if (value->getValue () > 0)
		{
			applyPreset (tag - kPresetFirst);
			applyCurve ();
		}
		return;
	}
	UValueContainer::updateFrom (sender, message);
}
