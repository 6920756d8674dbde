/*
 * Holds the crossfade editor's controls and turns their changes into edits of the listed
 * crossfades. A changed value arrives in updateFrom, goes to valueChanged, and from there to
 * CrossfadeEdits or a PCrossfadeDrag; the change of the project then comes back through the
 * watched root and refreshes the controls from the first crossfade. The flag updating cuts this
 * circle while the controller itself writes values or edits the model. Zooming and the skin's
 * requests pass through a time edit controller made on demand, whose unit forwards them here.
 * setCandidates is the one place that replaces the list, so what depends on the crossfades is
 * refreshed there.
 */
#include "editors/fades/mcrossfadeeditcontroller.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/events/maudioevent.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/iaudiopreviewer.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "objects/cmarray.h"
#include "core/queryface.h"
#include "editors/fades/crossfadecandidates.h"
#include "editors/fades/crossfadedrag.h"
#include "editors/fades/crossfadeedits.h"
#include "editors/fades/mcrossfadeeventviewer.h"
#include "editors/fades/mfadecurvecontroller.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/transport/transportdevice.h"
#include "framework/actions/gaction.h"
#include "model/nodes/mlistnode.h"
#include "audio/commands/maudioeventcommands.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/root/mroot.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/upresetcontroller.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"
#include "ui/translation/utranslator.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uview.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/uscheme.h"
#include "ui/app/uiservices.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

/** Tells that a typed fade length was held to the longest one the takes'
 * audio allows around the splice point (the popup message of the user
 * interface; nothing without one). The translated text is no format: its
 * "%s" is replaced by the length. */
void tellFadeLimit (double seconds)
{
	if (!uiServices ().showPopupMessage)
		return;
	std::u16string text (translateText16 (
	    u"A fade can be at most %s long here: the takes hold no more recorded audio around its splice point."));
	char8 number[32];
	std::snprintf (number, sizeof (number), "%.3f s", seconds);
	std::u16string digits;
	for (const char8* c = number; *c; c++)
		digits.push_back (char16 (*c));
	// Only the first placeholder is replaced. A translation that lost it still tells the length,
	// which is then appended after a space. The number is plain ASCII such as "2.500 s", so
	// widening it character by character is enough.
	if (const size_t at = text.find (u"%s"); at != std::u16string::npos)
		text.replace (at, 2, digits);
	else
		text += u" " + digits;
	uiServices ().showPopupMessage (text.c_str (), 4000);
}


// Falls back to the given text when there is no translator or it has no entry, so a non-null text
// gives a non-null result and callers can pass it on unchecked.
const char16* crossfadeText (const char16* text)
{
	UTranslator* translator = UTranslator::instance ();
	const char16* translated = translator ? translator->translate (text) : nullptr;
	return translated ? translated : text;
}

/** The fade-out's splice point (global seconds). */
double fadeOutSpliceOf (MEditContext& context, MAudioEvent& left)
{
	// The ratio is measured back from the event's end. With an end at 2 s, a fade of 0.5 s and a
	// ratio of 0.8 the point lies at 2 - 0.8 x 0.5 = 1.6 s. The fade length is converted first
	// because the event keeps it in its own unit, not in global seconds.
	return context.getGlobalEnd (&left) -
	       left.getFadeOutSplice () * context.toGlobalLength (&left, left.getFadeOutLength ());
}

// The fade-in's splice point (global seconds), measured forward from the event's start: a start at
// 1.35 s, a fade of 0.5 s and a ratio of 0.5 give 1.6 s.
double fadeInSpliceOf (MEditContext& context, MAudioEvent& right)
{
	return context.getGlobalStart (&right) +
	       right.getFadeInSplice () * context.toGlobalLength (&right, right.getFadeInLength ());
}

/** Whether the curves mirror each other within the fade-out's frame. */
bool curvesMirrored (MInterpolator* out, MInterpolator* in)
{
	// Two curves of different kinds or with different numbers of points do not count as mirrored,
	// nor does a pair with fewer than two points or with a side missing.
	if (!out || !in || out->getClassName () != in->getClassName ())
		return false;
	const int32 count = out->getPointCount ();
	if (count < 2 || count != in->getPointCount ())
		return false;
	// Each fade-in point must have the x of its fade-out point and that point's y reflected in the
	// fade-out's range. In a range of 0 to 1, a fade-out point at y 0.25 asks for a fade-in point
	// at y 0.75. The small tolerances absorb rounding in stored points.
	const double top = out->getYMax (), bottom = out->getYMin ();
	for (int32 i = 0; i < count; i++)
	{
		const MInterpolator::Point a = out->getPoint (i), b = in->getPoint (i);
		if (std::fabs (a.x - b.x) > 1e-7 || std::fabs (b.y - (top + bottom - a.y)) > 1e-6)
			return false;
	}
	return true;
}

/** The edit unit of the editor's time edit controller: what the window and
 * its skin ask the time edit controller for (values, objects, views by
 * name, commands, the title) reaches the crossfade controller through it.
 * The crossfade controller owns it and clears owner as it goes. */
class CrossfadeTimeUnit : public PEditUnitController
{
public:
	explicit CrossfadeTimeUnit (MCrossfadeEditUnitController* crossfades) : owner (crossfades) {}

	MCrossfadeEditUnitController* owner = nullptr; ///< borrowed

	using PEditUnitController::createView;
	UValue* findValue (const char8* name) override
	{
		// The crossfade controller is asked first and the base unit second, here and in getObject
		// and createView. Once owner is cleared, only the base answers.
		UValue* value = owner ? owner->findValue (name) : nullptr;
		return value ? value : PEditUnitController::findValue (name);
	}
	FUnknown* getObject (const char8* name) override
	{
		FUnknown* object = owner ? owner->getObject (name) : nullptr;
		return object ? object : PEditUnitController::getObject (name);
	}
	CmObject* createView (CmObject* element, CmObject* description) override
	{
		CmObject* made = owner ? owner->createView (element, description) : nullptr;
		return made ? made : PEditUnitController::createView (element, description);
	}
	CmObject* viewCreated (CmObject* view, CmObject* element) override
	{
		return owner ? owner->viewCreated (view, element) : view;
	}
	bool testCondition (const char8* name) override { return owner && owner->testCondition (name); }
	/** "Zoom In" and "Zoom Out" keep the fade-out's splice point where it
	 * is in view (the middle of the view when it is out of sight). */
	bool getFocusTime (TTime& time) override
	{
		double seconds = 0.;
		if (!owner || !owner->getReferencePosition (seconds))
			return false;
		time.assign (TTime (secondsDomain, seconds));
		return true;
	}
	int32 handleControllerMessage (FMessage* message) override
	{
		// The crossfade controller hands zoom commands back to the time edit
		// controller, which asks its units again: the second round is not
		// forwarded.
		if (owner && !forwarding &&
		    (message->hasId ("Interpret") || message->hasId ("CanInterpret") || message->hasId ("ContextMenu")))
		{
			// Any answer other than 0 ends the message here, including the -1 that the crossfade
			// controller gives for "ContextMenu". On 0 the base unit handles it as usual.
			forwarding = true;
			const int32 answer = owner->handleControllerMessage (message);
			forwarding = false;
			if (answer)
				return answer;
		}
		return PEditUnitController::handleControllerMessage (message);
	}
	/** The editor opens: the crossfade controller places the axis once the
	 * time edit controller has read its remembered zoom. */
	int32 handleMessage (FMessage* message) override
	{
		const int32 answer = PEditUnitController::handleMessage (message);
		if (owner && message && message->hasId ("Before Open"))
			owner->handleControllerMessage (message);
		return answer;
	}
	bool getTitle (String& title) override { return owner && owner->getWindowTitle (title); }
	bool getSettingsName (String& name, int32& version) override
	{
		// This is the same group that loadSettings and saveSettings use, and in which the "Before
		// Open" handler looks for the remembered zoom factor. The three have to keep the same name
		// and version 0, or the remembered width is not found.
		name = MCrossfadeEditUnitController::kSettingsGroup;
		version = 0;
		return true;
	}

private:
	bool forwarding = false;
};

} // namespace

DEFINE_ABSTRACT_FCLASS (MCrossfadeEditUnitController, &UValueContainer::metaClass, 0);

MCrossfadeEditUnitController::MCrossfadeEditUnitController (const EventList& events)
{
	// The order matters: loadSettings writes into values that registerValues must have made. Both
	// run before setCandidates, so a change reported by a loaded value meets an empty list in
	// valueChanged and is dropped instead of being saved again.
	registerValues ();
	loadSettings ();
	char id[16];
	IAudioPreviewer2::iid.toBytes (id);
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		if (FUnknown* made = registry->createInstanceById (nullptr, id))
		{
			// Two references are given back here, the one from createInstanceById and the one from
			// queryInterface. Without the component registry or this interface the editor still
			// works, with no previewer; the code that uses it tests for that.
			IAudioPreviewer2* face = nullptr;
			if (made->queryInterface (IAudioPreviewer2::iid, reinterpret_cast<void**> (&face)) == kResultOk && face)
			{
				setPreviewer (face);
				face->release ();
			}
			made->release ();
		}
	setCandidates (events);
	if (UController* ui = UController::instance ())
		ui->addIdleClient (this);
}

