/*
 * Runs an edit unit against a small project of note tracks and checks its ring of contexts, its
 * walks, the pairs it collects, its selection edits and the event selection's cached count. Each
 * test makes its own project, puts notes on tracks, wraps the tracks in contexts and appends those
 * to a view that is also the unit; the first one appended is current. Edits that make an undo step
 * are judged by the step's title and by the project's bytes, which must be back to their earlier
 * state after undo. Selection flags are changed directly and leave those bytes alone.
 */
#include "model/edit/meditunit.h"

#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcandidates.h"
#include "model/data/prangeselection.h"
#include "model/edit/edittestsupport.h"
#include "model/edit/meventcontextfilter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace commandtest;
using edittest::UnitView;

namespace {

// The count is read by taking a reference and giving it back: release answers what remains, so the
// result is the count as it stood before the call. Callers compare it with an earlier reading,
// since the project and the test's own map hold references too.
int32 refs (MEditContext* context)
{
	context->addRef ();
	return (int32)context->release ();
}

// Empty when there is nothing to undo, so a missing step shows up as a title mismatch and not as a
// crash.
std::u16string lastStepTitle (Project& p)
{
	GAction* action = p.history ()->getUndoAction ();
	return action ? std::u16string (action->getTitle ().text16 ()) : u"";
}

// Four tracks' contexts named A to D, held by the test.
struct Contexts
{
	Project& p;
	// These pointers keep every context alive independently of the unit under test, so counts can
	// still be read after the unit is gone.
	std::map<char, IPtr<MEditContext>> byName;
	explicit Contexts (Project& p) : p (p)
	{
		byName['A'] = p.context (p.trackA);
		byName['B'] = p.context (p.trackB);
		byName['C'] = p.context (p.addTrack (u"C"));
		byName['D'] = p.context (p.addTrack (u"D"));
		// X stands outside the ring of A to D: the cases use it as the context that is not held
		// yet, to insert it or to have it refused.
		byName['X'] = p.context (p.addTrack (u"X"));
	}
	MEditContext* operator[] (char name) { return byName[name].get (); }
	// Spells the unit's list as letters, current context first: a unit holding D, A, B, C gives
	// "DABC". A context held twice would show its letter twice, so duplicates fail the comparison
	// as well.
	std::string order (const MEditUnit& unit)
	{
		std::string out;
		for (int32 i = 0; i < unit.countContexts (); i++)
			for (auto& [name, context] : byName)
				if (context.get () == unit.getContextAt (i))
					out += name;
		return out;
	}
};

} // namespace

TEST (MEditUnit, ContextsActivateInsertAndRemoveAsARing)
{
	Project p;
	Contexts c (p);
	// A unit without contexts must answer null to each of these questions; they are asked before
	// any append.
	UnitView empty;
	EXPECT_EQ (empty.getContext (), nullptr);
	EXPECT_EQ (empty.findContext (nullptr), nullptr);
	EXPECT_EQ (empty.nextContext (), nullptr);
	EXPECT_EQ (empty.getEditMethods (), nullptr);
	EXPECT_EQ (empty.newEventIterator (), nullptr);

	struct Case
	{
		const char* what;
		char op; // a activate, i insert X before, r remove
		char target;
		char before;
		const char* order;
		// The expected return value. For a refused operation the expected order is the untouched
		// "ABCD", so a false answer that still moved something fails.
		bool answer;
	} cases[] = {
	    {"the last made current goes to the head", 'a', 'D', 0, "DABC", true},
	    {"a middle one rotates the ring", 'a', 'C', 0, "CDAB", true},
	    {"the current one stays", 'a', 'A', 0, "ABCD", true},
	    {"a context not held", 'a', 'X', 0, "ABCD", false},
	    {"before the current one means at the end", 'i', 'X', 'A', "ABCDX", true},
	    {"before another one", 'i', 'X', 'C', "ABXCD", true},
	    {"removing the current one makes the second current", 'r', 'A', 0, "BCD", true},
	    {"removing another one", 'r', 'C', 0, "ABD", true},
	    {"removing one not held", 'r', 'X', 0, "ABCD", false},
	};
	for (const Case& k : cases)
	{
		// Read before the unit exists; the inner block then destroys the unit before the last
		// reading. For the case that removes A, this also proves that its reference is released
		// once, by the removal, and not again by the destructor.
		const int32 before = refs (c['A']);
		{
			UnitView unit;
			for (char name : std::string ("ABCD"))
				unit.appendContext (c[name]);
			EXPECT_EQ (refs (c['A']), before + 1) << "the unit holds its contexts";
			bool answer = false;
			if (k.op == 'a')
				answer = unit.activateContext (c[k.target]);
			else if (k.op == 'i')
				answer = unit.insertContextBefore (c[k.target], c[k.before]);
			else
				answer = unit.removeContext (c[k.target]);
			EXPECT_EQ (answer, k.answer) << k.what;
			EXPECT_EQ (c.order (unit), k.order) << k.what;
			if (k.op == 'i' && k.before == 'A')
			{
				// The ring's last place is the one before the current context, so X inserted
				// before A must be what previousContext answers while A stays current.
				EXPECT_EQ (unit.previousContext (), c['X']) << k.what;
			}
			EXPECT_EQ (unit.nextContext (), unit.getContextAt (1)) << k.what;
			if (k.op == 'a')
			{
				// Rotation only moves pointers within the list. An activation that appended the
				// context again without releasing it would read before + 2 here.
				EXPECT_EQ (refs (c['A']), before + 1) << "activation hands no reference: " << k.what;
			}
		}
		EXPECT_EQ (refs (c['A']), before) << "released with the unit: " << k.what;
	}
}

