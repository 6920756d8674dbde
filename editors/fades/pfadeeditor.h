// The fade editor: a small window that edits the fade-in or the fade-out
// curve of one audio event. The skin template "FadeOutEditor" or
// "FadeInEditor" lays it out: the curve editor over the event's waveform
// ("curveView"), the three curve kinds, eight preset shapes, the fade length
// with "Apply Length", "Restore", "As Default", and "OK", "Cancel" and
// "Apply". The window works on a copy of the event's curve on a 0..100 by
// 0..100 grid; applying records one undo step "Set Fade Curve" (the curve
// and, when changed, the fade length). One editor per fade kind is open at
// a time; it follows the event and closes when the event or its fade goes.
//
// The preset point tables (PFadePresets) serve the crossfade editor's curve
// controllers too.
//
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "editors/curves/mcurveview.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/views/udialog.h"

class MAudioEvent;
class MContext;
class MInterpolator;
class PAudioClip;
class PAudioClipViewer;
class PFadeEditor;
class TTimeValue;

namespace PFadePresets {

/** Presets per fade kind. */
constexpr int32 kCount = 8;
/** The curve's points become preset n (0 .. 7) of the kind between the
 * kind's fixed end points, its range 0..100 on both axes; false for an n
 * out of range. */
bool apply (MInterpolator& curve, bool fadeOut, int32 n);
/** A new curve of kind 0 (spline), 1 (damped spline) or 2 (linear) with the
 * other's points and range (the caller's); null for another kind. */
MInterpolator* curveOfKind (int32 kind, const MInterpolator& from);

} // namespace PFadePresets

/** The curve editor of a fade: a quarter grid, the curve in the accent
 * colour with a handle on every point that can be grabbed, over the fade's
 * stretch of its clip's waveform (none without a clip). The fade editor
 * and the crossfade editor's curve controllers show it. */
class PFadeCurveEditor : public MCurveEditor
{
public:
	DECLARE_CMCLASS (PFadeCurveEditor, MCurveEditor)

	PFadeCurveEditor (const URect& frame = URect (), MInterpolator* model = nullptr, PAudioClip* clip = nullptr);
	PFadeCurveEditor (const PFadeCurveEditor& other);
	~PFadeCurveEditor () override;

	void setAudioRange (PAudioClip* clip, int64 start, int64 count);
	/** The audio under the event's fade-out (or fade-in): its clip's frames
	 * over the fade; none without a clip or a fade. */
	void showFadeOf (MAudioEvent* event, bool fadeOut);
	PAudioClipViewer* getWaveform () const { return waveform.get (); }
	/** The working curve follows another model. */
	void setModelCurve (MInterpolator* next);
	void draw (const URect& area) override;

private:
	IPtr<PAudioClipViewer> waveform;
};

/** The values and actions of one fade editor (the skin's controls bind to
 * them by name). */
class PFadeEditorController : public UValueContainer
{
public:
	DECLARE_CMCLASS (PFadeEditorController, UValueContainer)

	enum Tags : int32
	{
		kOk = 1,
		kCancel = -1,
		kApply = 1000,
		kRestore = 1002,
		kAsDefault = 1003,
		kApplyLength = 1004,
		kLength = 1005,
		kCurveSpline = 100, ///< kinds 0, 1, 2: tags 100, 101, 102
		kCurveDamped = 101,
		kCurveLinear = 102,
		kPresetFirst = 2000, ///< presets 1 to 8: tags 2000 to 2007
	};
	/** Curve kinds. */
	enum Kinds : int32
	{
		kSpline = 0,
		kDamped = 1,
		kLinear = 2,
		kOtherKind = -1,
	};

	explicit PFadeEditorController (PFadeEditor* editor = nullptr);
	PFadeEditorController (const PFadeEditorController& other);

	/** Every value change runs its action on the editor. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "curveView": the curve editor over the event's waveform. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The window let go (closing). */
	void detach () { editor = nullptr; }

private:
	PFadeEditor* editor; ///< not owned
};

class PFadeEditor : public UDialog
{
public:
	DECLARE_CMCLASS (PFadeEditor, UDialog)

	/** Fade kinds. */
	enum FadeKind : int32
	{
		kFadeIn = 0,
		kFadeOut = 1,
	};

	PFadeEditor ();
	/** The editor of the event's fade of the kind in the context (a
	 * reference on each; the editor follows the context's list node). Closes every
	 * other open editor of the kind. */
	PFadeEditor (MAudioEvent* event, MContext* context, int32 kind);
	PFadeEditor (const PFadeEditor& other);
	~PFadeEditor () override;

	/** Another event (and context): the curve, the backup, the title and the
	 * length follow. The same event, or none, changes nothing. */
	void retarget (MAudioEvent* event, MContext* context);
	/** The working curve's kind anew (nothing when it is of that class). */
	void setCurveKind (int32 kind);
	/** Preset n (0 .. 7); an equal-power curve becomes a spline first, a
	 * linear one stays linear for preset 4. */
	void applyPreset (int32 n);
	/** The backup becomes the working curve. */
	void restore ();
	/** The working curve (and length) as the default of the fade kind. */
	void storeAsDefault ();
	/** One undo step "Set Fade Curve" with the curve when it differs from
	 * the event's and the length when it differs from the event's; true when
	 * a step was recorded. */
	bool apply ();
	/** Only the length, as one step "Set Fade Length". */
	bool applyLength ();
	/** The event's fade length into the length field, the waveform's range. */
	void refresh ();
	/** The kind of the working curve's class (kOtherKind for others). */
	int32 getCurveKind () const;

	MAudioEvent* getEvent () const { return event.get (); }
	MContext* getContext () const { return context.get (); }
	int32 getKind () const { return kind; }
	MInterpolator* getWorkingCurve () const { return curve.get (); }
	MInterpolator* getBackup () const { return backup.get (); }
	PFadeEditorController* getEditorController () const { return values.get (); }
	TTimeValue* getLengthValue () const;
	MCurveEditor* getCurveEditor () const { return curveEditor; }
	/** The open editors of the kind (borrowed). */
	static std::vector<PFadeEditor*> openEditors (int32 kind);
	/** The editor of the event's fade of the kind on the display: the open
	 * editor of the kind retargeted and brought to the front, else a new
	 * one opened (the window system holds its creation reference). Null
	 * without an event or context, or when the event has no such fade (an
	 * editor of a fade of length 0 would close at the next change). */
	static PFadeEditor* openFor (MAudioEvent* event, MContext* context, int32 kind);

	void updateFrom (CmObject* sender, int32 message) override;
	void doClose () override;

	/** The curve editor the template's "curveView" becomes (the view tree
	 * owns it). */
	MCurveEditor* makeCurveEditor (const URect& frame);

private:
	IPtr<MInterpolator> curve;
	int32 kind = kFadeIn;
	/** Held, so that an event taken out of its list or a context closed
	 * while the editor is open is never read after it went. */
	IPtr<MAudioEvent> event;
	IPtr<MContext> context;
	IPtr<MInterpolator> backup;
	IPtr<PFadeEditorController> values;
	MCurveEditor* curveEditor = nullptr; ///< the view tree's
	CmObject* watched = nullptr;         ///< the list node depended on

	void build ();
	void takeEventCurve ();
	void watch (CmObject* node);
	void replaceCurve (MInterpolator* next);
	void syncKindSwitches ();
	double eventFadeSeconds () const;
	void updateTitle ();
};
