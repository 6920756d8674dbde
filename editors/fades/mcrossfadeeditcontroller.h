// The crossfade editor's controller: the crossfades being edited (each a
// left audio event fading out into its next crossfade partner, in one edit
// context; the first is the current crossfade whose state every value
// shows), the values the skin's controls bind to by name, and the edits a
// change of a value runs on every listed crossfade as one undo step: fade
// lengths (typed or by the logarithmic slider), volumes, splice ratios, the
// splice offset, symmetric, nudges and splice positions, curves (the two
// curve controllers "fadeOutCurve" and "fadeInCurve", linked or equal
// power), the stored default, and the auditions of the fade-out, the
// crossfade and the fade-in through the application's audio previewer.
//
// Opening refits a symmetric crossfade whose fades do not cover the overlap
// as one step; one that fits is left alone.
//
// Main thread only; the previewer plays on the audio thread and is handed
// whole streams, the controller reading only its position.
#pragma once

#include "core/iptr.h"
#include "ui/base/guardptr.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/menus/upresetlistvalue.h"

#include <utility>
#include <vector>

class AudioStream;
class FMessage;
class MMacroCommand;
class IAudioPreviewer2;
class MAudioEvent;
class MEditContext;
class MFadeCurveController;
class MInterpolator;
class MRoot;
class MTimeEditController;
class PCFEditCandidate;
class PEditUnitController;
class UPresetController;
class URect;
class UView;

class MCrossfadeEditUnitController : public UValueContainer, public IPresetStorage
{
public:
	DECLARE_CMCLASS (MCrossfadeEditUnitController, UValueContainer)

	enum Tags : int32
	{
		kOk = 1,
		kZoomToFade = 7000,
		kAutoZoomToFade = 7001,
		kPrevFade = 7002,
		kNextFade = 7003,
		kLeftLength = 7004,
		kRightLength = 7005,
		kLeftVolume = 7006,
		kRightVolume = 7007,
		kLeftSlider = 7008,
		kRightSlider = 7009,
		kFadeOutPos = 7010,
		kFadeInPos = 7011,
		kLeftOverlap = 7012,
		kRightOverlap = 7013,
		kNudgeFadeOutLeft = 7014,
		kNudgeFadeOutRight = 7015,
		kNudgeFadeInLeft = 7016,
		kNudgeFadeInRight = 7017,
		kNudgeModeMoveAudio = 7018,
		kNudgeModeMoveFade = 7019,
		kCurvesLinked = 7020,
		kEqualPower = 7021,
		kPreviewFadeOut = 7022,
		kPreviewCrossfade = 7023,
		kPreviewFadeIn = 7024,
		kPreRoll = 7025,
		kUsePreRoll = 7026,
		kPostRoll = 7027,
		kUsePostRoll = 7028,
		kSymmetric = 7029,
		kSpliceOffset = 7030,
		kDataZoom = 7031,
		kAsDefault = 7032,
		kRecallDefault = 7033,
		kSelectionFollows = 7034,
		kChainingMode = 7035,
		kActiveState = 7036,
	};
	/** The change message the viewer hears while an audition plays. */
	static constexpr int32 kPreviewMoved = 0x7A01;
	/** The slider's top position and its positions per decade. */
	static constexpr int32 kSliderMax = 100000;

	using EventList = std::vector<std::pair<MAudioEvent*, MEditContext*>>;

	/** The crossfades of the events that have a next crossfade partner. */
	explicit MCrossfadeEditUnitController (const EventList& events = {});
	MCrossfadeEditUnitController (const MCrossfadeEditUnitController& other);
	~MCrossfadeEditUnitController () override;

	/** The crossfades anew: every value follows the first one; an empty
	 * list disables every value ("activeState" 0). */
	void setCandidates (const EventList& events, bool fit = true);
	/** Drops the crossfades whose events left their lists or are no longer
	 * partners (a left event with a new partner stays with it); true when
	 * the list changed. Runs at every change of the project. */
	bool revalidate ();
	std::vector<PCFEditCandidate*> getCandidates () const;
	int32 countCandidates () const { return (int32)candidates.size (); }
	/** The root of the first crossfade's context (its history takes the
	 * steps), or null. */
	MRoot* getRoot () const;