TEST (MEditUnit, FindsContextsWalksEachListOnceAndStopsWhenTold)
{
	// Both notes of track A are reachable through two contexts, so the lookups and walks below
	// show whether the unit settles on the first one.
	Project p;
	MTestNote* a1 = p.put (p.trackA, new MTestNote (1, 1));
	MTestNote* a2 = p.put (p.trackA, new MTestNote (2, 1));
	MTestNote* b1 = p.put (p.trackB, new MTestNote (3, 1));
	MTestNote* b2 = p.put (p.trackB, new MTestNote (4, 1));
	auto contextA = p.context (p.trackA);
	auto contextA2 = p.context (p.trackA); // a second context on the same list
	auto contextB = p.context (p.trackB);
	UnitView unit;
	unit.appendContext (contextA.get ());
	unit.appendContext (contextA2.get ());
	unit.appendContext (contextB.get ());
	EXPECT_EQ (unit.findContext (b1), contextB.get ());
	EXPECT_EQ (unit.findContext (a2), contextA.get ()) << "the first context on the list";
	EXPECT_EQ (unit.findContext (nullptr), contextA.get ());
	EXPECT_EQ (unit.getEditMethods (b1), p.trackB->getEditMethods ());
	// The stray note is in no track's list, so no context can claim it; it must give null and not
	// fall back to the current context as a null event does.
	auto stray = IPtr<MTestNote>::adopt (new MTestNote (9, 1));
	EXPECT_EQ (unit.findContext (stray.get ()), nullptr);

	std::vector<std::pair<MEvent*, MEditContext*>> walked;
	EXPECT_TRUE (unit.forEach ([&] (MEvent* e, MEditContext* context) {
		walked.emplace_back (e, context);
		return true;
	}));
	using Walk = std::vector<std::pair<MEvent*, MEditContext*>>;
	// Four pairs, not six: the second context on track A's list is passed over, and a1 and a2 are
	// reported with the first.
	EXPECT_EQ (walked, (Walk {{a1, contextA.get ()}, {a2, contextA.get ()}, {b1, contextB.get ()}, {b2, contextB.get ()}}));

	// A visitor that answers false at the third event ends the whole walk.
	walked.clear ();
	EXPECT_FALSE (unit.forEach ([&] (MEvent* e, MEditContext* context) {
		walked.emplace_back (e, context);
		// The size is tested after the pair is stored: 1 and 2 continue, 3 stops. The walk ends at
		// b1, inside the second list, and b2 is not visited.
		return walked.size () < 3;
	}));
	EXPECT_EQ (walked.size (), 3u);
}

