/*
 * Builds the arrangement menu from the speakers the channel carries at the slot and keeps its
 * selection in step with what the hosted plug-in carries. A change of the slot's patcher or of the
 * one before it reaches updateFrom, which rebuilds the menu when the channel differs and then
 * calls syncSelection to look for the entry matching the plug-in. Menu entries hold only tags:
 * getCandidate works a tag out against the current channel each time it is asked. Comparisons go
 * through speaker keys, so order plays no part and mono equals left.
 */
#include "mixer/kpxarrangementvalue.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "engine/operators/kpxoppatcher.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <vector>

DEFINE_UVALUE_CLASS (KPXArrangementValue, &UMenuValue::metaClass, 0);

namespace {

std::vector<int32> arvArrangementKeys (const ASpeakerArrangement& arrangement)
{
	// The sorted list makes {R, L} and {L, R} equal while keeping duplicates, so {L, L} still
	// differs from {L}.
	std::vector<int32> keys;
	for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		keys.push_back (speakerKey (arrangement.getSpeakerType (i)));
	std::sort (keys.begin (), keys.end ());
	return keys;
}

bool arvHoldsKey (const ASpeakerArrangement& arrangement, int32 type)
{
	// Both sides are compared by key, so a channel with a left speaker also holds mono; this is
	// what lets the mono entry appear for a stereo channel.
	const int32 key = speakerKey (type);
	for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		if (speakerKey (arrangement.getSpeakerType (i)) == key)
			return true;
	return false;
}

/** Every speaker of part occurs in whole. */
bool arvContainedIn (const ASpeakerArrangement& part, const ASpeakerArrangement& whole)
{
	// An empty part passes this test, so buildMenu checks the count for itself.
	for (int32 i = 0; i < part.countSpeakers (); i++)
		if (!arvHoldsKey (whole, part.getSpeakerType (i)))
			return false;
	return true;
}

/** Removes the first speaker of the type (mono counting as left). */
void arvRemoveFirstOf (ASpeakerArrangement& arrangement, int32 type)
{
	const int32 key = speakerKey (type);
	for (int32 i = 0; i < arrangement.countSpeakers (); i++)
		if (speakerKey (arrangement.getSpeakerType (i)) == key)
		{
			arrangement.removeSpeakerAt (i);
			return;
		}
}

/** Adds the speakers when the current arrangement holds the first. */
void arvAddGroup (ASpeakerArrangement& to, const ASpeakerArrangement& current, std::initializer_list<int32> speakers)
{
	// Only the first speaker decides. If the channel lacks another one of the group, the candidate
	// is no longer contained in it and buildMenu does not offer the entry.
	if (speakers.size () == 0 || !arvHoldsKey (current, *speakers.begin ()))
		return;
	for (int32 type : speakers)
		to.appendSpeaker (type);
}

String arvTypeName (const ASpeakerArrangement& arrangement)
{
	const char16* name = arrangement.getTypeName ();
	return String (name ? name : u"");
}

String arvSpeakerName (int32 type)
{
	const char16* name = speakerLongName (type);
	return String (name ? name : u"");
}

/** The arrangement's translated name without its first three characters. */
String arvSuffixOf (int32 type)
{
	const char16* name = speakerArrangementName (type, false);
	String text (name ? name : u"");
	// A name of three characters or fewer leaves no suffix, and arvDropSuffix then changes
	// nothing.
	if (text.length () > 3)
		text.remove (0, 3);
	else
		text.assign (u"");
	return text;
}

/** Removes the first occurrence of suffix that starts after the first character. */
void arvDropSuffix (String& text, const String& suffix)
{
	if (suffix.isEmpty ())
		return;
	const int32 at = text.find (1, suffix);
	if (at >= 1)
		text.remove (at, suffix.length ());
}

} // namespace

KPXArrangementValue::KPXArrangementValue (KpxOpPatcher* patcher, int32 side, int32 linked)
: UMenuValue (nullptr, kTagMode), side (side), linked (linked), patcher (patcher),
  cineSuffix (arvSuffixOf (22)), musicSuffix (arvSuffixOf (19))
{
	if (patcher)
	{
		// The reference and the registration are paired with those given back in the destructor,
		// which acts only while owning is true.
		patcher->addRef ();
		patcher->addDependent (this);
	}
	// The minimum goes down first so that -1, nothing chosen, lies within the value's range.
	setMin (-1);
	setValue (-1);
}