MCrossfadeEditUnitController::MCrossfadeEditUnitController (const MCrossfadeEditUnitController& other)
: UValueContainer (other), IPresetStorage (), candidates (other.candidates), nudgeStepSeconds (other.nudgeStepSeconds)
{
	// A copy shares the crossfades; curve controllers, the preset
	// controller, the time axis, the previewer and the root's dependency are
	// its own, made on request.
}

MCrossfadeEditUnitController::~MCrossfadeEditUnitController ()
{
	if (UController* ui = UController::instance ())
		ui->removeIdleClient (this);
	// A preview is stopped only when this editor is its listener, so closing the window does not
	// cut off one started elsewhere. The comparison is by address and the class has several
	// interface bases, which is why the cast goes through IController, as in the other places that
	// test the listener.
	if (previewer && previewer->getListener () == static_cast<FUnknown*> (static_cast<IController*> (this)))
		previewer->stop ();
	setPreviewer (nullptr);
	watchRoot (nullptr);
	// The unit holds a plain pointer to this controller and can outlive it while others still
	// refer to it. The pointer is cleared before the unit is removed, so calls that arrive during
	// or after the removal fall back to the base unit.
	if (timeUnit)
		static_cast<CrossfadeTimeUnit*> (timeUnit.get ())->owner = nullptr;
	if (timeEdit && timeUnit)
		timeEdit->removeUnitController (timeUnit.get ());
}

// Creates every value with its tag and name. The tag drives the switch in valueChanged; the name
// is what the skin asks for, and for remembered values it is also the key in the settings group,
// so renaming one of those loses what was stored under the old name.
void MCrossfadeEditUnitController::registerValues ()
{
	// The times read and take typing in the project's time format, as the
	// ruler above them does (they are kept in seconds); the lengths and the
	// splice offset are durations, the splice points places in the project.
	auto time = [this] (int32 tag, const char8* name, bool negative) {
		auto* value = new TTimeValue (secondsDomain, negative);
		value->setLength (tag == kLeftLength || tag == kRightLength || tag == kSpliceOffset);
		value->setFollowTransportFormat (true);
		addValue (value, this, tag, name);
	};
	addBoolValue (this, kZoomToFade, "zoomToFade");
	addBoolValue (this, kAutoZoomToFade, "autoZoomToFade");
	addBoolValue (this, kPrevFade, "prevFade");
	addBoolValue (this, kNextFade, "nextFade");
	time (kLeftLength, "leftLength", false);
	time (kRightLength, "rightLength", false);
	// The sliders tell the end of a drag too.
	addValue (new UIntDefValue (0, kSliderMax, 0), this, kLeftSlider, "leftSlider")->setFlag2000 (true);
	addValue (new UIntDefValue (0, kSliderMax, 0), this, kRightSlider, "rightSlider")->setFlag2000 (true);
	addValue (new PDbValue (-60.f, 24.f), this, kLeftVolume, "leftVolume");
	addValue (new PDbValue (-60.f, 24.f), this, kRightVolume, "rightVolume");
	// The overlaps are shown in percent while the events keep ratios of 0 to 1: updateValues
	// multiplies by 100 and valueChanged divides by 100, so a typed 80 reaches setOverlap as 0.8.
	for (int32 tag : {kLeftOverlap, kRightOverlap})
	{
		auto* percent = new UFloatDefValue (0.f, 100.f, 50.f);
		percent->setPrecision (1);
		addValue (percent, this, tag, tag == kLeftOverlap ? "leftOverlap" : "rightOverlap");
	}
	addBoolValue (this, kCurvesLinked, "curvesLinked");
	addBoolValue (this, kEqualPower, "equalPower");
	addBoolValue (this, kNudgeFadeOutLeft, "nudgeFadeOutLeft");
	addBoolValue (this, kNudgeFadeOutRight, "nudgeFadeOutRight");
	addBoolValue (this, kNudgeFadeInLeft, "nudgeFadeInLeft");
	addBoolValue (this, kNudgeFadeInRight, "nudgeFadeInRight");
	time (kFadeOutPos, "fadeOutPos", true);
	time (kFadeInPos, "fadeInPos", true);
	time (kSpliceOffset, "spliceOffset", true);
	// This mode starts on and the next one off. That is the state valueChanged keeps up
	// afterwards, where switching either one sets the other to the opposite.
	addBoolValue (this, kNudgeModeMoveAudio, "nudgeModeMoveAudio")->setValue (1);
	addBoolValue (this, kNudgeModeMoveFade, "nudgeModeMoveFade");
	addBoolValue (this, kSymmetric, "symmetric");
	addBoolValue (this, kPreviewFadeOut, "previewFadeOut");
	addBoolValue (this, kPreviewCrossfade, "previewCrossfade");
	addBoolValue (this, kPreviewFadeIn, "previewFadeIn");
	addBoolValue (this, kUsePreRoll, "usePreRoll");
	addBoolValue (this, kUsePostRoll, "usePostRoll");
	addValue (new TPrerollValue, this, kPreRoll, "preRoll");
	addValue (new TPrerollValue, this, kPostRoll, "postRoll");
	addBoolValue (this, kAsDefault, "asDefault");
	addBoolValue (this, kRecallDefault, "recallDefault");
	addBoolValue (this, kSelectionFollows, "selectionFollows")->setValue (1);
	addIntValue (0, 10000, this, kDataZoom, "dataZoom");
	addBoolValue (this, kOk, "ok");
	// The index of the entry is what gets stored in the settings and handed to PCrossfadeDrag as
	// the chaining mode. The order is therefore part of the meaning: entries must not be
	// reordered, and the list ends at the null.
	static const char16* const kChaining[] = {u"Until End", u"Until Gap", u"None", nullptr};
	auto* chaining = new UStringListValue;
	for (int32 i = 0; kChaining[i]; i++)
		chaining->appendString (crossfadeText (kChaining[i]));
	addValue (chaining, this, kChainingMode, "chainingMode");
	addBoolValue (this, kActiveState, "activeState");
}

//------------------------------------------------------------------------
// The crossfades
//------------------------------------------------------------------------
void MCrossfadeEditUnitController::setCandidates (const EventList& events, bool fit)
{
	// Events that have no crossfade partner or come without a context are left out silently, so
	// the new list can be shorter than the given one, or empty. An empty list is a valid state:
	// the controls are disabled and the curves lose their model and event.
	std::vector<IPtr<PCFEditCandidate>> next;
	for (const auto& [event, context] : events)
	{
		MAudioEvent* partner = event ? event->getNextCrossfadePartner () : nullptr;
		if (!partner || !context)
			continue;
		next.push_back (IPtr<PCFEditCandidate>::adopt (new PCFEditCandidate (context, event, partner)));
	}
	candidates = std::move (next);
	// getRoot looks at the first candidate, so it has to be read after the list is replaced. For
	// an empty list it is null and watchRoot then ends the dependency on the old root.
	MRoot* root = getRoot ();
	watchRoot (root);
	// A symmetric crossfade whose fades do not cover the overlap is fitted
	// as one step; a fitting one is left alone (opening records nothing).
	if (fit && !candidates.empty ())
		CrossfadeEdits::fitSymmetric (getCandidates (), root);
	const bool active = !candidates.empty ();
	setAllEnabled (active);
	setIntValue (kActiveState, active ? 1 : 0);
	if (fadeOutCurve)
		fadeOutCurve->setModelCurve (active ? candidates.front ()->getLeft ()->getFadeOutCurve () : nullptr);
	if (fadeInCurve)
		fadeInCurve->setModelCurve (active ? candidates.front ()->getRight ()->getFadeInCurve () : nullptr);
	if (fadeOutCurve)
		fadeOutCurve->setAllEnabled (active);
	if (fadeInCurve)
		fadeInCurve->setAllEnabled (active);
	if (!active)
		for (MFadeCurveController* curve : {fadeOutCurve.get (), fadeInCurve.get ()})
			if (curve)
				curve->setAudioEvent (nullptr);
	// For an empty list this returns at once, so the disabled controls go on showing their last
	// figures. syncCurves is forced because the curve controllers were given their new models just
	// above: it would see no difference and leave the linked and equal power switches as they were
	// for the previous crossfade.
	updateValues ();
	syncCurves (true);
	if (timeEdit && active)
	{
		// The scale is extended before the view moves, so that the new crossfade lies within its
		// range. Until the time edit controller exists there is nothing to place; buildTimeArea
		// and "Before Open" do it later.
		updateScaleRange ();
		if (getIntValue (kAutoZoomToFade) >= 1)
			zoomToFade ();
		else
			zoomToSplice ();
	}
}