TEST (MEditUnit, PairsComeFromEventAndRangeSelectionsThroughFilters)
{
	Project p;
	MTestNote* a1 = p.put (p.trackA, new MTestNote (1, 1));
	MTestNote* a2 = p.put (p.trackA, new MTestNote (5, 1));
	MTestNote* b1 = p.put (p.trackB, new MTestNote (2, 2));
	auto contextA = p.context (p.trackA);
	auto contextB = p.context (p.trackB);
	UnitView unit;
	unit.appendContext (contextA.get ());
	unit.appendContext (contextB.get ());
	unit.events ()->add (a2);
	unit.events ()->add (b1);

	MEditCandidateList pairs;
	EXPECT_TRUE (unit.collectEventsInRange (pairs, unit.getSelection ()));
	ASSERT_EQ (pairs.count (), 2);
	EXPECT_EQ (pairs.getEvent (0), a2);
	EXPECT_EQ (pairs.getContext (0), contextA.get ());
	EXPECT_EQ (pairs.getContext (1), contextB.get ());

	// Of the two selected notes only b1, starting at 2, lies in 0 to 4; a2 starts at 5 and is
	// dropped.
	auto early = adoptPtr (new MStartTimeInRangeFilter (0, 4));
	MEditCandidateList filtered;
	EXPECT_TRUE (unit.collectEventsInRange (filtered, unit.getSelection (), early.get ()));
	ASSERT_EQ (filtered.count (), 1);
	EXPECT_EQ (filtered.getEvent (0), b1);
	MEditCandidateList none;
	EXPECT_FALSE (unit.collectEventsInRange (none, nullptr));

	// A range selection yields what its view finds between its times.
	struct RangeCase
	{
		double from, to;
		// The notes span 1 to 2 (a1), 5 to 6 (a2) and 2 to 4 (b1). So 4.5 to 10 meets a2 alone,
		// and 7 to 9 meets nothing, for which the collecting call must answer false.
		std::vector<MEvent*> events;
	} ranges[] = {
	    {0.5, 2.5, {a1, b1}}, // overlaps
	    {2, 2, {b1}},         // a point inside b1 only (a1 ends at 2)
	    {4.5, 10, {a2}},
	    {7, 9, {}},
	};
	for (const RangeCase& r : ranges)
	{
		// The range selection holds no events itself; it asks the view it is given, here the view
		// base of the same object that serves as the unit.
		auto range = adoptPtr (new PRangeSelection (static_cast<UView*> (&unit)));
		range->setActive (true);
		range->select (TTime (secondsDomain, r.from), TTime (secondsDomain, r.to));
		MEditCandidateList found;
		EXPECT_EQ (unit.collectEventsInRange (found, range.get ()), !r.events.empty ()) << r.from;
		std::vector<MEvent*> events;
		for (int32 i = 0; i < found.count (); i++)
			events.push_back (found.getEvent (i));
		EXPECT_EQ (events, r.events) << r.from << ".." << r.to;
	}
}

TEST (MEventSelection, TheCountFollowsTheFlagsThroughEditsUndoAndRedo)
{
	Project p;
	MTestNote* a1 = p.put (p.trackA, new MTestNote (1, 1));
	MTestNote* a2 = p.put (p.trackA, new MTestNote (2, 1));
	auto contextA = p.context (p.trackA);
	auto contextA2 = p.context (p.trackA);
	UnitView unit;
	unit.appendContext (contextA.get ());
	unit.appendContext (contextA2.get ()); // the same list twice counts once
	MEventSelection& selection = *unit.events ();

	// Asking once makes the count known to be 0. The next steps depend on that: the flag set
	// directly on a1 goes unnoticed until the count is declared stale.
	EXPECT_EQ (selection.count (), 0);
	a1->setSelected (true); // behind the selection's back
	selection.removeAll (); // count known 0, not stale: touches nothing
	EXPECT_TRUE (a1->isSelected ());
	selection.invalidate ();
	EXPECT_EQ (selection.count (), 1) << "a stale count is recounted";

	// Adding 1 blindly would give 2 for one selected note. Marking the count stale forces a
	// recount from the flags, which gives 1.
	selection.add (a1); // selected already: stale, not counted twice
	EXPECT_EQ (selection.count (), 1);
	selection.add (a2);
	EXPECT_EQ (selection.count (), 2);
	EXPECT_EQ (edittest::startsOf (selection), (std::vector<double> {1, 2}));
	selection.remove (a2);
	selection.remove (a2); // not selected: stale, never below the truth
	EXPECT_EQ (selection.count (), 1);
	EXPECT_EQ (edittest::startsOf (selection), (std::vector<double> {1}));
	EXPECT_TRUE (selection.containsEqual (a1));
	EXPECT_FALSE (selection.containsEqual (a2));

	// A selected event inserted as a step: undo takes it out of the list
	// even though the count and the list's length would have matched.
	auto inserted = IPtr<MTestNote>::adopt (new MTestNote (3, 1));
	{
		MCommandPreparer preparer (p.root.get ());
		preparer.insertEvent (handed (inserted), contextA.get (), true);
		ASSERT_TRUE (preparer.commit (u"Insert"));
	}
	// Selection lives as a flag on the event, not in the undo step, so it is set only after the
	// insertion has been committed.
	selection.add (inserted.get ());
	EXPECT_EQ (edittest::startsOf (selection), (std::vector<double> {1, 3}));
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (edittest::startsOf (selection), (std::vector<double> {1}));
	EXPECT_EQ (selection.count (), 1);
	ASSERT_TRUE (p.history ()->redo ());
	// Nothing selects the note again after redo: it comes back with its flag still set, and the
	// count has to rise from 1 to 2 by itself.
	EXPECT_EQ (selection.count (), 2);
	EXPECT_EQ (edittest::startsOf (selection), (std::vector<double> {1, 3}));

	selection.removeAll ();
	EXPECT_FALSE (a1->isSelected () || inserted->isSelected ());
	EXPECT_TRUE (selection.isEmpty ());
}