// With owning false the copy releases nothing when it dies and ignores updates, so its patcher and
// partner pointers are good only while others hold those objects. The copy's builtFrom starts
// empty.
KPXArrangementValue::KPXArrangementValue (const KPXArrangementValue& other)
: UMenuValue (other), side (other.side), linked (other.linked), owning (false), patcher (other.patcher),
  partner (other.partner), cineSuffix (other.cineSuffix), musicSuffix (other.musicSuffix)
{
}

KPXArrangementValue::~KPXArrangementValue ()
{
	if (!owning)
		return;
	followPartner (nullptr);
	if (patcher)
	{
		patcher->removeDependent (this);
		patcher->release ();
	}
}

void KPXArrangementValue::followPartner (KpxOpPatcher* next)
{
	// Besides saving work, this keeps the reference held: releasing and then taking the same
	// patcher again could destroy it in between.
	if (next == partner)
		return;
	if (partner)
	{
		// The registration ends before the reference does, since the release may be the patcher's
		// last.
		partner->removeDependent (this);
		partner->release ();
	}
	partner = next;
	if (partner)
	{
		partner->addRef ();
		partner->addDependent (this);
	}
}

void KPXArrangementValue::getCurrentArrangement (ASpeakerArrangement& arrangement) const
{
	// Without a patcher, or on side 0 without one before it, the result stays empty. The previous
	// patcher is asked for directly and not taken from partner, which is brought up to date only
	// in updateFrom.
	arrangement.removeAll ();
	if (side == 0)
	{
		// The patcher before this one: its output is the channel at the slot.
		KpxOpPatcher* before = patcher ? patcher->getPrevious () : nullptr;
		if (before)
			arrangement.assign (before->getArrangement ());
	}
	else if (side == 1 && patcher)
		arrangement.assign (patcher->getArrangement ());
}

void KPXArrangementValue::getSideArrangement (int32 which, ASpeakerArrangement& arrangement) const
{
	arrangement.removeAll ();
	KpxOperator* hosted = patcher ? patcher->getInsert () : nullptr;
	if (!hosted)
		return;
	const ASpeakerArrangement* input = hosted->getInputConnection (0);
	const ASpeakerArrangement* output = hosted->getOutputConnection (0);
	if (which == 0)
	{
		// When the input has no speakers the output stands in for it, so side 0 still has
		// something to match against the menu.
		if (input && input->countSpeakers () > 0)
			arrangement.assign (*input);
		else if (output)
			arrangement.assign (*output);
	}
	else if (which == 1 && output)
		arrangement.assign (*output);
}

bool KPXArrangementValue::getCandidate (int32 tag, ASpeakerArrangement& candidate) const
{
	using namespace SpeakerType;
	candidate.removeAll ();
	// This turns away -1, the separator's -2 and the routing editor's 1000. For a tag in range the
	// answer is true even when the candidate ends up empty, so callers check the speaker count.
	if (tag < 0 || tag > kLastCandidateTag)
		return false;
	ASpeakerArrangement current;
	getCurrentArrangement (current);
	switch (tag)
	{
		case 0: candidate.assign (current); break;
		case 1: candidate.setType (ASpeakerArrangement::kMonoType); break;
		case 2: candidate.appendSpeaker (kCenter); break;
		case 3: candidate.appendSpeaker (kLfe); break;
		case 4: candidate.setType (ASpeakerArrangement::kStereo); break;
		case 5:
			// On a 5.1 channel this gives left, right and centre: the first two groups are found,
			// the other two are not and add nothing.
			arvAddGroup (candidate, current, {kLeft, kRight});
			arvAddGroup (candidate, current, {kCenter});
			arvAddGroup (candidate, current, {kLeftOfCenter, kRightOfCenter});
			arvAddGroup (candidate, current, {kTopFrontLeft, kTopFrontRight, kTopFrontCenter});
			break;
		case 6: candidate.setType (4); break;
		case 7:
			arvAddGroup (candidate, current, {kLeftSurround, kRightSurround});
			arvAddGroup (candidate, current, {kCenterSurround});
			arvAddGroup (candidate, current, {kTopRearLeft, kTopRearRight});
			break;
		case 8:
		case 9:
		case 10:
			candidate.assign (current);
			// Tag 8 drops the low-frequency speakers, 10 the centre speakers and 9 both. From the
			// six speakers of 5.1 that leaves five, five and four.
			if (tag != 10)
			{
				arvRemoveFirstOf (candidate, kLfe);
				arvRemoveFirstOf (candidate, kLfe2);
			}
			if (tag != 8)
			{
				arvRemoveFirstOf (candidate, kCenter);
				arvRemoveFirstOf (candidate, kTopFrontCenter);
			}
			break;
		default: break;
	}
	return true;
}