// Checks the listed crossfades after a change of the project and rebuilds the list when one is
// gone or has another partner. Returns true when it did so; setCandidates has then refreshed
// everything and updateFrom need not. With two crossfades listed and one deleted, the editor goes
// on with the other; with both deleted it becomes inactive.
bool MCrossfadeEditUnitController::revalidate ()
{
	EventList kept;
	bool dropped = false;
	for (const IPtr<PCFEditCandidate>& c : candidates)
	{
		MAudioEvent* left = c->getLeft ();
		MAudioEvent* right = c->getRight ();
		// Still in its list (an event taken out keeps its node and links).
		auto inList = [] (MAudioEvent* event) {
			auto* node = event ? FCast<MListNode> (event->getParentNode ()) : nullptr;
			return node && MListAccessor (node, MAccessor::kRead).indexOf (event) >= 0;
		};
		// A crossfade stays if its left event is still in its list and has a partner that is in
		// its list too. The left event is tested first, since one that was taken out still reports
		// its old partner.
		MAudioEvent* partner = inList (left) ? left->getNextCrossfadePartner () : nullptr;
		if (!partner || !inList (partner))
		{
			dropped = true;
			continue;
		}
		if (partner != right)
			dropped = true; // the left event stays with its new partner
		kept.push_back ({left, c->getContext ()});
	}
	// When all are intact the candidate objects stay as they are, along with the scratch values
	// they carry for an edit in progress.
	if (!dropped)
		return false;
	// Inside a change of the project: nothing is recorded here.
	setCandidates (kept, false);
	return true;
}

// The pointers are borrowed from the candidates list and hold only as long as it does:
// setCandidates may free the objects behind them.
std::vector<PCFEditCandidate*> MCrossfadeEditUnitController::getCandidates () const
{
	std::vector<PCFEditCandidate*> list;
	for (const IPtr<PCFEditCandidate>& c : candidates)
		list.push_back (c.get ());
	return list;
}

// Taken from the first crossfade alone, and null for an empty list. Every edit of the whole list
// is recorded with this root, so the listed crossfades have to belong to the same one.
MRoot* MCrossfadeEditUnitController::getRoot () const
{
	MEditContext* context = candidates.empty () ? nullptr : candidates.front ()->getContext ();
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

void MCrossfadeEditUnitController::watchRoot (MRoot* root)
{
	// Returning early for the same root keeps this controller from being added as a dependent
	// twice when setCandidates runs again within one project.
	if (watchedRoot == root)
		return;
	if (watchedRoot)
		watchedRoot->removeDependent (this);
	watchedRoot = root;
	if (watchedRoot)
		watchedRoot->addDependent (this);
}

// Builds for example "Crossfade: A -> B - Drums [+ 2 more]" for three listed crossfades, with the
// names and the track of the first. The track part is left out when it has no name. An empty list
// gives the bare prefix, and the answer is true in every case.
bool MCrossfadeEditUnitController::getWindowTitle (String& title) const
{
	title.assign (crossfadeText (u"Crossfade: "));
	if (candidates.empty ())
		return true;
	const PCFEditCandidate& first = *candidates.front ();
	title.append (first.getLeft ()->getNodeName ());
	if (first.getRight ())
	{
		title.append (u" -> ");
		title.append (first.getRight ()->getNodeName ());
	}
	if (MEvent* track = first.getContext () ? first.getContext ()->getTrackEvent () : nullptr)
		if (const char16* name = track->getNodeName (); name && *name)
		{
			title.append (u" - ");
			title.append (name);
		}
	if (candidates.size () > 1)
	{
		String more;
		more.format (" [+ %d more]", (int)candidates.size () - 1);
		title.append (more);
	}
	return true;
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------
void MCrossfadeEditUnitController::loadSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
	if (!group)
		return;
	for (int32 tag : {kPreRoll, kPostRoll})
	{
		// A stored time is taken only if it is finite and not negative, and is cut to an hour:
		// 5000 s becomes 3600 s. Otherwise the value keeps what registerValues gave it, so a
		// damaged entry does not reach the preview's times.
		double seconds = 0.;
		if (auto* time = FCast<TTimeValue> (findValueByTag (tag)); time && group->getFloat (getNameByTag (tag), seconds) &&
		                                                            std::isfinite (seconds) && seconds >= 0.)
			time->setSeconds (false, std::min (seconds, 3600.));
	}
	for (int32 tag : {kUsePreRoll, kUsePostRoll, kSelectionFollows, kDataZoom, kChainingMode})
	{
		int32 value = 0;
		if (group->getInt (getNameByTag (tag), value))
			setIntValue (tag, value); // the values hold it in their ranges
	}
}

// Writes the whole set each time one of these values changes. The two tag lists have to match
// those of loadSettings, as do the kinds: the times are stored as floating point seconds, the
// others as integers.
void MCrossfadeEditUnitController::saveSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, true);
	if (!group)
		return;
	for (int32 tag : {kPreRoll, kPostRoll})
		group->setFloat (getNameByTag (tag), valueSeconds (tag));
	for (int32 tag : {kUsePreRoll, kUsePostRoll, kSelectionFollows, kDataZoom, kChainingMode})
		group->setInt (getNameByTag (tag), getIntValue (tag));
}

//------------------------------------------------------------------------
// Values from the model
//------------------------------------------------------------------------
double MCrossfadeEditUnitController::sliderToLength (int32 position)
{
	// The slider is logarithmic: kSliderMax spans five decades from 1 ms to 100 s, so short fades
	// get as much travel as long ones. Three fifths of the way give 10^3 / 1000 = 1 s. Position 0
	// stands apart and means no length instead of 1 ms.
	if (position <= 0)
		return 0.;
	const double k = kSliderMax / 5.;
	return std::pow (10., std::min (position, kSliderMax) / k) / 1000.;
}

int32 MCrossfadeEditUnitController::lengthToSlider (double seconds)
{
	// Written as a negated test so that NaN gives 0 as well as zero and negative lengths do. The
	// inverse of sliderToLength: 1 ms or less ends at 0, and anything above 100 s stays at the
	// right end.
	if (!(seconds > 0.))
		return 0;
	const double k = kSliderMax / 5.;
	// A hair over the exact figure, so that a length of 1 s is 60000 and not
	// 59999 after the logarithm rounds down.
	const double position = k * std::log10 (1000. * seconds) + 1e-9;
	return std::clamp ((int32)position, 0, kSliderMax);
}

// Shows the first crossfade's state in the controls, however many are listed. It also serves to
// undo what was typed or dragged when an edit is refused.
void MCrossfadeEditUnitController::updateValues ()
{
	if (candidates.empty ())
		return;
	PCFEditCandidate& c = *candidates.front ();
	MEditContext* context = c.getContext ();
	MAudioEvent* left = c.getLeft ();
	MAudioEvent* right = c.getRight ();
	if (!context || !left || !right)
		return;
	// While this is set, changes reported by the values do not come back as edits. It is a plain
	// switch, not a count, and is off when this method ends, so the method must not be called
	// inside another stretch that relies on it. The early returns come before it is set and cannot
	// leave it on.
	updating = true;
	const double out = context->toGlobalLength (left, left->getFadeOutLength ());
	const double in = context->toGlobalLength (right, right->getFadeInLength ());
	auto seconds = [this] (int32 tag, double value) {
		if (auto* time = FCast<TTimeValue> (findValueByTag (tag)))
			time->setSeconds (false, value);
	};
	seconds (kLeftLength, out);
	seconds (kRightLength, in);
	if (auto* db = FCast<PDbValue> (findValueByTag (kLeftVolume)))
		db->setGain (left->getVolume ());
	if (auto* db = FCast<PDbValue> (findValueByTag (kRightVolume)))
		db->setGain (right->getVolume ());
	setIntValue (kSymmetric, left->isFlag2Clear () ? 1 : 0);
	setIntValue (kLeftSlider, lengthToSlider (out));
	setIntValue (kRightSlider, lengthToSlider (in));
	setFloat (kLeftOverlap, float (left->getFadeOutSplice () * 100.));
	setFloat (kRightOverlap, float (right->getFadeInSplice () * 100.));
	const double outSplice = fadeOutSpliceOf (*context, *left);
	const double inSplice = fadeInSpliceOf (*context, *right);
	seconds (kFadeOutPos, outSplice);
	seconds (kFadeInPos, inSplice);
	// Positive when the fade-in's splice point lies after the fade-out's: points at 1.6 s and 1.7
	// s show 0.1 s. setSpliceOffset takes the offset with the same sign.
	seconds (kSpliceOffset, inSplice - outSplice);
	updating = false;
}

double MCrossfadeEditUnitController::valueSeconds (int32 tag)
{
	auto* time = FCast<TTimeValue> (findValueByTag (tag));
	return time ? time->getSeconds () : 0.;
}