TEST (MEditUnit, ColourMuteAndDeleteLaterAreOneStepEachThatUndoesToTheStoredBytes)
{
	Project p;
	MTestNote* a1 = p.put (p.trackA, new MTestNote (1, 1));
	// The starts 9.999 and 10 sit on either side of the later deletion time of 10, which itself
	// counts as later; the note at 12 is late enough but may not move.
	MTestNote* a2 = p.put (p.trackA, new MTestNote (9.999, 1));
	MTestNote* a3 = p.put (p.trackA, new MTestNote (10, 1));
	MTestNote* fixed = p.put (p.trackA, new MTestNote (12, 1));
	fixed->setMovable (false);
	MTestNote* b1 = p.put (p.trackB, new MTestNote (2, 1));
	auto contextA = p.context (p.trackA);
	auto contextB = p.context (p.trackB);
	UnitView unit;
	unit.appendContext (contextA.get ());
	unit.appendContext (contextB.get ());

	// Colour: every selected event, one step.
	unit.events ()->add (a1);
	unit.events ()->add (b1);
	Bytes before = p.bytes ();
	auto colour = adoptPtr (new GAction ("Edit", "Apply"));
	colour->setIntAttribute ("ColorIndex", 5);
	EXPECT_EQ (unit.colorizeSelection (colour.get ()), 1);
	// The two notes sit in different contexts, yet one step is expected: all changes are gathered
	// before the commit.
	EXPECT_EQ (p.history ()->countUndoSteps (), 1);
	EXPECT_EQ (lastStepTitle (p), u"Colorize Events");
	// Without this check, an edit that did nothing would also pass the comparison after undo.
	EXPECT_NE (p.bytes (), before);
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);

	// Mute, unmute and toggle by their cases.
	struct MuteCase
	{
		const char* what;
		int32 mode;
		bool a1Muted, b1Muted;   // before
		bool a1After, b1After;   // after
		const char16* title;     // null: no step
		// What the query must answer: 1 as soon as one of the two notes would change, otherwise 0.
		// The edit itself answers 1 in every case, even where nothing changes.
		int32 queried;
	} cases[] = {
	    {"mute an unmuted pair", 0, false, false, true, true, u"Mute Events", 1},
	    {"mute what is muted: nothing", 0, true, true, true, true, nullptr, 0},
	    {"unmute a muted one", 1, true, false, false, false, u"Unmute Events", 1},
	    {"toggle a mixed pair", 2, true, false, false, true, u"Mute / Unmute Events", 1},
	};
	for (const MuteCase& k : cases)
	{
		p.wait ();
		a1->setMuted (k.a1Muted);
		b1->setMuted (k.b1Muted);
		before = p.bytes ();
		// Kept to compare by identity: when both notes are muted already, the same action must
		// still be on top, which proves that no empty step was added.
		GAction* step = p.history ()->getUndoAction ();
		EXPECT_EQ (unit.muteSelection (nullptr, k.mode, true), k.queried) << k.what;
		EXPECT_EQ (p.bytes (), before) << "a query changes nothing: " << k.what;
		EXPECT_EQ (unit.muteSelection (nullptr, k.mode, false), 1) << k.what;
		EXPECT_EQ (a1->isMuted (), k.a1After) << k.what;
		EXPECT_EQ (b1->isMuted (), k.b1After) << k.what;
		if (!k.title)
		{
			EXPECT_EQ (p.history ()->getUndoAction (), step) << k.what;
			continue;
		}
		EXPECT_EQ (lastStepTitle (p), std::u16string (k.title)) << k.what;
		ASSERT_TRUE (p.history ()->undo ()) << k.what;
		EXPECT_EQ (p.bytes (), before) << k.what;
	}

	// Events that may not change attributes, or on a locked track, stay.
	p.wait ();
	a1->setMuted (false);
	b1->setMuted (false);
	// Each note is held back by a different rule, a1 by its own attribute and b1 by its track's
	// lock, so the query answers 0 only if both rules are kept.
	a1->setMutable (false);
	p.trackB->setEditLock (1);
	EXPECT_EQ (unit.muteSelection (nullptr, 0, true), 0);
	unit.muteSelection (nullptr, 0, false);
	EXPECT_FALSE (a1->isMuted () || b1->isMuted ());
	a1->setMutable (true);
	p.trackB->setEditLock (0);

	// Delete Later at 10 s: 10 goes, 9.999 and the fixed one stay.
	p.wait ();
	before = p.bytes ();
	EXPECT_EQ (unit.deleteEventsFrom (10.), 1);
	EXPECT_EQ (lastStepTitle (p), u"Delete");
	EXPECT_EQ (starts (p.list (p.trackA)), (std::vector<double> {1, 9.999, 12}));
	EXPECT_EQ (a3->getParentNode (), nullptr);
	EXPECT_EQ (a2->getParentNode (), p.list (p.trackA));
	ASSERT_TRUE (p.history ()->undo ());
	EXPECT_EQ (p.bytes (), before);
}