bool KPXArrangementValue::sameSpeakers (const ASpeakerArrangement& a, const ASpeakerArrangement& b)
{
	// Two empty arrangements count as the same; syncSelection rules that case out by asking for at
	// least one speaker first.
	return arvArrangementKeys (a) == arvArrangementKeys (b);
}

int32 KPXArrangementValue::findTagFor (const ASpeakerArrangement& arrangement) const
{
	// Only entries now in the menu are searched, in menu order, so the result is -1 before the
	// menu is built and the default entry comes first when several would match.
	UMenu* entries = getMenu ();
	for (int32 i = 0; entries && i < entries->countItems (); i++)
	{
		UMenuItem* item = entries->getItem (i);
		ASpeakerArrangement candidate;
		if (item && !item->isSeparator () && getCandidate (item->getTag (), candidate) &&
		    sameSpeakers (candidate, arrangement))
			return item->getTag ();
	}
	return -1;
}

void KPXArrangementValue::getItemText (const ASpeakerArrangement& candidate, int32 tag, String& text) const
{
	using namespace SpeakerType;
	text.assign (u"");
	const bool fewerThanFour = candidate.countSpeakers () < 4;
	switch (tag)
	{
		case 2: text = arvSpeakerName (kCenter); break;
		case 3: text = arvSpeakerName (kLfe); break;
		// Up to three front speakers go by their arrangement's type name, for example left, right
		// and centre; from four on the entry reads "Front".
		case 5: text = fewerThanFour ? arvTypeName (candidate) : String (u"Front"); break;
		case 6:
			text = arvTypeName (candidate);
			if (text.isEmpty ())
				text.assign (u"Side");
			break;
		case 7:
			text = arvTypeName (candidate);
			if (text.isEmpty ())
				text.assign (u"Rear");
			break;
		case 9:
		case 10:
			// With a left-of-centre speaker the text stays empty on purpose, so that the entry is
			// named by what it leaves out.
			if (!arvHoldsKey (candidate, kLeftOfCenter))
				text = arvTypeName (candidate);
			break;
		default: text = arvTypeName (candidate); break;
	}
	if (!text.isEmpty ())
		return;
	// No name of its own: what it leaves out of the channel.
	ASpeakerArrangement current;
	getCurrentArrangement (current);
	text = arvTypeName (current);
	text.append (u"-");
	if (tag == 10)
		text.append (arvSpeakerName (kCenter));
	else if (tag == 9)
	{
		// If the channel without its low-frequency speakers has a name, that name comes before
		// "-Center"; otherwise the text grows from the full channel's name to "name-Lfe+Center".
		if (arvHoldsKey (current, kLfe))
		{
			ASpeakerArrangement withoutLfe (current);
			arvRemoveFirstOf (withoutLfe, kLfe);
			arvRemoveFirstOf (withoutLfe, kLfe2);
			String shorter = arvTypeName (withoutLfe);
			if (!shorter.isEmpty ())
			{
				text = shorter;
				text.append (u"-");
			}
			else
			{
				text.append (arvSpeakerName (kLfe));
				text.append (u"+");
			}
		}
		text.append (arvSpeakerName (kCenter));
	}
	else if (tag == 8)
		text.append (arvSpeakerName (kLfe));
}

void KPXArrangementValue::buildMenu ()
{
	UMenu* entries = getMenu ();
	if (!entries)
		return;
	entries->removeAll ();
	ASpeakerArrangement current;
	getCurrentArrangement (current);
	// Remembered so that updateFrom can tell a reshaped channel from one whose speakers are still
	// those shown.
	builtFrom = arvArrangementKeys (current);
	String text (getTranslatedLiteral ("Default"));
	text.append (u" (");
	text.append (arvTypeName (current));
	text.append (u")");
	entries->appendItem (text.text16 (), kDefaultTag, nullptr);
	// A channel without speakers gets only the default entry, the separator and the routing
	// editor.
	if (current.countSpeakers () > 0)
		for (int32 tag = 1; tag <= kLastCandidateTag; tag++)
		{
			ASpeakerArrangement candidate;
			getCandidate (tag, candidate);
			const int32 count = candidate.countSpeakers ();
			// findTagFor sees the entries appended so far, so equal candidates appear once, under
			// the lowest tag. On a channel of left, right and two surrounds, tags 4 and 5 both
			// give left and right, and only 4 is offered.
			if (count < 1 || count >= current.countSpeakers () || !arvContainedIn (candidate, current) ||
			    findTagFor (candidate) >= 0)
				continue;
			String title;
			getItemText (candidate, tag, title);
			entries->appendItem (title.text16 (), tag, nullptr);
		}
	entries->appendItem (u"~-~", -2, nullptr);
	entries->appendItem (getTranslatedLiteral ("Open Routing Editor..."), kRoutingEditorTag, nullptr);
	updateRange ();
	// Set again after updateRange so that -1 remains a permitted value.
	setMin (-1);
}