//------------------------------------------------------------------------
// Value changes
//------------------------------------------------------------------------
void MCrossfadeEditUnitController::updateFrom (CmObject* sender, int32 message)
{
	// The project changed, by an edit here, an undo or something else. revalidate comes first
	// because updateValues and syncCurves need a crossfade that still exists. During this
	// controller's own guarded edits nothing is done; the code that set the flag refreshes what it
	// needs afterwards.
	if (sender && sender == watchedRoot)
	{
		if (!updating && !revalidate ())
		{
			updateValues ();
			syncCurves (false);
		}
		return;
	}
	if (sender && sender == previewerObject)
	{
		// The preview buttons are cleared when playing has stopped and also when the previewer
		// plays for another listener, as this editor's preview is over in both cases.
		const bool mine = previewer && previewer->getListener () == static_cast<FUnknown*> (static_cast<IController*> (this)) &&
		                  (previewer->getState () & IAudioPreviewer2::kPlaying);
		if (!mine)
			for (int32 tag : {kPreviewFadeOut, kPreviewCrossfade, kPreviewFadeIn})
				setIntValue (tag, 0);
		return;
	}
	auto* value = FCast<UValue> (sender);
	if (!value || message != kChanged || updating)
	{
		UValueContainer::updateFrom (sender, message);
		return;
	}
	valueChanged (value->getTag (), value);
}

// Runs the edit or action that belongs to a changed value. Cases that end in break are edits and
// reach the code at the end, which either restores the controls or asks for a zoom; cases that
// return touch the view, the settings, the preview or the curves, and handle their own refresh.
void MCrossfadeEditUnitController::valueChanged (int32 tag, UValue* value)
{
	if (candidates.empty ())
		return;
	const std::vector<PCFEditCandidate*> all = getCandidates ();
	MRoot* root = getRoot ();
	const bool pressed = value->getValue () >= 1;
	bool changed = true;
	switch (tag)
	{
		case kLeftLength:
		case kRightLength:
		{
			// The limit is read before the edit, so the message tells what held when the length
			// was typed. Asking for 5 s where 2.5 s is the largest sets 2.5 s and shows the
			// message; if the fade was 2.5 s long already, nothing changes and the field snaps
			// back. The small margin keeps rounding from raising the message.
			const double asked = valueSeconds (tag);
			const double largest = CrossfadeEdits::largestFadeLength (all, tag == kLeftLength);
			changed = CrossfadeEdits::setFadeLength (all, tag == kLeftLength, asked, root);
			// Held to what the takes' audio allows: said, not only snapped back.
			if (asked > largest + 1e-6)
				tellFadeLimit (largest);
			break;
		}
		case kLeftSlider:
		case kRightSlider:
			changed = slide (tag, value->getValue (), value->isEditing ());
			break;
		case kLeftVolume:
		case kRightVolume:
		{
			auto* db = FCast<PDbValue> (value);
			// setVolume wants decibels, and a gain of 0 has no finite logarithm, so -200 dB stands
			// in for silence. A gain of 0.5 gives about -6.02 dB.
			const double gain = db ? db->getGain () : 1.;
			changed = CrossfadeEdits::setVolume (all, tag == kLeftVolume, gain > 0. ? 20. * std::log10 (gain) : -200., root);
			break;
		}
		case kLeftOverlap:
		case kRightOverlap:
			changed = CrossfadeEdits::setOverlap (all, tag == kLeftOverlap, getFloat (tag) / 100., root);
			break;
		case kSpliceOffset:
			changed = CrossfadeEdits::setSpliceOffset (all, valueSeconds (tag), root);
			break;
		case kSymmetric:
			changed = CrossfadeEdits::setSymmetric (all, pressed, root);
			break;
		case kFadeOutPos:
		case kFadeInPos:
			changed = setSplicePosition (tag, valueSeconds (tag));
			break;
		case kNudgeFadeOutLeft:
		case kNudgeFadeOutRight:
		case kNudgeFadeInLeft:
		case kNudgeFadeInRight:
			// The arrows act as push buttons: the value goes back to 0 after the nudge, so the
			// next click is a change again. When that reset is reported here, pressed is false and
			// nothing moves.
			if (pressed)
			{
				const bool earlier = tag == kNudgeFadeOutLeft || tag == kNudgeFadeInLeft;
				changed = nudge (tag, earlier ? -nudgeStepSeconds : nudgeStepSeconds);
			}
			setIntValue (tag, 0);
			break;
		case kNudgeModeMoveAudio:
		case kNudgeModeMoveFade:
			// The two modes are one choice.
			setIntValue (tag == kNudgeModeMoveAudio ? kNudgeModeMoveFade : kNudgeModeMoveAudio, pressed ? 0 : 1);
			return;
		case kCurvesLinked:
			setCurvesLinked (pressed);
			return;
		case kEqualPower:
			setEqualPower (pressed);
			return;
		case kPreviewFadeOut:
		case kPreviewCrossfade:
		case kPreviewFadeIn:
			if (pressed)
				preview (tag);
			else
				stopPreview ();
			return;
		case kAsDefault:
			if (pressed)
				storeDefault ();
			setIntValue (tag, 0);
			return;
		case kRecallDefault:
			if (pressed)
				applyDefault ();
			setIntValue (tag, 0);
			break;
		case kPrevFade:
		case kNextFade:
			if (pressed)
				gotoNeighbourFade (tag == kNextFade);
			setIntValue (tag, 0);
			return;
		case kOk:
			// The window closes itself (it hears the value).
			return;
		case kZoomToFade:
			if (pressed)
				zoomToFade ();
			setIntValue (tag, 0);
			return;
		case kAutoZoomToFade:
			if (pressed)
				zoomToFade ();
			return;
		case kDataZoom:
			notifyChanged (kPreviewMoved); // the viewer redraws its waveforms
			saveSettings ();
			return;
		case kPreRoll:
		case kPostRoll:
		case kUsePreRoll:
		case kUsePostRoll:
		case kSelectionFollows:
		case kChainingMode:
			saveSettings ();
			return;
		default: return;
	}
	// A refused edit leaves the model untouched, so no change of the root would correct the typed
	// figure; that has to be done here. After a successful edit the zoom waits for the idle step,
	// and it is not asked for while a control is being dragged, as the axis would move during the
	// gesture.
	if (!changed)
		updateValues (); // refused or no change: the controls snap back
	else if (getIntValue (kAutoZoomToFade) >= 1 && !value->isEditing ())
		zoomDue = true; // the next idle step zooms to the edited crossfade
}

//------------------------------------------------------------------------
// The length sliders
//------------------------------------------------------------------------
bool MCrossfadeEditUnitController::slide (int32 tag, int32 position, bool dragging)
{
	// Handles one change of a length slider. While dragging, the edits are made directly and
	// recorded nowhere; the release turns the whole drag into one undo step. A change that comes
	// without a drag, with no record open, is a plain recorded edit.
	const std::vector<PCFEditCandidate*> all = getCandidates ();
	const bool left = tag == kLeftSlider;
	const double length = sliderToLength (position);
	if (!dragging && !sliderRecord)
		return CrossfadeEdits::setFadeLength (all, left, length, getRoot ());
	if (!sliderRecord)
	{
		// The first move: the state before the drag, kept unperformed (every
		// command swaps, so performing the record puts it back).
		sliderRecord = IPtr<MMacroCommand>::adopt (new MMacroCommand);
		// Both events of every listed crossfade are captured, not just the side being dragged: a
		// symmetric crossfade changes both fades, and a fade around a fixed splice point moves the
		// event's edge as well. Hence start, length and offset are kept along with the two fade
		// lengths.
		for (PCFEditCandidate* c : all)
		{
			auto* node = FCast<MListNode> (c->getContext ()->getDataNode ());
			for (MAudioEvent* event : {c->getLeft (), c->getRight ()})
			{
				sliderRecord->addCommand (new MSizeCommand (event, node, 0, event->getStart (), event->getLength (),
				                                            event->getOffset (), -1.));
				sliderRecord->addCommand (new MFadeOutLengthCommand (event, node, event->getFadeOutLength ()));
				sliderRecord->addCommand (new MFadeInLengthCommand (event, node, event->getFadeInLength ()));
			}
		}
	}
	// The flag keeps the changes of the root from refreshing the controls halfway through the
	// edit. A slider at 0 makes no edit, so the fade keeps the length of the last move above 0.
	updating = true;
	if (length > 0.)
		CrossfadeEdits::setFadeLength (all, left, length, getRoot (), false);
	updating = false;
	if (dragging)
	{
		// The slider shows the length the limits let through.
		updateValues ();
		return true;
	}
	// The release: everything back, then the drag's end as one step.
	IPtr<MMacroCommand> record = std::move (sliderRecord);
	// Dragging from 0.5 s towards 1.2 s with a limit of 1 s leaves 1 s in the length field. On
	// release that figure is read, the record puts 0.5 s back, and one recorded edit goes from 0.5
	// s to 1 s. Without restoring first, undo would return to the last drag position instead of
	// the state before the drag. The record was moved out, so the next drag starts a new one.
	updating = true;
	const double reached = valueSeconds (left ? kLeftLength : kRightLength);
	record->execute ();
	updating = false;
	// Letting go at 0 restores the old state and records nothing; the false result makes
	// valueChanged put the slider back to the actual length. The attribute is then removed from
	// each crossfade, so that nothing kept for this drag is carried into a later edit.
	const bool done = length > 0. && CrossfadeEdits::setFadeLength (all, left, reached, getRoot ());
	for (PCFEditCandidate* c : all)
		c->removeAttribute (PCFEditCandidate::kSpliceTime);
	return done;
}