TEST (MEditUnit, InvertChangesOnlyFlagsAndNeedsAnEventSelection)
{
	Project p;
	MTestNote* a1 = p.put (p.trackA, new MTestNote (1, 1));
	MTestNote* a2 = p.put (p.trackA, new MTestNote (2, 1));
	MTestNote* locked = p.put (p.trackA, new MTestNote (3, 1));
	auto contextA = p.context (p.trackA);
	UnitView unit;
	unit.appendContext (contextA.get ());
	// The temporary pointer may go at the end of this line because the unit takes its own
	// reference. If the shared list were walked twice, each flag would flip and flip back.
	unit.appendContext (p.context (p.trackA).get ()); // a second context on the list: inverted once
	unit.events ()->add (a1);
	unit.events ()->add (locked);
	// Set only after the note was selected, to get a selected note that is not editable; it still
	// counts, hence 2.
	locked->setFlag4 (true); // recording into it: not editable
	EXPECT_EQ (unit.events ()->count (), 2);

	const Bytes before = p.bytes ();
	EXPECT_EQ (unit.invertSelection (true), 1);
	EXPECT_TRUE (unit.log.empty ()) << "a query tells the view nothing";
	EXPECT_EQ (unit.invertSelection (false), 1);
	// One begin and one end frame the whole inversion, however many contexts and notes take part.
	EXPECT_EQ (unit.log, (std::vector<std::string> {"begin", "end"}));
	EXPECT_FALSE (a1->isSelected ());
	EXPECT_TRUE (a2->isSelected ());
	// Unselecting does not ask whether the note is editable, selecting does. So this note loses
	// its flag here and does not regain it on the second inversion, leaving a2 as the only
	// selected one.
	EXPECT_FALSE (locked->isSelected ());
	EXPECT_EQ (unit.events ()->count (), 1) << "the count follows the inverted flags";
	EXPECT_EQ (p.bytes (), before);
	EXPECT_EQ (p.history ()->getUndoAction (), nullptr) << "no undo step";

	// Twice restores, except the selected event that is not editable.
	unit.invertSelection (false);
	EXPECT_TRUE (a1->isSelected ());
	EXPECT_FALSE (a2->isSelected ());
	EXPECT_FALSE (locked->isSelected ());

	// Only the current context takes part when the switch is on.
	MTestNote* b1 = p.put (p.trackB, new MTestNote (1, 1));
	unit.appendContext (p.context (p.trackB).get ());
	unit.setCurrentContextOnly (true);
	// Track A's context is still the first and so the current one; b1 keeps its flag until the
	// switch is off and the next inversion reaches its context.
	unit.invertSelection (false);
	EXPECT_FALSE (b1->isSelected ());
	unit.setCurrentContextOnly (false);
	unit.invertSelection (false);
	EXPECT_TRUE (b1->isSelected ());

	// A range selection is no event selection: the edits do not apply.
	unit.selection = adoptPtr<GSelection> (new PRangeSelection (0., 10.));
	EXPECT_EQ (unit.invertSelection (true), -1);
	EXPECT_EQ (unit.muteSelection (nullptr, 0, true), -1);
	UnitView noSelection;
	noSelection.selection = nullptr;
	// Deleting from a time on needs no selection, so its absence does not give -1 as it does for
	// mute and invert.
	EXPECT_EQ (noSelection.deleteEventsFrom (0.), 1) << "without a context nothing happens";
}