	/** Every value from the model (the current crossfade). */
	void updateValues ();
	/** Value changes run their edits; the previewer's changes reset the
	 * audition switches. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** "SetCurve", "SetCurves" (from the curve controllers), "Idle". */
	int32 handleControllerMessage (FMessage* message) override;
	/** "fadeOutCurve", "fadeInCurve": the curve controllers; "Preset": the
	 * preset controller of the list "NewCrossfade" (its menu stores,
	 * removes and renames), this controller its storage. */
	FUnknown* getObject (const char8* name) override;
	/** The table's values by name; "previewVolume" is the previewer's
	 * volume (the auditions play at it), null without a previewer. */
	UValue* findValue (const char8* name) override;
	/** "crossfadeView": the event viewer of the current crossfade. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** Remembers the control of "leftLength" for the keyboard focus. */
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	/** The "leftLength" control built last (borrowed), once. */
	CmObject* takeFocusView ();

	/** The settings group of the editor's own values; the editor window
	 * keeps its place under the same name. */
	static constexpr const char8* kSettingsGroup = "Crossfade Editor";
	/** Pre- and post-roll (seconds) and their switches, "selectionFollows"
	 * (1 when absent), "dataZoom" and "chainingMode", each under its value
	 * name: read at construction, written at every change. */
	void loadSettings ();
	void saveSettings ();

	/** The previous or next crossfade of every context (each must have one
	 * that overlaps the first context's in time, else nothing changes). */
	bool gotoNeighbourFade (bool next);
	/** The right events of the listed crossfades chosen in the project
	 * window ("Select Objects" with "List"); the move to a neighbour does it
	 * while "selectionFollows" is set. False when nothing took them. */
	bool selectCandidateEvents ();
	/** Who selects them: the view the editor was opened from while it
	 * lives, else the project window of the first crossfade's root. */
	virtual CmObject* findSelectionTarget ();
	/** The event view the editor was opened from (watched, not held). */
	void setSelectionView (UView* view);

	/** "Crossfade Editor" / "Play Fade Out", "Play Fade In", "Play
	 * Crossfade"; "Media" / "Preview Start", "Preview Stop"; "Transport" /
	 * "StartStop Preview", and "Stop" or "StartStop" while this editor's
	 * audition plays (else the transport's). 1 for a command it takes. */
	int32 interpretCommand (FMessage* message, bool perform);

	//--- The time axis: a time edit controller of its own (off the
	//--- transport) with its scale, zoom history, ruler and zoom strip
	MTimeEditController* getTimeEdit () const { return timeEdit.get (); }
	/** The time edit controller, made on first request (off the transport)
	 * with one edit unit that stands for this controller: the values,
	 * objects, views and commands a window or skin asks the time edit
	 * controller for reach this one through it. The editor window makes it
	 * its controller. */
	MTimeEditController* makeTimeEdit ();
	/** The skin's "crossfadeView": the ruler, the event viewer and the zoom
	 * strip over the rectangle, on the editor's time scale; the crossfade
	 * is zoomed to at once. */
	UView* buildTimeArea (const URect& rect);
	/** The crossfade region in the middle third of the visible width (one
	 * zoom undo step); false before the ruler is built. */
	bool zoomToFade ();
	/** The visible width kept, centred on the fade-out's splice point. */
	bool zoomToSplice ();
	/** The current crossfade's fade-out splice point (global seconds), the
	 * time the axis zooms around; false without a crossfade. */
	bool getReferencePosition (double& seconds) const;
	/** While a drag runs the zoom waits; the next idle step zooms when
	 * "autoZoomToFade" asked for it. */
	void setManipulating (bool on) { manipulating = on; }
	/** The waveforms' vertical zoom of "dataZoom": 15 to the power of its
	 * position over its range (1 at 0, 15 at the top). */
	double getDataZoom ();
	void requestZoom () { zoomDue = true; }
	bool isZoomDue () const { return zoomDue; }