//------------------------------------------------------------------------
// Nudges
//------------------------------------------------------------------------
bool MCrossfadeEditUnitController::nudge (int32 tag, double amount)
{
	// Moves one splice point of every listed crossfade by the amount in seconds, negative for
	// earlier. False means nothing moved, and valueChanged then restores the fields.
	if (candidates.empty () || !candidates.front ()->getLeft () || std::fabs (amount) < 1e-7)
		return false;
	const bool fadeOut = tag == kNudgeFadeOutLeft || tag == kNudgeFadeOutRight;
	const bool symmetric = candidates.front ()->getLeft ()->isFlag2Clear ();
	// The fade-out of an unsymmetric crossfade has no audio to carry.
	const bool moveAudio = getIntValue (kNudgeModeMoveAudio) >= 1 && (symmetric || !fadeOut);
	// The first crossfade's symmetry decides the mode for all. Without audio, the fade-out resizes
	// the left event's end and the fade-in the right event's start. With audio, the drag modes
	// kMoveRight and kMoveRightEnd are used instead. On an unsymmetric crossfade the fade-out is
	// resized whatever the nudge mode says.
	int32 mode;
	if (!moveAudio)
		mode = fadeOut ? PCrossfadeDrag::kSizeLeftEnd : PCrossfadeDrag::kSizeRightStart;
	else
		mode = fadeOut ? PCrossfadeDrag::kMoveRight : PCrossfadeDrag::kMoveRightEnd;
	PCrossfadeDrag move (getCandidates (), mode, getIntValue (kChainingMode));
	// moveTo returns how far the move really went. When the limits leave practically nothing, the
	// drag is closed without a named step and the nudge counts as refused.
	if (std::fabs (move.moveTo (amount)) < 1e-7)
	{
		move.finish (true, getRoot ());
		return false;
	}
	return move.finish (false, getRoot (), crossfadeText (u"Move Fade"));
}

// Turns a typed position into a nudge by the difference: with the point at 1.6 s, typing 1.75 s
// nudges by 0.15 s. The nudge tag passed on merely names the side, since the direction comes from
// the sign. The difference is taken from the first crossfade and applied to all.
bool MCrossfadeEditUnitController::setSplicePosition (int32 tag, double seconds)
{
	if (candidates.empty ())
		return false;
	PCFEditCandidate& c = *candidates.front ();
	if (!c.getContext () || !c.getLeft () || !c.getRight ())
		return false;
	const double now =
	    tag == kFadeOutPos ? fadeOutSpliceOf (*c.getContext (), *c.getLeft ()) : fadeInSpliceOf (*c.getContext (), *c.getRight ());
	return nudge (tag == kFadeOutPos ? kNudgeFadeOutLeft : kNudgeFadeInLeft, seconds - now);
}

//------------------------------------------------------------------------
// Curves
//------------------------------------------------------------------------
MFadeCurveController* MCrossfadeEditUnitController::getCurveController (bool fadeOut)
{
	// Each curve controller is made when it is first asked for, so elsewhere both slots have to be
	// tested for null. One made while no crossfade is listed starts disabled and without a model;
	// setCandidates supplies both later.
	IPtr<MFadeCurveController>& slot = fadeOut ? fadeOutCurve : fadeInCurve;
	if (!slot)
	{
		MInterpolator* model = nullptr;
		if (!candidates.empty ())
			model = fadeOut ? candidates.front ()->getLeft ()->getFadeOutCurve ()
			                : candidates.front ()->getRight ()->getFadeInCurve ();
		slot = IPtr<MFadeCurveController>::adopt (new MFadeCurveController (model, this, fadeOut));
		if (candidates.empty ())
			slot->setAllEnabled (false);
		else
			slot->setAudioEvent (fadeOut ? candidates.front ()->getLeft () : candidates.front ()->getRight ());
		// syncCurves can pair the two controllers only if both exist. When the second is made
		// after the switches were set, the pairing has to be caught up here, or a linked curve
		// would not follow its partner until the next sync.
		if (fadeOutCurve && fadeInCurve && getIntValue (kCurvesLinked) + getIntValue (kEqualPower) > 0)
		{
			fadeOutCurve->setPartner (fadeInCurve.get ());
			fadeInCurve->setPartner (fadeOutCurve.get ());
		}
	}
	return slot.get ();
}

UValue* MCrossfadeEditUnitController::findValue (const char8* name)
{
	if (name && std::string_view (name) == "previewVolume")
	{
		if (!previewer)
			return nullptr;
		// The previewer keeps the value; this controller keeps the previewer.
		FUnknown* face = previewer->getVolumeValue ();
		// The reference from getVolumeValue is released before returning, so the caller gets a
		// borrowed pointer that lasts as long as the previewer keeps its value.
		UValue* value = face ? FCast<UValue> (borrowFace<FObject> (face)) : nullptr;
		if (face)
			face->release ();
		return value;
	}
	return UValueContainer::findValue (name);
}

FUnknown* MCrossfadeEditUnitController::getObject (const char8* name)
{
	// Asking for one of the curve objects creates its controller if necessary. A null name is
	// treated as empty and goes to the base class.
	const std::string_view key (name ? name : "");
	if (key == "fadeOutCurve" || key == "fadeInCurve")
		return static_cast<IController*> (getCurveController (key == "fadeOutCurve"));
	if (key == "Preset")
	{
		UPresetController* presets = getPresetController ();
		return presets ? static_cast<IController*> (presets) : nullptr;
	}
	return UValueContainer::getObject (name);
}

// Brings the curve controllers, their pairing and the two switches into line with the first
// crossfade's events. Without force the switches and the pairing are worked out again only if an
// event now holds another curve object. The comparison is by pointer, so a curve changed in place
// goes unnoticed here.
void MCrossfadeEditUnitController::syncCurves (bool force)
{
	if (candidates.empty ())
		return;
	MAudioEvent* left = candidates.front ()->getLeft ();
	MAudioEvent* right = candidates.front ()->getRight ();
	// The takes' audio under the curves, over their fades as they are now.
	if (fadeOutCurve)
		fadeOutCurve->setAudioEvent (left);
	if (fadeInCurve)
		fadeInCurve->setAudioEvent (right);
	bool curveChanged = false;
	if (fadeOutCurve && fadeOutCurve->getModelCurve () != left->getFadeOutCurve ())
	{
		fadeOutCurve->setModelCurve (left->getFadeOutCurve ());
		curveChanged = true;
	}
	if (fadeInCurve && fadeInCurve->getModelCurve () != right->getFadeInCurve ())
	{
		fadeInCurve->setModelCurve (right->getFadeInCurve ());
		curveChanged = true;
	}
	if (!curveChanged && !force)
		return;
	MInterpolator* out = left->getFadeOutCurve ();
	MInterpolator* in = right->getFadeInCurve ();
	// Equal power is judged by the fade-out's curve, and by the fade-in's only if the fade-out has
	// none. It rules out linked, so the two switches are not both set here.
	const bool equalPower = FCast<MEqualPowerInterpolator> (out ? out : in) != nullptr;
	const bool linked = !equalPower && curvesMirrored (out, in);
	// Setting the switches must not reach valueChanged: setEqualPower and setCurvesLinked store
	// curves, and merely showing the state would then edit the project.
	updating = true;
	setIntValue (kEqualPower, equalPower ? 1 : 0);
	setIntValue (kCurvesLinked, linked ? 1 : 0);
	updating = false;
	if (fadeOutCurve && fadeInCurve)
	{
		const bool pair = equalPower || linked;
		fadeOutCurve->setPartner (pair ? fadeInCurve.get () : nullptr);
		fadeInCurve->setPartner (pair ? fadeOutCurve.get () : nullptr);
	}
}

