/*
 * Routes audio edit actions to the operations that carry them out and gathers the events those
 * operations work on. An action is matched by category and name in interpretCommand, which hands
 * on the flag for a mere check and turns the bool result into an answer code. Operations such as
 * removeFades then call collectAudioCandidates, which fills a list of events with their contexts
 * from the clip editor, the selection or the current context. Start-up creates the mode value and
 * registers two preferences; the value exists only until shutdown, so its accessors allow for
 * null. The remaining methods work out pitch factors and event domains and restore crossfade links
 * between copied events.
 */
#include "audio/clips/maudioeditmethods.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pmediadescriptor.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/paudioclipcommands.h"
#include "audio/events/maudioevent.h"
#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "framework/actions/gaction.h"
#include "framework/edit/gselection.h"
#include "framework/preferences/gpreference.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/prangeselection.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "objects/cmcontainer.h"
#include "transport/time/ttimedomain.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
UStringListValue* audioEditModeValue = nullptr; ///< counted (the preference holds one more)
} // namespace

std::atomic<bool>& MAudioEditMethods::localPreviewFlag ()
{
	// The preference keeps the address of this flag, so it has to be a static that outlasts it.
	// Being atomic, it can be read on another thread than the one that changes the setting.
	static std::atomic<bool> flag {false};
	return flag;
}

int32 MAudioEditMethods::getNewVersionMode ()
{
	// Before startUp and after shutDown this answers 0, the same as the first choice, "Open
	// Options Dialog".
	return audioEditModeValue ? audioEditModeValue->getValue () : 0;
}

void MAudioEditMethods::setNewVersionMode (int32 mode)
{
	if (audioEditModeValue)
		audioEditModeValue->setValue (mode);
}

bool MAudioEditMethods::isLocalPreviewStartStop ()
{
	return localPreviewFlag ().load (std::memory_order_acquire);
}

UStringListValue* MAudioEditMethods::getNewVersionModeValue ()
{
	return audioEditModeValue;
}