	/** "Crossfade: " left -> right - track [+ n more]. */
	bool getWindowTitle (String& title) const;

	//--- The slider's logarithmic scale (seconds; 0 at position 0)
	static double sliderToLength (int32 position);
	static int32 lengthToSlider (double seconds);

	//--- Nudges and splice positions ("Move Fade")
	/** One grid step: the left buttons negate it. */
	void setNudgeStep (double seconds) { nudgeStepSeconds = seconds; }
	bool nudge (int32 tag, double amount);
	/** The fade-out (7010) or fade-in (7011) splice point to the time. */
	bool setSplicePosition (int32 tag, double seconds);

	//--- The presets of "NewCrossfade"
	static constexpr const char16* kPresetList = u"NewCrossfade";
	UPresetController* getPresetController ();
	/** The current crossfade's settings set (keys "FadeOut", "FadeIn",
	 * "Curve", "Splice", "Length", "Symmetric", "PointOffset"), the
	 * caller's reference; null without a crossfade. */
	FAttributes* createPresetAttributes (CmObject* object) override;
	/** A settings set applied to every crossfade as one step "Apply
	 * Crossfade Preset"; false when nothing changed. */
	bool restorePreset (CmObject* object, CmObject* data) override;

	//--- Curves
	MFadeCurveController* getCurveController (bool fadeOut);
	void setCurvesLinked (bool on);
	void setEqualPower (bool on);

	//--- Audition
	/** The audition's stream for the tag (7022 fade-out, 7023 crossfade,
	 * 7024 fade-in) at the project rate, its first frame's global time;
	 * null when it has nothing to play. */
	AudioStream* makePreviewStream (int32 tag, double& startSeconds);
	/** Plays it (stopping the previewer first); the switch shows whether it
	 * plays for this controller. */
	bool preview (int32 tag);
	void stopPreview ();
	/** The previewer the auditions use (a reference; the program's comes
	 * from the component registry at construction). */
	void setPreviewer (IAudioPreviewer2* previewer);
	IAudioPreviewer2* getPreviewer () const { return previewer; }
	double getPreviewStart () const { return previewStart; }
	int32 getPreviewKind () const { return previewKind; }
	/** The global time the audition is at now, or -1. */
	double getPreviewTime () const;

private:
	std::vector<IPtr<PCFEditCandidate>> candidates;
	IPtr<MFadeCurveController> fadeOutCurve;
	IPtr<MFadeCurveController> fadeInCurve;
	IAudioPreviewer2* previewer = nullptr; ///< counted
	CmObject* previewerObject = nullptr;   ///< its object face, depended on
	CmObject* watchedRoot = nullptr;       ///< depended on
	double previewStart = 0.;
	int32 previewKind = 0;
	double nudgeStepSeconds = 0.1;
	bool updating = false;
	bool lastCurveFadeOut = true;
	CmObject* focusView = nullptr; ///< borrowed, until the window takes it

	IPtr<UPresetController> presetController;
	GuardPtr<UView> selectionView;
	IPtr<MTimeEditController> timeEdit;
	IPtr<PEditUnitController> timeUnit;
	bool zoomDue = false;
	bool manipulating = false;

	IPtr<MMacroCommand> sliderRecord; ///< the state before a slider drag, while it runs

	/** A slider's length: one step, or live while dragged and one step at
	 * the release. */
	bool slide (int32 tag, int32 position, bool dragging);
	void registerValues ();
	void idle ();
	void watchRoot (MRoot* root);
	/** The scale's range: from 0 past the end of every listed clip. */
	void updateScaleRange ();
	bool crossfadeRegion (double& from, double& to) const;
	void valueChanged (int32 tag, UValue* value);
	void syncCurves (bool force);
	double valueSeconds (int32 tag);
	bool setCurves (MInterpolator* outCurve, MInterpolator* inCurve);
	void applyDefault ();
	bool applySettings (FAttributes* settings);
	void storeDefault ();
};