void MCrossfadeEditUnitController::setCurvesLinked (bool on)
{
	// Asking through getCurveController makes sure both exist, even if the skin has shown neither
	// yet. Switching off separates the two controllers and leaves both curves as they are.
	MFadeCurveController* out = getCurveController (true);
	MFadeCurveController* in = getCurveController (false);
	if (!on)
	{
		out->setPartner (nullptr);
		in->setPartner (nullptr);
		return;
	}
	if (getIntValue (kEqualPower) >= 1)
	{
		// Equal power gives way to linking. The switch is cleared under the flag so that
		// setEqualPower (false) does not run and store a pair of curves of its own.
		updating = true;
		setIntValue (kEqualPower, 0);
		updating = false;
	}
	out->setPartner (in);
	in->setPartner (out);
	// The side not edited last follows the other: one "SetCurves" step.
	MFadeCurveController* leader = lastCurveFadeOut ? out : in;
	leader->applyCurve ();
	// If the leader's working curve is equal to the stored one, applying it brings no change that
	// could carry the other side along.
	if (leader->getModelCurve () && leader->getWorkingCurve () &&
	    leader->getWorkingCurve ()->isEqual (leader->getModelCurve ()))
	{
		// The leader's curve is stored already: the follower takes its
		// mirror on its own.
		MFadeCurveController* follower = leader == out ? in : out;
		// The partner is detached while the follower applies its mirrored curve, so that it is
		// applied for its own side alone, and is attached again afterwards. The mirror has to be
		// taken before the detaching.
		follower->followPartner (leader->getWorkingCurve ());
		follower->setPartner (nullptr);
		follower->applyCurve ();
		follower->setPartner (leader);
	}
}

void MCrossfadeEditUnitController::setEqualPower (bool on)
{
	MFadeCurveController* out = getCurveController (true);
	MFadeCurveController* in = getCurveController (false);
	// The counterpart of what setCurvesLinked does: the other switch is cleared without running
	// its handler, so that only one of the two is on.
	if (on && getIntValue (kCurvesLinked) >= 1)
	{
		updating = true;
		setIntValue (kCurvesLinked, 0);
		updating = false;
	}
	out->setPartner (in);
	in->setPartner (out);
	// Both controllers are marked as applying while they switch over, and the result is stored
	// below by a single setCurves call. The two curves thus arrive in the events together.
	out->setApplying (true);
	in->setApplying (true);
	out->setEqualPower (on);
	in->setEqualPower (on);
	out->setApplying (false);
	in->setApplying (false);
	// Both curves as one "SetCurves" step: the fade-out leads.
	IPtr<MInterpolator> outCopy = IPtr<MInterpolator>::adopt (out->getWorkingCurve ()->clone ());
	IPtr<MInterpolator> inCopy = IPtr<MInterpolator>::adopt (in->getWorkingCurve ()->clone ());
	// The copies take over the value range of the curves stored in the events, as the working
	// curves may use another one. The points are recalculated after the range is set, because they
	// depend on it. Working on clones leaves the controllers' own curves untouched.
	if (out->getModelCurve ())
	{
		outCopy->setRangeFrom (*out->getModelCurve ());
		outCopy->recalculate ();
	}
	if (in->getModelCurve ())
	{
		inCopy->setRangeFrom (*in->getModelCurve ());
		inCopy->recalculate ();
	}
	setCurves (outCopy.get (), inCopy.get ());
	if (!on)
	{
		out->setPartner (nullptr);
		in->setPartner (nullptr);
	}
}

// Stores the curves in all listed crossfades; a null one leaves its side alone. The flag holds
// back the reaction to the root's change during the edit, and the sync afterwards picks up the new
// curve objects from the events.
bool MCrossfadeEditUnitController::setCurves (MInterpolator* outCurve, MInterpolator* inCurve)
{
	updating = true;
	const bool done = CrossfadeEdits::setCurves (getCandidates (), outCurve, inCurve, getRoot ());
	updating = false;
	syncCurves (false);
	return done;
}

// Answers 1 for a handled message and 0 for one it could not use. "SetCurve" and "SetCurves"
// return 0 when a curve they need is missing or of another type.
int32 MCrossfadeEditUnitController::handleControllerMessage (FMessage* message)
{
	const std::string_view id (message && message->getId () ? message->getId () : "");
	if (id == "Idle")
	{
		idle ();
		return 1;
	}
	if (id == "SetCurve")
	{
		auto* curve = FCast<MInterpolator> (borrowFace<FObject> (message->getObject ("Curve")));
		const bool fadeOut = message->getInt ("FadeOut") != 0;
		// Remembers which side was edited last; setCurvesLinked makes that side the leader when
		// linking is switched on. "SetCurves" carries both sides and leaves this alone.
		lastCurveFadeOut = fadeOut;
		if (!curve)
			return 0;
		setCurves (fadeOut ? curve : nullptr, fadeOut ? nullptr : curve);
		return 1;
	}
	if (id == "SetCurves")
	{
		auto* out = FCast<MInterpolator> (borrowFace<FObject> (message->getObject ("OutCurve")));
		auto* in = FCast<MInterpolator> (borrowFace<FObject> (message->getObject ("InCurve")));
		if (!out || !in)
			return 0;
		setCurves (out, in);
		return 1;
	}
	if (id == "Before Open")
	{
		// The editor opens at the width it was left at (its time edit
		// controller keeps no zoom of its own), centred on the splice point;
		// never left, or asked to zoom after edits, it shows the crossfade
		// in the middle third.
		FDefaults* settings = FDefaultPool::instance ().findGroup (kSettingsGroup, 0, false);
		// A stored factor counts if it is finite and either positive or exactly -1. Anything else,
		// such as 0 or NaN, is treated as no memory of a width.
		double factor = 0.;
		const bool remembered = settings && settings->getFloat ("Window Zoom Factor", factor) &&
		                        std::isfinite (factor) && (factor > 0. || factor == -1.);
		if (getIntValue (kAutoZoomToFade) >= 1 || !remembered || !timeEdit)
			zoomToFade ();
		else
		{
			// The factor has to be set before zoomToSplice, which keeps the visible width it finds
			// and just moves the view so that the splice point is in the middle.
			timeEdit->setZoomFactor (TTime (secondsDomain, factor));
			zoomToSplice ();
		}
		return 1;
	}
	if (id == "Interpret" || id == "CanInterpret")
		return interpretCommand (message, id == "Interpret");
	if (id == "ContextMenu")
		return -1; // no context menu
	return UValueContainer::handleControllerMessage (message);
}

// Returns 1 if the command belongs to this editor and 0 if others should have it. With perform
// false it only answers that question, for "CanInterpret", and starts or stops nothing.
int32 MCrossfadeEditUnitController::interpretCommand (FMessage* message, bool perform)
{
	auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
	if (!action)
		return 0;
	const std::string_view category (action->getCategory ().text8 () ? action->getCategory ().text8 () : "");
	const std::string_view name (action->getName ().text8 () ? action->getName ().text8 () : "");
	// "Zoom In", "Zoom Out", "Undo Zoom", "Redo Zoom": the editor's axis.
	if (category == "Zoom" && timeEdit)
		return timeEdit->handleMessage (message);
	const bool mine = previewer && previewer->getListener () == static_cast<FUnknown*> (static_cast<IController*> (this)) &&
	                  (previewer->getState () & IAudioPreviewer2::kPlaying);
	// 0 means not ours, -1 means stop the preview, and any other figure is the tag of the preview
	// to start. The preview tags therefore have to stay above 0.
	int32 tag = 0;
	if (category == "Crossfade Editor")
	{
		if (name == "Play Fade Out")
			tag = kPreviewFadeOut;
		else if (name == "Play Fade In")
			tag = kPreviewFadeIn;
		else if (name == "Play Crossfade")
			tag = kPreviewCrossfade;
	}
	else if (category == "Media" && (name == "Preview Start" || name == "Preview Stop"))
		tag = name == "Preview Start" ? kPreviewCrossfade : -1;
	else if (category == "Transport" && previewer)
	{
		// One key with three outcomes, tested in this order: a running transport is stopped, else
		// an idle previewer starts the crossfade preview, else the preview ends. The transport
		// comes first so that the preview does not start on top of the playing project.
		if (name == "StartStop Preview")
		{
			TransportDevice* transport = TransportDevice::instance ();
			if (!perform)
				return 1;
			if (transport && transport->isPlaying ())
				transport->stop ();
			else if (!(previewer->getState () & IAudioPreviewer2::kPlaying))
				preview (kPreviewCrossfade);
			else
				stopPreview ();
			return 1;
		}
		// Stop and StartStop end a preview of this editor, else they are
		// the transport's.
		if ((name == "Stop" || name == "StartStop") && mine)
			tag = -1;
	}
	if (tag == 0)
		return 0;
	if (perform)
	{
		if (tag < 0)
			stopPreview ();
		else
			preview (tag);
	}
	return 1;
}

// Called regularly by the user interface. A zoom that is due waits until no manipulation is in
// progress, and one zoom serves all edits made since the last call.
void MCrossfadeEditUnitController::idle ()
{
	if (zoomDue && !manipulating)
	{
		zoomDue = false;
		zoomToFade ();
	}
	if (previewer && (previewer->getState () & IAudioPreviewer2::kPlaying) &&
	    previewer->getListener () == static_cast<FUnknown*> (static_cast<IController*> (this)))
		notifyChanged (kPreviewMoved); // the viewer moves its audition cursor
}

