// The input-arrangement menu of an insert slot: on which speakers of the
// channel the slot's plug-in runs. Entry 0 is the channel's whole
// arrangement at the slot ("Default"), entries 1 to 10 parts of it (mono,
// centre, low-frequency speaker, stereo, front, side, rear, without the
// low-frequency speakers, without centre and low-frequency speakers,
// without the centre), offered only when they hold fewer speakers than the
// channel and all of them occur in it; entry 1000 "Open Routing Editor...".
// The value's integer is the chosen entry's tag, -1 for none.
//
// The value watches the slot's patcher and the patcher before it (whose
// output carries the channel's arrangement at the slot): when either
// reshapes, the menu is built again and the selection moves to the entry
// that matches what the hosted plug-in carries. Applying a choice is the
// slot's work (it reads getChosenArrangement).
//
// Threads: the main thread, like every value.
#pragma once

#include "ui/menus/umenuvalue.h"

#include "core/fstring.h"

#include <vector>

class ASpeakerArrangement;
class KpxOpPatcher;
class KpxOperator;

class KPXArrangementValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (KPXArrangementValue, UMenuValue)

	static constexpr int32 kDefaultTag = 0;
	static constexpr int32 kLastCandidateTag = 10;
	static constexpr int32 kRoutingEditorTag = 1000;

	/** side 0 works on the plug-in's input (the slot's), 1 on its output;
	 * linked keeps a selection only while the plug-in's input and output
	 * carry the same arrangement. Watches the patcher (a counted
	 * reference); the menu stays empty until the patcher first changes. */
	explicit KPXArrangementValue (KpxOpPatcher* patcher = nullptr, int32 side = 0, int32 linked = 1);
	/** Refers to the source's patcher and partner without references or
	 * watching of its own. */
	KPXArrangementValue (const KPXArrangementValue& other);
	~KPXArrangementValue () override;

	/** The candidate of the chosen entry into arrangement: 0; -1 (the
	 * arrangement left) when none is chosen or it holds no speaker. */
	int32 getChosenArrangement (ASpeakerArrangement& arrangement);
	/** Moves the selection to the entry that matches the plug-in's
	 * arrangement (kept when it still matches, unless changed). */
	void syncSelection (bool changed);
	/** Empties the menu and fills it from the current arrangement. */
	void buildMenu ();
	/** The candidate of an entry (false for tags that have none). */
	bool getCandidate (int32 tag, ASpeakerArrangement& candidate) const;
	/** The first entry whose candidate has the same speakers; -1 none. */
	int32 findTagFor (const ASpeakerArrangement& arrangement) const;
	/** The channel's arrangement at the slot (the partner's output). */
	void getCurrentArrangement (ASpeakerArrangement& arrangement) const;
	/** What the hosted plug-in carries on the side (empty without one). */
	void getSideArrangement (int32 side, ASpeakerArrangement& arrangement) const;
	/** The entry's text for a candidate. */
	void getItemText (const ASpeakerArrangement& candidate, int32 tag, String& text) const;

	/** Builds the menu when it was never built. */
	void beforePopup () override;
	/** The entry's text; the plug-in's arrangement's name while none is
	 * chosen; "7.1 Cine-Lfe" reads "7.1-Lfe". */
	void toString (String& text) override;
	/** The patcher's and the partner's changes (see the notes). */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Order-free: the same speakers (mono counts as left). */
	static bool sameSpeakers (const ASpeakerArrangement& a, const ASpeakerArrangement& b);

private:
	int32 side = 0;
	int32 linked = 1;
	bool owning = true;
	KpxOpPatcher* patcher = nullptr;
	KpxOpPatcher* partner = nullptr; ///< the patcher before: its output is the channel at the slot
	String cineSuffix;
	String musicSuffix;
	std::vector<int32> builtFrom; ///< the channel's speakers the menu shows

	void followPartner (KpxOpPatcher* next);
};