void KPXArrangementValue::beforePopup ()
{
	if (!getMenu () || getMenu ()->countItems () == 0)
	{
		buildMenu ();
		syncSelection (true);
	}
	UMenuValue::beforePopup ();
	setMin (-1);
}

void KPXArrangementValue::syncSelection (bool changed)
{
	ASpeakerArrangement plugin;
	getSideArrangement (side, plugin);
	bool keep = plugin.countSpeakers () > 0;
	// A linked value shows a selection only while both sides of the plug-in agree: stereo in and
	// mono out ends at -1.
	if (keep && linked)
	{
		ASpeakerArrangement other;
		getSideArrangement (side == 0 ? 1 : 0, other);
		keep = sameSpeakers (plugin, other);
	}
	if (keep)
	{
		ASpeakerArrangement candidate;
		const int32 tag = getValue ();
		// While the menu is unchanged, a chosen entry that still matches stays as it is. After a
		// rebuild the tag may be missing from the menu, so the search below decides.
		if (!changed && tag >= 0 && getCurrentItem () && getCandidate (tag, candidate) &&
		    sameSpeakers (candidate, plugin))
			return;
		const int32 found = findTagFor (plugin);
		if (found >= 0)
		{
			setValue (found);
			return;
		}
	}
	setValue (-1);
}

int32 KPXArrangementValue::getChosenArrangement (ASpeakerArrangement& arrangement)
{
	const int32 tag = getValue ();
	ASpeakerArrangement candidate;
	// The routing editor's tag has no candidate and ends here, as does the default entry on an
	// empty channel.
	if (tag < 0 || !getCandidate (tag, candidate) || candidate.countSpeakers () < 1)
		return -1;
	arrangement.assign (candidate);
	return 0;
}

void KPXArrangementValue::toString (String& text)
{
	UMenuValue::toString (text);
	const int32 tag = getValue ();
	if (tag == -1)
	{
		ASpeakerArrangement plugin;
		getSideArrangement (side, plugin);
		text = arvTypeName (plugin);
		// An arrangement without a type name borrows the text of the menu entry with the same
		// speakers, if there is one.
		const int32 found = text.isEmpty () && plugin.countSpeakers () > 0 ? findTagFor (plugin) : -1;
		if (found >= 0)
			getItemText (plugin, found, text);
	}
	else if (tag == kDefaultTag)
	{
		// The closed value shows the bare channel name, where the menu entry reads "Default
		// (name)".
		ASpeakerArrangement current;
		getCurrentArrangement (current);
		text = arvTypeName (current);
	}
	// Only a composed name, with a hyphen after its first character, loses the suffixes; a plain
	// arrangement name keeps its own.
	if (text.findChar (1, u'-') >= 1)
	{
		arvDropSuffix (text, cineSuffix);
		arvDropSuffix (text, musicSuffix);
	}
}

void KPXArrangementValue::updateFrom (CmObject* sender, int32 message)
{
	if (message != kChanged || !owning)
		return;
	bool changed = false;
	bool applied = false;
	if (patcher && sender == static_cast<CmObject*> (patcher))
	{
		// With a plug-in hosted, its connections may have changed although the channel did not, so
		// the selection is matched again even when the menu stays.
		applied = patcher->getInsert () != nullptr;
		KpxOpPatcher* before = patcher->getPrevious ();
		// Compared before followPartner, which overwrites partner.
		const bool newPartner = before != partner;
		followPartner (before);
		if (side == 0)
			changed = newPartner && before && before->getArrangement ().countSpeakers () > 0;
		else if (side == 1)
			changed = patcher->getArrangement ().countSpeakers () > 0;
		// The menu follows a reshaped channel as well as a new partner.
		if (side == 0 && !changed && before)
			changed = before->getArrangement ().countSpeakers () > 0 &&
			          arvArrangementKeys (before->getArrangement ()) != builtFrom;
	}
	else if (partner && sender == static_cast<CmObject*> (partner) && side == 0)
		changed = partner->getArrangement ().countSpeakers () > 0;
	else
		return;
	// The rebuild comes before the selection because findTagFor searches the entries. A channel
	// that has lost all its speakers does not count as changed, so the menu keeps its last
	// entries.
	if (changed)
		buildMenu ();
	if (changed || applied)
		syncSelection (changed);
}