//------------------------------------------------------------------------
// The previous and next crossfade
//------------------------------------------------------------------------
bool MCrossfadeEditUnitController::gotoNeighbourFade (bool next)
{
	// Moves the editor to the previous or next crossfade of every context in the list. Each
	// context ends up with one crossfade, even if several of it were listed. False leaves the
	// current list untouched.
	if (candidates.empty ())
		return false;
	// Per context: the listed left event that starts first (or ends last).
	std::vector<std::pair<MEditContext*, MAudioEvent*>> references;
	for (const IPtr<PCFEditCandidate>& c : candidates)
	{
		MEditContext* context = c->getContext ();
		auto found = std::find_if (references.begin (), references.end (),
		                           [context] (const auto& entry) { return entry.first == context; });
		if (found == references.end ())
			references.push_back ({context, c->getLeft ()});
		else if (next ? context->getGlobalEnd (c->getLeft ()) > context->getGlobalEnd (found->second)
		              : context->getGlobalStart (c->getLeft ()) < context->getGlobalStart (found->second))
			found->second = c->getLeft ();
	}
	EventList found;
	double firstLeftEnd = 0., firstRightStart = 0.;
	for (const auto& entry : references)
	{
		MEditContext* context = entry.first;
		MAudioEvent* reference = entry.second;
		auto* list = FCast<MListNode> (context->getDataNode ());
		if (!list)
			return false;
		// The context's crossfades in order of their left event's start.
		std::vector<MAudioEvent*> lefts;
		// An event counts as the left side of a crossfade if it has a next partner. The list is
		// sorted here by start time, so the search below does not depend on the order of the
		// children.
		for (int32 i = 0; i < list->countChildren (); i++)
			if (auto* event = FCast<MAudioEvent> (list->childAt (i)); event && event->getNextCrossfadePartner ())
				lefts.push_back (event);
		std::sort (lefts.begin (), lefts.end (), [context] (MAudioEvent* a, MAudioEvent* b) {
			return context->getGlobalStart (a) < context->getGlobalStart (b);
		});
		const double from = context->getGlobalStart (reference);
		MAudioEvent* pick = nullptr;
		// The first context chooses freely; the others must pick a crossfade that overlaps that
		// choice in time, so several tracks step together. If the first one spans 11.5 s to 12 s,
		// another from 11.4 s to 11.8 s fits (11.8 >= 11.5 and 11.4 <= 12), while one from 14 s to
		// 14.5 s does not.
		auto overlapsFirst = [&] (MAudioEvent* left) {
			if (found.empty ())
				return true;
			MAudioEvent* right = left->getNextCrossfadePartner ();
			return context->getGlobalEnd (left) >= firstRightStart && context->getGlobalStart (right) <= firstLeftEnd;
		};
		if (next)
		{
			// The comparison is strict, here and in the backward search, so a crossfade that
			// starts at the same time as the reference is passed over and repeated steps keep
			// advancing.
			for (MAudioEvent* left : lefts)
				if (context->getGlobalStart (left) > from && left != reference && overlapsFirst (left))
				{
					pick = left;
					break;
				}
		}
		else
			for (auto it = lefts.rbegin (); it != lefts.rend (); ++it)
				if (context->getGlobalStart (*it) < from && *it != reference && overlapsFirst (*it))
				{
					pick = *it;
					break;
				}
		if (!pick)
			return false; // every context must have one, else nothing changes
		if (found.empty ())
		{
			firstLeftEnd = context->getGlobalEnd (pick);
			firstRightStart = context->getGlobalStart (pick->getNextCrossfadePartner ());
		}
		found.push_back ({pick, context});
	}
	// Reached only when every context has its pick, so the tracks cannot end up half moved.
	setCandidates (found);
	notifyChanged (kPreviewMoved);
	if (getIntValue (kSelectionFollows) >= 1)
		selectCandidateEvents ();
	return true;
}

void MCrossfadeEditUnitController::setSelectionView (UView* view)
{
	selectionView = view;
}

// The view given by setSelectionView has priority; without one the project window of the
// crossfades' root is used. Null when there is neither.
CmObject* MCrossfadeEditUnitController::findSelectionTarget ()
{
	if (UView* view = selectionView.get ())
		return view;
	MRoot* root = getRoot ();
	return root ? dynamic_cast<CmObject*> (borrowFace<FObject> (root->getProjectWindow ())) : nullptr;
}

bool MCrossfadeEditUnitController::selectCandidateEvents ()
{
	CmObject* target = findSelectionTarget ();
	if (!target || candidates.empty ())
		return false;
	// The message carries the right events of all listed crossfades and not the left ones. The
	// result is true only if the target reports that it handled the message.
	auto chosen = IPtr<CmArray>::adopt (new CmArray);
	for (const IPtr<PCFEditCandidate>& c : candidates)
		if (MAudioEvent* right = c->getRight ())
			chosen->add (right);
	auto message = IPtr<FMessage>::adopt (new FMessage ("Select Objects"));
	message->setObject ("List", chosen.get ());
	return target->handleMessage (message.get ()) > 0;
}

//------------------------------------------------------------------------
// The stored default
//------------------------------------------------------------------------
void MCrossfadeEditUnitController::storeDefault ()
{
	if (candidates.empty ())
		return;
	// The first crossfade serves as the pattern for the default. The attributes made here belong
	// to the caller, hence the adopting pointer.
	PCFEditCandidate& c = *candidates.front ();
	IPtr<FAttributes> settings =
	    IPtr<FAttributes>::adopt (MAudioEditMethods::crossfadeSettingsFromEvents (*c.getContext (), c.getLeft (), c.getRight ()));
	MAudioEditMethods::setCrossfadePreset (settings.get ());
}

void MCrossfadeEditUnitController::applyDefault ()
{
	applySettings (MAudioEditMethods::getCrossfadePreset ());
}

bool MCrossfadeEditUnitController::applySettings (FAttributes* settings)
{
	if (!settings)
		return false;
	// The commands of all crossfades are gathered in one macro, so a single undo takes the preset
	// back everywhere. A crossfade for which no command comes back adds nothing, and an empty
	// macro is not recorded.
	auto step = IPtr<MMacroCommand>::adopt (new MMacroCommand);
	for (const IPtr<PCFEditCandidate>& c : candidates)
		if (MMacroCommand* one = MAudioEditMethods::applyCrossfadeSettings (settings, *c->getContext (), c->getLeft (),
		                                                                    c->getRight (), false))
			step->addCommand (one);
	const bool changed = step->countCommands () > 0;
	if (changed)
		step->recordDone (crossfadeText (u"Apply Crossfade Preset"), getRoot ());
	// The controls and curves are refreshed even when nothing changed. The sync is forced so that
	// the linked and equal power switches are judged again for the curves now in the events.
	updateValues ();
	syncCurves (true);
	if (changed && getIntValue (kAutoZoomToFade) >= 1)
		zoomDue = true;
	return changed;
}

//------------------------------------------------------------------------
// The presets of "NewCrossfade"
//------------------------------------------------------------------------
UPresetController* MCrossfadeEditUnitController::getPresetController ()
{
	// Made on the first request. If there is no preset list the result is null and the next call
	// tries again. This controller is the storage behind the list: createPresetAttributes supplies
	// what is stored and restorePreset applies what is chosen.
	if (!presetController)
		if (FPresetList* list = FPresetPool::instance ().getList (kPresetList, 0, nullptr))
		{
			auto* value = new UPresetListValue (this, list, static_cast<IPresetStorage*> (this));
			value->addHook (new UPresetControllerHook (true));
			value->setEmptyText (crossfadeText (u"No Preset"));
			presetController = IPtr<UPresetController>::adopt (new UPresetController (value));
		}
	return presetController.get ();
}

// Describes the first crossfade for a new preset; null means there is nothing to store. The caller
// takes over the returned object, as storeDefault does with the result of the same function.
FAttributes* MCrossfadeEditUnitController::createPresetAttributes (CmObject* object)
{
	if (candidates.empty ())
		return nullptr;
	PCFEditCandidate& c = *candidates.front ();
	if (!c.getContext () || !c.getLeft () || !c.getRight ())
		return nullptr;
	return MAudioEditMethods::crossfadeSettingsFromEvents (*c.getContext (), c.getLeft (), c.getRight ());
}

bool MCrossfadeEditUnitController::restorePreset (CmObject* object, CmObject* data)
{
	// Data of another type casts to null, which applySettings refuses with false.
	return applySettings (FCast<FAttributes> (data));
}

CmObject* MCrossfadeEditUnitController::viewCreated (CmObject* view, CmObject* element)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	// The view made for the skin's "leftLength" node is remembered as the one to take the focus.
	// takeFocusView hands it out once and clears the pointer, so a later call gets null instead of
	// a view that may be gone.
	if (node && node->name == "leftLength")
		focusView = view;
	return UValueContainer::viewCreated (view, element);
}

