// One of the crossfade editor's two curve controllers: the left event's
// fade-out or the right event's fade-in. It keeps a working copy of the
// event's curve for its curve editor ("curveView"), offers the curve kinds
// ("fadeCurveSpline", "fadeCurveDamped", "fadeCurveLienar", the names the
// skin binds) and eight presets ("fadePreset1" to "fadePreset8"), keeps the
// pair mirrored or equal-power while the owner links them, and hands every
// change of the working curve to its owner (the crossfade controller) as
// "SetCurve" ("Curve", "FadeOut") or, linked, "SetCurves" ("OutCurve",
// "InCurve"), which the owner records as one step. A change that ends where
// it began (the copy equal to the model) sends nothing.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/controllers/uvaluecontainer.h"

class MCurveEditor;
class MAudioEvent;
class MInterpolator;

class MFadeCurveController : public UValueContainer
{
public:
	DECLARE_CMCLASS (MFadeCurveController, UValueContainer)

	enum Tags : int32
	{
		kSpline = 0,
		kDamped = 1,
		kLinear = 2,
		kPresetFirst = 3, ///< presets 1 to 8: tags 3 to 10
	};

	/** The model curve (a reference; may be null), the owner (borrowed: it
	 * outlives the controller), the fade kind. */
	MFadeCurveController (MInterpolator* model = nullptr, CmObject* owner = nullptr, bool isFadeOut = true);
	MFadeCurveController (const MFadeCurveController& other);
	~MFadeCurveController () override;

	/** The working curve's changes and the values' presses. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "curveView": the curve editor over a fresh working copy. */
	CmObject* createView (CmObject* element, CmObject* description) override;

	/** The owner points the controller at another crossfade: the model
	 * and a working copy of it (a step curve without one). */
	void setModelCurve (MInterpolator* curve);
	/** The take whose audio the curve view shows under the curve (its
	 * fade-out, or fade-in, from its clip's waveform); null for none. */
	void setAudioEvent (MAudioEvent* event);
	MAudioEvent* getAudioEvent () const { return audioEvent.get (); }
	/** 0 spline, 1 damped spline, 2 linear (nothing for its own class). */
	void setCurveKind (int32 kind);
	/** On: an equal-power curve through the middle of the frame; off: the
	 * kind its switches show. */
	void setEqualPower (bool on);
	/** Takes the leader's shape mirrored (an equal-power leader: its middle
	 * point). */
	void followPartner (MInterpolator* leader);
	/** Hands a changed working curve to the owner. */
	void applyCurve ();
	/** Preset n (0 .. 7) on the working curve. */
	void applyPreset (int32 n);

	void setPartner (MFadeCurveController* other) { partner = other; }
	MFadeCurveController* getPartner () const { return partner; }
	void setApplying (bool on) { applying = on; }
	MInterpolator* getModelCurve () const { return model.get (); }
	MInterpolator* getWorkingCurve () const { return working.get (); }
	bool isFadeOut () const { return fadeOut; }
	MCurveEditor* getCurveEditor () const { return curveEditor.get (); }

private:
	IPtr<MInterpolator> model;
	IPtr<MInterpolator> working;
	MFadeCurveController* partner = nullptr;
	bool fadeOut = true;
	bool applying = false;
	CmObject* owner = nullptr;
	/** A reference of its own besides the view tree's, so that a curve
	 * view closed with its window is never reached after it went. */
	IPtr<MCurveEditor> curveEditor;
	IPtr<MAudioEvent> audioEvent;

	void replaceWorking (MInterpolator* next);
	void syncKinds ();
	int32 kindOf (const MInterpolator* curve) const;
};