bool MAudioEditMethods::startUp ()
{
	if (!audioEditModeValue)
	{
		// The position of a text is its mode number, 0 to 2, so a new order would change what
		// getNewVersionMode means. The null ends the list.
		const char16* texts[] = {getTranslatedLiteral ("Open Options Dialog"),
		                         getTranslatedLiteral ("Assume New Versions"), getTranslatedLiteral ("Assume Skipping"),
		                         nullptr};
		audioEditModeValue = new UStringListValue (texts);
		audioEditModeValue->setValue (0);
	}
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// Without a preference manager start-up still succeeds, and the mode value works with its
	// default of 0.
	if (!manager)
		return true;
	audioEditModeValue->addRef (); // the preference's own reference
	auto* mode = new GPreferenceValue (GPreferenceValue::kOptionMenu, getTranslatedLiteral ("On Processing Shared Clips"),
	                                   audioEditModeValue);
	mode->setCategory ("Func");
	// A stored setting comes into the value (the key stores it when absent).
	if (!mode->setKey ("Audio", "New Version Mode"))
		mode->load ();
	manager->addPreference (mode, {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Audio"))});
	// Gives up the reference from creation now that the manager has the preference; the one for
	// the preview setting is handled the same way.
	mode->release ();
	auto* preview =
	    new GPrefBoolValue (getTranslatedLiteral ("Playback Toggle triggers Local Preview"), &localPreviewFlag ());
	preview->setKey ("Transport", "Local Preview Start/Stop");
	manager->addPreference (preview, {String (getTranslatedLiteral ("Transport"))});
	preview->release ();
	return true;
}

bool MAudioEditMethods::shutDown ()
{
	// The pointer is cleared before the release, so an accessor called meanwhile finds null and
	// not an object being destroyed.
	if (audioEditModeValue)
		std::exchange (audioEditModeValue, nullptr)->release ();
	return true;
}

ONE_TIME_STARTUP (audioEditMethodsStartUp, "MAudioEditMethods", 50)
{
	return MAudioEditMethods::startUp ();
}

ONE_TIME_SHUTDOWN (audioEditMethodsShutDown, "MAudioEditMethods", 50)
{
	return MAudioEditMethods::shutDown ();
}

//------------------------------------------------------------------------
// The instance, the event domain and the command table
//------------------------------------------------------------------------
MAudioEditMethods& MAudioEditMethods::shared ()
{
	static MAudioEditMethods methods;
	return methods;
}

const TTimeDomain& MAudioEditMethods::getEventDomain (MContext& context, MEvent* event)
{
	auto* audio = FCast<MAudioEvent> (event);
	// Only audio events without a clip need the samples domain below; everything else is left to
	// the base class.
	if (!audio || audio->getClip ())
		return MEditMethods::getEventDomain (context, event);
	// One samples domain at the project rate, made on first use; its rate
	// follows the project's.
	static TTimeDomain samples (TTimeDomain::kSamples, 44100.);
	auto* root = FCast<MRoot> (context.getRoot ());
	const double rate = root && root->getSampleRate () > 0. ? root->getSampleRate () : 44100.;
	// All projects share this one object. A later call for a project with another rate changes it,
	// so a caller should use the returned reference at once and not keep it.
	if (samples.getPeriod () != 1. / rate)
		samples.setType (TTimeDomain::kSamples, rate);
	return samples;
}

int32 MAudioEditMethods::interpretCommand (MEditUnit& unit, GAction& action, bool checkOnly)
{
	const ConstString& category = action.getCategory ();
	const ConstString& name = action.getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	// 1 means done, or possible when only checking, and -1 means refused. A plain 0 further down
	// means that the category or name is not handled here.
	auto answer = [] (bool done) { return done ? 1 : -1; };
	if (category == ConstString ("Audio"))
	{
		if (is ("To Origin"))
			return answer (moveEventsToOrigin (unit, action, checkOnly));
		if (is ("Open Process History") || is ("Snap Point to Cursor") || is ("Quantize"))
			return 1;
		if (is ("Apply Fade Curve"))
			return answer (applyFadeCurve (unit, action, checkOnly));
		if (is ("Fade In to Cursor") || is ("Fade Out to Cursor"))
			return answer (fadeToCursor (unit, action, checkOnly));
		if (is ("Remove Fades"))
			return answer (removeFades (unit, action, checkOnly));
		if (is ("Close Gaps (Crossfade)"))
			return answer (closeGapsCrossfade (unit, action, checkOnly));
		// Both names share one call and the comparison picks the sign. Volume moves in steps of
		// 10, the fade lengths below in steps of 1.
		if (is ("Increment Event Volume") || is ("Decrement Event Volume"))
			return answer (stepEventValue (unit, checkOnly, "volume", is ("Increment Event Volume") ? 10 : -10));
		if (is ("Increment Fade In Length") || is ("Decrement Fade In Length"))
			return answer (stepEventValue (unit, checkOnly, "fadeIn", is ("Increment Fade In Length") ? 1 : -1));
		if (is ("Increment Fade Out Length") || is ("Decrement Fade Out Length"))
			return answer (stepEventValue (unit, checkOnly, "fadeOut", is ("Increment Fade Out Length") ? 1 : -1));
		if (is ("Update Origin") || is ("Open Fade Editors") || is ("Crossfade") || is ("Adjust Fades to Range") ||
		    is ("Dissolve Part") || is ("Set Definition From Tempo") || is ("Stretch to Project Tempo") ||
		    is ("Close Gaps"))
			return -1;
		if (is ("Strip Silence") || is ("Events+Regions from Detect Silence"))
			return answer (eventsFromRegions (unit, action, checkOnly));
		// The operations this edition does not carry yet are refused, so
		// their entries show disabled.
		if (is ("Set Tempo From Event"))
			return answer (setTempoFromEvent (unit, action, checkOnly));
		if (is ("Freeze Edits"))
			return answer (freezeEdits (unit, action, checkOnly));
		if (is ("Bounce"))
			return answer (bounceSelection (unit, action, checkOnly, false));
		if (is ("Delete Overlaps"))
			return answer (deleteOverlaps (unit, action, checkOnly));
		return 0;
	}
	if (category == ConstString ("Edit"))
	{
		if (!is ("Simple Bounce"))
			return 0;
		// The bounce is taken only where the context's container is a track. Elsewhere the answer
		// is 0, so the action counts as not handled rather than refused.
		MEditContext* context = unit.getContext ();
		MEvent* container = context ? context->getContainer () : nullptr;
		if (!container || !container->isTrack ())
			return 0;
		return bounceSelection (unit, action, checkOnly, true) ? 1 : 5;
	}
	if (category == ConstString ("Quantize Category"))
	{
		if (is ("Quantize"))
			return -1;
		if (is ("Undo Quantize"))
		{
			MCommandPreparer empty (unit.getContextRoot ());
			return 5;
		}
		return 0;
	}
	return 0;
}

bool MAudioEditMethods::copyChildren (MRootLink* root, const CmContainer& source, CmContainer& target, int32 mode,
                                      bool mark)
{
	// The base class appends the copies to whatever the target already holds, so this size is the
	// index of the first copy.
	const int32 before = target.size ();
	if (!MEditMethods::copyChildren (root, source, target, mode, mark))
		return false;
	// Collected in source order, which lets the copy of originals[i] be found at before + i.
	// Entries that are no events are left out so that the two orders stay in step.
	std::vector<MEvent*> originals;
	for (int32 i = 0; i < source.size (); i++)
		if (auto* event = FCast<MEvent> (source.at (i)))
			originals.push_back (event);
	if (target.size () - before != int32 (originals.size ()))
		return true; // a copy the target refused: the pairs are unknown
	for (size_t i = 0; i < originals.size (); i++)
	{
		auto* original = FCast<MAudioEvent> (originals[i]);
		MAudioEvent* next = original ? original->getNextCrossfadePartner () : nullptr;
		// Only links to the next partner are followed, so each pair is joined once, from its left
		// event. With 4 entries in the target before and partners at 0 and 1, the copies at 4 and
		// 5 are linked. A partner outside the source leaves the copy without a link.
		const auto found = next ? std::find (originals.begin (), originals.end (), next) : originals.end ();
		if (found == originals.end ())
			continue;
		auto* copy = FCast<MAudioEvent> (target.at (before + int32 (i)));
		auto* partner = FCast<MAudioEvent> (target.at (before + int32 (found - originals.begin ())));
		if (copy && partner)
			copy->linkCrossfadePartner (partner);
	}
	return true;
}

bool MAudioEditMethods::setRootKey (MCommandPreparer& preparer, MEvent* event, int32 key)
{
	auto* audio = FCast<MAudioEvent> (event);
	PAudioClip* clip = audio ? audio->getClip () : nullptr;
	// The key belongs to the clip, not to the event. Only the low 16 bits are compared, and an
	// equal key adds no command; the answer is true in either case.
	if (clip && int16 (clip->getRootKey ()) != int16 (key))
		preparer.addCommand (new PAudioRootKeyCommand (clip, key));
	return true;
}

bool MAudioEditMethods::handlesMedia (MEvent* event)
{
	return FCast<MAudioEvent> (event) != nullptr;
}

double MAudioEditMethods::semitoneFactor (int32 semitones)
{
	// The constant is the twelfth root of 2, the ratio of one semitone. Its powers miss whole
	// numbers by a tiny rounding error, so a result that close is snapped: 12 gives exactly 2, 24
	// gives 4, and -12 gives 1 / 2 = 0.5.
	double factor = std::pow (1.0594630943592953, std::abs (semitones));
	const double whole = std::round (factor);
	if (std::fabs (factor - whole) < 1e-11)
		factor = whole;
	return semitones < 0 ? 1. / factor : factor;
}

// Replaces the whole semitones of the event's pitch and keeps its fine tuning. The stored factor
// is brought to within about half a semitone of 1, the rest is counted in cents, and the new
// factor is those cents times the wanted semitones. Other events go to the base class.
MCommand* MAudioEditMethods::setPitch (MEvent* event, MDataNode* node, int32 semitones)
{
	auto* audio = FCast<MAudioEvent> (event);
	if (!audio)
		return MEditMethods::setPitch (event, node, semitones);
	semitones = std::clamp (semitones, -24, 24);
	// A stored factor of 0, below 0 or no number would never reach the
	// range below: it counts as no transposition.
	double f = audio->getPitchFactor ();
	if (!std::isfinite (f) || f <= 0.)
		f = 1.;
	// Each turn takes off one semitone, the loop below adds one, and the limits lie midway between
	// 1 and the factor of a semitone. A stored 1.07 becomes about 1.0099 after one turn.
	while (f > 1.0297315471796478)
		f *= 0.9438743126816935;
	while (f < 0.9719371563408468)
		f *= 1.0594630943592953;
	int32 cents = 0;
	constexpr double kCent = 1.0005777895065548;
	// Counts the rest in whole cents, again with limits midway between 1 and one step. The 1.0099
	// from above gives 17 cents; what is left, less than about half a cent, is dropped.
	while (f > 1.0002888947532775)
	{
		f /= kCent;
		cents++;
	}
	while (f < 0.9997112720706904)
	{
		f *= kCent;
		cents--;
	}
	const double factor = std::pow (kCent, cents) * semitoneFactor (semitones);
	return new PAudioPitchCommand (audio, node, factor);
}

//------------------------------------------------------------------------
// Gathering candidates
//------------------------------------------------------------------------
void MAudioEditMethods::readRangeSelection (MEditUnit& unit, MAudioCandidates& list)
{
	auto* range = FCast<PRangeSelection> (unit.getSelection ());
	// Only the flag is reset, so the two range values mean something only while hasRange is true.
	list.hasRange = false;
	if (!range || range->getState () == PRangeSelection::kEmpty)
		return;
	TTime from (secondsDomain, 0.), to (secondsDomain, 0.);
	range->getStart (from);
	range->getEnd (to);
	list.rangeStart = from.seconds ();
	list.rangeEnd = to.seconds ();
	list.hasRange = true;
}

std::vector<std::pair<MAudioEvent*, MEditContext*>> MAudioCandidates::audioPairs () const
{
	std::vector<std::pair<MAudioEvent*, MEditContext*>> out;
	// Pairs without an audio event or a context are dropped, so callers can use both pointers
	// unchecked. A list gathered with kAnyMedia may hold events that do not pass here.
	for (int32 i = 0; i < pairs.count (); i++)
		if (auto* event = FCast<MAudioEvent> (pairs.getEvent (i)); event && pairs.getContext (i))
			out.emplace_back (event, pairs.getContext (i));
	return out;
}

bool MAudioEditMethods::collectAudioCandidates (MEditUnit& unit, MAudioCandidates& list, bool firstOnly, int32 flags)
{
	MEditContext* current = unit.getContext ();
	// A clip editor's context shows the clip; its event is the candidate.
	if (current && FCast<PAudioClip> (current->getDataNode ()))
	{
		auto* clip = FCast<PAudioClip> (current->getDataNode ());
		auto* event = FCast<MAudioEvent> (current->getContainer ());
		// In a clip editor the answer is final: if the flags or the event forbid it, the selection
		// is not tried instead.
		if ((flags & kNoClipEditor) || !clip || !event || !event->isEditable ())
			return false;
		// The editor's own context shows the clip, so the pair gets the context in which the event
		// itself is placed.
		MEditContext* parent = unit.findContext (event, MEditUnit::kSkipProxies);
		if (!parent)
			return false;
		list.pairs.add (event, parent);
		return true;
	}
	GSelection* selection = unit.getSelection ();
	if (!selection)
		return false;
	if ((flags & kNoRangeSelection) && selection->getKind () == GSelection::kTimeRange)
		return false;
	readRangeSelection (unit, list);
	// The fallback must be allowed, must not be forbidden as well, and applies only to an empty
	// selection of objects; kNoFallback wins if both flags are set.
	const bool fallback = !(flags & kNoFallback) && (flags & kAllowFallback) &&
	                      selection->getKind () == GSelection::kObjects && selection->isEmpty ();
	if (fallback && current)
	{
		bool stop = false;
		unit.forEach ([&] (MEvent* event, MEditContext* context) {
			if (context != current)
				return true;
			// A take being recorded is no candidate: its length grows
			// under the recording.
			auto* audio = FCast<MAudioEvent> (event);
			if (audio && audio->getClip () && audio->isEditable ())
			{
				// With firstOnly the first hit ends the search. Otherwise all fitting events of
				// the current context are added, and the walk over the empty selection below adds
				// nothing more.
				list.pairs.add (event, current);
				stop = firstOnly;
			}
			return !stop;
		});
		if (stop)
			return true;
	}
	CmIterator* walk = selection->newSelectionIterator ();
	while (walk && !walk->done ())
	{
		auto* event = dynamic_cast<MEvent*> (walk->next ());
		// Events that are locked in length or not editable are passed over silently, so a mixed
		// selection still yields its usable events.
		if (!event || (event->getFlags () & MEvent::kLengthLocked) || !event->isEditable ())
			continue;
		if (flags & kAnyMedia)
		{
			// Any event whose child node describes media will do here, while the other branch asks
			// for an audio event that has a clip.
			if (!FCast<PMediaDescriptor> (event->getChildNode ()))
				continue;
		}
		else
		{
			auto* audio = FCast<MAudioEvent> (event);
			if (!audio || !audio->getClip ())
				continue;
		}
		MEditContext* context = unit.findContext (event, MEditUnit::kSkipProxies);
		if (!context)
			continue;
		if (MEvent* container = context->getContainer (); container && container->isLocked ())
			continue;
		// The event must truly overlap the range: one that ends at 5 is no candidate for a range
		// from 5 to 8. The test in removeFades is wider and also accepts fades that only touch.
		if (list.hasRange && !(context->getGlobalEnd (event) > list.rangeStart &&
		                       context->getGlobalStart (event) < list.rangeEnd))
			continue;
		list.pairs.add (event, context);
		if (firstOnly)
			break;
	}
	delete walk;
	// Pairs that were in the list before the call count too, so callers should pass a fresh list.
	return list.pairs.count () > 0;
}