CmObject* MCrossfadeEditUnitController::takeFocusView ()
{
	CmObject* view = focusView;
	focusView = nullptr;
	return view;
}

CmObject* MCrossfadeEditUnitController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	// Only the node named "crossfadeView" is built here; all other elements go to the base class.
	// The node's four figures are used as left, top, right and bottom.
	if (!node || node->name != "crossfadeView")
		return UValueContainer::createView (element, description);
	int32 edges[4];
	node->getRect (edges);
	return buildTimeArea (URect (edges[0], edges[1], edges[2], edges[3]));
}

//------------------------------------------------------------------------
// The time axis
//------------------------------------------------------------------------
bool MCrossfadeEditUnitController::crossfadeRegion (double& from, double& to) const
{
	if (candidates.empty ())
		return false;
	PCFEditCandidate& c = *candidates.front ();
	MEditContext* context = c.getContext ();
	MAudioEvent* left = c.getLeft ();
	MAudioEvent* right = c.getRight ();
	if (!context || !left || !right)
		return false;
	// The region covers the overlap of the events as well as both fades, whichever reaches
	// further. If the left event ends at 2 s with a fade of 0.5 s and the right one starts at 1.5
	// s with a fade of 0.7 s, it runs from 1.5 s to 2.2 s. False without a complete crossfade or
	// with times that are not finite.
	const double leftEnd = context->getGlobalEnd (left);
	const double fadeOutStart = leftEnd - context->toGlobalLength (left, left->getFadeOutLength ());
	const double rightStart = context->getGlobalStart (right);
	const double fadeInEnd = rightStart + context->toGlobalLength (right, right->getFadeInLength ());
	from = std::min (rightStart, fadeOutStart);
	to = std::max (leftEnd, fadeInEnd);
	return std::isfinite (from) && std::isfinite (to);
}

// Sets the end of the axis so that the clips' whole audio can be reached, not just the part the
// events play. It is at least 60 s and leaves 10 s after the last audio.
void MCrossfadeEditUnitController::updateScaleRange ()
{
	if (!timeEdit)
		return;
	double end = 60.;
	for (const IPtr<PCFEditCandidate>& c : candidates)
		for (MAudioEvent* event : {c->getLeft (), c->getRight ()})
		{
			MEditContext* context = c->getContext ();
			if (!event || !context)
				continue;
			// The clip's end in the project is the event's start minus its offset plus the clip's
			// duration. A start at 101.5 s, an offset of 3 s and a clip of 40 s give 138.5 s, and
			// so an axis up to 148.5 s. The test of the sample rate keeps the division from
			// hitting 0.
			double clipEnd = context->getGlobalEnd (event);
			if (PAudioClip* clip = event->getClip (); clip && clip->getSampleRate () > 0)
				clipEnd = std::max (clipEnd, context->getGlobalStart (event) - context->getGlobalOffset (event) +
				                                 double (clip->getFrameCount ()) / clip->getSampleRate ());
			if (std::isfinite (clipEnd))
				end = std::max (end, clipEnd + 10.);
		}
	PTimeScale* scale = timeEdit->getTimeScale ();
	// The ruler is refitted only when the end really differs, so stepping between crossfades
	// within the same range leaves the zoom alone.
	if (!scale->getEnd ().isEqual (TTime (secondsDomain, end)))
	{
		scale->setEnd (TTime (secondsDomain, end));
		if (PTimeScaleView* ruler = timeEdit->getRuler ())
			ruler->fitScaleToWidth ();
	}
}

MTimeEditController* MCrossfadeEditUnitController::makeTimeEdit ()
{
	if (!timeEdit)
	{
		timeEdit = IPtr<MTimeEditController>::adopt (new MTimeEditController (getRoot ()));
		// The editor's own axis: no transport cursor, no locators.
		timeEdit->setTransportIndependent (true);
		// The editor has no context menu.
		timeEdit->setFlags (timeEdit->getFlags () | GEditController::kNoContextCommands);
		// The unit gets a plain pointer to this controller, which the destructor clears again.
		// Both objects are made together, so code that finds timeEdit set may use timeUnit too.
		timeUnit = IPtr<PEditUnitController>::adopt (new CrossfadeTimeUnit (this));
		timeEdit->addUnitController (timeUnit.get ());
	}
	return timeEdit.get ();
}

UView* MCrossfadeEditUnitController::buildTimeArea (const URect& rect)
{
	// The time edit controller has to exist before the range can be set, and the range comes
	// before the ruler is made, so the ruler starts out on the right scale.
	makeTimeEdit ();
	updateScaleRange ();
	constexpr int32 kRulerHeight = 20, kStripHeight = 16;
	// An area of 600 by 300 gets the ruler from 0 to 20, the viewer from 20 to 284, and below it
	// the zoom strip from 0 to 536 and the waveform zoom from 540 to 600. Children are placed
	// relative to the area, so only the width and height of the given rectangle matter for them.
	const int32 width = rect.getWidth (), height = rect.getHeight ();
	auto* area = new UView (rect, u"crossfadeView");
	if (UView* ruler = timeEdit->createRuler (URect (0, 0, width, kRulerHeight), 6))
	{
		ruler->setSizeMode (0x700);
		area->addView (ruler);
		timeUnit->addView (timeEdit->getRuler ());
		// Off the transport: no position cursor on the ruler (the audition
		// cursor is the viewer's).
		timeEdit->getRuler ()->showCursor (false);
	}
	area->addView (new MCrossfadeEventViewer (URect (0, kRulerHeight, width, height - kStripHeight), this));
	// The zoom strip, and at its right the waveforms' vertical zoom.
	constexpr int32 kDataZoomWidth = 60, kGap = 4;
	if (UView* strip = timeEdit->createZoomStrip (URect (0, height - kStripHeight, width - kDataZoomWidth - kGap, height)))
		area->addView (strip);
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	if (UControl* zoom = scheme ? scheme->createControl (5, URect (width - kDataZoomWidth, height - kStripHeight, width, height),
	                                                     528, findValue ("dataZoom"), nullptr)
	                            : nullptr)
	{
		zoom->setTooltip (crossfadeText (u"Waveform Zoom"));
		area->addView (zoom);
	}
	// Has to come last, as zoomToFade does nothing until the ruler exists.
	zoomToFade ();
	return area;
}

// The vertical magnification of the waveforms, exponential over the control's range: 0 gives 1,
// 5000 about 3.87 and 10000 gives 15. Equal steps of the control thus enlarge by equal factors.
double MCrossfadeEditUnitController::getDataZoom ()
{
	const int32 position = std::clamp (getIntValue (kDataZoom), 0, 10000);
	return std::pow (15., double (position) / 10000.);
}

bool MCrossfadeEditUnitController::zoomToFade ()
{
	double from = 0., to = 0.;
	if (!timeEdit || !timeEdit->getRuler () || !crossfadeRegion (from, to))
		return false;
	// The crossfade's own width is added on both sides, which puts it in the middle third: 1.5 s
	// to 2 s shows 1 s to 2.5 s. At least 10 ms is used, so that a crossfade of no length still
	// gives a range that can be shown. The old view is pushed first, so that "Undo Zoom" can
	// return to it.
	const double w = std::max (to - from, 0.01);
	timeEdit->pushZoomUndo ();
	const bool done =
	    timeEdit->setVisibleRange (TTime (secondsDomain, from - w), TTime (secondsDomain, to + w), true, false, 0);
	notifyChanged (kPreviewMoved); // the viewer redraws on the new axis
	return done;
}

// The fade-out's splice point of the first crossfade, which serves as the fixed point of the zoom
// commands. On false the argument is left as it was.
bool MCrossfadeEditUnitController::getReferencePosition (double& seconds) const
{
	if (candidates.empty ())
		return false;
	const PCFEditCandidate& c = *candidates.front ();
	if (!c.getContext () || !c.getLeft ())
		return false;
	seconds = fadeOutSpliceOf (*c.getContext (), *c.getLeft ());
	return true;
}

bool MCrossfadeEditUnitController::zoomToSplice ()
{
	if (!timeEdit || !timeEdit->getRuler () || candidates.empty ())
		return false;
	PCFEditCandidate& c = *candidates.front ();
	if (!c.getContext () || !c.getLeft ())
		return false;
	TTime left, right;
	if (!timeEdit->getVisibleRange (left, right))
		return false;
	// The visible width stays and only the position changes: a view of 10 s around a splice point
	// at 20 s becomes 15 s to 25 s. Unlike zoomToFade this pushes no zoom undo, since the zoom
	// itself is not changed.
	const double half = (right.seconds () - left.seconds ()) / 2.;
	const double splice = fadeOutSpliceOf (*c.getContext (), *c.getLeft ());
	const bool done = timeEdit->setVisibleRange (TTime (secondsDomain, splice - half), TTime (secondsDomain, splice + half),
	                                             true, false, 0);
	notifyChanged (kPreviewMoved);
	return done;
}
